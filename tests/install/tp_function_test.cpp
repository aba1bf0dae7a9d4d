// Functions and macros as a component runs them: parameters and their
// defaults, what flows back through RET and RET_ARRAY and nothing else, the
// caller's variables put back also on failure, macros in the caller's
// variables, unknown names, and the nesting limit with recursion below it.
#include <gtest/gtest.h>

#include "install/tp_patch.h"
#include "tp_action_test_util.h"

using namespace TpTest;

namespace {

class TpFunction : public ActionTest {
 public:
  std::string printed(const std::string& actions) {
    Outcome o = run(actions);
    return o.failed() ? o.console + "=> " + o.error : o.console;
  }
};

struct Case {
  std::string actions;
  std::string printed;
};

void expect_cases(TpFunction& t, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    Var::state.reset();
    Tp::state.reset();
    EXPECT_EQ(t.printed(c.actions), c.printed) << c.actions;
  }
}

// A function r that calls itself until n reaches the limit, returning the depth in d.
std::string recursion(int limit) {
  return "DEFINE_ACTION_FUNCTION r INT_VAR n = 0 RET d BEGIN ACTION_IF n < " + std::to_string(limit) +
         " BEGIN LAF r INT_VAR n = n + 1 RET d END END ELSE BEGIN OUTER_SET d = n END END "
         "LAF r RET d END PRINT ~%d%~";
}

