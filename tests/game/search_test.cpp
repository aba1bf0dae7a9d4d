// Searching archived resources and streaming one out of its archive.
#include <gtest/gtest.h>

#include "base/error.h"
#include "base/output.h"
#include "game/load.h"
#include "game_fixture.h"
#include "game_test_support.h"

using namespace GameTest;
using TestSupport::TempDir;

namespace {

// The numbers 1 and 2 given to the items are string references, so their names are "Long Sword"
// and "Staff". The override STAFF contains "sword" where the archived one says "wooden", which
// shows whose bytes were used.
Load::game load_items(const std::string& dir) {
  Fixture::Game fg;
  fg.dialog = {Fixture::text_entry("none"), Fixture::text_entry("Long Sword", "SW1"), Fixture::text_entry("Staff")};
  std::string sword = Fixture::item("ITM V1  ", 1, {}) + "a fine SWORD";
  std::string staff = Fixture::item("ITM V1  ", 2, {}) + "wooden";
  std::string tiny = "sWoRd";  // too short for a name at offset 12
  fg.archives = {{"data\\Items.bif", true, 100, {{"SWORD01", "ITM", sword}, {"STAFF", "ITM", staff}}},
                 {"data\\More.bif", false, 0, {{"TINY", "ITM", tiny}, {"SWORD", "SPL", "sword spell"}}}};
  fg.files = {{"override/STAFF.ITM", Fixture::item("ITM V1  ", 2, {}) + "a staff with a sword inside"}};
  Fixture::write_game(dir, fg);
  Load::state.game_paths = {dir};
  CaptureStdout quiet;
  return Load::load_game();
}

// Returns the result lines written to the output object; anything printed to standard output is
// discarded.
std::string search(const Load::game& g, const std::vector<std::string>& exts, const std::vector<std::string>& pats) {
  Util::StringOut out;
  CaptureStdout quiet;
  Load::search_resources(g, out, exts, pats);
  return out.take();
}

}  // namespace

TEST(Search, TypesPatternsAndNames) {
  TempDir dir;
  Load::game g = load_items(dir.path());
  // These tests have no fixture, so state left by earlier ones is cleared by hand.
  Load::state.biff_name_offset.reset();
  // Case is ignored. STAFF matches through its override text, yet the line names its archive.
  EXPECT_EQ(search(g, {"ITM"}, {"Sword"}),
            " SWORD01.ITM in [data\\Items.bif] matches\n"
            "   STAFF.ITM in [data\\Items.bif] matches\n"
            "    TINY.ITM in [data\\More.bif] matches\n");
  EXPECT_EQ(search(g, {"itm", "SPL"}, {"nothing", "w[o]{1}den"}), "");
  // The backslash makes the bar an alternative. SWORD.SPL matches "spell"; STAFF does not match
  // "wooden", since the override copy is searched. One matching pattern is enough.
  EXPECT_EQ(search(g, {"SPL", "itm"}, {"nothing", "wooden\\|spell"}), "   SWORD.SPL in [data\\More.bif] matches\n");
  Load::state.biff_name_offset = 12;
  EXPECT_EQ(search(g, {"ITM"}, {"sword"}),
            " SWORD01.ITM in [data\\Items.bif] matches [~Long Sword~ [SW1]]\n"
            "   STAFF.ITM in [data\\Items.bif] matches [~Staff~]\n"
            "    TINY.ITM in [data\\More.bif] matches\n");
  Load::state.biff_name_offset.reset();
  Util::StringOut out;
  CaptureStdout cap;
  EXPECT_THROW(Load::search_resources(g, out, {"XYZ"}, {"a"}), Util::Not_found);
  EXPECT_EQ(cap.finish(), "ERROR: unknown resource extension [XYZ]\n");
  Load::state.game_paths = {"."};
}

TEST(Search, CopyResourceStreamsFromTheArchive) {
  TempDir dir;
  Load::game g = load_items(dir.path());
  Util::StringOut out;
  CaptureStdout quiet;
  // Unlike the search, this bypasses the override folder, and it returns the archive's path.
  EXPECT_EQ(Load::copy_resource(g, "STAFF", "ITM", out), dir / "data/Items.bif");
  EXPECT_EQ(out.contents(), Fixture::item("ITM V1  ", 2, {}) + "wooden");  // not the override copy
  Util::StringOut none;
  try {
    Load::copy_resource(g, "MISSING", "ITM", none);
    FAIL() << "copied";
  } catch (const Util::Failure& e) {
    EXPECT_EQ(e.message(), "resource [MISSING.ITM] not found");
  }
  Load::state.game_paths = {"."};
}
