// The generated game of real size that the benchmarks install mods into: its
// numbers, the program reading back every resource and text as written, and a
// smaller game holding the same first resources byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "game/load.h"
#include "game_test_support.h"
#include "real_game_fixture.h"
#include "real_mod_fixture.h"

using namespace GameTest;
using TestSupport::TempDir;

namespace {

// Every resource of the archives, "NAME.EXT" to its bytes.
std::map<std::string, std::string> resources_of(const Fixture::Game& g) {
  // A name held by two archives would keep one entry here, the later one, so the size of this map
  // counts distinct names and not resources.
  std::map<std::string, std::string> all;
  for (const Fixture::Archive& a : g.archives)
    for (const Fixture::Resource& r : a.resources) all[r.name + "." + r.ext] = r.data;
  return all;
}

// Measured by building the whole table in memory, so the 18-byte header and 26 bytes per entry
// count as well as the texts.
std::size_t table_bytes(const std::vector<Fixture::TlkEntry>& entries) { return Fixture::tlk(entries).size(); }

TEST(RealGame, RealSizeHasTheNumbersOfARealGame) {
  Fixture::GameSize size = Fixture::real_game_size();
  Fixture::Game g = Fixture::real_game(size);
  EXPECT_EQ(resources_of(g).size(), 41440u);  // as many names as resources: none hides another
  // The sum over the archives counts a repeated name twice, while the map counts it once. Only
  // both being 41440 shows that no name repeats.
  std::size_t listed = 0;
  int compressed = 0;
  for (const Fixture::Archive& a : g.archives) {
    listed += a.resources.size();
    compressed += a.compressed;
  }
  EXPECT_EQ(listed, 41440u);
  EXPECT_EQ(g.archives.size(), 62u);
  EXPECT_EQ(compressed, 15);
  EXPECT_EQ(g.files.size(), 7776u);
  // With position 0, rfind can match only at the start, which makes this a prefix test.
  for (const Fixture::LooseFile& f : g.files) ASSERT_EQ(f.path.rfind("override/", 0), 0u) << f.path;
  ASSERT_EQ(g.dialog.size(), 100000u);
  // The female table is optional; the assertion stops the test before the loop below dereferences
  // a missing one.
  ASSERT_TRUE(g.dialogf && g.dialogf->size() == 100000u);
  // Headers and entries take 18 + 26 * 100000 = 2600018 bytes of each table, which leaves roughly
  // 8 million for texts, about 80 bytes each.
  for (std::size_t bytes : {table_bytes(g.dialog), table_bytes(*g.dialogf)}) {
    EXPECT_GT(bytes, 10500000u);
    EXPECT_LT(bytes, 10800000u);
  }
}

// Entries, resources and override files shrink with the scale, 7776 * 0.1 = 777.6 becoming 778,
// while the 62 archives and 15 compressed ones stay as at full size.
TEST(RealGame, ScaledDownAndRefusingImpossibleScales) {
  Fixture::GameSize tenth = Fixture::real_game_size(0.1);
  EXPECT_EQ(tenth.entries, 10000);
  EXPECT_EQ(tenth.resources, 4144);
  EXPECT_EQ(tenth.archives, 62);
  EXPECT_EQ(tenth.compressed, 15);
  EXPECT_EQ(tenth.override_files, 778);
  // The smallest scales keep enough resources of every kind to patch.
  Fixture::GameSize tiny = Fixture::real_game_size(1e-6);
  for (Fixture::Kind k :
       {Fixture::Kind::patchable, Fixture::Kind::script, Fixture::Kind::table, Fixture::Kind::dialogue})
    EXPECT_GE(Fixture::count_of(tiny, k), 10);
  for (double bad : {0.0, -1.0, 1.5}) EXPECT_THROW(Fixture::real_game_size(bad), std::invalid_argument) << bad;
}

// Load::state is global and outlives a test, so it is reset both before and after each one;
// otherwise the path of a deleted temporary directory would leak into the next test.
class RealGameLoad : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    Load::state.reset();
    Load::state.game_paths = {"."};
  }
  // load_game takes no arguments: the directory reaches it through Load::state, which must
  // therefore be set first.
  Load::game load(const std::string& dir) {
    Load::state.game_paths = {dir};
    CaptureStdout quiet;
    return Load::load_game();
  }
};

