// The jobs of a run, in their fixed order.
#include "driver/main.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>

#include "base/arch_paths.h"
#include "base/backup.h"
#include "base/error.h"
#include "base/files.h"
#include "base/format.h"
#include "base/output.h"
#include "dialog/dc_tra.h"
#include "driver/compare.h"
#include "driver/convert.h"
#include "driver/d_jobs.h"
#include "driver/dlg_jobs.h"
#include "driver/game_jobs.h"
#include "driver/script_jobs.h"
#include "driver/tlktools.h"
#include "driver/tp2_jobs.h"
#include "install/automate.h"
#include "install/kit.h"
#include "install/tp_context.h"
#include "strings/dc.h"

namespace Main {

namespace {

// The output string table must be writable before anything is installed.
void check_tlkout_writable() {
  if (!this_run.settings.tlkout || Util::file_length(*this_run.settings.tlkout) <= 0) return;
  const std::string& path = *this_run.settings.tlkout;
  try {
    std::string disk = Arch::disk_path(path);
    if (::access(disk.c_str(), W_OK) != 0) throw Util::sys_error_for(path, errno);
    // The table is replaced through a new file beside it: its folder must take one.
    std::size_t cut = disk.rfind('/');
    std::string folder = cut == std::string::npos ? "." : disk.substr(0, cut + 1);
    if (::access(folder.c_str(), W_OK) != 0) throw Util::sys_error_for(path, errno);
    Util::to_log_or_console("[%s] claims to be writeable.\n", path);
    struct stat st;
    if (::stat(disk.c_str(), &st) != 0) throw Util::sys_error_for(path, errno);
    if (!S_ISREG(st.st_mode)) throw Util::Failure(path + " is a not a regular file");
    Util::to_log_or_console("[%s] claims to be a regular file.\n", path);
  } catch (...) {
    Util::to_console_and_log(
        "\nERROR: The file [%s] cannot be written to.\nPerhaps it is in use by another process (close ShadowKeeper, all "
        "Infinity\nEngine games and editors, etc.). It may also be naturally read-only: use\nWindows Explorer and "
        "right-click on the file to pull up its properties.\nMake sure that the \"read-only\" box is NOT checked. "
        "Please fix this\nproblem and try again.\n",
        path);
    this_run.pause_at_end = true;
    throw;
  }
}

// A table with texts outside its file reads them as empty; a run that would
// save it fails before it changes anything, so those texts are not lost.
void refuse_damaged_tables(const Load::game& game) {
  const Settings& s = this_run.settings;
  auto check = [](const Tlk::tlk& table, const std::string& path) {
    if (std::optional<std::string> damage = table.damage()) {
      std::string name = path.rfind("./", 0) == 0 ? path.substr(2) : path;
      throw Util::Failure(Util::format("[%s] is damaged: %s", name, *damage));
    }
  };
  if (s.tlkout) check(game.dialog, game.dialog_path);
  if (s.ftlkout && game.dialogf) check(*game.dialogf, game.dialogf_path);
}

// Kit extraction: a kit that fails ends the program at once, keeping what was listed.
void extract_kits(const Load::game& game, long long first) {
  try {
    Kit::extract(game, text_out(), this_run.settings.output_dir, first);
  } catch (const Kit::Kit_error&) {
    commit_text_output();
    throw Arg::Exit{1};
  }
}

// A conversion that fails ends the run.
void convert(Util::Fmt error_line, const std::string& file, const std::function<void()>& conversion) {
  try {
    conversion();
  } catch (...) {
    Util::to_console_and_log(error_line, file, Util::error_text(std::current_exception()));
    throw;
  }
}

}  // namespace

void run_jobs() {
  const Settings& s = this_run.settings;
  // The order of these steps is the run's: each may use what the ones before it made.
  load_the_game();
  Load::game& game = *Load::state.current_game;
  refuse_damaged_tables(game);
  // New strings are numbered after the table as loaded.
  Dc::strings.next_string_number = static_cast<int>(game.dialog.size());
  Automate::automate(game, s.automate, s.automate_min, text_out());
  if (s.forceify && s.dout.size() == 1)
    convert("ERROR: problem force-ifying file [%s]: %s\n", *s.forceify,
            [&] { forceify_file(*s.forceify, s.dout.front(), game); });
  if (!s.make_tlk.empty()) make_tlk(game, s.make_tlk);
  if (s.traify_tlk) traify_tlk(game, text_out(), s.min, s.max, this_run.settings.strfind);
  if (s.extract_kits > 0) extract_kits(game, s.extract_kits);
  run_comparisons(game, text_out());
  display_strings(game, s.strings, s.min, s.max);
  find_strings(game, s.strfind);
  run_archive_tools(game);
  append_texts(game, s.strapp);
  if (!this_run.dlg_resources.empty()) decompile_dialogues(game);
  // The translations and the BAF and D compilers resolve texts against the game.
  Dc::strings.parse_game = &game;
  for (const std::string& file : this_run.tra_files) Dc::load_tra_file(file);
  if (s.testtrans) Dc::test_translations(text_out(), game);
  if (s.traify && s.dout.size() == 1)
    convert("ERROR: problem tra-ifying file [%s]: %s\n", *s.traify,
            [&] { traify_file(*s.traify, s.dout.front(), s.traify_num); });
  compile_baf_files();
  compile_d_files(this_run.d_files, s.output_dir);
  Dc::strings.parse_game = nullptr;
  check_tlkout_writable();
  if (!this_run.tp2_files.empty()) {
    this_run.pause_at_end = true;
    install_tp2_files(game, this_run.tp2_files);
  }
  list_effect_files(game);
  decompile_bcs_files();
  // Whatever follows writes straight to its targets, staged by no backup set.
  Util::forget_backup_state();
  Util::forget_copy_folder();
  add_new_strings(game, s.tlkout || s.ftlkout);
  merge_string_tables(game);
  write_string_tables(game);
  // The installer's end messages come last, after every file is written.
  for (const std::string& m : Tp::state.end_messages) Util::to_console_and_log("%s", m);
}

}  // namespace Main
