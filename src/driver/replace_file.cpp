/*
 * Creates a uniquely named temporary file in the target's own folder, lets the caller fill it,
 * then sets its permissions, syncs, closes and renames it. Sharing the folder keeps the rename
 * within one file system. Until the rename, the target is only looked at with stat.
 */
#include "driver/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "base/arch.h"
#include "base/error.h"
#include "base/files.h"

namespace Main {

namespace {

std::string folder_of(const std::string& path) {
  std::size_t cut = path.rfind('/');
  return cut == std::string::npos ? "" : path.substr(0, cut + 1);
}

// A new file beside the target, under a name no setup program or source has.
int create_temporary(const std::string& folder, unsigned mode, std::string& name) {
  static std::mt19937_64 random{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = folder + ".tarko-" + std::to_string(random() % 1000000000000ULL) + ".tmp";
    // O_EXCL makes a taken name fail with EEXIST instead of opening that file; another number is
    // then tried, up to 100 times.
    int fd = Arch::open_file(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) return fd;
    if (errno != EEXIST) throw Util::sys_error_for(name, errno);
  }
  throw Util::Failure("no temporary file name is free in [" + (folder.empty() ? std::string(".") : folder) + "]");
}

}  // namespace

void replace_file(const std::string& target, unsigned new_mode, const std::function<void(int fd)>& write) {
  std::string disk = Arch::disk_path(target);
  struct stat st;
  bool exists = ::stat(disk.c_str(), &st) == 0;
  std::string temporary;
  int fd = create_temporary(folder_of(disk), new_mode, temporary);
  try {
    write(fd);
    // A target with mode 0444 gives a new file with mode 0644.
    if (exists && ::fchmod(fd, (st.st_mode & 07777) | S_IWUSR) != 0) throw Util::sys_error_for(target, errno);
    if (::fsync(fd) != 0) throw Util::sys_error_for(target, errno);
    // Cleared before closing, so the handler below cannot close the descriptor a second time when
    // close fails.
    int closing = fd;
    fd = -1;
    if (::close(closing) != 0) throw Util::sys_error_for(target, errno);
    if (Arch::rename_file(temporary, disk) != 0) throw Util::sys_error_for(target, errno);
  } catch (...) {
    if (fd >= 0) ::close(fd);
    Arch::remove_file(temporary);
    throw;
  }
}

void replace_file_contents(const std::string& target, std::string_view contents) {
  replace_file(target, 0666, [&](int fd) { Util::write_fully(contents.size(), fd, contents.data(), target); });
}

}  // namespace Main
