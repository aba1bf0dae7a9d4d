// The jobs over the loaded game: loading, archive tools, effect listing, string
// tables.
#include "driver/game_jobs.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>

#include "base/arch_paths.h"
#include "base/backup.h"
#include "base/error.h"
#include "base/files.h"
#include "base/format.h"
#include "base/output.h"
#include "base/output_file.h"
#include "base/regex.h"
#include "driver/main.h"
#include "game/eff_table.h"
#include "game/load_effects.h"
#include "strings/dc.h"

namespace Main {

namespace {

void list_archives(const Load::game& g) {
  const Settings& s = this_run.settings;
  if (s.list_biffs) Key::list_biffs(g.key, text_out());
  if (s.list_files) Key::list_files(g.key, text_out());
  if (!s.biffs.empty()) Key::list_biff_contents(g.key, text_out(), s.biffs);
  for (const std::string& name : s.biffs) {
    // Only the name from the index is put in upper case here, so an entry of biffs must already be
    // in upper case to count as listed.
    bool listed = std::any_of(g.key.biffs.begin(), g.key.biffs.end(),
                              [&](const Key::biff_entry& b) { return Util::upper(b.filename) == name; });
    if (listed) continue;
    Util::to_console_and_log("ERROR: [%s] is not an archive listed in CHITIN.KEY\n", name);
    // The run goes on with its other jobs, but run() turns this flag into exit code 1.
    this_run.file_failed = true;
  }
}

void search_archives(const Load::game& g) {
  const Settings& s = this_run.settings;
  if (!s.biff_types.empty() && !s.biff_strs.empty())
    Load::search_resources(g, text_out(), s.biff_types, s.biff_strs);
  else if (!s.biff_types.empty() || !s.biff_strs.empty())
    Util::to_console_and_log("WARNING: Please specify both --biff-type EXT and --biff-str STRING\n");
}

// An output file named by a resource must stay inside the output folder.
void check_safe_name(const std::string& name) {
  if (name.find_first_of("/\\") != std::string::npos || name.find("..") != std::string::npos)
    throw Util::Failure("resource name [" + name + "] holds a path separator or \"..\": not written");
}

// The pattern is tried, ignoring case, at the start of every name in the index, and each name that
// matches is extracted, so one pattern can write many files.
void extract_matching(Load::game& g, const std::vector<std::string>& names, const std::string& pattern) {
  Regex::Pattern p = Regex::compile_case_fold(pattern);
  bool matched = false;
  for (const std::string& n : names) {
    if (!p.match_at(n, 0)) continue;
    matched = true;
    extract_resource(g, n, this_run.settings.output_dir);
  }
  // With no match the pattern itself is taken as a resource name: IDS and 2DA names then still go
  // through load_resource, and a name that is not found is reported as typed.
  if (!matched) extract_resource(g, pattern, this_run.settings.output_dir);
}

void extract_resources(Load::game& g) {
  if (this_run.settings.biff_gets.empty()) return;
  std::vector<std::string> names = Key::all_resource_names(g.key);
  for (const std::string& pattern : this_run.settings.biff_gets) {
    try {
      extract_matching(g, names, pattern);
    } catch (const std::exception& e) {
      // extract_resource reports its own failures, so what arrives here comes chiefly from
      // compiling the pattern; the patterns after it are still tried.
      Util::to_console_and_log("\nERROR: %s\n", Util::error_text(e));
      this_run.file_failed = true;
    }
  }
}

// The folder's entries, the last listed first.
std::vector<std::string> folder_paths(const std::string& folder) {
  auto names = Arch::list_directory(folder);
  if (!names) {
    // list_directory gives no reason for its failure, so the folder is opened once more just to
    // get errno, saved before closedir can change it. If it opens this time, EIO is reported
    // instead.
    DIR* d = ::opendir(Arch::disk_path(folder).c_str());
    int err = errno;
    if (d) ::closedir(d);
    throw Util::sys_error_for(folder, d ? EIO : err);
  }
  std::vector<std::string> paths;
  for (auto it = names->rbegin(); it != names->rend(); ++it) paths.push_back(folder + "/" + *it);
  return paths;
}

void pack_folder(const Load::game& g, const std::string& folder) {
  // The folder names the archive data\FOLDER.bif as well: both must stay in the game folder.
  if (!Util::stays_inside(folder))
    throw Util::Failure(Util::format("--make-biff [%s]: the folder must lie inside the game folder", folder));
  // An empty folder ends the job here, with no archive made and CHITIN.KEY untouched.
  std::vector<std::string> paths = folder_paths(folder);
  if (paths.empty()) return;
  // The archive and the index that names it are both written out before
  // either replaces its file; the archive goes first, so that an index never
  // names an archive that is not there.
  std::string archive_name = "data\\" + folder + ".bif";
  std::unique_ptr<Util::Output_file> archive = Util::open_for_output(false, archive_name, true);
  Key::key extended = Biff::make_biff(g.key, archive_name, paths, *archive);
  Util::StringOut key_bytes;
  Key::save_key(extended, key_bytes);
  std::unique_ptr<Util::Output_file> key = Util::open_output_with_backup("CHITIN.KEY", true);
  key->write(key_bytes.contents());
  key->prepare();
  archive->commit();
  key->commit();
}

void print_effect(const Load::game& g, const Load::effect& e) {
  std::string name = Eff_table::effect_name(e.opcode);
  // Opcode 139 carries a string number in param1, shown with its text; opcode 101 carries another
  // opcode in param2, shown by its name.
  if (e.opcode == 139)
    text_out().print("\t%s %s #%d\n", name, Tlk::pretty_print(g.dialog, e.param1), e.param1);
  else if (e.opcode == 101)
    text_out().print("\t%s (%s)\n", name, Eff_table::effect_name(e.param2));
  else
    text_out().print("\t%s\n", name);
}

void write_table(const std::string& path, const Tlk::tlk& table) {
  auto out = Util::open_output_with_backup(path, true);
  Tlk::save_tlk(path, table, *out);
}

}  // namespace

void load_the_game() {
  Load::state.current_game = this_run.settings.nogame ? Load::load_null_game() : Load::load_game();
}

// The paths are tried in order, and an empty chitin.key counts as none. game_paths must be filled
// first, as run() does before it locks the written folders.
std::optional<std::string> game_folder() {
  if (this_run.settings.nogame) return std::nullopt;
  for (const std::string& dir : Load::state.game_paths)
    if (Util::file_length(dir + "/chitin.key") > 0) return dir;
  return std::nullopt;
}

void extract_resource(Load::game& g, const std::string& n, const std::string& output_dir) {
  try {
    check_safe_name(n);
    // The lookup uses upper case while the file keeps the spelling of n: sword.itm is sought as
    // SWORD and ITM, then as sword and ITM if the index has only that, and written as sword.itm.
    auto [name, ext] = Util::split_name_ext(Util::upper(n));
    // A name the index stores in small letters is found only as stored.
    if (std::string as_written = Util::split_name_ext(n).first;
        !Key::find_resource(g.key, name, ext) && Key::find_resource(g.key, as_written, ext))
      name = as_written;
    std::string path = output_dir + "/" + n;
    // Texts are read decoded, as the game reads them; other resources are
    // copied from their archive as they go.
    std::optional<Load::loaded> text;
    if (ext == "IDS" || ext == "2DA")
      text = Load::load_resource(g, false, name, ext);
    else if (!Key::resolve_resource(g.key, name, ext))
      throw Util::Failure("resource [" + name + "." + ext + "] not found");  // nothing made, not even the folder
    Util::make_output_folder(output_dir);
    auto out = Util::open_output_with_backup(path, true);
    std::string from;
    if (text) {
      out->write(text->contents);
      from = text->path;
    } else {
      from = Load::copy_resource(g, name, ext, *out);
    }
    out->close();
    Util::to_console_and_log("[%s] created from [%s]\n", path, from);
  } catch (const std::exception& e) {
    // The failure ends here, so the caller's loop goes on to the next resource, and a run that
    // reaches its end exits with 1.
    this_run.file_failed = true;
    Util::Out& console = Util::standard_output();
    console.print("[%s] --biff-get error: %s\n", n, Util::error_text(e));
    console.flush();
  }
}

void run_archive_tools(Load::game& g) {
  list_archives(g);
  search_archives(g);
  extract_resources(g);
  if (this_run.settings.make_biff) pack_folder(g, *this_run.settings.make_biff);
}

void list_effect_files(Load::game& g) {
  for (const std::string& file : this_run.effect_files) {
    auto [base, ext] = Util::split_name_ext(Util::upper(file));
    Load::loaded r = Load::load_resource(g, true, base, ext);
    // The heading comes after the load, so a resource that fails to load leaves none; the failure
    // is not caught here and ends the run.
    text_out().print("[%s] has effects:\n", file);
    std::vector<Load::effect> effects = ext == "EFF" ? Load::read_eff(r.contents) : Load::list_effects(r.contents);
    for (const Load::effect& e : effects) print_effect(g, e);
  }
}

void merge_string_tables(Load::game& g) {
  for (const std::string& file : this_run.settings.tlkmerge) {
    auto [base, ext] = Util::split_name_ext(Util::upper(file));
    Load::loaded r = Load::load_resource(g, true, base, ext);
    Tlk::tlk merged = Tlk::load_tlk(file, std::move(r.contents));
    // Only numbers present in both tables are copied, so the main table keeps its size: 100 merged
    // entries over 80 replace all 80, and 60 over 80 leave the last 20. Where several files
    // overlap, the later one wins.
    std::size_t n = std::min(merged.size(), g.dialog.size());
    for (std::size_t i = 0; i < n; ++i) g.dialog[i] = std::move(merged[i]);
    // Without this mark write_string_tables would not save the merged texts.
    g.dialog_modified = true;
  }
}

void write_string_tables(Load::game& g) {
  // An unchanged table is not written even when its option is given, and a changed one without the
  // option stays in memory only.
  if (this_run.settings.tlkout && g.dialog_modified) write_table(*this_run.settings.tlkout, g.dialog);
  if (this_run.settings.ftlkout && g.dialogf && g.dialogf_modified) write_table(*this_run.settings.ftlkout, *g.dialogf);
}

}  // namespace Main
