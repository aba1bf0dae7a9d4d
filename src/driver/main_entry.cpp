#include "driver/main.h"

int main(int argc, char** argv) { return Main::run(argc, argv); }
