// Round trips over a generated corpus: every trigger and action of the fixture
// tables with random arguments, objects of every form, texts holding comment
// marks, tildes and quotes, IDS names spelled like BAF keywords and like the
// installer's named offsets. Each BCS decompiles to BAF that compiles back to
// the same bytes; each DLG decompiles to D, with and without a TRA file, that
// compiles back to the same dialogue, or fails clearly when a text holds both
// D delimiters.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "base/output.h"
#include "base/parse_file.h"
#include "dialog/dc_tra.h"
#include "dialog/dlg_emit.h"
#include "driver/dlg_jobs.h"
#include "script/baf_print.h"
#include "script/bafparser.h"
#include "script/bcsparser.h"
#include "script/ids.h"
#include "d_test_game.h"

namespace {

// The fixture tables, with names spelled like keywords (in several cases) and
// like named offsets (DESC is 84, MORALE 168, NAME1 8, BIO 460: other numbers here).
std::vector<Fixture::IdsFile> corpus_tables() {
  const std::vector<std::pair<std::string, std::string>> extra = {
      {"TRIGGER", "0x4200 End(I:Value*Shoutids)\n0x4201 Then()\n0x4202 response(O:Object*)\n"},
      {"ACTION", "401 If(O:Target*)\n402 Anyone(I:Value*Shoutids,S:Name*)\n"},
      {"SHOUTIDS", "3 ActionOverride\n4 then\n5 RESPONSE\n6 DESC\n7 MORALE\n9 NAME1\n"},
      {"OBJECT", "40 Response\n41 END\n"},
      {"GENERAL", "7 IF\n8 BIO\n"},
  };
  std::vector<Fixture::IdsFile> tables = Fixture::script_ids();
  for (auto& f : tables)
    for (const auto& [name, lines] : extra)
      if (f.name == name)
        for (char c : lines) f.text += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return tables;
}

// Texts of script strings: no double quote (the BCS text has no escape for
// it) and no line break (source files are written with CR LF).
const std::vector<std::string> string_pool = {
    "GLOBAL", "LOCALS", "AR0100", "met", "DESC",   "MORALE", "NAME1", "a*/b", "c/*d",
    "e//f",   "it's",   "x y",    "END", "ANYONE", "IF",     "then",  "a) b", "",
};

bool named_by_itself(const Load::game& game, const std::string& table, const Ids::ids_entry& e) {
  return Bcs::int_of_sym(game, table, e.name) == e.value;
}

class Generator {
 public:
  Generator(const Load::game& game, unsigned seed, int strings) : game_(game), random_(seed), strings_(strings) {}

  int below(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }
  bool chance(int in) { return below(in) == 0; }

  // A script string; with tildes only when asked.
  std::string text(bool tildes) {
    std::string s = string_pool[static_cast<std::size_t>(below(static_cast<int>(string_pool.size())))];
    if (chance(3)) s += std::to_string(below(1000));
    if (tildes && chance(2)) s += "~";
    return s.empty() ? "s" : s;
  }

  // Mostly a value the table names; a table the fixture lacks prints numbers.
  std::int32_t value_of(const std::string& table) {
    try {
      Load::state.skip_next_load_error = true;
      const auto& entries = Bcs::get_ids(game_, table).entries();
      Load::state.skip_next_load_error = false;
      if (!entries.empty() && !chance(5))
        return entries[static_cast<std::size_t>(below(static_cast<int>(entries.size())))].value;
    } catch (const Util::Not_found&) {
    } catch (const Util::Failure&) {
    }
    Load::state.skip_next_load_error = false;
    return below(2000) - 1000;
  }

  std::int32_t integer(const Ids::arg& a) {
    std::string name = Util::upper(a.arg_name);
    if (name == "STRREF" || name == "STRINGREF") {
      // A text that occurs once and that D can write.
      int n = below(strings_);
      return n % 9 == 8 ? n - 1 : n;
    }
    if (!a.arg_file.empty()) return value_of(a.arg_file);
    return chance(4) ? -below(100000) : below(100000);
  }

