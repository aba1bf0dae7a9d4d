// What components do to the string tables: each component's own record of
// its changes (kept with its backup set, so that uninstalling it undoes them
// and only them), and the run's record of the changes that have not reached
// the tables on disk yet (Tarko.strings), from which the next run redoes them
// when this one is killed. The tables themselves are written once, when a TP2
// file is done.
//
// The rules: the entries a component appended keep their numbers while it
// stays installed; uninstalling it puts back an entry it changed in place only
// where the entry still holds what it set, and cuts the table back to where it
// was before the component only when the component's entries are the last
// ones and the table has the length the component left. A component removed
// for the time being keeps its texts in the tables, so that its installation
// again finds them and its files get the numbers they had.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/load.h"
#include "game/tlk.h"
#include "install/tp_context.h"

namespace Tp {

// One entry a component changed in place: what it was and what it set.
struct entry_change {
  bool female = false;
  std::size_t index = 0;
  Tlk::tlk_string before, after;
  bool operator==(const entry_change&) const = default;
};

struct string_record {
  // The entries the component appended, [from, to), oldest first.
  std::vector<std::pair<std::size_t, std::size_t>> appended;
  std::vector<entry_change> changed;  // one per entry, in the order first changed
  bool empty() const { return appended.empty() && changed.empty(); }
  bool operator==(const string_record&) const = default;
};

// The record of the changes made since the first `from` of the game's
// recorded changes, the tables then having `length` entries; the entries set
// by the changes in `others` ([from, to) each) are not the record's.
string_record record_of(const std::vector<Load::string_op>& ops, std::size_t from, std::size_t length,
                        const std::vector<std::pair<std::size_t, std::size_t>>& others = {});
// A component installed again after a removal for the time being: what it
// changed before counts from its first value, what it appended before stays
// its own.
string_record merged(const string_record& earlier, const string_record& now);
// Undoes a component's changes by the rules above; entries it cannot cut yet
// are remembered (Strings_log_state::uncut).
void undo_strings(Load::game& game, const string_record& record);

// The lines of a record, and back (fields as split by the caller).
std::string string_record_lines(const string_record& record);
// A line's fields when they belong to a string record: true when taken.
bool parse_string_record_line(const std::vector<std::string>& fields, string_record& record);

// The five fields of an entry, and back.
std::vector<std::string> entry_fields(const Tlk::tlk_string& e);
std::optional<Tlk::tlk_string> entry_of(const std::vector<std::string>& fields, std::size_t at);

inline constexpr const char* strings_log_name = "Tarko.strings";

// The output tables of the run, as the driver names them.
struct string_outputs {
  std::optional<std::string> male, female;
};

struct Strings_log_state {
  Load::game* game = nullptr;  // whose tables are logged
  bool active = false;         // the run writes string tables: changes are logged
  bool file_started = false;   // Tarko.strings has its header on disk
  std::size_t batches = 0;     // batches written to the file
  std::size_t ops_logged = 0;  // the game's changes the batches cover
  long long bytes = 0;         // the file's length after the last batch
  string_outputs outputs;
  // Entries appended by components removed for good that were not the last
  // ones then, [from, to): cut once later cuts make them the last. Forgotten
  // when a component installs, which may find its texts among them.
  std::vector<std::pair<std::size_t, std::size_t>> uncut;
  Load::game* game_or_none() const { return game; }
  void reset() { *this = Strings_log_state(); }
};
extern Strings_log_state strings_log;

// The start of an installation run: the tables on disk made to hold what
// the game holds in memory (written now when an earlier job of the run
// changed them, or the run writes them elsewhere), the changes recorded so
// far forgotten.
void begin_strings_log(Load::game& game, const hooks& driver);
// The game's changes since the last batch written as one more batch, not
// synced (the caller's commit syncs it); gives the number of batches.
std::size_t log_string_changes(Load::game& game);
// Where the log stands, and back there: the batches written since are cut
// off, for a step that did not commit.
struct strings_mark {
  std::size_t batches = 0, ops_logged = 0;
  long long bytes = 0;
};
strings_mark mark_strings_log();
void back_to(const strings_mark& mark);
// The tables written whole to their outputs, each synced.
void save_string_tables(Load::game& game);
// Removes Tarko.strings once the journal no longer counts on it.
void remove_strings_log();
// Recovery: the first `batches` batches of Tarko.strings done again on each
// output table that does not hold them yet, the tables written and read
// into the game. A damaged or missing file fails, naming it, before anything
// changes.
void redo_string_changes(Load::game& game, std::size_t batches);
// Recovery's check before it changes anything.
void check_strings_log(std::size_t batches);

// The string record a component removed for the time being keeps until it
// is installed again (or removed for good), beside its backup set.
std::string kept_strings_name(const std::string& folder, int component);
void keep_strings(const std::string& folder, int component, const string_record& record);
std::optional<string_record> kept_strings(const std::string& folder, int component);
void drop_kept_strings(const std::string& folder, int component);

}  // namespace Tp
