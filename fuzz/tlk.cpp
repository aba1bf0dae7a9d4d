// String tables: read (from memory and from a file), entries displayed, and written back to read the same.
#include "base/output.h"
#include "game/tlk.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Fuzz::begin_input();
  Tlk::tlk table;
  if (!Fuzz::reported([&] { table = Tlk::load_tlk("dialog.tlk", Fuzz::bytes(data, size)); })) return 0;
  // The loaded game reads its table from the file when first used: the same entries.
  std::string path = Fuzz::write_private("lazy.tlk", Fuzz::bytes(data, size));
  Tlk::tlk lazy;
  if (!Fuzz::reported([&] { lazy = Tlk::load_tlk_file(path); })) Fuzz::fault("TLK read from its file fails");
  if (lazy != table) Fuzz::fault("TLK read from its file differs");
  for (long long ref :
       {-1LL, 0LL, 1LL, static_cast<long long>(table.size()) - 1, static_cast<long long>(table.size())}) {
    Tlk::pretty_print(table, ref);
    Tlk::one_line_pretty_print(table, ref);
  }
  Util::StringOut out;
  if (!Fuzz::reported([&] { Tlk::save_tlk("dialog.tlk", table, out); })) return 0;
  if (Tlk::load_tlk("again.tlk", out.contents()) != table) Fuzz::fault("TLK written and read again differs");
  return 0;
}
