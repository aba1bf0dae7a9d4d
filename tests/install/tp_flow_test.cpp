// Control flow as a component runs it: ACTION_IF and PATCH_IF with their
// ELSE chains, FOR and OUTER_FOR, OUTER_WHILE, the FOR_EACH loops and the
// MATCHes, their budgets, and their nesting bounds.
#include <gtest/gtest.h>

#include "install/tp_patch.h"
#include "tp_action_test_util.h"

using namespace TpTest;
using TestSupport::contains;

namespace {

// Scripts are run as text and reduced to one string, what they printed plus any failure, which
// tables compare exactly. Patch cases are judged by the bytes a COPY writes, or by applying
// patches directly to a buffer in memory, which lets a test see the buffer after a failure. Pass
// and byte budgets are set low so that endless loops fail quickly. Two further tests only parse:
// one checks the trees built, the other that nesting thousands deep is refused while about 90
// levels are accepted.
class TpFlow : public ActionTest {
 public:
  // What the actions print, or the failure and what they printed before it.
  std::string printed(const std::string& actions) {
    // The console text comes before `=> ` and the error, so a case can show how far a loop got
    // before it failed.
    Outcome o = run(actions);
    return o.failed() ? o.console + "=> " + o.error : o.console;
  }
};

struct Case {
  std::string actions;
  // The whole console, compared exactly. Each PRINT adds its text with a newline before and after,
  // so ~one~ gives \none\n.
  std::string printed;
};

void expect_cases(TpFlow& t, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // Variables outlive a run and the rows reuse names such as x and i, so a value left by one row
    // could steer the next.
    Var::state.reset();
    EXPECT_EQ(t.printed(c.actions), c.printed) << c.actions;
  }
}

