// Kit extraction over the synthetic kit game, with override tables for the
// lookups' edge cases and the kit errors.
#include "install/kit.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/error.h"
#include "kit_fixture.h"
#include "test_support.h"
#include "tp_test_util.h"

using TestSupport::CaptureStdout;
using TestSupport::TempDir;

namespace {

const std::string separator = "\n\n/**************************************************************************/\n\n";
const std::string kitlist_head =
    "2DA V1.0\r\n*\r\n   ROWNAME LOWER MIXED HELP ABILITIES PROFICIENCY UNUSABLE CLASS\r\n";

struct Result {
  std::string output;   // the TP2 text
  std::string console;  // messages
  bool kit_error = false;
  std::string failure;  // the error text of another failure
};

class KitTest : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() { Load::state.reset(); }

  // The kit game with some tables replaced in override, extracted into out/.
  Result extract(const std::vector<Fixture::LooseFile>& overrides, long long first,
                 Fixture::KitGameOptions options = {}) {
    Fixture::Game g = Fixture::kit_game(options);
    for (const auto& f : overrides) g.files.push_back(f);
    Fixture::write_game(dir.path(), g);
    std::filesystem::create_directories(dir / out_folder);
    Load::state.game_paths = {dir.path()};
    Result r;
    Util::StringOut out;
    CaptureStdout cap;
    try {
      Load::game game = Load::load_game();
      Kit::extract(game, out, dir / out_folder, first);
    } catch (const Kit::Kit_error&) {
      r.kit_error = true;
    } catch (const std::exception& e) {
      r.failure = Util::error_text(e);
    }
    r.console = cap.finish();
    r.output = out.contents();
    return r;
  }

  TempDir dir;
  std::string out_folder = "out";  // where extract() writes, in dir
};

std::vector<std::string> added_kits(const std::string& output) {
  std::vector<std::string> kits;
  for (std::size_t at = output.find("ADD_KIT ~"); at != std::string::npos; at = output.find("ADD_KIT ~", at + 1))
    kits.push_back(output.substr(at + 9, output.find('~', at + 9) - at - 9));
  return kits;
}

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The block of one kit: from its ADD_KIT line to the separator after it.
std::string block_of(const std::string& output, const std::string& kit) {
  std::size_t at = output.find("ADD_KIT ~" + kit + "~");
  if (at == std::string::npos) return "";
  return output.substr(at, output.find(separator, at) + separator.size() - at);
}

}  // namespace

TEST_F(KitTest, KitsNumberedAboveTheFirstEachWithItsSeparator) {
  struct Case {
    long long first;
    std::vector<std::string> kits;
  } cases[] = {
      {5, {"STORMCALLER", "RUNESMITH", "NIGHTBLADE", "FABLESINGER", "MISTWALKER"}},
      {9, {"MISTWALKER"}},
      {10, {}},
  };
  for (const Case& c : cases) {
    Result r = extract({}, c.first);
    EXPECT_FALSE(r.kit_error) << c.first;
    EXPECT_EQ(added_kits(r.output), c.kits) << c.first;
    EXPECT_EQ(count(r.output, separator), c.kits.size()) << c.first;
    for (const std::string& kit : c.kits)
      EXPECT_NE(r.console.find("Kit.extract: Processing " + kit + "\n"), std::string::npos);
  }
}

