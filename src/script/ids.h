// IDS entries: one line of a symbol table, with the parameter list that the
// ACTION and TRIGGER tables give their names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Ids {

enum class arg_kind { Object, Action, Point, String, Integer };

struct arg {
  arg_kind arg_type = arg_kind::Object;
  std::string arg_name;  // the words before the "*"
  std::string arg_file;  // the IDS table the parameter takes symbols from
};

struct ids_entry {
  std::int32_t value = 0;
  std::string name;
  std::vector<arg> args;
};

// "object", "action", "point", "string" or "integer".
const char* string_of_type(arg_kind kind);

// A number as IDS and script texts write it: an optional minus and decimal
// digits, or "0x" and hexadecimal digits (up to 0xFFFFFFFF, which wraps to
// -1). Nothing when the text is not such a number or does not fit 32 bits.
std::optional<std::int32_t> int32_of_text(std::string_view text);

}  // namespace Ids
