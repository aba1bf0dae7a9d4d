// Files read whole only when first asked for.
#include "base/deferred_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/arch_paths.h"
#include "base/error.h"
#include "base/files.h"
#include "base/format.h"
#include "base/output.h"
#include "base/stats.h"

namespace Util {

namespace {

// count bytes from offset 0 on; a file grown shorter since is a failure.
void read_at_start(int fd, std::size_t count, char* buffer, const std::string& name) {
  std::size_t done = 0;
  // pread may return fewer bytes than asked, so the loop goes on from done. It leaves the
  // descriptor's own position alone, so head can run repeatedly before the full read.
  while (done < count) {
    ssize_t n = ::pread(fd, buffer + done, count - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw sys_error_for(name, errno);
    if (n == 0) throw Failure(format("read %d of %d bytes from [%s]", done, count, name));
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

Deferred_file::Deferred_file(const std::string& name) : name_(name) {
  try {
    std::string disk = Arch::disk_path(name);
    // Without a wait for a writer when the name is a pipe.
    fd_ = ::open(disk.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) throw sys_error_for(name, errno);
    struct stat st;
    if (::fstat(fd_, &st) != 0) throw sys_error_for(name, errno);
    size_ = checked_input_size(name, st);
    modified_ = st.st_mtim;
  } catch (...) {
    // The destructor does not run when the constructor throws, so the descriptor is closed here.
    if (fd_ >= 0) ::close(fd_);
    to_console_and_log("ERROR: error loading [%s]\n", name);
    throw;
  }
}

Deferred_file::~Deferred_file() {
  if (fd_ >= 0) ::close(fd_);
}

std::string Deferred_file::head(std::size_t n) const {
  if (bytes_) return bytes_->substr(0, n);
  // Asking for 10 bytes of a 4-byte file gives 4. Nothing is kept, so each call reads again until
  // contents has filled bytes_.
  std::string buf(std::min(n, size_), '\0');
  try {
    read_at_start(fd_, buf.size(), buf.data(), name_);
  } catch (...) {
    to_console_and_log("ERROR: error loading [%s]\n", name_);
    throw;
  }
  return buf;
}

std::string_view Deferred_file::contents() const {
  if (!bytes_) {
    try {
      Stats::timed("loading files", [&] { read_all(); });
    } catch (...) {
      to_console_and_log("ERROR: error loading [%s]\n", name_);
      throw;
    }
  }
  // The view points into bytes_, so it must not outlive this object.
  return *bytes_;
}

void Deferred_file::read_all() const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) throw sys_error_for(name_, errno);
  // Size and modification time, down to the nanoseconds, are what tells a changed file.
  if (static_cast<std::size_t>(st.st_size) != size_ || st.st_mtim.tv_sec != modified_.tv_sec ||
      st.st_mtim.tv_nsec != modified_.tv_nsec)
    throw Failure(format("[%s] was changed since it was opened", name_));
  std::string buf(size_, '\0');
  read_at_start(fd_, size_, buf.data(), name_);
  to_log_only("[%s] loaded, %d bytes\n", name_, size_);
  // Set only after the read succeeded: a failure above leaves bytes_ unset and the descriptor
  // open, so a later contents call tries again.
  bytes_ = std::move(buf);
  ::close(fd_);
  // Keeps the destructor from closing this number again, when it may belong to another open file.
  fd_ = -1;
}

}  // namespace Util