TEST_F(TpFlow, ActionsChooseAndRepeat) {
  // x = 2 satisfies both the second and the third condition, so printing just two shows that the
  // search stops at the first that holds; 3 reaches the third and 0 the final ELSE.
  const std::string chain =
      "ACTION_IF x = 1 THEN BEGIN PRINT ~one~ END ELSE ACTION_IF x = 2 BEGIN PRINT ~two~ END "
      "ELSE ACTION_IF x >= 2 BEGIN PRINT ~two or more~ END ELSE BEGIN PRINT ~other~ END";
  // With two loop variables, (0, 10) goes to (4, 9) and then (8, 8), where i < j fails. ~010~
  // matches as decimal ten, not octal eight. In the WHEN row, w = 0 skips the first arm although x
  // matches; the second arm matches by its second option, and the third does not run. In the FAIL
  // row, pass 0 prints, pass 1 fails before its PRINT, and there is no pass 2.
  expect_cases(
      *this,
      {
          // An ELSE ACTION_IF chain runs the first branch that holds, and only it.
          {"OUTER_SET x = 1 " + chain, "\none\n"},
          {"OUTER_SET x = 2 " + chain, "\ntwo\n"},
          {"OUTER_SET x = 3 " + chain, "\ntwo or more\n"},
          {"OUTER_SET x = 0 " + chain, "\nother\n"},
          {"ACTION_IF 1 BEGIN PRINT ~no THEN~ END", "\nno THEN\n"},
          {"ACTION_IF 0 BEGIN PRINT ~no~ END", ""},
          // OUTER_FOR: init, then the test before each pass, the body, the step.
          {"OUTER_FOR (i = 0; i < 3; i += 1) BEGIN PRINT ~pass %i%~ END PRINT ~after %i%~",
           "\npass 0\n\npass 1\n\npass 2\n\nafter 3\n"},
          {"OUTER_FOR (i = 5; i < 3; i += 1) BEGIN PRINT ~never~ END PRINT ~%i%~", "\n5\n"},
          {"OUTER_SET i = 2 OUTER_FOR (; i > 0;) BEGIN OUTER_SET i -= 1 PRINT ~%i%~ END", "\n1\n\n0\n"},
          {"OUTER_FOR (i = 0 j = 10; i < j; i += 4 j -= 1) BEGIN END PRINT ~%i% %j%~", "\n8 8\n"},
          {"OUTER_SET n = 3 OUTER_WHILE n > 0 BEGIN PRINT ~%n%~ OUTER_SET n -= 1 END", "\n3\n\n2\n\n1\n"},
          {"OUTER_WHILE 0 BEGIN PRINT ~never~ END", ""},
          // ACTION_FOR_EACH: the items substituted once, at the start.
          {"OUTER_SPRINT x ~b~ ACTION_FOR_EACH v IN ~a~ ~%x%~ ~c~ BEGIN OUTER_SPRINT x ~z~ PRINT ~%v%~ END",
           "\na\n\nb\n\nc\n"},
          {"OUTER_SPRINT name ~item~ ACTION_FOR_EACH %name% IN ~1~ ~2~ BEGIN END PRINT ~%item%~", "\n2\n"},
          {"ACTION_FOR_EACH v IN BEGIN PRINT ~never~ END", ""},
          // ACTION_MATCH: options in any letter case or as numbers; the first arm
          // whose WHEN holds; DEFAULT when none.
          {"OUTER_SPRINT s ~SW1H01~ ACTION_MATCH ~%s%~ WITH ~sw1h01~ BEGIN PRINT ~lower~ END DEFAULT PRINT ~none~ END",
           "\nlower\n"},
          {"ACTION_MATCH ~010~ WITH ~9~ ~10~ BEGIN PRINT ~ten~ END END", "\nten\n"},
          {"ACTION_MATCH ~0x0A~ WITH ~10~ BEGIN PRINT ~hex ten~ END END", "\nhex ten\n"},
          {"OUTER_SPRINT subj ~b~ ACTION_MATCH subj WITH ~a~ BEGIN PRINT ~a~ END ~B~ BEGIN PRINT ~b~ END END", "\nb\n"},
          {"OUTER_SET w = 0 ACTION_MATCH ~x~ WITH ~x~ WHEN w BEGIN PRINT ~first~ END ~y~ ~x~ BEGIN PRINT ~second~ END "
           "~x~ BEGIN PRINT ~third~ END END",
           "\nsecond\n"},
          {"ACTION_MATCH ~q~ WITH ~a~ BEGIN PRINT ~a~ END DEFAULT PRINT ~d1~ PRINT ~d2~ END", "\nd1\n\nd2\n"},
          {"ACTION_MATCH ~q~ WITH ~a~ BEGIN PRINT ~a~ END END", ""},
          {"ACTION_MATCH ~q~ WITH END", ""},
          // A failure in a condition or a body ends the construct.
          {"OUTER_FOR (i = 0; i < 3; i += 1) BEGIN ACTION_IF i = 1 BEGIN FAIL ~at %i%~ END PRINT ~%i%~ END",
           "\n0\nFAILURE:\nat 1\n=> Failure(\"at 1\")"},
          {"OUTER_WHILE ~%nothing%~ BEGIN END",
           "ERROR: cannot convert ~%nothing%~ (or ~%nothing%~) to an integer\n=> Failure(\"Int32.of_string\")"},
      });
  // The log tells what each ACTION_IF of a chain evaluated to.
  Var::state.reset();
  // For x = 2 the first condition is false and the second true, hence this order of log lines.
  Outcome o = run("OUTER_SET x = 2 " + chain);
  EXPECT_TRUE(contains(o.log, "IF evaluates to false\nIF evaluates to true\n")) << o.log;
}