  // Every form: empty, a name, nested identifiers, specifiers, identifiers
  // around specifiers or a name.
  Bcs::object object(bool may_be_empty, bool tildes) {
    Bcs::object o = Bcs::empty_object();
    int form = below(6);
    if (form == 0 && may_be_empty) return o;
    if (form == 1 || form == 5) o.name = text(tildes);
    if (form == 0 || form == 2 || form == 4 || form == 5) {
      int depth = 1 + below(5);
      for (int k = 0; k < depth; ++k) o.identifiers[static_cast<std::size_t>(k)] = named_object();
    }
    if (form == 3 || form == 4) {
      std::int32_t* fields[] = {&o.ea, &o.general, &o.race, &o.class_, &o.specific, &o.gender, &o.alignment};
      const char* tables[] = {"EA", "GENERAL", "RACE", "CLASS", "SPECIFIC", "GENDER", "ALIGN"};
      for (std::size_t k = 0; k < 7; ++k)
        if (chance(2)) *fields[k] = chance(4) ? below(256) : value_of(tables[k]);
      if (o.ea == 0 && o.general == 0 && o.race == 0 && o.class_ == 0 && o.specific == 0 && o.gender == 0 &&
          o.alignment == 0)
        o.ea = 2;
    }
    return o;
  }

  std::int32_t named_object() {
    const auto& entries = Bcs::get_ids(game_, "OBJECT").entries();
    while (true) {
      const Ids::ids_entry& e = entries[static_cast<std::size_t>(below(static_cast<int>(entries.size())))];
      if (e.value != 0) return e.value;
    }
  }

  // The strings of a call as the record stores them: one or two joined scope
  // and name strings (any text splits into those), or plain ones.
  void strings(const Ids::ids_entry& e, std::string& string1, std::string& string2, bool tildes) {
    int formal = 0;
    for (const Ids::arg& a : e.args) formal += a.arg_type == Ids::arg_kind::String;
    int joined = Bcs::scope_split_count(e.value);
    int stored = joined == 2 ? 2 : joined == 1 ? 1 + (formal > 2) : std::min(formal, 2);
    if (stored >= 1) string1 = text(tildes);
    if (stored >= 2) string2 = text(tildes);
  }

  Bcs::trigger trigger(const Ids::ids_entry& e, bool tildes) {
    Bcs::trigger t = Bcs::empty_trigger();
    t.trigger_id = e.value;
    t.negated = chance(3);
    std::vector<std::int32_t> ints;
    for (const Ids::arg& a : e.args) {
      if (a.arg_type == Ids::arg_kind::Integer) ints.push_back(integer(a));
      if (a.arg_type == Ids::arg_kind::Object) t.object = object(true, tildes);
    }
    // A third integer is not stored: it prints as 0.
    if (ints.size() > 0) t.param1 = ints[0];
    if (ints.size() > 1) t.param2 = ints[1];
    strings(e, t.string1, t.string2, tildes);
    return t;
  }

  Bcs::action action(const Ids::ids_entry& e, bool tildes) {
    Bcs::action a = Bcs::empty_action();
    a.action_id = e.value;
    if (chance(4)) a.actor = object(false, tildes);
    std::vector<std::int32_t> ints;
    int objects = 0;
    for (const Ids::arg& f : e.args) {
      if (f.arg_type == Ids::arg_kind::Integer) ints.push_back(integer(f));
      if (f.arg_type == Ids::arg_kind::Point) a.point = {below(4000) - 100, below(4000) - 100};
      if (f.arg_type == Ids::arg_kind::Object) (objects++ == 0 ? a.object2 : a.object3) = object(true, tildes);
    }
    std::int32_t* fields[] = {&a.param1, &a.param2, &a.param3};
    for (std::size_t k = 0; k < ints.size() && k < 3; ++k) *fields[k] = ints[k];
    strings(e, a.string1, a.string2, tildes);
    return a;
  }

