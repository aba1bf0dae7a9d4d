// Whole files read into memory, names, directory listings, reads and writes of
// a descriptor that finish or fail, and text-mode input. Files opened for
// output, the write layer, are in output_file.cpp.
#include "base/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/arch_paths.h"
#include "base/backup.h"
#include "base/error.h"
#include "base/format.h"
#include "base/output.h"
#include "base/stats.h"

namespace Util {

// ---------------------------------------------------------------------------
// Whole files and names

namespace {
// Turns a name into bytes or facts in steps: the staging layer is asked first, then the disk, and
// only then is anything opened. A whole-file read takes its size from the status found on the way,
// and the helper below fills a buffer of just that size. The queries for length, kind and presence
// ask the staging layer too, so they agree with what a read would find. The caller's name goes
// into messages, the disk path into system calls.
std::string read_file_bytes(const std::string& disk, const std::string& name, long long size) {
  // Without a wait for a writer when the name has become a pipe since.
  int fd = ::open(disk.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw sys_error_for(name, errno);
  struct stat st;
  // Checked again on the open descriptor, since the name may lead elsewhere than when its status
  // was taken.
  if (::fstat(fd, &st) != 0 || (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))) {
    ::close(fd);
    throw Failure(format("[%s] is not a regular file", name));
  }
  // The size is the earlier status's. A file cut from 100 to 60 bytes since then fails in
  // read_fully with "read 60 of 100 bytes"; one that grew gives its first 100.
  std::string buf(static_cast<std::size_t>(size), '\0');
  try {
    read_fully(buf.size(), fd, buf.data(), name);
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
  return buf;
}
}  // namespace

std::size_t checked_input_size(const std::string& name, const struct stat& st) {
  // A pipe or a device would read as empty or never end; a folder fails when read.
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) throw Failure(format("[%s] is not a regular file", name));
  long long size = static_cast<long long>(st.st_size);
  if (size == 0) to_console_and_log("WARNING: [%s] is a 0 byte file\n", name);
  // Must come before the cast below, which would turn a negative size into a huge one.
  if (size < 0) {
    to_console_and_log("ERROR: [%s] has reported size %d\n", name, size);
    throw Failure("error loading " + name);
  }
  // The bound itself passes: 1073741824 bytes are accepted, one more is refused.
  if (size > max_file_size) {
    to_console_and_log("ERROR: [%s] has size %d: TOO BIG FOR TARKO (max %d)\n", name, size, max_file_size);
    throw Failure("error loading " + name);
  }
  return static_cast<std::size_t>(size);
}

std::string read_whole_file(const std::string& name) {
  try {
    return Stats::timed("loading files", [&]() -> std::string {
      // A file staged for removal counts as gone even while it is still on disk, with the error a
      // missing file gives.
      if (staged_removal(name)) throw sys_error_for(name, ENOENT);
      std::optional<std::string> staged = staged_name(name);
      Arch::Disk_status found = Arch::disk_status(staged ? *staged : name);
      if (!found.exists) throw sys_error_for(name, found.error);
      long long size = static_cast<long long>(checked_input_size(name, found.status));
      std::string buf = read_file_bytes(found.disk, name, size);
      to_log_only("[%s] loaded, %d bytes\n", name, size);
      return buf;
    });
  } catch (...) {
    // Comes after any message of checked_input_size, so a file that is too big logs two ERROR
    // lines; the exception goes on unchanged.
    to_console_and_log("ERROR: error loading [%s]\n", name);
    throw;
  }
}

// A missing file and an empty one both give 0; file_exists tells them apart.
long long file_length(const std::string& name) {
  if (staged_removal(name)) return 0;
  std::optional<std::string> staged = staged_name(name);
  Arch::Disk_status found = Arch::disk_status(staged ? *staged : name);
  return found.exists ? static_cast<long long>(found.status.st_size) : 0;
}

bool names_a_directory(const std::string& name) {
  if (staged_name(name) || staged_removal(name)) return false;
  Arch::Disk_status found = Arch::disk_status(name);
  return found.exists && S_ISDIR(found.status.st_mode);
}

bool file_exists(const std::string& name) {
  if (staged_name(name)) return true;
  if (staged_removal(name)) return false;
  return Arch::disk_status(name).exists;
}

// Splits at the last dot, which goes to neither part: "a.tar.gz" gives "a.tar" and "gz", while "a"
// and "a." both give "a" and an empty extension.
std::pair<std::string, std::string> split_name_ext(const std::string& name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return {name, ""};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

std::string base_name(const std::string& name) {
  std::size_t cut = name.find_last_of("/\\:");
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

std::vector<std::string> files_in_directory(const std::string& folder) {
  auto names = Arch::list_directory(folder);
  // A folder that cannot be listed looks like one without names.
  if (!names) return {};
  std::reverse(names->begin(), names->end());
  return std::move(*names);
}

bool stays_inside(std::string_view path) {
  if (path.empty() || path[0] == '/' || path[0] == '\\') return false;
  if (path.size() > 1 && path[1] == ':') return false;
  std::size_t from = 0;
  while (from <= path.size()) {
    std::size_t end = path.find_first_of("/\\", from);
    if (end == std::string_view::npos) end = path.size();
    // Whole components are compared: "a/../b" is cut into "a" and "..", and fails there, while
    // "a..b" is one component and passes.
    if (path.substr(from, end - from) == "..") return false;
    from = end + 1;
  }
  return true;
}

void read_fully(std::size_t count, int fd, char* buffer, const std::string& name) {
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::read(fd, buffer + done, count - done);
    // A signal came before any byte was read; done is unchanged, so the same range is asked for
    // again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw sys_error_for(name, errno);
    // The end came too early. Without this the loop would never finish.
    if (n == 0) throw Failure(format("read %d of %d bytes from [%s]", done, count, name));
    done += static_cast<std::size_t>(n);
  }
}

void write_fully(std::size_t count, int fd, const char* buffer, const std::string& name) {
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::write(fd, buffer + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw sys_error_for(name, errno);
    if (n == 0) throw Failure(format("write %d of %d bytes to [%s]", done, count, name));
    done += static_cast<std::size_t>(n);
  }
}

std::string text_mode_input(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // Drops a CR only right before LF; a lone CR or one at the very end stays. "a\r\r\nb" becomes
    // "a\r\nb".
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    out += raw[i];
  }
  return out;
}

}  // namespace Util
