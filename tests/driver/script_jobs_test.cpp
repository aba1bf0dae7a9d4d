// The driver's script hooks: compiling a BAF file into override with backup,
// reading a script text by its name's extension.
#include "base/backup.h"
#include "base/error.h"
#include "base/parse_context.h"
#include "driver/script_jobs.h"
#include "script_game.h"

namespace {

using ScriptTest::captured;
using ScriptTest::ScriptGame;

TEST(ScriptHooks, CompileScriptWritesOverrideWithBackup) {
  ScriptGame g;
  TestSupport::TempDir work;
  TestSupport::ChangeDir cd(work.path());
  Fixture::write_file("mymod/greet.baf", "IF True() THEN RESPONSE #100 Wait(2) END\n");
  Fixture::write_file("override/GREET.bcs", "old");
  // With a backup set open, the compiled script is staged, so the file in override keeps its old
  // text until the staged files are moved into place.
  Util::start_backup_set("backup", 0);
  std::string out = captured([] { Main::compile_script("mymod/greet.baf"); });
  EXPECT_EQ(TestSupport::read_file("override/GREET.bcs"), "old");  // until the set commits
  // The list is copied first because it is still needed for the move below, after the backup state
  // has been forgotten.
  std::vector<Util::staged_file> staged = Util::backup_state.staged;
  Util::forget_backup_state();
  ASSERT_EQ(staged.size(), 1u);
  // The target takes its base name from the source, without the folder: mymod/greet.baf gives
  // override/greet.bcs, though the existing file is spelled GREET.bcs.
  EXPECT_EQ(staged[0].target, "override/greet.bcs");
  Util::move_into_place("backup/0", staged);
  std::string bcs = TestSupport::read_file("override/GREET.bcs");
  EXPECT_EQ(bcs.substr(0, 9), "SC\nCR\nCO\n");
  EXPECT_NE(bcs.find("63OB\n"), std::string::npos);
  // The file of another letter case was replaced in place and its original kept.
  EXPECT_FALSE(TestSupport::exists("override/greet.bcs"));
  EXPECT_EQ(TestSupport::read_file(Util::original_path("backup/0", 1)), "old");
  EXPECT_NE(out.find("[mymod/greet.baf] parsed"), std::string::npos) << out;
}

TEST(ScriptHooks, CompileScriptFailure) {
  ScriptGame g;
  TestSupport::TempDir work;
  TestSupport::ChangeDir cd(work.path());
  Fixture::write_file("bad.baf", "IF Nope() THEN END\n");
  // The exception is caught inside the captured job, so the job returns normally and its printed
  // error can be checked.
  std::string out = captured([] { EXPECT_THROW(Main::compile_script("bad.baf"), Util::Parse_error); });
  EXPECT_NE(out.find("ERROR: error compiling [bad.baf]: Parsing.Parse_error\n"), std::string::npos) << out;
  // A failed compile must leave no script in override.
  EXPECT_FALSE(TestSupport::exists("override/bad.bcs"));
}

TEST(ScriptHooks, ReadScriptTextByExtension) {
  ScriptGame g;
  Bcs::script from_baf, from_bcs;
  std::string out = captured([&] {
    from_baf = Main::read_script_text("patch.Baf", "IF True() THEN RESPONSE #5 DestroySelf() END");
    // A name without an extension is read as compiled script text, here the first result written
    // out again, so both readings must give equal scripts.
    from_bcs = Main::read_script_text("AR0100", Bcs::bcs_text(from_baf, false));
  });
  ASSERT_EQ(from_baf.size(), 1u);
  EXPECT_EQ(from_baf[0].responses[0].weight, 5);
  EXPECT_EQ(from_bcs, from_baf);
  EXPECT_NE(out.find("[patch.Baf] parsed"), std::string::npos);
  EXPECT_NE(out.find("[AR0100] parsed"), std::string::npos);
  // The extension decides the parser, not the content: BAF source under a .BCS name is a parse
  // error.
  out = captured([] { EXPECT_THROW(Main::read_script_text("X.BCS", "IF True() THEN END"), Util::Parse_error); });
  EXPECT_NE(out.find("ERROR: parsing [X.BCS]: Parsing.Parse_error"), std::string::npos) << out;
  // A failed parse must also take its entry off the position stack, or it would still be there for
  // the next parse.
  EXPECT_TRUE(Util::parse_state.position_stack.empty());
}

}  // namespace