TEST_F(KitTest, OneKitWhole) {
  // Kit 6, a fighter kit: listed by both fighter kit tables, the one found
  // last in KITTABLE first; WEAPPROF names it as its tenth header word.
  Result r = extract({}, 5);
  EXPECT_EQ(
      block_of(r.output, "STORMCALLER"),
      "ADD_KIT ~STORMCALLER~\n"
      "~STORMCALLER 0           1           1           0           0           1~\n"
      "~STORMCALLER 2  3  0  1  2  3 ~\n"
      "~STORMCALLER 15          0           0           9           0           0           12~\n"
      "~STORMCALLER 0           0           17          0           0           11          0~\n"
      "~STORMCALLER 0           16          0           0           10          0           0~\n"
      "~STORMCALLER 15          0           0           9           0           0           12~\n"
      "~STORMCALLER 0           1           0           0           1           1           0           0           1~\n"
      "~STORMCALLER 0           1           0           0           1           0~\n"
      "~" +
          (dir / "out") +
          "/CLABK06.2DA~\n"
          "~ K_FI_E  K_FI_H ~\n"
          "~0x00001000 2~\n"
          "~St6~\n"
          "~ KIT6W1  KIT6W2  **** ~\n"
          "SAY ~stormcaller~\n"
          "SAY ~Stormcaller~\n"
          "SAY ~Stormcaller: a kit of the test game.\r\nIt has two lines.~\n" +
          separator);
  // An odd kit's help text differs in the female table.
  EXPECT_NE(block_of(r.output, "RUNESMITH")
                .find("SAY ~Runesmith: a kit of the test game.\r\nIt has two lines.~ ~Runesmith: a kit of the test "
                      "game, told to her.~\n"),
            std::string::npos);
}

TEST_F(KitTest, MissingRowsGiveThePlaceholder) {
  Result r = extract({}, 7);
  // No CLASWEAP row for kit 8.
  std::string nightblade = block_of(r.output, "NIGHTBLADE");
  EXPECT_EQ(nightblade.substr(0, nightblade.find('\n', 24) + 1), "ADD_KIT ~NIGHTBLADE~\n~!XXX YOU MUST FIX ME XXX!~\n");
  EXPECT_NE(r.console.find("Kit.extract: cannot find line starting with ~NIGHTBLADE~\n"), std::string::npos);
  // A LUABBR row without an abbreviation, and none at all.
  EXPECT_NE(block_of(r.output, "FABLESINGER").find("~0x00008000 5~\n~Fi0~\n"), std::string::npos);
  EXPECT_NE(block_of(r.output, "MISTWALKER").find("~0x00010000 3~\n~YOU~\n"), std::string::npos);
}

TEST_F(KitTest, AbilityTablesAndTheirSpellsAreWritten) {
  Result r = extract({}, 6);
  ASSERT_FALSE(r.kit_error);
  // Kit 7 has no ability table of its own: the fighter's default stands in under its name.
  std::string default_table = TestSupport::read_file(dir / "out/CLABK07.2DA");
  EXPECT_NE(default_table.find("GA_SPCL900"), std::string::npos);
  EXPECT_NE(TestSupport::read_file(dir / "out/CLABK09.2DA").find("AP_SPCL809"), std::string::npos);
  for (const char* spell : {"SPCL900", "SPCL908", "SPCL909", "SPCL809", "SPCL910"})
    EXPECT_TRUE(TestSupport::exists(dir / "out/" + spell + ".SPL")) << spell;
  EXPECT_FALSE(TestSupport::exists(dir / "out/CLABK06.2DA"));
  EXPECT_FALSE(TestSupport::exists(dir / "out/SPCL807.SPL"));
  // The generator then runs over the folder.
  EXPECT_NE(r.output.find("\nCOPY ~" + (dir / "out") + "/SPCL909.SPL~"), std::string::npos);
  EXPECT_NE(r.console.find("Not automating [" + (dir / "out") + "/CLABK07.2DA]\n"), std::string::npos);
}

TEST_F(KitTest, SpellsThatDoNotLoadArePassedOver) {
  // Kit 3's table grants SPCL999, which the game lacks.
  Result r = extract({}, 2);
  EXPECT_FALSE(r.kit_error);
  EXPECT_NE(r.console.find("Resource [SPCL999.SPL] not found in KEY file:"), std::string::npos);
  EXPECT_FALSE(TestSupport::exists(dir / "out/SPCL999.SPL"));
  EXPECT_TRUE(TestSupport::exists(dir / "out/SPCL903.SPL"));
}

