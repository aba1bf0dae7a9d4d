// The platform layer (Linux): paths of game and mod files on a case-sensitive
// file system, directory listings, the command interpreter, wildcard expansion.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Arch {

// Maps a game or mod path to the file on disk. "\\" separates components like
// "/"; a component that does not exist as written is matched without regard to
// letter case (exact match first). Components that match nothing are kept as
// written, so a new file is created with its name as given inside the resolved
// folder, and an existing file of another case is found and written in place.
std::string disk_path(std::string_view name);

// The same for a file about to be written, with what the resolution saw.
struct Output_path {
  std::string disk;
  // Nothing of that name in any letter case: disk is a new file's. folder is
  // then the status of its folder, read and compared with the folder's index.
  bool missing = false;
  struct stat folder {};
};
Output_path resolve_output_path(std::string_view name);

// The same with the status of the file it names (links followed), taken from
// what the resolution read where it can: one system call fewer than a stat of
// its disk path, and none for a name missing from a folder whose index answers.
struct Disk_status {
  std::string disk;
  bool exists = false;
  struct stat status {};
  int error = 0;  // errno of the failed look, when it does not exist
  // Known from the resolution: whether disk is a symbolic link, and that its
  // folder is one. Otherwise (checked false) neither is known.
  bool checked = false;
  bool link = false;
};
Disk_status disk_status(std::string_view name);

// The entries of a folder ("." and ".." first, then the names ascending as
// compared in upper case), or nothing when the folder cannot be opened.
std::optional<std::vector<std::string>> list_directory(const std::string& folder);

// Comparison of names without regard to ASCII letter case.
bool same_name_ignoring_case(std::string_view a, std::string_view b);

// Creates a folder; false when that fails (for example because it exists).
bool make_directory(const std::string& name, unsigned mode);

// Changes to folders. Made through these, they keep the folders' name indexes
// current; a folder changed in any other way is read again when a name is
// looked up in it. Each takes paths on disk (as disk_path gives them) and
// gives what the system call gives, with errno set when it fails.
int open_file(const std::string& disk, int flags, unsigned mode);  // open(2)
// A new file named by the template with its trailing XXXXXX replaced by random
// letters, opened for reading and writing (O_EXCL, O_CLOEXEC) and created with
// mode less the umask. folder_checked, when given, is the status of the
// template's folder as resolve_output_path just read it.
int make_temporary_file(std::string& path_template, unsigned mode, const struct stat* folder_checked = nullptr);
int rename_file(const std::string& from, const std::string& to);  // rename(2)
// A file without a name in folder, for reading and writing, created with mode
// less the umask (open(2) with O_TMPFILE); -1 with errno when the file system
// cannot make one or the file could not be named later. It leaves the folder
// as it was until it is named; closed unnamed, it is gone.
int open_unnamed_file(const std::string& folder, unsigned mode);
// Names such a file (linkat(2)): disk, which must not exist (EEXIST), or the
// template with its trailing XXXXXX replaced by random letters. Refused for
// another reason, no more unnamed files are made in the run.
int name_unnamed_file(int fd, const std::string& disk);
int name_unnamed_file_by_template(int fd, std::string& path_template);
int remove_file(const std::string& disk);                         // unlink(2)
int remove_directory(const std::string& disk);                    // rmdir(2)
// What processes this program started changed is not known: every folder is
// read again when next needed.
void forget_folder_names();

// Runs a command line through /bin/sh and gives its exit status (128 + signal
// number when a signal ended it, 127 when the interpreter cannot start).
int run_command(const std::string& command);

// The text as one word for /bin/sh.
std::string shell_quote(std::string_view text);

// The path of the running executable.
std::string self_path(const std::string& argv0);

// A command line with its paths in the platform's separator: the backslashes
// of Windows paths become "/" (the shell would take them for escapes), and
// "/" stays.
std::string system_separators(std::string_view command);

// A leading VIEW, in any letter case, becomes the platform's document opener.
std::string view_command(const std::string& command);

// Calls back once for each existing file matching a wildcard pattern ("*",
// "?", letter case ignored; "\\" and "/" separate folders; a component "**"
// stands for zero or more folder levels), in ascending byte order within each
// folder and depth first. A pattern without wildcards is passed on unchanged,
// whether or not the file exists. A path reaching the platform's length limit,
// or a ".." component after a wildcard, fails with Failure.
void glob(const std::string& pattern, const std::function<void(const std::string&)>& callback);

// Whether a file name matches one wildcard component, ignoring letter case.
bool wildcard_match(std::string_view component, std::string_view name);

// Environment variable, empty when absent.
std::string getenv_or_empty(const char* name);
// Environment variable, nothing when absent.
std::optional<std::string> getenv_optional(const char* name);

// Processes.

// The path that starts a program: a name without a folder is taken in the
// current folder, as the Windows loader does, never searched for in PATH.
std::string program_path(const std::string& name);

// A program started with its standard input, output and error on three new
// pipes, in a process group of its own so that a kill also reaches the
// processes it starts. A child still running when the object goes is killed;
// every child is reaped.
class Child {
 public:
  // words[0] is the program name the child sees. Fails with Sys_error when the
  // program cannot be started.
  Child(const std::string& program, const std::vector<std::string>& words);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  int pid() const { return pid_; }
  // The first line of the child's standard output without its line end, cut
  // at max_length bytes. Nothing when the output ends before any byte or no
  // whole line arrives within the limit.
  std::optional<std::string> first_line(std::chrono::milliseconds limit, std::size_t max_length);
  // Closes this side's ends of the three pipes; failures are ignored.
  void close_pipes();
  // Waits for the child to end, at most for the limit, then kills it; true
  // when it ended by itself.
  bool wait(std::chrono::milliseconds limit);
  void kill();

 private:
  int pid_ = -1;
  int to_child_ = -1, from_child_ = -1, errors_from_child_ = -1;
  bool ended_ = false;
};

// Replaces the running program by another, run with the words and the current
// environment plus NAME=VALUE (replacing an earlier NAME). Returns only by
// failing with Sys_error.
[[noreturn]] void exec_with_variable(const std::string& program, const std::vector<std::string>& words,
                                     const std::string& name, const std::string& value);

// Setup programs (this port names them without ".exe").

// The running setup program's own file in the current folder: the last path
// component of word 0 as typed; with ".exe" added when only that file exists.
std::string own_program_file(const std::string& argv0);

// Whether a folder entry is a setup program: a regular, executable file whose
// name begins with "setup-" in any letter case.
bool is_setup_program(const std::string& folder, const std::string& entry);

}  // namespace Arch