TEST_F(TpFunction, ParametersAndWhatFlowsBack) {
  const std::string show_a = "DEFINE_ACTION_FUNCTION f INT_VAR a = 1 BEGIN PRINT ~a=%a%~ END OUTER_SET a = 5 ";
  expect_cases(
      *this,
      {
          // A default holds even when the caller has a variable of that name; a passed value wins.
          {show_a + "LAF f END PRINT ~after %a%~", "\na=1\n\nafter 5\n"},
          {show_a + "LAF f INT_VAR a = 2 END", "\na=2\n"},
          {show_a + "LAF f INT_VAR a = a * 3 END", "\na=15\n"},
          // Without a default: 0 and the empty text. A default may use an earlier parameter.
          {"DEFINE_ACTION_FUNCTION f INT_VAR a STR_VAR s BEGIN PRINT ~[%a%|%s%]~ END LAF f END", "\n[0|]\n"},
          {"DEFINE_ACTION_FUNCTION f INT_VAR a = 3 b = a + 1 STR_VAR s = ~<%b%>~ BEGIN PRINT ~%a% %b% %s%~ END "
           "LAF f INT_VAR a = 10 END",
           "\n10 11 <11>\n"},
          // STR_VAR values are substituted in the caller's variables.
          {"DEFINE_ACTION_FUNCTION f STR_VAR s = ~d~ BEGIN PRINT ~%s%~ END OUTER_SPRINT x ~hi~ LAF f STR_VAR s = ~%x%!~ END",
           "\nhi!\n"},
          {"DEFINE_ACTION_FUNCTION f STR_VAR s BEGIN PRINT ~%s%~ END LAF f STR_VAR s = EVAL ~%%x%%~ END", "\n%%x%%\n"},
          // The function reads a copy of the caller's variables; names it does not declare are set too.
          {"DEFINE_ACTION_FUNCTION f BEGIN PRINT ~%c% %z% %w%~ END OUTER_SET c = 7 LAF f INT_VAR z = 3 STR_VAR w = ~x~ END "
           "PRINT ~%z% %w%~",
           "\n7 3 x\n\n%z% %w%\n"},
          // What it sets stays inside, unless returned.
          {"DEFINE_ACTION_FUNCTION f BEGIN OUTER_SET g = 2 OUTER_SET h = 3 END OUTER_SET g = 1 LAF f END PRINT ~%g% %h%~",
           "\n1 %h%\n"},
          {"DEFINE_ACTION_FUNCTION f RET r BEGIN OUTER_SET r = 9 END LAF f RET b = r END PRINT ~%b% %r%~", "\n9 %r%\n"},
          {"DEFINE_ACTION_FUNCTION f RET r q BEGIN OUTER_SET r = 9 OUTER_SPRINT q ~t~ END LAF f RET r q END PRINT ~%r%%q%~",
           "\n9t\n"},
          {"DEFINE_ACTION_FUNCTION f RET r BEGIN END OUTER_SET r = 4 LAF f RET r END PRINT ~%r%~", "\n4\n"},
          // A returned array replaces the caller's whole array.
          {"DEFINE_ACTION_FUNCTION f RET_ARRAY arr BEGIN OUTER_SET $arr(~x~) = 1 OUTER_SPRINT $arr(~y~) ~two~ END "
           "OUTER_SET $out(~z~) = 9 LAF f RET_ARRAY out = arr END PRINT ~%out_x% %out_y% %out_z% %arr_x%~",
           "\n1 two %out_z% %arr_x%\n"},
          // The RET names must be declared and set.
          {"DEFINE_ACTION_FUNCTION f RET r BEGIN OUTER_SET x = 1 END LAF f RET x END",
           "ERROR: function [f] has no RET [x]\n=> Failure(\"bad RET\")"},
          {"DEFINE_ACTION_FUNCTION f RET r BEGIN END LAF f RET r END",
           "ERROR: function [f] did not set RET [r]\n=> Failure(\"bad RET\")"},
          {"DEFINE_ACTION_FUNCTION f RET r BEGIN OUTER_SET $r(~k~) = 1 END LAF f RET_ARRAY r END",
           "ERROR: function [f] has no RET [r]\n=> Failure(\"bad RET\")"},
          {"DEFINE_ACTION_FUNCTION f RET_ARRAY q BEGIN END LAF f RET_ARRAY q END",
           "ERROR: function [f] did not set RET [q]\n=> Failure(\"bad RET\")"},
          // Macros run in the caller's variables.
          {"DEFINE_ACTION_MACRO m BEGIN OUTER_SET g += 1 OUTER_SET h = 3 END OUTER_SET g = 1 LAM m LAM m PRINT ~%g% %h%~",
           "\n3 3\n"},
          // A later definition replaces an earlier one, also while the earlier one runs.
          {"DEFINE_ACTION_FUNCTION f BEGIN PRINT ~1~ END DEFINE_ACTION_FUNCTION f BEGIN PRINT ~2~ END LAF f END",
           "\n2\n"},
          {"DEFINE_ACTION_FUNCTION f BEGIN DEFINE_ACTION_FUNCTION f BEGIN PRINT ~new~ END PRINT ~old~ END LAF f END LAF f END",
           "\nold\n\nnew\n"},
          {"DEFINE_ACTION_MACRO m BEGIN DEFINE_ACTION_MACRO m BEGIN PRINT ~new~ END PRINT ~old~ END LAM m LAM m",
           "\nold\n\nnew\n"},
          // A function defined inside another one stays defined after it.
          {"DEFINE_ACTION_FUNCTION outer BEGIN DEFINE_ACTION_FUNCTION inner BEGIN PRINT ~in~ END END LAF outer END LAF inner END",
           "\nin\n"},
      });
}