TEST_F(KitTest, ASpellThatCannotBeWrittenIsReported) {
  std::filesystem::create_directories(dir / "out/SPCL906.SPL");
  Result r = extract({}, 5);
  EXPECT_FALSE(r.kit_error);
  EXPECT_NE(r.console.find("WARNING: Kit.extract: [" + (dir / "out") + "/SPCL906.SPL] not written: Sys_error(\"" +
                           (dir / "out") + "/SPCL906.SPL: Is a directory\")\n"),
            std::string::npos)
      << r.console;
  EXPECT_TRUE(TestSupport::exists(dir / "out/SPCL909.SPL"));
}

TEST_F(KitTest, ColumnLookups) {
  const std::string weapprof_4th =
      "2DA V1.0\r\n0\r\n  ID NAME_REF FIGHTER STORMCALLER\r\nBOW 91 9002 5 7\r\n"
      "SHORT 92\r\nSPEAR 92 9003 5 8 9\r\n";
  const std::string stweap_none = "2DA V1.0\r\n****\r\n  OTHER\r\n1 ITEM\r\n";
  // The header is the first line naming the kit, and its last such word
  // counts; a later line naming the kit is data.
  const std::string stweap_twice =
      "2DA V1.0\r\n****\r\nSTORMCALLER X STORMCALLER\r\n1 A B C D\r\nSTORMCALLER P Q R S\r\n";
  struct Case {
    std::string name, table, contents, expected;
  } cases[] = {
      {"fifth word", "WEAPPROF", weapprof_4th, "~STORMCALLER 7  8 ~\n"},
      {"no header", "25STWEAP", stweap_none, "~~\n"},
      {"first header line", "25STWEAP", stweap_twice, "~ C  R ~\n"},
  };
  for (const Case& c : cases) {
    Result r = extract({{"override/" + c.table + ".2DA", c.contents}}, 5);
    EXPECT_NE(block_of(r.output, "STORMCALLER").find(c.expected), std::string::npos) << c.name << "\n" << r.output;
  }
}

TEST_F(KitTest, CandidateKitTables) {
  // Lines of fewer than eight words name no tables; a table named twice is
  // listed twice; a second word that is no number matches nothing.
  const std::string kittable =
      "2DA V1.0\r\n*\r\n  A B C D E F G\r\nSHORT K_X K_X K_X K_X K_X K_X\r\n"
      "HUMAN K_X K_Y K_Z **** **** **** **** K_X\r\n";
  Result r = extract({{"override/KITTABLE.2DA", kittable},
                      {"override/K_X.2DA", "2DA V1.0\r\n*\r\nKIT\r\n0 6\r\n"},
                      {"override/K_Y.2DA", "2DA V1.0\r\n*\r\n0 06\r\n1 SIX\r\n"},
                      {"override/K_Z.2DA", "2DA V1.0\r\n*\r\n0 7\r\n"}},
                     5);
  EXPECT_NE(block_of(r.output, "STORMCALLER").find("~0x00001000 2~"), std::string::npos);
  EXPECT_NE(block_of(r.output, "STORMCALLER").find("\n~ K_X  K_Y  K_X ~\n"), std::string::npos) << r.output;
  EXPECT_NE(block_of(r.output, "RUNESMITH").find("\n~ K_Z ~\n"), std::string::npos);
  EXPECT_NE(block_of(r.output, "NIGHTBLADE").find("\n~~\n"), std::string::npos);
}

