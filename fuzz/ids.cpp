// IDS tables with both lexers; the first byte picks the table's name and the
// game, and so the lexer and the parameter-list rules.
#include "script/ids.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Fuzz::begin_input();
  if (size == 0) return 0;
  static const char* const names[] = {"ACTION", "TRIGGER", "OBJECT", "SPELL"};
  const char* name = names[data[0] % 4];
  bool is_iwd2 = (data[0] & 4) != 0;
  std::string_view text = Fuzz::bytes(data + 1, size - 1);
  Fuzz::reported([&] {
    std::unique_ptr<Bcs::ids_tables> t = Bcs::read_ids(name, text, is_iwd2);
    for (const Ids::ids_entry& e : t->entries()) {
      if (!t->last_by_value(e.value) || !t->find_symbol(e.name)) Fuzz::fault("IDS entry not found by its own keys");
    }
  });
  return 0;
}
