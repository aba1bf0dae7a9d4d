// The exclusive lock of a folder, held on a lock file there.
#include "base/folder_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/arch_files.h"
#include "base/arch_paths.h"
#include "base/output_file.h"

namespace Util {

namespace {

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether the name still leads to the open file: the holder before may have
// removed it between its open and the lock.
bool still_named(int fd, const std::string& disk) {
  struct stat open_file, named;
  return ::fstat(fd, &open_file) == 0 && ::stat(disk.c_str(), &named) == 0 && same_file(open_file, named);
}

}  // namespace

std::unique_ptr<Folder_lock> Folder_lock::take(const std::string& path) {
  std::string disk = Arch::disk_path(path);
  // Each retry follows a holder that removed the file as it finished; that
  // cannot go on, but the loop is bounded all the same.
  for (int attempt = 0; attempt < 100; ++attempt) {
    int fd = Arch::open_file(disk, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
      int err = errno;
      bool refused = err == EACCES || err == EPERM || err == EROFS;
      if (refused && ::access(folder_of(disk).c_str(), W_OK) != 0) throw Read_only(sys_error_for(path, err).message());
      throw sys_error_for(path, err);
    }
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &whole) != 0) {
      int err = errno;
      ::close(fd);
      if (err == EAGAIN || err == EACCES) return nullptr;
      if (err == ENOLCK || err == EOPNOTSUPP || err == EINVAL) throw Unsupported(sys_error_for(path, err).message());
      throw sys_error_for(path, err);
    }
    if (still_named(fd, disk)) return std::unique_ptr<Folder_lock>(new Folder_lock(path, disk, fd));
    ::close(fd);
  }
  throw Failure("[" + path + "] keeps being removed while it is locked");
}

Folder_lock::~Folder_lock() {
  // The name goes first: a run that takes the lock after that finds it on a
  // file without a name, and opens the name again. A file another made under
  // the name meanwhile is left to it.
  if (still_named(fd_, disk_)) Arch::remove_file(disk_);
  ::close(fd_);
}

}  // namespace Util
