// Writes a synthetic game of the size of a real one (see
// tools/fixture/real_game_fixture.h) and, optionally, generated mods to
// install into it.
//   make_real_game DIR [--scale F] [--mods N]
//     --scale F   the game's size times F (0 < F <= 1; default 1)
//     --mods N    N mods of ten components each, rm01.tp2 and the folder rm01/,
//                 rm02 ...; install each with a copy of tarko named setup-rmNN
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>

#include "real_game_fixture.h"
#include "real_mod_fixture.h"

namespace {

int usage() {
  std::cerr << "usage: make_real_game DIR [--scale F] [--mods N]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc % 2 != 0) return usage();
  double scale = 1;
  int mods = 0;
  for (int i = 2; i + 1 < argc; i += 2) {
    char* end = nullptr;
    if (std::strcmp(argv[i], "--scale") == 0)
      scale = std::strtod(argv[i + 1], &end);
    else if (std::strcmp(argv[i], "--mods") == 0)
      mods = static_cast<int>(std::strtol(argv[i + 1], &end, 10));
    else
      return usage();
    if (end == argv[i + 1] || *end != '\0' || mods < 0 || mods > 99) return usage();
  }
  try {
    std::string dir = argv[1];
    Fixture::GameSize size = Fixture::real_game_size(scale);
    Fixture::write_real_game(dir, size);
    Fixture::ModShape shape;
    for (int m = 1; m <= mods; ++m) {
      std::string name = (m < 10 ? "rm0" : "rm") + std::to_string(m);
      shape = m == 1 ? Fixture::ModShape{name, 0, 0, Fixture::ten_components()}
                     : Fixture::next_mod(shape, name, Fixture::ten_components());
      for (const Fixture::LooseFile& f : Fixture::real_mod(size, shape).files)
        Fixture::write_file(dir + "/" + f.path, f.data);
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "make_real_game: " << e.what() << "\n";
    return 1;
  }
}
