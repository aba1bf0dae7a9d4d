// Writes a game folder for script work (see tools/fixture/bcs_fixture.h).
//   make_script_game DIR [--iwd2]   --iwd2 lists SUBRACE.IDS, so the game uses the long object form
#include <cstring>
#include <exception>
#include <iostream>

#include "bcs_fixture.h"

int main(int argc, char** argv) {
  bool iwd2 = argc == 3 && std::strcmp(argv[2], "--iwd2") == 0;
  if (argc < 2 || argc > 3 || (argc == 3 && !iwd2)) {
    std::cerr << "usage: make_script_game DIR [--iwd2]\n";
    return 2;
  }
  try {
    Fixture::write_game(argv[1], Fixture::script_game(iwd2));
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "make_script_game: " << e.what() << "\n";
    return 1;
  }
}
