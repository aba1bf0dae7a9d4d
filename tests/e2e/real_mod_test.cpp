// A generated mod of the kinds the benchmarks install (game files copied with
// SAY and WRITE patches, D and BAF compiled with AUTO_TRA, scripts extended,
// table rows appended), installed into a small generated game by its setup
// program and uninstalled again.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <sstream>

#include "real_game_fixture.h"
#include "real_mod_fixture.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace TestSupport;

namespace {

std::uint32_t u32_at(const std::string& s, std::size_t at) {
  if (at + 4 > s.size()) return 0xffffffffu;
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
  return v;
}

std::uint32_t entries_of(const std::string& tlk) { return u32_at(read_file(tlk), 10); }

// The components Tarko.log lists, "~NAME.TP2~ #language #component" each,
// without the comment that may follow.
std::vector<std::string> logged(const std::string& game) {
  std::vector<std::string> entries;
  std::istringstream in(read_file(game + "/Tarko.log"));
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string file, language, component;
    if (words >> file >> language >> component && file.rfind("//", 0) != 0)
      entries.push_back(file + " " + language + " " + component);
  }
  return entries;
}

// The regular files of a folder with their bytes, but for the setup program's logs.
std::vector<std::pair<std::string, std::string>> files_but_logs(const std::string& folder) {
  std::vector<std::pair<std::string, std::string>> files;
  for (auto& [name, bytes] : folder_picture(folder))
    if (bytes != "(folder)" && name != "Tarko.log" && name != "SETUP-TM.DEBUG") files.emplace_back(name, bytes);
  return files;
}

TEST(RealMod, InstalledByItsSetupProgramAndUninstalledToTheGameAsItWas) {
  TempDir dir;
  Fixture::GameSize size = Fixture::real_game_size(0.003);
  Fixture::write_real_game(dir.path(), size);
  Fixture::ModShape shape{"tm", 0, 0, {{4, 9}, {6, 12}}};
  Fixture::GeneratedMod mod = Fixture::real_mod(size, shape);
  for (const Fixture::LooseFile& f : mod.files) write_file(dir / f.path, f.data);
  fs::copy_file(tarko_binary(), dir / "setup-tm");
  ::chmod((dir / "setup-tm").c_str(), 0755);
  auto before = files_but_logs(dir.path());
  std::uint32_t entries = entries_of(dir / "dialog.tlk");

  RunResult r = run_program(dir / "setup-tm", dir.path(), {"--yes"}, "", {"tarkoautoupdate"}, "./setup-tm");
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(logged(dir.path()), (std::vector<std::string>{"~TM.TP2~ #0 #0", "~TM.TP2~ #0 #1"}));
  EXPECT_EQ(entries_of(dir / "dialog.tlk"), entries + static_cast<std::uint32_t>(mod.texts));
  EXPECT_EQ(entries_of(dir / "dialogf.tlk"), entries + static_cast<std::uint32_t>(mod.texts));
  // The copies come first among the resources each component patches: each
  // got its new name text and its WRITE patches.
  std::size_t at = 0;
  for (const Fixture::ComponentShape& c : shape.components) {
    for (int j = 0; j < c.copies; ++j, ++at) {
      const Fixture::ResourceName& copy = mod.patched[at];
      std::string bytes = read_file(dir / ("override/" + copy.file()));
      std::size_t name_at = copy.ext == "ITM" ? 0x0c : 0x08;
      EXPECT_GE(u32_at(bytes, name_at), entries) << copy.file();
      EXPECT_LT(u32_at(bytes, name_at), entries + static_cast<std::uint32_t>(mod.texts)) << copy.file();
      EXPECT_EQ(u32_at(bytes, 0x34), static_cast<std::uint32_t>(100 + j)) << copy.file();
    }
    at += 5;  // the dialogue, the two scripts and the two tables
  }
  // The table every component appends to holds both rows.
  std::string shared_table = read_file(dir / ("override/" + mod.patched[shape.components[0].copies + 4].file()));
  EXPECT_NE(shared_table.find("tm0  0  0  7"), std::string::npos) << shared_table;
  EXPECT_NE(shared_table.find("tm1  1  1  7"), std::string::npos) << shared_table;
  // Each component's new dialogue and script.
  std::vector<std::string> in_override;
  for (const auto& e : fs::directory_iterator(dir / "override")) {
    std::string name = e.path().filename().string();
    std::transform(name.begin(), name.end(), name.begin(), ::toupper);
    in_override.push_back(name);
  }
  for (const char* made : {"TM0D.DLG", "TM1D.DLG", "TM0S.BCS", "TM1S.BCS"})
    EXPECT_NE(std::find(in_override.begin(), in_override.end(), made), in_override.end()) << made;

  r = run_program(dir / "setup-tm", dir.path(), {"--uninstall"}, "", {"tarkoautoupdate"}, "./setup-tm");
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_TRUE(logged(dir.path()).empty()) << read_file(dir / "Tarko.log");
  auto after = files_but_logs(dir.path());
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].first, before[i].first);
    EXPECT_TRUE(after[i].second == before[i].second) << after[i].first << " differs after uninstalling";
  }
}

}  // namespace
