// The extraction job: output names stay inside the output folder, which is
// read once however many files go into it.
#include <gtest/gtest.h>

#include "base/arch_names.h"
#include "base/arch_paths.h"
#include "base/error.h"
#include "base/format.h"
#include "driver/game_jobs.h"
#include "driver/main.h"
#include "game_fixture.h"
#include "game_test_support.h"

using namespace GameTest;
using TestSupport::TempDir;

namespace {

// The fixture game written to folder and loaded without its messages.
Load::game quiet_game(const Fixture::Game& fg, const std::string& folder) {
  Fixture::write_game(folder, fg);
  Load::state.game_paths = {folder};
  CaptureStdout quiet;
  Load::game g = Load::load_game();
  Load::state.game_paths = {"."};
  return g;
}

}  // namespace

TEST(ArchiveJobs, ResourceNamesThatWouldLeaveTheOutputFolderAreRefused) {
  TempDir dir;
  Fixture::Game fg;
  fg.dialog = {Fixture::text_entry("x")};
  fg.archives = {
      {"data\\evil.bif",
       false,
       0,
       {{"EV/../..", "ITM", "up"}, {"EV..", "ITM", "dots"}, {"EV\\X", "ITM", "back"}, {"EVEN", "ITM", "ok"}}}};
  Load::game g = quiet_game(fg, dir / "game");
  std::string out = dir / "out";
  Fixture::write_file(out + "/keep", "");
  Main::Settings saved = Main::this_run.settings;
  Main::this_run.settings.biff_gets = {"ev"};
  Main::this_run.settings.output_dir = out;
  CaptureStdout cap;
  Main::run_archive_tools(g);
  std::string printed = cap.finish();
  Main::this_run.settings = saved;
  for (std::string name : {"EV/../...ITM", "EV...ITM", "EV\\X.ITM"})
    EXPECT_TRUE(contains(
        printed,
        "[" + name + "] --biff-get error: " +
            Util::Failure("resource name [" + name + "] holds a path separator or \"..\": not written").text() + "\n"))
        << name << "\n"
        << printed;
  EXPECT_TRUE(contains(printed, "[" + out + "/EVEN.ITM] created from [")) << printed;
  EXPECT_EQ(TestSupport::read_file(out + "/EVEN.ITM"), "ok");
  EXPECT_FALSE(TestSupport::exists(dir / "...ITM"));
  EXPECT_FALSE(TestSupport::exists(out + "/EV...ITM"));
}

// Names the index stores in lower or mixed case are extracted under the
// spelling the index gives them; names in capitals and names typed by the
// user are looked up in capitals as before.
TEST(ArchiveJobs, NamesStoredInLowerCaseAreExtracted) {
  TempDir dir;
  Fixture::Game fg;
  fg.dialog = {Fixture::text_entry("x")};
  fg.archives = {{"data\\lower.bif",
                  false,
                  0,
                  {{"lower", "ITM", "small letters"},
                   {"Mixed", "2DA", Fixture::encode_text("2DA V1.0\r\n")},
                   {"UPPER", "ITM", "capitals"}}}};
  Load::game g = quiet_game(fg, dir / "game");
  std::string out = dir / "out";
  Fixture::write_file(out + "/keep", "");
  Main::Settings saved = Main::this_run.settings;
  Main::this_run.settings.biff_gets = {"nothing\\.itm", "upper", "mixed", "LOWER"};
  Main::this_run.settings.output_dir = out;
  CaptureStdout cap;
  Main::run_archive_tools(g);
  std::string printed = cap.finish();
  Main::this_run.settings = saved;
  EXPECT_EQ(TestSupport::read_file(out + "/lower.ITM"), "small letters") << printed;
  EXPECT_EQ(TestSupport::read_file(out + "/Mixed.2DA"), "2DA V1.0\r\n") << printed;
  EXPECT_EQ(TestSupport::read_file(out + "/UPPER.ITM"), "capitals") << printed;
  EXPECT_TRUE(contains(printed, "[" + out + "/lower.ITM] created from [" + (dir / "game") + "/data/lower.bif]\n"))
      << printed;
  EXPECT_TRUE(contains(printed, "[nothing\\.itm] --biff-get error: ")) << printed;
}

// Extracting 1,000 resources into a new folder reads that folder a fixed
// number of times, not once or more for each file.
TEST(ArchiveJobs, ExtractionReadsTheOutputFolderOnce) {
  TempDir dir;
  Fixture::Game fg;
  fg.dialog = {Fixture::text_entry("x")};
  Fixture::Archive archive{"data\\many.bif", false, 0, {}};
  for (int i = 0; i < 1000; ++i) archive.resources.push_back({Util::format("RES%05d", i), "ITM", "item"});
  fg.archives = {archive};
  Load::game g = quiet_game(fg, dir / "game");
  std::string out = dir / "out";
  Fixture::write_file(out + "/keep", "");
  Main::Settings saved = Main::this_run.settings;
  Main::this_run.settings.biff_gets = {".*"};
  Main::this_run.settings.output_dir = out;
  Arch::name_index.reset();
  CaptureStdout quiet;
  Main::run_archive_tools(g);
  quiet.finish();
  Main::this_run.settings = saved;
  EXPECT_LE(Arch::name_index.folder_reads, 2);
  EXPECT_EQ(Arch::list_directory(out)->size(), 1003u);
  EXPECT_EQ(TestSupport::read_file(out + "/RES00999.ITM"), "item");
}
