// String tables: reading, writing, display of an entry, and finding a text.
#include "game/tlk.h"

#include <algorithm>

#include "base/bytes.h"
#include "base/error.h"
#include "base/format.h"
#include "base/output.h"
#include "base/stats.h"

namespace Tlk {

// Reads, holds, edits and writes string tables, and finds the entry that already has a given text.
// A table starts as raw file bytes, shared between copies, plus chunks of decoded entries that are
// filled on demand and win over the bytes. The header is checked at once; the texts are checked
// while loading from memory, but on first use when loading from a path. Saving goes through the
// same views as reading, so untouched entries pass straight from the old bytes to the new file.
// The index keeps hashes and references only, so a lookup must compare the real texts afterwards.
State state;

namespace {

const std::string_view signature = "TLK V1  ";

// Where entry i's text lies in the contents, or nothing for an empty text or
// one outside the file.
std::optional<std::string_view> text_range(std::string_view contents, std::uint32_t data_offset, std::size_t i) {
  // Needs the whole entry table inside the contents, which read_header has made sure of. With an
  // 18-byte header and 26-byte entries, entry 2 starts at 70, its text offset at 88 and its length
  // at 92.
  std::size_t at = header_size + entry_size * i;
  std::uint32_t text_offset = Util::get_u32(contents, at + 18);
  std::uint32_t text_length = Util::get_u32(contents, at + 22);
  // Summed in 64 bits: two large 32-bit offsets would wrap around and seem to lie inside the file.
  std::uint64_t start = std::uint64_t{data_offset} + text_offset;
  if (text_length == 0 || start + text_length > contents.size()) return std::nullopt;
  return contents.substr(static_cast<std::size_t>(start), text_length);
}

// Every text outside the file is reported here, once, and the texts together
// are bounded, so that reading entries later needs no checks of its own.
// Gives the first such text, for those who would save the table.
std::optional<Tlk::damaged_entry> check_texts(const std::string& name, std::string_view contents,
                                              std::uint32_t data_offset, std::size_t n) {
  std::optional<damaged_entry> first;
  std::size_t text_bytes = 0;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t text_length = Util::get_u32(contents, header_size + entry_size * i + 22);
    if (text_length == 0) continue;
    if (!text_range(contents, data_offset, i)) {
      if (!first) {
        std::uint32_t text_offset = Util::get_u32(contents, header_size + entry_size * i + 18);
        first = damaged_entry{
            i, data_offset > contents.size()
                   ? Util::format("the string data offset %d lies outside the file (%d bytes)", data_offset,
                                  contents.size())
                   : Util::format("the text of string entry %d (%d bytes at %d + %d) lies outside the file (%d bytes)",
                                  i, text_length, data_offset, text_offset, contents.size())};
      }
      Util::to_log_or_console("[%s] error with string entry %d: %d + %d %d %d\n", name, i, data_offset,
                              Util::get_u32(contents, header_size + entry_size * i + 18), text_length, contents.size());
      // A text outside the file doesn't stop the reading: view gives it as empty, and it doesn't
      // count towards the total.
      continue;
    }
    // Entries may share their text, but not so that a small file fills memory.
    text_bytes += text_length;
    // Each entry counts its full length even when the bytes are shared, since each decoded entry
    // gets its own copy: two entries on the same 100 bytes count 200.
    if (text_bytes > max_text_bytes)
      throw Util::Failure(Util::format("TLK texts total more than %d bytes (at entry %d)", max_text_bytes, i));
  }
  return first;
}

struct header {
  std::uint32_t entries = 0, data_offset = 0;
};

// file = header entry{n} data; header = "TLK V1  " language:u16 n:u32 data_offset:u32;
// entry = flags:u16 sound:char[8] volume:i32 pitch:i32 text_offset:u32 text_length:u32
// The header from the file's first bytes, checked against the file's size.
header read_header(std::string_view head, std::size_t file_size) {
  if (head.size() < signature.size() || head.substr(0, signature.size()) != signature)
    throw Util::Failure("not a valid TLK file (wrong sig)");
  // Also keeps the subtraction below from wrapping around, as the file is at least as long as its
  // head. A file of 100 bytes has room for (100 - 18) / 26 = 3 entries.
  if (head.size() < header_size) throw Util::Failure("TLK header is cut short");
  header h{Util::get_u32(head, 10), Util::get_u32(head, 14)};
  // Checked before anything is allocated for the entries.
  if ((file_size - header_size) / entry_size < h.entries)
    throw Util::Failure(
        Util::format("TLK entry table of %d entries runs past the end of the file (%d bytes)", h.entries, file_size));
  return h;
}

// Gives an empty table its entry 0, so both ways of loading return at least one entry.
tlk with_default_entry(const std::string& name, tlk table) {
  if (table.empty()) {
    Util::to_log_or_console("[%s] creating default entry #0\n", name);
    table.push_back(default_entry());
  }
  return table;
}

tlk unmarshal(const std::string& name, std::string&& contents) {
  header h = read_header(contents, contents.size());
  // Has to come before the contents are moved into the table. The damage found holds its own
  // message, not a view of the contents, so it outlives the move.
  std::optional<damaged_entry> damage = check_texts(name, contents, h.data_offset, h.entries);
  Util::to_log_or_console("[%s] %d string entries\n", name, h.entries);
  return with_default_entry(name, tlk::from_contents(std::move(contents), h.entries, h.data_offset, damage));
}

// Only the head has been read here. The texts stay unchecked until tlk::contents is first called,
// so a failure in them shows up then and not while loading.
tlk unmarshal_file(const std::string& path, std::unique_ptr<Util::Deferred_file> file, std::string_view head) {
  header h = read_header(head, file->size());
  Util::to_log_or_console("[%s] %d string entries\n", path, h.entries);
  return with_default_entry(path, tlk::from_file(std::move(file), h.entries, h.data_offset));
}

// A step of reading a table, timed; a failure is reported with the file's name.
template <class Step>
auto unmarshaling(const std::string& name, Step step) {
  try {
    return Stats::timed("unmarshal TLK", step);
  } catch (...) {
    Util::to_console_and_log("ERROR unmarshaling TLK file [%s]", name);
    throw;
  }
}

// Copies the borrowed views into strings, so the entry no longer depends on the file's bytes.
tlk_string to_entry(const entry_view& v) {
  return {v.flags, std::string(v.sound_name), v.volume, v.pitch, std::string(v.text)};
}

}  // namespace

