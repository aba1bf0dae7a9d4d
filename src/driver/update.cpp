// The self-update of setup programs: the version queries, the copying, the
// handover.
#include "driver/update.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/arch_paths.h"
#include "base/arch_process.h"
#include "base/error.h"
#include "base/files.h"
#include "base/int_text.h"
#include "base/md5.h"
#include "base/output.h"
#include "base/output_file.h"
#include "base/regex.h"
#include "driver/arg.h"
#include "driver/game_lock.h"
#include "driver/main.h"
#include "driver/program.h"

namespace Main {

namespace {

// A copy that neither answers nor ends within this time is taken for one that
// cannot be started, so a broken or hostile file cannot hang the installation.
// TARKO_QUERY_LIMIT_MS (milliseconds) can only shorten it: the tests of a copy
// that hangs need not wait the whole time.
std::chrono::milliseconds query_time_limit() {
  constexpr std::chrono::milliseconds longest{5000};
  std::optional<std::string> text = Arch::getenv_optional("TARKO_QUERY_LIMIT_MS");
  std::optional<long long> ms = text ? Util::int_of_string(*text) : std::nullopt;
  if (!ms || *ms <= 0 || *ms >= longest.count()) return longest;
  return std::chrono::milliseconds{*ms};
}
constexpr std::size_t longest_answer = 4096;

const char* const handover_variable = "tarkoautoupdate";

struct Candidate {
  std::string name;
  long long version;
};

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// The running program's file. Its digest is taken only when a candidate is
// not a copy of it: a folder of identical setup programs costs no hashing.
struct Own_file {
  std::string name;
  Fd file;
  struct stat st {};
  bool digested = false;
  std::exception_ptr error;  // of its digest
};

// One update check: the versions known by the digest of a file's contents,
// and the setup programs found in the folder.
struct Update {
  std::unordered_map<std::string, long long> versions;
  std::vector<Candidate> candidates;
  Own_file own;
};

// Starts the copy as "Tarko-Backup" so that it cannot enter setup-program
// mode, and reads its version line.
long long query_version(const std::string& name) {
  Arch::Child child(name, {"Tarko-Backup", "--game bar"});
  Util::to_console_and_log("{%s} Queried (pid = %d)", name, child.pid());
  const std::chrono::milliseconds limit = query_time_limit();
  std::optional<std::string> line = child.first_line(limit, longest_answer);
  if (!line) throw Util::Failure(name + " gave no version line");
  long long version = version_of_answer(*line);
  child.close_pipes();
  Util::to_console_and_log(" version = %d", version);
  child.wait(limit);
  Util::to_console_and_log(" query done.\n");
  return version;
}

long long own_version() { return Util::int_of_string(Util::version).value_or(-1); }

bool read_fully(int fd, char* to, std::size_t n, off_t at) {
  while (n > 0) {
    ssize_t got = ::pread(fd, to, n, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    to += got;
    at += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

// The own file's digest joins the versions before any other. Failing, it
// ends the check with its error, not just the listing.
void digest_own(Update& u) {
  if (u.own.digested) return;
  u.own.digested = true;
  try {
    u.versions[Util::md5_of_file(u.own.name)] = own_version();
  } catch (...) {
    u.own.error = std::current_exception();
    throw;
  }
}

// Opens the own file; one that is no regular file is digested at once, as
// the byte comparison below does not apply to it.
void open_own(Update& u, const std::string& name) {
  u.own.name = name;
  u.own.file.fd = ::open(Arch::disk_path(name).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (u.own.file.fd < 0 || ::fstat(u.own.file.fd, &u.own.st) != 0) throw Util::sys_error_for(name, errno);
  if (!S_ISREG(u.own.st.st_mode)) digest_own(u);
}

// The candidate's bytes equal the own file's: the same file, or one of the
// same size whose bytes compare equal (stopping at the first difference). A
// candidate that cannot be read fails as its digest would.
bool copy_of_own(const Update& u, const std::string& name) {
  if (!S_ISREG(u.own.st.st_mode)) return false;
  Fd file{::open(Arch::disk_path(name).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  struct stat st;
  if (file.fd < 0 || ::fstat(file.fd, &st) != 0) throw Util::sys_error_for(name, errno);
  if (st.st_dev == u.own.st.st_dev && st.st_ino == u.own.st.st_ino) return true;
  if (!S_ISREG(st.st_mode) || st.st_size != u.own.st.st_size) return false;
  static char mine[65536], theirs[65536];
  for (off_t at = 0; at < st.st_size;) {
    std::size_t n = static_cast<std::size_t>(std::min<off_t>(sizeof mine, st.st_size - at));
    // A file that changes size while read is no copy; its digest decides.
    if (!read_fully(u.own.file.fd, mine, n, at) || !read_fully(file.fd, theirs, n, at)) return false;
    if (std::memcmp(mine, theirs, n) != 0) return false;
    at += static_cast<off_t>(n);
  }
  return true;
}

void add_candidate(Update& u, const std::string& name) {
  // A copy of the running program has its version, as its digest would say.
  if (copy_of_own(u, "./" + name)) {
    u.candidates.push_back({name, own_version()});
    return;
  }
  digest_own(u);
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
        if (is_setup_program(".", entry)) add_candidate(u, entry);
    } catch (...) {
      if (u.own.error) std::rethrow_exception(u.own.error);
    }
  }
  std::reverse(u.candidates.begin(), u.candidates.end());
}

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

std::string own_program_file(const std::string& argv0) {
  std::size_t cut = argv0.find_last_of("/\\");
  std::string name = cut == std::string::npos ? argv0 : argv0.substr(cut + 1);
  if (!Util::file_exists(name) && Util::file_exists(name + ".exe")) return name + ".exe";
  return name;
}

bool is_setup_program(const std::string& folder, const std::string& entry) {
  static const std::string prefix = "setup-";
  if (entry.size() < prefix.size() || !Arch::same_name_ignoring_case(entry.substr(0, prefix.size()), prefix))
    return false;
  std::string path = folder + "/" + entry;
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

long long version_of_answer(const std::string& line) {
  static Regex::Pattern pattern = Regex::compile_case_fold(".*version \\([0-9]+\\).*");
  if (!pattern.match_at(line, 0)) return -1;
  return Util::int_of_string(pattern.group_text(1, line)).value_or(-1);
}

void update_check(bool restart) {
  std::string own_file = own_program_file(this_run.command_line.at(0));
  Update u;
  u.versions.reserve(255);
  open_own(u, own_file);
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
