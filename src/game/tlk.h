// String tables (dialog.tlk, dialogf.tlk): entries, reading and writing, display
// of one entry, and finding an entry that already holds a text.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/deferred_file.h"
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

inline const tlk_string blank_string{};

// One entry's fields where they are stored, the texts not copied; valid until
// the table changes.
struct entry_view {
  std::uint16_t flags = 0;
  std::string_view sound_name;
  std::int32_t volume = 0;
  std::int32_t pitch = 0;
  std::string_view text;
  bool operator==(const entry_view&) const = default;
};

// Counts kept for the tests: entries of loaded files made into tlk_strings.
struct State {
  std::size_t entries_read = 0;
  void reset() { *this = State(); }
};
extern State state;

// A string table; an entry's position is its string reference. A table read
// from a file keeps the file's bytes and makes an entry into a tlk_string only
// when it is first asked for, so that jobs that never look at a text do not
// pay for the whole table. References to entries stay valid while other
// entries are read or added; they end when the entry is removed by resize or
// the table is replaced.
// An entry of a file whose text lies outside it, and how.
struct damaged_entry {
  std::size_t index = 0;
  std::string what;
};

class tlk {
 public:
  tlk() = default;
  tlk(std::initializer_list<tlk_string> entries);
  tlk(std::size_t n, const tlk_string& fill);
  tlk(const tlk& other);
  tlk& operator=(const tlk& other);
  tlk(tlk&&) noexcept = default;
  tlk& operator=(tlk&&) noexcept = default;
  ~tlk() = default;

  // The first n entries of a file's contents, whose entry table and texts were checked.
  static tlk from_contents(std::string contents, std::size_t n, std::uint32_t data_offset,
                           std::optional<damaged_entry> damage = std::nullopt);
  // The first n entries of a file whose entry table was checked: its bytes are
  // read and its texts checked when an entry is first asked for.
  static tlk from_file(std::unique_ptr<Util::Deferred_file> file, std::size_t n, std::uint32_t data_offset);

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const tlk_string& operator[](std::size_t i) const { return slot(i); }
  tlk_string& operator[](std::size_t i) { return slot(i); }
  // The entry's fields, read in place when the entry was not asked for yet.
  entry_view view(std::size_t i) const;
  void push_back(tlk_string e);
  void resize(std::size_t n, const tlk_string& fill = blank_string);
  void reserve(std::size_t n);
  void clear() { *this = tlk(); }
  bool operator==(const tlk& other) const;
  // Whether an entry still read from the file had its text outside the file
  // (it reads as empty): how, for the first one. Saving such a table would
  // lose those texts for good.
  std::optional<std::string> damage() const;

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = tlk_string;
    using difference_type = std::ptrdiff_t;
    using pointer = const tlk_string*;
    using reference = const tlk_string&;
    const_iterator() = default;
    const_iterator(const tlk* t, std::size_t i) : t_(t), i_(i) {}
    reference operator*() const { return (*t_)[i_]; }
    pointer operator->() const { return &(*t_)[i_]; }
    const_iterator& operator++() {
      ++i_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++i_;
      return old;
    }
    bool operator==(const const_iterator& o) const { return i_ == o.i_; }

   private:
    const tlk* t_ = nullptr;
    std::size_t i_ = 0;
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size_}; }

 private:
  static constexpr std::size_t chunk_size = 256;
  // Entries chunk_size * k and on; an entry is ready once read or stored.
  struct chunk {
    std::array<tlk_string, chunk_size> entries;
    std::bitset<chunk_size> ready;
  };
  // The file an entry is read from; filled once, shared by copies.
  struct source {
    std::string bytes;                          // the contents, when given
    std::unique_ptr<Util::Deferred_file> file;  // or the file they are read from
    std::size_t entries = 0;
    std::uint32_t data_offset = 0;
    bool checked = false;                 // the texts of the file's entries
    std::exception_ptr failed;            // reading or checking them
    std::optional<damaged_entry> damage;  // the first text outside the file, once checked
  };
  std::string_view contents() const;
  tlk_string& slot(std::size_t i) const;
  tlk_string& fresh_slot(std::size_t i);
  chunk& chunk_of(std::size_t i) const;
  bool ready(std::size_t i) const;

  std::shared_ptr<source> file_;
  std::size_t from_file_ = 0;  // entries below this are read from file_ when not ready
  mutable std::vector<std::unique_ptr<chunk>> chunks_;
  std::size_t size_ = 0;
};