tlk_string default_entry() {
  tlk_string e;
  e.text = "<NO TEXT>";
  return e;
}

// Makes room for n references and n distinct texts, so that adding them one by one never rebuilds
// the slots.
void string_index::reserve(std::size_t n) {
  keys_.reserve(n);
  next_.reserve(n);
  owner_.reserve(n);
  grow(n);
}

void string_index::clear() {
  slots_.clear();
  keys_.clear();
  next_.clear();
  owner_.clear();
}

// Keeps the slots a power of two, for masking, and at least twice the keys, so a probe always
// meets a free slot: 8 keys fit in 16 slots, 9 need 32. Keys keep their numbers when the slots are
// rebuilt, so owner_ and the chains stay valid.
void string_index::grow(std::size_t keys) {
  std::size_t size = 16;
  while (size < 2 * keys) size *= 2;
  if (size <= slots_.size()) return;
  slots_.assign(size, slot{0, -1});
  std::size_t mask = size - 1;
  for (std::size_t k = 0; k < keys_.size(); ++k) {
    std::size_t at = keys_[k].hash & mask;
    while (slots_[at].key >= 0) at = (at + 1) & mask;
    slots_[at] = {static_cast<std::uint32_t>(keys_[k].hash >> 32), static_cast<std::int32_t>(k)};
  }
}

// Gives the slot holding this hash, or the free slot where it would go. Slots must not be empty,
// or the mask would be meaningless. The low bits choose the start and the high 32 bits are the
// tag, which spares most reads of keys_.
std::size_t string_index::probe(std::uint64_t hash) const {
  std::size_t mask = slots_.size() - 1;
  auto tag = static_cast<std::uint32_t>(hash >> 32);
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const slot& s = slots_[at];
    if (s.key < 0) return at;
    if (s.tag == tag && keys_[static_cast<std::size_t>(s.key)].hash == hash) return at;
  }
}

// Takes a reference out of its text's chain; one that has no owner is left alone. The key stays
// even when its chain becomes empty, because freeing its slot would cut off other keys whose
// probes passed over it.
void string_index::unlink(int ref) {
  auto r = static_cast<std::size_t>(ref);
  std::int32_t owner = owner_[r];
  if (owner < 0) return;
  std::int32_t* link = &keys_[static_cast<std::size_t>(owner)].head;
  while (*link != ref) link = &next_[static_cast<std::size_t>(*link)];
  *link = next_[r];
  next_[r] = -1;
  owner_[r] = -1;
}