TEST_F(RealGameLoad, EveryResourceAndTextReadsBackAsWritten) {
  TempDir dir;
  Fixture::GameSize size = Fixture::real_game_size(0.01);
  // The game is generated here for comparison and again by write_real_game from the same size, so
  // the test relies on generation being repeatable.
  Fixture::Game written = Fixture::real_game(size);
  Fixture::write_real_game(dir.path(), size);
  Load::game g = load(dir.path());
  EXPECT_EQ(g.key.biffs.size(), 62u);
  EXPECT_EQ(g.key.resources.size(), static_cast<std::size_t>(size.resources));
  int bifc = 0;
  for (const Fixture::Archive& a : written.archives) {
    std::string path = a.key_name;
    // The key names separate directories with backslashes, which have to become slashes to find
    // the files on disk.
    std::replace(path.begin(), path.end(), '\\', '/');
    bifc += TestSupport::read_file(dir / path).rfind("BIFCV1.0", 0) == 0;
  }
  EXPECT_EQ(bifc, 15);
  std::set<std::string> in_override;
  // Dropping 9 characters removes "override/" and leaves the bare file name, the form resources_of
  // uses for its keys.
  for (const Fixture::LooseFile& f : written.files) in_override.insert(f.path.substr(9));
  EXPECT_EQ(in_override.size(), static_cast<std::size_t>(size.override_files));
  for (const auto& [file, data] : resources_of(written)) {
    std::string name = file.substr(0, file.find('.')), ext = file.substr(file.find('.') + 1);
    CaptureStdout quiet;
    ASSERT_EQ(Load::load_resource(g, false, name, ext).contents, data) << file;
    // Checked in both directions: the answer worked out from the size alone must agree with the
    // files actually generated, for resources with and without an override copy.
    EXPECT_EQ(Fixture::in_override(size, {name, ext}), in_override.count(file) == 1) << file;
  }
  ASSERT_EQ(g.dialog.size(), static_cast<std::size_t>(size.entries));
  ASSERT_TRUE(g.dialogf.has_value());
  for (std::size_t e : {0, 1, 4, 8, 777, 999}) {
    EXPECT_EQ(g.dialog[e].text, written.dialog[e].text) << e;
    EXPECT_EQ(g.dialog[e].sound_name, written.dialog[e].sound) << e;
    EXPECT_EQ(g.dialog[e].flags, written.dialog[e].flags) << e;
    EXPECT_EQ((*g.dialogf)[e].text, (*written.dialogf)[e].text) << e;
  }
  // Shows that the female table is not just a second reading of the male one.
  EXPECT_NE(g.dialog[8].text, (*g.dialogf)[8].text);
}

TEST(RealGame, ASmallerGameHoldsTheFirstResourcesOfABiggerOne) {
  Fixture::GameSize big_size = Fixture::real_game_size(0.05);
  Fixture::Game big = Fixture::real_game(big_size);
  std::map<std::string, std::string> big_resources = resources_of(big);
  // A mod patches resources spread over the bigger game; the smallest game
  // holding them has each with the same bytes, and its copy in override if
  // the bigger game has one.
  Fixture::GeneratedMod mod = Fixture::real_mod(big_size, {"m", 100, 20, {{30, 40}, {5, 9}}});
  Fixture::GameSize small_size = Fixture::smallest_holding(mod.patched, 200);
  // Were both games the same size, the comparisons below would prove nothing.
  EXPECT_LT(small_size.resources, big_size.resources);
  Fixture::Game small = Fixture::real_game(small_size);
  std::map<std::string, std::string> small_resources = resources_of(small);
  EXPECT_EQ(small_resources.size(), static_cast<std::size_t>(small_size.resources));
  // A name the bigger game lacks gives an empty string here, so it fails against any resource that
  // has bytes.
  for (const auto& [file, data] : small_resources) ASSERT_EQ(big_resources[file], data) << file;
  for (const Fixture::ResourceName& r : mod.patched) {
    EXPECT_EQ(small_resources.count(r.file()), 1u) << r.file();
    EXPECT_EQ(Fixture::in_override(small_size, r), Fixture::in_override(big_size, r)) << r.file();
  }
  for (std::size_t e = 0; e < small.dialog.size(); ++e) ASSERT_EQ(small.dialog[e].text, big.dialog[e].text) << e;
}

}  // namespace
