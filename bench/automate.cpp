// The TP2 generator over folders of items, spells and creatures:
//   20,000 files vs 2,000                               (goal: linear, about 10)
//   20,000 files vs reading them once with cat           (the ratio is reported)
// Usage: bench_automate WORK_DIR
#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/output.h"
#include "bench_timing.h"
#include "game/load.h"
#include "install/automate.h"
#include "text_refs_fixture.h"

namespace {

constexpr int table_entries = 10000;

Load::game text_game() {
  Load::game g;
  for (int i = 0; i < table_entries; ++i)
    g.dialog.push_back(Tlk::tlk_string{0, "", 0, 0, "Text number " + std::to_string(i)});
  g.dialogf = g.dialog;
  return g;
}

// A third each of items (four texts, three effects of which one shows a
// text), spells (the same) and creatures (names and a hundred text slots, a
// few of them set), with references spread over the table.
void make_folder(const std::string& dir, int files) {
  std::filesystem::create_directories(dir);
  std::mt19937 rng(11);
  auto ref = [&] { return static_cast<std::uint32_t>(rng() % (table_entries + 500)); };
  for (int i = 0; i < files; ++i) {
    char name[32];
    std::string bytes;
    switch (i % 3) {
      case 0:
        std::snprintf(name, sizeof name, "/IT%05d.ITM", i);
        bytes = Fixture::item_with_texts("ITM V1  ", {ref(), ref(), ref(), ref()},
                                         {{12, 1, 8, 0}, {139, 1, ref(), 0}, {101, 1, 0, 139}});
        break;
      case 1:
        std::snprintf(name, sizeof name, "/SP%05d.SPL", i);
        bytes = Fixture::item_with_texts("SPL V1  ", {ref(), ref(), ref(), 0},
                                         {{139, 1, ref(), 0}, {12, 2, 6, 0}, {25, 1, 1, 3}});
        break;
      default: {
        std::snprintf(name, sizeof name, "/CR%05d.CRE", i);
        std::vector<std::uint32_t> slots(100, 0);
        for (int k = 0; k < 12; ++k) slots[rng() % 100] = ref();
        bytes = Fixture::creature(ref(), ref(), slots);
      }
    }
    Fixture::write_file(dir + name, bytes);
  }
}

double generator_seconds(const Load::game& g, const std::string& dir) {
  int fd = ::open("/dev/null", O_WRONLY);
  Util::FileOut out(fd, "/dev/null", true, true);
  return Bench::seconds([&] {
    Automate::automate(g, {dir}, 0, out);
    out.flush();
  });
}

double cat_seconds(const std::string& dir) {
  std::string cmd = "cd '" + dir + "' && cat -- * > /dev/null";
  return Bench::seconds([&] {
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "cat failed\n");
  });
}

}  // namespace

int main(int argc, char** argv) {
  std::string work = argc > 1 ? argv[1] : ".";
  Load::game g = text_game();
  std::string small = work + "/automate-2000", large = work + "/automate-20000";
  make_folder(small, 2000);
  make_folder(large, 20000);
  generator_seconds(g, large);  // warms the file cache
  double t_small = generator_seconds(g, small), t_large = generator_seconds(g, large);
  double t_cat = cat_seconds(large);
  std::printf("%-46s %9.3f s  vs %9.3f s   ratio %5.2f  (goal: linear, about 10) %s\n",
              "--automate, 20,000 vs 2,000 files", t_large, t_small, t_large / t_small,
              t_large / t_small < 20 ? "ok" : "MISSED");
  std::printf("%-46s %9.3f s  vs %9.3f s   ratio %5.2f  (reported)\n", "--automate vs cat, 20,000 files", t_large,
              t_cat, t_large / t_cat);
  std::filesystem::remove_all(small);
  std::filesystem::remove_all(large);
  return 0;
}
