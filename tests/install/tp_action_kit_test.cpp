// ADD_KIT, ADD_MUSIC and Set_Col run by the action interpreter in the kit
// game's folder: the tables they leave in override, the files they record for
// backup, and the cases that skip or fail.
#include <gtest/gtest.h>

#include <map>

#include "base/format.h"
#include "install/tp_kit.h"
#include "install/var.h"
#include "kit_fixture.h"
#include "tp_action_test_util.h"

using TestSupport::contains;
using TpTest::Outcome;

namespace {

class KitAction : public TpTest::ActionTest {
 protected:
  Fixture::Game fixture_game() override { return Fixture::kit_game(options()); }
  virtual Fixture::KitGameOptions options() { return {}; }

  std::string table(const std::string& name) { return Load::load_resource(game(), true, name, "2DA").contents; }
  // A table's text split at runs of CR and LF.
  static std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::string line;
    for (char c : text + "\n") {
      if (c != '\r' && c != '\n') {
        line += c;
      } else if (!line.empty()) {
        out.push_back(line);
        line.clear();
      }
    }
    return out;
  }
};

class KitActionWithout25stweap : public KitAction {
 protected:
  Fixture::KitGameOptions options() override {
    Fixture::KitGameOptions o;
    o.no_25stweap = true;
    return o;
  }
};

// A new fighter kit: nine lines of WEAPPROF, six of 25STWEAP (three items).
const std::string tempest =
    "ADD_KIT ~TEMPEST~ ~TEMPEST 1 0 1 0 1 0~ ~TEMPEST 2 3 0 1 2 3~ ~TEMPEST 9 0 0 0 0 0 0~\n"
    "  ~TEMPEST 0 9 0 0 0 0 0~ ~TEMPEST 0 0 9 0 0 0 0~ ~TEMPEST 0 0 0 9 0 0 0~\n"
    "  ~TEMPEST 1 1 1 0 0 0 0 0 0~ ~TEMPEST 1 0 0 0 0 0~ ~mymod/clabte01.2da~ ~K_FI_H K_FI_E~\n"
    "  ~0x00001000 2~ ~Te1~ ~TEWP1 **** TEWP3~\n"
    "  SAY ~tempest~ SAY ~Tempest~ SAY ~Tempest: a kit of the mod.~\n";
const std::string tempest_abilities = "2DA V1.0\r\n****\r\n  1\r\nABILITY1 GA_SPTE101\r\n";

}  // namespace

