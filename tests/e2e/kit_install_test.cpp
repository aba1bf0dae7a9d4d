// Kits and music installed by the program from TP2 files in the synthetic kit
// game: the cases of ADD_KIT, ADD_MUSIC and the column edit, and kits
// extracted from one game installed into a copy of it that lacks them.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "kit_fixture.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace TestSupport;

namespace {

using Words = std::vector<std::string>;
using Grid = std::vector<Words>;

// A table's words line by line, its spacing and line ends left out.
Grid grid(const std::string& text) {
  Grid g;
  Words line;
  std::string word;
  auto end_word = [&] {
    if (!word.empty()) line.push_back(word);
    word.clear();
  };
  for (char c : text + "\n") {
    if (c == ' ' || c == '\t') {
      end_word();
    } else if (c == '\r' || c == '\n') {
      end_word();
      if (!line.empty()) g.push_back(line);
      line.clear();
    } else {
      word += c;
    }
  }
  return g;
}

std::string joined(const Words& words) {
  std::string s;
  for (const std::string& w : words) s += (s.empty() ? "" : " ") + w;
  return s;
}

// A resource as the fixture builder put it into the game's archives.
std::string archived(const Fixture::Game& game, const std::string& name, const std::string& ext) {
  for (const Fixture::Archive& a : game.archives)
    for (const auto& r : a.resources)
      if (r.name == name && r.ext == ext) return r.data;
  ADD_FAILURE() << name << "." << ext << " is not in the game";
  return "";
}

// The kit game in a folder, with the override and music folders a game has.
struct Kit_game {
  TempDir dir;
  Fixture::Game game;
  explicit Kit_game(const Fixture::KitGameOptions& options) : game(Fixture::kit_game(options)) {
    Fixture::write_game(dir.path(), game);
    fs::create_directories(dir / "override");
    fs::create_directories(dir / "music");
  }
  // A table as the game reads it: override first, then the archive.
  std::string table(const std::string& name) {
    std::string path = dir / ("override/" + name + ".2DA");
    return exists(path) ? read_file(path) : archived(game, name, "2DA");
  }
};

Fixture::KitGameOptions clean(int kits = 11) {
  Fixture::KitGameOptions o;
  o.kits = kits;
  o.defects = false;
  return o;
}

const std::string head = "BACKUP ~mymod/backup~\nAUTHOR ~me~\n";

// A fighter kit of the mod: WEAPPROF's nine lines, 25STWEAP's three items.
const std::string tempest =
    "  ADD_KIT ~TEMPEST~ ~TEMPEST 1 0 1 0 1 0~ ~TEMPEST 2 3 0 1 2 3~ ~TEMPEST 9 0 0 0 0 0 0~\n"
    "    ~TEMPEST 0 9 0 0 0 0 0~ ~TEMPEST 0 0 9 0 0 0 0~ ~TEMPEST 0 0 0 9 0 0 0~\n"
    "    ~TEMPEST 1 1 1 0 0 0 0 0 0~ ~TEMPEST 1 0 0 0 0 0~ ~mymod/clabte01.2da~ ~K_FI_H K_FI_E~\n"
    "    ~0x00001000 2~ ~Te1~ ~TEWP1 **** TEWP3~\n"
    "    SAY ~tempest~ SAY ~Tempest~ SAY ~Tempest: a kit of the mod.~\n"
    "  PRINT ~TEMPEST is row %TEMPEST%~\n";
const std::string tempest_abilities = "2DA V1.0\r\n****\r\n  1\r\nABILITY1 GA_SPTE101\r\n";

// The lines of a table whose first word is the given one.
Grid rows_of(const std::string& table, const std::string& first) {
  Grid rows;
  for (const Words& line : grid(table))
    if (line.at(0) == first) rows.push_back(line);
  return rows;
}

struct Install_case {
  const char* what;
  Fixture::KitGameOptions options = clean();
  std::string tp2;                                // after the BACKUP and AUTHOR lines
  std::map<std::string, std::string> files = {};  // written into the game folder first
  std::vector<std::string> out_has = {};
  std::vector<std::string> absent = {};
  // Checks of the game's tables after the run.
  std::function<void(Kit_game&)> check = [](Kit_game&) {};
  int exit_code = 0;  // 1 when a component fails: the run is a --yes one
};

void run_case(const Install_case& c) {
  SCOPED_TRACE(c.what);
  Kit_game g(c.options);
  fs::create_directories(g.dir / "mymod/backup");
  write_file(g.dir / "mymod.tp2", head + c.tp2);
  write_file(g.dir / "mymod/clabte01.2da", tempest_abilities);
  for (const auto& [name, contents] : c.files) write_file(g.dir / name, contents);
  RunResult r = run_tarko(g.dir.path(), {"--yes", "mymod.tp2"});
  EXPECT_EQ(r.exit_code, c.exit_code) << r.out;
  for (const std::string& line : c.out_has) EXPECT_TRUE(contains(r.out, line)) << line << "\n---\n" << r.out;
  for (const std::string& name : c.absent) EXPECT_FALSE(exists(g.dir / name)) << name;
  c.check(g);
}

std::string without_ability_table(std::string tp2) {
  const std::string file = "mymod/clabte01.2da";
  return tp2.replace(tp2.find(file), file.size(), "mymod/missing.2da");
}

}  // namespace

