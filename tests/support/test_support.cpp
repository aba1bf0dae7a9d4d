// Helpers shared by the tests: temporary folders, files, runs of programs.
#include "test_support.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

#include "base/error.h"
#include "base/files.h"
#include "base/output.h"

namespace fs = std::filesystem;

namespace TestSupport {

TempDir::TempDir() {
  std::string tmpl = (fs::temp_directory_path() / "tarko-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in place, so it needs a writable buffer that ends
  // in a NUL; path_ is taken from that buffer afterwards.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ec);
}

void write_file(const std::string& path, const std::string& contents) {
  fs::path p(path);
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  if (!f) throw std::runtime_error("cannot write " + path);
}

// Read straight into the string, sized by the file's length: the tests compare
// copies of the program, hundreds of megabytes under the sanitizers, and a
// stream copy of those costs many times the reading.
std::string read_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot read " + path);
  struct stat st {};
  // One byte more than the reported size lets the read that meets the end of the file fit without
  // doubling the buffer: a 10-byte file gets 11 bytes, the first read fills 10 and the second
  // returns 0. A file that reports size 0 starts at 4096 and grows as needed.
  std::string out(::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 4096, '\0');
  std::size_t done = 0;
  for (;;) {
    if (done == out.size()) out.resize(out.size() * 2);
    ssize_t n = ::read(fd, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      if (n < 0) throw std::runtime_error("cannot read " + path);
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // Cuts off the spare bytes, so the string holds just what was read.
  out.resize(done);
  return out;
}

bool exists(const std::string& path) {
  struct stat st;
  // stat follows symbolic links, so a link whose target is gone counts as not existing.
  return ::stat(path.c_str(), &st) == 0;
}

std::string tarko_binary() {
  const char* b = std::getenv("TARKO_BIN");
  return b ? std::string(b) : std::string(TARKO_BIN_PATH);
}


RunResult run_tarko(const std::string& cwd, const std::vector<std::string>& args, const std::string& input,
                    const std::vector<std::string>& env, const std::string& argv0) {
  return run_program(tarko_binary(), cwd, args, input, env, argv0);
}

namespace {

// Root passes every permission check through these capabilities; without them
// in the bounding set they are gone for the programs the process starts too.
bool drop_permission_override() {
  const int caps[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER, CAP_LINUX_IMMUTABLE};
  // Other users have their permissions checked already, so there is nothing to drop.
  if (::geteuid() != 0) return true;
  // The bounding set governs what root regains at execv, while the capset below changes the
  // process as it runs now. in_limited_child needs the second because it calls its function
  // without an execv.
  for (int c : caps)
    if (::prctl(PR_CAPBSET_DROP, c, 0, 0, 0) != 0) return false;
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  for (int c : caps) {
    // Version 3 spreads the capabilities over two 32-bit words: c / 32 picks the word and c % 32
    // the bit, so capability 9 is bit 9 of data[0].
    data[c / 32].effective &= ~(1u << (c % 32));
    data[c / 32].permitted &= ~(1u << (c % 32));
    data[c / 32].inheritable &= ~(1u << (c % 32));
  }
  return ::syscall(SYS_capset, &header, data) == 0;
}

RunResult run_program_with(const std::string& bin, const std::string& cwd, const std::vector<std::string>& args,
                           const std::string& input, const std::vector<std::string>& env, const std::string& argv0,
                           const Limits* limits);

}  // namespace

bool apply_limits(const Limits& limits) {
  if (limits.honour_permissions && !drop_permission_override()) return false;
  // Zero is a real limit; only a negative size means none. The ignored signal stays ignored across
  // execv, so the started program sees a failed write too.
  if (limits.file_size >= 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit r{static_cast<rlim_t>(limits.file_size), static_cast<rlim_t>(limits.file_size)};
    if (::setrlimit(RLIMIT_FSIZE, &r) != 0) return false;
  }
  return true;
}

RunResult run_tarko_limited(const std::string& cwd, const std::vector<std::string>& args, const Limits& limits,
                            const std::string& input) {
  return run_program_with(tarko_binary(), cwd, args, input, {}, "", &limits);
}

int in_limited_child(const Limits& limits, int (*fn)(void*), void* arg) {
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  // _exit skips the exit handlers and stdio buffers copied from the parent, which would otherwise
  // run or be printed twice. Only the low 8 bits of fn's result reach the parent, so 256 would
  // read as 0.
  if (pid == 0) ::_exit(apply_limits(limits) ? fn(arg) : 125);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal gives 128 plus its number, as shells do: signal 9 gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::vector<std::pair<std::string, std::string>> folder_picture(const std::string& folder) {
  std::vector<std::pair<std::string, std::string>> picture;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    std::string name = fs::relative(e.path(), folder).string();
    // Folders get an entry as well, so an empty one that appears or vanishes changes the picture.
    picture.emplace_back(name, e.is_regular_file() ? read_file(e.path().string()) : std::string("(folder)"));
  }
  // Directory iteration has no set order; sorting makes two pictures comparable with ==.
  std::sort(picture.begin(), picture.end());
  return picture;
}

RunResult run_program(const std::string& bin, const std::string& cwd, const std::vector<std::string>& args,
                      const std::string& input, const std::vector<std::string>& env, const std::string& argv0) {
  return run_program_with(bin, cwd, args, input, env, argv0, nullptr);
}

namespace {

RunResult run_program_with(const std::string& bin, const std::string& cwd, const std::vector<std::string>& args,
                           const std::string& input, const std::vector<std::string>& env, const std::string& argv0,
                           const Limits* limits) {
  // Kept outside the folder a limited run may find read-only.
  TempDir streams;
  std::string in_path = streams / "stdin", out_path = streams / "stdout", err_path = streams / "stderr";
  // Input and output go through files rather than pipes, so the parent can simply wait: no full
  // pipe can block the child.
  write_file(in_path, input);
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // This comes before execv, so a relative bin is looked up from cwd.
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    int in = ::open(in_path.c_str(), O_RDONLY);
    int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    for (const std::string& e : env) {
      // The first '=' splits the entry: A=b=c sets A to b=c, A= sets it to the empty string, and A
      // alone removes it.
      auto eq = e.find('=');
      if (eq == std::string::npos)
        ::unsetenv(e.c_str());
      else
        ::setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    // argv only points into name and copy, so both must stay unchanged until execv.
    std::vector<char*> argv;
    std::string name = argv0.empty() ? std::string("tarko") : argv0;
    argv.push_back(name.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Applied last, so the limits do not hinder the setup above. A file size limit covers the
    // captured output too, since that goes to files.
    if (limits && !apply_limits(*limits)) ::_exit(125);
    ::execv(bin.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  RunResult r;
  // The child's own failures arrive as exit codes: 125 for the limits, 126 for the folder or
  // streams, 127 when execv fails.
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = read_file(out_path);
  r.err = read_file(err_path);
  return r;
}

}  // namespace

CaptureStdout::CaptureStdout() {
  // Text still buffered from before belongs to the old output, so both streams are flushed before
  // descriptor 1 changes.
  Util::standard_output().flush();
  std::fflush(stdout);
  saved_ = ::dup(1);
  file_ = dir_ / "stdout";
  int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::dup2(fd, 1);
  ::close(fd);
}

CaptureStdout::~CaptureStdout() { restore(); }

std::string CaptureStdout::finish() {
  restore();
  return read_file(file_);
}

void CaptureStdout::restore() {
  // finish() and the destructor both come here; -1 marks the work as done.
  if (saved_ < 0) return;
  // Flushed while descriptor 1 still leads to the file, or the last text would miss the capture.
  Util::standard_output().flush();
  std::fflush(stdout);
  ::dup2(saved_, 1);
  ::close(saved_);
  saved_ = -1;
}

CaptureLog::CaptureLog() { Util::open_log_file(dir_ / "test.log", ""); }

CaptureLog::~CaptureLog() {
  if (open_) Util::close_log();
}

std::string CaptureLog::finish() {
  if (open_) Util::close_log();
  open_ = false;
  return lf_only(read_file(dir_ / "test.log"));
}

std::string lf_only(const std::string& s) { return Util::text_mode_input(s); }

// Call it inside a catch block, as failure_of does; elsewhere there is no current exception.
std::string error_text_of_current() { return Util::error_text(std::current_exception()); }

ChangeDir::ChangeDir(const std::string& dir) {
  char buf[PATH_MAX];
  if (!::getcwd(buf, sizeof buf)) throw std::runtime_error("getcwd failed");
  old_ = buf;
  // When this throws, the destructor does not run, and the directory has not changed.
  if (::chdir(dir.c_str()) != 0) throw std::runtime_error("chdir failed: " + dir);
}

ChangeDir::~ChangeDir() {
  if (::chdir(old_.c_str()) != 0) {
  }
}

Tree tree_of(const std::string& folder) {
  Tree t;
  // Only regular files are entered, so trees that differ just in empty folders compare equal.
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) t[fs::relative(e.path(), folder).string()] = read_file(e.path().string());
  return t;
}

std::string differences(const Tree& got, const Tree& want) {
  std::string out;
  // The union of both path sets, sorted and without duplicates: got {a, b} against want {b, c}
  // reports a as extra, c as missing, and b only if its bytes differ. Equal trees give an empty
  // string.
  std::set<std::string> paths;
  for (const auto& [p, b] : got) paths.insert(p);
  for (const auto& [p, b] : want) paths.insert(p);
  for (const std::string& p : paths) {
    auto g = got.find(p), w = want.find(p);
    if (g == got.end())
      out += "  missing " + p + "\n";
    else if (w == want.end())
      out += "  extra " + p + "\n";
    else if (g->second != w->second)
      out += "  differs " + p + "\n";
  }
  return out;
}

}  // namespace TestSupport
