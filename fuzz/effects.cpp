// The effect records of items, spells and effect files; the first byte picks
// the reader.
#include "game/load_effects.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Fuzz::begin_input();
  if (size == 0) return 0;
  std::string_view contents = Fuzz::bytes(data + 1, size - 1);
  if (data[0] & 1)
    Fuzz::reported([&] { Load::read_eff(contents); });
  else
    Load::list_effects(contents);
  return 0;
}
