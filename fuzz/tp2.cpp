// TP2 scripts.
#include "base/parse_file.h"
#include "install/dparser_tp.h"
#include "support.h"

// Runs the input bytes through the .tp2 parser, then faults if the shared position stack still
// holds a context the parse should have popped.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Fuzz::begin_input();
  std::string text(Fuzz::bytes(data, size));
  Fuzz::reported([&] { Util::parse_text_with("fuzz.tp2", text, "parsing .tp2 files", Dparser::tp_file); });
  if (!Util::parse_state.position_stack.empty()) Fuzz::fault("parse contexts left behind");
  return 0;
}
