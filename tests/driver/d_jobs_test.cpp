// D files named on the command line compiled by the built program.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "test_support.h"

using TestSupport::TempDir;

// A DLG names the dialogue of a transition in 8 bytes: a longer dialogue would
// be saved under its whole name while its own links to it were cut.
TEST(CompileDFiles, ADialogueNameLongerThanEightCharactersIsRefused) {
  TempDir dir;
  ::mkdir((dir / "out").c_str(), 0777);
  TestSupport::write_file(dir / "x.d",
                          "BEGIN ~EIGHTCHR~ IF ~~ THEN BEGIN a SAY #0 IF ~~ THEN EXTERN ~LONGERTHAN8CHARS~ b END\n"
                          "BEGIN ~LONGERTHAN8CHARS~ IF ~~ THEN BEGIN b SAY #0 IF ~~ THEN EXTERN ~EIGHTCHR~ a END\n");
  auto r = TestSupport::run_tarko(dir.path(), {"--nogame", "x.d", "--out", "out"});
  EXPECT_NE(r.out.find("ERROR: problem saving [out/LONGERTHAN8CHARS.DLG]: Failure(\"[LONGERTHAN8CHARS] cannot be the "
                       "name of a DLG file: it is longer than 8 characters\")\n"),
            std::string::npos)
      << r.out;
  EXPECT_FALSE(TestSupport::exists(dir / "out/LONGERTHAN8CHARS.DLG"));
  EXPECT_FALSE(TestSupport::exists(dir / "out/EIGHTCHR.DLG"));
}

TEST(CompileDFiles, ADialogueNameCannotLeadOutOfTheOutputFolder) {
  struct Case {
    std::string name;
    std::string path;  // the file that must not be written
  };
  const std::vector<Case> cases = {
      {"../escaped", "ESCAPED.DLG"}, {"sub/x", "out/SUB/X.DLG"}, {"a\\b", "out/A\\B.DLG"},
      {"c:x", "out/C:X.DLG"},        {"", "out/.DLG"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    ::mkdir((dir / "out").c_str(), 0777);
    ::mkdir((dir / "out/SUB").c_str(), 0777);
    TestSupport::write_file(dir / "x.d",
                            "BEGIN good IF ~~ THEN BEGIN a SAY #0 END\n"
                            "BEGIN ~" +
                                c.name + "~ IF ~~ THEN BEGIN a SAY #0 END\n");
    auto r = TestSupport::run_tarko(dir.path(), {"--nogame", "x.d", "--out", "out"});
    std::string upper = c.name;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_NE(r.out.find("ERROR: problem saving [out/" + upper + ".DLG]: Failure("), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("] cannot be the name of a DLG file\")\n"), std::string::npos) << r.out;
    EXPECT_FALSE(TestSupport::exists(dir / c.path)) << c.path;
    EXPECT_FALSE(TestSupport::exists(dir / "out/GOOD.DLG")) << "nothing is written when one name is bad";
  }
}
