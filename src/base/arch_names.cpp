// Folder name indexes, and the changes to folders that keep them current.
#include "base/arch_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

#include "base/arch_files.h"
#include "base/arch_paths.h"

namespace Arch {

Name_index_state name_index;

namespace {

Name_index_state& s = name_index;

// What a folder's reading costs, in spellings tried one by one: measured on
// ext4, reading and indexing a folder costs as much as about 40 spellings not
// looked up before (each spelling of a new name is one), and one more for
// each 680 bytes of folder (300 names: 55; 7,800 names: 500). Spellings are
// tried up to a little above that.
constexpr long long folder_reading_spellings = 48;
constexpr long long folder_bytes_per_spelling = 256;
// Names with more letters than this are never tried spelling by spelling.
constexpr std::size_t max_letters_to_try = 16;

char upper_letter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
char lower_letter(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
bool is_letter(char c) { return upper_letter(c) != lower_letter(c); }

bool is_dot_entry(std::string_view name) { return name == "." || name == ".."; }

Folder_id id_of(const struct stat& st) { return {st.st_dev, st.st_ino}; }

long long nanoseconds(const timespec& t) { return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec; }

Folder_stamp stamp_of(const struct stat& st) { return {nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)}; }

// The folder's index when it is current; a stale one is dropped.
Folder_names* current_index(const struct stat& st) {
  auto found = s.folders.find(id_of(st));
  if (found == s.folders.end()) return nullptr;
  if (found->second.stamp == stamp_of(st)) return &found->second;
  s.folders.erase(found);
  return nullptr;
}

// Calls back with every entry of a folder but "." and ".."; false when the
// folder cannot be read to its end or the callback refuses a name. One large
// buffer: a big folder costs few system calls.
template <class Each>
bool read_folder(const std::string& where, long long size_hint, Each each) {
  int fd = ::open(where.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  std::size_t size = static_cast<std::size_t>(std::clamp(size_hint, 32LL << 10, 256LL << 10));
  std::unique_ptr<char[]> buffer(new char[size]);
  constexpr std::size_t name_at = offsetof(struct dirent64, d_name);
  bool ok = true;
  while (ok) {
    ssize_t got = ::getdents64(fd, buffer.get(), size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    std::size_t n = static_cast<std::size_t>(got);
    for (std::size_t at = 0; ok && at < n;) {
      unsigned short length = 0;
      if (n - at < name_at) {
        ok = false;
        break;
      }
      std::memcpy(&length, buffer.get() + at + offsetof(struct dirent64, d_reclen), sizeof length);
      const char* name = buffer.get() + at + name_at;
      std::size_t room = length > name_at && length <= n - at ? length - name_at : 0;
      std::size_t name_length = ::strnlen(name, room);
      if (name_length == room) {  // no record, or a name without its end
        ok = false;
        break;
      }
      std::string_view entry(name, name_length);
      if (!is_dot_entry(entry)) ok = each(entry);
      at += length;
    }
  }
  ::close(fd);
  return ok;
}

// Reads a folder into a new index stamped with st, the folder's status read
// before, so that a change during the reading shows as a newer stamp.
Folder_names* read_into_index(const std::string& where, const struct stat& st) {
  Folder_names fresh;
  fresh.stamp = stamp_of(st);
  if (!read_folder(where, st.st_size, [&](std::string_view name) { return fresh.names.append_listed(name); }))
    return nullptr;
  fresh.names.index_listed();
  ++s.folder_reads;
  s.spellings_tried.erase(id_of(st));
  Folder_names& f = s.folders[id_of(st)];
  f = std::move(fresh);
  return &f;
}

// Keeps every spelling of comp found in a folder, in its index (a new one
// when it has none) stamped with st, the folder's status read before looking.
Folder_names* keep_spellings(const struct stat& st, std::string_view comp, const std::vector<std::string>& spellings) {
  Folder_names* f = current_index(st);
  if (!f) {
    f = &s.folders[id_of(st)];
    *f = Folder_names{};
    f->stamp = stamp_of(st);
    f->whole = false;
  }
  for (const std::string& name : spellings)
    if (!f->names.add(name)) {
      s.folders.erase(id_of(st));
      return nullptr;
    }
  if (!f->looked_for.add(comp)) {
    s.folders.erase(id_of(st));
    return nullptr;
  }
  return f;
}

// Scans a folder for the spellings of comp, into its index.
Folder_names* scan_into_index(const std::string& where, const struct stat& st, std::string_view comp) {
  std::vector<std::string> spellings;
  auto each = [&](std::string_view name) {
    if (name.size() == comp.size() && same_name_ignoring_case(name, comp)) spellings.emplace_back(name);
    return true;
  };
  if (!read_folder(where, st.st_size, each)) return nullptr;
  ++s.folder_reads;
  return keep_spellings(st, comp, spellings);
}

// The first spelling of comp in a folder that is never indexed.
std::optional<std::string> scan_unkept(const std::string& where, const struct stat& st, std::string_view comp) {
  std::optional<std::string> found;
  auto each = [&](std::string_view name) {
    if (name.size() == comp.size() && same_name_ignoring_case(name, comp) && (!found || name < *found))
      found = std::string(name);
    return true;
  };
  if (!read_folder(where, st.st_size, each)) return std::nullopt;
  ++s.folder_reads;
  return found;
}

// Whether the index answers for comp.
bool answers_for(const Folder_names& f, std::string_view comp) { return f.whole || f.looked_for.has_spelling(comp); }

// Tries every other spelling of comp when that costs less than what is left of
// the folder's reading cost; false when it does not.
bool try_spellings(const std::string& where, const struct stat& st, std::string_view comp,
                   std::optional<std::string>& found) {
  if (s.lookup == Lookup::by_index || s.lookup == Lookup::by_scan) return false;
  std::vector<std::size_t> letters;
  for (std::size_t i = 0; i < comp.size(); ++i)
    if (is_letter(comp[i])) letters.push_back(i);
  if (letters.size() > max_letters_to_try) return false;
  long long count = (1LL << letters.size()) - 1;
  long long& tried = s.spellings_tried[id_of(st)];
  if (s.lookup == Lookup::adaptive &&
      tried + count > folder_reading_spellings + static_cast<long long>(st.st_size) / folder_bytes_per_spelling)
    return false;
  tried += count;
  s.spellings += count;
  std::vector<std::string> spellings;
  std::string path = where + "/";
  std::size_t name_at = path.size();
  path += comp;
  struct stat entry;
  for (long long mask = 0; mask <= count; ++mask) {
    for (std::size_t b = 0; b < letters.size(); ++b) {
      char c = comp[letters[b]];
      path[name_at + letters[b]] = ((mask >> b) & 1) ? upper_letter(c) : lower_letter(c);
    }
    std::string_view spelling(path.data() + name_at, comp.size());
    if (spelling == comp || ::lstat(path.c_str(), &entry) != 0) continue;
    spellings.emplace_back(spelling);
    if (!found || spelling < *found) found = std::string(spelling);
  }
  // Kept, so that the next lookups of the name try nothing.
  keep_spellings(st, comp, spellings);
  return true;
}

// ---------------------------------------------------------------------------
// Changes made by this program

// A path on disk cut into its folder ("." for none) and its last component.
struct Place {
  std::string folder;
  std::string name;
};

Place place_of(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  std::size_t cut = path.rfind('/');
  if (cut == std::string::npos) return {".", path};
  return {cut == 0 ? "/" : path.substr(0, cut), path.substr(cut + 1)};
}

// One folder a change is about to touch: its index, when current just before.
struct Change_site {
  Place place;
  bool indexed = false;
  Folder_id id;
};

// checked, when given, is the folder's status just read and compared with its
// index, with no change made since.
Change_site before_change(const std::string& path, const struct stat* checked = nullptr) {
  Change_site site;
  site.place = place_of(path);
  struct stat st;
  if (site.place.name.empty() || is_dot_entry(site.place.name)) return site;
  if (!s.own_folder.empty() && site.place.folder == s.own_folder) return site;  // never indexed
  if (checked)
    st = *checked;
  else if (::stat(site.place.folder.c_str(), &st) != 0)
    return site;
  site.indexed = current_index(st) != nullptr;
  site.id = id_of(st);
  return site;
}

// After the change: the names removed and added (either may be null), and the
// folder's new stamp.
void after_change(const Change_site& site, const std::string* removed, const std::string* added) {
  if (!site.indexed) return;
  auto found = s.folders.find(site.id);
  if (found == s.folders.end()) return;
  struct stat st;
  if (::stat(site.place.folder.c_str(), &st) != 0 || id_of(st) != site.id) {
    s.folders.erase(found);
    return;
  }
  Folder_names& f = found->second;
  if (removed) f.names.remove(*removed);
  if (added && answers_for(f, *added) && !f.names.add(*added)) {
    s.folders.erase(found);
    return;
  }
  f.stamp = stamp_of(st);
}

void after_adding(const Change_site& site) { after_change(site, nullptr, &site.place.name); }
void after_removing(const Change_site& site) { after_change(site, &site.place.name, nullptr); }

// The next of the random numbers temporary files are named by, seeded once.
std::uint64_t next_random() {
  if (s.temporary_names == 0) {
    std::uint64_t seed = static_cast<std::uint64_t>(::getpid()) << 32 ^
                         static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    try {
      std::random_device device;
      seed ^= static_cast<std::uint64_t>(device()) << 32 | device();
    } catch (const std::exception&) {
      // no source of entropy: the time and process number still differ between runs
    }
    s.temporary_names = seed | 1;
  }
  std::uint64_t z = (s.temporary_names += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// Fills the template's trailing XXXXXX with one of 62^6 random spellings.
bool fill_template(std::string& path_template) {
  constexpr std::size_t count = 6;
  if (path_template.size() < count || path_template.compare(path_template.size() - count, count, "XXXXXX") != 0)
    return false;
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::uint64_t r = next_random();
  for (std::size_t i = path_template.size() - count; i < path_template.size(); ++i, r /= 62)
    path_template[i] = letters[r % 62];
  return true;
}

// Fills the template's XXXXXX and calls make until it succeeds (not below 0)
// or fails otherwise than with a name taken by another run; the template is
// left as given when no name was made.
template <class Make>
int with_random_name(std::string& path_template, Make make) {
  std::string pattern = path_template;
  for (int attempt = 0; attempt < 100; ++attempt) {
    path_template = pattern;
    if (!fill_template(path_template)) {
      errno = EINVAL;
      break;
    }
    int result = make(attempt);
    if (result >= 0) return result;
    if (errno != EEXIST) break;
  }
  path_template = pattern;
  return -1;
}

}  // namespace

std::optional<std::string> find_ignoring_case(const std::string& folder, std::string_view comp,
                                              const struct stat* folder_status) {
  std::string where = folder.empty() ? "." : folder;
  struct stat st;
  if (folder_status && S_ISDIR(folder_status->st_mode))
    st = *folder_status;
  else if (::stat(where.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return std::nullopt;
  Folder_id id = id_of(st);
  if (!s.own_folder.empty() && (id == s.own_folder_id || where == s.own_folder)) return scan_unkept(where, st, comp);
  bool looked_in_before = s.folders.count(id) != 0 || s.spellings_tried.count(id) != 0;
  Folder_names* f = current_index(st);
  if (f && answers_for(*f, comp)) return f->names.first_spelling(comp);
  std::optional<std::string> found;
  if (try_spellings(where, st, comp, found)) return found;
  bool scan = s.lookup == Lookup::by_scan || (s.lookup != Lookup::by_index && !looked_in_before);
  f = scan ? scan_into_index(where, st, comp) : read_into_index(where, st);
  if (!f) return std::nullopt;
  return f->names.first_spelling(comp);
}

int open_file(const std::string& disk, int flags, unsigned mode) {
  if (!(flags & O_CREAT)) return ::open(disk.c_str(), flags);
  Change_site site = before_change(disk);
  int fd = ::open(disk.c_str(), flags, static_cast<mode_t>(mode));
  if (fd >= 0) after_adding(site);
  return fd;
}

int make_temporary_file(std::string& path_template, unsigned mode, const struct stat* folder_checked) {
  return with_random_name(path_template, [&](int attempt) {
    Change_site site = before_change(path_template, attempt == 0 ? folder_checked : nullptr);
    int fd = ::open(path_template.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd >= 0) after_adding(site);
    return fd;
  });
}

int open_unnamed_file(const std::string& folder, unsigned mode) {
  // An unnamed file is named through its descriptor's entry in /proc.
  if (s.unnamed_files < 0) s.unnamed_files = ::access("/proc/self/fd", F_OK) == 0 ? 1 : 0;
  if (s.unnamed_files == 0) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, static_cast<mode_t>(mode));
}

namespace {

int link_descriptor(int fd, const std::string& disk) {
  std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, disk.c_str(), AT_SYMLINK_FOLLOW);
}

}  // namespace

int name_unnamed_file(int fd, const std::string& disk) {
  Change_site site = before_change(disk);
  int result = link_descriptor(fd, disk);
  if (result == 0)
    after_adding(site);
  else if (errno != EEXIST)
    s.unnamed_files = 0;  // refused by this system: the rest of the run writes named temporary files
  return result;
}

int name_unnamed_file_by_template(int fd, std::string& path_template) {
  return with_random_name(path_template, [&](int) { return name_unnamed_file(fd, path_template); });
}

int rename_file(const std::string& from, const std::string& to, const struct stat* to_folder_checked) {
  Change_site leaving = before_change(from);
  Place arriving_place = place_of(to);
  // Within one folder, as a temporary file renamed onto its target: its status
  // is read once before and once after.
  bool one_folder = arriving_place.folder == leaving.place.folder && !is_dot_entry(arriving_place.name) &&
                    !arriving_place.name.empty();
  Change_site arriving = one_folder ? leaving : before_change(to, to_folder_checked);
  arriving.place = arriving_place;
  int result = ::rename(from.c_str(), to.c_str());
  if (result != 0) return result;
  if (one_folder) {
    after_change(leaving, &leaving.place.name, &arriving.place.name);
    return 0;
  }
  after_removing(leaving);
  after_adding(arriving);
  return 0;
}

int remove_file(const std::string& disk) {
  Change_site site = before_change(disk);
  int result = ::unlink(disk.c_str());
  if (result == 0) after_removing(site);
  return result;
}

int remove_directory(const std::string& disk) {
  Change_site site = before_change(disk);
  int result = ::rmdir(disk.c_str());
  if (result == 0) after_removing(site);
  if (result == 0 && disk == s.own_folder) set_own_folder("");
  return result;
}

bool make_directory(const std::string& name, unsigned mode) {
  std::string disk = disk_path(name);
  Change_site site = before_change(disk);
  if (::mkdir(disk.c_str(), static_cast<mode_t>(mode)) != 0) return false;
  after_adding(site);
  return true;
}

void forget_folder_names() { s.folders.clear(); }

void set_own_folder(const std::string& disk) {
  s.own_folder.clear();
  s.own_folder_id = Folder_id{};
  struct stat st;
  if (disk.empty() || ::stat(disk.c_str(), &st) != 0) return;
  std::string folder = disk;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  s.own_folder = place_of(folder + "/x").folder;
  s.own_folder_id = id_of(st);
  s.folders.erase(s.own_folder_id);
  s.spellings_tried.erase(s.own_folder_id);
}

}  // namespace Arch
