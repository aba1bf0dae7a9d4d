// TP2 loops: a FOR over a buffer that writes and reads one byte a pass, and
// an OUTER_FOR of assignments, each at 10,000 and 100,000 passes; a FOR that
// reads a cell of every row of a 2DA table, at 5,000 and 50,000 rows (goal:
// linear, about 10 per factor of ten). The scripts are parsed once, outside
// the timing.
// Usage: bench_loops [WORK_DIR]   (unused: everything stays in memory)
#include <cstdio>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/output.h"
#include "base/parse_file.h"
#include "bench_timing.h"
#include "game/load.h"
#include "install/dparser_tp.h"
#include "install/tp_action.h"
#include "install/tp_context.h"
#include "install/tp_patch.h"
#include "install/var.h"

namespace {

using Bench::best_of;

Tp::tp_file parsed(const std::string& actions) {
  return Util::parse_text_with("bench.tp2", "BACKUP ~b~ AUTHOR ~a~\nBEGIN ~c~\n" + actions + "\n", "parsing .tp2 files",
                               Dparser::tp_file);
}

// FOR over a buffer of as many bytes as passes.
double for_over_buffer(int passes) {
  Load::game game;
  Tp::tp_file f = parsed("COPY ~a~ ~b~ FOR (i = 0; i < " + std::to_string(passes) +
                         "; i += 1) BEGIN WRITE_BYTE i i BAND 0xff READ_BYTE i b SET sum += b END");
  const std::vector<Tp::tp_patch>& patches =
      std::get<Tp::Copy>(f.components.at(0).comp_actions.at(0).node).copy.copy_patches;
  std::string last;
  double t = best_of(3, [&] {
    Var::state.reset();
    Var::set_string("sum", "0");
    std::string buffer(static_cast<std::size_t>(passes), '\0');
    Tp::apply_patches(game, buffer, patches);
    last = Var::substitute_vars("%i% %sum%");
  });
  if (last.rfind(std::to_string(passes) + " ", 0) != 0) std::printf("wrong result: %s\n", last.c_str());
  return t;
}

// OUTER_FOR of assignments, as a component runs it.
double outer_for(int passes) {
  Load::game game;
  Tp::hooks hooks;
  Tp::tp_file f = parsed("OUTER_SET total = 0 OUTER_FOR (i = 0; i < " + std::to_string(passes) +
                         "; i += 1) BEGIN OUTER_SET total += i OUTER_SPRINT last ~%i%~ END");
  std::string last;
  double t = best_of(3, [&] {
    Var::state.reset();
    Tp::context ctx{game, hooks, f, "bench.tp2", true, std::nullopt, 0};
    for (const Tp::tp_action& a : f.components.at(0).comp_actions) Tp::process_action(ctx, a);
    last = Var::substitute_vars("%last%");
  });
  if (last != std::to_string(passes - 1)) std::printf("wrong result: %s\n", last.c_str());
  return t;
}

// FOR over every row of a table, one READ_2DA_ENTRY a row; a row that is too
// short to count comes every tenth line.
bool table_reads_right = true;

double read_every_row(int rows) {
  Load::game game;
  Tp::tp_file f = parsed(
      "COPY ~a~ ~b~ COUNT_2DA_ROWS 3 rows FOR (r = 1; r < rows; r += 1) BEGIN "
      "READ_2DA_ENTRY r 1 3 v SET sum += v END");
  const std::vector<Tp::tp_patch>& patches =
      std::get<Tp::Copy>(f.components.at(0).comp_actions.at(0).node).copy.copy_patches;
  std::string table = "2DA V1.0\r\n*\r\n   A B C\r\n";
  for (int r = 0; r < rows; ++r) {
    if (r % 10 == 0) table += "short\r\n";
    table += "ROW" + std::to_string(r) + " 1 " + std::to_string(r) + " ****\r\n";
  }
  std::string last;
  double t = best_of(3, [&] {
    Var::state.reset();
    Var::set_string("sum", "0");
    std::string buffer = table;
    try {
      Tp::apply_patches(game, buffer, patches);
      last = Var::substitute_vars("%rows% %sum%");
    } catch (const Util::Error& e) {
      last = e.text();
    }
  });
  // The column header counts as a row of three words (the loop passes it); each data row adds 1.
  std::string expected = std::to_string(rows + 1) + " " + std::to_string(rows);
  if (last != expected) {
    std::printf("wrong result at %d rows: %s\n", rows, last.c_str());
    table_reads_right = false;
  }
  return t;
}

const char* verdict(bool ok) { return ok ? "ok" : "TOO SLOW"; }

}  // namespace

int main() {
  Util::open_log_file("/dev/null", "");
  std::printf("TP2 loops: FOR over a buffer (a write, a read, an assignment a pass), OUTER_FOR of assignments\n");
  std::printf("%10s %12s %14s\n", "passes", "FOR s", "OUTER_FOR s");
  struct Timing {
    int passes;
    double for_loop;
    double outer;
  };
  std::vector<Timing> timings;
  for (int passes : {10000, 100000}) {
    Timing t{passes, for_over_buffer(passes), outer_for(passes)};
    std::printf("%10d %12.4f %14.4f\n", t.passes, t.for_loop, t.outer);
    timings.push_back(t);
  }
  double for_ratio = timings[1].for_loop / timings[0].for_loop;
  double outer_ratio = timings[1].outer / timings[0].outer;
  std::printf("FOR       100,000 vs 10,000 passes  ratio %5.2f  (goal: linear, about 10) %s\n", for_ratio,
              verdict(for_ratio <= 15));
  std::printf("OUTER_FOR 100,000 vs 10,000 passes  ratio %5.2f  (goal: linear, about 10) %s\n", outer_ratio,
              verdict(outer_ratio <= 15));
  double small = read_every_row(5000);
  double large = read_every_row(50000);
  std::printf("%10s %12s\n", "2DA rows", "FOR s");
  std::printf("%10d %12.4f\n%10d %12.4f\n", 5000, small, 50000, large);
  double table_ratio = large / small;
  std::printf("2DA reads  50,000 vs 5,000 rows     ratio %5.2f  (goal: linear, about 10) %s\n", table_ratio,
              table_reads_right ? verdict(table_ratio <= 15) : "WRONG RESULT");
  Util::close_log();
  return 0;
}
