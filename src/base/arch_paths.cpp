// Paths of game and mod files on a case-sensitive file system, and directory
// listings.
#include "base/arch_paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/arch_names.h"

namespace Arch {

namespace {

bool exists(const std::string& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

int upper_byte(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

std::string join(const std::string& folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  if (folder.back() == '/') return folder + std::string(name);
  return folder + "/" + std::string(name);
}

}  // namespace

bool same_name_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper_byte(static_cast<unsigned char>(a[i])) != upper_byte(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

namespace {

// The components of p joined with single slashes, a leading one kept.
std::string joined_components(std::string_view p) {
  std::string out = !p.empty() && p[0] == '/' ? "/" : "";
  std::size_t i = 0;
  while (i < p.size()) {
    std::size_t j = std::min(p.find('/', i), p.size());
    if (j > i) out = join(out, p.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

// disk_path, telling seen (when given) what the resolution found out, and
// found (when given) the status of the file, when the resolution read it or
// saw that nothing has the name: found->disk stays empty otherwise.
std::string resolve(std::string_view name, Output_path* seen, Disk_status* found_status = nullptr) {
  std::string p(name);
  std::replace(p.begin(), p.end(), '\\', '/');
  struct stat entry;
  if (p.empty()) return p;
  if (::lstat(p.c_str(), &entry) == 0) {
    if (found_status) {
      found_status->disk = p;
      found_status->checked = true;
      found_status->link = S_ISLNK(entry.st_mode);
      found_status->status = entry;
      found_status->exists = !found_status->link || ::stat(p.c_str(), &found_status->status) == 0;
      if (!found_status->exists) found_status->error = errno;
    }
    return p;
  }
  bool absent = errno == ENOENT;

  // The usual case, a new file in an existing folder: every component of the
  // folder exists as written, so only the last one is looked up.
  std::size_t cut = p.rfind('/');
  if (cut != std::string::npos && cut > 0 && cut + 1 < p.size()) {
    std::string_view last(p.data() + cut + 1, p.size() - cut - 1);
    struct stat folder;
    if (last != "." && last != ".." && ::lstat(p.substr(0, cut).c_str(), &folder) == 0) {
      std::string out = joined_components(std::string_view(p.data(), cut));
      std::optional<std::string> found = find_ignoring_case(out, last, &folder);
      bool missing = !found && absent && S_ISDIR(folder.st_mode);
      if (seen && missing) {
        seen->missing = true;
        seen->folder = folder;
      }
      std::string disk = join(out, found ? *found : last);
      if (found_status && missing) {
        found_status->disk = disk;
        found_status->exists = false;
        found_status->error = ENOENT;
        found_status->checked = true;
        found_status->folder_seen = true;
        found_status->folder = folder;
      }
      return disk;
    }
  }

  std::string out = p[0] == '/' ? "/" : "";
  std::size_t i = 0;
  bool resolving = true;
  while (i < p.size()) {
    std::size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    std::string_view comp(p.data() + i, j - i);
    i = j + 1;
    if (comp.empty()) continue;
    std::string exact = join(out, comp);
    if (resolving && comp != "." && comp != ".." && !exists(exact)) {
      if (auto found = find_ignoring_case(out, comp)) {
        out = join(out, *found);
        continue;
      }
      resolving = false;  // nothing below a missing folder can exist
    }
    out = std::move(exact);
  }
  if (p.back() == '/' && !out.empty() && out.back() != '/') out += '/';
  return out;
}

}  // namespace

std::string disk_path(std::string_view name) { return resolve(name, nullptr); }

Output_path resolve_output_path(std::string_view name) {
  Output_path path;
  path.disk = resolve(name, &path);
  return path;
}

Disk_status disk_status(std::string_view name) {
  Disk_status found;
  std::string disk = resolve(name, nullptr, &found);
  if (!found.disk.empty()) return found;
  found.disk = std::move(disk);
  found.exists = ::stat(found.disk.c_str(), &found.status) == 0;
  if (!found.exists) found.error = errno;
  return found;
}

std::optional<std::vector<std::string>> list_directory(const std::string& folder) {
  std::string where = disk_path(folder.empty() ? "." : folder);
  DIR* d = ::opendir(where.c_str());
  if (!d) return std::nullopt;
  ++name_index.folder_reads;
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    std::string_view n(e->d_name);
    if (n == "." || n == "..") continue;
    names.emplace_back(n);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t k = 0; k < n; ++k) {
      int x = upper_byte(static_cast<unsigned char>(a[k])), y = upper_byte(static_cast<unsigned char>(b[k]));
      if (x != y) return x < y;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;  // names differing only in case: a fixed order all the same
  });
  names.insert(names.begin(), {".", ".."});
  return names;
}

}  // namespace Arch