TEST_F(KitTest, WithoutFemaleTableOneTextPerSay) {
  Result r = extract({}, 8);
  std::string two = block_of(r.output, "FABLESINGER");
  EXPECT_NE(two.find("~ ~Fablesinger: a kit of the test game, told to her.~\n"), std::string::npos);
  std::filesystem::remove(dir / "dialogf.tlk");
  reset();
  Load::state.game_paths = {dir.path()};
  Util::StringOut out;
  {
    CaptureStdout quiet;
    Load::game game = Load::load_game();
    Kit::extract(game, out, dir / "out", 8);
  }
  EXPECT_NE(block_of(out.contents(), "FABLESINGER")
                .find("SAY ~Fablesinger: a kit of the test game.\r\nIt has two lines.~\n\n"),
            std::string::npos);
}

// The SAY lines read back as the texts: a text holding a tilde goes between
// double quotes; one holding both delimiters cannot be written and is a kit error.
TEST_F(KitTest, SayTextsReadBack) {
  Fixture::Game g = Fixture::kit_game();
  g.dialog.at(29).text = "Storm~caller";  // kit 6's mixed name
  g.dialogf->at(29).text = "Storm~caller";
  g.dialog.at(33).text = "Rune ~smith~ \"help\"";  // kit 7's help
  Result r = extract({{"dialog.tlk", Fixture::tlk(g.dialog)}, {"dialogf.tlk", Fixture::tlk(*g.dialogf)}}, 5);
  EXPECT_TRUE(r.kit_error);
  EXPECT_EQ(added_kits(r.output), (std::vector<std::string>{"STORMCALLER", "RUNESMITH"}));
  std::string block = block_of(r.output, "STORMCALLER");
  EXPECT_NE(block.find("\nSAY \"Storm~caller\"\n"), std::string::npos) << block;
  Tp::tp_file tp = TpTest::parse_tp("BACKUP ~b~ AUTHOR ~me~ BEGIN ~c~\n" + block);
  const Tp::tp_kit& kit = *std::get<Tp::Add_Kit>(tp.components.at(0).comp_actions.at(0).node).kit;
  EXPECT_EQ(std::get<Dlg::Local_string>(kit.mixed).entry.male, "Storm~caller");
  EXPECT_NE(r.console.find("\nKit.extract: ~7           RUNESMITH"), std::string::npos) << r.console;
  EXPECT_NE(r.console.find("\tFailure(\"cannot write [Rune ~smith~ \\\"help\\\"] in D"), std::string::npos)
      << r.console;
}

// The whole output reads back as TP2 text, also into a folder whose name holds
// a tilde: the ability table's name and the spells' COPY lines go between
// double quotes.
TEST_F(KitTest, OutputFolderWithATildeReadsBack) {
  out_folder = "old~kits";
  Result r = extract({}, 9);
  ASSERT_FALSE(r.kit_error) << r.console;
  const std::string folder = dir / out_folder;
  EXPECT_NE(r.output.find("\n\"" + folder + "/CLABK10.2DA\"\n"), std::string::npos) << r.output;
  Tp::tp_file tp = TpTest::parse_tp("BACKUP ~b~ AUTHOR ~me~ BEGIN ~c~\n" + r.output);
  const std::vector<Tp::tp_action>& actions = tp.components.at(0).comp_actions;
  ASSERT_EQ(actions.size(), 2u);  // the kit and its one spell
  EXPECT_EQ(std::get<Tp::Add_Kit>(actions[0].node).kit->clab_file, folder + "/CLABK10.2DA");
  EXPECT_EQ(std::get<Tp::Copy>(actions[1].node).copy.copy_file_list.at(0).first, folder + "/SPCL910.SPL");
}

