// The fuzz targets' shared setup.
#include "support.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/error.h"
#include "base/output.h"
#include "diff/xdiff.h"
#include "driver/state.h"
#include "game/load.h"
#include "bcs_fixture.h"
#include "ids_fixture.h"
#include "strings/dc.h"

namespace Fuzz {

namespace {

// The static is built on the first call and shared by later ones, so the pointer kept in
// console_state stays valid from input to input.
Util::StringOut& console() {
  static Util::StringOut out;
  return out;
}

struct Folder {
  std::string path;
  Folder() {
    // mkdtemp overwrites the six X's in place, so the template must be a writable string and
    // becomes the path only after success.
    std::string tmpl = (std::filesystem::temp_directory_path() / "tarko-fuzz-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) fault("cannot make a private folder");
    path = tmpl;
  }
  ~Folder() {
    // With an error code, remove_all reports a failed removal without throwing from the
    // destructor. A run ended by abort() skips this cleanup.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

}  // namespace

void begin_input() {
  Main::reset_all();
  // Set after the reset, so that the reset cannot undo it.
  Util::console_state.stand_in = &console();
  console().take();
}

const std::string& private_folder() {
  static Folder folder;
  return folder.path;
}

std::string write_private(const std::string& name, std::string_view contents) {
  std::string path = private_folder() + "/" + name;
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  f.close();
  // Checked after close(), since buffered bytes may fail to reach the disk only then.
  if (!f) fault("cannot write " + path);
  return path;
}

void expect_reported(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const Util::Error&) {
  } catch (const Xdiff::Malformed&) {
  } catch (const std::exception& other) {
    fault(std::string("unreported failure: ") + typeid(other).name() + ": " + other.what());
  } catch (...) {
    fault("unreported failure of no known kind");
  }
}

void fault(const std::string& what) {
  std::fprintf(stderr, "FUZZ FAULT: %s\n", what.c_str());
  // Flushed by hand because abort() need not flush open streams.
  std::fflush(stderr);
  std::abort();
}

std::vector<std::string_view> parts(std::string_view input, std::size_t count) {
  std::vector<std::string_view> out;
  // Adding 1 to the size, not taking 1 from count, avoids wrapping when count is 0. With count 3,
  // "a\0b\0c\0d" gives "a", "b" and "c\0d"; "a" alone gives "a" and two empty views. The views
  // point into the input, which must outlive them.
  while (out.size() + 1 < count) {
    std::size_t nul = input.find('\0');
    if (nul == std::string_view::npos) break;
    out.push_back(input.substr(0, nul));
    input.remove_prefix(nul + 1);
  }
  out.push_back(input);
  out.resize(count);
  return out;
}

void use_fixture_game() {
  // The IDS files are written once per process, while the game below is built anew on each call.
  static bool written = [] {
    Fixture::write_ids_folder(private_folder(), Fixture::script_ids());
    return true;
  }();
  (void)written;
  Load::game& g = Load::state.current_game.emplace();
  g.game_path = private_folder();
  g.search_paths = {private_folder()};
  for (const char* text : {"zero", "one", "two", "Imoen", "Hello there."})
    g.dialog.push_back(Tlk::tlk_string{0, "", 0, 0, text});
  // The five strings take numbers 0 to 4, so the next new one gets 5.
  Dc::strings.next_string_number = static_cast<int>(g.dialog.size());
  Dc::strings.parse_game = &g;
}

namespace {

// True() and a response of one action, numbers given.
std::string one_block_script(bool negated, int weight, const std::array<int, 5>& numbers) {
  std::string none = Fixture::bcs_object();
  return Fixture::bcs_script({Fixture::bcs_block(
      {Fixture::bcs_trigger(0x4023, 0, negated)},
      {Fixture::bcs_response(weight, {Fixture::bcs_action(30, {none, none, none}, numbers, "GLOBALmet")})})});
}

}  // namespace

// The two scripts differ in the trigger's negation, the response weight (100 against 80) and the
// action's first number (1 against 2), so a comparison finds changes in all three places.
std::string old_script() { return one_block_script(false, 100, {1, 0, 0, 0, 0}); }
std::string new_script() { return one_block_script(true, 80, {2, 0, 0, 0, 0}); }

}  // namespace Fuzz
