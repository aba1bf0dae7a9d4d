// Writes synthetic game files for the demo and the end-to-end cases.
//   make_game DIR [--upper]         the demo game folder; --upper stores CHITIN.KEY,
//                                   DIALOG.TLK, the archives and OVERRIDE in capitals
//   make_game --tlk FILE TEXT...    a string table with one entry per text
#include <cstring>
#include <exception>
#include <iostream>

#include "game_fixture.h"

namespace {

int usage() {
  std::cerr << "usage: make_game DIR [--upper] | make_game --tlk FILE TEXT...\n";
  return 2;
}

int write_tlk(int argc, char** argv) {
  std::vector<Fixture::TlkEntry> entries;
  for (int i = 3; i < argc; ++i) entries.push_back(Fixture::text_entry(argv[i]));
  Fixture::write_file(argv[2], Fixture::tlk(entries));
  return 0;
}

int write_demo(int argc, char** argv) {
  Fixture::Game game = Fixture::demo_game();
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--upper") != 0) return usage();
    game.upper_case = true;
  }
  Fixture::write_game(argv[1], game);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  try {
    if (std::strcmp(argv[1], "--tlk") == 0) return argc < 3 ? usage() : write_tlk(argc, argv);
    return write_demo(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "make_game: " << e.what() << "\n";
    return 1;
  }
}
