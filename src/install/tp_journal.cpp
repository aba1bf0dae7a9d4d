// The journal file: its text, and writing it whole.
//
//   TARKO JOURNAL 2
//   ENTRY <state> <language> <component> <file> <name>     one per list entry, oldest first
//   STRINGS <batches>                                      committed batches of Tarko.strings
//   STEP INSTALL <file> <component> <folder> [<entry> <component> <folder>]...
//   STEP COMMIT <file> <component> <folder> [<entry> <component> <folder>]...
//   STEP UNINSTALL <file> <component> <folder> <entry> <state after> <interactive 0|1>
//   END
//
// Fields are separated by tabs; a backslash, tab, line feed or carriage
// return inside a field is written \\, \t, \n or \r. A name field is "-" when
// there is no name and "=" followed by the name otherwise.
#include "install/tp_journal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "base/arch_files.h"
#include "base/arch_paths.h"
#include "base/error.h"
#include "base/format.h"
#include "base/output_file.h"
#include "install/tp_record.h"

namespace Tp {


namespace {

// Turns the install list and the steps still open into the journal text and back, and rewrites the
// journal whenever either changes. A change is built on a copy and written to disk first, and the
// shared state takes it over only once the write has succeeded, so a failed write leaves memory as
// it was. Steps form a stack: beginning one returns its place, and ending that place also drops
// whatever was opened above it. Reading is strict, and a line that does not fit the format fails
// with its number.
constexpr const char* first_line = "TARKO JOURNAL 2";

[[noreturn]] void damaged(std::size_t line) {
  throw Util::Failure(Util::format("[%s] is damaged at line %d", journal_name, line));
}

const char* state_name(log_state s) {
  switch (s) {
    case log_state::Installed: return "INSTALLED";
    case log_state::Temporarily_Uninstalled: return "TEMPORARILY_UNINSTALLED";
    case log_state::Permanently_Uninstalled: return "PERMANENTLY_UNINSTALLED";
  }
  return "INSTALLED";
}

// Compares against the words state_name writes, so reading and writing share one spelling. An
// unknown word fails as damage.
log_state state_of(const std::string& word, std::size_t line) {
  for (log_state s : {log_state::Installed, log_state::Temporarily_Uninstalled, log_state::Permanently_Uninstalled})
    if (word == state_name(s)) return s;
  damaged(line);
}

// The whole field must be one decimal number. An empty field, trailing characters such as "12x", a
// leading space or plus sign, and a value too large for long long are all refused.
long long number_of(const std::string& field, std::size_t line) {
  long long value = 0;
  auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (ec != std::errc() || end != field.data() + field.size()) damaged(line);
  return value;
}

int int_of(const std::string& field, std::size_t line) {
  long long v = number_of(field, line);
  // The range is checked before the cast, so an oversized number is reported as damage and not
  // narrowed to a different component or language.
  if (v < -2147483647LL - 1 || v > 2147483647LL) damaged(line);
  return static_cast<int>(v);
}

// The components removed within an installation, three fields each.
std::vector<std::string> with_removed(std::vector<std::string> fields, const std::vector<removed_entry>& removed) {
  for (const removed_entry& r : removed) {
    fields.push_back(std::to_string(r.entry));
    fields.push_back(std::to_string(r.component));
    fields.push_back(r.folder);
  }
  return fields;
}

std::string step_line(const journal_step& s) {
  switch (s.kind) {
    case step_kind::Install:
      return record_line(with_removed({"STEP", "INSTALL", s.file, std::to_string(s.component), s.folder}, s.removed));
    case step_kind::Commit:
      return record_line(with_removed({"STEP", "COMMIT", s.file, std::to_string(s.component), s.folder}, s.removed));
    case step_kind::Uninstall:
      return record_line({"STEP", "UNINSTALL", s.file, std::to_string(s.component), s.folder, std::to_string(s.entry),
                          state_name(s.after), s.interactive ? "1" : "0"});
  }
  return "";
}

std::vector<std::string> fields_of(const std::string& line, std::size_t number) {
  std::optional<std::vector<std::string>> fields = record_fields(line);
  if (!fields) damaged(number);
  return std::move(*fields);
}

// Tells the step kinds apart by word and field count before any field is read. Fields 2 to 4 are
// file, component and folder in every kind.
journal_step parse_step(const std::vector<std::string>& f, std::size_t line) {
  journal_step s;
  // Five fields mean no removals, 8 mean one and 11 mean two, while 9 is refused. The size test
  // comes first because the subtraction is unsigned and would wrap for a shorter line.
  bool removals = f.size() >= 5 && (f.size() - 5) % 3 == 0;
  if (removals && f[1] == "INSTALL") {
    s.kind = step_kind::Install;
  } else if (removals && f[1] == "COMMIT") {
    s.kind = step_kind::Commit;
  } else if (f.size() == 8 && f[1] == "UNINSTALL") {
    s.kind = step_kind::Uninstall;
    long long entry = number_of(f[5], line);
    // A negative entry is refused here, since the cast would turn it into a huge index.
    if (entry < 0) damaged(line);
    s.entry = static_cast<std::size_t>(entry);
    s.after = state_of(f[6], line);
    if (f[7] != "0" && f[7] != "1") damaged(line);
    s.interactive = f[7] == "1";
  } else {
    damaged(line);
  }
  s.file = f[2];
  s.component = int_of(f[3], line);
  s.folder = f[4];
  for (std::size_t i = 5; s.kind != step_kind::Uninstall && i < f.size(); i += 3) {
    long long entry = number_of(f[i], line);
    if (entry < 0) damaged(line);
    s.removed.push_back({static_cast<std::size_t>(entry), int_of(f[i + 1], line), f[i + 2]});
  }
  return s;
}

}  // namespace

// The STRINGS line is left out when the count is zero, and the reader then reports zero batches.
// Entries carry no number of their own: steps refer to them by position, so their order must be
// kept.
std::string journal_text(const std::vector<installed_component>& entries, const std::vector<journal_step>& steps,
                         std::size_t string_batches) {
  std::string text = std::string(first_line) + "\n";
  // The "=" keeps a missing name apart from one that reads "-": the first is written "-", the
  // second "=-", and an empty name is "=".
  for (const installed_component& e : entries)
    text += record_line({"ENTRY", state_name(e.state), std::to_string(e.language), std::to_string(e.component), e.file,
                         e.name ? "=" + *e.name : "-"});
  if (string_batches > 0) text += record_line({"STRINGS", std::to_string(string_batches)});
  for (const journal_step& s : steps) text += step_line(s);
  return text + "END\n";
}

// Both vectors are emptied first and filled as lines are read, so after a failure they may hold
// part of the journal. The batch count is stored only on success, and a null pointer means the
// caller does not want it.
void parse_journal(const std::string& text, std::vector<installed_component>& entries, std::vector<journal_step>& steps,
                   std::size_t* string_batches) {
  entries.clear();
  steps.clear();
  std::size_t batches = 0;
  bool batches_seen = false;
  std::size_t start = 0, number = 0;
  bool ended = false;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) damaged(number + 1);  // every line ends with a line feed
    std::string line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    // END must be the last line; even an empty line after it counts as damage.
    if (ended) damaged(number);
    if (number == 1) {
      if (line != first_line) damaged(number);
      continue;
    }
    if (line == "END") {
      ended = true;
      continue;
    }
    std::vector<std::string> f = fields_of(line, number);
    // Entries come first, then at most one STRINGS line, then the steps. An entry after either of
    // the others is refused.
    if (f[0] == "ENTRY" && f.size() == 6 && steps.empty() && !batches_seen) {
      installed_component e;
      e.state = state_of(f[1], number);
      e.language = int_of(f[2], number);
      e.component = int_of(f[3], number);
      e.file = f[4];
      if (f[5] == "-") {
        e.name.reset();
      } else if (!f[5].empty() && f[5][0] == '=') {
        e.name = f[5].substr(1);
      } else {
        damaged(number);
      }
      entries.push_back(std::move(e));
    } else if (f[0] == "STRINGS" && f.size() == 2 && steps.empty() && !batches_seen) {
      long long n = number_of(f[1], number);
      if (n <= 0) damaged(number);
      batches = static_cast<std::size_t>(n);
      batches_seen = true;
    } else if (f[0] == "STEP") {
      steps.push_back(parse_step(f, number));
    } else {
      damaged(number);
    }
  }
  if (!ended) damaged(number + 1);
  // Entry numbers are checked once the whole list is known. With three entries, 0 to 2 are valid
  // and 3 is damage, reported at the last line read.
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (steps[i].kind == step_kind::Uninstall && steps[i].entry >= entries.size()) damaged(number);
    for (const removed_entry& r : steps[i].removed)
      if (r.entry >= entries.size()) damaged(number);
  }
  if (string_batches) *string_batches = batches;
}

