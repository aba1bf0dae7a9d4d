// D sources parsed and compiled against the fixture game (its IDS tables and
// the dialogues GUARD.DLG and OTHER.DLG in the private folder). An input with
// a NUL holds a translation file before it, loaded first. Every compiled
// dialogue is written as DLG, decompiled to D, and that D compiles again to
// the same DLG bytes.
#include "base/output.h"
#include "base/parse_file.h"
#include "dialog/dc_compile.h"
#include "dialog/dlg.h"
#include "dialog/dlg_emit.h"
#include "dialog/dparser.h"
#include "dialog/dparser_d.h"
#include "dlg_fixture.h"
#include "game/load.h"
#include "strings/dc.h"
#include "support.h"

namespace {

void write_game_dialogues() {
  static bool written = [] {
    Fixture::DlgFile f;
    for (std::uint32_t i = 0; i < 3; ++i) {
      Fixture::DlgState s;
      s.say = i;
      Fixture::DlgTransition t;
      t.flags = 1 | 8;  // a reply that ends the conversation
      t.reply = i + 1;
      s.transitions.push_back(t);
      f.states.push_back(s);
    }
    f.state_triggers = {"True()"};
    f.states[1].trigger_index = 0;
    Fuzz::write_private("GUARD.DLG", Fixture::dlg(f));
    Fuzz::write_private("OTHER.DLG", Fixture::dlg(f));
    return true;
  }();
  (void)written;
}

// The compiled dialogues by name, as DLG bytes.
std::vector<std::pair<std::string, std::string>> compile(const std::string& name, const std::string& text) {
  Dc::clear_compilation();
  std::vector<Dc::action> actions = Util::parse_text_with(name, text, "parsing .d files", Dparser::d_file);
  for (Dc::action& a : actions) Dc::state.pending_actions.push_back(std::move(a));
  Dc::compile(*Load::state.current_game);
  std::vector<std::pair<std::string, std::string>> out;
  for (Dlg::t& d : Dc::state.dialogues) {
    Util::StringOut bytes(false);
    Dlg::save_dlg(d, bytes);
    out.emplace_back(d.name, bytes.contents());
  }
  return out;
}

std::string decompile(const std::vector<std::pair<std::string, std::string>>& dialogues) {
  const Load::game& g = *Load::state.current_game;
  Util::StringOut d_text(false);
  for (const auto& [name, bytes] : dialogues) {
    Dlg::t d = Dlg::load_dlg(name, bytes);
    Util::StringOut one(false);
    Dlg::emit_d(d, name + ".D", g.dialog, nullptr, one, nullptr, std::nullopt, Dlg::emit_options());
    d_text.write(one.contents());
  }
  return d_text.take();
}

// A compiled dialogue read back, its trigger and action texts without line
// breaks: the compiler prints the texts of D sources back with its own line
// breaks, and keeps those it takes from a DLG file as they were.
struct canonical {
  std::string name;
  std::vector<Dlg::state> states;
  int flags = 0;
  bool operator==(const canonical&) const = default;
};

std::string without_breaks(std::string text) {
  std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
  return text;
}

std::vector<canonical> canonical_forms(const std::vector<std::pair<std::string, std::string>>& dialogues) {
  std::vector<canonical> out;
  for (const auto& [name, bytes] : dialogues) {
    Dlg::t d = Dlg::load_dlg(name, bytes);
    for (Dlg::state& s : d.states) {
      s.trigger = without_breaks(s.trigger);
      for (Dlg::transition& t : s.trans) {
        if (t.trigger) t.trigger = without_breaks(*t.trigger);
        if (t.action) t.action = without_breaks(*t.action);
      }
    }
    out.push_back({d.name, d.states, d.flags});
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Fuzz::begin_input();
  Fuzz::use_fixture_game();
  write_game_dialogues();
  std::string_view input = Fuzz::bytes(data, size), d_text = input;
  if (std::size_t nul = input.find('\0'); nul != std::string_view::npos) {
    std::string tra(input.substr(0, nul));
    d_text = input.substr(nul + 1);
    if (!Fuzz::reported([&] {
          Dc::add_trans_strings(Util::parse_text_with("fuzz.tra", tra, "parsing .tra files", Dparser::tra_file));
        }))
      return 0;
  }
  std::vector<std::pair<std::string, std::string>> first;
  if (!Fuzz::reported([&] { first = compile("fuzz.d", std::string(d_text)); })) return 0;
  std::string source = decompile(first);
  std::vector<std::pair<std::string, std::string>> second;
  if (!Fuzz::reported([&] { second = compile("decompiled.d", source); }))
    Fuzz::fault("decompiled D does not compile:\n" + source);
  if (canonical_forms(second) != canonical_forms(first))
    Fuzz::fault("decompiled D compiles to other dialogues:\n" + source);
  return 0;
}
