// Wildcard expansion of file patterns.
#include "base/arch_glob.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <iterator>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/arch_paths.h"
#include "base/error.h"
#include "base/format.h"

namespace Arch {

namespace {

// Deeper than any real folder tree; bounds the recursion on folder loops.
constexpr int max_depth = 512;

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool has_wildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

bool same_letter(char a, char b) {
  auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; };
  return lower(static_cast<unsigned char>(a)) == lower(static_cast<unsigned char>(b));
}

bool plain_wildcard_match(std::string_view pat, std::string_view name) {
  std::size_t p = 0, n = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pat.size() && pat[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pat.size() && (pat[p] == '?' || same_letter(pat[p], name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p] == '*') ++p;
  return p == pat.size();
}

// Paths handed to the system must stay below its limit.
void check_length(const std::string& path) {
  if (path.size() >= PATH_MAX)
    throw Util::Failure(
        Util::format("Path too long (%d characters, the limit is %d): [%s]", path.size(), PATH_MAX - 1, path));
}

enum class Kind { Missing, File, Folder };

struct Entry_info {
  Kind kind = Kind::Missing;
  dev_t device = 0;
  ino_t inode = 0;
};

Entry_info info_of(const std::string& path) {
  struct stat st;
  if (::stat(disk_path(path.empty() ? "." : path).c_str(), &st) != 0) return {};
  return {S_ISDIR(st.st_mode) ? Kind::Folder : Kind::File, st.st_dev, st.st_ino};
}

// The names in a folder in ascending byte order, without "." and "..".
std::vector<std::string> sorted_entries(const std::string& folder) {
  auto listed = list_directory(folder);
  if (!listed) return {};
  std::vector<std::string> names;
  names.reserve(listed->size());
  for (std::string& name : *listed)
    if (name != "." && name != "..") names.push_back(std::move(name));
  std::sort(names.begin(), names.end());
  return names;
}

std::string upper_case(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

struct Listed {
  std::string name;
  bool added = false;  // from the overlay, not on the disk
  bool operator<(const Listed& o) const { return name < o.name; }
};

// The disk's names merged with the overlay's, in ascending byte order; an
// added name the disk has already, in any letter case, or added twice, once.
std::vector<Listed> listing(const std::string& folder, const Glob_overlay& overlay) {
  std::vector<Listed> out;
  std::vector<std::string> disk = sorted_entries(folder);
  if (!overlay.added) {
    for (std::string& name : disk) out.push_back({std::move(name), false});
    return out;
  }
  std::unordered_set<std::string> seen;
  for (const std::string& name : disk) seen.insert(upper_case(name));
  std::vector<Listed> added;
  for (std::string& name : overlay.added(folder)) {
    if (name.empty() || name == "." || name == ".." || !seen.insert(upper_case(name)).second) continue;
    added.push_back({std::move(name), true});
  }
  for (std::string& name : disk) out.push_back({std::move(name), false});
  std::sort(added.begin(), added.end());
  std::size_t middle = out.size();
  out.insert(out.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
  std::inplace_merge(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(middle), out.end());
  return out;
}

struct Component {
  std::size_t begin;
  std::size_t end;
};

std::optional<Component> first_wildcard_component(std::string_view pattern) {
  std::size_t begin = 0;
  while (true) {
    std::size_t end = begin;
    while (end < pattern.size() && !is_separator(pattern[end])) ++end;
    if (has_wildcard(pattern.substr(begin, end - begin))) return Component{begin, end};
    if (end == pattern.size()) return std::nullopt;
    begin = end + 1;
  }
}

class Expansion {
 public:
  Expansion(const std::function<void(const std::string&)>& callback, const Glob_overlay& overlay)
      : callback_(callback), overlay_(overlay) {}

  // as_given: the caller's own pattern, passed on even when it names nothing.
  void run(const std::string& pattern, bool as_given) {
    Depth depth(depth_);
    auto component = first_wildcard_component(pattern);
    if (!component) {
      if (as_given || is_file(pattern)) callback_(pattern);
      return;
    }
    std::string prefix = pattern.substr(0, component->begin);
    std::string wildcard = pattern.substr(component->begin, component->end - component->begin);
    std::string rest = pattern.substr(component->end);  // empty or starting with a separator
    if (wildcard == "**") {
      if (!rest.empty()) {
        Chain chain;
        return descend(prefix, rest[0], without_repeated_markers(rest.substr(1)), chain);
      }
      wildcard = "*";
    }
    expand(prefix, wildcard, rest);
  }

 private:
  class Depth {
   public:
    explicit Depth(int& depth) : depth_(depth) {
      if (++depth_ > max_depth) {
        --depth_;
        throw Util::Failure("Folders nested too deeply for a file pattern");
      }
    }
    ~Depth() { --depth_; }
    Depth(const Depth&) = delete;
    Depth& operator=(const Depth&) = delete;

   private:
    int& depth_;
  };

  bool removed(const std::string& path) const { return overlay_.removed && overlay_.removed(path); }

  // A path reached through a wildcard names a file, on the disk or in the overlay.
  bool is_file(const std::string& path) const {
    if (info_of(path).kind == Kind::File) return !removed(path);
    if (!overlay_.added) return false;
    std::size_t cut = path.find_last_of("\\/");
    std::string folder = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
    std::string name = upper_case(path.substr(folder.size()));
    for (const std::string& added : overlay_.added(folder))
      if (upper_case(added) == name) return true;
    return false;
  }

  // The entries of prefix matching the wildcard: files when it is the last
  // component, else folders, each continued with the rest of the pattern.
  void expand(const std::string& prefix, const std::string& wildcard, const std::string& rest) {
    check_length(prefix);
    for (const Listed& entry : listing(prefix, overlay_)) {
      const std::string& name = entry.name;
      if (!wildcard_match(wildcard, name)) continue;
      std::string path = prefix + name;
      check_length(path);
      Kind kind = entry.added ? Kind::File : info_of(path).kind;
      if (kind == Kind::File && !entry.added && removed(path)) continue;
      if (rest.empty() && kind == Kind::File) callback_(path);
      if (rest.empty() || kind != Kind::Folder) continue;
      std::string next = path + rest;
      check_length(next);
      run(next, false);
    }
  }

  // The folders on the way down of one descent.
  using Chain = std::vector<std::pair<dev_t, ino_t>>;

  // Further markers, "." or empty components (doubled separators) right
  // after a marker add no folder levels, only the same files again, each
  // marker a descent of its own within the one before.
  static std::string without_repeated_markers(std::string rest) {
    auto starts_component = [&](std::string_view c) {
      return rest.compare(0, c.size(), c) == 0 && rest.size() > c.size() && is_separator(rest[c.size()]);
    };
    while (true) {
      if (!rest.empty() && is_separator(rest[0]))
        rest.erase(0, 1);
      else if (starts_component("**") || starts_component("."))
        rest.erase(0, rest.find_first_of("\\/") + 1);
      else
        return rest;
    }
  }

  // "**" and a separator stood between prefix and rest: the rest in the
  // folder itself, then in each subfolder, depth first. A folder that is
  // already on this descent's way down (a link back up) is not entered again.
  void descend(const std::string& prefix, char separator, const std::string& rest, Chain& chain) {
    Depth depth(depth_);
    check_length(prefix + rest);
    Entry_info here = info_of(prefix);
    std::pair<dev_t, ino_t> id{here.device, here.inode};
    if (here.kind == Kind::Folder) {
      if (std::find(chain.begin(), chain.end(), id) != chain.end()) return;
      chain.push_back(id);
    }
    run(prefix + rest, false);
    if (here.kind != Kind::Folder) return;
    for (const std::string& name : sorted_entries(prefix)) {
      std::string path = prefix + name;
      check_length(path);
      if (info_of(path).kind == Kind::Folder) descend(path + separator, separator, rest, chain);
    }
    chain.pop_back();
  }

  const std::function<void(const std::string&)>& callback_;
  const Glob_overlay& overlay_;
  int depth_ = 0;
};

// Climbing back with ".." after a wildcard expands every folder again for
// each folder matched before: the work grows as a power of the folder count.
void check_no_climb_after_wildcard(const std::string& pattern) {
  bool wildcard_seen = false;
  std::size_t begin = 0;
  while (begin <= pattern.size()) {
    std::size_t end = begin;
    while (end < pattern.size() && !is_separator(pattern[end])) ++end;
    std::string_view component(pattern.data() + begin, end - begin);
    if (component == ".." && wildcard_seen)
      throw Util::Failure("file pattern [" + pattern + "] climbs back with \"..\" after a wildcard");
    wildcard_seen = wildcard_seen || has_wildcard(component);
    begin = end + 1;
  }
}

}  // namespace

// As on the game's home system, a name without an extension also matches as
// if it ended in a dot, so "*.*" takes every file and "*." those without one.
bool wildcard_match(std::string_view component, std::string_view name) {
  if (plain_wildcard_match(component, name)) return true;
  return name.find('.') == std::string_view::npos && plain_wildcard_match(component, std::string(name) + ".");
}

void glob(const std::string& pattern, const std::function<void(const std::string&)>& callback,
          const Glob_overlay& overlay) {
  check_no_climb_after_wildcard(pattern);
  Expansion(callback, overlay).run(pattern, true);
}

}  // namespace Arch