TEST_F(TpFlow, PatchesChooseAndRepeat) {
  // Four bytes, so a one-byte write fits at offsets 0 to 3 and offset 4 is the first to fail.
  put("mymod/four.bin", "abcd");
  const std::string copy = "COPY ~mymod/four.bin~ ~override/out.bin~ ";
  struct Patch_case {
    std::string patches;
    std::string result;  // the file written, or the failure
  };
  // Each patch works on the bytes that the ones before it left. In the inserting loop every pass
  // adds a byte at 0 and fills it, so abcd becomes -abcd and then --abcd. Subtracting 32 turns 97,
  // an a, into 65, an A. In the last row the writes at 0 to 3 succeed and i = 4 fails.
  const std::vector<Patch_case> cases = {
      {"PATCH_IF 1 BEGIN WRITE_ASCII 0 ~X~ END", "Xbcd"},
      {"PATCH_IF 0 BEGIN WRITE_ASCII 0 ~X~ END ELSE BEGIN WRITE_ASCII 1 ~Y~ END", "aYcd"},
      {"SET x = 3 PATCH_IF x = 1 BEGIN WRITE_ASCII 0 ~1~ END ELSE PATCH_IF x = 3 THEN BEGIN WRITE_ASCII 0 ~3~ END "
       "ELSE PATCH_IF x > 0 BEGIN WRITE_ASCII 0 ~+~ END ELSE BEGIN WRITE_ASCII 0 ~-~ END",
       "3bcd"},
      {"FOR (i = 0; i < 3; i += 1) BEGIN WRITE_BYTE i 65 + i END", "ABCd"},
      {"FOR (i = 3; i < 3; i += 1) BEGIN WRITE_BYTE 0 0 END", "abcd"},
      {"SET n = 0 FOR (; n < 2;) BEGIN INSERT_BYTES 0 1 WRITE_ASCII 0 ~-~ n += 1 END", "--abcd"},
      // A READ in a block reads the buffer at its place.
      {"WRITE_ASCII 0 ~Q~ PATCH_IF 1 BEGIN READ_BYTE 0 b END WRITE_BYTE 3 b", "QbcQ"},
      {"FOR (i = 0; i < 4; i += 1) BEGIN READ_BYTE i c WRITE_BYTE i c - 32 END", "ABCD"},
      {"PATCH_FOR_EACH at IN ~0~ ~2~ BEGIN WRITE_ASCII at ~_~ END", "_b_d"},
      {"SPRINT s ~SW1H01~ PATCH_MATCH ~%s%~ WITH ~sw1h01~ BEGIN WRITE_ASCII 0 ~m~ END DEFAULT WRITE_ASCII 0 ~d~ END",
       "mbcd"},
      {"PATCH_MATCH ~010~ WITH ~10~ BEGIN WRITE_ASCII 0 ~n~ END END", "nbcd"},
      {"PATCH_MATCH ~z~ WITH ~10~ BEGIN WRITE_ASCII 0 ~n~ END DEFAULT WRITE_ASCII 3 ~D~ END", "abcD"},
      {"PATCH_MATCH ~x~ WITH ~x~ WHEN 0 BEGIN WRITE_ASCII 0 ~1~ END ~x~ WHEN 1 BEGIN WRITE_ASCII 0 ~2~ END END",
       "2bcd"},
      // A failure inside a block ends it, and the buffer is as before the block.
      {"WRITE_ASCII 0 ~K~ FOR (i = 0; i < 9; i += 1) BEGIN WRITE_ASCII i ~z~ END",
       "=> Invalid_argument(\"WRITE_ASCII at offset 4: 1 bytes do not fit in the buffer of 4 bytes\")"},
  };
  for (const Patch_case& c : cases) {
    Var::state.reset();
    // The rows share one target, so an earlier row's output could otherwise be read as this row's
    // result.
    std::filesystem::remove(dir / "override/out.bin");
    Outcome o = run(copy + c.patches);
    std::string got = o.failed() ? "=> " + o.error : get("override/out.bin");
    EXPECT_EQ(got, c.result) << c.patches << "\n" << o.console;
  }
}

TEST_F(TpFlow, ABlockThatFailsLeavesTheBufferButNotTheVariables) {
  std::vector<Tp::tp_patch> p = patches_of("FOR (i = 0; i < 9; i += 1) BEGIN WRITE_ASCII i ~z~ END");
  std::string buffer = "abc";
  // Passes 0 to 2 overwrite all of abc before pass 3 fails, so an unchanged buffer means the
  // block's writes were dropped together. Variables get no such rollback: i keeps 3, its value in
  // the failing pass.
  auto [err, out] = TestSupport::failure_of([&] { Tp::apply_patches(game(), buffer, p); });
  EXPECT_EQ(err, "Invalid_argument(\"WRITE_ASCII at offset 3: 1 bytes do not fit in the buffer of 3 bytes\")");
  EXPECT_EQ(buffer, "abc");
  EXPECT_EQ(Var::substitute_vars("%i%"), "3");
}

