// Values and assignments as a component runs them: the targets and texts of
// the assignments, the leaf rule, the operators in their precedence, the
// string comparisons and predicates, and GAME_IS and ENGINE_IS on fixture
// games of every kind the detection knows.
#include <gtest/gtest.h>

#include <climits>

#include "install/tp_patch.h"
#include "strings/dc.h"
#include "tp_action_test_util.h"

using namespace TpTest;
using TestSupport::contains;

namespace {

// The mod game, with translations 5 ("five %x%") and 6 (string-table entry 2, "Ogre").
class TpValue : public ActionTest {
 protected:
  // The loops below reset only the variables between cases, so the two translations added here
  // last for a whole test. Number 99 is left out on purpose by no entry here, which lets a case
  // ask for it and get the missing-translation error.
  void SetUp() override {
    ActionTest::SetUp();
    Dc::add_trans_strings({{5, Dlg::local_string("five %x%")}, {6, Dlg::Tlk_index{2}}});
  }

  // What the actions print, or the failure and what they printed before it.
  std::string printed(const std::string& actions) {
    // Declared outside the try block because the result is still needed after it.
    Outcome o;
    try {
      // A text that does not parse throws out of this call, while an action that fails while
      // running comes back inside the outcome. The two are therefore handled in different places.
      o = run(actions);
    } catch (const Util::Error& e) {
      // No expected text in the tables starts with these words, so a case with a syntax slip shows
      // up as a mismatch that carries the parser's message instead of ending the whole test.
      return "does not parse: " + e.text();
    }
    // A failure is appended to what was already printed, in the form the tables use: an error
    // line, a newline, then "=> " and the error. A successful run gives the console text alone.
    return o.failed() ? o.console + "=> " + o.error : o.console;
  }
};

// Variables every value case may use.
const std::string prelude =
    "OUTER_SET x = 5 OUTER_SET y = 6 OUTER_TEXT_SPRINT t ~%x%~ OUTER_SET $a(1) = 7 OUTER_TEXT_SPRINT p ~x~\n";

// Each row runs a short script whose last PRINT shows the outcome. PRINT puts a newline before and
// after its text, hence "\n5\n" for a 5.
TEST_F(TpValue, Assignments) {
  struct Case {
    std::string actions;
    std::string printed;
  };
  // Division drops the fraction and dividing by zero gives 0: the second row goes 10, 7, 28, then
  // 28 / 5 = 5. Sums wrap at 32 bits, so 0x7fffffff + 1 prints as -2147483648. OUTER_SPRINT stores
  // the substituted text, while OUTER_TEXT_SPRINT stores it untouched, which is why s prints as 5
  // and t as %x%. An element such as $a(1) is the plain variable a_1, its keys joined by
  // underscores.
  const std::vector<Case> cases = {
      {"OUTER_SET x = 3 OUTER_SET x += 2 PRINT ~%x%~", "\n5\n"},
      {"OUTER_SET x = 10 OUTER_SET x -= 3 OUTER_SET x *= 4 OUTER_SET x /= 5 PRINT ~%x%~", "\n5\n"},
      {"OUTER_SET x = 7 OUTER_SET x /= 0 PRINT ~%x%~", "\n0\n"},
      {"OUTER_SET x = 0x7fffffff OUTER_SET x += 1 PRINT ~%x%~", "\n-2147483648\n"},
      // A bare name is the variable, as its value between percent signs is.
      {"OUTER_SET x = 5 OUTER_SET y = x OUTER_SET z = %x% PRINT ~%y% %z%~", "\n5 5\n"},
      {"OUTER_SET x = 5 OUTER_SPRINT s ~%x%~ OUTER_TEXT_SPRINT t ~%x%~ PRINT ~%s% %t%~", "\n5 %x%\n"},
      // Targets: the name substituted, or an element with its keys substituted.
      {"OUTER_SPRINT name ~v~ OUTER_SET %name% = 4 PRINT ~%v%~", "\n4\n"},
      {"OUTER_SET $a(1) = 7 PRINT ~%a_1%~", "\n7\n"},
      {"OUTER_SPRINT k ~b~ OUTER_SET $arr(%k% 2) = 9 OUTER_SET r = $arr(b 2) + 1 PRINT ~%arr_b_2% %r%~", "\n9 10\n"},
      {"OUTER_SPRINT $arr(x) ~text~ OUTER_SPRINT copy $arr(x) PRINT ~%copy%~", "\ntext\n"},
      // EVAL substitutes twice.
      {"OUTER_SET x = 5 OUTER_TEXT_SPRINT t ~%x%~ OUTER_SPRINT once ~%t%~ OUTER_SPRINT twice EVAL ~%t%~ "
       "PRINT ~%once% %twice%~",
       "\n%x% 5\n"},
      {"OUTER_SET x = 5 OUTER_TEXT_SPRINT t ~%x%~ OUTER_SET r = EVAL ~%t%~ + 1 PRINT ~%r%~", "\n6\n"},
      // A translation's text, then its variables; a string-table number's text.
      {"OUTER_SET x = 5 OUTER_SPRINT s @5 OUTER_SPRINT o @6 PRINT ~%s%, %o%~", "\nfive 5, Ogre\n"},
      {"OUTER_SPRINT s @99", "ERROR: No translation provided for @99\n=> Not_found"},
      // One word holds %x%-1; with spaces it is a subtraction.
      {"OUTER_SET x = 5 OUTER_SET r = %x% - 1 PRINT ~%r%~", "\n4\n"},
      {"OUTER_SET x = 5 OUTER_SET r = %x%-1",
       "ERROR: cannot convert ~%x%-1~ (or ~5-1~) to an integer\n=> Failure(\"Int32.of_string\")"},
      {"OUTER_SET y += 1", "ERROR: cannot convert ~y~ (or ~y~) to an integer\n=> Failure(\"Int32.of_string\")"},
      {"OUTER_SET r = $nope(1)", "ERROR: array element [nope_1] is not set\n=> Failure(\"unset array element\")"},
      {"OUTER_SPRINT $w(1) ~word~ OUTER_SET r = $w(1)",
       "ERROR: cannot convert ~w_1~ (or ~word~) to an integer\n=> Failure(\"Int32.of_string\")"},
      // Substitution inserts values as written and does not scan them again.
      {"OUTER_SET x = 5 PRINT ~50%% of %x%~", "\n50%% of 5\n"},
      {"OUTER_TEXT_SPRINT a ~%b%~ OUTER_SET b = 1 PRINT ~%a%~", "\n%b%\n"},
  };
  for (const Case& c : cases) {
    // Without this reset a variable would leak into later rows. An early row sets y, for example,
    // while the later "OUTER_SET y += 1" must find it unset and fail.
    Var::state.reset();
    EXPECT_EQ(printed(c.actions), c.printed) << c.actions;
  }
}

// Besides precedence, the table fixes the edge results. MODULO takes the sign of its left operand
// (-7 MODULO 2 is -1) and gives 0 for a zero divisor. Shifts by 32 or by -1 give 0, and BRSHIFT
// fills with zero bits, so -1 BRSHIFT 28 is 15. STRING_COMPARE and both regular expression
// operators give 0 for a match, whereas STRING_EQUAL gives 1. STRING_MATCHES_REGEXP must match
// from the start of the text, STRING_CONTAINS_REGEXP may match further in, so ~b~ is found in
// ~abc~ only by the latter.
TEST_F(TpValue, OperatorsAndAtoms) {
  // The MOD_IS_INSTALLED rows look into this log. The name is stored in upper case and asked for
  // in lower case, so they also check that letter case does not matter. Component 0 is found, and
  // ~%x%~, which is 5, is not.
  Tp::state.the_log = {{"OTHER.TP2", 0, 0, std::nullopt, Tp::log_state::Installed}};
  // The five bytes matter: FILE_SIZE with ~5~ gives 1, and times 3 that is the expected 3. The
  // pattern ~L+O~ must find "llo" despite the different case.
  put("mymod/here.txt", "Hello");
  struct Case {
    std::string value;
    std::string result;  // the number, or what the failure printed and its error
  };
  // The lowest 32-bit number is what 2 ** 31, 1 BLSHIFT 31 and -0x80000000 all wrap to.
  const std::string int_min = std::to_string(INT32_MIN);
  // Comparisons bind tighter than BAND and minus. With y = 6, "y BAND 4 = 4" is 6 BAND (4 = 4), so
  // 6 BAND 1, which is 0; the brackets in the next row turn it into 4 = 4, which is 1. With x = 5,
  // "x - 1 > 0" is 5 - (1 > 0) = 4. Powers group from the right, so 2 ** 3 ** 2 is 2 ** 9 = 512,
  // but a leading minus belongs to the base, so -2 ** 2 is 4.
  const std::vector<Case> cases = {
      // The leaf rule: a variable's name, its value between percent signs, a
      // named offset, a text naming a variable.
      {"x", "5"},
      {"~%x%~", "5"},
      {"NAME1", "8"},
      {"%p%", "5"},
      {"0x10 + 0b11 + 0o7", "26"},
      // Arithmetic and its precedence, which keeps the first edition's.
      {"y BAND 4 = 4", "0"},
      {"(y BAND 4) = 4", "1"},
      {"x - 1 > 0", "4"},
      {"(x - 1) > 0", "1"},
      {"2 ** 3 ** 2", "512"},
      {"-2 ** 2", "4"},
      {"2 ** 31", int_min},
      {"2 ** 32", "0"},
      {"3 ** 0", "1"},
      {"2 ** -1", "0"},
      {"(0 - 1) ** 2147483647", "-1"},
      {"7 MODULO -2", "1"},
      {"-7 MODULO 2", "-1"},
      {"7 MODULO 0", "0"},
      {"0x80000000 MODULO -1", "0"},
      {"7 MODULO 3 * 2", "2"},
      {"1 BLSHIFT 31", int_min},
      {"1 BLSHIFT 32", "0"},
      {"1 BLSHIFT -1", "0"},
      {"-1 BRSHIFT 28", "15"},
      {"0x0F BAND 0x3C", "12"},
      {"0x0F BOR 0x30", "63"},
      {"0x0F BXOR 0x3C", "51"},
      {"BNOT 0", "-1"},
      {"1 BOR 2 BAND 0", "1"},
      {"1 BLSHIFT 1 + 1", "4"},
      {"5 != 4", "1"},
      {"5 != 5", "0"},
      {"5 == 5", "1"},
      {"- - 3", "3"},
      {"-0x80000000", int_min},
      {"1 && 0 || 1", "1"},
      {"0 || 0", "0"},
      {"! 0", "1"},
      {"!x", "0"},
      {"NOT 0 = 1", "1"},
      // String comparisons: substituted texts, a bare word its own text.
      {"~ab~ STRING_COMPARE ~ab~", "0"},
      {"~ab~ STRING_COMPARE ~ac~", "-1"},
      {"~b~ STRING_COMPARE ~ab~", "1"},
      {"~\xe9~ STRING_COMPARE ~z~", "1"},  // by byte values
      {"~aB~ STRING_EQUAL_CASE ~Ab~", "1"},
      {"~aB~ STRING_EQUAL ~Ab~", "0"},
      {"~aB~ STR_EQ ~aB~", "1"},
      {"~aB~ STRING_COMPARE_CASE ~AB~", "0"},
      {"~a~ STRING_COMPARE_CASE ~B~", "-1"},
      {"~\xc9T\xc9~ STRING_EQUAL_CASE ~\xe9t\xe9~", "1"},
      {"~abc~ STRING_CONTAINS_REGEXP ~b~", "0"},
      {"~abc~ STRING_CONTAINS_REGEXP ~x~", "1"},
      {"~abc~ STRING_MATCHES_REGEXP ~b~", "1"},
      {"~abc~ STRING_MATCHES_REGEXP ~A.C~", "0"},
      {"~%x%~ STRING_EQUAL ~5~", "1"},
      {"x STRING_EQUAL ~5~", "0"},
      {"EVAL ~%t%~ STRING_EQUAL ~5~", "1"},
      {"$a(1) STRING_EQUAL ~7~", "1"},
      {"~~ STRING_EQUAL ~~ AND 2", "1"},
      {"~a~ STRING_MATCHES_REGEXP ~\\(~", "=> Failure(\"Unmatched ( or \\\\(\")"},
      // The predicates.
      {"NOT VARIABLE_IS_SET zz", "1"},
      {"VARIABLE_IS_SET x", "1"},
      {"VARIABLE_IS_SET %p%", "1"},
      {"VARIABLE_IS_SET a_1", "1"},
      {"IS_AN_INT x", "1"},
      {"IS_AN_INT ~%x%~", "1"},
      {"IS_AN_INT abc", "0"},
      {"IS_AN_INT ~0x10~", "1"},
      {"IS_AN_INT NAME1", "1"},
      {"IS_AN_INT ~%t%~", "0"},
      {"IS_AN_INT ~%%~", "0"},
      {"MOD_IS_INSTALLED ~other.tp2~ ~0~", "1"},
      {"MOD_IS_INSTALLED ~other.tp2~ ~%x%~", "0"},
      {"MOD_IS_INSTALLED ~other.tp2~ ~zero~",
       "ERROR: cannot convert ~zero~ (or ~zero~) to an integer\n=> Failure(\"Int32.of_string\")"},
      // The file atoms take substituted names and give 1 or 0.
      {"FILE_EXISTS ~mymod/here.txt~ + FILE_EXISTS ~mymod/%p%.txt~", "1"},
      {"FILE_SIZE ~mymod/here.txt~ ~5~ * 3", "3"},
      {"FILE_CONTAINS ~mymod/here.txt~ ~L+O~", "1"},
      {"FILE_EXISTS_IN_GAME ~sw1h01.itm~ + FILE_EXISTS_IN_GAME ~nothing.itm~", "1"},
      // Failures print as the first edition's.
      {"~%unset%~ + 1",
       "ERROR: cannot convert ~%unset%~ (or ~%unset%~) to an integer\n=> Failure(\"Int32.of_string\")"},
      {"EVAL ~%t%x~", "ERROR: cannot convert ~%x%x~ (or ~5x~) to an integer\n=> Failure(\"Int32.of_string\")"},
  };
  for (const Case& c : cases) {
    // The reset clears the previous row's variables, and the prelude put before each value sets x,
    // y, t, a_1 and p afresh. Since p holds the text x, %p% stands for the name x and gives 5.
    Var::state.reset();
    // A result that starts with "=>" or has it at the start of a later line describes a failure
    // and is compared as written. Any other result is a bare number, wrapped in the newlines PRINT
    // adds: "5" becomes "\n5\n".
    std::string want = c.result.rfind("=>", 0) == 0 || contains(c.result, "\n=>") ? c.result : "\n" + c.result + "\n";
    // A failing value stops the script at OUTER_SET, so the PRINT after it adds nothing to the
    // expected failure text.
    EXPECT_EQ(printed(prelude + "OUTER_SET r = " + c.value + "\nPRINT ~%r%~"), want) << c.value;
  }
}

// Any value other than 0 counts as true, not just 1. In the last row 6 BAND 2 is 2, and in the one
// before it the missing file gives 0 but x is 5, so both conditions hold.
TEST_F(TpValue, ActionIfTakesAValue) {
  struct Case {
    std::string condition;
    bool holds;
  };
  const std::vector<Case> cases = {
      {"1", true},
      {"0", false},
      {"x = 5", true},
      {"x > 5", false},
      {"~%x%~ STRING_EQUAL ~5~", true},
      {"FILE_EXISTS ~nothing~ OR x", true},
      {"VARIABLE_IS_SET y AND y BAND 2", true},
  };
  for (const Case& c : cases) {
    Var::state.reset();
    // Both branches print, so a false condition is told apart from an ACTION_IF that ran neither
    // branch.
    std::string out = printed(prelude + "ACTION_IF " + c.condition +
                              " THEN BEGIN PRINT ~T~ END ELSE BEGIN PRINT ~F~ END");
    EXPECT_EQ(out, c.holds ? "\nT\n" : "\nF\n") << c.condition;
  }
}

// These rows compare parsed trees and evaluate nothing, so they show how operators group even
// where two groupings would give the same number.
TEST(TpValueParse, NewOperatorsInTheirPrecedence) {
  // Wraps a single node as an expression, for the node types that the shared builders do not
  // cover.
  auto un = [](auto node) { return Tp::tp_expr{std::move(node)}; };
  auto minus = [&](Tp::tp_expr e) { return un(Tp::Minus{std::move(e)}); };
  struct Case {
    std::string text;
    Tp::tp_expr tree;
  };
  // Some groupings differ from those of C. OR binds tighter than AND, so "a && b || c" is a AND (b
  // OR c). BXOR and BOR share a level and group from the left, with BAND tighter than both. The
  // right side of a power takes in a whole conditional. String comparisons hold texts, EVAL forms
  // or array elements as operands, not expressions, and the second argument of FILE_SIZE is
  // already turned into a number here, 0x10 into 16.
  const std::vector<Case> cases = {
      {"x BAND 4 = 4", bin<Tp::Band>(v("x"), bin<Tp::Equal>(v("4"), v("4")))},
      {"a - 1 > 0", bin<Tp::Sub>(v("a"), bin<Tp::Greater>(v("1"), v("0")))},
      {"2 ** 3 ** 2", bin<Tp::Power>(v("2"), bin<Tp::Power>(v("3"), v("2")))},
      {"-x ** 2", bin<Tp::Power>(minus(v("x")), v("2"))},
      {"a ** b ? c : d", bin<Tp::Power>(v("a"), cond(v("b"), v("c"), v("d")))},
      {"a * b ** c", bin<Tp::Mult>(v("a"), bin<Tp::Power>(v("b"), v("c")))},
      {"a BOR b BAND c BXOR d", bin<Tp::Bxor>(bin<Tp::Bor>(v("a"), bin<Tp::Band>(v("b"), v("c"))), v("d"))},
      {"a BLSHIFT b + c BRSHIFT d", bin<Tp::Brshift>(bin<Tp::Blshift>(v("a"), bin<Tp::Add>(v("b"), v("c"))), v("d"))},
      {"a BAND b BLSHIFT c", bin<Tp::Band>(v("a"), bin<Tp::Blshift>(v("b"), v("c")))},
      {"a OR b BOR c", bin<Tp::Or>(v("a"), bin<Tp::Bor>(v("b"), v("c")))},
      {"a MODULO b * c", bin<Tp::Mult>(bin<Tp::Modulo>(v("a"), v("b")), v("c"))},
      {"a && b || c", bin<Tp::And>(v("a"), bin<Tp::Or>(v("b"), v("c")))},
      {"a == b != c", bin<Tp::Not_Equal>(bin<Tp::Equal>(v("a"), v("b")), v("c"))},
      {"!a = BNOT b", bin<Tp::Equal>(not_(v("a")), un(Tp::Bnot{v("b")}))},
      {"- - a", minus(minus(v("a")))},
      {"$arr(k %i%) + EVAL ~%e%~", bin<Tp::Add>(un(Tp::Array_Ref{"arr", {"k", "%i%"}}), un(Tp::Eval{"%e%"}))},
      {"~a~ STRING_EQUAL $b(1) AND EVAL c STRING_COMPARE_CASE d",
       bin<Tp::And>(un(Tp::String_Equal{std::string("a"), Tp::Array_Ref{"b", {"1"}}}),
                    un(Tp::String_Compare_Case{Tp::Eval{"c"}, std::string("d")}))},
      {"NOT VARIABLE_IS_SET zz", not_(un(Tp::Variable_Is_Set{"zz"}))},
      {"GAME_IS ~bg2 tob~ OR ENGINE_IS ~bg1~ AND MOD_IS_INSTALLED ~m.tp2~ ~3~",
       bin<Tp::And>(bin<Tp::Or>(un(Tp::Game_Is{"bg2 tob"}), un(Tp::Engine_Is{"bg1"})),
                    un(Tp::Mod_Is_Installed{"m.tp2", "3"}))},
      {"FILE_SIZE ~f~ ~0x10~ + IS_AN_INT q", bin<Tp::Add>(un(Tp::File_Size{"f", 16}), un(Tp::Is_An_Int{"q"}))},
  };
  for (const Case& c : cases) EXPECT_EQ(value_of(c.text), c.tree) << c.text;
  // A comparison needs a right operand, a power chain is bounded like any nesting.
  EXPECT_NE(tp_error(with_actions("COPY ~a~ ~b~ IF_EVAL ~a~ STRING_EQUAL")).find("syntax error"), std::string::npos);
  std::string chain = "2";
  // Powers group from the right, so every further " ** 2" nests one level deeper, up to 5000
  // levels.
  for (int i = 0; i < 5000; ++i) chain += " ** 2";
  // The nesting limit must end in an ordinary parse error with a printed report, not in a crash of
  // the process.
  EXPECT_NE(tp_error(with_actions("COPY ~a~ ~b~ IF_EVAL " + chain)).find("Stack overflow"), std::string::npos);
}

// Covers the targets and right-hand sides an assignment may have, as an action and as a patch
// inside COPY. Names and texts with percent signs must stay as written in the tree, since
// substitution happens when the action runs.
TEST(TpValueParse, AssignmentForms) {
  auto a = actions_of(
      "OUTER_SET x = 1 OUTER_SET $a(k 2) += x OUTER_SPRINT s ~t~ OUTER_SPRINT s EVAL ~t~ OUTER_SPRINT s @3\n"
      "OUTER_SPRINT s $a(k) OUTER_TEXT_SPRINT %n% ~%t%~\n"
      "COPY ~a~ ~b~ SET x -= 1 y *= 2 $e(1) /= 3 SPRINT s ~v~ TEXT_SPRINT t ~%v%~ READ_SBYTE 0 $r(0)");
  // An assertion that ends the test is needed here, because the lines below index the list up to
  // a[7].
  ASSERT_EQ(a.size(), 8u);
  EXPECT_EQ(std::get<Tp::Outer_Set>(a[0].node), (Tp::Outer_Set{"x", Tp::assign_op::Equals, v("1")}));
  // The keys of an element are kept as separate words, k and 2, and are not joined into one name
  // at this stage.
  EXPECT_EQ(std::get<Tp::Outer_Set>(a[1].node),
            (Tp::Outer_Set{Tp::tp_target("a", {"k", "2"}), Tp::assign_op::Plus_Equals, v("x")}));
  EXPECT_EQ(std::get<Tp::Outer_Sprint>(a[2].node), (Tp::Outer_Sprint{"s", std::string("t")}));
  EXPECT_EQ(std::get<Tp::Outer_Sprint>(a[3].node), (Tp::Outer_Sprint{"s", Tp::Eval{"t"}}));
  EXPECT_EQ(std::get<Tp::Outer_Sprint>(a[4].node), (Tp::Outer_Sprint{"s", Tp::Trans_Ref{3}}));
  EXPECT_EQ(std::get<Tp::Outer_Sprint>(a[5].node), (Tp::Outer_Sprint{"s", Tp::Array_Ref{"a", {"k"}}}));
  EXPECT_EQ(std::get<Tp::Outer_Text_Sprint>(a[6].node), (Tp::Outer_Text_Sprint{"%n%", "%t%"}));
  // The single SET in the script carries three assignments, and each becomes a patch of its own: x
  // -= 1, y *= 2 and $e(1) /= 3. That makes six patches in all, in the order written.
  std::vector<Tp::tp_patch> expected = {
      {Tp::Set{"x", v("1"), Tp::assign_op::Minus_Equals}},
      {Tp::Set{"y", v("2"), Tp::assign_op::Times_Equals}},
      {Tp::Set{Tp::tp_target("e", {"1"}), v("3"), Tp::assign_op::Divide_Equals}},
      {Tp::Sprint{"s", std::string("v")}},
      {Tp::Text_Sprint{"t", "%v%"}},
      {Tp::Read_Sbyte{v("0"), Tp::tp_target("r", {"0"})}},
  };
  EXPECT_EQ(std::get<Tp::Copy>(a[7].node).copy.copy_patches, expected);
  // A bare assignment after file pairs would be another pair.
  EXPECT_NE(tp_error(with_actions("COPY ~a~ ~b~ x = 1")).find("syntax error"), std::string::npos);
  // An element needs a key.
  EXPECT_NE(tp_error(with_actions("OUTER_SET $a() = 1")).find("syntax error"), std::string::npos);
}

// ---------------------------------------------------------------------------
// GAME_IS and ENGINE_IS

struct Game_case {
  std::string what;
  std::vector<std::string> indexed;  // NAME.EXT in the index
  std::vector<std::string> files;    // in the game folder ("lang/" for the folder)
  std::string id;                    // "" for no game known
};

// Turns a row into a small game on disk: its resources go into one archive, so that they are in
// the index, and its other files lie loose in the game folder.
Fixture::Game game_of(const Game_case& c) {
  Fixture::Game g;
  g.dialog = {Fixture::text_entry("zero")};
  Fixture::Archive a{"data\\GAME.bif", false, 0, {}};
  for (const std::string& r : c.indexed) {
    // Each indexed name must contain a dot: SUBRACE.IDS is split into SUBRACE and IDS. The archive
    // takes the two parts separately.
    std::size_t dot = r.find('.');
    a.resources.push_back({r.substr(0, dot), r.substr(dot + 1), "data"});
  }
  // Rows without resources, such as those for iwdee and bg1, get no archive at all.
  if (!a.resources.empty()) g.archives.push_back(a);
  // A folder is made by putting a file in it: "lang/" becomes lang/en_US/dialog.tlk, while
  // icewind.ini is written under its own name. The entries must not be empty, since the last
  // character is read.
  for (const std::string& f : c.files) g.files.push_back({f.back() == '/' ? f + "en_US/dialog.tlk" : f, "x"});
  return g;
}

TEST(TpGameIs, EveryRowOfTheDetection) {
  // The rows overlap so that the order of the checks shows. SUBRACE.IDS decides for iwd2 even
  // beside the marks of other games. The lang folder parts pstee from pst, and bg2ee from soa and
  // tob, while 25STWEAP.2DA parts tob from soa. With both icewind.ini and BALDUR.INI the answer is
  // iwd. "Lang/" and "Baldur.ini" check that the letter case of files does not matter.
  const std::vector<Game_case> cases = {
      {"iwd2 before all", {"SUBRACE.IDS", "DMORTE.DLG", "AERIE.DLG"}, {"lang/"}, "iwd2"},
      {"pstee", {"DMORTE.DLG"}, {"lang/"}, "pstee"},
      {"pst", {"DMORTE.DLG", "AERIE.DLG"}, {}, "pst"},
      {"bg2ee", {"AERIE.DLG", "AR2600.ARE"}, {"Lang/"}, "bg2ee"},
      {"bgee", {"AR2600.ARE"}, {"lang/"}, "bgee"},
      {"iwdee", {}, {"lang/", "ICEWIND.INI"}, "iwdee"},
      {"tob", {"AERIE.DLG", "25STWEAP.2DA"}, {"BALDUR.INI"}, "tob"},
      {"soa", {"AERIE.DLG"}, {"baldur.ini"}, "soa"},
      {"iwd", {"AR2600.ARE"}, {"icewind.ini", "BALDUR.INI"}, "iwd"},
      {"bg1", {}, {"Baldur.ini"}, "bg1"},
      {"nothing known", {"AR2600.ARE"}, {"torment.ini"}, ""},
  };
  // Every id is asked for in every row, so a game that answers to two of them fails the test. The
  // word bg2 is left out because it covers both soa and tob and is checked separately.
  const std::vector<std::string> ids = {"bg1", "soa", "tob", "iwd", "iwd2", "pst", "bgee", "bg2ee", "iwdee", "pstee"};
  for (const Game_case& c : cases) {
    SCOPED_TRACE(c.what);
    TestSupport::TempDir dir;
    Fixture::write_game(dir.path(), game_of(c));
    Load::state.reset();
    Load::state.game_paths = {dir.path()};
    // Declared before the block so that it outlives it; the block only limits the capture to the
    // output of loading.
    Load::game g;
    {
      CaptureStdout quiet;
      g = Load::load_game();
    }
    Tp::state.reset();
    Var::state.reset();
    // Parses the atom as the value of an IF_EVAL and evaluates it against this row's game. The
    // result is the number 1 or 0, which is why it can be compared with a bool.
    auto is = [&](const std::string& atom) { return Tp::eval_expr(value_of(atom), {&g}); };
    for (const std::string& id : ids) {
      EXPECT_EQ(is("GAME_IS ~" + id + "~"), id == c.id) << id;
      EXPECT_EQ(is("GAME_IS ~" + Util::upper(id) + "~"), id == c.id) << id;
    }
    bool bg2 = c.id == "soa" || c.id == "tob";
    EXPECT_EQ(is("GAME_IS ~bg2~"), bg2);
    EXPECT_EQ(is("ENGINE_IS ~bg2~"), bg2);
    EXPECT_EQ(is("ENGINE_IS ~soa tob~"), 0);  // their engine is bg2
    // The engine has the same name as the game except for soa and tob, which share bg2.
    std::string engine = bg2 ? "bg2" : c.id;
    if (!c.id.empty()) {
      EXPECT_EQ(is("ENGINE_IS ~" + engine + "~"), 1);
      // The double space and the tab check how the list is split into words. One matching word is
      // enough, so the row's own id at the end makes the answer 1 although bgt and tutu do not
      // match.
      Var::set_string("games", "bgt  tutu\t" + c.id);
      EXPECT_EQ(is("GAME_IS ~%games%~"), 1);  // words of the substituted list
    }
    EXPECT_EQ(is("GAME_IS ~bgt tutu eet totsc how sod~"), 0);  // converted games are not told apart
    // The load state still names this row's temporary folder, so it is reset before the next row
    // or test uses it.
    Load::state.reset();
    Tp::state.reset();
  }
}

// With no game loaded, both predicates must answer 0 for a known word and must not fail.
TEST(TpGameIs, NoGameIsNoGame) {
  Tp::state.reset();
  // The lambda is called at once, so the printed output is captured only while the game is being
  // made.
  Load::game none = [] {
    CaptureStdout quiet;
    return Load::load_null_game();
  }();
  for (const char* id : {"bg1", "soa", "bg2", "iwd", "iwdee"}) {
    EXPECT_EQ(Tp::eval_expr(value_of(std::string("GAME_IS ~") + id + "~"), {&none}), 0) << id;
    EXPECT_EQ(Tp::eval_expr(value_of(std::string("ENGINE_IS ~") + id + "~"), {&none}), 0) << id;
  }
  Tp::state.reset();
}

}  // namespace

