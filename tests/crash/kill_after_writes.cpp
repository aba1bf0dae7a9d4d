// Preloaded into a run of the program by the crash tests (LD_PRELOAD): counts
// the calls that change files (writes to descriptors other than the standard
// ones, renames, new names of files, removals, new folders) and, when
// TARKO_KILL_AFTER_WRITES is N, kills the process with SIGKILL right after the
// N-th. With TARKO_COUNT_WRITES naming a file, the count is kept there; with
// TARKO_COUNT_SYNCS naming one, a line with the count is added there at each
// sync call (fsync, fdatasync, syncfs, sync). With TARKO_REFUSE_LINKS set,
// every new name of a file fails (EPERM), as some security modules make it.
//
// With TARKO_POWER_LOSS naming a folder, the kill is also a power cut for the
// files below it: before dying, the process puts that tree back as the disk
// would hold it after a restart, keeping only what a sync made durable. The
// model is the least a POSIX file system promises:
//   - a file's bytes (and its size and mode) are those of its last fsync or
//     fdatasync; a file never synced is empty;
//   - a folder's names (new, renamed, removed) are those of its last fsync;
//     a folder made and never synced has no names; a file or folder that a
//     durable name points to stays, wherever else it went since;
//   - syncfs or sync of the tree's file system makes all of it durable, also
//     the bytes of the open files that have no name yet (O_TMPFILE);
//   - nothing else is: a rename or a linkat is not durable before its folder
//     is synced, a file's fsync does not make its name durable.
// The durable image is kept in memory, by inode: each folder's names, each
// file's bytes. It starts as the whole tree when the process starts and is
// updated at each sync call. Every inode the image names is held open, so
// that its number is not given to a new file while the image still means the
// old one. A sync whose image cannot be taken aborts the run: a test must not
// pass on a wrong model.
//
// Only this library reads those variables; it is built with the tests and
// never installed. Processes the program starts do not inherit it.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

long kill_after = 0;  // 0: never
bool refuse_links = false;
long count = 0;
int count_fd = -1;  // where the count is kept, rewritten at each change
int syncs_fd = -1;  // where the count at each sync is added

template <class F>
F real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// ---------------------------------------------------------------------------
// The durable image

using Key = std::pair<dev_t, ino_t>;

struct Node {
  mode_t mode = 0;                   // type and permission bits
  std::string data;                  // a file's bytes, a link's target
  std::map<std::string, Key> names;  // a folder's entries
};

struct Durable_image {
  std::string root;  // the folder the power cut reaches, as /proc names it
  Key root_key{};
  std::map<Key, Node> nodes;
  // Each inode the image names, held open: readable for a file, O_PATH
  // otherwise. Never closed: closing a descriptor of a file would also drop
  // the process's record locks on it.
  std::map<Key, int> held;
  std::set<int> held_fds;
};
// Made by the library's constructor, which may run before the constructors
// of this file's objects.
Durable_image* power_loss = nullptr;

Key key_of(const struct stat& st) { return {st.st_dev, st.st_ino}; }

int keep(int fd, const struct stat& st) {
  if (fd < 0) std::abort();
  power_loss->held[key_of(st)] = fd;
  power_loss->held_fds.insert(fd);
  return fd;
}

int hold_entry(int folder, const char* name, const struct stat& st) {
  auto it = power_loss->held.find(key_of(st));
  if (it != power_loss->held.end()) return it->second;
  int flags = S_ISREG(st.st_mode) ? O_RDONLY : O_PATH;
  return keep(openat(folder, name, flags | O_NOFOLLOW | O_CLOEXEC), st);
}

// The program's descriptor may be write-only, or of a file without a name:
// it is opened again for reading through its entry in /proc.
int hold_open(int fd, const struct stat& st) {
  auto it = power_loss->held.find(key_of(st));
  if (it != power_loss->held.end()) return it->second;
  std::string self = "/proc/self/fd/" + std::to_string(fd);
  return keep(open(self.c_str(), (S_ISREG(st.st_mode) ? O_RDONLY : O_PATH) | O_CLOEXEC), st);
}

