// What every fuzz target shares: the console held in memory, the program's
// states reset before each input, a private folder for entries that read
// files, and the split of one input into several parts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

// The entry libFuzzer (or the replay program) calls with each input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace Fuzz {

// The input as bytes.
inline std::string_view bytes(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Before each input: every state of the program back at its start
// (Main::reset_all), and the console going into a buffer (emptied here).
void begin_input();

// A folder of this process alone, made on first use and removed at exit.
const std::string& private_folder();

// Writes a file into the private folder; gives its path.
std::string write_private(const std::string& name, std::string_view contents);

// A failure the program reports to its user (an error text) is an answer to
// bad input; anything else escaping an entry is a fault and stops the run.
void expect_reported(std::exception_ptr e);

// Runs the entry; true when it succeeded, false when it failed as reported.
template <class Entry>
bool reported(Entry&& entry) {
  try {
    entry();
    return true;
  } catch (...) {
    expect_reported(std::current_exception());
    return false;
  }
}

// A broken invariant: prints what and aborts, so the fuzzer keeps the input.
[[noreturn]] void fault(const std::string& what);

// The input cut at its first `count - 1` NUL bytes; missing parts are empty.
std::vector<std::string_view> parts(std::string_view input, std::size_t count);

// The game the script and dialogue targets compile against: the fixture IDS
// tables and string table in the private folder, made current.
void use_fixture_game();

// The compiled scripts of the patch target's files OLD.BCS and NEW.BCS.
std::string old_script();
std::string new_script();

}  // namespace Fuzz
