// String tables (dialog.tlk, dialogf.tlk): entries, reading and writing, display
// of one entry, and finding an entry that already holds a text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/output.h"


namespace Tlk {

struct tlk_string {
  std::uint16_t flags = 0;
  std::string sound_name;  // at most 8 characters; empty for none
  std::int32_t volume = 0;
  std::int32_t pitch = 0;
  std::string text;  // any bytes, no terminator
  bool operator==(const tlk_string&) const = default;
};

// An entry's position is its string reference.
using tlk = std::vector<tlk_string>;

inline const tlk_string blank_string{};

// What a file without entries loads as.
tlk_string default_entry();

// A request for a new text: the male pair goes to dialog.tlk, the female pair to dialogf.tlk.
struct local_string {
  std::string male_text;
  std::string male_sound;
  std::string female_text;
  std::string female_sound;
  bool operator==(const local_string&) const = default;
};

// Text to the references whose male entry holds exactly that text; the most
// recently added reference comes first.
class string_index {
 public:
  void reserve(std::size_t n) { refs_.reserve(n); }
  void add(std::string_view text, int ref);
  void clear() { refs_.clear(); }
  // References for the text in the order added (ascending when added so), or null.
  const std::vector<int>* find(std::string_view text) const;

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, std::vector<int>, Hash, std::equal_to<>> refs_;
};

// Header, entry and field sizes of the file format.
constexpr std::size_t header_size = 18;
constexpr std::size_t entry_size = 26;
// Bound on the texts of one loaded table, all entries together.
constexpr std::size_t max_text_bytes = 64u << 20;

tlk load_tlk(const std::string& name, std::string_view contents);
// Writes the table and closes the output.
void save_tlk(const std::string& name, const tlk& table, Util::Out& out);

std::string pretty_print(const tlk& table, long long ref);
std::string one_line_pretty_print(const tlk& table, long long ref);
std::string pretty_print_opt(const tlk* table, long long ref);

// An existing reference whose entries hold the text and sounds, the highest first.
// The female table is read at the same reference; the loaded game keeps both
// tables the same length.
std::optional<int> find_string(const local_string& ls, const tlk& male, const tlk* female, const string_index& index);

// (male entry, female entry) to store for a new text.
std::pair<tlk_string, tlk_string> make_tlk_strings(const local_string& ls);

inline tlk empty_tlk() { return {}; }

}  // namespace Tlk
