// Files written whole or not at all, and the streams written as they go.
#include "base/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <set>
#include <cstdlib>
#include <vector>

#include "base/arch_files.h"
#include "base/arch_paths.h"
#include "base/backup.h"
#include "base/error.h"
#include "base/files.h"
#include "base/output.h"

namespace Util {

namespace {

constexpr std::size_t buffer_limit = 65536;

std::string last_component(const std::string& path) {
  std::size_t cut = path.rfind('/');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// A link is replaced through what it points to, so the link stays.
std::string through_links(const std::string& disk) {
  struct stat st;
  if (::lstat(disk.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return disk;
  char resolved[PATH_MAX];
  return ::realpath(disk.c_str(), resolved) ? std::string(resolved) : disk;
}

void close_quietly(int fd) {
  if (fd >= 0) ::close(fd);
}

}  // namespace

Output_file::Output_file(const std::string& name, const Write_options& options)
    : Out(options.text_mode), name_(name), durable_(options.durable), scratch_(options.scratch) {
  if (options.own_name) {
    // Named in place at commit, or renamed over the one written before.
    target_ = name;
    open_new(nullptr);
    return;
  }
  Arch::Output_path path = Arch::resolve_output_path(name);
  if (path.missing) {
    target_ = path.disk;
    open_new(&path.folder);
    return;
  }
  std::string disk = through_links(path.disk);
  target_ = disk;
  struct stat st;
  bool exists = ::stat(disk.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) throw sys_error_for(name, EISDIR);
  if (exists && !S_ISREG(st.st_mode)) {
    int flags = O_WRONLY | O_CLOEXEC | (options.keep_contents ? O_APPEND : O_TRUNC);
    fd_ = ::open(disk.c_str(), flags);
    if (fd_ < 0) throw sys_error_for(name, errno);
    phase_ = Phase::direct;
    return;
  }
  if (!exists) {
    open_new(nullptr);
    return;
  }
  replaced_ = Replaced{(st.st_mode & 07777) | S_IWUSR, st.st_uid, st.st_gid};
  open_temporary(disk, nullptr);
  if (options.keep_contents) {
    try {
      copy_current_contents(disk);
    } catch (...) {
      discard();
      throw;
    }
  }
}

Output_file::~Output_file() { discard(); }

std::string temporary_stem(std::string_view target_name) {
  return "." + std::string(target_name.substr(0, 64)) + ".tarko-";
}

bool is_temporary_name(std::string_view entry) {
  constexpr std::string_view mark = ".tarko-";
  if (entry.size() < 1 + mark.size() + temporary_suffix_length || entry[0] != '.') return false;
  return entry.substr(entry.size() - temporary_suffix_length - mark.size(), mark.size()) == mark;
}

namespace {

// Named after the target (cut, to stay within the length of a name) so that
// one left by a killed run tells what it was.
std::string temporary_template(const std::string& disk) {
  std::string folder = folder_of(disk);
  return (folder == "." ? std::string() : folder + "/") + temporary_stem(last_component(disk)) +
         std::string(temporary_suffix_length, 'X');
}

}  // namespace

void Output_file::open_new(const struct stat* folder_checked) {
  // Written unnamed and named at commit: one change of its folder instead of
  // a temporary name and a rename.
  fd_ = Arch::open_unnamed_file(folder_of(target_), 0666);
  if (fd_ >= 0)
    phase_ = Phase::unnamed;
  else
    open_temporary(target_, folder_checked);
}

void Output_file::open_temporary(const std::string& disk, const struct stat* folder_checked) {
  std::string temporary = temporary_template(disk);
  // A new file is made with its final permissions (0666 less the umask); one
  // that replaces another is private until it gets the other's.
  int fd = Arch::make_temporary_file(temporary, replaced_ ? 0600 : 0666, folder_checked);
  if (fd < 0) throw sys_error_for(name_, errno);
  fd_ = fd;
  temporary_ = std::move(temporary);
  phase_ = Phase::temporary;
}

void Output_file::copy_current_contents(const std::string& disk) {
  int source = ::open(disk.c_str(), O_RDONLY | O_CLOEXEC);
  if (source < 0) throw sys_error_for(name_, errno);
  char chunk[buffer_limit];
  try {
    for (;;) {
      ssize_t n = ::read(source, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw sys_error_for(name_, errno);
      if (n == 0) break;
      write_fully(static_cast<std::size_t>(n), fd_, chunk, name_);
    }
  } catch (...) {
    close_quietly(source);
    throw;
  }
  close_quietly(source);
}

void Output_file::put(std::string_view raw) {
  if (!writing()) throw Failure("[" + name_ + "] was written after it was finished");
  if (buffer_.size() + raw.size() > buffer_limit) flush();
  if (raw.size() > buffer_limit) {
    write_fully(raw.size(), fd_, raw.data(), name_);
    return;
  }
  buffer_.append(raw);
}

void Output_file::flush() {
  if (!writing() || buffer_.empty()) return;
  std::string pending;
  pending.swap(buffer_);
  write_fully(pending.size(), fd_, pending.data(), name_);
}

// A system that refuses to name it (a security module, say): its bytes are
// copied into a temporary file.
void Output_file::name_temporary() {
  std::string temporary = temporary_template(target_);
  if (Arch::name_unnamed_file_by_template(fd_, temporary) == 0) {
    temporary_ = std::move(temporary);
    phase_ = Phase::temporary;
    return;
  }
  if (errno == EEXIST) throw sys_error_for(name_, errno);
  int unnamed = std::exchange(fd_, -1);
  phase_ = Phase::done;
  try {
    open_temporary(target_, nullptr);
    char chunk[buffer_limit];
    for (off_t at = 0;;) {
      ssize_t n = ::pread(unnamed, chunk, sizeof chunk, at);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw sys_error_for(name_, errno);
      if (n == 0) break;
      write_fully(static_cast<std::size_t>(n), fd_, chunk, name_);
      at += n;
    }
  } catch (...) {
    close_quietly(unnamed);
    throw;
  }
  close_quietly(unnamed);
}

void Output_file::close_file() {
  if (::close(std::exchange(fd_, -1)) != 0) throw sys_error_for(name_, errno);
}

void Output_file::finish_temporary() {
  // Ownership first: changing it clears the set-user and set-group bits,
  // which a file of another owner must not get from us. A new file is ours
  // already, and was made with its permissions.
  if (replaced_) {
    struct stat st;
    if (::fstat(fd_, &st) != 0) throw sys_error_for(name_, errno);
    bool same_owner = static_cast<long long>(st.st_uid) == replaced_->owner &&
                      static_cast<long long>(st.st_gid) == replaced_->group;
    if (!same_owner && ::fchown(fd_, static_cast<uid_t>(replaced_->owner), static_cast<gid_t>(replaced_->group)) != 0)
      replaced_->mode &= ~static_cast<unsigned>(S_ISUID | S_ISGID);
    if (::fchmod(fd_, static_cast<mode_t>(replaced_->mode)) != 0) throw sys_error_for(name_, errno);
  }
  // A file that replaces another is on disk before the rename, so that a
  // system crash leaves the old contents or the new ones. A new file is not
  // synced: a crash can at worst leave it empty where there was nothing,
  // and a sync for each of the thousands of files an extraction or an
  // installation writes costs far more than writing them.
  if ((replaced_ || durable_) && !scratch_ && ::fsync(fd_) != 0) throw sys_error_for(name_, errno);
  close_file();
  phase_ = Phase::prepared;
}

void Output_file::prepare() {
  if (!writing()) return;
  try {
    flush();
    if (phase_ == Phase::direct) {
      phase_ = Phase::done;
      close_file();
      return;
    }
    // Closed unnamed it would be gone: it is named as a temporary file first.
    if (phase_ == Phase::unnamed) name_temporary();
    finish_temporary();
  } catch (...) {
    discard();
    throw;
  }
}

// The unnamed file gets the target's name; false when the target was made
// meanwhile, or the system refuses the name.
bool Output_file::name_in_place() {
  flush();
  if (durable_ && ::fsync(fd_) != 0) throw sys_error_for(name_, errno);
  if (Arch::name_unnamed_file(fd_, target_) != 0) return false;
  phase_ = Phase::done;
  if (::close(std::exchange(fd_, -1)) != 0) {
    int failed = errno;
    Arch::remove_file(target_);
    throw sys_error_for(name_, failed);
  }
  if (durable_) sync_folder(folder_of(target_));
  return true;
}

void Output_file::commit() {
  try {
    // Otherwise it gets a temporary name, or a temporary copy, and is renamed.
    if (phase_ == Phase::unnamed && name_in_place()) return;
    prepare();
    if (phase_ != Phase::prepared) return;
    if (Arch::rename_file(temporary_, target_) != 0) throw sys_error_for(name_, errno);
    temporary_.clear();
    phase_ = Phase::done;
    if (durable_) sync_folder(folder_of(target_));
  } catch (...) {
    discard();
    throw;
  }
}

void Output_file::discard() noexcept {
  close_quietly(std::exchange(fd_, -1));
  buffer_.clear();
  if (!temporary_.empty()) Arch::remove_file(temporary_);
  temporary_.clear();
  phase_ = Phase::done;
}

void sync_folder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw sys_error_for(folder, errno);
  int failed = ::fsync(fd) != 0 && errno != EINVAL ? errno : 0;
  ::close(fd);
  if (failed) throw sys_error_for(folder, failed);
}

std::string folder_of(const std::string& path) {
  std::size_t cut = path.rfind('/');
  if (cut == std::string::npos) return ".";
  return cut == 0 ? "/" : path.substr(0, cut);
}

void make_output_folder(const std::string& folder) {
  if (folder.empty() || names_a_directory(folder)) return;
  // The folder and the levels above it, deepest first, up to one that exists.
  std::vector<std::string> missing{folder};
  for (std::size_t cut = folder.find_last_of("/\\"); cut != std::string::npos && cut > 0;
       cut = folder.find_last_of("/\\", cut - 1)) {
    std::string above = folder.substr(0, cut);
    if (above.back() == '/' || above.back() == '\\') continue;  // a doubled separator
    if (names_a_directory(above)) break;
    missing.push_back(std::move(above));
  }
  for (auto level = missing.rbegin(); level != missing.rend(); ++level) {
    if (Arch::make_directory(*level, 0777)) {
      to_log_or_console("[%s] folder created\n", *level);
    } else {
      // Made meanwhile is as good; a file of that name stands in the way.
      int err = errno == EEXIST ? ENOTDIR : errno;
      if (!names_a_directory(*level)) throw sys_error_for(*level, err);
    }
  }
}

void sync_file_systems_of(const std::vector<std::string>& paths) {
  // Most paths share a few folders: each folder, as written, is looked up once.
  std::set<std::string> written;
  for (std::string p : paths) {
    std::replace(p.begin(), p.end(), '\\', '/');
    written.insert(folder_of(p));
  }
  std::set<std::string> folders;
  for (const std::string& w : written) {
    Arch::Disk_status found = Arch::disk_status(w);
    if (found.exists && S_ISDIR(found.status.st_mode)) folders.insert(found.disk);
  }
  sync_file_systems(std::vector<std::string>(folders.begin(), folders.end()));
}

void sync_file_systems(const std::vector<std::string>& folders) {
  std::vector<dev_t> synced;
  for (const std::string& folder : folders) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw sys_error_for(folder, errno);
    struct stat st;
    int failed = ::fstat(fd, &st) != 0 ? errno : 0;
    if (!failed && std::find(synced.begin(), synced.end(), st.st_dev) == synced.end()) {
      if (::syncfs(fd) != 0) failed = errno;
      synced.push_back(st.st_dev);
    }
    ::close(fd);
    if (failed) throw sys_error_for(folder, failed);
  }
}

std::unique_ptr<Output_file> open_for_output(bool backup, const std::string& name, bool binary) {
  Write_options options;
  options.text_mode = !binary;
  if (!backup_state.backup_directory) {
    if (backup) copy_before_overwrite(name);
    return std::make_unique<Output_file>(name, options);
  }
  // A file the open set already holds, written or removed, goes through the
  // set even without backup: written on disk, it would be overwritten or
  // brought back by the commit, and its original's copy lost.
  if (!backup && !staged_before(name)) return std::make_unique<Output_file>(name, options);
  options.scratch = true;
  options.own_name = true;
  if (!staged_before(name)) {
    // The target must be one a file can be written to, as it would be without
    // the set; what its one resolution saw tells, and is recorded.
    Arch::Disk_status target = Arch::disk_status(name);
    if (target.exists && S_ISDIR(target.status.st_mode)) throw sys_error_for(name, EISDIR);
    if (!target.checked && !names_a_directory(folder_of(target.disk))) throw sys_error_for(name, ENOENT);
    return std::make_unique<Output_file>(stage_for_output(name, target), options);
  }
  // The target must be one a file can be written to, as it would be without the set.
  if (names_a_directory(name)) throw sys_error_for(name, EISDIR);
  if (std::string folder = folder_of(Arch::disk_path(name)); !names_a_directory(folder))
    throw sys_error_for(name, ENOENT);
  return std::make_unique<Output_file>(stage_for_output(name), options);
}

std::unique_ptr<Output_file> open_output_with_backup(const std::string& name, bool binary) {
  return open_for_output(true, name, binary);
}

void write_file(bool backup, const std::string& name, std::string_view contents, bool binary) {
  auto out = open_for_output(backup, name, binary);
  out->write(contents);
  out->commit();
}

void write_whole_file(const std::string& name, std::string_view contents, const Write_options& options) {
  Output_file out(name, options);
  out.write(contents);
  out.commit();
}

std::unique_ptr<FileOut> create_file(const std::string& name, bool binary) {
  int fd = Arch::open_file(Arch::disk_path(name), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw sys_error_for(name, errno);
  return std::make_unique<FileOut>(fd, name, !binary, true);
}

std::unique_ptr<FileOut> open_for_append(const std::string& name, bool binary) {
  int fd = Arch::open_file(Arch::disk_path(name), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) throw sys_error_for(name, errno);
  return std::make_unique<FileOut>(fd, name, !binary, true);
}

}  // namespace Util
