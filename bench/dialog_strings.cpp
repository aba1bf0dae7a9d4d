// String resolution measured at two sizes in one run:
//   literal texts found in a 100,000-entry string table vs in a 10,000-entry one, per lookup   (goal: about 1, never 10)
//   queueing 50,000 new strings vs 5,000, total time                                           (goal: linear, about 10)
// Usage: bench_dialog_strings [WORK_DIR]   (the folder is not used)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "game/load.h"
#include "strings/dc.h"
#include "bench_timing.h"

namespace {

using Bench::seconds;

std::string text_of(int i) { return "Line " + std::to_string(i) + " of the conversation, said with feeling."; }

Load::game game_of(int entries) {
  Load::game g;
  g.dialog.reserve(entries);
  for (int i = 0; i < entries; ++i) g.dialog.push_back(Tlk::tlk_string{0, "", 0, 0, text_of(i)});
  g.dialog_index.reserve(2 * g.dialog.size());
  for (int i = 0; i < entries; ++i) g.dialog_index.add(g.dialog[i].text, i);
  return g;
}

void reset_queue(const Load::game& g) {
  Dc::strings.strings_to_add.clear();
  Dc::strings.string_to_add_number.clear();
  Dc::strings.next_string_number = static_cast<int>(g.dialog.size());
}

// Seconds per lookup of every entry's own text.
double per_lookup(int entries) {
  Load::game g = game_of(entries);
  reset_queue(g);
  std::vector<Dlg::tlk_string> texts;
  texts.reserve(entries);
  for (int i = 0; i < entries; ++i) texts.push_back(Dlg::local_string(text_of(i)));
  long long sum = 0;
  double t = seconds([&] {
    sum = 0;
    for (const auto& v : texts) sum += Dc::resolve_tlk_string(g, v).index;
  });
  if (!Dc::strings.strings_to_add.empty() || sum != static_cast<long long>(entries) * (entries - 1) / 2)
    std::printf("WRONG: lookups did not find every entry\n");
  return t / entries;
}

// Seconds to queue n new texts (each queued once, then used a second time).
double queueing(int n) {
  Load::game g = game_of(1000);
  std::vector<Dlg::tlk_string> texts;
  texts.reserve(n);
  for (int i = 0; i < n; ++i) texts.push_back(Dlg::local_string("New text number " + std::to_string(i)));
  double t = seconds([&] {
    reset_queue(g);
    for (const auto& v : texts) Dc::resolve_tlk_string(g, v);
    for (const auto& v : texts) Dc::resolve_tlk_string(g, v);
  });
  if (Dc::strings.strings_to_add.size() != static_cast<std::size_t>(n))
    std::printf("WRONG: queue holds %zu\n", Dc::strings.strings_to_add.size());
  return t;
}

}  // namespace

int main() {
  double small = per_lookup(10000), large = per_lookup(100000);
  std::printf("%-46s %9.3f us vs %9.3f us  ratio %5.2f  (goal: about 1, a scan would give 10) %s\n",
              "literal lookup, 100,000 vs 10,000 entries", large * 1e6, small * 1e6, large / small,
              large / small < 3 ? "ok" : "MISSED");
  double q_small = queueing(5000), q_large = queueing(50000);
  std::printf("%-46s %9.3f s  vs %9.3f s   ratio %5.2f  (goal: linear, about 10) %s\n",
              "queueing 50,000 vs 5,000 new strings", q_large, q_small, q_large / q_small,
              q_large / q_small < 20 ? "ok" : "MISSED");
  return 0;
}
