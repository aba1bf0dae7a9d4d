#include "test_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "base/error.h"
#include "base/files.h"
#include "base/output.h"

namespace fs = std::filesystem;

namespace TestSupport {

TempDir::TempDir() {
  std::string tmpl = (fs::temp_directory_path() / "tarko-test-XXXXXX").string();
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void write_file(const std::string& path, const std::string& contents) {
  fs::path p(path);
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  if (!f) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + path);
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

bool exists(const std::string& path) {
  struct stat st;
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

RunResult run_program(const std::string& bin, const std::string& cwd, const std::vector<std::string>& args,
                      const std::string& input, const std::vector<std::string>& env, const std::string& argv0) {
  std::string in_path = cwd + "/.stdin", out_path = cwd + "/.stdout", err_path = cwd + "/.stderr";
  write_file(in_path, input);
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    int in = ::open(in_path.c_str(), O_RDONLY);
    int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    for (const std::string& e : env) {
      auto eq = e.find('=');
      if (eq == std::string::npos)
        ::unsetenv(e.c_str());
      else
        ::setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    std::vector<char*> argv;
    std::string name = argv0.empty() ? std::string("tarko") : argv0;
    argv.push_back(name.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(bin.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  RunResult r;
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = read_file(out_path);
  r.err = read_file(err_path);
  ::unlink(in_path.c_str());
  ::unlink(out_path.c_str());
  ::unlink(err_path.c_str());
  return r;
}

CaptureStdout::CaptureStdout() {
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
  if (saved_ < 0) return;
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

std::string error_text_of_current() { return Util::error_text(std::current_exception()); }

ChangeDir::ChangeDir(const std::string& dir) {
  char buf[PATH_MAX];
  if (!::getcwd(buf, sizeof buf)) throw std::runtime_error("getcwd failed");
  old_ = buf;
  if (::chdir(dir.c_str()) != 0) throw std::runtime_error("chdir failed: " + dir);
}

ChangeDir::~ChangeDir() {
  if (::chdir(old_.c_str()) != 0) {
  }
}

}  // namespace TestSupport