void string_index::add(std::string_view text, int ref) {
  if (ref < 0) return;
  auto r = static_cast<std::size_t>(ref);
  // Done before any link is pointed into next_, since resizing may move the vector.
  if (r >= owner_.size()) {
    owner_.resize(r + 1, -1);
    next_.resize(r + 1, -1);
  }
  // Must precede the probe: growing moves the slots, and a position found earlier would be stale.
  grow(keys_.size() + 1);
  std::uint64_t hash = std::hash<std::string_view>{}(text);
  std::size_t at = probe(hash);
  if (slots_[at].key < 0) {
    slots_[at] = {static_cast<std::uint32_t>(hash >> 32), static_cast<std::int32_t>(keys_.size())};
    keys_.push_back({hash, -1});
  }
  std::int32_t k = slots_[at].key;
  // Adding the same pair twice changes nothing. With a different text the reference moves over, so
  // it is in one chain at most.
  if (owner_[r] == k) return;
  unlink(ref);
  owner_[r] = k;
  // Kept from the highest down whatever the order of additions.
  std::int32_t* link = &keys_[static_cast<std::size_t>(k)].head;
  while (*link > ref) link = &next_[static_cast<std::size_t>(*link)];
  // The -1 at the end of a chain is below every valid reference, so the walk stops there. Adding 7
  // to the chain 9, 4 gives 9, 7, 4.
  next_[r] = *link;
  *link = ref;
}

// Removes the reference only if it still belongs to this text's hash; a call with a text it has
// since left does nothing.
void string_index::remove(std::string_view text, int ref) {
  auto r = static_cast<std::size_t>(ref);
  if (ref < 0 || r >= owner_.size() || owner_[r] < 0) return;
  if (keys_[static_cast<std::size_t>(owner_[r])].hash == std::hash<std::string_view>{}(text)) unlink(ref);
}

// Gives the references from the highest down, possibly mixed with those of another text of equal
// hash. The result points into next_, so don't change the index while walking it.
string_index::refs string_index::find(std::string_view text) const {
  if (slots_.empty()) return {&next_, -1};
  std::size_t at = probe(std::hash<std::string_view>{}(text));
  std::int32_t k = slots_[at].key;
  return {&next_, k < 0 ? -1 : keys_[static_cast<std::size_t>(k)].head};
}

tlk::tlk(std::initializer_list<tlk_string> entries) {
  reserve(entries.size());
  for (const tlk_string& e : entries) push_back(e);
}

tlk::tlk(std::size_t n, const tlk_string& fill) { resize(n, fill); }

// The file's bytes are shared, as they are only read, but decoded chunks are copied, so an edit in
// one table doesn't show in the other.
tlk::tlk(const tlk& other) : file_(other.file_), from_file_(other.from_file_), size_(other.size_) {
  chunks_.reserve(other.chunks_.size());
  for (const auto& c : other.chunks_) chunks_.push_back(c ? std::make_unique<chunk>(*c) : nullptr);
}

tlk& tlk::operator=(const tlk& other) {
  if (this != &other) *this = tlk(other);
  return *this;
}

tlk tlk::from_contents(std::string contents, std::size_t n, std::uint32_t data_offset,
                       std::optional<damaged_entry> damage) {
  tlk t;
  t.file_ = std::make_shared<source>();
  t.file_->damage = std::move(damage);
  t.file_->bytes = std::move(contents);
  t.file_->entries = n;
  t.file_->data_offset = data_offset;
  // The caller has already run check_texts, so contents doesn't run it again.
  t.file_->checked = true;
  t.from_file_ = t.size_ = n;
  return t;
}

tlk tlk::from_file(std::unique_ptr<Util::Deferred_file> file, std::size_t n, std::uint32_t data_offset) {
  tlk t;
  // Without entries the file is not needed, so it is let go here.
  if (n == 0) return t;
  t.file_ = std::make_shared<source>();
  t.file_->file = std::move(file);
  t.file_->entries = n;
  t.file_->data_offset = data_offset;
  t.from_file_ = t.size_ = n;
  return t;
}

// The file's bytes, with the texts checked on the first call. Both the result and a failure are
// kept in the shared source, so copies of the table don't repeat the check, and a failed one
// throws the same error each time. Needs file_ to be set.
std::string_view tlk::contents() const {
  source& s = *file_;
  if (!s.file) return s.bytes;
  if (s.failed) std::rethrow_exception(s.failed);
  if (!s.checked) {
    try {
      unmarshaling(s.file->name(),
                   [&] { s.damage = check_texts(s.file->name(), s.file->contents(), s.data_offset, s.entries); });
    } catch (...) {
      s.failed = std::current_exception();
      throw;
    }
    s.checked = true;
  }
  return s.file->contents();
}