TEST_F(TpFunction, UnknownNamesAndTheWrongKindFail) {
  put("mymod/four.bin", "abcd");
  const std::string copying = "Copying 1 file(s) ...\n";
  const std::string patching_failed =
      "ERROR: [mymod/four.bin] -> [override/out.bin] Patching Failed (COPY) (Failure(\"unknown function\"))\n";
  expect_cases(
      *this,
      {
          {"LAF nothing END", "ERROR: no action function named [nothing]\n=> Failure(\"unknown function\")"},
          {"LAM nothing", "ERROR: no action macro named [nothing]\n=> Failure(\"unknown function\")"},
          {"DEFINE_PATCH_FUNCTION p BEGIN END LAF p END",
           "ERROR: no action function named [p]\n=> Failure(\"unknown function\")"},
          {"DEFINE_ACTION_FUNCTION f BEGIN END LAM f",
           "ERROR: no action macro named [f]\n=> Failure(\"unknown function\")"},
          {"DEFINE_ACTION_FUNCTION f BEGIN END COPY ~mymod/four.bin~ ~override/out.bin~ LPF f END",
           copying + "ERROR: no patch function named [f]\n" + patching_failed + "=> Failure(\"unknown function\")"},
          {"DEFINE_PATCH_FUNCTION p BEGIN END COPY ~mymod/four.bin~ ~override/out.bin~ LPM p",
           copying + "ERROR: no patch macro named [p]\n" + patching_failed + "=> Failure(\"unknown function\")"},
          // Names are compared exactly.
          {"DEFINE_ACTION_FUNCTION f BEGIN END LAF F END",
           "ERROR: no action function named [F]\n=> Failure(\"unknown function\")"},
      });
}

TEST_F(TpFunction, NestingIsLimited) {
  put("mymod/four.bin", "abcd");
  const std::string deep = "ERROR: calls nested deeper than 256 levels at [r]\n=> Failure(\"nesting too deep\")";
  expect_cases(
      *this,
      {
          {recursion(10), "\n10\n"},
          // 256 launches in progress at once are allowed, one more is not.
          {recursion(255), "\n255\n"},
          {recursion(256), deep},
          {recursion(300), deep},
          {"DEFINE_ACTION_MACRO m BEGIN LAM m END LAM m",
           "ERROR: calls nested deeper than 256 levels at [m]\n=> Failure(\"nesting too deep\")"},
          // Patch functions count alike.
          {"DEFINE_PATCH_FUNCTION p INT_VAR n = 0 BEGIN PATCH_IF n < 300 BEGIN LPF p INT_VAR n = n + 1 END END END "
           "COPY ~mymod/four.bin~ ~override/out.bin~ LPF p END",
           "Copying 1 file(s) ...\nERROR: calls nested deeper than 256 levels at [p]\n"
           "ERROR: [mymod/four.bin] -> [override/out.bin] Patching Failed (COPY) (Failure(\"nesting too deep\"))\n"
           "=> Failure(\"nesting too deep\")"},
      });
  // Action functions and patch macros through INNER_ACTION, each launch one
  // level: the 257th, a launch of a, fails.
  Var::state.reset();
  Tp::state.reset();
  Outcome mixed = run(
      "DEFINE_PATCH_MACRO q BEGIN INNER_ACTION BEGIN LAF a END END END "
      "DEFINE_ACTION_FUNCTION a BEGIN COPY ~mymod/four.bin~ ~override/out.bin~ LPM q END LAF a END");
  EXPECT_EQ(mixed.error, "Failure(\"nesting too deep\")");
  EXPECT_TRUE(TestSupport::contains(mixed.console, "\nERROR: calls nested deeper than 256 levels at [a]\n"));
  EXPECT_EQ(mixed.console.find("levels at [q]"), std::string::npos);
  // After a failure deep down, no level stays counted.
  EXPECT_EQ(Tp::state.call_depth, 0);
  EXPECT_EQ(printed(recursion(255)), "\n255\n");
}

