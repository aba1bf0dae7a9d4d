// Encoded text resources: recognised, decoded to a body of the same length,
// and parsed as the IDS table the loaded game would make of it.
#include "game/xor.h"
#include "script/ids.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Fuzz::begin_input();
  std::string_view input = Fuzz::bytes(data, size);
  if (!Xor::is_encrypted(input)) return 0;
  std::string plain = Xor::decrypt(input);
  if (plain.size() + 2 != input.size()) Fuzz::fault("decoded text of another length");
  Fuzz::reported([&] { Bcs::read_ids("SPELL", plain, false); });
  return 0;
}
