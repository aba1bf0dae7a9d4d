// Start and end of a run.
#include "driver/main.h"

#include <algorithm>

#include "driver/arch.h"
#include "driver/stats.h"
#include "game/load.h"

namespace Main {

bool pause_at_end = false;
std::string this_base;

namespace {

bool contains_ignoring_case(const std::string& text, const std::string& word) {
  return Util::upper(text).find(Util::upper(word)) != std::string::npos;
}

// Self-update of setup programs: bringing the other setup programs of the
// folder up to date is not part of this program yet; this is where it runs.
void self_update_check() {}

bool present(const std::string& name) { return Util::file_length(name) > 0; }

void setup_program_mode(const std::vector<std::string>& argv) {
  pause_at_end = true;
  settings.tlkout = "dialog.tlk";
  settings.ftlkout = "dialogf.tlk";
  Load::override_dialog_tlk = "dialog.tlk";
  Load::override_dialogf_tlk = "dialogf.tlk";
  Util::open_log_file(this_base + ".DEBUG");
  try {
    self_update_check();
  } catch (const std::exception& e) {
    Util::to_console_and_log("ERROR: Cannot perform auto-update, exiting!\n\t%s\n", Util::error_text(e));
    throw Arg::Exit{1};
  }
  for (std::size_t i = 1; i < argv.size(); ++i)
    if (Util::upper(Util::split_name_ext(argv[i]).second) == "TP2") return;
  if (present(this_base + ".TP2")) {
    tp2_files.push_back(this_base + ".TP2");
    return;
  }
  std::vector<std::string> parts;
  std::string piece;
  for (char c : this_base) {
    if (c == '-') {
      if (!piece.empty()) parts.push_back(piece);
      piece.clear();
    } else {
      piece += c;
    }
  }
  if (!piece.empty()) parts.push_back(piece);
  if (parts.size() >= 2 && present(parts[1] + ".TP2")) {
    tp2_files.push_back(parts[1] + ".TP2");
    return;
  }
  Util::to_console_and_log(
      "\n\n** ERROR ** [%s] not found.\nMake sure that you have unpacked the archive correctly and\nthat you are not "
      "trying to run this file from inside an archive.",
      this_base + ".TP2");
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

}  // namespace

void end_of_run() {
  if (Util::current_log) {
    try {
      Stats::print_report(*Util::current_log, "\n\t\tTarko Timings\n");
      Util::current_log->flush();
    } catch (...) {
    }
  }
  if (pause_at_end) {
    Util::Out& out = Util::standard_output();
    out.write("\nPress ENTER to exit.\n");
    out.flush();
    std::string ignored;
    Arg::read_line(ignored);
  }
  for (const std::string& cmd : Util::exit_commands) {
    Util::to_log_or_console("Executing: [%s]\n", cmd);
    Arch::run_command(Arch::slashes_to_backslashes(cmd));
  }
  Util::close_log();
}

int run(int argc, char** argv) {
  std::vector<std::string> words(argv, argv + argc);
  if (words.empty()) words.push_back("tarko");
  Util::command_line = words;
  Arg::term();  // TERM is read once, at start-up

  try {
    std::vector<Arg::Entry> table = option_table();
    std::string usage = usage_message();
    this_base = Util::upper(Util::split_name_ext(Util::base_name(words[0])).first);

    Util::to_console_and_log("[%s] Tarko version %s\n", words[0], Util::version);

    if (contains_ignoring_case(this_base, "setup")) {
      setup_program_mode(words);
    } else if (words.size() == 1) {
      return ask_for_arguments(table, usage, words[0]);
    }

    Load::game_paths = Load::default_game_paths();
    Arg::parse(table, [&](const std::string& w) { handle_file_name(w, table, usage); }, usage, words);
  } catch (const Arg::Exit& e) {
    Util::close_log();
    return e.code;
  }

  // A failure that escapes the jobs is reported and ends the run normally, but
  // the exit code tells scripts and batch installers that it failed.
  int code = 0;
  try {
    run_jobs();
  } catch (const Arg::Exit& e) {
    Util::close_log();
    return e.code;
  } catch (const std::exception& e) {
    Util::to_console_and_log("\nERROR: %s\n", Util::error_text(e));
    code = 1;
  }
  end_of_run();
  return code;
}

}  // namespace Main
