// The program's entry: a run, then the loaded game kept until exit.
#include "driver/main.h"
#include "game/load.h"

int main(int argc, char** argv) {
  int code = Main::run(argc, argv);
  Load::keep_until_exit();
  return code;
}
