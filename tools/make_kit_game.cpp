// Writes a game folder with kits and music (see tools/fixture/kit_fixture.h).
//   make_kit_game DIR [--kits N] [--clean] [--long-header] [--no-25stweap]
//     --kits N        only kits 0 to N-1 (default 11)
//     --clean         without the lookups' edge cases
//     --long-header   KITLIST's column-header line has nine words
//     --no-25stweap   no 25STWEAP.2DA
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>

#include "kit_fixture.h"

namespace {

int usage() {
  std::cerr << "usage: make_kit_game DIR [--kits N] [--clean] [--long-header] [--no-25stweap]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  Fixture::KitGameOptions options;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--kits") == 0 && i + 1 < argc) {
      options.kits = std::atoi(argv[++i]);
      if (options.kits < 0 || options.kits > 11) return usage();
    } else if (std::strcmp(argv[i], "--clean") == 0) {
      options.defects = false;
    } else if (std::strcmp(argv[i], "--long-header") == 0) {
      options.long_header = true;
    } else if (std::strcmp(argv[i], "--no-25stweap") == 0) {
      options.no_25stweap = true;
    } else {
      return usage();
    }
  }
  try {
    Fixture::write_game(argv[1], Fixture::kit_game(options));
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "make_kit_game: " << e.what() << "\n";
    return 1;
  }
}
