// The resource index: reading, writing, lookups and listings.
#include "game/key.h"

#include <algorithm>
#include <array>

#include "base/bytes.h"
#include "base/error.h"
#include "base/files.h"
#include "base/format.h"
#include "base/output.h"
#include "base/stats.h"

namespace Key {

namespace {

// Converts the resource index between its packed file form and a key in memory, and answers
// questions about it. Loading checks the tables against the file size, then fills the resources
// together with a hash table from "NAME.EXT" to their position, then the archives. Lookups go
// through that hash table to an entry, whose archive number leads to the archive's path. Saving
// lays the tables out afresh from the two vectors and does not use the hash table. Whoever changes
// the resources must therefore keep the hash table in step, or lookups and the saved file will
// disagree.
const std::string_view signature = "KEY V1  ";
// The signature's 8 bytes, then four 32-bit numbers: archive count, resource count, archive table
// offset and resource table offset, so 8 + 4 * 4 = 24.
constexpr std::size_t header_size = 24;
// Length (4), name offset (4), name length (2) and location (2).
constexpr std::size_t biff_entry_size = 12;
// Name (8), type (2) and locator (4), with no padding between entries. A struct of the same fields
// could not simply be laid over them.
constexpr std::size_t resource_entry_size = 14;
// Bound on the archive names of one index, all together: entries may point at
// the same bytes, but not so that a small file fills memory.
constexpr std::size_t max_name_bytes = 64u << 20;

// One row ties a resource type's number in the index to its extension.
struct type_name {
  std::uint16_t code;
  std::string_view ext;
};

// Extensions must be in capitals, since known_type compares them with capitals. The 31 must match
// the number of rows: if it were larger, the spare rows would have code 0 and an empty extension,
// and ext_of_type would return that for type 0.
constexpr std::array<type_name, 31> types = {{
    {1, "BMP"},    {2, "MVE"},    {4, "WAV"},    {5, "WFX"},    {6, "PLT"},    {1000, "BAM"}, {1001, "WED"},
    {1002, "CHU"}, {1003, "TIS"}, {1004, "MOS"}, {1005, "ITM"}, {1006, "SPL"}, {1007, "BCS"}, {1008, "IDS"},
    {1009, "CRE"}, {1010, "ARE"}, {1011, "DLG"}, {1012, "2DA"}, {1013, "GAM"}, {1014, "STO"}, {1015, "WMP"},
    {1016, "EFF"}, {1017, "BS"},  {1018, "CHR"}, {1019, "VVC"}, {1020, "VEF"}, {1021, "PRO"}, {1022, "BIO"},
    {1100, "BAH"}, {2050, "INI"}, {2051, "SRC"},
}};

// Builds the text under which a resource is stored and looked up. Letter case is kept, so callers
// decide on capitals. With name "FOO" and extension "0X3A7" the X stands at 3 + 2 = 5 and is
// lowered, which matches the "0x%X" form of ext_of_type.
std::string table_key(std::string_view name, std::string_view ext) {
  std::string k;
  k.reserve(name.size() + 1 + ext.size());
  k.append(name);
  k += '.';
  k.append(ext);
  // An unknown type's extension "0x3A7" is found also when asked for in capitals.
  if (ext.size() > 2 && ext[0] == '0' && ext[1] == 'X') k[name.size() + 2] = 'x';
  return k;
}

// A table of count entries of size bytes at off must lie inside the contents.
void check_table(std::string_view what, std::uint32_t off, std::uint32_t count, std::size_t size,
                 std::size_t contents_size) {
  // Computed in 64 bits, because offset and count come from the file and their 32-bit sum or
  // product could wrap to a small number and pass. 1000 resources at offset 24 need 24 + 1000 * 14
  // = 14024 bytes. With a count of 0 the offset alone must still lie within the file.
  if (std::uint64_t{off} + std::uint64_t{count} * size > contents_size)
    throw Util::Failure(Util::format("KEY %s table (%d entries at offset %d) runs past the end of the file (%d bytes)",
                                     what, count, off, contents_size));
}

key unmarshal(const std::string& name, std::string_view contents) {
  if (contents.size() < signature.size() || contents.substr(0, signature.size()) != signature)
    throw Util::Failure("not a valid KEY file (wrong sig)");
  if (contents.size() < header_size) throw Util::Failure("KEY header is cut short");
  std::uint32_t b = Util::get_u32(contents, 8), r = Util::get_u32(contents, 12);
  std::uint32_t biff_off = Util::get_u32(contents, 16), res_off = Util::get_u32(contents, 20);
  // Both checks come before any reserve, so a false count fails here instead of asking for memory
  // the file could not fill. They also keep the fixed-size reads in the loops below inside the
  // contents.
  check_table("resource", res_off, r, resource_entry_size, contents.size());
  check_table("archive", biff_off, b, biff_entry_size, contents.size());

  key k;
  k.resources.reserve(r);
  // Widened before doubling, so that a large count does not wrap in 32 bits.
  k.resource_table.reserve(2 * std::size_t{r});
  for (std::size_t i = 0; i < r; ++i) {
    std::size_t at = res_off + resource_entry_size * i;
    resource_entry e;
    e.res_name = Util::get_cstring(contents, static_cast<long long>(at), 8);
    e.res_type = static_cast<std::uint16_t>(Util::get_short(contents, static_cast<long long>(at + 8)));
    set_locator(e, Util::get_u32(contents, at + 10));
    // The size before push_back is the position this entry is about to get. This has to precede
    // the push, which moves the name out of e. Assigning through [] overwrites an earlier entry of
    // the same name, though both stay in resources.
    k.resource_table[table_key(e.res_name, ext_of_type(e.res_type))] = k.resources.size();
    k.resources.push_back(std::move(e));
  }
  k.biffs.reserve(b);
  std::size_t name_bytes = 0;
  for (std::size_t i = 0; i < b; ++i) {
    std::size_t at = biff_off + biff_entry_size * i;
    biff_entry e;
    e.length = Util::get_u32(contents, at);
    std::uint32_t name_off = Util::get_u32(contents, at + 4);
    auto name_len = static_cast<std::uint32_t>(Util::get_short(contents, static_cast<long long>(at + 8)));
    e.location = static_cast<std::uint16_t>(Util::get_short(contents, static_cast<long long>(at + 10)));
    // The archive table check covers the entry but not the name it points to, which may lie
    // anywhere in the file.
    if (std::uint64_t{name_off} + name_len > contents.size())
      throw Util::Failure(Util::format("KEY archive name %d (%d bytes at offset %d) runs past the end of the file", i,
                                       name_len, name_off));
    e.filename = Util::get_cstring(contents, name_off, name_len);
    // Counted and tested name by name, so loading stops soon after the bound is passed and not
    // after all the names are held.
    name_bytes += e.filename.size();
    if (name_bytes > max_name_bytes)
      throw Util::Failure(
          Util::format("KEY archive names total more than %d bytes (at archive %d)", max_name_bytes, i));
    k.biffs.push_back(std::move(e));
  }
  Util::to_log_or_console("[%s] %d BIFFs, %d resources\n", name, b, r);
  return k;
}

// Fields that do not fit the locator's bits cannot be written back faithfully.
void check_locator_fits(const resource_entry& r) {
  // A field that is too large would spill into its neighbour: file index 16384 (2^14) would be
  // read back as file 0 of tileset 1.
  if (r.file_index > max_file_index || r.tileset_index > max_tileset_index || r.biff_index > max_biff_index)
    throw Util::Failure(Util::format("KEY entry %s.%s does not fit the index: archive %d, file %d, tileset %d",
                                     r.res_name, ext_of_type(r.res_type), r.biff_index, r.file_index, r.tileset_index));
}

}  // namespace

// Packs the three indexes into 32 bits: archive 3, tileset 1 and file 5 give 3145728 + 16384 + 5 =
// 3162117. The sum is correct only while each field fits its bits, which is not checked here;
// save_key calls check_locator_fits first.
std::uint32_t locator_of(const resource_entry& r) {
  return (r.biff_index << 20) + (r.tileset_index << 14) + r.file_index;
}

void set_locator(resource_entry& r, std::uint32_t locator) {
  // The reverse of locator_of: 3162117 gives file 5 from the low 14 bits, then 193 & 63 = 1 as the
  // tileset, then archive 3.
  r.file_index = locator & max_file_index;
  r.tileset_index = (locator >> 14) & max_tileset_index;
  // No mask is needed, as the shift leaves just the upper 12 bits.
  r.biff_index = locator >> 20;
}

std::string ext_of_type(std::uint16_t type) {
  for (const type_name& t : types)
    if (t.code == type) return std::string(t.ext);
  // An unknown type still gets a printable extension, 935 becoming "0x3A7", so its entries can be
  // listed and looked up. known_type does not turn such a text back into a number.
  return Util::format("0x%X", type);
}

std::optional<std::uint16_t> known_type(std::string_view ext) {
  std::string up = Util::upper(ext);
  for (const type_name& t : types)
    if (t.ext == up) return t.code;
  return std::nullopt;
}

std::uint16_t type_of_ext(std::string_view ext) {
  if (auto code = known_type(ext)) return *code;
  Util::to_console_and_log("ERROR: unknown resource extension [%s]\n", Util::upper(ext));
  throw Util::Not_found();
}

// The name serves the log line alone. The key holds its own copies of all strings, so the contents
// need not outlive the call.
key load_key(const std::string& name, std::string_view contents) {
  return Stats::timed("unmarshal KEY", [&] { return unmarshal(name, contents); });
}

// All four parts are built in memory before the first write, so an entry that cannot be stored
// fails before anything reaches the output.
void save_key(const key& k, Util::Out& out) {
  std::string header, biff_table, names, res_table;
  Stats::timed("marshal KEY", [&] {
    header.reserve(1024);
    biff_table.reserve(1024);
    names.reserve(1024);
    res_table.reserve(512000);
    header.append(signature);
    Util::append_u32(header, static_cast<std::uint32_t>(k.biffs.size()));
    Util::append_u32(header, static_cast<std::uint32_t>(k.resources.size()));
    Util::append_u32(header, header_size);
    // The names follow the archive table. With two archives they start at 24 + 2 * 12 = 48; if the
    // first name has 10 characters, the second starts at 48 + 11 = 59.
    std::uint64_t names_off = header_size + biff_entry_size * k.biffs.size();
    for (const biff_entry& b : k.biffs) {
      // The stored length counts the closing zero byte and has 16 bits, so a name may have at most
      // 65534 characters.
      if (b.filename.size() + 1 > 0xffff) throw Util::Failure("KEY archive name too long: " + b.filename);
      Util::append_u32(biff_table, b.length);
      Util::append_u32(biff_table, static_cast<std::uint32_t>(names_off + names.size()));
      Util::append_u16(biff_table, static_cast<std::uint32_t>(b.filename.size() + 1));
      Util::append_u16(biff_table, b.location);
      names.append(b.filename);
      names += '\0';
    }
    // The offsets only grow, so testing the final one also covers every name offset narrowed to 32
    // bits in the loop. The resource table's offset is known only now, which is why it is the last
    // header field added.
    if (names_off + names.size() > UINT32_MAX) throw Util::Failure("KEY archive table too large");
    Util::append_u32(header, static_cast<std::uint32_t>(names_off + names.size()));
    // Entries keep their order, duplicates included, so that on the next load the same one wins.
    for (const resource_entry& r : k.resources) {
      check_locator_fits(r);
      res_table.append(Util::pad_to(r.res_name, 8));
      Util::append_u16(res_table, r.res_type);
      Util::append_u32(res_table, locator_of(r));
    }
  });
  Stats::timed("saving files", [&] {
    // This order is what the offsets were computed for; swapping two parts would make the header
    // point at the wrong bytes.
    out.write(header);
    out.write(biff_table);
    out.write(names);
    out.write(res_table);
    out.close();
  });
  Util::to_log_or_console("KEY saved (%d biffs, %d resources)\n", k.biffs.size(), k.resources.size());
}

// Tries the spelling as given, then in capitals. An entry stored in small letters is therefore
// found only by its exact spelling. The pointer leads into k.resources and is good only until that
// vector changes; null means not listed.
const resource_entry* find_resource(const key& k, std::string_view name, std::string_view ext) {
  auto it = k.resource_table.find(table_key(name, ext));
  if (it == k.resource_table.end()) it = k.resource_table.find(table_key(Util::upper(name), Util::upper(ext)));
  if (it == k.resource_table.end()) return nullptr;
  return &k.resources[it->second];
}

std::optional<resolved> resolve_resource(const key& k, std::string_view name, std::string_view ext) {
  const resource_entry* r = find_resource(k, name, ext);
  if (!r) return std::nullopt;
  // The locator can name any archive up to 4095, however many the index lists.
  if (r->biff_index >= k.biffs.size())
    throw Util::Failure(Util::format("KEY entry %s.%s names archive %d, but the index lists %d archives", r->res_name,
                                     ext_of_type(r->res_type), r->biff_index, k.biffs.size()));
  const std::string& archive = k.biffs[r->biff_index].filename;
  resolved res{archive, r->file_index, r->tileset_index};
  // Works on the copy, so the index keeps its stored spelling for saving. "C:\data\a.bif" becomes
  // "C//data/a.bif".
  std::replace_if(
      res.biff_name.begin(), res.biff_name.end(), [](char c) { return c == ':' || c == '\\'; }, '/');
  // An index may come with a mod or a damaged game: its names must not lead
  // the reading of archives out of the game folder. A drive ("C:") becomes a
  // folder of the game like any other.
  if (!res.biff_name.empty() && (res.biff_name[0] == '/' || !Util::stays_inside(res.biff_name)))
    throw Util::Failure(Util::format("archive [%s] of the index lies outside the game folder", archive));
  return res;
}

void list_biffs(const key& k, Util::Out& out) {
  for (const biff_entry& b : k.biffs) out.print("[%s]\t%9d bytes, %3d locations\n", b.filename, b.length, b.location);
}

void list_files(const key& k, Util::Out& out) {
  for (const resource_entry& r : k.resources) out.print("%s.%s\n", r.res_name, ext_of_type(r.res_type));
}

// The wanted names must be given in capitals, because just the stored name is converted before
// comparing. Separators must match those stored in the index.
void list_biff_contents(const key& k, Util::Out& out, const std::vector<std::string>& names) {
  for (const resource_entry& r : k.resources) {
    // A listing passes over an entry with an unlisted archive number, where resolve_resource would
    // fail.
    if (r.biff_index >= k.biffs.size()) continue;
    const std::string& filename = k.biffs[r.biff_index].filename;
    if (std::find(names.begin(), names.end(), Util::upper(filename)) == names.end()) continue;
    std::string ext = ext_of_type(r.res_type);
    // Tilesets are numbered by their own field, shown 1-based as stored.
    out.print("[%s] contains %8s.%3s at index %d\n", filename, r.res_name, ext,
              ext == "TIS" ? r.tileset_index : r.file_index);
  }
}

// Gives one name per entry in index order, so a resource listed twice appears twice. The spelling
// is that of the hash table's keys.
std::vector<std::string> all_resource_names(const key& k) {
  std::vector<std::string> names;
  names.reserve(k.resources.size());
  for (const resource_entry& r : k.resources) names.push_back(table_key(r.res_name, ext_of_type(r.res_type)));
  return names;
}

}  // namespace Key
