// BAF sources compiled against the fixture IDS tables; a compiled script is
// written as BCS and printed as BAF, and both read back to the same script.
#include "base/output.h"
#include "base/parse_file.h"
#include "game/load.h"
#include "script/baf_print.h"
#include "script/bafparser.h"
#include "script/bcs.h"
#include "script/bcsparser.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Fuzz::begin_input();
  Fuzz::use_fixture_game();
  Bcs::script s;
  std::string text(Fuzz::bytes(data, size));
  if (!Fuzz::reported([&] { s = Util::parse_text_with("fuzz.baf", text, "parsing .baf files", Bafparser::baf_file); }))
    return 0;
  std::string written = Bcs::bcs_text(s, false);
  Bcs::script from_bcs;
  if (!Fuzz::reported(
          [&] { from_bcs = Util::parse_text_with("again.bcs", written, "parsing .bcs files", Bcsparser::bcs_file); }) ||
      from_bcs != s)
    Fuzz::fault("compiled BAF written as BCS reads back differently");
  Util::StringOut printed(false);
  if (!Fuzz::reported([&] { Bcs::print_script_text(*Load::state.current_game, printed, Bcs::Script{s}, false); }))
    return 0;
  Bcs::script recompiled;
  if (Fuzz::reported([&] {
        recompiled = Util::parse_text_with("printed.baf", printed.contents(), "parsing .baf files",
                                           Bafparser::baf_file);
      }) &&
      recompiled != s)
    Fuzz::fault("BAF printed from a compiled script compiles to another script");
  return 0;
}