namespace {

// Names the cases below substitute.
const std::string names =
    "OUTER_SPRINT d ~mymod~ OUTER_SPRINT n ~a~ OUTER_SPRINT res ~SW1H01~ OUTER_SPRINT other ~SW2H01~\n"
    "OUTER_SPRINT table ~TABLE.2DA~\n";

// Runs one row for each kind of action or patch that takes a name or text, with the variables d,
// n, res, other and table set beforehand. With d as mymod and n as a, ~%d%/%n%.txt~ must reach
// mymod/a.txt.
TEST_F(TpValue, NamesAndTextsAreSubstitutedWhereTheyAreUsed) {
  put("mymod/a.txt", "a-a");
  put("mymod/x.baf", "IF True() THEN RESPONSE #100 NoAction() END\n");
  put("mymod/tra/english/x.tra", "@1 = ~From %n%~\n");
  put("mymod/x.d", "BEGIN xd IF ~~ THEN BEGIN s SAY @1 END\n");
  // The folder name english is what %s stands for in the USING path of the COMPILE row, which
  // leads to mymod/tra/english/x.tra.
  language = Tp::tp_language{"English", "english", {}};
  struct Case {
    std::string actions;
    std::string file;      // a file the actions leave ("" for none)
    std::string contents;  // its bytes, when given
    std::string printed = "";
  };
  // In the REPLACE_TEXTUALLY row both texts are substituted: each a of "a-a" becomes aa, giving
  // "aa-aa". WRITE_ASCII leaves its text alone, so the three characters %n% overwrite all three
  // bytes of the file. APPEND_COL hands out its words line by line, starting with the header
  // lines, which is why the table's data row gets the fourth word, aa.
  const std::vector<Case> cases = {
      {"COPY ~%d%/%n%.txt~ ~override/%n%.txt~", "override/a.txt", "a-a"},
      {"COPY GLOB ~%d%/%n%*.txt~ ~override~", "override/a.txt", "a-a"},
      {"COPY_EXISTING_REGEXP ~%res%~ ~override~", "override/SW1H01.ITM", ""},
      {"COPY_RANDOM ~%other%.itm~", "override/SW2H01.itm", ""},
      {"MKDIR ~%d%/made%n%~", "mymod/madea", ""},
      {"COMPILE ~%d%/x.baf~", "override/x.bcs", ""},
      {"COMPILE ~%d%/x.d~ USING ~%d%/tra/%s/x.tra~", "override/XD.DLG", ""},
      {"EXTEND_BOTTOM ~AR0602.%n%~ ~%d%/x.baf~", "", "", "=> Failure(\"resource [AR0602.A] not found\")"},
      {"APPEND ~%table%~ ~row %n%~", "override/TABLE.2DA", "2DA V1.0\r\n0\r\n     COL\r\nROW  x\r\nrow a\r\n"},
      {"APPEND_COL ~%table%~ ~%n% b c %n%%n%~", "override/TABLE.2DA",
       "2DA V1.0 a\r\n0 b\r\n     COL c\r\nROW  x aa\r\n"},
      {"REQUIRE_FILE ~%d%/%n%.txt~ ~m~ FORBID_FILE ~%d%/%n%.txt~ ~found~", "", "",
       "Checking for required files ...\nChecking for forbidden files ...\n[mymod/a.txt] found: 3 bytes\n\nfound\n"
       "=> Failure(\"mymod/a.txt\")"},
      {"OUTER_SET s = 5 STRING_SET ~%s%~ ~new~", "", "", "Changing string #5\n"},
      {"UNINSTALL ~%d%.tp2~ ~0~", "", "", ""},
      {"FAIL ~bad %n%~", "", "", "FAILURE:\nbad a\n=> Failure(\"bad a\")"},
      {"PRINT ~%n% NAME1~", "", "", "\na 8\n"},
      // Patches: search texts, table values and script files, but not WRITE_ASCII's text.
      {"COPY ~mymod/a.txt~ ~override~ REPLACE_TEXTUALLY ~%n%~ ~%n%%n%~", "override/a.txt", "aa-aa"},
      {"COPY ~mymod/a.txt~ ~override~ SET_2DA_ENTRY 0 0 0 ~%n%~", "override/a.txt", "a  \t\n"},
      {"COPY ~mymod/a.txt~ ~override~ WRITE_ASCII 0 ~%n%~", "override/a.txt", "%n%"},
      {"COPY ~mymod/a.txt~ ~override~ REPLACE_BCS_BLOCK ~%d%/no.bcs~ ~b.bcs~", "", "",
       "ERROR: error loading [mymod/no.bcs]\nERROR: [mymod/a.txt] -> [override] Patching Failed (COPY) "
       "(Sys_error(\"mymod/no.bcs: No such file or directory\"))\n=> Sys_error(\"mymod/no.bcs: No such file or "
       "directory\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.actions);
    // Rows share output names, so the folder is emptied each time. Otherwise the row that APPEND
    // adds to TABLE.2DA would still be there for APPEND_COL, and an a.txt left by one copy could
    // satisfy the check of the next.
    std::filesystem::remove_all(dir / "override");
    std::filesystem::create_directory(dir / "override");
    Var::state.reset();
    Outcome o = run(names + c.actions);
    std::string out = o.failed() ? o.console + "=> " + o.error : o.console;
    // The action's own lines, after those of the copies and compilations.
    bool ends_so = out.size() >= c.printed.size() &&
                   out.compare(out.size() - c.printed.size(), c.printed.size(), c.printed) == 0;
    if (!c.printed.empty() || o.failed()) {
      EXPECT_TRUE(ends_so) << out;
    }
    if (!c.file.empty()) {
      EXPECT_TRUE(has(c.file)) << c.file << "\n" << out;
      // Rows without contents only check that the file exists. The second test for the file keeps
      // a missing one from being read after its absence has been reported.
      if (!c.contents.empty() && has(c.file)) {
        EXPECT_EQ(get(c.file), c.contents);
      }
    }
  }
  // The commands run at the end.
  Var::state.reset();
  run(names + "AT_EXIT ~echo %n%~");
  // The queued command must already hold the value of n, since it is stored as text and run later.
  EXPECT_EQ(Util::backup_state.exit_commands.at(0), "echo a");
}

// The variables about the source and destination are read by a PRINT patch, that is, while the
// copy is under way.
TEST_F(TpValue, TheFileBeingCopiedNamesItself) {
  // Its five bytes are the 5 expected as SOURCE_SIZE in the first three rows.
  put("mymod/sub/a.txt", "12345");
  struct Case {
    std::string copy;
    std::string printed;
  };
  const std::string shown =
      " PRINT ~%SOURCE_DIRECTORY%|%SOURCE_FILE%|%SOURCE_RES%|%SOURCE_EXT%|%SOURCE_SIZE%|%DEST_DIRECTORY%|%DEST_FILE%|"
      "%DEST_RES%|%DEST_EXT%~";
  // When the target is a folder, DEST_FILE is the folder plus the source's name; with
  // ~override/b.itm~ it is the given name, and DEST_RES and DEST_EXT follow it. Files from the
  // game have "." as their source directory. COPY_EXISTING keeps the name as the script writes it,
  // in lower case here, while COPY_EXISTING_REGEXP yields the upper-case SW2H01.ITM.
  const std::vector<Case> cases = {
      {"COPY ~mymod/sub/a.txt~ ~override~", "mymod/sub|mymod/sub/a.txt|a|txt|5|override|override/a.txt|a|txt"},
      {"COPY ~mymod/sub/a.txt~ ~override/b.itm~", "mymod/sub|mymod/sub/a.txt|a|txt|5|override|override/b.itm|b|itm"},
      {"COPY ~mymod/sub~ ~override~", "mymod/sub|mymod/sub/a.txt|a|txt|5|override|override/a.txt|a|txt"},
      {"COPY_EXISTING ~sw2h01.itm~ ~override~", ".|sw2h01.itm|sw2h01|itm|114|override|override/sw2h01.itm|sw2h01|itm"},
      {"COPY_EXISTING_REGEXP ~SW2H0.~ ~override~",
       ".|SW2H01.ITM|SW2H01|ITM|114|override|override/SW2H01.ITM|SW2H01|ITM"},
  };
  for (const Case& c : cases) {
    Var::state.reset();
    Outcome o = run(c.copy + shown);
    EXPECT_FALSE(o.failed()) << c.copy << ": " << o.error;
    // The console also holds the copy's own messages, so the line is searched for. The newlines
    // around it make sure that the whole line matches and not just a part of one.
    EXPECT_TRUE(contains(o.console, "\n" + c.printed + "\n")) << c.copy << "\n" << o.console;
  }
}

}  // namespace
