// What installing and uninstalling do to the string tables, entry by entry,
// over two mods, a dialogue compiled and a text appended in the same run, and
// a change by another tool: the texts that are not a component's own stay,
// the numbers of components that stay installed never change, and removing
// everything newest first gives back the tables byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/output.h"
#include "game/tlk.h"
#include "install_fixture.h"
#include "test_support.h"

using namespace TestSupport;

namespace {

const char* const mod_a =
    "BACKUP ~a/backup~ AUTHOR ~me@example.org~\n"
    "BEGIN ~A zero~\n"
    "  COPY_EXISTING ~sw2h01.itm~ ~override~ SAY 0xc ~Named by A zero~\n"
    "  STRING_SET 2 ~Set by A zero~\n"
    "BEGIN ~A one~\n"
    "  COPY_EXISTING ~sw2h01.itm~ ~override~ SAY 0x10 ~Said by A one~\n";
const char* const mod_b =
    "BACKUP ~b/backup~ AUTHOR ~me@example.org~\n"
    "BEGIN ~B zero~\n"
    "  COPY_EXISTING ~sw1h01.itm~ ~override~ SAY 0x10 ~Named by B zero~\n"
    "  STRING_SET 3 ~Set by B zero~\n";

void write_folder(const std::string& dir) {
  Fixture::write_game(dir, Fixture::mod_game());
  write_file(dir + "/a/a.tp2", mod_a);
  write_file(dir + "/b/b.tp2", mod_b);
  write_file(dir + "/a/backup/.keep", "");
  write_file(dir + "/b/backup/.keep", "");
  write_file(dir + "/x.d", "BEGIN xdlg IF ~~ THEN BEGIN a SAY ~Said in the dialogue~ END\n");
}

struct Tables {
  std::string male, female;  // the files' bytes
  bool operator==(const Tables&) const = default;
};

Tables tables_of(const std::string& dir) { return {read_file(dir + "/dialog.tlk"), read_file(dir + "/dialogf.tlk")}; }

Tlk::tlk table(const std::string& bytes) { return Tlk::load_tlk("dialog.tlk", std::string_view(bytes)); }

std::vector<std::string> texts(const std::string& bytes) {
  Tlk::tlk t = table(bytes);
  std::vector<std::string> out;
  for (std::size_t i = 0; i < t.size(); ++i) out.push_back(t[i].text);
  return out;
}

std::string shown(const Tlk::tlk& t, std::size_t i) {
  if (i >= t.size()) return "(none)";
  const Tlk::tlk_string& e = t[i];
  return "~" + e.text + "~ flags " + std::to_string(e.flags) + " sound [" + e.sound_name + "] volume " +
         std::to_string(e.volume) + " pitch " + std::to_string(e.pitch);
}

// The entries where two tables differ, for the failure message.
std::string differences(const Tlk::tlk& got, const Tlk::tlk& want) {
  std::string out;
  for (std::size_t i = 0; i < std::max(got.size(), want.size()); ++i)
    if (std::string a = shown(got, i), b = shown(want, i); a != b)
      out += "  #" + std::to_string(i) + ": " + a + ", expected " + b + "\n";
  return out;
}

std::string saved(const Tlk::tlk& t) {
  Util::StringOut out;
  Tlk::save_tlk("dialog.tlk", t, out);
  return out.take();
}

// The table with one entry's text changed, as another tool would leave it.
std::string with_text(const std::string& bytes, std::size_t index, const std::string& text) {
  Tlk::tlk t = table(bytes);
  t[index].text = text;
  return saved(t);
}

// The table with one entry as another table has it.
std::string with_entry_of(const std::string& bytes, std::size_t index, const std::string& other) {
  Tlk::tlk t = table(bytes);
  t[index] = table(other)[index];
  return saved(t);
}

const std::vector<std::string> table_args = {"--tlkout", "dialog.tlk", "--ftlkout", "dialogf.tlk"};

void run(const std::string& dir, std::vector<std::string> words, const std::string& answers) {
  std::vector<std::string> args = table_args;
  args.insert(args.end(), words.begin(), words.end());
  RunResult r = run_tarko(dir, args, answers);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  ASSERT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
}

// A0 with a dialogue and a text of its run, then B0 in a run of its own.
void install_a0_then_b0(const std::string& dir) {
  run(dir, {"--strapp", "Appended by hand", "x.d", "a/a.tp2"}, "y\nn\n");
  run(dir, {"b/b.tp2"}, "y\n");
}

struct Scenario {
  const char* name;
  std::function<void(const std::string& dir)> runs;  // after write_folder
  // Runs that make the reference tables (none: the original ones).
  std::function<void(const std::string& dir)> reference;
  // The tables expected at the end, from the original ones and the reference.
  std::function<Tables(const Tables& original, const Tables& reference)> expected;
  bool bytes = false;  // the files themselves equal the expected ones
};

std::string original_text(const std::string& table, std::size_t i) { return texts(table).at(i); }

// The reference with what A0 set in entry 2 put back in both tables.
Tables a0_set_undone(const Tables& o, const Tables& r) {
  return {with_entry_of(r.male, 2, o.male), with_entry_of(r.female, 2, o.female)};
}

void install_a_then_b(const std::string& d) {
  run(d, {"a/a.tp2"}, "y\ny\n");
  run(d, {"b/b.tp2"}, "y\n");
}

const std::vector<Scenario>& scenarios() {
  static const std::vector<Scenario> list = {
      {"uninstalling A0 keeps every other text where it is and puts back what it set",
       [](const std::string& d) {
         install_a0_then_b0(d);
         run(d, {"a/a.tp2"}, "u\nn\n");  // B0 removed for the time being and installed again
       },
       install_a0_then_b0, a0_set_undone},
      {"re-installing A0 gives B0 and A0 the entries they had",
       [](const std::string& d) {
         install_a0_then_b0(d);
         run(d, {"a/a.tp2"}, "r\nn\n");
       },
       install_a0_then_b0, [](const Tables&, const Tables& r) { return r; }, true},
      {"an entry another tool changed after A0 set it keeps the other tool's text",
       [](const std::string& d) {
         install_a0_then_b0(d);
         write_file(d + "/dialog.tlk", with_text(read_file(d + "/dialog.tlk"), 2, "Changed by another tool"));
         run(d, {"a/a.tp2"}, "u\nn\n");
       },
       install_a0_then_b0,
       [](const Tables& o, const Tables& r) {
         return Tables{with_text(r.male, 2, "Changed by another tool"), with_entry_of(r.female, 2, o.female)};
       }},
      {"removing A oldest first under B keeps A's entries, whose removal would move B's",
       [](const std::string& d) {
         install_a_then_b(d);
         run(d, {"--uninstall", "a/a.tp2"}, "");  // A0 first, A1 and B0 removed for the time being
       },
       install_a_then_b, a0_set_undone},
      {"removing everything newest first gives back the original tables",
       [](const std::string& d) {
         install_a_then_b(d);
         run(d, {"b/b.tp2"}, "u\n");
         run(d, {"a/a.tp2"}, "n\nu\n");
         run(d, {"a/a.tp2"}, "u\n");
       },
       nullptr, [](const Tables& o, const Tables&) { return o; }, true},
      {"removing a mod oldest first with nothing after it gives back the original tables",
       [](const std::string& d) {
         run(d, {"a/a.tp2"}, "y\ny\n");
         run(d, {"--uninstall", "a/a.tp2"}, "");  // A0 first, A1 removed for the time being
       },
       nullptr, [](const Tables& o, const Tables&) { return o; }, true},
  };
  return list;
}

// Both tables compared entry by entry (every field), and byte for byte when asked.
void expect_tables(const Tables& got, const Tables& want, bool bytes) {
  for (auto [g, w] : {std::pair{&got.male, &want.male}, std::pair{&got.female, &want.female}}) {
    Tlk::tlk a = table(*g), b = table(*w);
    EXPECT_TRUE(a == b) << differences(a, b);
    if (bytes) {
      EXPECT_TRUE(*g == *w) << "the files differ";
    }
  }
}

TEST(StringTables, EachScenarioLeavesTheEntriesItShould) {
  TempDir fresh;
  write_folder(fresh.path());
  Tables original = tables_of(fresh.path());
  // The tables with A0 and B0 installed, and what the texts' numbers are then.
  TempDir both;
  write_folder(both.path());
  install_a0_then_b0(both.path());
  std::vector<std::string> names = texts(tables_of(both.path()).male);
  auto number = [&](const std::string& text) {
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == text) return static_cast<std::uint32_t>(i);
    ADD_FAILURE() << "no entry holds ~" << text << "~";
    return 0u;
  };
  ASSERT_EQ(texts(original.male).size() + 4, names.size()) << "the appended text, the dialogue's, A0's and B0's";
  ASSERT_EQ(number("Set by A zero"), 2u);
  ASSERT_EQ(number("Set by B zero"), 3u);
  ASSERT_NE(original_text(original.male, 2), "Set by A zero");

  for (const Scenario& s : scenarios()) {
    SCOPED_TRACE(s.name);
    TempDir dir, reference;
    write_folder(dir.path());
    write_folder(reference.path());
    s.runs(dir.path());
    if (s.reference) s.reference(reference.path());
    if (::testing::Test::HasFatalFailure()) return;
    expect_tables(tables_of(dir.path()), s.expected(original, tables_of(reference.path())), s.bytes);
    // B0's item holds the number its text had when it was installed.
    if (exists(reference / "override/sw1h01.itm")) {
      EXPECT_EQ(read_file(dir / "override/sw1h01.itm"), read_file(reference / "override/sw1h01.itm"));
    }
  }
}

}  // namespace