TEST_F(KitTest, KitErrorsEndTheToolAndKeepWhatWasWritten) {
  auto kitlist = [](const std::string& row) {
    return Fixture::LooseFile{"override/KITLIST.2DA",
                              kitlist_head + "6 STORMCALLER 28 29 30 CLABK06 9 0x1000 2\r\n" + row + "\r\n"};
  };
  struct Case {
    std::string name;
    std::vector<Fixture::LooseFile> overrides;
    std::string row, error;
  } cases[] = {
      {"header of nine words",
       {kitlist("ROWNAME LOWER MIXED HELP ABILITIES PROFICIENCY UNUSABLE CLASS KITTYPE")},
       "ROWNAME LOWER MIXED HELP ABILITIES PROFICIENCY UNUSABLE CLASS KITTYPE",
       "Failure(\"[ROWNAME] is not a number\")"},
      {"text reference",
       {kitlist("7 RUNESMITH 31 x32 33 CLABK07 10 0x2000 2")},
       "7 RUNESMITH 31 x32 33 CLABK07 10 0x2000 2",
       "Failure(\"[x32] is not a number\")"},
      {"pattern",
       {kitlist("7 RUNE[SMITH 31 32 33 CLABK07 10 0x2000 2")},
       "7 RUNE[SMITH 31 32 33 CLABK07 10 0x2000 2",
       "Failure(\"Unmatched [, [^, [:, [., or [=\")"},
      {"climbing ability table",
       {kitlist("7 RUNESMITH 31 32 33 ../CLABK06 10 0x2000 2")},
       "7 RUNESMITH 31 32 33 ../CLABK06 10 0x2000 2",
       "Failure(\"ability table [../CLABK06] is not a plain resource name\")"},
      {"ability table in a folder",
       {kitlist("7 RUNESMITH 31 32 33 sub\\CLABK06 10 0x2000 2")},
       "7 RUNESMITH 31 32 33 sub\\CLABK06 10 0x2000 2",
       "Failure(\"ability table [sub\\\\CLABK06] is not a plain resource name\")"},
      {"climbing spell",
       {kitlist("7 RUNESMITH 31 32 33 CLABK07 10 0x2000 2"),
        {"override/CLABK07.2DA", "2DA V1.0\r\n****\r\n  1\r\nABILITY1 GA_../../EVIL\r\n"}},
       "7 RUNESMITH 31 32 33 CLABK07 10 0x2000 2",
       "Failure(\"spell [../../EVIL] is not a plain resource name\")"},
      {"spell in a folder",
       {kitlist("7 RUNESMITH 31 32 33 CLABK07 10 0x2000 2"),
        {"override/CLABK07.2DA", "2DA V1.0\r\n****\r\n  1\r\nABILITY1 GA_X/EVIL\r\n"}},
       "7 RUNESMITH 31 32 33 CLABK07 10 0x2000 2",
       "Failure(\"spell [X/EVIL] is not a plain resource name\")"},
  };
  for (const Case& c : cases) {
    Result r = extract(c.overrides, 5);
    EXPECT_TRUE(r.kit_error) << c.name << "\n" << r.console;
    // The kit before stays in the output; nothing is written for the failing one outside the folder.
    EXPECT_EQ(added_kits(r.output).at(0), "STORMCALLER") << c.name;
    EXPECT_EQ(count(r.output, separator), 1u) << c.name;
    std::string message = "\nKit.extract: ~" + c.row + "~\n\t";
    std::size_t at = r.console.rfind(message);
    ASSERT_NE(at, std::string::npos) << c.name << "\n" << r.console;
    std::string error = r.console.substr(at + message.size());
    EXPECT_EQ(error, c.error + "\n\n") << c.name;
    EXPECT_FALSE(TestSupport::exists(dir / "CLABK06.2DA")) << c.name;
    EXPECT_FALSE(TestSupport::exists(dir.path() + "/../EVIL.SPL")) << c.name;
    EXPECT_FALSE(TestSupport::exists(dir / "out/SPCL906.SPL")) << c.name;  // the spells come after the last kit
  }
}

TEST_F(KitTest, AMissingTableEndsTheToolBeforeAnyKit) {
  Result r = extract({}, 5, {.kits = 11, .defects = true, .long_header = false, .no_25stweap = true});
  EXPECT_FALSE(r.kit_error);
  EXPECT_EQ(r.failure, "Failure(\"resource [25STWEAP.2DA] not found\")");
  EXPECT_EQ(r.output, "");
}
