// A game for script tests: the fixture IDS tables (and any other files) in a
// search folder of a game loaded without a game folder, made the current one.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "game/load.h"
#include "script/bcs.h"
#include "script/ids.h"
#include "game_fixture.h"
#include "ids_fixture.h"
#include "test_support.h"

namespace ScriptTest {

struct File {
  std::string name;  // in the search folder
  std::string bytes;
};

class ScriptGame {
 public:
  // dialog: entries of the main string table (none: an empty table).
  explicit ScriptGame(std::vector<File> files = {}, std::vector<Fixture::TlkEntry> dialog = {},
                      std::vector<Fixture::IdsFile> ids = Fixture::script_ids()) {
    Fixture::write_ids_folder(dir_.path(), ids);
    for (const File& f : files) Fixture::write_file(dir_ / f.name, f.bytes);
    saved_search_ = Load::state.search_path_list;
    saved_tlk_ = Load::state.override_dialog_tlk;
    Load::state.search_path_list = {dir_.path()};
    if (!dialog.empty()) {
      Fixture::write_file(dir_ / "dialog.tlk", Fixture::tlk(dialog));
      Load::state.override_dialog_tlk = dir_ / "dialog.tlk";
    } else {
      Load::state.override_dialog_tlk.reset();
    }
    testing::internal::CaptureStdout();
    Load::state.current_game = Load::load_null_game();
    testing::internal::GetCapturedStdout();
    // Every game without a folder shares one cache key: start each test afresh.
    Bcs::ids_cache.reset();
  }
  ~ScriptGame() {
    Load::state.current_game.reset();
    Load::state.search_path_list = saved_search_;
    Load::state.override_dialog_tlk = saved_tlk_;
    Bcs::ids_cache.reset();
  }
  ScriptGame(const ScriptGame&) = delete;
  ScriptGame& operator=(const ScriptGame&) = delete;

  Load::game& game() { return *Load::state.current_game; }
  const std::string& folder() const { return dir_.path(); }
  void set_iwd2() { game().is_iwd2 = true; }

 private:
  TestSupport::TempDir dir_;
  std::vector<std::string> saved_search_;
  std::optional<std::string> saved_tlk_;
};

// Runs f with standard output captured; gives what was printed.
template <class F>
std::string captured(F&& f) {
  testing::internal::CaptureStdout();
  try {
    f();
  } catch (...) {
    testing::internal::GetCapturedStdout();
    throw;
  }
  return testing::internal::GetCapturedStdout();
}

}  // namespace ScriptTest
