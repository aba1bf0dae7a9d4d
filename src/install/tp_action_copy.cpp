// COPY, COPY_EXISTING and COPY_EXISTING_REGEXP, COPY_LARGE, and COPY_RANDOM
// with its generator.
#include "install/tp_action_common.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <set>
#include <utility>

#include "base/arch_glob.h"
#include "base/arch_paths.h"
#include "base/backup.h"
#include "base/error.h"
#include "base/files.h"
#include "base/format.h"
#include "base/output.h"
#include "base/output_file.h"
#include "base/regex.h"
#include "base/stats.h"
#include "game/key.h"
#include "game/load.h"
#include "install/tp_patch.h"
#include "install/tp_variables.h"
#include "install/var.h"

namespace Tp {

namespace {

// The destination is still as written: it may hold variables and may name a folder. Both are
// settled later, in copy_one_file.
struct file_pair {
  std::string source;
  std::string destination;
};

// The files as the component sees them: its own new files match before its
// set commits them, and those it removed do not.
Arch::Glob_overlay staged_view() {
  Arch::Glob_overlay view;
  view.added = [](const std::string& folder) { return Util::staged_names_in(folder.empty() ? "." : folder); };
  view.removed = [](const std::string& path) { return Util::staged_removal(path); };
  return view;
}

// COPY GLOB: the matches of every pattern, the last reported first.
std::vector<file_pair> glob_pairs(const std::vector<std::pair<std::string, std::string>>& file_list) {
  std::vector<file_pair> pairs;
  Arch::Glob_overlay view = staged_view();
  for (const auto& [written, destination] : file_list) {
    std::string source = Var::substitute_vars(written);
    Util::to_log_only("Calling Arch.glob: %s\n", source);
    Arch::glob(
        source,
        [&, &destination = destination](const std::string& match) {
          Util::to_log_only("Callback from Arch.glob: %s\n", match);
          pairs.push_back({match, destination});
        },
        view);
    Util::to_log_only("Arch.glob returned.\n");
  }
  std::reverse(pairs.begin(), pairs.end());
  return pairs;
}

// COPY_EXISTING_REGEXP GLOB: the files of the override folder that the
// pattern matches as their names are written, in name order, after the
// index's names; a name the index gave already (in any case) is not repeated.
void add_override_matches(std::vector<std::string>& names, const std::string& pattern) {
  Regex::Pattern p = Regex::compile_case_fold(pattern);
  std::set<std::string> known;
  for (const std::string& n : names) known.insert(Util::upper(n));
  std::vector<std::string> files = plain_files_of("override");
  std::sort(files.begin(), files.end());
  for (const std::string& f : files)
    if (p.match_at(f, 0) && known.insert(Util::upper(f)).second) names.push_back(f);
}

// COPY_EXISTING_REGEXP: every resource a source matches, into its destination
// folder; a source that matches none stays as it is written.
std::vector<file_pair> regexp_pairs(context& ctx, const tp_copy& copy) {
  std::vector<file_pair> pairs;
  for (const auto& [written, destination] : copy.copy_file_list) {
    std::string source = Var::substitute_vars(written);
    std::vector<std::string> names = matching_resources(ctx.game, source);
    if (copy.copy_use_glob) add_override_matches(names, source);
    if (names.empty()) pairs.push_back({source, destination});
    for (const std::string& name : names) pairs.push_back({name, destination + "/" + name});
  }
  return pairs;
}

std::vector<file_pair> expanded_pairs(context& ctx, const tp_copy& copy) {
  if (copy.copy_use_glob && !copy.copy_use_regexp) return glob_pairs(copy.copy_file_list);
  if (copy.copy_use_regexp) return regexp_pairs(ctx, copy);
  std::vector<file_pair> pairs;
  for (const auto& [source, destination] : copy.copy_file_list)
    pairs.push_back({Var::substitute_vars(source), destination});
  return pairs;
}

// A folder and a name, with one separator between them: a doubled one would
// spell the file another way in the backup list, which records it once per spelling.
std::string joined(const std::string& folder, const std::string& name) {
  if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) return folder + name;
  return folder + "/" + name;
}

// The first condition that does not hold says why, in the log.
bool copy_conditions_hold(const std::vector<tp_copy_condition>& conditions, const std::string& contents,
                          const std::string& source, const std::string& destination) {
  return copy_conditions_hold(conditions, contents, [&](const tp_copy_condition& c, bool holds, std::int32_t value) {
    if (holds) return;
    if (const auto* i = std::get_if<If>(&c))
      Util::to_log_only("Not copying [%s] to [%s] because it does NOT contain [%s]\n", source, destination, i->text);
    else if (const auto* u = std::get_if<Unless>(&c))
      Util::to_log_only("Not copying [%s] to [%s] because it DOES contain [%s]\n", source, destination, u->text);
    else if (const auto* s = std::get_if<If_Size_Is>(&c))
      Util::to_log_only("Not copying [%s] to [%s] because size is %d, NOT %d\n", source, destination, contents.size(),
                        s->size);
    else
      Util::to_log_only("Not copying [%s] to [%s] because condition evaluates to %ld\n", source, destination, value);
  });
}

// The source's contents; with IF_EXISTS, nothing for a source that is not
// there (a file of no bytes counts as missing, as a resource the game cannot find).
std::optional<std::string> load_source(context& ctx, const tp_copy& copy, const std::string& source) {
  if (!copy.copy_if_exists)
    return copy.copy_get_existing ? load_resource_as_written(ctx, source) : Util::read_whole_file(source);
  if (!copy.copy_get_existing) {
    if (Util::file_length(source) <= 0) return std::nullopt;
    return Util::read_whole_file(source);
  }
  Load::state.skip_next_load_error = true;
  try {
    return load_resource_as_written(ctx, source);
  } catch (const Util::Failure&) {
    return std::nullopt;
  }
}

void copy_one_file(context& ctx, const tp_copy& copy, const std::string& source,
                   const std::string& written_destination) {
  set_source_variables(source);
  std::string destination = Var::substitute_vars(written_destination);
  std::string target = Util::names_a_directory(destination) ? joined(destination, Util::base_name(source))
                                                            : destination;
  set_destination_variables(target);
  std::optional<std::string> loaded = load_source(ctx, copy, source);
  if (!loaded) {
    Util::to_log_only("Not copying [%s] to [%s] because it does not exist\n", source, destination);
    return;
  }
  std::string contents = std::move(*loaded);
  Var::set_string("SOURCE_SIZE", std::to_string(contents.size()));
  read_patches(contents, copy.copy_patches);
  if (!copy_conditions_hold(copy.copy_conditions, contents, source, destination)) return;
  std::optional<std::string> original;
  if (copy.copy_but_only) original = contents;
  try {
    apply_patches(patches_of(ctx), contents, copy.copy_patches);
  } catch (...) {
    Util::to_console_and_log("ERROR: [%s] -> [%s] Patching Failed (COPY) (%s)\n", source, destination,
                             Util::error_text(std::current_exception()));
    throw;
  }
  if (original && *original == contents) {
    Util::to_log_only("Not copying [%s] to [%s] because it did not change\n", source, destination);
    return;
  }
  if (copy.copy_mode == copy_mode_kind::Minus) return;
  bool backup = copy.copy_mode == copy_mode_kind::Backup;
  try {
    write_result(target, contents, backup);
  } catch (...) {
    Util::to_console_and_log("ERROR: COPY ~%s~ ~%s~ FAILED: cannot open target\n", source, target);
    throw;
  }
  if (backup)
    Util::to_log_only("Copied [%s] to [%s]\n", source, target);
  else
    Util::to_log_only("Copied [%s] to [%s] (NO BACKUP MADE!)\n", source, target);
}

// ---- COPY_RANDOM

// One random bit of the run's generator (the output function of SplitMix64).
bool random_bit() {
  // Each call advances the shared state by a fixed step, wrapping modulo 2^64, so the sequence
  // depends only on the starting state and the number of calls.
  std::uint64_t z = (state.random_state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  // Only the top bit of the mixed value is used.
  return ((z ^ (z >> 31)) >> 63) != 0;
}

// A stable merge sort whose every comparison is one random bit, never "equal".
std::vector<std::string> random_order(std::vector<std::string> items) {
  if (items.size() < 2) return items;
  // With an odd count the right half is the larger: five items split into two and three.
  auto middle = items.begin() + static_cast<std::ptrdiff_t>(items.size() / 2);
  std::vector<std::string> left = random_order(std::vector<std::string>(items.begin(), middle));
  std::vector<std::string> right = random_order(std::vector<std::string>(middle, items.end()));
  std::vector<std::string> merged;
  merged.reserve(items.size());
  std::size_t i = 0, j = 0;
  while (i < left.size() && j < right.size()) {
    // One bit is drawn for each item placed while both halves still have some. For two items a, b
    // a set bit gives b, a and a clear one a, b.
    bool left_is_greater = random_bit();
    merged.push_back(std::move(left_is_greater ? right[j++] : left[i++]));
  }
  // At most one of these two loops has anything to do, and it draws no bits.
  for (; i < left.size(); ++i) merged.push_back(std::move(left[i]));
  for (; j < right.size(); ++j) merged.push_back(std::move(right[j]));
  return merged;
}

// ---- COPY_LARGE

// The bytes of a file moved in slices of this size, never all at once.
constexpr std::size_t large_slice = 1 << 20;

// Copies source to target by streaming; with backup, the target's old
// contents stay as the backup set keeps every original: moved aside whole
// when the component commits.
void stream_file(const std::string& source, const std::string& target, bool backup) {
  std::string last = Util::base_name(target);
  if (last.empty() || last == "." || last == "..")
    throw Util::Failure(Util::format("[%s] names no file to write", target));
  std::optional<std::string> staged = Util::staged_name(source);
  int fd = ::open(Arch::disk_path(staged ? *staged : source).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Util::sys_error_for(source, errno);
  struct closer {
    int fd;
    ~closer() { ::close(fd); }
  } close_source{fd};
  struct stat st;
  if (::fstat(fd, &st) != 0) throw Util::sys_error_for(source, errno);
  if (!S_ISREG(st.st_mode)) throw Util::Failure(Util::format("[%s] is not a regular file", source));
  std::unique_ptr<Util::Output_file> out = Util::open_for_output(backup, target, true);
  auto left = static_cast<unsigned long long>(st.st_size);
  std::string slice(static_cast<std::size_t>(std::min<unsigned long long>(left, large_slice)), '\0');
  while (left > 0) {
    auto n = static_cast<std::size_t>(std::min<unsigned long long>(left, slice.size()));
    Util::read_fully(n, fd, slice.data(), source);
    out->write(std::string_view(slice.data(), n));
    out->flush();
    left -= n;
  }
  out->commit();
}

void copy_large_file(const Copy_Large& action, const std::string& source, const std::string& written_destination) {
  std::string destination = Var::substitute_vars(written_destination);
  std::string target = Util::names_a_directory(destination) ? joined(destination, Util::base_name(source))
                                                            : destination;
  if (action.if_exists && Util::file_length(source) <= 0) {
    Util::to_log_only("Not copying [%s] to [%s] because it does not exist\n", source, destination);
    return;
  }
  try {
    Stats::timed("saving files", [&] { stream_file(source, target, action.backup); });
  } catch (...) {
    Util::to_console_and_log("ERROR: COPY_LARGE ~%s~ ~%s~ FAILED: %s\n", source, target,
                             Util::error_text(std::current_exception()));
    throw;
  }
  if (action.backup)
    Util::to_log_only("Copied [%s] to [%s]\n", source, target);
  else
    Util::to_log_only("Copied [%s] to [%s] (NO BACKUP MADE!)\n", source, target);
}

}  // namespace

void run_copy_large(context&, const Copy_Large& action) {
  Util::to_console_and_log("Copying %d file(s) ...\n", action.file_list.size());
  std::vector<file_pair> pairs;
  if (action.glob) {
    pairs = glob_pairs(action.file_list);
  } else {
    for (const auto& [source, destination] : action.file_list)
      pairs.push_back({Var::substitute_vars(source), destination});
  }
  for (const file_pair& p : pairs) {
    if (!Util::names_a_directory(p.source)) {
      copy_large_file(action, p.source, p.destination);
      continue;
    }
    for (const std::string& entry : plain_files_of(p.source))
      copy_large_file(action, joined(p.source, entry), joined(p.destination, entry));
  }
}

namespace {

// A name the game's index lists is a resource, never a folder to copy: one
// look at the disk fewer for each file copied out of the archives.
bool listed_resource(context& ctx, const tp_copy& copy, const std::string& source) {
  if (!copy.copy_get_existing || source.find_first_of("/\\") != std::string::npos) return false;
  auto [base, ext] = Util::split_name_ext(source);
  return Key::find_resource(ctx.game.key, base, ext) != nullptr;
}

}  // namespace

void run_copy(context& ctx, const tp_copy& copy) {
  Util::to_console_and_log("Copying %d file(s) ...\n", copy.copy_file_list.size());
  for (const file_pair& p : expanded_pairs(ctx, copy)) {
    if (listed_resource(ctx, copy, p.source) || !Util::names_a_directory(p.source)) {
      copy_one_file(ctx, copy, p.source, p.destination);
      continue;
    }
    // A source folder: its files, one level deep.
    for (const std::string& entry : plain_files_of(p.source))
      copy_one_file(ctx, copy, joined(p.source, entry), joined(p.destination, entry));
  }
}

void run_copy_random(context& ctx, const Copy_Random& action) {
  Util::to_console_and_log("Randomizing %d file(s) ...\n", action.files.size());
  // Everything is loaded before anything is written: the files trade places.
  std::vector<std::string> contents;
  std::vector<std::string> destinations;
  std::vector<std::string> names;
  for (const std::string& written : action.files) {
    names.push_back(Var::substitute_vars(written));
    contents.push_back(load_resource_as_written(ctx, names.back()));
    destinations.push_back("override/" + names.back());
  }
  destinations = random_order(std::move(destinations));
  for (std::size_t i = 0; i < contents.size(); ++i) {
    const std::string& name = names[i];
    read_patches(contents[i], action.patches);
    try {
      apply_patches(patches_of(ctx), contents[i], action.patches);
    } catch (...) {
      Util::to_console_and_log("ERROR: [%s] -> [%s] Patching Failed (COPY_RANDOM) (%s)\n", name, destinations[i],
                               Util::error_text(std::current_exception()));
      throw;
    }
    write_result(destinations[i], contents[i], true);
    Util::to_log_only("Copied [%s] to [%s]\n", name, destinations[i]);
  }
}

void run_random_seed(const Random_Seed& action) {
  // Going through a signed 64-bit type extends the sign, so seed -1 becomes all one bits. Later
  // shuffles continue from this state until another seed is set.
  state.random_state = static_cast<std::uint64_t>(static_cast<std::int64_t>(action.seed));
}

}  // namespace Tp