namespace {

// The batch count comes from the shared state and not from a parameter, so it must be up to date
// before the call. The on-disk mark is set only after the write succeeds.
void write_journal_of(const std::vector<installed_component>& entries, const std::vector<journal_step>& steps) {
  Util::Write_options durable;
  durable.durable = true;
  Util::write_whole_file(journal_name, journal_text(entries, steps, state.journal.string_batches), durable);
  state.journal.on_disk = true;
}

}  // namespace

void write_journal() { write_journal_of(state.the_log, state.journal.steps); }

std::size_t begin_step(journal_step step) {
  std::vector<journal_step> steps = state.journal.steps;
  steps.push_back(std::move(step));
  write_journal_of(state.the_log, steps);
  state.journal.steps = std::move(steps);
  return state.journal.steps.size() - 1;
}

// Searches from the newest step back, so the innermost open installation is found. A step already
// turned into a commit does not count.
std::optional<std::size_t> open_install() {
  for (std::size_t i = state.journal.steps.size(); i-- > 0;)
    if (state.journal.steps[i].kind == step_kind::Install) return i;
  return std::nullopt;
}

// Notes the removal in the installation and opens the removal's own step in a single write, so the
// journal never shows one without the other. The same removal is noted only once, and an install
// place out of range throws before anything is written.
std::size_t begin_removal_in(std::size_t install, removed_entry removed, journal_step step) {
  std::vector<journal_step> steps = state.journal.steps;
  // This reference points into the vector, so it must not be used after the push_back below, which
  // may move the elements.
  std::vector<removed_entry>& noted = steps.at(install).removed;
  if (std::find(noted.begin(), noted.end(), removed) == noted.end()) noted.push_back(std::move(removed));
  steps.push_back(std::move(step));
  write_journal_of(state.the_log, steps);
  state.journal.steps = std::move(steps);
  return state.journal.steps.size() - 1;
}

