/*
 * Adds kits and music tracks to the game by working out row and column numbers from its 2DA tables
 * and expressing the changes as ordinary TP2 actions. add_kit reads the numbers first, has
 * kit_actions build the whole list, then hands the actions one by one to the caller's runner;
 * add_music does the same with two actions. The column change for 25STWEAP.2DA is a Set_Col
 * action, the kind set_col carries out by rewriting a table through set_column. The numbers must
 * be read before the first action runs, because the actions change the very tables they come from.
 */
#include "install/tp_kit.h"

#include <limits>

#include "base/error.h"
#include "base/files.h"
#include "base/format.h"
#include "base/int_text.h"
#include "base/output.h"
#include "base/regex.h"
#include "game/load.h"
#include "install/tp_action.h"
#include "install/tp_action_common.h"
#include "install/var.h"
#include "strings/dc.h"

namespace Tp {

namespace {

// A run of CR and LF is one break, so CRLF ends a line once and blank lines between others vanish;
// line counts and indexes below are counted that way.
std::vector<std::string> lines_of(std::string_view text) {
  Regex::Pattern breaks = Regex::compile("[\r\n]+");
  return Regex::split(breaks, text);
}

std::vector<std::string> words_of(std::string_view line) {
  Regex::Pattern blanks = Regex::compile("[ \t]+");
  return Regex::split(blanks, line);
}

tp_action append(const std::string& table, const std::string& text) { return {Append{table, text, {}}}; }

tp_action copy(const std::string& from, const std::string& to) {
  tp_copy c;
  c.copy_file_list = {{from, to}};
  return {Copy{c}};
}

// Sets the allowed-missing list for a while and puts the old one back, also
// when an action fails.
class Allowed_missing {
 public:
  // The present list is copied to saved_ before it is replaced, not extended; a caller that wants
  // the old names kept has to pass them in again.
  explicit Allowed_missing(std::vector<std::string> names) : saved_(Load::state.allowed_missing) {
    Load::state.allowed_missing = std::move(names);
  }
  ~Allowed_missing() { Load::state.allowed_missing = saved_; }
  // A copy would put the old list back a second time, at the end of its own life.
  Allowed_missing(const Allowed_missing&) = delete;
  Allowed_missing& operator=(const Allowed_missing&) = delete;

