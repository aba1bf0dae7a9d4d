// Components' string records and the run's record of unsaved changes.
//
// Tarko.strings:
//   TARKO STRINGS 1
//   TABLE <M|F> <path> <size> <digest>     each output table as it was on disk
//   BATCH <k>                              k = 1, 2, ...
//   SET <M|F> <index> <5 fields>           an entry changed
//   APPEND <M|F> <index> <5 fields>        an entry appended
//   CUT <M|F> <length>                     a table cut back
//   DONE <k>
// The journal counts the batches that belong to committed steps; a batch
// after those is a step that did not commit, and is not done again.
#include "install/tp_strings.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <map>

#include "base/arch_files.h"
#include "base/arch_paths.h"
#include "base/error.h"
#include "base/files.h"
#include "base/format.h"
#include "base/md5.h"
#include "base/output.h"
#include "base/output_file.h"
#include "install/tp_record.h"
#include "strings/dc.h"

namespace Tp {

Strings_log_state strings_log;

namespace {

// Parsing into an unsigned type makes from_chars refuse a minus sign. The end check refuses
// trailing characters, so "7 " gives nothing.
std::optional<std::size_t> count_of(const std::string& field) {
  std::size_t value = 0;
  auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (ec != std::errc() || end != field.data() + field.size()) return std::nullopt;
  return value;
}

// The outer optional is the validity of the field and the inner bool the table, so callers must
// test it before dereferencing: a valid "M" holds false.
std::optional<bool> table_of(const std::string& field) {
  if (field == "M") return false;
  if (field == "F") return true;
  return std::nullopt;
}

const char* table_field(bool female) { return female ? "F" : "M"; }

}  // namespace

// The order here is the one entry_of reads back: the numbers stand at offsets 0, 2 and 3, the
// sound name at 1 and the text at 4.
std::vector<std::string> entry_fields(const Tlk::tlk_string& e) {
  return {std::to_string(e.flags), e.sound_name, std::to_string(e.volume), std::to_string(e.pitch), e.text};
}

std::optional<Tlk::tlk_string> entry_of(const std::vector<std::string>& fields, std::size_t at) {
  // Five fields must be left from at onwards. Any fields after them are ignored, so one line can
  // hold two entries, read at 3 and at 8.
  if (at + 5 > fields.size()) return std::nullopt;
  Tlk::tlk_string e;
  // The generic out parameter lets each number be parsed in its member's own type, so a value too
  // large for that type is refused instead of being cut down.
  auto whole = [](const std::string& f, auto& out) {
    auto [end, ec] = std::from_chars(f.data(), f.data() + f.size(), out);
    return ec == std::errc() && end == f.data() + f.size();
  };
  if (!whole(fields[at], e.flags) || !whole(fields[at + 2], e.volume) || !whole(fields[at + 3], e.pitch))
    return std::nullopt;
  e.sound_name = fields[at + 1];
  e.text = fields[at + 4];
  return e;
}

// ---------------------------------------------------------------------------
// Components' records

string_record record_of(const std::vector<Load::string_op>& ops, std::size_t from, std::size_t length,
                        const std::vector<std::pair<std::size_t, std::size_t>>& others) {
  // Ranges in others are half-open: the first index belongs to the range, the second does not.
  auto theirs = [&](std::size_t i) {
    return std::any_of(others.begin(), others.end(), [&](const auto& r) { return i >= r.first && i < r.second; });
  };
  string_record record;
  // The shortest the tables became: what lies above it was appended since.
  std::size_t lowest = length, now = length;
  for (std::size_t i = from; i < ops.size(); ++i) {
    const Load::string_op& op = ops[i];
    // Only the operations on the first table are followed, and the resulting range stands for
    // both. undo_strings accordingly cuts only when both tables end at the same length.
    if (op.female) continue;
    // An Append carries the index of the new entry, so the length is one more. A Truncate carries
    // the new length itself.
    if (op.what == Load::string_op::kind::Append) now = op.index + 1;
    if (op.what == Load::string_op::kind::Truncate) now = op.index;
    lowest = std::min(lowest, now);
  }
  // Starting from 100 entries, a cut to 95 followed by appends up to index 101 gives lowest 95 and
  // now 102, recorded as 95 to 102. Without any append the two are equal and no range is recorded.
  if (now > lowest) record.appended.emplace_back(lowest, now);
  // Maps a table and index to its place in record.changed, so repeated sets of one entry share a
  // single record while the list keeps the order of first change.
  std::map<std::pair<bool, std::size_t>, std::size_t> place;
  for (std::size_t i = from; i < ops.size(); ++i) {
    const Load::string_op& op = ops[i];
    // Sets inside the appended range are left out, as undoing the append removes those entries
    // altogether. Sets inside the ranges of others are left out as well.
    if (op.what != Load::string_op::kind::Set || (now > lowest && op.index >= lowest) || theirs(i)) continue;
    auto key = std::make_pair(op.female, op.index);
    auto it = place.find(key);
    if (it == place.end()) {
      place.emplace(key, record.changed.size());
      record.changed.push_back({op.female, op.index, op.before, op.after});
    } else {
      // Only after moves on; before stays the state ahead of the first set. A to B and then B to C
      // is recorded as A to C.
      record.changed[it->second].after = op.after;
    }
  }
  // An entry that ended where it began needs no undoing. This has to wait until all operations are
  // seen, since a later set may restore the first value.
  std::erase_if(record.changed, [](const entry_change& c) { return c.before == c.after; });
  return record;
}

// Joins two records as if one component had done both in turn: an entry in both keeps the earlier
// before and takes the later after. The appended ranges are strung together, earlier ones first,
// which is the order undo_strings walks backwards.
string_record merged(const string_record& earlier, const string_record& now) {
  string_record out = earlier;
  out.appended.insert(out.appended.end(), now.appended.begin(), now.appended.end());
  for (const entry_change& c : now.changed) {
    auto it = std::find_if(out.changed.begin(), out.changed.end(),
                           [&](const entry_change& e) { return e.female == c.female && e.index == c.index; });
    if (it == out.changed.end())
      out.changed.push_back(c);
    else
      it->after = c.after;
  }
  // A pair may cancel out only once joined: A to B earlier and B to A now leaves nothing to
  // record.
  std::erase_if(out.changed, [](const entry_change& c) { return c.before == c.after; });
  return out;
}

void undo_strings(Load::game& game, const string_record& record) {
  for (auto c = record.changed.rbegin(); c != record.changed.rend(); ++c) {
    const Tlk::tlk* table = c->female ? (game.dialogf ? &*game.dialogf : nullptr) : &game.dialog;
    // An entry is restored only while it still holds what this record left there. If something has
    // changed it since, or the table is gone or shorter, it stays as it is.
    if (!table || c->index >= table->size() || (*table)[c->index] != c->after) continue;
    // Going through set_entry keeps the change among the game's string operations, so that it can
    // be logged like any other.
    Load::set_entry(game, c->female, c->index, c->before);
  }
  // Texts queued already have their numbers after the table's end.
  if (!Dc::strings.strings_to_add.empty()) return;
  // Both tables, where there are two, must end exactly at the range's end. Otherwise a cut would
  // also remove entries that belong to someone else.
  auto last = [&](std::size_t end) {
    return game.dialog.size() == end && (!game.dialogf || game.dialogf->size() == end);
  };
  bool cut = false;
  for (auto r = record.appended.rbegin(); r != record.appended.rend(); ++r) {
    if (!last(r->second)) {
      // This range and the ones before it are put aside, since a range that is not last blocks
      // those below it. They are kept for a later cut that makes them the last.
      strings_log.uncut.insert(strings_log.uncut.end(), r, record.appended.rend());
      break;
    }
    Load::truncate_tables(game, r->first);
    // Only a real cut shortens the tables, so only then is it worth looking through the ranges put
    // aside.
    cut = true;
  }
  // An earlier component's entries the cut made the last ones go too, so that
  // removing components in any order gives back the tables they found.
  for (bool more = cut; more;) {
    more = false;
    for (auto u = strings_log.uncut.begin(); u != strings_log.uncut.end(); ++u)
      if (last(u->second)) {
        Load::truncate_tables(game, u->first);
        // Erasing invalidates the iterator, so the scan stops and starts afresh. With ranges 100
        // to 110 and 110 to 120, removing the first only puts it aside; removing the second cuts
        // to 110, and this loop then cuts to 100.
        strings_log.uncut.erase(u);
        more = true;
        break;
      }
  }
  // The next text queued takes the first number past the table as it is now.
  Dc::strings.next_string_number = static_cast<int>(game.dialog.size());
}

// Writes only the string part, with no first line and no END; record_text supplies those around
// it.
std::string string_record_lines(const string_record& record) {
  std::string text;
  for (const auto& [from, to] : record.appended)
    text += record_line({"APPENDED", std::to_string(from), std::to_string(to)});
  for (const entry_change& c : record.changed) {
    std::vector<std::string> f = {"SET", table_field(c.female), std::to_string(c.index)};
    // Before is written first and after second, which parse_string_record_line expects at
    // positions 3 and 8.
    for (const std::vector<std::string>& e : {entry_fields(c.before), entry_fields(c.after)})
      f.insert(f.end(), e.begin(), e.end());
    text += record_line(f);
  }
  return text;
}

bool parse_string_record_line(const std::vector<std::string>& f, string_record& record) {
  if (f[0] == "APPENDED" && f.size() == 3) {
    std::optional<std::size_t> from = count_of(f[1]), to = count_of(f[2]);
    // An empty or reversed range is refused, as record_of never produces one.
    if (!from || !to || *from >= *to) return false;
    record.appended.emplace_back(*from, *to);
    return true;
  }
  // Thirteen fields are the word SET, the table, the index and two entries of five. The line in
  // the strings log has only one entry and eight fields, so the two cannot be mistaken for each
  // other.
  if (f[0] == "SET" && f.size() == 13) {
    std::optional<bool> female = table_of(f[1]);
    std::optional<std::size_t> index = count_of(f[2]);
    std::optional<Tlk::tlk_string> before = entry_of(f, 3), after = entry_of(f, 8);
    if (!female || !index || !before || !after) return false;
    record.changed.push_back({*female, *index, std::move(*before), std::move(*after)});
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// The run's record of unsaved changes

namespace {

constexpr const char* first_line = "TARKO STRINGS 1";

struct table_start {
  bool female = false;
  std::string path;
  long long size = 0;
  std::string digest;
};

struct strings_file {
  std::vector<table_start> tables;
  std::vector<std::vector<Load::string_op>> batches;  // the complete ones, in order
};

std::string op_line(const Load::string_op& op) {
  std::vector<std::string> f;
  switch (op.what) {
    case Load::string_op::kind::Set:
    case Load::string_op::kind::Append: {
      f = {op.what == Load::string_op::kind::Set ? "SET" : "APPEND", table_field(op.female), std::to_string(op.index)};
      // Only the new state is logged, because the log is replayed forwards and never undone.
      std::vector<std::string> e = entry_fields(op.after);
      f.insert(f.end(), e.begin(), e.end());
      break;
    }
    case Load::string_op::kind::Truncate: f = {"CUT", table_field(op.female), std::to_string(op.index)}; break;
  }
  return record_line(f);
}

strings_file parse_strings_file(const std::string& text) {
  strings_file file;
  std::size_t start = 0, line_number = 0;
  // Batch numbers start at 1, which leaves 0 free to mean that no batch is open.
  std::size_t open = 0;  // the batch being read, 0 for none
  std::vector<Load::string_op> ops;
  auto damaged = [&](std::size_t line) -> Util::Failure {
    return Util::Failure(Util::format("[%s] is damaged at line %d", strings_log_name, line));
  };
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // An unfinished last line ends the reading quietly, unlike in parse_record. The operations
    // gathered for the open batch are dropped, since only DONE moves them into file.batches.
    if (end == std::string::npos) break;  // a batch cut short: the step that wrote it did not commit
    std::string line = text.substr(start, end - start);
    start = end + 1;
    ++line_number;
    if (line_number == 1) {
      if (line != first_line) throw damaged(line_number);
      continue;
    }
    std::optional<std::vector<std::string>> f = record_fields(line);
    if (!f) throw damaged(line_number);
    const std::vector<std::string>& v = *f;
    // Tables are described ahead of the first batch only, because they are the state all batches
    // start from.
    if (v[0] == "TABLE" && v.size() == 5 && file.batches.empty() && open == 0) {
      std::optional<bool> female = table_of(v[1]);
      std::optional<std::size_t> size = count_of(v[3]);
      if (!female || !size || v[4].size() != 32) throw damaged(line_number);
      file.tables.push_back({*female, v[2], static_cast<long long>(*size), v[4]});
    } else if (v[0] == "BATCH" && v.size() == 2 && open == 0) {
      std::optional<std::size_t> k = count_of(v[1]);
      // Numbers must run 1, 2, 3 without a gap, so a lost or doubled batch shows up as damage.
      if (!k || *k != file.batches.size() + 1) throw damaged(line_number);
      open = *k;
      ops.clear();
    } else if (v[0] == "DONE" && v.size() == 2 && open != 0) {
      if (std::optional<std::size_t> k = count_of(v[1]); !k || *k != open) throw damaged(line_number);
      file.batches.push_back(std::move(ops));
      // A moved-from vector is valid but its contents are unspecified, so it is cleared before it
      // is used again.
      ops.clear();
      open = 0;
    } else if (open != 0 && (v[0] == "SET" || v[0] == "APPEND") && v.size() == 8) {
      Load::string_op op;
      op.what = v[0] == "SET" ? Load::string_op::kind::Set : Load::string_op::kind::Append;
      std::optional<bool> female = table_of(v[1]);
      std::optional<std::size_t> index = count_of(v[2]);
      std::optional<Tlk::tlk_string> e = entry_of(v, 3);
      if (!female || !index || !e) throw damaged(line_number);
      op.female = *female;
      op.index = *index;
      op.after = std::move(*e);
      ops.push_back(std::move(op));
    } else if (open != 0 && v[0] == "CUT" && v.size() == 3) {
      Load::string_op op;
      op.what = Load::string_op::kind::Truncate;
      std::optional<bool> female = table_of(v[1]);
      std::optional<std::size_t> length = count_of(v[2]);
      if (!female || !length) throw damaged(line_number);
      op.female = *female;
      op.index = *length;
      ops.push_back(std::move(op));
    } else {
      throw damaged(line_number);
    }
  }
  // Not even one whole line was read, so there is no first line to vouch for the file.
  if (line_number == 0) throw damaged(1);
  return file;
}

strings_file read_strings_file(std::size_t batches) {
  if (!Util::file_exists(strings_log_name))
    throw Util::Failure(Util::format("[%s] is missing: the string tables cannot be completed", strings_log_name));
  strings_file file = parse_strings_file(Util::read_whole_file(strings_log_name));
  // Fewer complete batches than the journal counts means that committed work cannot be rebuilt,
  // which is a failure. More is normal.
  if (file.batches.size() < batches)
    throw Util::Failure(Util::format("[%s] is damaged: it holds %d of the %d changes the journal counts",
                                     strings_log_name, file.batches.size(), batches));
  // Cuts off the batches past the count, so that redo_string_changes does not apply a step that
  // never committed.
  file.batches.resize(batches);
  return file;
}

void write_table(const std::string& path, const Tlk::tlk& table) {
  Util::Write_options durable;
  durable.durable = true;
  Util::Output_file out(path, durable);
  Tlk::save_tlk(path, table, out);
}

// Compares backup keys rather than the paths as written, so that two spellings with the same key
// count as one file.
bool same_file(const std::string& a, const std::string& b) { return Util::backup_key(a) == Util::backup_key(b); }

}  // namespace

void begin_strings_log(Load::game& game, const hooks& driver) {
  strings_log.reset();
  strings_log.game = &game;
  // Texts an earlier job of the run queued go into the tables first: they
  // belong to no component.
  if (!driver.string_outputs) return;
  auto [male, female] = driver.string_outputs();
  strings_log.outputs = {male, female};
  if (!Dc::strings.strings_to_add.empty() && male) Dc::append_queued_strings(game);
  // Emptied after the queued texts went in. The tables written below already hold everything done
  // so far, so logging those operations would apply them twice on a replay.
  game.string_ops.clear();
  const string_outputs& o = strings_log.outputs;
  // With no male output the log stays inactive, and log_string_changes and save_string_tables then
  // do nothing.
  if (!o.male) return;
  strings_log.active = true;
  // From here on the outputs on disk are what the logged changes start from.
  bool male_differs = game.dialog_modified || !same_file(*o.male, game.dialog_path) || !Util::file_exists(*o.male);
  // The output must equal the table in memory before the first batch, because the log describes it
  // by size and digest and replays the operations on top of it.
  if (male_differs) write_table(*o.male, game.dialog);
  if (game.dialogf && o.female) {
    bool female_differs = game.dialogf_modified || !same_file(*o.female, game.dialogf_path) ||
                          !Util::file_exists(*o.female);
    if (female_differs) write_table(*o.female, *game.dialogf);
  }
  game.dialog_modified = false;
  game.dialogf_modified = false;
}

std::size_t log_string_changes(Load::game& game) {
  // Nothing new to log leaves the file alone and returns the present count, so a step without
  // string changes adds no batch.
  if (!strings_log.active || strings_log.ops_logged >= game.string_ops.size()) return strings_log.batches;
  std::string text;
  // The first line and the TABLE lines go out together with the first batch. The digests are taken
  // from the files on disk, so the outputs must not have been rewritten with logged changes by
  // then.
  if (!strings_log.file_started) {
    text = std::string(first_line) + "\n";
    for (bool female : {false, true}) {
      const std::optional<std::string>& path = female ? strings_log.outputs.female : strings_log.outputs.male;
      if (!path || (female && !game.dialogf)) continue;
      text += record_line({"TABLE", table_field(female), *path, std::to_string(Util::file_length(*path)),
                           Util::md5_of_file(Arch::disk_path(*path))});
    }
  }
  std::size_t k = strings_log.batches + 1;
  text += record_line({"BATCH", std::to_string(k)});
  for (std::size_t i = strings_log.ops_logged; i < game.string_ops.size(); ++i) {
    const Load::string_op& op = game.string_ops[i];
    // A female operation is skipped if there is no female output, as the log then has no TABLE
    // line it could be replayed on.
    if (op.female && !strings_log.outputs.female) continue;
    text += op_line(op);
  }
  // DONE is the last line of the batch, so a write that stops anywhere before it leaves a batch
  // that parse_strings_file does not count.
  text += record_line({"DONE", std::to_string(k)});
  std::unique_ptr<Util::FileOut> out = strings_log.file_started ? Util::open_for_append(strings_log_name, true)
                                                                : Util::create_file(strings_log_name, true);
  out->write(text);
  out->close();
  // Kept so that a mark taken after this batch knows where to cut the file.
  strings_log.bytes = Util::file_length(strings_log_name);
  // The state moves on only after the write and close succeeded. If they throw, the batch count
  // and ops_logged still describe the earlier batches.
  strings_log.file_started = true;
  strings_log.batches = k;
  // Skipped female operations count as logged too, so they are not looked at again.
  strings_log.ops_logged = game.string_ops.size();
  return k;
}

strings_mark mark_strings_log() { return {strings_log.batches, strings_log.ops_logged, strings_log.bytes}; }

// Takes the log back to a mark from mark_strings_log, the file first and the counters after, so a
// failed truncation leaves the counters as they were. If nothing was logged since the mark, the
// file is not touched.
void back_to(const strings_mark& mark) {
  if (strings_log.batches > mark.batches && strings_log.file_started) {
    // With no batch left the whole file goes, so that the next batch creates it anew with its
    // first line and fresh TABLE lines.
    if (mark.batches == 0) {
      Arch::remove_file(Arch::disk_path(strings_log_name));
      strings_log.file_started = false;
    } else if (::truncate(Arch::disk_path(strings_log_name).c_str(), mark.bytes) != 0) {
      throw Util::sys_error_for(strings_log_name, errno);
    }
  }
  strings_log.batches = mark.batches;
  // Operations past the mark count as unlogged again, so any still in the game's list go into the
  // next batch.
  strings_log.ops_logged = mark.ops_logged;
  strings_log.bytes = mark.bytes;
}

std::string kept_strings_name(const std::string& folder, int component) {
  return Util::format("%s/STRINGS.%d", folder, component);
}

// Uses the ordinary record format with an empty file list, so write_record and read_record serve
// here as well, including their damage checks.
void keep_strings(const std::string& folder, int component, const string_record& record) {
  backup_record kept;
  kept.strings = record;
  write_record(kept_strings_name(folder, component), kept);
}

std::optional<string_record> kept_strings(const std::string& folder, int component) {
  std::string name = kept_strings_name(folder, component);
  // Only a missing file means that nothing was kept. One that exists but is damaged makes
  // read_record throw.
  if (!Util::file_exists(name)) return std::nullopt;
  return read_record(name).strings;
}

void drop_kept_strings(const std::string& folder, int component) {
  Arch::remove_file(Arch::disk_path(kept_strings_name(folder, component)));
}

void save_string_tables(Load::game& game) {
  if (!strings_log.active) return;
  if (game.dialog_modified) write_table(*strings_log.outputs.male, game.dialog);
  if (game.dialogf && game.dialogf_modified && strings_log.outputs.female)
    write_table(*strings_log.outputs.female, *game.dialogf);
  // Cleared only after the writes, so a table whose write threw still counts as modified.
  game.dialog_modified = false;
  game.dialogf_modified = false;
}

void remove_strings_log() {
  // The folder is synced only when a file was really removed. ops_logged is left alone, so
  // operations already logged do not turn up in the next log.
  if (Arch::remove_file(Arch::disk_path(strings_log_name)) == 0) Util::sync_folder(".");
  strings_log.file_started = false;
  strings_log.batches = 0;
  strings_log.bytes = 0;
}

// Reads the log only for its failures and discards the result, so a missing, damaged or short log
// is noticed before any table is changed. With no committed batches the file need not exist.
void check_strings_log(std::size_t batches) {
  if (batches > 0) read_strings_file(batches);
}

void redo_string_changes(Load::game& game, std::size_t batches) {
  if (batches == 0) return;
  strings_file file = read_strings_file(batches);
  // Indexed by the female flag: 0 is the male table, 1 the female one.
  std::optional<Tlk::tlk> tables[2];
  bool redone[2] = {false, false};
  for (const table_start& t : file.tables) {
    std::string disk = Arch::disk_path(t.path);
    bool unchanged = Util::file_length(t.path) == t.size && Util::file_exists(t.path) &&
                     Util::md5_of_file(disk) == t.digest;
    tables[t.female] = Tlk::load_tlk(t.path, Util::read_whole_file(t.path));
    // Operations are replayed only on a table that still matches its logged start. If a run
    // stopped after writing the male table but before the female one, the male is loaded as it
    // stands and only the female gets the batches.
    redone[t.female] = unchanged;
  }
  if (!tables[0]) return;
  // The replay works on a separate game object, so the caller's tables stay as they are until
  // every operation is applied and the files are written.
  Load::game scratch;
  scratch.dialog = std::move(*tables[0]);
  scratch.dialogf = std::move(tables[1]);
  for (const std::vector<Load::string_op>& batch : file.batches)
    for (const Load::string_op& op : batch)
      if (redone[op.female]) Load::apply_string_op(scratch, op);
  for (const table_start& t : file.tables) {
    // Tables that did not match their start are not rewritten, though they are still handed to the
    // game below.
    if (!redone[t.female]) continue;
    Util::to_console_and_log("Completing [%s] with the texts of the interrupted installation\n", t.path);
    write_table(t.path, t.female ? *scratch.dialogf : scratch.dialog);
  }
  // Comes last because it moves the tables out of scratch, which the writes above still read.
  Load::replace_string_tables(game, std::move(scratch.dialog), std::move(scratch.dialogf));
}

}  // namespace Tp
