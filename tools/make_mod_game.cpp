// Writes a game folder to install mods into (see tools/fixture/install_fixture.h),
// with an empty override folder.
//   make_mod_game DIR [--compressed]
//     --compressed   the mod archive data\MOD.bif stored compressed (BIFC)
#include <cstring>
#include <filesystem>
#include <exception>
#include <iostream>

#include "install_fixture.h"

int main(int argc, char** argv) {
  if (argc < 2 || (argc == 3 && std::strcmp(argv[2], "--compressed") != 0) || argc > 3) {
    std::cerr << "usage: make_mod_game DIR [--compressed]\n";
    return 2;
  }
  try {
    Fixture::Game game = Fixture::mod_game();
    if (argc == 3)
      for (Fixture::Archive& a : game.archives)
        if (a.key_name == "data\\MOD.bif") {
          a.compressed = true;
          a.block_size = 64;
        }
    Fixture::write_game(argv[1], game);
    // A game folder always has one.
    std::filesystem::create_directories(std::filesystem::path(argv[1]) / "override");
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "make_mod_game: " << e.what() << "\n";
    return 1;
  }
}