// Each launch saves its caller's variables; the copies held by launches in
// progress are bounded as the variables themselves are, so that a recursion
// over big values fails instead of taking memory without limit.
TEST_F(TpFunction, SavedVariablesOfNestedLaunchesAreBounded) {
  const std::string grow =
      "DEFINE_ACTION_FUNCTION r INT_VAR n = 0 BEGIN ACTION_IF n < 200 BEGIN LAF r INT_VAR n = n + 1 END END END "
      "OUTER_SPRINT big ~0123456789~ ";
  // 10 bytes doubled 17 times: about 1.3 MB, saved once by every level.
  std::string doubling;
  for (int i = 0; i < 17; ++i) doubling += "OUTER_SPRINT big ~%big%%big%~ ";
  Var::state.reset();
  Tp::state.reset();
  Var::state.limits.total_bytes = std::size_t{64} << 20;
  Outcome o = run(grow + doubling + "LAF r END");
  EXPECT_EQ(o.error, "Failure(\"nesting too deep\")");
  EXPECT_TRUE(TestSupport::contains(
      o.console, "ERROR: the launches in progress hold more than 67108864 bytes of saved variables at [r]\n"))
      << o.console;
  EXPECT_EQ(Tp::state.saved_variable_bytes, 0u);
  EXPECT_EQ(Tp::state.call_depth, 0);
  // The same recursion over small values works.
  Var::state.reset();
  Tp::state.reset();
  Var::state.limits.total_bytes = std::size_t{64} << 20;
  EXPECT_EQ(printed(grow + "LAF r END PRINT ~done~"), "\ndone\n");
}

TEST_F(TpFunction, AFailingFunctionPutsBackTheCallersVariables) {
  const std::vector<std::string> failing = {
      "DEFINE_ACTION_FUNCTION f INT_VAR g = 7 BEGIN OUTER_SET $arr(~k~) = 2 OUTER_SET h = 1 FAIL ~no~ END",
      "DEFINE_ACTION_FUNCTION f INT_VAR g = 7 RET nope BEGIN OUTER_SET $arr(~k~) = 2 OUTER_SET h = 1 END",
      "DEFINE_ACTION_FUNCTION f INT_VAR g = 7 BEGIN OUTER_SET $arr(~k~) = 2 OUTER_SET h = 1 LAF missing END END",
  };
  for (const std::string& f : failing) {
    Var::state.reset();
    Tp::state.reset();
    Outcome o = run(f + " OUTER_SET g = 1 OUTER_SET $arr(~j~) = 1 LAF f RET nope END");
    ASSERT_TRUE(o.failed()) << f;
    ASSERT_NE(Var::find("g"), nullptr) << f;
    EXPECT_EQ(*Var::find("g"), "1") << f;
    EXPECT_EQ(Var::find("h"), nullptr) << f;
    EXPECT_EQ(Var::find("arr_k"), nullptr) << f;
    ASSERT_NE(Var::environment().array("arr"), nullptr) << f;
    EXPECT_EQ(Var::environment().array("arr")->keys, (std::vector<std::vector<std::string>>{{"j"}})) << f;
  }
}

TEST_F(TpFunction, ReturnedArraysKeepTheirKeysInOrder) {
  Outcome o = run(
      "DEFINE_ACTION_FUNCTION f RET_ARRAY a BEGIN OUTER_SET $a(~y~) = 1 OUTER_SET $a(~x~ ~2~) = 2 OUTER_SET $a(~y~) = 3 "
      "END OUTER_SET $b(~old~) = 0 LAF f RET_ARRAY b = a END");
  ASSERT_FALSE(o.failed()) << o.error;
  ASSERT_NE(Var::environment().array("b"), nullptr);
  EXPECT_EQ(Var::environment().array("b")->keys, (std::vector<std::vector<std::string>>{{"y"}, {"x", "2"}}));
  EXPECT_EQ(*Var::find("b_y"), "3");
  EXPECT_EQ(*Var::find("b_x_2"), "2");
  EXPECT_EQ(Var::find("b_old"), nullptr);
  EXPECT_EQ(Var::environment().array("a"), nullptr);
}