TEST_F(TpFlow, LoopsThatNeverEndFail) {
  // The passes of one top-level action's loops, nested ones included.
  loop_passes = 50;
  // In the nested row an outer pass costs 1 + 10 = 11. Four cost 44, the fifth brings 45, and the
  // inner loop runs out after five more; the error names the loop that was running, not the
  // outermost. The two loops of 40 passes make 80 together, yet both finish because they are
  // separate actions.
  expect_cases(
      *this,
      {
          {"OUTER_WHILE 1 BEGIN END", "=> Failure(\"OUTER_WHILE: more than 50 passes; the loop does not end\")"},
          {"OUTER_FOR (i = 0; 1; i += 1) BEGIN END",
           "=> Failure(\"OUTER_FOR: more than 50 passes; the loop does not end\")"},
          {"OUTER_FOR (i = 0; i < 10; i += 1) BEGIN OUTER_SET j = 0 OUTER_WHILE j < 10 BEGIN OUTER_SET j += 1 END END",
           "=> Failure(\"OUTER_WHILE: more than 50 passes; the loop does not end\")"},
          {"ACTION_IF 1 BEGIN OUTER_WHILE 1 BEGIN END END",
           "=> Failure(\"OUTER_WHILE: more than 50 passes; the loop does not end\")"},
          // Each top-level action has a budget of its own.
          {"OUTER_FOR (i = 0; i < 40; i += 1) BEGIN END OUTER_FOR (i = 0; i < 40; i += 1) BEGIN END PRINT ~%i%~",
           "\n40\n"},
      });
  // A buffer's FOR shares the passes and bytes of its top-level patch with its WHILEs.
  struct Budget_case {
    // Must be a single patch, since the test applies just the first one parsed.
    std::string patch;
    std::string error;
  };
  // In the nested row an outer pass costs 1 + 100 = 101. Nine cost 909, the tenth brings 910, and
  // the WHILE exceeds 1000 on its ninety-first pass there. REPLACE_TEXTUALLY works on a buffer of
  // 1024 bytes, so the byte limit is reached within a few passes, long before the pass limit.
  const std::vector<Budget_case> budgets = {
      {"FOR (;1;) BEGIN END", "Failure(\"FOR: more than 1000 passes; the loop does not end\")"},
      {"FOR (i = 0; i < 10; i += 1) BEGIN SET j = 0 WHILE j < 100 BEGIN SET j += 1 END END",
       "Failure(\"WHILE: more than 1000 passes; the loop does not end\")"},
      {"PATCH_IF 1 BEGIN FOR (;1;) BEGIN REPLACE_TEXTUALLY ~x~ ~y~ END END",
       "Failure(\"FOR: the patches in the loop went over more than 4096 bytes; the loop does not end\")"},
  };
  for (const Budget_case& c : budgets) {
    std::vector<Tp::tp_patch> p = patches_of(c.patch);
    std::string buffer(1024, 'a');
    // Made anew for each row, so what one row uses up cannot count against the next.
    Tp::patch_limits limits;
    limits.while_passes = 1000;
    limits.while_bytes = 4096;
    auto [err, out] = TestSupport::failure_of([&] { Tp::apply_patch(game(), buffer, p.at(0), limits); });
    EXPECT_EQ(err, c.error) << c.patch;
    EXPECT_EQ(buffer, std::string(1024, 'a')) << c.patch;
  }
}

TEST(TpFlowParse, BlocksBuildTheirTrees) {
  auto a = actions_of(
      "OUTER_FOR (i = 0; i < 2; i += 1) BEGIN PRINT ~x~ END\n"
      "OUTER_WHILE i BEGIN END\n"
      "ACTION_FOR_EACH v IN a ~b~ BEGIN END\n"
      "ACTION_MATCH s WITH x y WHEN 1 BEGIN END z BEGIN PRINT ~z~ END DEFAULT PRINT ~d~ END\n"
      "ACTION_IF 1 BEGIN END ELSE ACTION_IF 0 THEN BEGIN END\n"
      "COPY ~a~ ~b~ PATCH_IF 1 BEGIN END ELSE PATCH_IF 2 BEGIN END ELSE BEGIN SET x = 1 END\n"
      "  FOR (x = 1; 0;) BEGIN END PATCH_FOR_EACH v IN BEGIN END PATCH_MATCH ~s~ WITH END");
  // A wrong count ends the test here, before the indexing below could run past the end.
  ASSERT_EQ(a.size(), 6u);
  Tp::Outer_For f = std::get<Tp::Outer_For>(a[0].node);
  // The header's i = 0 is held as a Set patch though no SET is written. In the step, i += 1 keeps
  // its operator instead of becoming i = i + 1.
  EXPECT_EQ(f.init, (std::vector<Tp::tp_patch>{{Tp::Set{"i", v("0")}}}));
  EXPECT_EQ(f.condition, bin<Tp::Less>(v("i"), v("2")));
  EXPECT_EQ(f.step, (std::vector<Tp::tp_patch>{{Tp::Set{"i", v("1"), Tp::assign_op::Plus_Equals}}}));
  EXPECT_EQ(f.body.size(), 1u);
  EXPECT_EQ(std::get<Tp::Outer_While>(a[1].node), (Tp::Outer_While{v("i"), {}}));
  EXPECT_EQ(std::get<Tp::Action_For_Each>(a[2].node), (Tp::Action_For_Each{"v", {"a", "b"}, {}}));
  const Tp::Action_Match& m = std::get<Tp::Action_Match>(a[3].node);
  EXPECT_EQ(m.subject, "s");
  ASSERT_EQ(m.arms.size(), 2u);
  EXPECT_EQ(m.arms[0].options, (std::vector<std::string>{"x", "y"}));
  // An arm without WHEN holds no value, which the tree keeps distinct from WHEN 1.
  EXPECT_EQ(m.arms[0].when, std::optional<Tp::tp_expr>(v("1")));
  EXPECT_EQ(m.arms[1].when, std::nullopt);
  EXPECT_EQ(m.arms[1].body.size(), 1u);
  EXPECT_EQ(m.otherwise.size(), 1u);
  // ELSE ACTION_IF becomes one Action_If nested in the else list, so a chain is as deep as it is
  // long.
  const Tp::Action_If& chain = std::get<Tp::Action_If>(a[4].node);
  ASSERT_EQ(chain.else_actions.size(), 1u);
  EXPECT_EQ(std::get<Tp::Action_If>(chain.else_actions[0].node).condition, v("0"));
  const std::vector<Tp::tp_patch>& p = std::get<Tp::Copy>(a[5].node).copy.copy_patches;
  ASSERT_EQ(p.size(), 4u);
  const Tp::Patch_If& pi = std::get<Tp::Patch_If>(p[0].node);
  ASSERT_EQ(pi.else_patches.size(), 1u);
  EXPECT_EQ(std::get<Tp::Patch_If>(pi.else_patches[0].node).else_patches.size(), 1u);
  // The parts are init, condition, step and body; the header ends after `0;`, which leaves the
  // step empty.
  EXPECT_EQ(std::get<Tp::For>(p[1].node), (Tp::For{{{Tp::Set{"x", v("1")}}}, v("0"), {}, {}}));
  EXPECT_EQ(std::get<Tp::Patch_For_Each>(p[2].node), (Tp::Patch_For_Each{"v", {}, {}}));
  EXPECT_EQ(std::get<Tp::Patch_Match>(p[3].node), (Tp::Patch_Match{"s", {}, {}}));
}

