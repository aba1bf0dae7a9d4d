// Adds the dialogue part of the demo to a game folder written by make_game:
//   make_dialog_demo DIR    GUARD.DLG and the script IDS tables in DIR/override
#include <exception>
#include <iostream>

#include "dialog_demo_fixture.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_dialog_demo DIR\n";
    return 2;
  }
  try {
    for (const Fixture::LooseFile& f : Fixture::demo_dialogue_files())
      Fixture::write_file(std::string(argv[1]) + "/" + f.path, f.data);
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "make_dialog_demo: " << e.what() << "\n";
    return 1;
  }
}