TEST_F(TpFunction, PatchFunctionsWorkOnTheCallersBuffer) {
  put("mymod/four.bin", "abcd");
  const std::string copy = " COPY ~mymod/four.bin~ ~override/out.bin~ ";
  struct Patch_case {
    std::string script;
    std::string result;  // the file written, or the failure
  };
  const std::vector<Patch_case> cases = {
      {"DEFINE_PATCH_FUNCTION w INT_VAR v = 65 at = 0 BEGIN WRITE_BYTE at v END" + copy + "LPF w END", "Abcd"},
      {"DEFINE_PATCH_FUNCTION w INT_VAR v = 65 at = 0 BEGIN WRITE_BYTE at v END" + copy +
           "LPF w INT_VAR at = 3 v = 90 END LPF w END",
       "AbcZ"},
      // A READ in the function reads the buffer as the caller's patches left it.
      {"DEFINE_PATCH_FUNCTION rd RET b BEGIN READ_BYTE 1 b END" + copy +
           "WRITE_ASCII 1 ~Q~ LPF rd RET b END WRITE_BYTE 0 b",
       "QQcd"},
      {"DEFINE_PATCH_FUNCTION txt STR_VAR s = ~xy~ BEGIN WRITE_ASCIIE 2 ~%s%~ END" + copy + "LPF txt END", "abxy"},
      {"DEFINE_PATCH_MACRO m BEGIN SET k = k + 1 WRITE_BYTE 0 48 + k END" + copy + "SET k = 0 LPM m LPM m", "2bcd"},
      // A failing function leaves the buffer as it was before it.
      {"DEFINE_PATCH_FUNCTION w BEGIN WRITE_BYTE 0 65 WRITE_BYTE 9 65 END" + copy + "WRITE_BYTE 1 66 LPF w END",
       "=> Invalid_argument(\"WRITE_BYTE at offset 9: 1 bytes do not fit in the buffer of 4 bytes\")"},
      // An action function runs from a patch through INNER_ACTION.
      {"DEFINE_ACTION_FUNCTION act RET v BEGIN OUTER_SET v = 88 END" + copy +
           "INNER_ACTION BEGIN LAF act RET v END END WRITE_BYTE 0 v",
       "Xbcd"},
  };
  for (const Patch_case& c : cases) {
    Var::state.reset();
    Tp::state.reset();
    std::filesystem::remove(dir / "override/out.bin");
    Outcome o = run(c.script);
    std::string got = o.failed() ? "=> " + o.error : get("override/out.bin");
    EXPECT_EQ(got, c.result) << c.script << "\n" << o.console;
  }
}

