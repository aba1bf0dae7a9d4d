// Damaged game files: every reader either loads or fails with the program's own
// failure; the sanitizer build turns any read outside the data into a crash.
#include <gtest/gtest.h>

#include <random>

#include "base/error.h"
#include "base/output.h"
#include "game/biff.h"
#include "game/key.h"
#include "game/load.h"
#include "game/load_effects.h"
#include "game/tlk.h"
#include "game_fixture.h"
#include "game_test_support.h"

using namespace GameTest;
using TestSupport::TempDir;

namespace {

// Variants of a file: cut at every length up to 64 and at random points, and with
// random bytes and random 32-bit fields overwritten.
std::vector<std::string> damaged(const std::string& good, unsigned seed) {
  // The generator has a fixed seed and its sequence is set by the standard, so a variant number in
  // a failure message names the same bytes on the next run.
  std::mt19937 rng(seed);
  std::vector<std::string> out;
  // Cut lengths run from 0 to 63, or to one below the size of a shorter file, so the undamaged
  // file is not among these cuts.
  for (std::size_t n = 0; n < std::min<std::size_t>(good.size(), 64); ++n) out.push_back(good.substr(0, n));
  for (int i = 0; i < 200; ++i) {
    std::string s = good;
    int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      // Needs a non-empty input, since the position is taken modulo the size. Edits keep the
      // length, so the size stays the same until the cut below.
      std::size_t at = rng() % s.size();
      if (rng() % 2 && at + 4 <= s.size())
        Fixture::poke_u32(s, at, rng() % 3 == 0 ? 0xffffffffu : static_cast<std::uint32_t>(rng()));
      else
        s[at] = static_cast<char>(rng());
    }
    // About a quarter of the edited variants are also cut, to a length below the current one and
    // possibly to zero, which can drop some edits again.
    if (rng() % 4 == 0) s.resize(rng() % s.size());
    out.push_back(std::move(s));
  }
  return out;
}

// Runs one reader on one variant. A Util::Error counts as a proper refusal and passes. bad_alloc
// derives from std::exception, so its handler has to stand first to get its own message.
// ADD_FAILURE does not stop the test, so later variants still run.
template <class F>
void expect_load_or_failure(const std::string& what, std::size_t i, F&& fn) {
  try {
    fn();
  } catch (const Util::Error&) {
  } catch (const std::bad_alloc&) {
    ADD_FAILURE() << what << " variant " << i << " exhausted memory";
  } catch (const std::exception& e) {
    ADD_FAILURE() << what << " variant " << i << " failed with " << e.what();
  }
}

}  // namespace

// A damaged index may load and fail only when an entry is resolved or written back, so both follow
// the load. The locators put B at tileset 1 (1 << 14) and C in archive 1 (1 << 20).
TEST(DamagedInput, IndexAndStringTables) {
  std::string key = Fixture::key({{"data\\a.bif"}, {"b.bif"}},
                                 {{"A", 1005, 0}, {"B", 1003, 1 << 14}, {"C", 1, 1 << 20}});
  std::string tlk = Fixture::tlk(
      {Fixture::text_entry("one", "S1"), Fixture::text_entry("two"), Fixture::text_entry("")});
  CaptureStdout quiet;
  std::size_t i = 0;
  for (const std::string& bytes : damaged(key, 1)) {
    expect_load_or_failure("KEY", i++, [&] {
      Key::key k = Key::load_key("k", bytes);
      for (const Key::resource_entry& r : k.resources)
        Key::resolve_resource(k, r.res_name, Key::ext_of_type(r.res_type));
      Util::StringOut out;
      Key::save_key(k, out);
    });
  }
  i = 0;
  for (const std::string& bytes : damaged(tlk, 2)) {
    expect_load_or_failure("TLK", i++, [&] {
      Tlk::tlk t = Tlk::load_tlk("t", bytes);
      // The bound is inclusive, so the last request is one past the table and must be refused or
      // handled like a damaged entry.
      for (std::size_t r = 0; r <= t.size(); ++r) Tlk::one_line_pretty_print(t, static_cast<long long>(r));
    });
  }
}

TEST(DamagedInput, Archives) {
  std::string plain = Fixture::biff({{1005, std::string(300, 'a')}, {1006, "bb"}}, {{2, 64, std::string(128, 't')}});
  // The compressed kind wraps the same plain archive, so damage falls on the wrapping as well as
  // on the contents.
  struct Kind {
    std::string name, bytes;
  } kinds[] = {{"BIFF", plain}, {"BIFC", Fixture::bifc(plain, 100)}};
  TempDir dir;
  CaptureStdout quiet;
  for (const Kind& kind : kinds) {
    std::size_t i = 0;
    for (const std::string& bytes : damaged(kind.bytes, 3)) {
      std::string path = dir / "x.bif";
      // load_biff takes a path, so each variant goes to disk and replaces the one before.
      Fixture::write_file(path, bytes);
      expect_load_or_failure(kind.name, i++, [&] {
        Biff::biff b = Biff::load_biff(path);
        // At most eight entries are tried, which bounds the work when a damaged count yields a
        // long list.
        for (std::size_t f = 0; f < b.files.size() && f < 8; ++f) {
          // The inner handler lets the next file be tried after one is refused. Tilesets have
          // none, so the first refused tileset ends the variant.
          try {
            Biff::extract_file(b, static_cast<long long>(f));
            Util::StringOut out;
            Biff::copy_resource(b, static_cast<long long>(f), out, false);
          } catch (const Util::Error&) {
          }
        }
        for (std::size_t t = 0; t < b.tilesets.size() && t < 8; ++t)
          Biff::extract_tileset(b, static_cast<long long>(t));
      });
    }
  }
}

TEST(DamagedInput, EffectLists) {
  std::string item = Fixture::item("ITM V1  ", 1, {{139, 1, 2, 3}, {12, 0, 0, 0}});
  CaptureStdout quiet;
  std::size_t i = 0;
  for (const std::string& bytes : damaged(item, 4)) {
    expect_load_or_failure("ITM", i++, [&] {
      // A record takes 48 bytes, so its offset plus 48 may reach the end of the data but not pass
      // it.
      for (const Load::effect& e : Load::list_effects(bytes))
        EXPECT_LE(e.file_offset + 48, static_cast<long long>(bytes.size()));
    });
  }
}