TEST_F(KitAction, AddKitWritesEveryTableAndSetsTheKitVariable) {
  put("mymod/clabte01.2da", tempest_abilities);
  std::map<std::string, std::string> before;
  for (const char* t : {"CLASWEAP", "WEAPPROF", "ABCLASRQ", "ABCLSMOD", "ABDCDSRQ", "ABDCSCRQ", "ALIGNMNT", "DUALCLAS",
                        "KITLIST", "LUABBR", "25STWEAP", "K_FI_H", "K_FI_E"})
    before[t] = table(t);
  const int first_new_string = Dc::strings.next_string_number;
  Outcome o = run(tempest);
  ASSERT_FALSE(o.failed()) << o.error << "\n" << o.console;
  EXPECT_TRUE(o.console.starts_with("Adding TEMPEST Kit ...\n")) << o.console;
  EXPECT_TRUE(o.console.ends_with("Added TEMPEST Kit\n")) << o.console;

  // Appended rows: the table as it was, then the kit's line.
  const std::vector<std::pair<std::string, std::string>> appended = {
      {"CLASWEAP", "TEMPEST 1 0 1 0 1 0"},
      {"ABCLASRQ", "TEMPEST 9 0 0 0 0 0 0"},
      {"ABCLSMOD", "TEMPEST 0 9 0 0 0 0 0"},
      {"ABDCDSRQ", "TEMPEST 0 0 9 0 0 0 0"},
      {"ABDCSCRQ", "TEMPEST 0 0 0 9 0 0 0"},
      {"ALIGNMNT", "TEMPEST 1 1 1 0 0 0 0 0 0"},
      {"DUALCLAS", "TEMPEST 1 0 0 0 0 0"},
      // Kits 0 to 10 are rows 0 to 10; its three texts are new strings; WEAPPROF has 14 values a line.
      {"KITLIST", Util::format("11  TEMPEST %d %d %d CLABTE01 14 0x00001000 2", first_new_string, first_new_string + 1,
                               first_new_string + 2)},
      {"LUABBR", "TEMPEST     Te1"},
      // Five fighter kits are rows 0 to 4 of both fighter tables.
      {"K_FI_H", "5  11"},
      {"K_FI_E", "5  11"},
  };
  for (const auto& [t, row] : appended) EXPECT_EQ(get("override/" + t + ".2DA"), before[t] + row + "\r\n") << t;

  // WEAPPROF: two empty values for the file's first two lines, then a value a line.
  std::vector<std::string> values = {"", "", "TEMPEST", "2", "3", "0", "1", "2", "3"};
  std::vector<std::string> weapprof = lines(before["WEAPPROF"]);
  ASSERT_EQ(weapprof.size(), values.size());
  std::string expected;
  for (std::size_t i = 0; i < values.size(); ++i) expected += weapprof[i] + " " + values[i] + "\r\n";
  EXPECT_EQ(get("override/WEAPPROF.2DA"), expected);

  // 25STWEAP: the kit's name ends the header line, an item each row.
  EXPECT_EQ(get("override/25STWEAP.2DA"),
            Tp::set_column(lines(before["25STWEAP"]), {"", "", "TEMPEST", "TEWP1", "****", "TEWP3"}, 15));
  std::vector<std::string> stweap = lines(get("override/25STWEAP.2DA"));
  EXPECT_TRUE(stweap.at(2).ends_with("MISTWALKER          TEMPEST             ")) << stweap.at(2);

  EXPECT_EQ(get("override/CLABTE01.2DA"), tempest_abilities);
  EXPECT_EQ(Var::substitute("%TEMPEST%"), "11");
  ASSERT_EQ(Dc::strings.strings_to_add.size(), 3u);
  EXPECT_EQ(Dc::strings.strings_to_add[2].male, "Tempest: a kit of the mod.");

  // Every file it wrote is in the component's backup list.
  std::string list = backup_list();
  for (const char* f : {"CLASWEAP.2DA", "WEAPPROF.2DA", "KITLIST.2DA", "25STWEAP.2DA", "CLABTE01.2DA", "K_FI_E.2DA"})
    EXPECT_TRUE(contains(list, std::string("override/") + f)) << f << "\n" << list;
}

TEST_F(KitAction, AddKitAfterRowThirtyIsRowThirtyOne) {
  put("mymod/clabte01.2da", tempest_abilities);
  put("override/KITLIST.2DA", table("KITLIST") + "30 LASTKIT 1 2 3 CLABK30 13 0x00000000 2\r\n");
  Outcome o = run(tempest);
  ASSERT_FALSE(o.failed()) << o.error << "\n" << o.console;
  std::vector<std::string> kitlist = lines(get("override/KITLIST.2DA"));
  EXPECT_TRUE(kitlist.back().starts_with("31  TEMPEST ")) << kitlist.back();
  EXPECT_EQ(Var::substitute("%TEMPEST%"), "31");
}

TEST_F(KitAction, ASecondAddKitIsSkippedOnceTheOverrideKitListHasIt) {
  put("mymod/clabte01.2da", tempest_abilities);
  ASSERT_FALSE(run(tempest).failed());
  std::string kitlist = get("override/KITLIST.2DA");
  std::string clasweap = get("override/CLASWEAP.2DA");
  Outcome o = run(tempest);
  EXPECT_FALSE(o.failed()) << o.error;
  EXPECT_EQ(o.console, "Adding TEMPEST Kit ...\n\n\nERROR: Kit [TEMPEST] already present! Skipping!\n\n");
  EXPECT_EQ(get("override/KITLIST.2DA"), kitlist);
  EXPECT_EQ(get("override/CLASWEAP.2DA"), clasweap);
}