TEST(TpFlowParse, DeepBlocksAreRefused) {
  auto repeat = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  // Apart from the two ELSE chains, these texts leave blocks open, and the refusal must be for
  // depth rather than for a missing END. The ELSE chains close each block and still nest, because
  // each link sits in the else list of the one before.
  const std::vector<std::string> hostile = {
      with_actions(repeat("OUTER_FOR (;0;) BEGIN ", 5000)),
      with_actions(repeat("OUTER_WHILE 0 BEGIN ", 5000)),
      with_actions(repeat("ACTION_FOR_EACH v IN BEGIN ", 5000)),
      with_actions(repeat("ACTION_MATCH x WITH x BEGIN ", 5000)),
      with_actions("ACTION_IF 0 BEGIN END" + repeat(" ELSE ACTION_IF 0 BEGIN END", 5000)),
      with_actions("COPY ~a~ ~b~ " + repeat("PATCH_IF 1 BEGIN ", 5000)),
      with_actions("COPY ~a~ ~b~ PATCH_IF 0 BEGIN END" + repeat(" ELSE PATCH_IF 0 BEGIN END", 5000)),
      with_actions("COPY ~a~ ~b~ " + repeat("FOR (;0;) BEGIN ", 5000)),
      with_actions("COPY ~a~ ~b~ " + repeat("FOR (FOR (;0;) BEGIN END;0;) BEGIN END ", 1) +
                   repeat("PATCH_FOR_EACH v IN BEGIN ", 5000)),
      with_actions("COPY ~a~ ~b~ " + repeat("PATCH_MATCH x WITH DEFAULT ", 5000)),
  };
  for (const std::string& text : hostile) {
    std::string out = tp_error(text);
    // The depth bound has to surface as an ordinary parse error with this text. A failing check
    // shows just the first 300 characters of the output.
    EXPECT_NE(out.find("ERROR: parsing [bad.tp2]: Stack overflow"), std::string::npos) << out.substr(0, 300);
  }
  EXPECT_NO_THROW(actions_of(repeat("OUTER_WHILE 0 BEGIN ", 90) + repeat("END ", 90)));
  // With its first IF this chain has 91 links, so the bound must lie above that and below the
  // thousands refused earlier.
  EXPECT_NO_THROW(actions_of("ACTION_IF 0 BEGIN END" + repeat(" ELSE ACTION_IF 0 BEGIN END", 90)));
}

}  // namespace
