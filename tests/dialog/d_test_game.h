// A small game for the D compiler tests: a string table and a folder of DLG
// files searched before the (empty) index, with the compiler's state reset.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base/error.h"
#include "base/parse_file.h"
#include "dialog/dc_compile.h"
#include "dialog/dparser_d.h"
#include "dialog/state.h"
#include "game/load.h"
#include "strings/dc.h"
#include "dialog_test_util.h"
#include "dlg_fixture.h"
#include "ids_fixture.h"

namespace DialogTest {

class DGame : public ::testing::Test {
 protected:
  void SetUp() override {
    reset();
    Load::state.current_game.emplace();
    game().game_path = dir.path();
    game().search_paths = {dir.path()};
    set_strings({"zero", "one", "two"});
    Fixture::write_ids_folder(dir.path(), Fixture::script_ids());
  }
  void TearDown() override { reset(); }
  // Every state the compiler and the script grammar use, back to its start.
  static void reset() { Dialog::reset_state(); }

  // The current game, which the compiler and the script grammar both use.
  Load::game& game() { return *Load::state.current_game; }

  void set_strings(const std::vector<std::string>& texts) {
    game().dialog.clear();
    game().dialog_index.reset();
    for (const std::string& t : texts) game().dialog.push_back(Tlk::tlk_string{0, "", 0, 0, t});
    Dc::strings.next_string_number = static_cast<int>(game().dialog.size());
  }

  void add_dlg(const std::string& name, const std::string& bytes) {
    TestSupport::write_file(dir / (name + ".DLG"), bytes);
  }

  // Parses the D text and queues its actions, as the driver does for a file.
  void queue(const std::string& text, const std::string& name = "test.d") {
    std::string path = dir / name;
    TestSupport::write_file(path, text);
    CaptureStdout quiet;
    std::vector<Dc::action> actions = Util::parse_file_with(path, "parsing .d files", Dparser::d_file);
    for (Dc::action& a : actions) Dc::state.pending_actions.push_back(std::move(a));
  }

  // Compiles what is queued; gives the printed messages.
  std::string compile() {
    CaptureStdout out;
    Dc::compile(game());
    return out.finish();
  }

  // Compiles and expects a failure with that error text; gives the printed messages.
  std::string compile_fails(const std::string& error) {
    CaptureStdout out;
    try {
      Dc::compile(game());
      ADD_FAILURE() << "compiled without the failure " << error;
    } catch (const std::exception& e) {
      EXPECT_EQ(Util::error_text(e), error);
    }
    return out.finish();
  }

  Dlg::t& dialogue(const std::string& name) {
    Dlg::t* d = Dc::state.dialogues.find(name);
    if (!d) throw std::runtime_error("no dialogue " + name);
    return *d;
  }

  TestSupport::TempDir dir;
};

// Transition flag bits of the DLG format.
constexpr std::uint32_t dlg_reply = 1;
constexpr std::uint32_t dlg_trigger = 2;
constexpr std::uint32_t dlg_action = 4;
constexpr std::uint32_t dlg_exit = 8;
constexpr std::uint32_t dlg_journal = 16;
constexpr std::uint32_t dlg_unsolved = 64;
constexpr std::uint32_t dlg_solved = 256;

// A game dialogue of n states, state i saying string i with one transition
// per entry of trans_per_state[i] (replies 100, 101, ... in order) that
// ends the conversation.
inline std::string numbered_dlg(const std::vector<int>& trans_per_state) {
  Fixture::DlgFile f;
  std::uint32_t reply = 100;
  for (std::size_t i = 0; i < trans_per_state.size(); ++i) {
    Fixture::DlgState s;
    s.say = static_cast<std::uint32_t>(i);
    for (int j = 0; j < trans_per_state[i]; ++j) {
      Fixture::DlgTransition t;
      t.flags = dlg_reply | dlg_exit;
      t.reply = reply++;
      s.transitions.push_back(t);
    }
    f.states.push_back(s);
  }
  return Fixture::dlg(f);
}

// The reply numbers of a state's transitions (-1 for one without a number).
inline std::vector<int> replies(const Dlg::state& s) {
  std::vector<int> out;
  for (const Dlg::transition& t : s.trans) {
    const auto* n = t.reply ? std::get_if<Dlg::Tlk_index>(&*t.reply) : nullptr;
    out.push_back(n ? n->index : -1);
  }
  return out;
}

}  // namespace DialogTest
