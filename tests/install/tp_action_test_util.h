// A game folder to install into, the driver's language functions built from
// the parsers and compilers below the installer, and a runner that performs
// the actions of a TP2 text as one component does, in that folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/backup.h"
#include "base/error.h"
#include "base/files.h"
#include "base/output.h"
#include "base/output_file.h"
#include "base/parse_context.h"
#include "base/parse_file.h"
#include "dialog/dc_compile.h"
#include "dialog/dc_tra.h"
#include "dialog/dlg.h"
#include "dialog/dparser.h"
#include "dialog/dparser_d.h"
#include "game/load.h"
#include "install/dparser_tp.h"
#include "install/state.h"
#include "install/tp_action.h"
#include "install/tp_context.h"
#include "install/tp_journal.h"
#include "install/var.h"
#include "install_fixture.h"
#include "script/bafparser.h"
#include "script/bcs.h"
#include "script/bcsparser.h"
#include "strings/dc.h"
#include "test_support.h"
#include "tp_test_util.h"

namespace TpTest {

// The driver's functions, as the command-line driver builds them.
inline Tp::hooks test_hooks() {
  Tp::hooks h;
  h.parse_tp2 = [](const std::string& file) {
    return Util::parse_file_with(file, "parsing .tp2 files", Dparser::tp_file);
  };
  h.load_translation_file = [](const std::string& file) { Dc::load_tra_file(file); };
  h.queue_dialogue_text = [](const std::string& file, const std::string& text) {
    try {
      std::vector<Dc::action> actions = Util::parse_text_with(file, text, "parsing .d files", Dparser::d_file);
      for (Dc::action& a : actions) Dc::state.pending_actions.push_back(std::move(a));
    } catch (...) {
      Dc::clear_compilation();
      throw;
    }
  };
  h.queue_dialogue_source = [](const std::string& file) {
    try {
      std::vector<Dc::action> actions = Util::parse_file_with(file, "parsing .d files", Dparser::d_file);
      for (Dc::action& a : actions) Dc::state.pending_actions.push_back(std::move(a));
    } catch (...) {
      Dc::clear_compilation();
      throw;
    }
  };
  h.compile_script_text = [](const std::string& file, const std::string& text) {
    Bcs::script s = Util::parse_text_with(file, text, "parsing .baf files", Bafparser::baf_file);
    std::string stem = Util::split_name_ext(Util::base_name(file)).first;
    std::unique_ptr<Util::Out> out = Util::open_output_with_backup("override/" + stem + ".bcs", true);
    Bcs::save_bcs(Load::the_game(), *out, s);
    out->close();
  };
  h.compile_script = [](const std::string& file) {
    Bcs::script s = Util::parse_file_with(file, "parsing .baf files", Bafparser::baf_file);
    std::string stem = Util::split_name_ext(Util::base_name(file)).first;
    std::unique_ptr<Util::Out> out = Util::open_output_with_backup("override/" + stem + ".bcs", true);
    Bcs::save_bcs(Load::the_game(), *out, s);
    out->close();
  };
  h.read_script_text = [](const std::string& file, const std::string& contents) {
    if (Util::upper(Util::split_name_ext(file).second) == "BAF")
      return Util::parse_text_with(file, contents, "parsing .baf files", Bafparser::baf_file);
    return Util::parse_text_with(file, contents, "parsing .bcs files", Bcsparser::bcs_file);
  };
  h.build_dialogues = [](const std::string& folder) {
    if (Dc::state.pending_actions.empty()) return;
    try {
      Dc::compile(Load::the_game());
      for (Dlg::t& d : Dc::state.dialogues) {
        std::unique_ptr<Util::Out> out = Util::open_output_with_backup(folder + "/" + d.name + ".DLG", true);
        Dlg::save_dlg(d, *out);
        out->close();
      }
    } catch (...) {
      Dc::clear_compilation();
      throw;
    }
    Dc::clear_compilation();
  };
  return h;
}

// What running some actions did.
struct Outcome {
  std::string error;    // "(no failure)" when every action succeeded
  std::string console;  // standard output
  std::string log;      // the log, LF line ends
  bool failed() const { return error != "(no failure)"; }
};

// The fixture game in a fresh folder that is the current directory, loaded as
// the current game, with backup set 0 of the folder "backup" open.
class ActionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_all();
    Fixture::write_game(dir.path(), fixture_game());
    std::filesystem::create_directory(dir / "override");
    here = std::make_unique<TestSupport::ChangeDir>(dir.path());
    Load::state.game_paths = {dir.path()};
    CaptureStdout quiet;
    Load::state.current_game = Load::load_game();
    Dc::strings.next_string_number = static_cast<int>(game().dialog.size());
    Util::start_backup_set("backup", 0);
  }
  void TearDown() override {
    here.reset();
    reset_all();
  }
  static void reset_all() { Install::reset_state(); }

  // The game the folder holds; a family of tests may install into another.
  virtual Fixture::Game fixture_game() { return Fixture::mod_game(); }

  Load::game& game() { return *Load::state.current_game; }

  // Writes a file of the game folder (a mod's own file, say).
  void put(const std::string& path, const std::string& bytes) { TestSupport::write_file(dir / path, bytes); }
  std::string get(const std::string& path) { return TestSupport::read_file(dir / path); }
  bool has(const std::string& path) { return TestSupport::exists(dir / path); }
  // The files the open backup set recorded so far, one per line.
  std::string backup_list() {
    std::string list;
    for (const Util::staged_file& f : Util::backup_state.staged) list += f.target + "\n";
    return list;
  }
  // The original of the k-th recorded file, kept by the set (1 for the first).
  std::string kept_original(std::size_t k) { return Util::original_path("backup/0", k); }

  // Runs the actions of a whole TP2 text's first component.
  Outcome run_tp(const std::string& tp2) {
    record = parse_tp(tp2);
    Tp::context ctx{game(), hooks, record, "test.tp2", interactive, language, 0};
    ctx.loop_passes = loop_passes;
    Outcome o;
    TestSupport::CaptureLog log;
    {
      CaptureStdout out;
      o.error = "(no failure)";
      try {
        for (const Tp::tp_action& a : record.components.at(0).comp_actions) Tp::process_action(ctx, a);
      } catch (...) {
        o.error = TestSupport::error_text_of_current();
      }
      // The files take their places as when the component commits; the set
      // stays open for the next actions.
      if (Util::backup_state.backup_directory)
        Util::move_into_place(*Util::backup_state.backup_directory, Util::backup_state.staged);
      o.console = out.finish();
    }
    o.log = log.finish();
    return o;
  }
  // Runs actions given as TP2 text.
  Outcome run(const std::string& actions) { return run_tp(with_actions(actions)); }

  TestSupport::TempDir dir;
  std::unique_ptr<TestSupport::ChangeDir> here;
  Tp::hooks hooks = test_hooks();
  Tp::tp_file record;
  bool interactive = true;
  std::optional<Tp::tp_language> language;
  long long loop_passes = 1LL << 24;  // of the loops of one top-level action
};

}  // namespace TpTest
