// A folder's names in one block of bytes and one open-addressing table.
#include "base/name_table.h"

namespace Arch {

namespace {

char upper_letter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Settles what the hash cannot: different names may share one.
bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper_letter(a[i]) != upper_letter(b[i])) return false;
  return true;
}

// FNV-1a over the upper-cased bytes, then mixed so that the low bits, which
// pick the slot, depend on every byte.
std::uint32_t hash_of(std::string_view name) {
  std::uint32_t h = 2166136261u;
  // "Readme" and "README" get the same hash and so start at the same slot, which first_of relies
  // on.
  for (char c : name) h = (h ^ static_cast<unsigned char>(upper_letter(c))) * 16777619u;
  h ^= h >> 16;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  h *= 0xc2b2ae35u;
  return h ^ (h >> 16);
}

// The smallest power of two of at least 16 slots and twice the names.
std::size_t capacity_for(std::size_t names) {
  // 8 names get 16 slots, 9 names get 32.
  std::size_t capacity = 16;
  while (capacity < 2 * names) capacity *= 2;
  return capacity;
}

// The name of the record at offset.
std::string_view record_name(const std::string& bytes, std::size_t offset) {
  std::size_t length = static_cast<unsigned char>(bytes[offset]) |
                       static_cast<std::size_t>(static_cast<unsigned char>(bytes[offset + 1])) << 8;
  return std::string_view(bytes.data() + offset + 2, length);
}

}  // namespace

// at must belong to a record, not be empty or removed. The view points into bytes_ and is good
// only until that block changes.
std::string_view Name_table::name_at(std::uint32_t at) const { return record_name(bytes_, at - 1); }

// Compares exact spellings, so names differing only in case take separate slots. The table must
// have slots.
std::size_t Name_table::probe(std::string_view name, std::uint32_t hash, bool& found) const {
  std::size_t mask = slots_.size() - 1, free = SIZE_MAX;
  // Ends: at most three quarters of the slots are in use.
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.at == empty) {
      found = false;
      return free != SIZE_MAX ? free : i;
    }
    if (slot.at == removed) {
      // The first removed slot is remembered for reuse, but the search goes on: the name itself
      // may lie further along.
      if (free == SIZE_MAX) free = i;
    } else if (slot.hash == hash && name_at(slot.at) == name) {
      found = true;
      return i;
    }
  }
}

bool Name_table::append(std::string_view name, std::uint32_t& at) {
  // Refuses before anything is written. The limit keeps each at below the removed mark and within
  // 32 bits.
  if (name.size() > max_name || bytes_.size() + 2 + name.size() >= removed - 1) return false;
  at = static_cast<std::uint32_t>(bytes_.size() + 1);
  bytes_ += static_cast<char>(name.size() & 0xff);
  bytes_ += static_cast<char>(name.size() >> 8);
  bytes_ += name;
  return true;
}

// Compares no names: remake calls it with distinct names and a fresh table that has room and no
// removed marks.
void Name_table::place(std::uint32_t hash, std::uint32_t at) {
  std::size_t mask = slots_.size() - 1;
  std::size_t i = hash & mask;
  while (slots_[i].at != empty) i = (i + 1) & mask;
  slots_[i] = {hash, at};
  ++used_;
}

// A new table and block for the names held and room for more; removed marks
// and the bytes of removed names go.
void Name_table::remake(std::size_t names) {
  std::vector<Slot> old;
  old.swap(slots_);
  std::string old_bytes;
  // The old slots hold offsets into the old block, so both are kept until each record has been
  // copied. Hashes are carried over, not computed again.
  old_bytes.swap(bytes_);
  bytes_.reserve(old_bytes.size());
  slots_.assign(capacity_for(names), Slot{});
  used_ = 0;
  for (const Slot& slot : old) {
    if (slot.at == empty || slot.at == removed) continue;
    std::size_t offset = slot.at - 1;
    std::size_t record = 2 + record_name(old_bytes, offset).size();
    std::uint32_t at = static_cast<std::uint32_t>(bytes_.size() + 1);
    bytes_.append(old_bytes, offset, record);
    place(slot.hash, at);
  }
}

bool Name_table::add(std::string_view name) {
  if (name.empty()) return true;
  // Done before probe, as remake moves the slots. With 16 slots the twelfth used one still fits
  // (48 against 48); the next add remakes the table. Sized by live_, so a table full of removed
  // marks need not grow.
  if (slots_.empty() || (used_ + 1) * 4 > slots_.size() * 3) remake(live_ + 1);
  std::uint32_t hash = hash_of(name);
  bool found = false;
  std::size_t i = probe(name, hash, found);
  if (found) return true;
  std::uint32_t at = 0;
  if (!append(name, at)) return false;
  // A reused removed slot is already counted in used_.
  if (slots_[i].at == empty) ++used_;
  slots_[i] = {hash, at};
  ++live_;
  return true;
}

void Name_table::remove(std::string_view name) {
  if (slots_.empty() || name.empty()) return;
  bool found = false;
  std::size_t i = probe(name, hash_of(name), found);
  if (!found) return;
  // Marked rather than emptied: an empty slot would end the search for names placed beyond it.
  // used_ stays as it is, and the bytes remain until remake.
  slots_[i].at = removed;
  --live_;
}

std::optional<std::string_view> Name_table::first_of(std::string_view name, bool any) const {
  if (slots_.empty()) return std::nullopt;
  std::uint32_t hash = hash_of(name);
  std::size_t mask = slots_.size() - 1;
  std::optional<std::string_view> first;
  // All case variants share a hash and so lie before the first empty slot from here; without any,
  // each must be seen to find the lowest, such as "README" before "Readme".
  for (std::size_t i = hash & mask; slots_[i].at != empty; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.at == removed || slot.hash != hash) continue;
    std::string_view spelling = name_at(slot.at);
    if (same_ignoring_case(spelling, name) && (!first || spelling < *first)) {
      first = spelling;
      if (any) break;
    }
  }
  return first;
}

std::optional<std::string> Name_table::first_spelling(std::string_view name) const {
  std::optional<std::string_view> first = first_of(name, false);
  if (!first) return std::nullopt;
  // A copy, so that the result outlives later changes to bytes_.
  return std::string(*first);
}

bool Name_table::has_spelling(std::string_view name) const { return first_of(name, true).has_value(); }

// The name cannot be found, nor is it counted by size, until index_listed runs.
bool Name_table::append_listed(std::string_view name) {
  if (name.empty()) return true;
  std::uint32_t at = 0;
  if (!append(name, at)) return false;
  ++listed_;
  return true;
}

void Name_table::index_listed() {
  // Sized before the counts are cleared. The loop below indexes each record in bytes_, even one
  // whose name was removed, hence the need for a new table.
  slots_.assign(capacity_for(live_ + listed_), Slot{});
  used_ = live_ = 0;
  listed_ = 0;
  // A listing made while the folder changed may hold a name twice.
  for (std::size_t offset = 0; offset < bytes_.size();) {
    std::uint32_t at = static_cast<std::uint32_t>(offset + 1);
    std::string_view name = name_at(at);
    offset += 2 + name.size();
    std::uint32_t hash = hash_of(name);
    bool found = false;
    std::size_t i = probe(name, hash, found);
    // The second copy's bytes stay in the block, but no slot points to them.
    if (found) continue;
    slots_[i] = {hash, at};
    ++used_;
    ++live_;
  }
}

}  // namespace Arch
