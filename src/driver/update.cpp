#include "driver/update.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <unordered_map>
#include <vector>

#include "base/arch.h"
#include "base/error.h"
#include "base/files.h"
#include "base/int_text.h"
#include "base/md5.h"
#include "base/output.h"
#include "base/regex.h"
#include "driver/arg.h"
#include "driver/game_lock.h"
#include "driver/main.h"
#include "driver/program.h"

namespace Main {

namespace {

// A copy that neither answers nor ends within this time is taken for one that
// cannot be started, so a broken or hostile file cannot hang the installation.
constexpr std::chrono::milliseconds query_time_limit{5000};
constexpr std::size_t longest_answer = 4096;

const char* const handover_variable = "tarkoautoupdate";

struct Candidate {
  std::string name;
  long long version;
};

// One update check: the versions known by the digest of a file's contents,
// and the setup programs found in the folder.
struct Update {
  std::unordered_map<std::string, long long> versions;
  std::vector<Candidate> candidates;
};

long long own_version() { return Arg::int_of_string(Util::version).value_or(-1); }

// Starts the copy as "Tarko-Backup" so that it cannot enter setup-program
// mode, and reads its version line.
long long query_version(const std::string& name) {
  Arch::Child child(name, {"Tarko-Backup", "--game bar"});
  Util::to_console_and_log("{%s} Queried (pid = %d)", name, child.pid());
  std::optional<std::string> line = child.first_line(query_time_limit, longest_answer);
  if (!line) throw Util::Failure(name + " gave no version line");
  long long version = version_of_answer(*line);
  child.close_pipes();
  Util::to_console_and_log(" version = %d", version);
  child.wait(query_time_limit);
  Util::to_console_and_log(" query done.\n");
  return version;
}

void add_candidate(Update& u, const std::string& name) {
  std::string digest = Util::md5_of_file("./" + name);
  auto known = u.versions.find(digest);
  long long version = known != u.versions.end() ? known->second : query_version(name);
  u.versions[digest] = version;
  u.candidates.push_back({name, version});
}

// The setup programs of the current folder, each later entry in front. A
// failure ends the listing; the programs found so far count.
void list_candidates(Update& u) {
  std::optional<std::vector<std::string>> entries = Arch::list_directory(".");
  if (entries) {
    try {
      for (const std::string& entry : *entries)
        if (Arch::is_setup_program(".", entry)) add_candidate(u, entry);
    } catch (...) {
    }
  }
  std::reverse(u.candidates.begin(), u.candidates.end());
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Replaces target by a copy of the open source file. The copy is written
// whole or not at all, so an interrupted update never leaves a half-written
// program; a replaced copy keeps its permissions, a new one gets the source's.
void replace_with_copy(int source, const std::string& target) {
  bool existed = Util::file_exists(target);
  std::unique_ptr<Util::Output_file> out = Util::open_output_with_backup(target, true);
  if (::lseek(source, 0, SEEK_SET) < 0) throw Util::sys_error_for(target, errno);
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(source, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Util::sys_error_for(target, errno);
    if (n == 0) break;
    out->write(std::string_view(buffer, static_cast<std::size_t>(n)));
  }
  out->commit();
  struct stat st;
  if (!existed && ::fstat(source, &st) == 0) ::chmod(Arch::disk_path(target).c_str(), st.st_mode & 0777);
}

int open_source(const std::string& name) {
  int fd = ::open(Arch::disk_path(name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Util::sys_error_for(name, errno);
  return fd;
}

void copy_over(const std::string& from, int source, const std::string& to) {
  Util::to_console_and_log("\tCopying [%s] -> [%s]: ", from, to);
  bool done = true;
  try {
    replace_with_copy(source, to);
  } catch (...) {
    done = false;
  }
  Util::to_console_and_log("%b\n", done);
}

void print_versions(const std::vector<Candidate>& candidates) {
  Util::to_console_and_log("Newest Tarko is version %d, updating!\n", candidates.front().version);
  Util::to_console_and_log("Tarko files in version order:\n");
  for (const Candidate& c : candidates) Util::to_console_and_log("  [%s] version %d\n", c.name, c.version);
}

}  // namespace

long long version_of_answer(const std::string& line) {
  static Regex::Pattern pattern = Regex::compile_case_fold(".*version \\([0-9]+\\).*");
  if (!pattern.match_at(line, 0)) return -1;
  return Arg::int_of_string(pattern.group_text(1, line)).value_or(-1);
}

void update_check(bool restart) {
  std::string own_file = Arch::own_program_file(this_run.command_line.at(0));
  Update u;
  u.versions.reserve(255);
  u.versions[Util::md5_of_file(own_file)] = own_version();
  list_candidates(u);

  std::stable_sort(u.candidates.begin(), u.candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.version > b.version; });
  if (u.candidates.size() < 2 || u.candidates.front().version == u.candidates.back().version) return;
  print_versions(u.candidates);

  const Candidate newest = u.candidates.front();
  Fd source{open_source(newest.name)};
  for (const Candidate& c : u.candidates)
    if (c.version != newest.version) copy_over(newest.name, source.fd, c.name);
  if (newest.version == own_version() || !restart) return;

  std::vector<std::string> words = this_run.command_line;
  words.at(0) = newest.name;
  // Replaced, this program would never remove its lock file.
  release_locks();
  Arch::exec_with_variable(newest.name, words, handover_variable, own_file);
}

void complete_update() {
  std::string target = Arch::getenv_or_empty(handover_variable);
  Util::to_console_and_log("Auto-Updating on behalf of [%s]\n", target);
  const std::string& self = this_run.command_line.at(0);
  Fd source;
  try {
    source.fd = open_source(self);
  } catch (...) {
    return;
  }
  copy_over(self, source.fd, target);
  Util::to_console_and_log("\nAuto-Updating on behalf of [%s] (done)\n", target);
  Util::to_console_and_log(
      "\n\n\t***********************************************************\n\tTarko has finished auto-updating all "
      "copies of itself\n\tin this directory. Please RE-RUN %s\n\tto actually install the mod.\n\t(sorry, I can't do "
      "it for you, Windows won't let me)\n",
      target);
  if (Arg::term() != "xterm") {
    std::string ignored;
    Arg::read_line(ignored);
  }
  throw Arg::Exit{1};
}

}  // namespace Main
