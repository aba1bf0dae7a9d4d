#include "install/kit.h"

#include <array>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/format.h"
#include "base/int_text.h"
#include "base/output_file.h"
#include "base/regex.h"
#include "dialog/dlg_emit.h"
#include "install/automate.h"

namespace Kit {

namespace {

using lines = std::vector<std::string>;

// The tables read at the start, in their loading order.
enum table_id {
  kitlist,
  clasweap,
  abclasrq,
  abclsmod,
  abdcdsrq,
  abdcscrq,
  alignmnt,
  dualclas,
  kittable,
  weapprof,
  stweap25,
  luabbr,
  table_count
};
const std::array<const char*, table_count> table_names = {"KITLIST",  "CLASWEAP", "ABCLASRQ", "ABCLSMOD",
                                                          "ABDCDSRQ", "ABDCSCRQ", "ALIGNMNT", "DUALCLAS",
                                                          "KITTABLE", "WEAPPROF", "25STWEAP", "LUABBR"};

const char* const placeholder = "!XXX YOU MUST FIX ME XXX!";

struct kit_table {
  std::string name;
  lines rows;
};

// One run of the tool.
struct extraction {
  extraction(const Load::game& g, Util::Out& o, std::string dir, long long n)
      : game(g), out(o), directory(std::move(dir)), first(n) {}
  const Load::game& game;
  Util::Out& out;
  std::string directory;
  long long first;
  Regex::Pattern line_breaks = Regex::compile("[\r\n]+");
  Regex::Pattern blanks = Regex::compile("[ \t]+");
  std::array<lines, table_count> tables;
  std::vector<kit_table> candidates;  // in KITTABLE order: listed from the back
  std::set<std::string> spells;
};

lines split_lines(extraction& x, std::string_view text) { return Regex::split(x.line_breaks, text); }
lines words_of(extraction& x, std::string_view line) { return Regex::split(x.blanks, line); }

long long number(const std::string& word) {
  std::optional<long long> n = Util::int_of_string(word);
  if (!n) throw Util::Failure(Util::format("[%s] is not a number", word));
  return *n;
}

// Extracted files are named after words of the game's tables: such a word
// must not lead out of the output folder.
void check_plain(const std::string& what, const std::string& name) {
  if (name.find_first_of("/\\") != std::string::npos || name.find("..") != std::string::npos)
    throw Util::Failure(Util::format("%s [%s] is not a plain resource name", what, name));
}

void load_tables(extraction& x) {
  for (int t = 0; t < table_count; ++t)
    x.tables[t] = split_lines(x, Load::load_resource(x.game, true, table_names[t], "2DA").contents);
}

// Every word of every KITTABLE line of eight words or more that loads as a table.
void find_candidate_tables(extraction& x) {
  for (const std::string& row : x.tables[kittable]) {
    lines words = words_of(x, row);
    if (words.size() < 8) continue;
    for (const std::string& word : words) {
      Load::state.skip_next_load_error = true;
      try {
        std::string contents = Load::load_resource(x.game, true, word, "2DA").contents;
        x.candidates.push_back({word, split_lines(x, contents)});
      } catch (const std::exception&) {
      }
    }
  }
}

// The first line at whose start the kit name, as a pattern, matches.
std::string line_of(extraction& x, table_id t, Regex::Pattern& kit, const std::string& kit_name) {
  for (const std::string& row : x.tables[t])
    if (kit.match_at(row, 0)) return row;
  Util::to_console_and_log("Kit.extract: cannot find line starting with ~%s~\n", kit_name);
  return placeholder;
}

// The kit's column: the header line is the first with a word equal to the
// kit name; data lines carry a row label first, hence the one more.
lines column_of(extraction& x, table_id t, const std::string& kit_name) {
  lines column;
  std::size_t at = 0;
  bool after_header = false;
  for (const std::string& row : x.tables[t]) {
    lines words = words_of(x, row);
    if (after_header) {
      // A line too short for the column gives nothing.
      if (at < words.size()) column.push_back(words[at]);
      continue;
    }
    for (std::size_t i = 0; i < words.size(); ++i)
      if (words[i] == kit_name) {
        at = i + 1;
        after_header = true;
      }
  }
  return column;
}

// One of ADD_KIT's strings on a line of its own, written so that it reads back.
void write_string(extraction& x, const std::string& value) { x.out.print("%s\n", Dlg::d_string(value)); }

// Each word between blanks, after what comes before them.
std::string with_words(std::string before, const lines& words) {
  for (const std::string& word : words) before += Util::format(" %s ", word);
  return before;
}

// The kit's ability table, written to the output folder under the kit's
// name for it, and the spells it grants: a word XX_NAME gives NAME.
void extract_abilities(extraction& x, const std::string& name) {
  check_plain("ability table", name);
  std::string contents;
  try {
    contents = Load::load_resource(x.game, true, name, "2DA").contents;
  } catch (const std::exception&) {
    contents = Load::load_resource(x.game, true, "clabfi01", "2DA").contents;
  }
  std::string path = Util::format("%s/%s.2DA", x.directory, name);
  write_string(x, path);
  Util::make_output_folder(x.directory);
  Util::write_file(false, path, contents);
  for (const std::string& row : split_lines(x, contents))
    for (const std::string& word : words_of(x, row))
      if (word.size() > 4 && word[2] == '_') {
        std::string spell = word.substr(3);
        check_plain("spell", spell);
        x.spells.insert(spell);
      }
}

bool lists_kit(extraction& x, const kit_table& t, long long kit) {
  for (const std::string& row : t.rows) {
    lines words = words_of(x, row);
    if (words.size() < 2) continue;
    std::optional<long long> n = Util::int_of_string(words[1]);
    if (n && *n == kit) return true;
  }
  return false;
}

void write_say(extraction& x, const std::string& word) {
  long long ref = number(word);
  std::string male = Automate::say_text(&x.game.dialog, ref);
  std::string female = Automate::say_text(x.game.dialogf ? &*x.game.dialogf : nullptr, ref);
  if (female.empty() || female == male)
    x.out.print("SAY %s\n", male);
  else
    x.out.print("SAY %s %s\n", male, female);
}

// One KITLIST line: number, name, the three texts, ability table, proficiency
// column (not used) and the last two values.
void extract_kit(extraction& x, long long k, const lines& w) {
  const std::string& name = w[1];
  Util::to_console_and_log("Kit.extract: Processing %s\n", name);
  Regex::Pattern kit = Regex::compile(name);
  x.out.print("ADD_KIT %s\n", Dlg::d_string(name));
  write_string(x, line_of(x, clasweap, kit, name));
  write_string(x, with_words(name, column_of(x, weapprof, name)));
  for (table_id t : {abclasrq, abclsmod, abdcdsrq, abdcscrq, alignmnt, dualclas})
    write_string(x, line_of(x, t, kit, name));
  extract_abilities(x, w[5]);
  lines tables;
  for (auto t = x.candidates.rbegin(); t != x.candidates.rend(); ++t)
    if (lists_kit(x, *t, k)) tables.push_back(t->name);
  write_string(x, with_words("", tables));
  write_string(x, w[7] + " " + w[8]);
  lines abbreviation = words_of(x, line_of(x, luabbr, kit, name));
  write_string(x, abbreviation.size() < 2 ? std::string("Fi0") : abbreviation[1]);
  write_string(x, with_words("", column_of(x, stweap25, name)));
  for (int i = 2; i <= 4; ++i) write_say(x, w[i]);
  x.out.write("\n\n/**************************************************************************/\n\n");
}

void kit_step(extraction& x, const std::string& row) {
  try {
    lines words = words_of(x, row);
    if (words.size() < 9) return;
    long long k = number(words[0]);
    if (k > x.first) extract_kit(x, k, words);
  } catch (const std::exception& e) {
    Util::to_console_and_log("\nKit.extract: ~%s~\n\t%s\n\n", row, Util::error_text(e));
    throw Kit_error{};
  }
}

// A spell that cannot be loaded has had its lookup error printed already.
void write_spells(extraction& x) {
  for (const std::string& spell : x.spells) {
    std::string contents;
    try {
      contents = Load::load_resource(x.game, true, spell, "SPL").contents;
    } catch (const std::exception&) {
      continue;
    }
    std::string path = Util::format("%s/%s.SPL", x.directory, spell);
    try {
      Util::make_output_folder(x.directory);
      Util::write_file(false, path, contents);
    } catch (const std::exception& e) {
      Util::to_console_and_log("WARNING: Kit.extract: [%s] not written: %s\n", path, Util::error_text(e));
    }
  }
}

}  // namespace

void extract(const Load::game& game, Util::Out& out, const std::string& directory, long long first) {
  extraction x{game, out, directory, first};
  load_tables(x);
  find_candidate_tables(x);
  for (const std::string& row : x.tables[kitlist]) kit_step(x, row);
  write_spells(x);
  Automate::automate(game, {directory}, 0, out);
}

}  // namespace Kit