TEST(TpFunctionParse, DefinitionsAndLaunchesBuildTheirTrees) {
  auto a = actions_of(
      "DEFINE_ACTION_FUNCTION f INT_VAR a = 1 b STR_VAR s = ~x~ t RET r RET_ARRAY q BEGIN PRINT ~p~ END\n"
      "DEFINE_PATCH_FUNCTION ~g~ STR_VAR u BEGIN SET x = 1 END\n"
      "DEFINE_ACTION_MACRO m BEGIN END DEFINE_PATCH_MACRO pm BEGIN SET y = 2 END\n"
      "LAF f INT_VAR a = 2 STR_VAR s = ~y~ RET x = r y RET_ARRAY z = q END\n"
      "LAUNCH_ACTION_FUNCTION f END LAM m LAUNCH_ACTION_MACRO m\n"
      "COPY ~a~ ~b~ LPF g STR_VAR u = @3 END LPM pm LAUNCH_PATCH_FUNCTION g END LAUNCH_PATCH_MACRO pm");
  ASSERT_EQ(a.size(), 9u);
  const auto& f = std::get<Tp::Define_Action_Function>(a[0].node);
  EXPECT_EQ(f.name, "f");
  EXPECT_EQ(f.params.int_vars, (std::vector<Tp::Int_Param>{{"a", v("1")}, {"b"}}));
  EXPECT_EQ(f.params.str_vars, (std::vector<Tp::Str_Param>{{"s", Tp::str_value{"x"}}, {"t"}}));
  EXPECT_EQ(f.params.rets, (std::vector<std::string>{"r"}));
  EXPECT_EQ(f.params.ret_arrays, (std::vector<std::string>{"q"}));
  EXPECT_EQ(f.body.size(), 1u);
  const auto& g = std::get<Tp::Define_Patch_Function>(a[1].node);
  EXPECT_EQ(g.name, "g");
  EXPECT_EQ(g.params.str_vars, (std::vector<Tp::Str_Param>{{"u"}}));
  EXPECT_EQ(g.body, (std::vector<Tp::tp_patch>{{Tp::Set{"x", v("1")}}}));
  EXPECT_EQ(std::get<Tp::Define_Action_Macro>(a[2].node), (Tp::Define_Action_Macro{"m", {}}));
  EXPECT_EQ(std::get<Tp::Define_Patch_Macro>(a[3].node).body.size(), 1u);
  const auto& l = std::get<Tp::Launch_Action_Function>(a[4].node);
  EXPECT_EQ(l.args.int_vars, (std::vector<Tp::Int_Arg>{{"a", v("2")}}));
  EXPECT_EQ(l.args.str_vars, (std::vector<Tp::Str_Arg>{{"s", Tp::str_value{"y"}}}));
  EXPECT_EQ(l.args.rets, (std::vector<Tp::Ret_Bind>{{"x", "r"}, {"y", "y"}}));
  EXPECT_EQ(l.args.ret_arrays, (std::vector<Tp::Ret_Bind>{{"z", "q"}}));
  EXPECT_EQ(std::get<Tp::Launch_Action_Function>(a[5].node), (Tp::Launch_Action_Function{"f", {}}));
  EXPECT_EQ(std::get<Tp::Launch_Action_Macro>(a[6].node), (Tp::Launch_Action_Macro{"m"}));
  EXPECT_EQ(std::get<Tp::Launch_Action_Macro>(a[7].node), (Tp::Launch_Action_Macro{"m"}));
  const std::vector<Tp::tp_patch>& p = std::get<Tp::Copy>(a[8].node).copy.copy_patches;
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(std::get<Tp::Launch_Patch_Function>(p[0].node).args.str_vars,
            (std::vector<Tp::Str_Arg>{{"u", Tp::str_value{Tp::Trans_Ref{3}}}}));
  EXPECT_EQ(std::get<Tp::Launch_Patch_Macro>(p[1].node), (Tp::Launch_Patch_Macro{"pm"}));
  EXPECT_EQ(std::get<Tp::Launch_Patch_Function>(p[2].node), (Tp::Launch_Patch_Function{"g", {}}));
  EXPECT_EQ(std::get<Tp::Launch_Patch_Macro>(p[3].node), (Tp::Launch_Patch_Macro{"pm"}));
}

TEST(TpFunctionParse, BadDefinitionsAndDeepOnesAreRefused) {
  auto repeat = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  for (const std::string& text : {
           with_actions(repeat("DEFINE_ACTION_FUNCTION f BEGIN ", 5000)),
           with_actions(repeat("DEFINE_ACTION_MACRO f BEGIN ", 5000)),
           with_actions(repeat("DEFINE_PATCH_FUNCTION f BEGIN INNER_ACTION BEGIN ", 5000)),
       }) {
    std::string out = tp_error(text);
    EXPECT_NE(out.find("ERROR: parsing [bad.tp2]: Stack overflow"), std::string::npos) << out.substr(0, 300);
  }
  // Parameters in another order, a launch without END, a binding without a value.
  for (const std::string& text : {
           with_actions("DEFINE_ACTION_FUNCTION f STR_VAR s INT_VAR i BEGIN END"),
           with_actions("DEFINE_ACTION_FUNCTION f RET r INT_VAR i BEGIN END"),
           with_actions("LAF f"),
           with_actions("LAF f INT_VAR a END"),
           with_actions("LAF f RET_ARRAY a RET b END"),
           with_actions("DEFINE_PATCH_MACRO m BEGIN PRINT ~x~ END"),
       }) {
    std::string out = tp_error(text);
    EXPECT_NE(out.find("ERROR: parsing [bad.tp2]"), std::string::npos) << text << "\n" << out.substr(0, 300);
  }
}

}  // namespace