  // Entries are taken in turn, so that every one of the table appears; an
  // entry whose name a later line takes for another number cannot be written.
  const Ids::ids_entry& next(const std::string& table, std::size_t& turn) {
    const auto& entries = Bcs::get_ids(game_, table).entries();
    while (true) {
      const Ids::ids_entry& e = entries[turn++ % entries.size()];
      if (named_by_itself(game_, table, e)) return e;
    }
  }

  std::vector<Bcs::trigger> triggers(int n, bool tildes) {
    std::vector<Bcs::trigger> out;
    for (int k = 0; k < n; ++k) out.push_back(trigger(next("TRIGGER", trigger_turn_), tildes));
    return out;
  }

  std::vector<Bcs::action> actions(int n, bool tildes) {
    std::vector<Bcs::action> out;
    for (int k = 0; k < n; ++k) out.push_back(action(next("ACTION", action_turn_), tildes));
    return out;
  }

  Bcs::script script(int blocks) {
    Bcs::script s;
    for (int b = 0; b < blocks; ++b) {
      Bcs::cr block;
      block.condition = triggers(below(4), true);
      for (int r = below(3); r >= 0; --r) block.responses.push_back({below(101), actions(1 + below(4), true)});
      s.push_back(std::move(block));
    }
    return s;
  }

 private:
  const Load::game& game_;
  std::mt19937 random_;
  int strings_;
  std::size_t trigger_turn_ = 0, action_turn_ = 0;
};

// Spoken texts: each occurs once (a translation finds its number again), many
// hold comment marks, tildes or double quotes; every ninth holds both delimiters.
std::vector<std::string> spoken_texts(int n) {
  const std::vector<std::string> forms = {"Plain",           "Ends */ early",   "Opens /* one",
                                          "Slashes // here", "A ~tilde~",       "A \"quote\"",
                                          "It's */ ~odd~",   "DESC and MORALE", "Both ~ and \""};
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i)
    out.push_back(forms[static_cast<std::size_t>(i) % forms.size()] + " " + std::to_string(i));
  return out;
}

bool holds_both(const std::string& s) { return s.find('~') != std::string::npos && s.find('"') != std::string::npos; }
bool holds_tilde(const std::string& s) { return s.find('~') != std::string::npos; }

std::set<std::int32_t> values_of(const Load::game& game, const std::string& table) {
  std::set<std::int32_t> out;
  for (const Ids::ids_entry& e : Bcs::get_ids(game, table).entries())
    if (named_by_itself(game, table, e)) out.insert(e.value);
  return out;
}

Bcs::script read_bcs(const std::string& name, const std::string& bytes) {
  return Util::parse_text_with(name, bytes, "parsing .bcs files", Bcsparser::bcs_file);
}

Bcs::script compile_baf(const std::string& name, const std::string& baf) {
  return Util::parse_text_with(name, baf, "parsing .baf files", Bafparser::baf_file);
}

class RoundTripProperty : public DialogTest::DGame {
 protected:
  void SetUp() override {
    DGame::SetUp();
    Fixture::write_ids_folder(dir.path(), corpus_tables());
    Bcs::ids_cache.reset();
    texts_ = spoken_texts(60);
    set_strings(texts_);
    for (std::size_t i = 3; i < texts_.size(); i += 7) game().dialog[i].sound_name = "SND" + std::to_string(i);
    Dlg::links.record_from = true;
    Dlg::tra_numbers = Dlg::tra_numbering();
  }
  void TearDown() override {
    Bcs::ids_cache.reset();
    DGame::TearDown();
  }

  // Trigger or action lists as a DLG stores them.
  std::string code(const Bcs::print_what& what) {
    Util::StringOut out;
    Bcs::print_script_text(game(), out, what, false);
    return Dlg::normalize_dlg_code(out.contents());
  }

  std::string saved(const std::string& name) {
    Util::StringOut out;
    DialogTest::CaptureStdout quiet;
    Dlg::save_dlg(dialogue(name), out);
    return out.contents();
  }

  struct Corpus_dlg {
    std::string name;
    std::string bytes;
    bool must_fail = false;  // a text D cannot write
  };

