// The resource index (chitin.key): resource types, the archives and the
// resources they hold, reading, writing, lookups and listings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/output.h"


namespace Key {

struct biff_entry {
  std::uint32_t length = 0;  // size of the archive file
  std::string filename;      // relative to the game folder, separators as stored
  std::uint16_t location = 0;
  bool operator==(const biff_entry&) const = default;
};

struct resource_entry {
  std::string res_name;  // at most 8 characters, as stored
  std::uint16_t res_type = 0;
  std::uint32_t file_index = 0;     // 14 bits
  std::uint32_t tileset_index = 0;  // 6 bits, 1-based; 0 for non-tilesets
  std::uint32_t biff_index = 0;     // 12 bits
  bool operator==(const resource_entry&) const = default;
};

constexpr std::uint32_t max_file_index = (1u << 14) - 1;
constexpr std::uint32_t max_tileset_index = (1u << 6) - 1;
constexpr std::uint32_t max_biff_index = (1u << 12) - 1;

std::uint32_t locator_of(const resource_entry& r);
void set_locator(resource_entry& r, std::uint32_t locator);

struct key {
  std::vector<biff_entry> biffs;
  std::vector<resource_entry> resources;
  // "NAME.EXT" as stored to the position in resources; the later duplicate wins.
  std::unordered_map<std::string, std::size_t> resource_table;
};

inline key null_key() { return {}; }

constexpr std::uint16_t tis_type = 1003;

std::string ext_of_type(std::uint16_t type);
// Fails with Not_found (after the error line) for an extension not in the table.
std::uint16_t type_of_ext(std::string_view ext);
// Without the error line.
std::optional<std::uint16_t> known_type(std::string_view ext);

key load_key(const std::string& name, std::string_view contents);
// Writes the packed layout and closes the output.
void save_key(const key& k, Util::Out& out);

const resource_entry* find_resource(const key& k, std::string_view name, std::string_view ext);

struct resolved {
  std::string biff_name;  // archive path with "/" separators
  std::uint32_t file_index = 0;
  std::uint32_t tileset_index = 0;
};
// Nothing when the index does not list the resource; fails when its entry names
// an archive the index does not have.
std::optional<resolved> resolve_resource(const key& k, std::string_view name, std::string_view ext);

// Listings.
void list_biffs(const key& k, Util::Out& out);
void list_files(const key& k, Util::Out& out);
void list_biff_contents(const key& k, Util::Out& out, const std::vector<std::string>& names);
std::vector<std::string> all_resource_names(const key& k);

}  // namespace Key