tlk::chunk& tlk::chunk_of(std::size_t i) const {
  std::size_t k = i / chunk_size;
  if (k >= chunks_.size()) chunks_.resize(k + 1);
  if (!chunks_[k]) chunks_[k] = std::make_unique<chunk>();
  return *chunks_[k];
}

// Whether the entry is held in a chunk. Entries from from_file_ on have no bytes in the file, so
// they always are.
bool tlk::ready(std::size_t i) const {
  if (i >= from_file_) return true;
  std::size_t k = i / chunk_size;
  return k < chunks_.size() && chunks_[k] && chunks_[k]->ready[i % chunk_size];
}

tlk_string& tlk::slot(std::size_t i) const {
  if (i >= size_) throw Util::Failure(Util::format("string entry %d of a table of %d", i, size_));
  chunk& c = chunk_of(i);
  if (!c.ready[i % chunk_size]) {
    // The flag is set only after the copy: view would otherwise take the blank chunk entry for the
    // real one. If reading throws, the entry stays unread.
    c.entries[i % chunk_size] = to_entry(view(i));
    c.ready[i % chunk_size] = true;
    ++state.entries_read;
  }
  return c.entries[i % chunk_size];
}

// Marks the entry as held without reading the file, so the caller must assign it a value at once.
tlk_string& tlk::fresh_slot(std::size_t i) {
  chunk& c = chunk_of(i);
  c.ready[i % chunk_size] = true;
  return c.entries[i % chunk_size];
}

std::optional<std::string> tlk::damage() const {
  if (!file_ || from_file_ == 0) return std::nullopt;
  // Called for its check alone, as a table loaded from a path may not have been checked yet.
  contents();
  // Damage in an entry that has since been cut off no longer counts.
  if (!file_->damage || file_->damage->index >= from_file_) return std::nullopt;
  return file_->damage->what;
}

// Reads an entry without storing a copy. The views borrow from the chunk or the file's bytes, so
// they must not be kept past a change to the entry or the end of the table.
entry_view tlk::view(std::size_t i) const {
  if (ready(i)) {
    const tlk_string& e = chunks_[i / chunk_size]->entries[i % chunk_size];
    return {e.flags, e.sound_name, e.volume, e.pitch, e.text};
  }
  std::string_view contents = this->contents();
  std::size_t at = header_size + entry_size * i;
  entry_view v;
  v.flags = static_cast<std::uint16_t>(Util::get_short(contents, static_cast<long long>(at)));
  v.sound_name = contents.substr(at + 2, 8);
  // A name shorter than eight bytes ends at its first NUL; one that fills all eight has none and
  // is taken whole.
  v.sound_name = v.sound_name.substr(0, v.sound_name.find('\0'));
  v.volume = Util::get_int32(contents, static_cast<long long>(at + 10));
  v.pitch = Util::get_int32(contents, static_cast<long long>(at + 14));
  v.text = text_range(contents, file_->data_offset, i).value_or(std::string_view());
  return v;
}

void tlk::push_back(tlk_string e) {
  // size_ grows only after the entry is in place.
  fresh_slot(size_) = std::move(e);
  ++size_;
}

void tlk::resize(std::size_t n, const tlk_string& fill) {
  for (std::size_t i = n; i < size_; ++i) {
    if (std::size_t k = i / chunk_size; k < chunks_.size() && chunks_[k]) {
      chunks_[k]->entries[i % chunk_size] = tlk_string();
      chunks_[k]->ready[i % chunk_size] = false;
    }
  }
  // Lowered for good, so that growing again doesn't bring back the file's entries: 100 entries cut
  // to 60 and grown to 80 have the fill at 60 to 79.
  from_file_ = std::min(from_file_, n);
  for (std::size_t i = size_; i < n; ++i) fresh_slot(i) = fill;
  size_ = n;
  // Rounded up to cover a partly used last chunk; chunks past the new end are freed.
  chunks_.resize((n + chunk_size - 1) / chunk_size);
}

void tlk::reserve(std::size_t n) { chunks_.reserve((n + chunk_size - 1) / chunk_size); }

bool tlk::operator==(const tlk& other) const {
  if (size_ != other.size_) return false;
  // Compared through views, so that comparing two big tables doesn't decode them into chunks.
  for (std::size_t i = 0; i < size_; ++i)
    if (view(i) != other.view(i)) return false;
  return true;
}

tlk load_tlk(const std::string& name, std::string_view contents) { return load_tlk(name, std::string(contents)); }

tlk load_tlk_file(const std::string& path) {
  auto file = std::make_unique<Util::Deferred_file>(path);
  // Read before the file is moved into the table.
  std::string head = file->head(header_size);
  return unmarshaling(path, [&] { return unmarshal_file(path, std::move(file), head); });
}