TEST(KitInstall, Cases) {
  // A KITLIST whose last row is 30, and a 25STWEAP whose rows reach column 15 but one.
  std::string kitlist_to_30 = archived(Fixture::kit_game(clean()), "KITLIST", "2DA") +
                              "30 LASTKIT 1 2 3 CLABK30 13 0x00000000 2\r\n";
  std::string wide_25stweap = "2DA V1.0\r\n****\r\n  A B C\r\n1";
  for (int i = 0; i < 16; ++i) wide_25stweap += " W" + std::to_string(i);
  wide_25stweap += "\r\n2 SHORT\r\n3";
  for (int i = 0; i < 16; ++i) wide_25stweap += " V" + std::to_string(i);
  wide_25stweap += "\r\n";
  Fixture::KitGameOptions no_25stweap = clean();
  no_25stweap.no_25stweap = true;

  const Install_case cases[] = {
      {"a kit after row 30 is row 31",
       clean(),
       "BEGIN ~Tempest kit~\n" + tempest,
       {{"override/KITLIST.2DA", kitlist_to_30}},
       {"Added TEMPEST Kit\n", "\nTEMPEST is row 31\n", "SUCCESSFULLY INSTALLED [Tempest kit]"},
       {},
       [](Kit_game& g) {
         std::string kitlist = g.table("KITLIST");
         EXPECT_TRUE(contains(kitlist, "\r\n31  TEMPEST ")) << kitlist;
         EXPECT_EQ(grid(kitlist).back().at(0), "31");
       }},
      {"a second ADD_KIT of the kit is skipped",
       clean(),
       "BEGIN ~Tempest kit~\n" + tempest + "BEGIN ~Tempest again~\n" + tempest,
       {},
       {"ERROR: Kit [TEMPEST] already present! Skipping!", "SUCCESSFULLY INSTALLED [Tempest kit]",
        "SUCCESSFULLY INSTALLED [Tempest again]", "\nTEMPEST is row 11\n"},
       {},
       [](Kit_game& g) {
         EXPECT_EQ(rows_of(g.table("KITLIST"), "11").size(), 1u);
         EXPECT_EQ(rows_of(g.table("KITLIST"), "12").size(), 0u);
         for (const char* t : {"CLASWEAP", "LUABBR", "ALIGNMNT", "DUALCLAS"})
           EXPECT_EQ(rows_of(g.table(t), "TEMPEST").size(), 1u) << t;
         EXPECT_EQ(rows_of(g.table("K_FI_H"), "6").size(), 0u);
       }},
      {"a game without 25STWEAP.2DA installs the kit without that column",
       no_25stweap,
       "BEGIN ~Tempest kit~\n" + tempest,
       {},
       {"Added TEMPEST Kit\n", "SUCCESSFULLY INSTALLED [Tempest kit]"},
       {"override/25STWEAP.2DA"},
       [](Kit_game& g) {
         EXPECT_EQ(grid(g.table("KITLIST")).back().at(0), "11");
         EXPECT_EQ(grid(g.table("WEAPPROF")).at(2).back(), "TEMPEST");
         EXPECT_EQ(rows_of(g.table("DUALCLAS"), "TEMPEST").size(), 1u);
       }},
      {"a short line of 25STWEAP takes the item at its end",
       clean(),
       "BEGIN ~Tempest kit~\n" + tempest,
       {{"override/25STWEAP.2DA", wide_25stweap}},
       {"Added TEMPEST Kit\n"},
       {},
       [](Kit_game& g) {
         Grid t = grid(g.table("25STWEAP"));
         ASSERT_EQ(t.size(), 6u);
         // WEAPPROF has 14 values a line: the kit's column is 15.
         EXPECT_EQ(t[2], (Words{"A", "B", "C", "TEMPEST"}));
         ASSERT_EQ(t[3].size(), 17u);
         EXPECT_EQ(t[3][15], "TEWP1");
         EXPECT_EQ(t[3][16], "W15");
         EXPECT_EQ(t[4], (Words{"2", "SHORT", "****"}));
         ASSERT_EQ(t[5].size(), 17u);
         EXPECT_EQ(t[5][15], "TEWP3");
       }},
      {"a song from a subfolder of the mod",
       clean(),
       "BEGIN ~A song~\n  ADD_MUSIC ~MyTheme~ ~mymod/audio/mytheme.mus~\n  PRINT ~MyTheme is song %MyTheme%~\n",
       {{"mymod/audio/mytheme.mus", "MUS bytes"}},
       {"Added MyTheme Music\n", "\nMyTheme is song 6\n", "SUCCESSFULLY INSTALLED [A song]"},
       {"music/audio"},
       [](Kit_game& g) {
         EXPECT_EQ(read_file(g.dir / "music/mytheme.mus"), "MUS bytes");
         EXPECT_EQ(grid(g.table("SONGLIST")).back(), (Words{"6", "MyTheme", "mytheme.mus"}));
       }},
      {"a kit that fails is rolled back with its component",
       clean(),
       "BEGIN ~Broken kit~\n" + without_ability_table(tempest),
       {},
       {"ERROR Installing [Broken kit], rolling back to previous state"},
       {"override/CLASWEAP.2DA", "override/ALIGNMNT.2DA", "override/WEAPPROF.2DA", "override/KITLIST.2DA"},
       [](Kit_game& g) {
         std::string log = exists(g.dir / "Tarko.log") ? read_file(g.dir / "Tarko.log") : "";
         EXPECT_FALSE(contains(log, "MYMOD.TP2")) << log;
       },
       1},
  };
  for (const Install_case& c : cases) run_case(c);
}

