// The effect reader: the effect records of items, spells and effect files, as
// the effect listing and the TP2 generator read them.
#pragma once

#include <string_view>
#include <vector>

namespace Load {

struct effect {
  long long opcode = 0;
  long long target = 0;
  long long param1 = 0;
  long long param2 = 0;
  long long byte_13 = 0;
  long long file_offset = 0;
  bool operator==(const effect&) const = default;
};
std::vector<effect> read_eff(std::string_view contents);
std::vector<effect> list_effects(std::string_view contents);

}  // namespace Load