tlk load_tlk(const std::string& name, std::string&& contents) {
  return unmarshaling(name, [&] { return unmarshal(name, std::move(contents)); });
}

namespace {

// The three parts of a file, each written with one output call.
// The header and the entry table; the texts follow them in entry order, so
// they are written from the entries themselves, never gathered into one copy.
struct marshaled {
  std::string header, entries;
};

marshaled marshal(const tlk& table) {
  std::size_t n = table.size();
  marshaled m;
  m.header.reserve(header_size);
  m.entries.reserve(entry_size * n);
  m.header.append(signature);
  Util::append_u16(m.header, 0);
  Util::append_u32(m.header, static_cast<std::uint32_t>(n));
  // The texts begin right after the entry table, whatever offset the table was read with.
  Util::append_u32(m.header, static_cast<std::uint32_t>(header_size + entry_size * n));
  std::uint64_t data_size = 0;
  for (std::size_t i = 0; i < n; ++i) {
    entry_view e = table.view(i);
    // Offsets and lengths are stored in 32 bits, so a larger total could not be written down.
    if (data_size + e.text.size() > UINT32_MAX) throw Util::Failure("TLK string data exceeds 4 GiB");
    Util::append_u16(m.entries, e.flags);
    m.entries.append(Util::pad_to(e.sound_name, 8));
    Util::append_u32(m.entries, static_cast<std::uint32_t>(e.volume));
    Util::append_u32(m.entries, static_cast<std::uint32_t>(e.pitch));
    // The offset is the sum of the lengths before it: texts of 5, 0 and 3 bytes get 0, 5 and 5.
    // Texts that shared bytes in the old file are written separately.
    Util::append_u32(m.entries, static_cast<std::uint32_t>(data_size));
    Util::append_u32(m.entries, static_cast<std::uint32_t>(e.text.size()));
    data_size += e.text.size();
  }
  return m;
}

}  // namespace

void save_tlk(const std::string& name, const tlk& table, Util::Out& out) {
  // Built before the first write, so a table too big to store fails with nothing written.
  marshaled m = Stats::timed("marshal TLK", [&] { return marshal(table); });
  Stats::timed("saving files", [&] {
    out.write(m.header);
    out.write(m.entries);
    // Must keep the entry order marshal used, or the stored offsets would point at the wrong
    // texts.
    for (std::size_t i = 0; i < table.size(); ++i) out.write(table.view(i).text);
    out.close();
  });
  Util::to_console_and_log("[%s] created, %d string entries\n", name, table.size());
}

std::string pretty_print(const tlk& table, long long ref) {
  // The sign is tested first, as a negative reference would turn into a huge number in the cast.
  if (ref < 0 || static_cast<unsigned long long>(ref) >= table.size()) return Util::format("<Invalid Strref %d>", ref);
  const tlk_string& e = table[static_cast<std::size_t>(ref)];
  std::string out = "~" + e.text + "~";
  if (!e.sound_name.empty()) out += " [" + e.sound_name + "]";
  return out;
}

std::string one_line_pretty_print(const tlk& table, long long ref) {
  std::string out = pretty_print(table, ref);
  std::erase_if(out, [](char c) { return c == '\r' || c == '\n'; });
  return out;
}

std::string pretty_print_opt(const tlk* table, long long ref) {
  return table ? pretty_print(*table, ref) : std::string();
}

// Gives the highest reference whose text and sound match, in both tables if there is a female one.
// The texts are compared in full because the index knows only hashes. Flags, volume and pitch are
// not compared.
std::optional<int> find_string(const local_string& ls, const tlk& male, const tlk* female, const string_index& index) {
  for (int ref : index.find(ls.male)) {
    auto r = static_cast<std::size_t>(ref);
    // The index may hold references past the end of this table.
    if (r >= male.size()) continue;
    const tlk_string& m = male[r];
    if (m.text != ls.male || m.sound_name != ls.male_sound) continue;
    if (female) {
      // A reference beyond the female table cannot hold the female text.
      if (r >= female->size()) continue;
      const tlk_string& f = (*female)[r];
      if (f.text != ls.female || f.sound_name != ls.female_sound) continue;
    }
    return ref;
  }
  return std::nullopt;
}

std::pair<tlk_string, tlk_string> make_tlk_strings(const local_string& ls) {
  tlk_string m{7, ls.male_sound, 0, 0, ls.male};
  tlk_string f{7, ls.female_sound, 0, 0, ls.female};
  return {std::move(m), std::move(f)};
}

}  // namespace Tlk
