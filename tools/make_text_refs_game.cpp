// Writes a game folder with a mod folder for the TP2 generator (see
// tools/fixture/text_refs_fixture.h).
//   make_text_refs_game DIR
#include <exception>
#include <iostream>

#include "text_refs_fixture.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_text_refs_game DIR\n";
    return 2;
  }
  try {
    Fixture::write_game(argv[1], Fixture::text_refs_game());
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "make_text_refs_game: " << e.what() << "\n";
    return 1;
  }
}
