// OUTER_INNER_PATCH and OUTER_INNER_PATCH_SAVE (and their short spellings):
// patches run as actions on a buffer of a text, that write no file.
#include <gtest/gtest.h>

#include <filesystem>

#include "tp_action_test_util.h"

using namespace TpTest;

namespace {

// Runs action lists that patch a text held in memory, then checks what they print, which variables
// they leave and how they fail. The table test goes through printed(), which clears the variables,
// runs the actions and folds console output and error into one string. The second test resets and
// runs by itself, because it looks at a variable and at the directory afterwards.
class TpOuterPatch : public ActionTest {
 public:
  std::string printed(const std::string& actions) {
    // Variables outlive a run, so without the reset a value set by one row could show up in the
    // next.
    Var::state.reset();
    Outcome o = run(actions);
    // The error follows whatever was printed before it, so the PATCH_FAIL row sees its FAILURE
    // report first and the error after the arrow.
    return o.failed() ? o.console + "=> " + o.error : o.console;
  }
};

struct Case {
  std::string actions;
  std::string printed;
};

TEST_F(TpOuterPatch, PatchesRunOnTheText) {
  const std::vector<Case> cases = {
      {"OUTER_INNER_PATCH ~abc~ BEGIN READ_BYTE 1 b END PRINT ~%b%~", "\n98\n"},
      {"OUTER_PATCH ~abc~ BEGIN READ_ASCII 0 t (2) END PRINT ~%t%~", "\nab\n"},
      {"OUTER_PATCH ~abcd~ BEGIN SET n = BUFFER_LENGTH END PRINT ~%n%~", "\n4\n"},
      {"OUTER_INNER_PATCH_SAVE s ~abc~ BEGIN WRITE_ASCII 0 ~X~ END PRINT ~%s%~", "\nXbc\n"},
      // The text is substituted; the patches' own texts as each patch says.
      {"OUTER_SPRINT t ~hi~ OUTER_PATCH_SAVE s ~%t% there~ BEGIN REPLACE_TEXTUALLY ~there~ ~you~ END PRINT ~%s%~",
       "\nhi you\n"},
      {"OUTER_SPRINT t ~hi~ OUTER_PATCH_SAVE s ~-~ BEGIN WRITE_ASCII 0 ~%t%~ #1 END PRINT ~%s%~", "\n%\n"},
      {"OUTER_SPRINT n ~v~ OUTER_PATCH_SAVE ~%n%1~ ~x~ BEGIN END PRINT ~%v1%~", "\nx\n"},
      {"OUTER_PATCH_SAVE $a(~1~) ~q~ BEGIN INSERT_BYTES 0 1 WRITE_ASCII 0 ~p~ END PRINT ~%a_1%~", "\npq\n"},
      {"OUTER_PATCH_SAVE s ~~ BEGIN INSERT_BYTES 0 3 WRITE_ASCII 1 ~k~ END OUTER_PATCH ~%s%~ BEGIN SET n = BUFFER_LENGTH "
       "READ_BYTE 1 c END PRINT ~%n% %c%~",
       "\n3 107\n"},
      // The variables the patches set stay set; no patch list, no change.
      {"OUTER_PATCH_SAVE s ~same~ BEGIN END PRINT ~%s%~", "\nsame\n"},
      {"OUTER_PATCH ~ab~ BEGIN PATCH_IF 1 BEGIN SET x = 7 END END PRINT ~%x%~", "\n7\n"},
      {"OUTER_PATCH ~ab~ BEGIN INNER_ACTION BEGIN PRINT ~inside~ END END", "\ninside\n"},
      // A failing patch fails the action.
      {"OUTER_PATCH ~ab~ BEGIN WRITE_ASCII 5 ~x~ END PRINT ~after~",
       "=> Invalid_argument(\"WRITE_ASCII at offset 5: 1 bytes do not fit in the buffer of 2 bytes\")"},
      {"OUTER_SPRINT s ~old~ OUTER_PATCH_SAVE s ~ab~ BEGIN WRITE_ASCII 0 ~Z~ PATCH_FAIL ~no~ END",
       "FAILURE:\nno\n=> Failure(\"no\")"},
  };
  for (const Case& c : cases) EXPECT_EQ(printed(c.actions), c.printed) << c.actions;
}

TEST_F(TpOuterPatch, FailureLeavesTheTargetAndNoFileIsWritten) {
  Var::state.reset();
  // The first write fits, but offset 9 lies outside the 2-byte text. The target is assigned only
  // after the whole patch list succeeds, so s stays old instead of becoming Zb.
  Outcome o = run("OUTER_SPRINT s ~old~ OUTER_PATCH_SAVE s ~ab~ BEGIN WRITE_ASCII 0 ~Z~ WRITE_ASCII 9 ~x~ END");
  ASSERT_TRUE(o.failed());
  ASSERT_NE(Var::find("s"), nullptr);
  EXPECT_EQ(*Var::find("s"), "old");

  Var::state.reset();
  o = run("OUTER_PATCH_SAVE s ~abc~ BEGIN WRITE_ASCII 0 ~X~ END OUTER_PATCH ~abc~ BEGIN WRITE_ASCII 0 ~Y~ END");
  ASSERT_FALSE(o.failed()) << o.error;
  EXPECT_EQ(backup_list(), "");
  EXPECT_TRUE(std::filesystem::is_empty(dir / "override"));
}

}  // namespace