  // count dialogues of 1 to 5 states; code strings hold a tilde in every
  // fourth dialogue; with a TRA file, spoken texts holding both delimiters
  // cannot be written either.
  std::vector<Corpus_dlg> dialogues(Generator& g, const std::string& prefix, int count, bool with_tra) {
    std::vector<Corpus_dlg> out;
    std::vector<int> sizes;
    for (int k = 0; k < count; ++k) sizes.push_back(1 + g.below(5));
    auto text_number = [&](bool& fails) {
      auto n = static_cast<std::uint32_t>(g.below(static_cast<int>(texts_.size())));
      fails = fails || (with_tra && holds_both(texts_[n]));
      return n;
    };
    for (int k = 0; k < count; ++k) {
      bool tildes = k % 4 == 3;
      Corpus_dlg c{prefix + std::to_string(k), {}, false};
      Fixture::DlgFile f;
      int triggered = 0;
      for (int i = 0; i < sizes[static_cast<std::size_t>(k)]; ++i) {
        Fixture::DlgState st;
        st.say = text_number(c.must_fail);
        if (g.chance(2)) st.trigger_index = triggered++;
        for (int j = g.below(4); j > 0; --j) {
          Fixture::DlgTransition t;
          if (g.chance(2)) {
            t.flags |= DialogTest::dlg_reply;
            t.reply = text_number(c.must_fail);
          }
          if (g.chance(3)) {
            t.flags |= DialogTest::dlg_trigger;
            t.trigger = code(Bcs::Triggers{g.triggers(1 + g.below(3), tildes)});
          }
          if (g.chance(2)) {
            t.flags |= DialogTest::dlg_action;
            t.action = code(Bcs::Actions{g.actions(1 + g.below(3), tildes)});
          }
          if (g.chance(4)) {
            t.flags |= DialogTest::dlg_journal;
            t.journal = text_number(c.must_fail);
            int kind = g.below(3);
            if (kind == 1) t.flags |= DialogTest::dlg_solved;
            if (kind == 2) t.flags |= DialogTest::dlg_unsolved;
          }
          if (g.chance(4)) t.flags |= g.chance(2) ? 32u : 1024u;
          if (g.chance(3)) {
            t.flags |= DialogTest::dlg_exit;
          } else {
            int to = g.chance(2) ? k : g.below(count);
            t.next_dialogue = prefix + std::to_string(to);
            t.next_state = static_cast<std::uint32_t>(g.below(sizes[static_cast<std::size_t>(to)]));
          }
          c.must_fail = c.must_fail || holds_tilde(t.trigger) || holds_tilde(t.action);
          st.transitions.push_back(t);
        }
        f.states.push_back(st);
      }
      // The state triggers in a random order of evaluation: their weights.
      std::vector<int> weights;
      for (int i = 0; i < triggered; ++i) weights.push_back(i);
      std::shuffle(weights.begin(), weights.end(), std::mt19937(static_cast<unsigned>(g.below(1000))));
      f.state_triggers.resize(static_cast<std::size_t>(triggered));
      for (Fixture::DlgState& st : f.states) {
        if (st.trigger_index < 0) continue;
        st.trigger_index = weights[static_cast<std::size_t>(st.trigger_index)];
        std::string& text = f.state_triggers[static_cast<std::size_t>(st.trigger_index)];
        text = code(Bcs::Triggers{g.triggers(1 + g.below(3), tildes)});
        c.must_fail = c.must_fail || holds_tilde(text);
      }
      c.bytes = Fixture::dlg(f);
      out.push_back(std::move(c));
    }
    return out;
  }

  // Decompiled as a run does (the driver's emit options); the failure text, if any.
  std::string decompile(const Corpus_dlg& c, bool with_tra) {
    Dlg::t d;
    DialogTest::CaptureStdout quiet;
    d = Dlg::load_dlg(c.name, c.bytes);
    Util::StringOut d_text(true), tra_text(true);
    try {
      Dlg::emit_d(d, c.name + ".d", game().dialog, nullptr, d_text, with_tra ? &tra_text : nullptr, std::nullopt,
                  Main::emit_options());
    } catch (const Util::Failure& e) {
      return e.message();
    }
    TestSupport::write_file(dir / (c.name + ".d"), d_text.contents());
    if (with_tra) TestSupport::write_file(dir / (c.name + ".tra"), tra_text.contents());
    return "";
  }

