// The locks of the game folders a run writes into.
#include "driver/game_lock.h"

#include <filesystem>
#include <optional>
#include <string>

#include "base/arch_paths.h"
#include "base/error.h"
#include "base/folder_lock.h"
#include "base/output.h"
#include "base/output_file.h"
#include "driver/game_jobs.h"
#include "driver/main.h"

namespace Main {

namespace {

// The folder as one spelling, so that two names of it are one lock.
std::string canonical(const std::string& folder) {
  std::error_code ec;
  // weakly_canonical accepts a path whose last parts do not exist, so an --out folder yet to be
  // made can be compared too.
  std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::absolute(Arch::disk_path(folder)), ec);
  return ec ? folder : p.lexically_normal().string();
}

bool is_inside(const std::string& folder, const std::string& root) {
  std::string f = canonical(folder), r = canonical(root);
  // The final slash goes because the comparison below adds one, which keeps sibling folders apart:
  // /games/a holds /games/a/out but not /games/ab. A root of / becomes empty here and so holds
  // every absolute path.
  if (!r.empty() && r.back() == '/') r.pop_back();
  return f == r || f.compare(0, r.size() + 1, r + "/") == 0;
}

void lock_folder(const std::string& folder) {
  std::string where = canonical(folder);
  // A setup program has locked the current folder by the time lock_written_folders runs, and the
  // game folder may be that same folder; it must not be locked twice.
  for (const Held_lock& held : this_run.locks)
    if (held.folder == where) return;
  std::string path = folder == "." ? lock_file_name : folder + "/" + lock_file_name;
  std::unique_ptr<Util::Folder_lock> lock;
  try {
    lock = Util::Folder_lock::take(path);
  } catch (const Util::Folder_lock::Unsupported& e) {
    Util::to_console_and_log(
        "WARNING: [%s] cannot be locked (%s): nothing keeps another setup program out of this game folder\n", path,
        Util::error_text(e));
    // The entry without a lock marks the folder as dealt with, so the warning is not repeated for
    // it.
    this_run.locks.push_back({where, nullptr});
    return;
  } catch (const Util::Folder_lock::Read_only&) {
    this_run.locks.push_back({where, nullptr});
    return;
  }
  if (!lock) {
    Util::to_console_and_log(
        "ERROR: another setup program is using this game folder ([%s]); try again when it has finished\n", path);
    // run() returns this code at once, before any job has started.
    throw Arg::Exit{1};
  }
  this_run.locks.push_back({where, std::move(lock)});
}

// Jobs that write their files into the --out folder.
bool writes_into_output_folder() {
  const Settings& s = this_run.settings;
  return !s.biff_gets.empty() || s.extract_kits > 0 || !this_run.d_files.empty() || !this_run.dlg_resources.empty() ||
         !this_run.baf_files.empty() || !this_run.bcs_files.empty();
}

}  // namespace

void lock_current_folder() { lock_folder("."); }

void lock_written_folders() {
  const Settings& s = this_run.settings;
  if (!this_run.tp2_files.empty()) lock_folder(".");
  std::optional<std::string> game = game_folder();
  if (!game) return;
  bool writes = s.make_biff.has_value() || (writes_into_output_folder() && is_inside(s.output_dir, *game));
  // A table counts by the folder it is in, so a dialog.tlk beside the index makes the run lock the
  // game folder.
  for (const auto* table : {&s.tlkout, &s.ftlkout})
    if (*table && is_inside(Util::folder_of(Arch::disk_path(**table)), *game)) writes = true;
  if (writes) lock_folder(*game);
}

void release_locks() { this_run.locks.clear(); }

}  // namespace Main
