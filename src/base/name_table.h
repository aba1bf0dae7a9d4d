// The names of one folder, found without regard to ASCII letter case. Built
// for folders of a hundred thousand names and more: every name lies in one
// block of bytes, and one flat table, hashed by the upper-cased form, points
// into it; a name costs no allocation of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Arch {

class Name_table {
 public:
  // The longest name the table holds; longer ones are refused.
  static constexpr std::size_t max_name = 0xffff;

  // Adds a name (a second time changes nothing); false when it is too long or
  // the table would outgrow its limit.
  bool add(std::string_view name);
  void remove(std::string_view name);
  // The first in byte order of the names equal to name without regard to
  // ASCII letter case.
  std::optional<std::string> first_spelling(std::string_view name) const;
  // Whether it holds any such name.
  bool has_spelling(std::string_view name) const;
  std::size_t size() const { return live_; }

  // A folder's listing is added to a new table in two steps: every name
  // appended (false as for add), then the table made once at its final size.
  bool append_listed(std::string_view name);
  void index_listed();

 private:
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t at = 0;  // 1 + offset of the name's record in bytes_; empty and removed below
  };
  static constexpr std::uint32_t empty = 0;
  static constexpr std::uint32_t removed = UINT32_MAX;

  std::string_view name_at(std::uint32_t at) const;
  // The first in byte order of the names equal to name ignoring case, or with
  // any, the first found.
  std::optional<std::string_view> first_of(std::string_view name, bool any) const;
  // The slot holding exactly name, or the one to put it in.
  std::size_t probe(std::string_view name, std::uint32_t hash, bool& found) const;
  bool append(std::string_view name, std::uint32_t& at);
  void place(std::uint32_t hash, std::uint32_t at);
  void remake(std::size_t names);

  std::string bytes_;        // records: the name's length in two bytes (low first), then the name
  std::vector<Slot> slots_;  // a power of two of them, at most three quarters in use
  std::size_t used_ = 0;     // slots not empty: names and removed marks
  std::size_t live_ = 0;     // names
  std::size_t listed_ = 0;   // names appended and not yet in the table
};

}  // namespace Arch
