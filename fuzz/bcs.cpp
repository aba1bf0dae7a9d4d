// Compiled scripts: parsed, written back in the long object form to parse to
// the same script, and printed as BAF against the fixture IDS tables.
#include "base/output.h"
#include "base/parse_file.h"
#include "game/load.h"
#include "script/baf_print.h"
#include "script/bcs.h"
#include "script/bcsparser.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Fuzz::begin_input();
  Fuzz::use_fixture_game();
  Bcs::script s;
  std::string text(Fuzz::bytes(data, size));
  if (!Fuzz::reported([&] { s = Util::parse_text_with("fuzz.bcs", text, "parsing .bcs files", Bcsparser::bcs_file); }))
    return 0;
  std::string written = Bcs::bcs_text(s, true);
  Bcs::script again;
  if (!Fuzz::reported(
          [&] { again = Util::parse_text_with("again.bcs", written, "parsing .bcs files", Bcsparser::bcs_file); }))
    Fuzz::fault("written BCS does not parse");
  if (again != s) Fuzz::fault("BCS written and read again differs");
  Util::StringOut baf(false);
  Fuzz::reported([&] { Bcs::print_script_text(*Load::state.current_game, baf, Bcs::Script{s}, true); });
  return 0;
}
