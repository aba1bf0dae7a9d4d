// Changes files step by step as the command line says, for the tests of the
// crash tests' preloaded library: each step is one or two system calls whose
// durability the library models. Paths are taken in the current folder.
//   write NAME TEXT       open (create, truncate), write, close
//   append NAME TEXT      open for appending, write, close
//   fsync NAME            open, fsync, close (a file or a folder)
//   fdatasync NAME        the same with fdatasync
//   syncfs                syncfs of the current folder's file system
//   sync                  sync
//   rename FROM TO
//   unlink NAME
//   mkdir NAME
//   rmdir NAME
//   unnamed FOLDER NAME TEXT SYNC   a file without a name (O_TMPFILE) in the
//                         folder, written, synced while unnamed when SYNC is
//                         "fsync" or "syncfs", then named NAME (linkat)
// Any failure exits with 2 and says which step.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

[[noreturn]] void fail(const std::string& step) {
  std::fprintf(stderr, "step failed: %s: %s\n", step.c_str(), std::strerror(errno));
  std::exit(2);
}

void write_text(int fd, const char* text, const std::string& step) {
  std::size_t n = std::strlen(text);
  if (fd < 0 || ::write(fd, text, n) != static_cast<ssize_t>(n)) fail(step);
}

void sync_path(const char* name, bool data_only, const std::string& step) {
  int fd = ::open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0 || (data_only ? ::fdatasync(fd) : ::fsync(fd)) != 0) fail(step);
  ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc;) {
    std::string op = argv[i];
    auto arg = [&](int k) -> const char* {
      if (i + k >= argc) fail(op + " (too few words)");
      return argv[i + k];
    };
    std::string step = op;
    if (op == "write" || op == "append") {
      int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (op == "write" ? O_TRUNC : O_APPEND);
      int fd = ::open(arg(1), flags, 0644);
      write_text(fd, arg(2), op + " " + arg(1));
      ::close(fd);
      i += 3;
    } else if (op == "fsync" || op == "fdatasync") {
      sync_path(arg(1), op == "fdatasync", op + " " + arg(1));
      i += 2;
    } else if (op == "syncfs") {
      int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0 || ::syncfs(fd) != 0) fail(op);
      ::close(fd);
      i += 1;
    } else if (op == "sync") {
      ::sync();
      i += 1;
    } else if (op == "rename") {
      if (std::rename(arg(1), arg(2)) != 0) fail(op + " " + arg(1));
      i += 3;
    } else if (op == "unlink") {
      if (::unlink(arg(1)) != 0) fail(op + " " + arg(1));
      i += 2;
    } else if (op == "mkdir") {
      if (::mkdir(arg(1), 0755) != 0) fail(op + " " + arg(1));
      i += 2;
    } else if (op == "rmdir") {
      if (::rmdir(arg(1)) != 0) fail(op + " " + arg(1));
      i += 2;
    } else if (op == "unnamed") {
      int fd = ::open(arg(1), O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
      write_text(fd, arg(3), op + " " + arg(2));
      std::string sync = arg(4);
      if ((sync == "fsync" && ::fsync(fd) != 0) || (sync == "syncfs" && ::syncfs(fd) != 0)) fail(op + " " + arg(2));
      std::string self = "/proc/self/fd/" + std::to_string(fd);
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, arg(2), AT_SYMLINK_FOLLOW) != 0) fail(op + " " + arg(2));
      ::close(fd);
      i += 5;
    } else {
      fail("unknown step " + op);
    }
  }
  return 0;
}