// Kits 6 to 10 extracted from the game that has kits 0 to 10, then installed
// by ADD_KIT into the game that has kits 0 to 5: every kit table of the one is
// the other's, row for row and column for column.
TEST(KitInstall, ExtractedKitsInstallIntoAGameWithoutThem) {
  Kit_game source(clean());
  fs::create_directories(source.dir / "out");
  RunResult r = run_tarko(source.dir.path(), {"--extract-kits", "5", "--out", "out", "--textout", "kits.tp2"});
  ASSERT_EQ(r.exit_code, 0) << r.out;

  Kit_game fresh(clean(6));
  fs::copy(source.dir / "out", fresh.dir / "out");
  fs::create_directories(fresh.dir / "kits/backup");
  write_file(fresh.dir / "kits.tp2",
             "BACKUP ~kits/backup~\nAUTHOR ~me~\nBEGIN ~The extracted kits~\n" + read_file(source.dir / "kits.tp2"));
  r = run_tarko(fresh.dir.path(), {"--yes", "kits.tp2"});
  ASSERT_TRUE(contains(r.out, "SUCCESSFULLY INSTALLED [The extracted kits]")) << r.out;
  for (int k = 6; k <= 10; ++k) EXPECT_TRUE(contains(r.out, "Added " + Fixture::kit_name(k) + " Kit\n")) << k;

  for (const char* t : {"KITLIST", "CLASWEAP", "WEAPPROF", "ABCLASRQ", "ABCLSMOD", "ABDCDSRQ", "ABDCSCRQ", "ALIGNMNT",
                        "DUALCLAS", "LUABBR", "25STWEAP", "K_FI_H", "K_FI_E", "K_TH_H", "K_BA_H", "K_CL_H"}) {
    Grid want = grid(source.table(t));
    Grid got = grid(fresh.table(t));
    EXPECT_EQ(got.size(), want.size()) << t;
    for (std::size_t i = 0; i < want.size() && i < got.size(); ++i)
      EXPECT_EQ(joined(got[i]), joined(want[i])) << t << " line " << i;
  }
  for (int k = 6; k <= 10; ++k) {
    std::string abilities = Fixture::kit_abilities(k);
    EXPECT_EQ(read_file(fresh.dir / ("override/" + abilities + ".2DA")), source.table(abilities)) << abilities;
    for (const std::string& s : Fixture::kit_spells(k))
      EXPECT_EQ(read_file(fresh.dir / ("override/" + s + ".SPL")), archived(source.game, s, "SPL")) << s;
  }
}