  std::vector<std::string> texts_;
};

}  // namespace

TEST_F(RoundTripProperty, ScriptsDecompileToBafThatCompilesToTheSameBytes) {
  DialogTest::CaptureStdout quiet;
  std::set<std::int32_t> triggers_seen, actions_seen;
  for (unsigned seed = 1; seed <= 6; ++seed) {
    Generator g(game(), seed, static_cast<int>(texts_.size()));
    Bcs::script s = g.script(40);
    for (const Bcs::cr& b : s) {
      for (const Bcs::trigger& t : b.condition) triggers_seen.insert(t.trigger_id);
      for (const Bcs::response& r : b.responses)
        for (const Bcs::action& a : r.actions) actions_seen.insert(a.action_id);
    }
    Util::StringOut first;
    Bcs::save_bcs(game(), first, s);
    for (bool comments : {false, true}) {
      Util::StringOut baf;
      Bcs::print_script_text(game(), baf, Bcs::Script{read_bcs("P.BCS", first.contents())}, comments);
      Util::StringOut second;
      Bcs::save_bcs(game(), second, compile_baf("P.BAF", baf.contents()));
      ASSERT_EQ(second.contents(), first.contents()) << "seed " << seed << (comments ? " with comments" : "") << "\n"
                                                     << baf.contents();
    }
  }
  // Every entry of both tables was part of the corpus.
  EXPECT_EQ(triggers_seen, values_of(game(), "TRIGGER"));
  EXPECT_EQ(actions_seen, values_of(game(), "ACTION"));
}

TEST_F(RoundTripProperty, DialoguesDecompileToDThatCompilesToTheSameDialogue) {
  int round_trips = 0, refused = 0;
  for (bool with_tra : {false, true}) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
      SCOPED_TRACE("seed " + std::to_string(seed) + (with_tra ? " with a TRA file" : ""));
      Dc::clear_compilation();
      Dlg::tra_numbers = Dlg::tra_numbering();
      Generator g(game(), 100 + seed, static_cast<int>(texts_.size()));
      std::vector<Corpus_dlg> corpus;
      {
        DialogTest::CaptureStdout quiet;  // the tables the fixture lacks are reported missing
        corpus = dialogues(g, "PRT" + std::to_string(seed) + "_", 8, with_tra);
      }
      // All decompiled first, then compiled together, as in one run.
      for (const Corpus_dlg& c : corpus) {
        std::string failure = decompile(c, with_tra);
        if (c.must_fail) {
          EXPECT_NE(failure.find("] in D: it holds both a tilde and a double quote"), std::string::npos)
              << c.name << ": " << failure;
          ++refused;
          add_dlg(c.name, c.bytes);  // in the game, for the links of the others into it
          continue;
        }
        ASSERT_EQ(failure, "") << c.name;
        if (with_tra) {
          DialogTest::CaptureStdout quiet;
          Dc::load_tra_file(dir / (c.name + ".tra"));
        }
        DialogTest::CaptureLog log;
        Dc::strings.parse_game = &game();
        queue(TestSupport::read_file(dir / (c.name + ".d")), c.name + ".d");
        Dc::strings.parse_game = nullptr;
        std::string logged = log.finish();
        EXPECT_EQ(logged.find("cannot verify"), std::string::npos) << logged;
      }
      compile();
      EXPECT_TRUE(Dc::strings.strings_to_add.empty());
      for (const Corpus_dlg& c : corpus) {
        if (c.must_fail) continue;
        EXPECT_EQ(saved(c.name), c.bytes) << c.name << "\n" << TestSupport::read_file(dir / (c.name + ".d"));
        ++round_trips;
      }
    }
  }
  // Both outcomes occur in the corpus.
  EXPECT_GT(round_trips, 20);
  EXPECT_GT(refused, 2);
}
