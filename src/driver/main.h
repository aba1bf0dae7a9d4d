// The driver: start of a run, the option table, the jobs in their fixed order, the end of a run.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/folder_lock.h"
#include "base/output.h"
#include "base/output_file.h"
#include "driver/arg.h"

namespace Main {

// Run settings set by the options. Settings owned by other modules live there.
// A list marked "at the front" (here and in Run) takes each word of the command
// line in front of the earlier ones (push_front in options.cpp): it holds them
// last first, the order in which its job takes them.
struct Settings {
  bool nogame = false;
  std::vector<std::string> tlkmerge;
  bool answer_yes = false, answer_uninstall = false;
  std::string output_dir = ".";
  std::optional<std::string> tlkout, ftlkout;
  bool testtrans = false;
  bool d_header = true;
  bool comments = true;        // comments in D and BAF output
  bool emit_text = false;      // D shows texts instead of string numbers
  bool emit_transref = false;  // string numbers in TRA lines
  std::vector<std::string> dout;
  std::optional<std::string> traify;
  long long traify_num = 0;
  long long extract_kits = 0;
  std::optional<std::string> forceify;
  bool trans = false;
  bool traify_tlk = false;
  std::vector<std::string> make_tlk;  // at the front
  std::vector<long long> strings;     // at the front
  std::vector<std::string> strfind;   // at the front
  std::vector<std::string> strapp;    // at the front
  bool list_biffs = false, list_files = false;
  std::vector<std::string> biffs;       // at the front, upper case
  std::vector<std::string> biff_types;  // at the front
  std::vector<std::string> biff_strs;   // at the front
  std::vector<std::string> biff_gets;   // at the front
  std::optional<std::string> make_biff;
  std::vector<std::string> automate;  // at the front
  long long automate_min = 62169;
  std::optional<std::string> cmp_from, cmp_to, dcmp_from, dcmp_to, tcmp_from, tcmp_to;
  std::optional<std::string> bcmp_from, bcmp_to, bcmp_orig, bcmp_patch, tlkcmp_from, tlkcmp_to;
  std::optional<long long> min, max;
};

// A lock the run holds on a folder it writes into; none when the folder's
// file system keeps no locks.
struct Held_lock {
  std::string folder;  // one spelling of it
  std::unique_ptr<Util::Folder_lock> lock;
};

// One run: its command line, the settings the options made, the work lists
// the file names filled, where the text output goes, and the locks it holds.
struct Run {
  std::vector<std::string> command_line;  // every word, the program path first
  Settings settings;
  bool pause_at_end = false;
  std::string this_base;
  std::vector<std::string> d_files;                                // at the front
  std::vector<std::pair<std::string, std::string>> dlg_resources;  // at the front
  std::vector<std::string> baf_files;
  std::vector<std::string> bcs_files;
  std::vector<std::string> tp2_files;
  std::vector<std::string> tra_files;
  std::vector<std::string> effect_files;
  // Every --textout and --textapp file, replaced at the end of a run that
  // ends normally; the last one given receives the text.
  std::vector<std::unique_ptr<Util::Output_file>> text_streams;
  Util::Out* text_stream = nullptr;  // none: standard output
  std::vector<std::string> logs;     // --log and --autolog, opened once the options are read
  // A per-file job failed (reported, the run went on): the exit code is 1.
  bool file_failed = false;
  std::vector<Held_lock> locks;
  void reset() { *this = Run(); }
};
extern Run this_run;

// The log header: the version line, then the command line.
std::string log_header();
// Opens the log file with its header.
void open_log(const std::string& name);

// Where listings and comparison results go: standard output, or the --textout/--textapp file.
Util::Out& text_out();
void set_text_out(std::unique_ptr<Util::Output_file> out);
// The text output files replace their targets (flushing standard output).
void commit_text_output();

std::vector<Arg::Entry> option_table();
std::string usage_message();

// A kind of file named on the command line: its extensions (upper case), what
// a run does with it (for the manual page), and how the word joins its work
// list (the word as typed, and its base name in upper case).
struct File_kind {
  std::vector<std::string> extensions;
  std::string role;
  void (*add)(const std::string& word, const std::string& base);
};
const std::vector<File_kind>& file_kinds();
// Sorts a command-line word into its work list by extension.
void handle_file_name(const std::string& word, const std::vector<Arg::Entry>& table, const std::string& usage);

// The jobs in their fixed order; failures escape to the caller.
void run_jobs();

// The end of a run: timing report into the log, the pause, the deferred commands, the log closed.
void end_of_run();

// The whole program; gives the exit code.
int run(int argc, char** argv);

}  // namespace Main