std::string bytes_of(int fd) {
  std::string data;
  char chunk[65536];
  for (;;) {
    ssize_t n = pread(fd, chunk, sizeof chunk, static_cast<off_t>(data.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) std::abort();
    if (n == 0) break;
    data.append(chunk, static_cast<std::size_t>(n));
  }
  return data;
}

std::string link_target(int folder, const char* name) {
  char target[4096];
  ssize_t n = readlinkat(folder, name, target, sizeof target);
  return n < 0 ? std::string() : std::string(target, static_cast<std::size_t>(n));
}

// Whether an open descriptor is the root or below it (a file without a name
// shows as its folder's path followed by its own).
bool below_root(int fd) {
  std::string self = "/proc/self/fd/" + std::to_string(fd);
  char path[4096];
  ssize_t n = readlink(self.c_str(), path, sizeof path);
  if (n <= 0) return false;
  std::string p(path, static_cast<std::size_t>(n));
  return p == power_loss->root || p.compare(0, power_loss->root.size() + 1, power_loss->root + "/") == 0;
}

// A file's bytes, as the descriptor held for it reads them now, become durable.
void record_file(int held, const struct stat& st) {
  Node& node = power_loss->nodes[key_of(st)];
  node.mode = st.st_mode;
  node.data = bytes_of(held);
}

// A folder's names as they are now become durable. An entry new to the image
// has nothing durable of its own yet: a file is empty, a folder has no names.
// With `whole`, everything below becomes durable too.
void record_folder(int fd, const struct stat& st, bool whole, int depth) {
  if (depth > 64) std::abort();
  power_loss->nodes[key_of(st)].mode = st.st_mode;
  int listing_fd = openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* listing = listing_fd < 0 ? nullptr : fdopendir(listing_fd);
  if (!listing) std::abort();
  std::map<std::string, Key> names;
  std::vector<std::pair<int, struct stat>> below;
  while (const dirent* e = readdir(listing)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat entry;
    if (fstatat(fd, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) std::abort();
    names[name] = key_of(entry);
    int held = hold_entry(fd, name.c_str(), entry);
    Node& child = power_loss->nodes[key_of(entry)];
    child.mode = entry.st_mode;
    if (S_ISLNK(entry.st_mode)) child.data = link_target(fd, name.c_str());
    if (whole) below.emplace_back(held, entry);
  }
  closedir(listing);
  power_loss->nodes[key_of(st)].names = std::move(names);
  for (const auto& [held, entry] : below) {
    if (S_ISREG(entry.st_mode)) record_file(held, entry);
    if (S_ISDIR(entry.st_mode)) record_folder(held, entry, true, depth + 1);
  }
}

// syncfs or sync: the whole tree, and the open files below it that may get a
// name later.
void record_everything() {
  struct stat st;
  if (stat(power_loss->root.c_str(), &st) != 0) std::abort();
  auto it = power_loss->held.find(key_of(st));
  int root = it != power_loss->held.end() ? it->second
                                          : keep(open(power_loss->root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC), st);
  record_folder(root, st, true, 0);
  DIR* fds = opendir("/proc/self/fd");
  if (!fds) std::abort();
  std::vector<int> open_files;
  while (const dirent* e = readdir(fds)) {
    int fd = std::atoi(e->d_name);
    if (fd <= 2 || fd == dirfd(fds) || fd == count_fd || fd == syncs_fd || power_loss->held_fds.count(fd)) continue;
    struct stat fst;
    if (fstat(fd, &fst) == 0 && S_ISREG(fst.st_mode) && fst.st_dev == power_loss->root_key.first && below_root(fd))
      open_files.push_back(fd);
  }
  closedir(fds);
  for (int fd : open_files) {
    struct stat fst;
    if (fstat(fd, &fst) == 0) record_file(hold_open(fd, fst), fst);
  }
}

// The sync of a descriptor: its bytes when it is a file, its names when it is
// a folder, and only below the root.
void synced(int fd) {
  struct stat st;
  if (!power_loss || fstat(fd, &st) != 0 || st.st_dev != power_loss->root_key.first || !below_root(fd)) return;
  if (S_ISREG(st.st_mode)) record_file(hold_open(fd, st), st);
  if (S_ISDIR(st.st_mode)) record_folder(hold_open(fd, st), st, false, 0);
}

// The restart after the power cut. Raw system calls: the calls this library
// stands in for would count these changes.
void remove_below(int folder) {
  int listing_fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* listing = listing_fd < 0 ? nullptr : fdopendir(listing_fd);
  if (!listing) std::abort();
  std::vector<std::string> names;
  while (const dirent* e = readdir(listing))
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
  closedir(listing);
  for (const std::string& name : names) {
    struct stat st;
    if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) std::abort();
    if (S_ISDIR(st.st_mode)) {
      int sub = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) std::abort();
      remove_below(sub);
      close(sub);
    }
    if (syscall(SYS_unlinkat, folder, name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) != 0) std::abort();
  }
}

