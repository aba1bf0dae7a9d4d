// Preloaded into the programs a benchmark runs (LD_PRELOAD): each call that
// asks the kernel to make data durable appends one letter to the file named
// by TARKO_BENCH_SYNC_COUNT, so the file's length is the number of calls and
// its letters their kinds: f fsync, d fdatasync, s syncfs, S sync,
// r sync_file_range, m msync. Processes the program starts inherit the
// library and add their own calls to the same file.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

namespace {

int count_fd = -1;

template <class F>
F real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

__attribute__((constructor)) void start() {
  if (const char* f = std::getenv("TARKO_BENCH_SYNC_COUNT"))
    count_fd = ::open(f, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
}

// One letter, appended whole: calls of several processes do not mix.
void counted(char kind) {
  if (count_fd >= 0) {
    ssize_t written = ::write(count_fd, &kind, 1);
    (void)written;
  }
}

}  // namespace

extern "C" {

int fsync(int fd) {
  static auto next = real<int (*)(int)>("fsync");
  counted('f');
  return next(fd);
}

int fdatasync(int fd) {
  static auto next = real<int (*)(int)>("fdatasync");
  counted('d');
  return next(fd);
}

int syncfs(int fd) {
  static auto next = real<int (*)(int)>("syncfs");
  counted('s');
  return next(fd);
}

void sync() {
  static auto next = real<void (*)()>("sync");
  counted('S');
  next();
}

int sync_file_range(int fd, off64_t offset, off64_t n, unsigned int flags) {
  static auto next = real<int (*)(int, off64_t, off64_t, unsigned int)>("sync_file_range");
  counted('r');
  return next(fd, offset, n, flags);
}

int msync(void* address, size_t n, int flags) {
  static auto next = real<int (*)(void*, size_t, int)>("msync");
  if (flags & MS_SYNC) counted('m');
  return next(address, n, flags);
}

}  // extern "C"
