// Start and end of a run.
#include "driver/main.h"

#include <signal.h>

#include <algorithm>

#include "base/arch_process.h"
#include "base/backup.h"
#include "base/error.h"
#include "base/files.h"
#include "base/format.h"
#include "base/output.h"
#include "base/regex.h"
#include "base/stats.h"
#include "driver/game_lock.h"
#include "driver/outputs.h"
#include "driver/program.h"
#include "driver/update.h"
#include "game/load.h"

namespace Main {


std::string log_header() {
  std::string header = Util::format("Tarko v %s Log\n\n", Util::version);
  for (const std::string& w : Main::this_run.command_line) header += Util::format(" %s", w);
  return header + "\n";
}

void open_log(const std::string& name) { Util::open_log_file(name, log_header()); }

namespace {

bool contains_ignoring_case(const std::string& text, const std::string& word) {
  return Util::upper(text).find(Util::upper(word)) != std::string::npos;
}

bool present(const std::string& name) { return Util::file_length(name) > 0; }

void setup_program_mode(const std::vector<std::string>& argv) {
  lock_current_folder();
  this_run.pause_at_end = true;
  this_run.settings.tlkout = "dialog.tlk";
  this_run.settings.ftlkout = "dialogf.tlk";
  Load::state.override_dialog_tlk = "dialog.tlk";
  Load::state.override_dialogf_tlk = "dialogf.tlk";
  open_log(this_run.this_base + ".DEBUG");
  try {
    update_check(true);
  } catch (const std::exception& e) {
    Util::to_console_and_log("ERROR: Cannot perform auto-update, exiting!\n\t%s\n", Util::error_text(e));
    throw Arg::Exit{1};
  }
  for (std::size_t i = 1; i < argv.size(); ++i)
    if (Util::upper(Util::split_name_ext(argv[i]).second) == "TP2") return;
  // The script beside the program, else in the mod's own folder (the name
  // after the first "-"); one "-" at either end gives no empty part, two in a
  // row do.
  std::vector<std::string> candidates{this_run.this_base + ".TP2"};
  Regex::Pattern dash = Regex::compile("-");
  std::vector<std::string> parts = Regex::split(dash, this_run.this_base);
  if (parts.size() >= 2) {
    const std::string& mod = parts[1];
    candidates.insert(candidates.end(),
                      {mod + ".TP2", mod + "/" + this_run.this_base + ".TP2", mod + "/" + mod + ".TP2"});
  }
  for (const std::string& candidate : candidates) {
    if (present(candidate)) {
      this_run.tp2_files.push_back(candidate);
      return;
    }
  }
  Util::to_console_and_log(
      "\n\n** ERROR ** [%s] not found.\nMake sure that you have unpacked the archive correctly and\nthat you are not "
      "trying to run this file from inside an archive.",
      this_run.this_base + ".TP2");
}

// No arguments: the listing, then one line of arguments run as a new command.
int ask_for_arguments(const std::vector<Arg::Entry>& table, const std::string& usage, const std::string& argv0) {
  Arg::usage(table, usage);
  Util::standard_output().flush();
  Util::to_console_and_log("\nEnter arguments: ");
  std::string line;
  Arg::read_line(line);
  if (line.empty()) return 1;
  return Arch::run_command(Arch::shell_quote(Arch::self_path(argv0)) + " " + line);
}

// The report of a failure that ends the run. A console or log that cannot be
// written to must not keep the run from ending normally; when the console
// fails, standard error still tells.
void report_failure(const std::string& text) {
  try {
    Util::to_console_and_log("\nERROR: %s\n", text);
    return;
  } catch (...) {
  }
  try {
    Util::Out& err = Util::standard_error();
    err.print("\nERROR: %s\n", text);
    err.flush();
  } catch (...) {
  }
  try {
    Util::to_log_only("\nERROR: %s\n", text);
  } catch (...) {
  }
}

// The logs named by the options, once all are read: a log opened earlier
// would empty its file before anything could refuse it.
void open_logs() {
  for (const std::string& name : this_run.logs) open_log(name);
}

}  // namespace

void end_of_run() {
  if (Util::log_state.current_log) {
    try {
      Stats::print_report(*Util::log_state.current_log, "\n\t\tTarko Timings\n");
      Util::log_state.current_log->flush();
    } catch (...) {
    }
  }
  if (this_run.pause_at_end) {
    try {
      Util::Out& out = Util::standard_output();
      out.write("\nPress ENTER to exit.\n");
      out.flush();
    } catch (...) {
    }
    std::string ignored;
    Arg::read_line(ignored);
  }
  for (const std::string& cmd : Util::backup_state.exit_commands) {
    try {
      Util::to_log_or_console("Executing: [%s]\n", cmd);
    } catch (...) {
    }
    Arch::run_command(Arch::system_separators(cmd));
  }
  Util::close_log();
}

int run(int argc, char** argv) {
  std::vector<std::string> words(argv, argv + argc);
  if (words.empty()) words.push_back("tarko");
  Main::this_run.command_line = words;
  Arg::term();  // TERM is read once, at start-up

  // A failure that escapes the options or the jobs is reported and ends the
  // run normally, but the exit code tells scripts and batch installers that it
  // failed.
  int code = 0;
  // The lock files go once everything of the run is done, the exit commands too.
  struct Locks_given_back {
    ~Locks_given_back() { release_locks(); }
  } given_back;
  // A write beyond the file-size limit then fails and is reported like a full
  // disk, instead of ending the program with its temporary files left behind.
  // NOLINTNEXTLINE(cert-err33-c): without it a write past the limit only ends the program
  ::signal(SIGXFSZ, SIG_IGN);
  try {
    std::vector<Arg::Entry> table = option_table();
    std::string usage = usage_message();
    this_run.this_base = Util::upper(Util::split_name_ext(Util::base_name(words[0])).first);

    Util::to_console_and_log("[%s] Tarko version %s\n", words[0], Util::version);
    if (Arch::getenv_optional("tarkoautoupdate")) complete_update();

    if (contains_ignoring_case(this_run.this_base, "setup")) {
      setup_program_mode(words);
    } else if (words.size() == 1) {
      return ask_for_arguments(table, usage, words[0]);
    }

    Load::state.game_paths = Load::default_game_paths();
    Arg::parse(
        table, [&](const std::string& w) { handle_file_name(w, table, usage); }, usage, words);
    lock_written_folders();
    refuse_outputs_over_inputs();
    open_logs();
    run_jobs();
    // Listings are complete before deferred commands run, and a listing that
    // could not be written is a failed run.
    commit_text_output();
  } catch (const Arg::Exit& e) {
    Util::close_log();
    return e.code;
  } catch (...) {
    report_failure(Util::error_text(std::current_exception()));
    code = 1;
  }
  // A run that failed leaves the text output files as they were.
  this_run.text_streams.clear();
  this_run.text_stream = nullptr;
  if (this_run.file_failed) code = 1;
  end_of_run();
  return code;
}

}  // namespace Main