TEST_F(KitAction, AFailingGeneratedActionFailsTheKit) {
  // No ability table in the mod: the copy fails after the tables before it were written.
  Load::state.allowed_missing = {"OTHER.2DA"};
  Outcome o = run(tempest);
  EXPECT_TRUE(o.failed());
  EXPECT_TRUE(contains(o.console, "ERROR: error loading [mymod/clabte01.2da]")) << o.console;
  EXPECT_FALSE(contains(o.console, "Added TEMPEST Kit"));
  EXPECT_FALSE(has("override/KITLIST.2DA"));
  EXPECT_TRUE(contains(backup_list(), "override/ALIGNMNT.2DA"));
  EXPECT_EQ(Load::state.allowed_missing, std::vector<std::string>{"OTHER.2DA"});
  EXPECT_EQ(Var::substitute("%TEMPEST%"), "%TEMPEST%");
}

TEST_F(KitActionWithout25stweap, AddKitWithout25stweapSkipsThatColumn) {
  put("mymod/clabte01.2da", tempest_abilities);
  Outcome o = run(tempest);
  ASSERT_FALSE(o.failed()) << o.error << "\n" << o.console;
  EXPECT_TRUE(contains(o.log, "Setting game text column-wise ...\n[25STWEAP.2DA]: empty or does not exist\n")) << o.log;
  EXPECT_FALSE(has("override/25STWEAP.2DA"));
  EXPECT_TRUE(lines(get("override/KITLIST.2DA")).back().starts_with("11  TEMPEST ")) << get("override/KITLIST.2DA");
  EXPECT_TRUE(lines(get("override/DUALCLAS.2DA")).back() == "TEMPEST 1 0 0 0 0 0");
  // The list is the TP2 file's own again: 25STWEAP.2DA is missing to later actions.
  EXPECT_TRUE(Load::state.allowed_missing.empty());
  o = run("ACTION_IF FILE_EXISTS_IN_GAME ~25STWEAP.2DA~ THEN BEGIN PRINT ~T~ END ELSE BEGIN PRINT ~F~ END");
  EXPECT_TRUE(contains(o.console, "\nF\n")) << o.console;
}

TEST_F(KitAction, AddMusicFromASubfolder) {
  put("mymod/audio/mytheme.mus", "MUS bytes");
  std::filesystem::create_directory(dir / "music");
  std::string songlist = table("SONGLIST");
  Outcome o = run("ADD_MUSIC ~MyTheme~ ~mymod/audio/mytheme.mus~");
  ASSERT_FALSE(o.failed()) << o.error << "\n" << o.console;
  EXPECT_TRUE(o.console.starts_with("Adding MyTheme Music ...\n")) << o.console;
  EXPECT_TRUE(o.console.ends_with("Added MyTheme Music\n")) << o.console;
  // Songs 0 to 5 are in the table.
  EXPECT_EQ(get("override/SONGLIST.2DA"), songlist + "6 MyTheme mytheme.mus\r\n");
  EXPECT_EQ(get("music/mytheme.mus"), "MUS bytes");
  EXPECT_EQ(Var::substitute("%MyTheme%"), "6");
  EXPECT_TRUE(contains(backup_list(), "music/mytheme.mus")) << backup_list();
}

TEST_F(KitAction, SetColRunsAsAnAction) {
  put("override/SHORT.2DA", "2DA V1.0\r\n*\r\n  A B C\r\n1 x\r\n2 y y y y\r\n");
  Tp::context ctx{game(), hooks, record, "test.tp2", true, std::nullopt, 0};
  auto [err, printed] = TestSupport::failure_of([&] {
    Tp::process_action(ctx, {Tp::Set_Col{"SHORT.2DA", {"", "", "K", "v1", "v2"}, 3}});
  });
  EXPECT_EQ(err, "(no failure)");
  EXPECT_TRUE(printed.starts_with("Setting game text column-wise ...\n")) << printed;
  EXPECT_TRUE(printed.ends_with("Set text in [SHORT.2DA] column-wise\n")) << printed;
  Util::move_into_place("backup/0", Util::backup_state.staged);
  // "1 x" has fewer words than the column: its value goes at its end.
  std::vector<std::string> got = lines(get("override/SHORT.2DA"));
  ASSERT_EQ(got.size(), 5u);
  auto cells = [](std::vector<std::string> words) {
    std::string s;
    for (const std::string& w : words) s += Util::format("%-20s", w);
    return s;
  };
  EXPECT_EQ(got[3], cells({"1", "x", "v1"}));
  EXPECT_EQ(got[4], cells({"2", "y", "y", "v2", "y"}));
  EXPECT_TRUE(contains(backup_list(), "override/SHORT.2DA"));
}
