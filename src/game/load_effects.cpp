// The effect records of items, spells and effect files.
#include "game/load_effects.h"

#include "base/bytes.h"
#include "base/error.h"
#include "base/format.h"
#include "base/output.h"

namespace Load {

namespace {

constexpr std::size_t effect_size = 48;
constexpr long long effect_offset_field = 0x6A;

// Reads up to byte 13 of the record without checking, so the caller must ensure that the whole
// record fits; read_records does so through its count.
effect read_record(std::string_view contents, long long at) {
  effect e;
  e.opcode = Util::get_short(contents, at);
  e.target = Util::get_byte(contents, at + 2);
  e.param1 = Util::get_int(contents, at + 4);
  e.param2 = Util::get_int(contents, at + 8);
  e.byte_13 = Util::get_byte(contents, at + 13);
  e.file_offset = at;
  return e;
}

std::vector<effect> read_records(std::string_view contents) {
  // On contents shorter than eight bytes substr gives a shorter view, which fails the comparison
  // below.
  std::string_view sig = contents.substr(0, 8);
  if (sig != "SPL V1  " && sig != "ITM V1  ") throw Util::Failure("not a valid SPL/ITM file (wrong sig)");
  long long first = Util::get_int(contents, effect_offset_field);
  // A negative offset would count records before the file's start.
  if (first < 0) throw Util::Failure(Util::format("effect offset %d lies outside the file", first));
  auto length = static_cast<long long>(contents.size());
  std::vector<effect> effects;
  if (first >= length) return effects;
  // The count comes from the bytes left, and the division drops a partial record at the end:
  // offset 154 in a file of 300 bytes leaves 146, so three records.
  std::size_t count = static_cast<std::size_t>(length - first) / effect_size;
  effects.reserve(count);
  for (std::size_t i = 0; i < count; ++i)
    effects.push_back(read_record(contents, first + static_cast<long long>(effect_size * i)));
  return effects;
}

}  // namespace

// Gives exactly one effect, with byte_13 and file_offset left at 0; a wrong signature throws to
// the caller.
std::vector<effect> read_eff(std::string_view contents) {
  if (contents.substr(0, 8) != "EFF V2.0") throw Util::Failure("not a valid EFF v2.0 file (wrong sig)");
  effect e;
  e.opcode = Util::get_int(contents, 16);
  e.target = Util::get_int(contents, 20);
  e.param1 = Util::get_int(contents, 28);
  e.param2 = Util::get_int(contents, 32);
  return {e};
}

// Failures are printed, not thrown, so by the result alone a rejected file looks like one without
// effects.
std::vector<effect> list_effects(std::string_view contents) {
  try {
    return read_records(contents);
  } catch (const std::exception& e) {
    Util::Out& out = Util::standard_output();
    out.print("ERROR: %s\nERROR: Problem Listing Effects (perhaps not a BG2 resource?)\n", Util::error_text(e));
    out.flush();
    return {};
  }
}

}  // namespace Load
