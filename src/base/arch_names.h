// The names of folders by their upper-cased form, so that a name looked up in
// any letter case costs no reading of its folder after the first. A folder's
// index is trusted while the folder's change times stay as they were when it
// was read or last changed through the platform layer's own operations (which
// update the index as they go); a folder changed in any other way is read
// again. Before a folder is worth reading, a name is found by trying its
// spellings one by one.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/name_table.h"

namespace Arch {

struct Folder_id {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const Folder_id&) const = default;
};

struct Folder_id_hash {
  std::size_t operator()(const Folder_id& f) const {
    return std::hash<unsigned long long>{}(static_cast<unsigned long long>(f.inode) * 1000003u ^
                                           static_cast<unsigned long long>(f.device));
  }
};

// A folder's modification and status-change times, in nanoseconds.
struct Folder_stamp {
  long long modified = 0;
  long long changed = 0;
  bool operator==(const Folder_stamp&) const = default;
};

struct Folder_names {
  Folder_stamp stamp;  // of the folder as the index knows it
  // Every name of the folder; or, when it was only scanned for some names,
  // every spelling of those.
  Name_table names;
  bool whole = true;
  Name_table looked_for;  // when not whole: the names whose spellings names holds
};

// How a name is found in a folder not yet read. adaptive tries its spellings
// while that costs less than reading the folder; a first lookup that does not
// scans the folder for that name alone, and a later one reads it whole into
// the index. Tests pin one way: by_scan scans for every new name.
enum class Lookup { adaptive, by_index, by_spellings, by_scan };

struct Name_index_state {
  Lookup lookup = Lookup::adaptive;
  std::unordered_map<Folder_id, Folder_names, Folder_id_hash> folders;
  // Spellings tried in a folder not yet read, against its reading's cost.
  std::unordered_map<Folder_id, long long, Folder_id_hash> spellings_tried;
  // What lookups cost, for tests and measurements.
  long long folder_reads = 0;         // folders listed by the platform layer, whole or scanned
  long long spellings = 0;            // spellings tried one by one
  std::uint64_t temporary_names = 0;  // the sequence temporary files are named by; 0 until seeded
  int unnamed_files = -1;  // whether files can be made unnamed and named later (/proc/self/fd); -1: not yet known
  // A folder the program alone writes, under names it chose (a backup set's):
  // never indexed, so that its changes read no folder status. Its path as its
  // changes name it ("" for none) and its identity.
  std::string own_folder;
  Folder_id own_folder_id;
  void reset() { *this = Name_index_state{}; }
};

extern Name_index_state name_index;

// The entry of folder ("" for the current one) whose name equals comp without
// regard to ASCII letter case; the first in byte order when several do. The
// caller has found that comp itself does not exist there; folder_status, when
// given, is the folder's own status, just read.
std::optional<std::string> find_ignoring_case(const std::string& folder, std::string_view comp,
                                              const struct stat* folder_status = nullptr);

}  // namespace Arch
