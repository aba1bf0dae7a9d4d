// Every mutable state of the program back to its start, in one call: for the
// tests and the fuzz targets, which run the program's entries many times in
// one process.
#pragma once

namespace Main {

// The run (Main::this_run), then Install::reset_state.
void reset_all();

}  // namespace Main
