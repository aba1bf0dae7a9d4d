// DLG files decompiled to D (with and without a TRA file) and compiled again
// give the same bytes. The fixtures hold what the program writes itself:
// normalised code texts, triggers and actions of the fixture IDS tables, and
// texts that occur once in the string table.
#include <gtest/gtest.h>

#include "base/output.h"
#include "dialog/dc_tra.h"
#include "dialog/dlg_emit.h"
#include "script/baf_print.h"
#include "d_test_game.h"

using namespace Fixture;
using namespace DialogTest;

namespace {

DlgTransition to(std::string dialogue, std::uint32_t state, std::uint32_t flags = 0) {
  DlgTransition t;
  t.flags = flags;
  t.next_dialogue = std::move(dialogue);
  t.next_state = state;
  return t;
}

DlgTransition exit_with(std::uint32_t flags = 0) {
  DlgTransition t;
  t.flags = flags | dlg_exit;
  return t;
}

DlgTransition reply(DlgTransition t, std::uint32_t text) {
  t.flags |= dlg_reply;
  t.reply = text;
  return t;
}

DlgTransition journal(DlgTransition t, std::uint32_t text, std::uint32_t kind_bits = 0) {
  t.flags |= dlg_journal | kind_bits;
  t.journal = text;
  return t;
}

DlgTransition code(DlgTransition t, std::optional<std::string> trigger, std::optional<std::string> action) {
  if (trigger) {
    t.flags |= dlg_trigger;
    t.trigger = *trigger;
  }
  if (action) {
    t.flags |= dlg_action;
    t.action = *action;
  }
  return t;
}

DlgState state(std::uint32_t say, std::vector<DlgTransition> trans, std::int32_t trigger_index = -1) {
  return DlgState{say, trigger_index, std::move(trans)};
}

std::string dlg(std::vector<DlgState> states, std::vector<std::string> triggers, std::uint32_t flags = 0) {
  return Fixture::dlg(DlgFile{std::move(triggers), std::move(states), flags});
}

struct Fixture_dlg {
  std::string name;
  std::string bytes;
};

// Weights out of state order, journals of every kind, extra flag bits,
// targets in other dialogues, code with several lines.
Fixture_dlg weighted() {
  std::vector<DlgState> states = {
      state(
          1,
          {code(reply(to("RTWEIGHT", 1), 2), "Global(\"met\",\"GLOBAL\",0)\r\n", "SetGlobal(\"met\",\"GLOBAL\",1)\r\n"),
           journal(reply(to("OTHERDLG", 4), 3), 4, dlg_solved),
           journal(reply(exit_with(32 | 512), 5), 6, dlg_unsolved)},
          2),
      state(7, {journal(to("RTWEIGHT", 2, 1024), 8)}, 0),
      state(9,
            {code(reply(exit_with(), 10), "NumTimesTalkedTo(0)\r\nTrue()\r\n",
                  "SetGlobal(\"a\",\"GLOBAL\",1)\r\nDestroySelf()\r\n")},
            1),
      state(11, {to("RTWEIGHT", 0)}),
  };
  return {"RTWEIGHT", dlg(states, {"Global(\"b\",\"GLOBAL\",2)\r\n", "True()\r\n", "False()\r\n"})};
}

// Non-zero header flags, states without triggers, transitions without text.
Fixture_dlg flagged() {
  std::vector<DlgState> states = {
      state(12, {reply(to("RTFLAGS", 1), 13), exit_with()}),
      state(14, {}),
  };
  return {"RTFLAGS", dlg(states, {}, 1)};
}

// Trivial weights around an untriggered state; an action with a string number.
Fixture_dlg plain() {
  std::vector<DlgState> states = {
      state(15, {code(reply(to("RTPLAIN", 2), 16), std::nullopt, "DisplayStringHead(Myself,17)\r\n")}, 0),
      state(18, {exit_with()}),
      state(19, {code(exit_with(), "See(Player1)\r\n", std::nullopt)}, 1),
  };
  return {"RTPLAIN", dlg(states, {"OnCreation()\r\n", "Global(\"c\",\"GLOBAL\",3)\r\n"})};
}

// Texts D could misread: code holding comment marks inside its strings and a
// keyword spelled like an IDS name; spoken texts (strings 20 to 22) that would
// end or nest a comment, or hold a tilde (a TRA line then uses double quotes).
Fixture_dlg hostile() {
  std::vector<DlgState> states = {
      state(20,
            {code(reply(to("RTHOSTIL", 1), 21), "Global(\"a*/b//\",\"GLOBAL\",0)\r\n",
                  "SetGlobal(\"c/*d\",\"GLOBAL\",1)\r\n")},
            0),
      state(22, {code(exit_with(), "Allegiance(Myself,ANYONE)\r\n", std::nullopt)}),
  };
  return {"RTHOSTIL", dlg(states, {"Global(\"x*/\",\"LOCALS\",1)\r\n"})};
}

class DRoundTrip : public DialogTest::DGame {
 protected:
  void SetUp() override {
    DGame::SetUp();
    std::vector<std::string> texts;
    for (int i = 0; i < 20; ++i) texts.push_back("Text number " + std::to_string(i) + ".");
    texts.push_back("Ends */ early, /* or nests");
    texts.push_back("A ~tilde~ // and slashes");
    texts.push_back("Say \"hi\" */ now");
    set_strings(texts);
    game().dialog[2].sound_name = "SND02";
    game().dialog[7].sound_name = "SND07";
    Dlg::links.record_from = true;
    Dlg::tra_numbers = Dlg::tra_numbering();
  }