 private:
  std::vector<std::string> saved_;
};

// A table the game may lack, loaded as the kit's actions load it: missing, it is empty.
bool has_table(context& ctx, const std::string& table) {
  // Starts from the names already allowed, so that only this table is added for the duration of
  // the load.
  std::vector<std::string> missing = Load::state.allowed_missing;
  missing.push_back(table);
  Allowed_missing during(std::move(missing));
  return !load_named_resource(ctx, table).empty();
}

// The kit is already listed in the game's own override KITLIST: the test of
// ACTION_IF FILE_EXISTS ~override/kitlist.2da~ AND FILE_CONTAINS (its name as
// a pattern, letter case ignored).
bool kit_present(context& ctx, const std::string& kit_name) {
  const std::string path = "override/kitlist.2da";
  return eval_condition(ctx, {Cond_And{tp_condition{File_Exists{path}}, tp_condition{File_Contains{path, kit_name}}}});
}

}  // namespace

// Grammar of the last numbered line: a CR or LF, a digit, the rest of the
// first word; the word read as an integer.
long long next_2da_row(context& ctx, const std::string& table) {
  try {
    std::string text = load_named_resource(ctx, table);
    Regex::Pattern numbered = Regex::compile("[\r\n][0-9]");
    std::size_t at = 0;
    try {
      // Searching from the end finds the last numbered line, whatever the numbers above it are.
      // The match starts at the line break, hence the +1 below; a number on the very first line
      // has no break before it and is not found.
      at = numbered.search_backward(text, static_cast<long long>(text.size()));
    } catch (const Util::Not_found&) {
      throw Util::Failure(Util::format("[%s] has no numbered line", table));
    }
    // The line begins with a digit, so it has a first word.
    std::vector<std::string> words = words_of(lines_of(std::string_view(text).substr(at + 1)).front());
    std::optional<long long> n = Util::int_of_string(words.front());
    if (!n) throw Util::Failure(Util::format("[%s] is not a row number", words[0]));
    // Adding one to the largest value would overflow a signed integer, which is undefined.
    if (*n == std::numeric_limits<long long>::max())
      throw Util::Failure(Util::format("[%s] has no row after %d", table, *n));
    // With a last numbered line of "41 ABC DEF" the word is "41" and the result 42.
    return *n + 1;
  } catch (...) {
    Util::to_console_and_log("ERROR: cannot find line numbers in %s\n", table);
    throw;
  }
}

long long count_2da_columns(context& ctx, const std::string& table) {
  try {
    std::vector<std::string> lines = lines_of(load_named_resource(ctx, table));
    if (lines.size() < 6) throw Util::Failure(Util::format("[%s] has no sixth line", table));
    // The row's label is not a column: a sixth line "2 a b c" has four words and gives 3.
    return static_cast<long long>(words_of(lines[5]).size()) - 1;
  } catch (...) {
    Util::to_console_and_log("ERROR: cannot find col numbers in %s\n", table);
    throw;
  }
}

std::vector<tp_action> kit_actions(context& ctx, const tp_kit& kit, const kit_values& v) {
  std::vector<tp_action> actions;
  actions.push_back(append("CLASWEAP.2DA", kit.clasweap));
  // The two empty values stand for the table's first two lines, so the kit's own words begin at
  // the third.
  std::vector<std::string> proficiencies = {"", ""};
  for (std::string& w : words_of(kit.weapprof)) proficiencies.push_back(std::move(w));
  actions.push_back({Append_Col{"WEAPPROF.2DA", proficiencies, {}}});
  actions.push_back(append("ABCLASRQ.2DA", kit.abclasrq));
  actions.push_back(append("ABDCDSRQ.2DA", kit.abdcdsrq));
  actions.push_back(append("ABDCSCRQ.2DA", kit.abdcscrq));
  actions.push_back(append("ALIGNMNT.2DA", kit.alignmnt));
  actions.push_back(copy(kit.clab_file, "override/" + v.ability_file));
  actions.push_back(append("KITLIST.2DA", Util::format("%d  %s %d %d %d %s %d %s", v.row, kit.kit_name, v.lower,
                                                       v.mixed, v.help, v.ability_name, v.column, kit.kitlist_last)));
  if (v.has_luabbr) actions.push_back(append("LUABBR.2DA", Util::format("%s     %s", kit.kit_name, kit.luabbr)));
  // One value per line, as set_col demands: two empty ones, the kit's name on the third line, then
  // the items. The table must therefore have exactly three lines more than there are items.
  std::vector<std::string> items = {"", "", kit.kit_name};
  items.insert(items.end(), kit.stweap25_items.begin(), kit.stweap25_items.end());
  // Set_Col counts words from 0 with the row label as word 0. If WEAPPROF.2DA had 3 columns, they
  // are words 1 to 3 and the kit's new one is word 4, which is column + 1.
  actions.push_back({Set_Col{"25STWEAP.2DA", items, static_cast<int>(v.column + 1)}});
  actions.push_back(append("ABCLSMOD.2DA", kit.abclsmod));
  actions.push_back(append("DUALCLAS.2DA", kit.dualclas));
  for (const std::string& t : kit.kit_table_names) {
    std::string table = t + ".2DA";
    // The first number is the next row of this table, the second the kit's row in KITLIST.2DA:
    // after a last row 4, kit 12 gives "5  12". The table is read while the list is being built,
    // so one without a numbered line fails before any action has run.
    actions.push_back(append(table, Util::format("%d  %d", next_2da_row(ctx, table), v.row)));
  }
  return actions;
}

void add_kit(context& ctx, const tp_kit& kit, const action_runner& run) {
  Util::to_console_and_log("Adding %s Kit ...\n", kit.kit_name);
  // A kit already listed is skipped with a message, not a failure: the caller goes on, and the
  // variable named after the kit is not set here.
  if (kit_present(ctx, kit.kit_name)) {
    Util::to_console_and_log("\n\nERROR: Kit [%s] already present! Skipping!\n\n", kit.kit_name);
    return;
  }
  kit_values v;
  // For a clab_file "kits/abc.2da" the file is copied to override as ABC.2DA, and KITLIST.2DA
  // names it ABC, without the extension.
  v.ability_file = Util::upper(Util::base_name(kit.clab_file));
  v.ability_name = Util::split_name_ext(v.ability_file).first;
  v.lower = Dc::resolve_tlk_string(ctx.game, kit.lower).index;
  v.mixed = Dc::resolve_tlk_string(ctx.game, kit.mixed).index;
  v.help = Dc::resolve_tlk_string(ctx.game, kit.help).index;
  // Both numbers are those from before the kit is added; read after the actions, they would
  // already count its own row and column.
  v.row = next_2da_row(ctx, "KITLIST.2DA");
  v.column = count_2da_columns(ctx, "WEAPPROF.2DA");
  // Without the table the abbreviation's line alone would make one, headerless.
  v.has_luabbr = has_table(ctx, "LUABBR.2DA");
  std::vector<tp_action> actions = kit_actions(ctx, kit, v);
  {
    std::vector<std::string> missing = {"LUABBR.2DA", "25STWEAP.2DA"};
    // The component's own allowed names are added again because Allowed_missing replaces the list.
    missing.insert(missing.end(), ctx.record.allow_missing.begin(), ctx.record.allow_missing.end());
    Allowed_missing during(std::move(missing));
    for (const tp_action& a : actions) run(a);
  }
  // Reached only when no action threw; the variable then holds the kit's row number as text.
  Var::set_string(kit.kit_name, std::to_string(v.row));
  Util::to_console_and_log("Added %s Kit\n", kit.kit_name);
}

void add_music(context& ctx, const Add_Music& music, const action_runner& run) {
  Util::to_console_and_log("Adding %s Music ...\n", music.music_name);
  // Taken before the append, so the new line and the variable set at the end carry the same
  // number.
  long long row = next_2da_row(ctx, "SONGLIST.2DA");
  std::string file = Util::base_name(music.music_file);
  run(append("SONGLIST.2DA", Util::format("%d %s %s", row, music.music_name, file)));
  run(copy(music.music_file, "music/" + file));
  Var::set_string(music.music_name, std::to_string(row));
  Util::to_console_and_log("Added %s Music\n", music.music_name);
}

std::string set_column(const std::vector<std::string>& lines, const std::vector<std::string>& values, int column) {
  std::string out;
  // A negative column is taken as 0, the first word of each line.
  auto c = static_cast<std::size_t>(column < 0 ? 0 : column);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::vector<std::string> words = words_of(lines[i]);
    // A line too short for the column gets the value straight after its last word, with no filler
    // between: for column 4, a line of two words receives it as its third. Otherwise the word
    // there is replaced, also by an empty value, which leaves 20 blanks.
    if (words.size() <= c)
      words.push_back(values.at(i));
    else
      words[c] = values.at(i);
    // A word that fills its 20 characters gets a blank after it all the same,
    // or it would run into the next one.
    for (const std::string& w : words) out += w.size() < 20 ? Util::format("%-20s", w) : w + " ";
    // Lines end in CRLF whatever they ended in before, and the spacing between words is laid out
    // anew.
    out += "\r\n";
  }
  return out;
}

void set_col(context& ctx, const Set_Col& action) {
  Util::to_console_and_log("Setting game text column-wise ...\n");
  std::string contents = load_named_resource(ctx, action.resource);
  // An empty table is only logged, which lets a kit be added to a game without 25STWEAP.2DA, a
  // name add_kit allows to be missing.
  if (contents.empty()) {
    Util::to_log_or_console("[%s]: empty or does not exist\n", action.resource);
    return;
  }
  std::vector<std::string> lines = lines_of(contents);
  // Checked before anything is written; set_column takes a value for each line and would throw on
  // running out of them.
  if (lines.size() != action.values.size()) {
    Util::to_console_and_log(
        "Cannot set column-wise because there are %d lines in %s but I was only given %d things to append\n",
        lines.size(), action.resource, action.values.size());
    throw Util::Failure("cannot set column-wise to " + action.resource);
  }
  write_result("override/" + action.resource, set_column(lines, action.values, action.column), true);
  Util::to_log_or_console("Set text in [%s] column-wise\n", action.resource);
}

}  // namespace Tp