// What a file without entries loads as.
tlk_string default_entry();

// A request for a new text: the male pair goes to dialog.tlk, the female pair to dialogf.tlk.
// The literal texts of sources are the same record (Dlg::local_string_entry).
struct local_string {
  std::string male;
  std::string male_sound;  // empty for none
  std::string female;
  std::string female_sound;
  bool operator==(const local_string&) const = default;
};

// Text to the references whose male entry holds that text. Texts are kept as
// their 64-bit hashes, so a lookup may also give the references of another
// text of the same hash: users compare the entry's text, as they must anyway
// for an entry changed since. One flat table of slots and arrays by reference,
// so that indexing a table of many entries allocates a few buffers, not one
// per entry. A reference is under one text at a time: adding it under another
// moves it.
class string_index {
 public:
  // The references of one text, the highest first.
  class refs {
   public:
    class iterator {
     public:
      using iterator_category = std::forward_iterator_tag;
      using value_type = int;
      using difference_type = std::ptrdiff_t;
      using pointer = void;
      using reference = int;
      iterator() = default;
      iterator(const std::vector<std::int32_t>* next, int ref) : next_(next), ref_(ref) {}
      int operator*() const { return ref_; }
      iterator& operator++() {
        ref_ = (*next_)[static_cast<std::size_t>(ref_)];
        return *this;
      }
      iterator operator++(int) {
        iterator before = *this;
        ++*this;
        return before;
      }
      bool operator==(const iterator& o) const { return ref_ == o.ref_; }

     private:
      const std::vector<std::int32_t>* next_ = nullptr;
      int ref_ = -1;
    };
    refs(const std::vector<std::int32_t>* next, int head) : next_(next), head_(head) {}
    iterator begin() const { return {next_, head_}; }
    iterator end() const { return {next_, -1}; }
    bool empty() const { return head_ < 0; }

   private:
    const std::vector<std::int32_t>* next_;
    int head_;
  };

  // Room for n texts and references without growing.
  void reserve(std::size_t n);
  void add(std::string_view text, int ref);
  void remove(std::string_view text, int ref);
  void clear();
  // References for the text, the highest first; empty when none.
  refs find(std::string_view text) const;

 private:
  struct key {
    std::uint64_t hash;
    std::int32_t head;  // the highest reference, or -1 when none is left
  };
  struct slot {
    std::uint32_t tag;  // high bits of the key's hash
    std::int32_t key;   // index into keys_, or -1 when free
  };
  // The slot of the key of the hash, or the free slot where it goes.
  std::size_t probe(std::uint64_t hash) const;
  void grow(std::size_t keys);
  void unlink(int ref);

  std::vector<slot> slots_;          // a power of two long, at most half used
  std::vector<key> keys_;            // never removed: a text whose references are gone keeps its key
  std::vector<std::int32_t> next_;   // by reference: the next lower one of the same text, or -1
  std::vector<std::int32_t> owner_;  // by reference: its key, or -1
};

// Header, entry and field sizes of the file format.
constexpr std::size_t header_size = 18;
constexpr std::size_t entry_size = 26;
// Bound on the texts of one loaded table, all entries together.
constexpr std::size_t max_text_bytes = 64u << 20;

// The table keeps the contents: given as a string they are taken over, as a view copied.
tlk load_tlk(const std::string& name, std::string&& contents);
tlk load_tlk(const std::string& name, std::string_view contents);
// The same from a file, whose entries are read when first used: the signature
// and the size of the entry table are checked now; a text outside the file and
// the bound on all texts are reported when the first entry is read.
tlk load_tlk_file(const std::string& path);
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