  std::string saved(const std::string& name) {
    Util::StringOut out;
    DialogTest::CaptureStdout quiet;
    Dlg::save_dlg(dialogue(name), out);
    return out.contents();
  }

  // Decompiles the fixture, compiles the D (and TRA) again and gives the new bytes.
  std::string round_trip(const Fixture_dlg& f, bool with_tra) {
    Dc::clear_compilation();
    Dlg::t d;
    {
      DialogTest::CaptureStdout quiet;
      d = Dlg::load_dlg(f.name, f.bytes);
    }
    EXPECT_FALSE(d.states.empty()) << f.name;
    Util::StringOut d_text(true), tra_text(true);
    {
      DialogTest::CaptureStdout quiet;
      Dlg::emit_options options;
      options.rewrite = Bcs::rewrite_action_text;
      Dlg::emit_d(d, f.name + ".d", game().dialog, nullptr, d_text, with_tra ? &tra_text : nullptr, std::nullopt,
                  options);
    }
    if (with_tra) {
      TestSupport::write_file(dir / (f.name + ".tra"), tra_text.contents());
      DialogTest::CaptureStdout quiet;
      Dc::load_tra_file(dir / (f.name + ".tra"));
    }
    {
      // Every code text of the fixtures is one the script grammar accepts.
      DialogTest::CaptureLog log;
      // As in a run, translation references in code resolve while the D file is parsed.
      Dc::strings.parse_game = &game();
      queue(d_text.contents(), f.name + ".d");
      Dc::strings.parse_game = nullptr;
      std::string logged = log.finish();
      EXPECT_EQ(logged.find("cannot verify"), std::string::npos) << logged;
    }
    compile();
    EXPECT_TRUE(Dc::strings.strings_to_add.empty()) << f.name;
    return saved(f.name);
  }
};

}  // namespace

TEST_F(DRoundTrip, DecompiledDialoguesCompileToTheSameBytes) {
  for (const Fixture_dlg& f : {weighted(), flagged(), plain(), hostile()}) {
    EXPECT_EQ(round_trip(f, false), f.bytes) << f.name;
    EXPECT_EQ(round_trip(f, true), f.bytes) << f.name << " with a TRA file";
  }
}
