#include "game/tlk.h"

#include "base/bytes.h"
#include "base/error.h"
#include "base/format.h"
#include "base/output.h"
#include "base/stats.h"

namespace Tlk {

namespace {

const std::string_view signature = "TLK V1  ";

// One entry; a text outside the file is reported and left empty.
tlk_string read_entry(const std::string& name, std::string_view contents, std::uint32_t data_offset, std::size_t i) {
  std::size_t at = header_size + entry_size * i;
  tlk_string e;
  e.flags = static_cast<std::uint16_t>(Util::get_short(contents, static_cast<long long>(at)));
  e.sound_name = Util::get_cstring(contents, static_cast<long long>(at + 2), 8);
  e.volume = Util::get_int32(contents, static_cast<long long>(at + 10));
  e.pitch = Util::get_int32(contents, static_cast<long long>(at + 14));
  std::uint32_t text_offset = Util::get_u32(contents, at + 18);
  std::uint32_t text_length = Util::get_u32(contents, at + 22);
  if (text_length == 0) return e;
  std::uint64_t start = std::uint64_t{data_offset} + text_offset;
  if (start + text_length > contents.size()) {
    Util::to_log_or_console("[%s] error with string entry %d: %d + %d %d %d\n", name, i, data_offset, text_offset,
                            text_length, contents.size());
    return e;
  }
  e.text.assign(contents.substr(static_cast<std::size_t>(start), text_length));
  return e;
}

tlk unmarshal(const std::string& name, std::string_view contents) {
  if (contents.size() < signature.size() || contents.substr(0, signature.size()) != signature)
    throw Util::Failure("not a valid TLK file (wrong sig)");
  if (contents.size() < header_size) throw Util::Failure("TLK header is cut short");
  std::uint32_t n = Util::get_u32(contents, 10);
  std::uint32_t data_offset = Util::get_u32(contents, 14);
  // Checked before anything is allocated for the entries.
  if ((contents.size() - header_size) / entry_size < n)
    throw Util::Failure(Util::format("TLK entry table of %d entries runs past the end of the file (%d bytes)", n,
                                     contents.size()));
  tlk table;
  table.reserve(n);
  std::size_t text_bytes = 0;
  for (std::size_t i = 0; i < n; ++i) {
    table.push_back(read_entry(name, contents, data_offset, i));
    // Entries may share their text, but not so that a small file fills memory.
    text_bytes += table.back().text.size();
    if (text_bytes > max_text_bytes)
      throw Util::Failure(Util::format("TLK texts total more than %d bytes (at entry %d)", max_text_bytes, i));
  }
  Util::to_log_or_console("[%s] %d string entries\n", name, n);
  if (n == 0) {
    Util::to_log_or_console("[%s] creating default entry #0\n", name);
    table.push_back(default_entry());
  }
  return table;
}

}  // namespace

tlk_string default_entry() {
  tlk_string e;
  e.text = "<NO TEXT>";
  return e;
}

void string_index::add(std::string_view text, int ref) {
  auto it = refs_.find(text);
  if (it == refs_.end()) it = refs_.emplace(std::string(text), std::vector<int>{}).first;
  it->second.push_back(ref);
}

const std::vector<int>* string_index::find(std::string_view text) const {
  auto it = refs_.find(text);
  return it == refs_.end() ? nullptr : &it->second;
}

tlk load_tlk(const std::string& name, std::string_view contents) {
  try {
    return Stats::timed("unmarshal TLK", [&] { return unmarshal(name, contents); });
  } catch (...) {
    Util::to_console_and_log("ERROR unmarshaling TLK file [%s]", name);
    throw;
  }
}

namespace {

// The three parts of a file, each written with one output call.
struct marshaled {
  std::string header, entries, data;
};

marshaled marshal(const tlk& table) {
  std::size_t n = table.size();
  marshaled m;
  m.header.reserve(header_size);
  m.entries.reserve(entry_size * n);
  m.data.reserve(200 * n);
  m.header.append(signature);
  Util::append_u16(m.header, 0);
  Util::append_u32(m.header, static_cast<std::uint32_t>(n));
  Util::append_u32(m.header, static_cast<std::uint32_t>(header_size + entry_size * n));
  for (const tlk_string& e : table) {
    Util::append_u16(m.entries, e.flags);
    m.entries.append(Util::pad_to(e.sound_name, 8));
    Util::append_u32(m.entries, static_cast<std::uint32_t>(e.volume));
    Util::append_u32(m.entries, static_cast<std::uint32_t>(e.pitch));
    Util::append_u32(m.entries, static_cast<std::uint32_t>(m.data.size()));
    Util::append_u32(m.entries, static_cast<std::uint32_t>(e.text.size()));
    m.data.append(e.text);
  }
  if (m.data.size() > UINT32_MAX) throw Util::Failure("TLK string data exceeds 4 GiB");
  return m;
}

}  // namespace

void save_tlk(const std::string& name, const tlk& table, Util::Out& out) {
  marshaled m = Stats::timed("marshal TLK", [&] { return marshal(table); });
  Stats::timed("saving files", [&] {
    out.write(m.header);
    out.write(m.entries);
    out.write(m.data);
    out.close();
  });
  Util::to_console_and_log("[%s] created, %d string entries\n", name, table.size());
}

std::string pretty_print(const tlk& table, long long ref) {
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

std::string pretty_print_opt(const tlk* table, long long ref) { return table ? pretty_print(*table, ref) : std::string(); }

std::optional<int> find_string(const local_string& ls, const tlk& male, const tlk* female, const string_index& index) {
  const std::vector<int>* refs = index.find(ls.male_text);
  if (!refs) return std::nullopt;
  for (auto it = refs->rbegin(); it != refs->rend(); ++it) {
    auto r = static_cast<std::size_t>(*it);
    if (*it < 0 || r >= male.size()) continue;
    const tlk_string& m = male[r];
    if (m.text != ls.male_text || m.sound_name != ls.male_sound) continue;
    if (female) {
      // A reference beyond the female table cannot hold the female text.
      if (r >= female->size()) continue;
      const tlk_string& f = (*female)[r];
      if (f.text != ls.female_text || f.sound_name != ls.female_sound) continue;
    }
    return *it;
  }
  return std::nullopt;
}

std::pair<tlk_string, tlk_string> make_tlk_strings(const local_string& ls) {
  tlk_string m{7, ls.male_sound, 0, 0, ls.male_text};
  tlk_string f{7, ls.female_sound, 0, 0, ls.female_text};
  return {std::move(m), std::move(f)};
}

}  // namespace Tlk