void write_all(int fd, const std::string& data) {
  for (std::size_t at = 0; at < data.size();) {
    long n = syscall(SYS_write, fd, data.data() + at, data.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) std::abort();
    at += static_cast<std::size_t>(n);
  }
}

// A folder that a durable name of its own holds (renamed into itself or
// below) would recurse without end: `path` holds the folders being rebuilt.
void rebuild(int folder, const Node& node, std::set<Key>& path) {
  for (const auto& [name, key] : node.names) {
    const Node& child = power_loss->nodes.at(key);
    mode_t bits = child.mode & 07777;
    if (S_ISDIR(child.mode)) {
      if (path.count(key)) continue;
      if (syscall(SYS_mkdirat, folder, name.c_str(), bits | S_IRWXU) != 0) std::abort();
      int sub = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) std::abort();
      path.insert(key);
      rebuild(sub, child, path);
      path.erase(key);
      fchmod(sub, bits);
      close(sub);
    } else if (S_ISREG(child.mode)) {
      int file = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, bits);
      if (file < 0) std::abort();
      write_all(file, child.data);
      fchmod(file, bits);
      close(file);
    } else if (S_ISLNK(child.mode)) {
      if (symlinkat(child.data.c_str(), folder, name.c_str()) != 0) std::abort();
    }
  }
}

void cut_power() {
  int root = open(power_loss->root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) std::abort();
  remove_below(root);
  std::set<Key> path{power_loss->root_key};
  rebuild(root, power_loss->nodes.at(power_loss->root_key), path);
  close(root);
}

void start_image(const char* root) {
  power_loss = new Durable_image;
  char resolved[4096];
  if (!realpath(root, resolved)) std::abort();
  power_loss->root = resolved;  // as /proc names the descriptors below it
  struct stat st;
  if (stat(power_loss->root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) std::abort();
  power_loss->root_key = key_of(st);
  record_everything();
}

// ---------------------------------------------------------------------------
// Counting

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

void note_sync() {
  if (syncs_fd < 0) return;
  char text[24];
  int n = std::snprintf(text, sizeof text, "%ld\n", count);
  syscall(SYS_write, syncs_fd, text, static_cast<size_t>(n));
}

void counted() {
  ++count;
  keep_count();
  if (kill_after > 0 && count >= kill_after) {
    if (power_loss) cut_power();
    raise(SIGKILL);
  }
}

__attribute__((constructor)) void start() {
  if (const char* k = std::getenv("TARKO_KILL_AFTER_WRITES")) kill_after = std::atol(k);
  refuse_links = std::getenv("TARKO_REFUSE_LINKS") != nullptr;
  if (const char* f = std::getenv("TARKO_COUNT_WRITES"))
    count_fd = open(f, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (const char* f = std::getenv("TARKO_COUNT_SYNCS"))
    syncs_fd = open(f, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  if (const char* root = std::getenv("TARKO_POWER_LOSS")) start_image(root);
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

// The syncs: what they make durable enters the power_loss->

int fsync(int fd) {
  static auto next = real<int (*)(int)>("fsync");
  int r = next(fd);
  if (r == 0) {
    note_sync();
    synced(fd);
  }
  return r;
}

int fdatasync(int fd) {
  static auto next = real<int (*)(int)>("fdatasync");
  int r = next(fd);
  if (r == 0) {
    note_sync();
    synced(fd);
  }
  return r;
}

int syncfs(int fd) {
  static auto next = real<int (*)(int)>("syncfs");
  int r = next(fd);
  if (r == 0) note_sync();
  struct stat st;
  if (r == 0 && power_loss && fstat(fd, &st) == 0 && st.st_dev == power_loss->root_key.first) record_everything();
  return r;
}

void sync() {
  static auto next = real<void (*)()>("sync");
  next();
  note_sync();
  if (power_loss) record_everything();
}

}  // extern "C"
