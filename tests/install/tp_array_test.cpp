// Arrays as a component defines, clears and walks them: the ACTION_ forms,
// the patch forms inside a copy, the keys of several parts, and the walk
// over a snapshot.
#include <gtest/gtest.h>

#include "tp_action_test_util.h"

using namespace TpTest;

namespace {

class TpArray : public ActionTest {
 public:
  // What the actions print, or the failure and what they printed before it.
  std::string printed(const std::string& actions) {
    Var::state.reset();
    Outcome o = run(actions);
    return o.failed() ? o.console + "=> " + o.error : o.console;
  }
};

struct Case {
  std::string actions;
  std::string printed;
};

TEST_F(TpArray, ActionsDefineClearAndWalk) {
  const std::string walk = " ACTION_PHP_EACH a AS k => v BEGIN PRINT ~%k%=%v%~ END";
  const std::vector<Case> cases = {
      // Elements 0, 1, ... in order, the values substituted; each is also a variable.
      {"OUTER_SPRINT y ~Y~ ACTION_DEFINE_ARRAY a BEGIN x ~%y%~ ~z z~ END" + walk, "\n0=x\n\n1=Y\n\n2=z z\n"},
      {"ACTION_DEFINE_ARRAY a BEGIN p q END PRINT ~%a_0% %a_1% %a_2%~", "\np q %a_2%\n"},
      {"ACTION_DEFINE_ARRAY a BEGIN p q END OUTER_SET n = $a(1) + 1",
       "ERROR: cannot convert ~a_1~ (or ~q~) to an integer\n"
       "=> Failure(\"Int32.of_string\")"},
      {"ACTION_DEFINE_ARRAY a BEGIN 4 5 END OUTER_SET n = $a(1) + 1 PRINT ~%n%~", "\n6\n"},
      // A second definition empties the array first.
      {"ACTION_DEFINE_ARRAY a BEGIN p q r END ACTION_DEFINE_ARRAY a BEGIN s END" + walk + " PRINT ~%a_2%~",
       "\n0=s\n\n%a_2%\n"},
      // A value may read the array it redefines.
      {"ACTION_DEFINE_ARRAY a BEGIN p END ACTION_DEFINE_ARRAY a BEGIN ~%a_0%2~ END" + walk, "\n0=p2\n"},
      {"ACTION_DEFINE_ARRAY a BEGIN END" + walk, ""},
      // Associative: in the order keys were first set, with the last value.
      {"ACTION_DEFINE_ASSOCIATIVE_ARRAY a BEGIN b => 1 a => 2 b => 3 END" + walk, "\nb=3\n\na=2\n"},
      {"OUTER_SPRINT x ~kx~ OUTER_SPRINT y ~vy~ ACTION_DEFINE_ASSOCIATIVE_ARRAY a BEGIN ~%x%~ => ~%y%~ END" + walk +
           " PRINT ~%a_kx%~",
       "\nkx=vy\n\nvy\n"},
      // Associative definitions keep what was there.
      {"ACTION_DEFINE_ASSOCIATIVE_ARRAY a BEGIN b => 1 END ACTION_DEFINE_ASSOCIATIVE_ARRAY a BEGIN c => 2 END" + walk,
       "\nb=1\n\nc=2\n"},
      // A key of several parts: k is the first, k_0, k_1, ... each part.
      {"ACTION_DEFINE_ASSOCIATIVE_ARRAY m BEGIN x, 1 => v END "
       "ACTION_PHP_EACH m AS k => v BEGIN PRINT ~%k% %k_0% %k_1% %v% %m_x_1%~ END",
       "\nx x 1 v v\n"},
      {"ACTION_DEFINE_ASSOCIATIVE_ARRAY m BEGIN x => v END ACTION_PHP_EACH m AS k => w BEGIN PRINT ~%k% %k_0% %w%~ END",
       "\nx %k_0% v\n"},
      // The loop's names are substituted.
      {"OUTER_SPRINT kn ~key~ ACTION_DEFINE_ARRAY a BEGIN p END ACTION_PHP_EACH a AS %kn% => v BEGIN END PRINT ~%key%~",
       "\n0\n"},
      // CLEAR_ARRAY unsets the elements and forgets the keys.
      {"ACTION_DEFINE_ARRAY a BEGIN p q END ACTION_CLEAR_ARRAY a" + walk + " PRINT ~%a_0%~", "\n%a_0%\n"},
      {"ACTION_DEFINE_ARRAY a BEGIN p END ACTION_CLEAR_ARRAY a OUTER_SET n = $a(0)",
       "ERROR: array element [a_0] is not set\n=> Failure(\"unset array element\")"},
      {"ACTION_CLEAR_ARRAY nothing PRINT ~ok~", "\nok\n"},
      {"ACTION_DEFINE_ARRAY a BEGIN p END ACTION_CLEAR_ARRAY a ACTION_DEFINE_ASSOCIATIVE_ARRAY a BEGIN z => 1 END" +
           walk,
       "\nz=1\n"},
      // An unknown array walks nothing.
      {"ACTION_PHP_EACH nothing AS k => v BEGIN PRINT ~never~ END", ""},
      // The walk is over the elements as they were when it began.
      {"ACTION_DEFINE_ARRAY a BEGIN p q END ACTION_PHP_EACH a AS k => v BEGIN OUTER_SPRINT $a(~n%k%~) ~new~ "
       "OUTER_SPRINT $a(1) ~changed~ PRINT ~%k%=%v%~ END PRINT ~%a_n0% %a_1%~",
       "\n0=p\n\n1=q\n\nnew changed\n"},
      // Elements set one by one make an array too.
      {"OUTER_SET $a(~x~) = 1 OUTER_SPRINT $a(~y~) ~2~" + walk, "\nx=1\n\ny=2\n"},
      // A failure in the body ends the walk.
      {"ACTION_DEFINE_ARRAY a BEGIN p q END ACTION_PHP_EACH a AS k => v BEGIN PRINT ~%v%~ FAIL ~stop~ END",
       "\np\nFAILURE:\nstop\n=> Failure(\"stop\")"},
  };
  for (const Case& c : cases) EXPECT_EQ(printed(c.actions), c.printed) << c.actions;
}

TEST_F(TpArray, PatchesDefineClearAndWalk) {
  put("mymod/four.bin", "abcd");
  const std::string copy = "COPY ~mymod/four.bin~ ~override/out.bin~ ";
  struct Patch_case {
    std::string patches;
    std::string result;  // the file written, or the failure
  };
  const std::vector<Patch_case> cases = {
      {"DEFINE_ARRAY at BEGIN 3 1 END PHP_EACH at AS i => off BEGIN WRITE_BYTE off 48 + i END", "a1c0"},
      {"DEFINE_ASSOCIATIVE_ARRAY w BEGIN 0 => X 2 => Y 0 => Z END PHP_EACH w AS off => t BEGIN WRITE_ASCIIE off ~%t%~ "
       "END",
       "ZbYd"},
      {"DEFINE_ASSOCIATIVE_ARRAY w BEGIN 1, Q => 2 END PHP_EACH w AS k => v BEGIN WRITE_ASCIIE k_0 ~%k_1%~ WRITE_BYTE "
       "v 33 END",
       "aQ!d"},
      {"DEFINE_ARRAY at BEGIN 0 END CLEAR_ARRAY at PHP_EACH at AS i => off BEGIN WRITE_BYTE off 33 END", "abcd"},
      // A READ in the body reads the buffer at its place.
      {"DEFINE_ARRAY at BEGIN 1 2 END PHP_EACH at AS i => off BEGIN READ_BYTE off - 1 c WRITE_BYTE off c END", "aaad"},
      // A failure in the body ends the copy; nothing is written.
      {"DEFINE_ARRAY at BEGIN 0 9 END PHP_EACH at AS i => off BEGIN WRITE_ASCII off ~z~ END",
       "=> Invalid_argument(\"WRITE_ASCII at offset 9: 1 bytes do not fit in the buffer of 4 bytes\")"},
  };
  for (const Patch_case& c : cases) {
    Var::state.reset();
    std::filesystem::remove(dir / "override/out.bin");
    Outcome o = run(copy + c.patches);
    std::string got = o.failed() ? "=> " + o.error : get("override/out.bin");
    EXPECT_EQ(got, c.result) << c.patches << "\n" << o.console;
  }
  // The arrays a copy's patches define stay for the actions after it.
  Var::state.reset();
  Outcome o = run(copy + "DEFINE_ARRAY kept BEGIN p END ACTION_PHP_EACH kept AS k => v BEGIN PRINT ~%k%=%v%~ END");
  EXPECT_TRUE(TestSupport::contains(o.console, "\n0=p\n")) << o.console << o.error;
}

TEST_F(TpArray, MalformedDefinitionsDoNotParse) {
  const std::vector<std::string> texts = {
      "ACTION_DEFINE_ASSOCIATIVE_ARRAY m BEGIN a => END",
      "ACTION_DEFINE_ASSOCIATIVE_ARRAY m BEGIN a, => b END",
      "ACTION_DEFINE_ARRAY a p q END",
      "ACTION_PHP_EACH a k => v BEGIN END",
      "ACTION_PHP_EACH a AS k v BEGIN END",
      "ACTION_CLEAR_ARRAY",
  };
  for (const std::string& t : texts) {
    CaptureStdout quiet;
    EXPECT_ANY_THROW(parse_tp(with_actions(t + " PRINT ~after~"))) << t;
  }
  CaptureStdout quiet;
  EXPECT_NO_THROW(
      parse_tp(with_actions("ACTION_DEFINE_ASSOCIATIVE_ARRAY m BEGIN a, b => c END ACTION_PHP_EACH m AS k "
                            "=> v BEGIN END")));
}

}  // namespace