// Cuts the stack back to the given place: with steps 0, 1 and 2 open, ending 1 leaves only 0. A
// place past the end drops nothing, but the journal is still written.
void end_step(std::size_t place) {
  std::vector<journal_step> steps = state.journal.steps;
  if (place < steps.size()) steps.resize(place);
  write_journal_of(state.the_log, steps);
  state.journal.steps = std::move(steps);
}

// The new list and the closed step reach the disk in one write, so a reader finds either the old
// list with the step open or the new list without it.
void end_step(std::size_t place, std::vector<installed_component> list) {
  std::vector<journal_step> steps = state.journal.steps;
  if (place < steps.size()) steps.resize(place);
  write_journal_of(list, steps);
  state.journal.steps = std::move(steps);
  state.the_log = std::move(list);
}

// The step at the place, and those above it, give way to the new one in the same write as the
// list. No journal on disk shows the old step closed and its successor absent.
void replace_step(std::size_t place, journal_step step, std::vector<installed_component> list) {
  std::vector<journal_step> steps = state.journal.steps;
  if (place < steps.size()) steps.resize(place);
  steps.push_back(std::move(step));
  write_journal_of(list, steps);
  state.journal.steps = std::move(steps);
  state.the_log = std::move(list);
}

void change_list(std::vector<installed_component> list) {
  write_journal_of(list, state.journal.steps);
  state.the_log = std::move(list);
}

// A journal that is already gone counts as removed. The folder is synced so that the removal
// itself lasts, and the state is cleared only afterwards, so a failure keeps the steps and the
// batch count in memory.
void remove_journal() {
  if (Arch::remove_file(Arch::disk_path(journal_name)) != 0 && errno != ENOENT)
    throw Util::sys_error_for(journal_name, errno);
  Util::sync_folder(".");
  state.journal.on_disk = false;
  state.journal.steps.clear();
  state.journal.string_batches = 0;
}

}  // namespace Tp
