// Preloaded into a run of the program by the crash tests (LD_PRELOAD): counts
// the calls that change files (writes to descriptors other than the standard
// ones, renames, new names of files, removals, new folders) and, when
// TARKO_KILL_AFTER_WRITES is N, kills the process with SIGKILL right after the
// N-th. With TARKO_COUNT_WRITES naming a file, the count is kept there. With
// TARKO_REFUSE_LINKS set, every new name of a file fails (EPERM), as some
// security modules make it. Only
// this library reads those variables; it is built with the tests and never
// installed. Processes the program starts do not inherit it.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

long kill_after = 0;  // 0: never
bool refuse_links = false;
long count = 0;
int count_fd = -1;    // where the count is kept, rewritten at each change

template <class F>
F real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// Without the heap and without exit handlers: the count is on disk whatever
// way the process ends.
void keep_count() {
  if (count_fd >= 0) {
    static auto real_pwrite = real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    char text[24];
    int n = std::snprintf(text, sizeof text, "%20ld\n", count);
    real_pwrite(count_fd, text, static_cast<size_t>(n), 0);
  }
}

void counted() {
  ++count;
  keep_count();
  if (kill_after > 0 && count >= kill_after) raise(SIGKILL);
}

__attribute__((constructor)) void start() {
  if (const char* k = std::getenv("TARKO_KILL_AFTER_WRITES")) kill_after = std::atol(k);
  refuse_links = std::getenv("TARKO_REFUSE_LINKS") != nullptr;
  if (const char* f = std::getenv("TARKO_COUNT_WRITES")) count_fd = open(f, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  unsetenv("LD_PRELOAD");
  keep_count();
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* buf, size_t n) {
  static auto next = real<ssize_t (*)(int, const void*, size_t)>("write");
  ssize_t r = next(fd, buf, n);
  if (fd > 2 && r > 0) counted();
  return r;
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t offset) {
  static auto next = real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  ssize_t r = next(fd, buf, n, offset);
  if (fd > 2 && r > 0) counted();
  return r;
}

ssize_t writev(int fd, const struct iovec* iov, int n) {
  static auto next = real<ssize_t (*)(int, const struct iovec*, int)>("writev");
  ssize_t r = next(fd, iov, n);
  if (fd > 2 && r > 0) counted();
  return r;
}

int rename(const char* from, const char* to) {
  static auto next = real<int (*)(const char*, const char*)>("rename");
  int r = next(from, to);
  if (r == 0) counted();
  return r;
}

int renameat(int fromfd, const char* from, int tofd, const char* to) {
  static auto next = real<int (*)(int, const char*, int, const char*)>("renameat");
  int r = next(fromfd, from, tofd, to);
  if (r == 0) counted();
  return r;
}

int linkat(int fromfd, const char* from, int tofd, const char* to, int flags) {
  static auto next = real<int (*)(int, const char*, int, const char*, int)>("linkat");
  if (refuse_links) {
    errno = EPERM;
    return -1;
  }
  int r = next(fromfd, from, tofd, to, flags);
  if (r == 0) counted();
  return r;
}

int unlink(const char* path) {
  static auto next = real<int (*)(const char*)>("unlink");
  int r = next(path);
  if (r == 0) counted();
  return r;
}

int unlinkat(int fd, const char* path, int flags) {
  static auto next = real<int (*)(int, const char*, int)>("unlinkat");
  int r = next(fd, path, flags);
  if (r == 0) counted();
  return r;
}

int remove(const char* path) {
  static auto next = real<int (*)(const char*)>("remove");
  int r = next(path);
  if (r == 0) counted();
  return r;
}

int rmdir(const char* path) {
  static auto next = real<int (*)(const char*)>("rmdir");
  int r = next(path);
  if (r == 0) counted();
  return r;
}

int mkdir(const char* path, mode_t mode) {
  static auto next = real<int (*)(const char*, mode_t)>("mkdir");
  int r = next(path, mode);
  if (r == 0) counted();
  return r;
}

}  // extern "C"
