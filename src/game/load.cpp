// The loaded game: finding and loading it, resource lookup, changes to its
// string tables.
#include "game/load.h"

#include <algorithm>

#include "base/arch_paths.h"
#include "base/error.h"
#include "base/files.h"
#include "base/format.h"
#include "base/output.h"
#include "base/parse_context.h"
#include "base/regex.h"
#include "base/stats.h"
#include "game/xor.h"

namespace Load {

// Builds a game from its folder, index and string tables, and serves its resources and strings
// from then on. load_game tries the folders in the shared state, and load_resource looks in the
// search folders before the archives, which get_biff opens on first use and keeps. Changes to
// strings go through a few functions that keep three things in step: the tables, the index from
// text to string number if it has been made, and a log of operations. undo_string_ops runs that
// log backwards, so a change made around these functions can make an undo restore the wrong
// entries.
State::State() : game_paths(default_game_paths()) {}

// Replaces every setting at once and drops the current game, so references obtained from the_game
// end here.
void State::reset() { *this = State(); }

State state;

namespace {

// An empty file counts as absent, so searches go on to the next candidate.
bool present(const std::string& path) { return Util::file_length(path) > 0; }

std::string resource_file(std::string_view name, std::string_view ext) {
  std::string f(name);
  f += '.';
  f.append(ext);
  return f;
}

Tlk::tlk read_tlk(const std::string& path) { return Tlk::load_tlk_file(path); }


// The first candidate folder that holds chitin.key, with the index loaded.
std::pair<std::string, Key::key> find_key() {
  for (const std::string& dir : state.game_paths) {
    std::string path = dir + "/chitin.key";
    // The first folder with an index wins. If that index turns out to be damaged, loading fails
    // and the later folders are not tried.
    if (present(path)) return {dir, Key::load_key(path, Util::read_whole_file(path))};
  }
  Util::to_console_and_log("\nERROR: Unable to find CHITIN.KEY in:\n");
  for (const std::string& dir : state.game_paths) Util::to_console_and_log("\t%s\n", dir);
  throw Util::Failure("Unable to find CHITIN.KEY: run me in an Infinity Engine game directory");
}

// What the pattern "CD[0-9]+.*=\\([^\r\n]*\\)" takes from one line (no line
// feed): the text after the line's last "=" up to a carriage return, when "CD"
// and a digit come before that "=". Found in one pass, so that long lines full
// of "CD1" cost no more than short ones; every match on a line names the same
// folders, so they are taken once.
std::optional<std::string_view> cd_folders_of_line(std::string_view line) {
  std::size_t eq = line.rfind('=');
  if (eq == std::string_view::npos) return std::nullopt;
  // The bound p + 3 <= eq keeps the digit at p + 2 in front of the "=". In "CD1:=C:\a;D:\b" p is 0
  // and eq is 4, so the text after the "=" is returned; in "CD=1" eq is 2 and the match is
  // refused.
  for (std::size_t p = line.find("CD"); p != std::string_view::npos && p + 3 <= eq; p = line.find("CD", p + 1)) {
    if (line[p + 2] < '0' || line[p + 2] > '9') continue;
    std::string_view rest = line.substr(eq + 1);
    return rest.substr(0, rest.find('\r'));
  }
  return std::nullopt;
}

// Every "CDn...=paths" line of the folder's INI files; the last path found comes first.
std::vector<std::string> cd_paths_of(const std::string& dir) {
  // If the folder cannot be listed, the six usual subfolders CD1 to CD6 are assumed.
  auto names = Arch::list_directory(dir);
  if (!names) {
    std::vector<std::string> fallback;
    for (int i = 1; i <= 6; ++i) fallback.push_back(dir + "/CD" + std::to_string(i));
    return fallback;
  }
  Regex::Pattern separator = Regex::compile(";");
  std::vector<std::string> cds;
  for (const std::string& name : *names) {
    std::string path = dir + "/" + name;
    if (Util::upper(Util::split_name_ext(name).second) != "INI" || !present(path) || Util::names_a_directory(path))
      continue;
    std::string text;
    try {
      text = Util::read_whole_file(path);
    } catch (const std::exception&) {
      continue;  // already reported; an unreadable INI names no CD folder
    }
    // A view into text, which must stay alive and unchanged while the lines are taken from it.
    std::string_view rest = text;
    while (!rest.empty()) {
      // The last line may lack a line feed; its end is then the end of the text.
      std::size_t end = std::min(rest.find('\n'), rest.size());
      if (auto folders = cd_folders_of_line(rest.substr(0, end))) {
        for (std::string& piece : Regex::split(separator, *folders)) {
          Util::to_log_only("Possible CD Path: [%s]\n", piece);
          cds.push_back(std::move(piece));
        }
      }
      // Skips the line feed too, but no further than the end, since removing more than is left is
      // undefined. For "a\nb" the first round removes 2 characters and the second min(2, 1) = 1.
      rest.remove_prefix(std::min(end + 1, rest.size()));
    }
  }
  std::reverse(cds.begin(), cds.end());  // the last found first
  return cds;
}

// Extends the shorter table by copies of the longer one's last entries.
void pad_from(Tlk::tlk& shorter, const Tlk::tlk& longer) {
  shorter.reserve(longer.size());
  // Entries are copied at the same number, so a string number valid in one table becomes valid in
  // the other.
  for (std::size_t i = shorter.size(); i < longer.size(); ++i) shorter.push_back(longer[i]);
}

// Brings both tables to one length, which string numbers shared by the two rely on. It does not
// touch the text index, so it must run before the index is made or be followed by dropping it.
void pad_tables(game& g) {
  if (!g.dialogf) return;
  Tlk::tlk& male = g.dialog;
  Tlk::tlk& female = *g.dialogf;
  if (female.size() > male.size()) {
    // Taken before padding, as the difference is 0 afterwards. With 100 male and 103 female
    // entries k is 3, and entries 100 to 102 are copied.
    std::size_t k = female.size() - male.size();
    pad_from(male, female);
    Util::to_console_and_log("*** %s has %d too few entries, padding.\n", g.dialog_path, k);
    g.dialog_modified = true;
  } else if (male.size() > female.size()) {
    std::size_t k = male.size() - female.size();
    pad_from(female, male);
    Util::to_console_and_log("*** %s has %d too few entries, padding.\n", g.dialogf_path, k);
    g.dialogf_modified = true;
  }
}

// A path rather than a resource name: absolute, with a drive, or relative to "." or "..".
bool is_plain_name(std::string_view n) {
  // True means the name is to be looked up, false that it is opened directly as a path. A name
  // such as "sub/x" still counts as plain and is tried below each search folder.
  if (!n.empty() && (n[0] == '/' || n[0] == '\\')) return false;
  if (n.size() > 1 && n[1] == ':') return false;
  for (std::string_view prefix : {"./", ".\\", "../", "..\\"})
    if (n.substr(0, prefix.size()) == prefix) return false;
  return true;
}

bool allowed_to_miss(const std::string& file) {
  std::string up = Util::upper(file);
  // Entries of allowed_missing must be in capitals to match.
  return std::find(state.allowed_missing.begin(), state.allowed_missing.end(), up) != state.allowed_missing.end();
}

// From the index: the archive's entry, or nothing when the index does not list it.
std::optional<loaded> from_archive(const game& g, std::string_view name, std::string_view ext) {
  // The archive is opened only once the index is known to list the resource.
  auto r = Key::resolve_resource(g.key, name, ext);
  if (!r) return std::nullopt;
  Biff::biff& b = get_biff(g, r->biff_name);
  // Tilesets are stored 1-based and extracted 0-based. The index is widened to a signed type
  // before subtracting, so a stored 0 gives -1 and not a huge unsigned number.
  std::string contents = ext == "TIS" ? Biff::extract_tileset(b, static_cast<long long>(r->tileset_index) - 1)
                                      : Biff::extract_file(b, r->file_index);
  return loaded{std::move(contents), g.game_path + "/" + r->biff_name};
}

// The order of the steps decides which copy wins: a direct path, the search folders, the archives,
// the permission to be missing, and last a file in the current folder. Each step returns at once
// when it succeeds.
loaded find_resource(const game& g, bool search, std::string_view name, std::string_view ext, bool skip_error) {
  std::string file = resource_file(name, ext);
  if (!is_plain_name(name)) return {Util::read_whole_file(file), file};
  if (search) {
    for (const std::string& dir : g.search_paths) {
      std::string path = dir + "/" + file;
      if (present(path)) return {Util::read_whole_file(path), path};
    }
  }
  if (auto found = from_archive(g, name, ext)) return std::move(*found);
  // Comes before the look in the current folder, so a file allowed to be missing gives empty
  // contents even if it lies there.
  if (allowed_to_miss(file)) return {"", "(resource not found)"};
  if (present(file)) return {Util::read_whole_file(file), file};
  // skip_error silences the messages alone; the exception is thrown either way.
  if (!skip_error) {
    Util::to_console_and_log("\nERROR locating resource:\n");
    Util::to_console_and_log("Resource [%s.%s] not found in KEY file:\n\t[%s]\n", name, ext,
                             g.game_path + "/chitin.key");
  }
  throw Util::Failure("resource [" + file + "] not found");
}

}  // namespace

std::string directory_part(const std::string& candidate) {
  if (candidate == ".") return candidate;
  std::size_t cut = candidate.find_last_of("/\\:");
  if (cut == std::string::npos) return ".";
  // Must precede the next line, which reads the character before the cut.
  if (cut == 0) return "\\";
  // A drive keeps its separator, because "C:" and "C:\" are different folders. "C:\setup.exe" is
  // cut at 2, has the colon at 1 and gives "C:\", while "C:\Games\x" gives "C:\Games".
  bool colon = candidate[cut] == ':' || candidate[cut - 1] == ':';
  return candidate.substr(0, colon ? cut + 1 : cut);
}

std::vector<std::string> default_game_paths() {
  // BG2Main.Exe, BGMain.Exe, IDMain.Exe, IWD2.Exe, Torment.Exe: no registry here.
  std::vector<std::string> paths = {".", ".", ".", ".", ".", "."};
  paths.push_back(directory_part("C:\\Program Files\\Black Isle\\BGII - SoA\\"));
  return paths;
}

game load_game() {
  game g;
  auto [dir, key] = find_key();
  g.key = std::move(key);
  g.game_path = dir;

  // An override replaces the path entirely; the game folder's own table is then not considered.
  g.dialog_path = state.override_dialog_tlk.value_or(dir + "/dialog.tlk");
  if (!present(g.dialog_path)) {
    Util::to_console_and_log("\nERROR: Unable to find DIALOG.TLK in:\n\t%s\n", g.dialog_path);
    Util::to_console_and_log("\nPlease run this program in your Infinity Engine game directory.\n");
    throw Util::Failure("Unable to find DIALOG.TLK");
  }
  g.dialog = read_tlk(g.dialog_path);

  g.cd_paths = cd_paths_of(dir);

  std::string female = state.override_dialogf_tlk.value_or(dir + "/dialogf.tlk");
  // The female table is optional: without it dialogf stays empty, and later changes apply to the
  // male table alone.
  if (present(female)) {
    g.dialogf = read_tlk(female);
    g.dialogf_path = female;
  } else {
    g.dialogf_path = "(none)";
  }

  // The kind of game is told by a resource the index lists. A loose file of that name in the
  // override folder does not count.
  g.is_iwd2 = Key::find_resource(g.key, "SUBRACE", "IDS") != nullptr;
  // Folders are searched in list order, so the configured ones take precedence over the override
  // folder.
  g.search_paths = state.search_path_list;
  g.search_paths.push_back(dir + "/override");
  // Needs both tables read, and comes before anything can ask for the text index.
  pad_tables(g);
  return g;
}

// A game without an index: archive lookups find nothing, so resources come from the search
// folders, from direct paths or from the current folder.
game load_null_game() {
  game g;
  g.game_path = " -- NO GAME -- ";
  g.search_paths = state.search_path_list;
  if (state.override_dialog_tlk) {
    g.dialog = read_tlk(*state.override_dialog_tlk);
    g.dialog_path = *state.override_dialog_tlk;
  } else {
    g.dialog_path = " -- NO DIALOG.TLK -- ";
  }
  g.dialogf_path = " -- NO DIALOGF.TLK -- ";
  return g;
}

game& the_game() {
  if (!state.current_game) Util::report_grammar_problem("no game loaded");
  return *state.current_game;
}

namespace {

// The entry's text is found through the index, made already: not a forced one.
void index_entry(const game& g, std::string_view text, std::size_t i) {
  // Without an index there is nothing to update; text_index will read the table as it then stands.
  if (!g.dialog_index) return;
  if (!g.forced_entries.empty() && g.forced_entries.count(static_cast<int>(i))) return;
  g.dialog_index->add(text, static_cast<int>(i));
}

}  // namespace

// Made on first use, as a full pass over the table is wasted if no text is ever searched. It
// covers the male table only, which is why the changing functions test for !female before touching
// it.
const Tlk::string_index& text_index(const game& g) {
  if (!g.dialog_index) {
    // The empty index must exist before the loop, because index_entry does nothing without one.
    g.dialog_index.emplace().reserve(g.dialog.size());
    for (std::size_t i = 0; i < g.dialog.size(); ++i) index_entry(g, g.dialog.view(i).text, i);
  }
  return *g.dialog_index;
}

void leave_out_of_index(game& g, int ref) {
  // Remembered even when no index exists yet, so that building it later, or setting the entry
  // again, leaves this number out.
  g.forced_entries.insert(ref);
  if (g.dialog_index) g.dialog_index->remove(g.dialog.view(static_cast<std::size_t>(ref)).text, ref);
}

// Parks the current game where its destructor does not run, at exit or earlier, and leaves the
// state without a game.
void keep_until_exit() {
  if (!state.current_game) return;
  // Still reachable through this pointer, so leak checkers do not report it.
  static auto* kept = new std::vector<game>;
  kept->push_back(std::move(*state.current_game));
  // Moving from the game leaves a hollow one behind, which the_game would still hand out without
  // this.
  state.current_game.reset();
}

loaded load_resource(const game& g, bool search, std::string_view name, std::string_view ext) {
  bool skip_error = state.skip_next_load_error;
  // The flag holds for one load. It is cleared before the search, so an exception cannot carry it
  // over to the next load.
  state.skip_next_load_error = false;
  loaded r = find_resource(g, search, name, ext, skip_error);
  // Applies to these two text types wherever they were found, and only when the extension is given
  // in capitals.
  if ((ext == "IDS" || ext == "2DA") && Xor::is_encrypted(r.contents)) r.contents = Xor::decrypt(r.contents);
  return r;
}

Biff::biff& get_biff(const game& g, const std::string& biff_name) {
  auto it = g.loaded_biffs.find(biff_name);
  if (it != g.loaded_biffs.end()) return it->second;
  std::optional<std::string> path;
  // CD folders come before the game folder, in the order cd_paths_of gave them, and the first hit
  // ends the search.
  for (const std::string& cd : g.cd_paths) {
    std::string candidate = cd + "/" + biff_name;
    Util::to_log_only("BIFF may be in hard-drive CD-path [%s]\n", candidate);
    if (present(candidate)) {
      path = candidate;
      break;
    }
  }
  // If loading fails, nothing has been added to the cache, and the next request tries again.
  Biff::biff b = Biff::load_biff(path.value_or(g.game_path + "/" + biff_name));
  return g.loaded_biffs.emplace(biff_name, std::move(b)).first->second;
}

// Goes to the archives alone: search folders are not consulted and nothing is decrypted, unlike in
// load_resource.
std::string copy_resource(const game& g, std::string_view name, std::string_view ext, Util::Out& out) {
  auto r = Key::resolve_resource(g.key, name, ext);
  if (!r) throw Util::Failure("resource [" + resource_file(name, ext) + "] not found");
  Biff::biff& b = get_biff(g, r->biff_name);
  bool tileset = ext == "TIS";
  Biff::copy_resource(b, tileset ? static_cast<long long>(r->tileset_index) - 1 : r->file_index, out, tileset);
  return g.game_path + "/" + r->biff_name;
}

void replace_string_tables(game& g, Tlk::tlk male, std::optional<Tlk::tlk> female) {
  g.dialog = std::move(male);
  g.dialogf = std::move(female);
  // The flags are cleared before padding, which sets them again for a table it had to extend.
  g.dialog_modified = false;
  g.dialogf_modified = false;
  pad_tables(g);
  // The old index describes texts that are gone; the next text_index call makes a new one.
  g.dialog_index.reset();
}

// The length pad_tables would bring the pair to, found without changing either table.
std::size_t padded_length(const Tlk::tlk& male, const std::optional<Tlk::tlk>& female) {
  return female ? std::max(male.size(), female->size()) : male.size();
}

void set_string(game& g, long long ref, const Tlk::tlk_string& male, const Tlk::tlk_string& female) {
  if (ref < 0 || static_cast<unsigned long long>(ref) >= g.dialog.size()) {
    Util::to_console_and_log("SET_STRING %d out of range 0 -- %d\n", ref, g.dialog.size());
    throw Util::Failure("SET_STRING out of range");
  }
  auto r = static_cast<std::size_t>(ref);
  set_entry(g, false, r, male);
  // Each table's change is logged separately, so one call can add two operations. Code that counts
  // operations for an undo should remember the log's size beforehand.
  if (g.dialogf && r < g.dialogf->size()) set_entry(g, true, r, female);
}

namespace {

Tlk::tlk& table_of(game& g, bool female) {
  if (!female) return g.dialog;
  if (!g.dialogf) throw Util::Failure("no DIALOGF.TLK to change");
  return *g.dialogf;
}

void mark_modified(game& g, bool female) {
  if (female)
    g.dialogf_modified = true;
  else
    g.dialog_modified = true;
}

// Appends one entry to one table, the index following.
void push_entry(game& g, bool female, Tlk::tlk_string value) {
  Tlk::tlk& table = table_of(g, female);
  // Must precede the push: the table's size is still the new entry's number, and the text has not
  // been moved away yet.
  if (!female) index_entry(g, value.text, table.size());
  table.push_back(std::move(value));
  mark_modified(g, female);
}

}  // namespace

void set_entry(game& g, bool female, std::size_t index, Tlk::tlk_string value) {
  Tlk::tlk& table = table_of(g, female);
  if (index >= table.size()) throw Util::Failure(Util::format("string %d out of range", index));
  string_op op;
  op.what = string_op::kind::Set;
  op.female = female;
  op.index = index;
  // The old entry is kept both for undo and because the index needs the old text to remove it.
  op.before = table[index];
  op.after = std::move(value);
  if (!female && g.dialog_index) {
    g.dialog_index->remove(op.before.text, static_cast<int>(index));
    index_entry(g, op.after.text, index);
  }
  // Copied, not moved, since the log keeps the new value for apply_string_op.
  table[index] = op.after;
  mark_modified(g, female);
  g.string_ops.push_back(std::move(op));
}

void truncate_tables(game& g, std::size_t length) {
  for (bool female : {false, true}) {
    if (female && !g.dialogf) continue;
    Tlk::tlk& table = table_of(g, female);
    // A table already short enough is left alone and gets no log entry.
    if (length >= table.size()) continue;
    string_op op;
    op.what = string_op::kind::Truncate;
    op.female = female;
    op.index = length;
    for (std::size_t i = length; i < table.size(); ++i) {
      // Kept in ascending order, so that undo can simply append them again.
      op.removed.push_back(table[i]);
      if (!female && g.dialog_index) g.dialog_index->remove(table[i].text, static_cast<int>(i));
    }
    table.resize(length);
    mark_modified(g, female);
    g.string_ops.push_back(std::move(op));
  }
}

// Performs a recorded operation anew and logs it, so the result can be undone like the first time.
void apply_string_op(game& g, const string_op& op) {
  Tlk::tlk& table = table_of(g, op.female);
  switch (op.what) {
    case string_op::kind::Set: set_entry(g, op.female, op.index, op.after); return;
    case string_op::kind::Append: {
      // An append is valid only at its recorded number; elsewhere, references to that string
      // number would find another text.
      if (op.index != table.size())
        throw Util::Failure(
            Util::format("string %d cannot be appended to a table of %d entries", op.index, table.size()));
      push_entry(g, op.female, op.after);
      string_op done = op;
      g.string_ops.push_back(std::move(done));
      return;
    }
    case string_op::kind::Truncate: {
      if (op.index > table.size())
        throw Util::Failure(Util::format("a table of %d entries cannot be cut to %d", table.size(), op.index));
      string_op done = op;
      // The removed entries are collected from the table as it is now, so undo restores what this
      // cut really took away.
      done.removed.clear();
      for (std::size_t i = op.index; i < table.size(); ++i) {
        done.removed.push_back(table[i]);
        if (!op.female && g.dialog_index) g.dialog_index->remove(table[i].text, static_cast<int>(i));
      }
      table.resize(op.index);
      mark_modified(g, op.female);
      g.string_ops.push_back(std::move(done));
      return;
    }
  }
}

// Undoes the newest operations until kept remain; kept is the log's size at the point to return
// to. The reverse order matters, as each step expects the table just as its operation left it. The
// modified flags stay set.
void undo_string_ops(game& g, std::size_t kept) {
  while (g.string_ops.size() > kept) {
    string_op op = std::move(g.string_ops.back());
    g.string_ops.pop_back();
    Tlk::tlk& table = table_of(g, op.female);
    switch (op.what) {
      case string_op::kind::Set:
        if (!op.female && g.dialog_index) {
          // The index is changed while the table still holds the text to be removed.
          g.dialog_index->remove(table[op.index].text, static_cast<int>(op.index));
          index_entry(g, op.before.text, op.index);
        }
        table[op.index] = std::move(op.before);
        break;
      case string_op::kind::Append:
        if (!op.female && g.dialog_index) g.dialog_index->remove(table[op.index].text, static_cast<int>(op.index));
        // Later operations are undone already, so the appended entry is the last one and cutting
        // to its number removes just that.
        table.resize(op.index);
        break;
      case string_op::kind::Truncate:
        // A cut from 10 entries to 7 saved three, which return to 7, 8 and 9; push_entry also puts
        // them back into the index.
        for (Tlk::tlk_string& e : op.removed) push_entry(g, op.female, std::move(e));
        break;
    }
  }
}

// Adds the queued strings to the end of the tables in queue order and empties the queue.
void append_strings(game& g, std::vector<Tlk::local_string>& queue) {
  Stats::timed("add strings to TLK", [&] {
    std::size_t characters = 0;
    for (const Tlk::local_string& ls : queue) characters += ls.male.size();
    Util::to_log_or_console("%d characters, %d entries added to DIALOG.TLK\n", characters, queue.size());
    g.dialog.reserve(g.dialog.size() + queue.size());
    if (g.dialogf) g.dialogf->reserve(g.dialogf->size() + queue.size());
    for (const Tlk::local_string& ls : queue) {
      auto [m, f] = Tlk::make_tlk_strings(ls);
      for (bool female : {false, true}) {
        if (female && !g.dialogf) continue;
        string_op op;
        op.what = string_op::kind::Append;
        op.female = female;
        // Read before the push, so it is the number the new entry gets.
        op.index = table_of(g, female).size();
        // NOLINTNEXTLINE(bugprone-use-after-move): each is moved on its own pass
        op.after = female ? std::move(f) : std::move(m);
        // The table gets a copy, because op.after must keep the value for the log.
        push_entry(g, female, op.after);
        g.string_ops.push_back(std::move(op));
      }
    }
    queue.clear();
    g.dialog_modified = true;
  });
}

}  // namespace Load
