// The loaded game: finding the game folder, the index and string tables loaded
// once, resource lookup the way the game does it (search folders and override,
// then the archives), the string tables changed on behalf of the compilers and
// the installer, and the listing of resources whose contents match a pattern.
// The effect reader of items, spells and effect files is in load_effects.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/output.h"
#include "game/biff.h"
#include "game/key.h"
#include "game/tlk.h"

namespace Load {

// One change to the string tables, kept so that it can be undone, written
// down, or done again on the tables as read from disk.
struct string_op {
  enum class kind { Set, Append, Truncate };
  kind what = kind::Set;
  bool female = false;  // dialogf rather than dialog
  // Set: the entry; Append: the new entry's number; Truncate: the new length.
  std::size_t index = 0;
  Tlk::tlk_string before;                // Set: the value it replaced
  Tlk::tlk_string after;                 // Set, Append: the value
  std::vector<Tlk::tlk_string> removed;  // Truncate: the entries cut off
  bool operator==(const string_op&) const = default;
};

struct game {
  Key::key key;
  std::string game_path;
  std::vector<std::string> cd_paths;
  std::vector<std::string> search_paths;
  // Archives opened so far, by resolved name; a cache, so lookups on a const game fill it.
  mutable std::unordered_map<std::string, Biff::biff> loaded_biffs;
  Tlk::tlk dialog;
  // The texts of `dialog` to their references, made by text_index on first
  // use (most jobs never look a text up), then kept up to date by the
  // changes below.
  mutable std::optional<Tlk::string_index> dialog_index;
  // Every change made through set_entry, append_strings and truncate_tables,
  // oldest first.
  std::vector<string_op> string_ops;
  // Entries a forced text (!N) set in this run: the index leaves them out,
  // so that no other text of the run is given their number.
  std::unordered_set<int> forced_entries;
  std::optional<Tlk::tlk> dialogf;
  std::string dialog_path;
  std::string dialogf_path;
  bool dialog_modified = false;
  bool dialogf_modified = false;
  bool is_iwd2 = false;
};

// Module state, set before loading.
struct State {
  std::vector<std::string> game_paths;  // default_game_paths() at start
  std::vector<std::string> search_path_list;
  std::optional<std::string> override_dialog_tlk;
  std::optional<std::string> override_dialogf_tlk;
  std::vector<std::string> allowed_missing;  // NAME.EXT in capitals
  bool skip_next_load_error = false;
  std::optional<game> current_game;
  std::optional<long long> biff_name_offset;
  State();
  void reset();
};
extern State state;

// The game-folder candidates: the current folder, the registered game folders
// (none on this platform, so "." each), and the built-in default.
std::vector<std::string> default_game_paths();
std::string directory_part(const std::string& candidate);

game load_game();
game load_null_game();
// The current game; a parse error "no game loaded" when there is none.
game& the_game();

// The index of the male table's texts, made now if it is not there yet.
const Tlk::string_index& text_index(const game& g);
// The entry, about to get a forced text, is found by no text of the run from
// now on: neither the one it holds nor the one it gets.
void leave_out_of_index(game& g, int ref);

// Hands the loaded game over to the process exit, which frees its memory at
// once: freeing big tables entry by entry took longer than the jobs.
void keep_until_exit();

struct loaded {
  std::string contents;
  std::string path;  // where the contents came from
};
loaded load_resource(const game& g, bool search, std::string_view name, std::string_view ext);
Biff::biff& get_biff(const game& g, const std::string& biff_name);
// Streams an archived resource to the output; gives the archive's path.
std::string copy_resource(const game& g, std::string_view name, std::string_view ext, Util::Out& out);

// The string tables as read again from disk: padded to equal lengths as at
// loading, changed since only by that padding; the text index made anew.
void replace_string_tables(game& g, Tlk::tlk male, std::optional<Tlk::tlk> female);
// The length the main table has after replace_string_tables of these tables.
std::size_t padded_length(const Tlk::tlk& male, const std::optional<Tlk::tlk>& female);

void set_string(game& g, long long ref, const Tlk::tlk_string& male, const Tlk::tlk_string& female);
// Appends the queued texts (the j-th becomes reference L + j) and empties the queue.
void append_strings(game& g, std::vector<Tlk::local_string>& queue);
// One entry of one table changed, in range; the change recorded.
void set_entry(game& g, bool female, std::size_t index, Tlk::tlk_string value);
// Both tables cut to a length no longer than theirs; the change recorded.
void truncate_tables(game& g, std::size_t length);
// A recorded change made again (on tables read anew); it is recorded again.
// Fails when it does not fit the tables.
void apply_string_op(game& g, const string_op& op);
// The changes recorded after the first `kept` undone, newest first, and forgotten.
void undo_string_ops(game& g, std::size_t kept);

// Lists the resources of the given types whose contents match one of the patterns.
void search_resources(const game& g, Util::Out& out, const std::vector<std::string>& exts,
                      const std::vector<std::string>& patterns);

}  // namespace Load
