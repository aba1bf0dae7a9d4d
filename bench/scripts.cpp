// Script throughput: compiling BAF text of N blocks to BCS, and decompiling
// that BCS back to BAF, for 1,000, 5,000 and 10,000 blocks. Prints the time
// per run, the throughput and the 10,000 / 1,000 ratio (goal: linear, about 10).
// Usage: bench_scripts [WORK_DIR]   (the IDS tables are written there)
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "base/output.h"
#include "base/parse_context.h"
#include "base/parse_file.h"
#include "game/load.h"
#include "script/baf_print.h"
#include "script/bafparser.h"
#include "script/bcs.h"
#include "script/bcsparser.h"
#include "bench_timing.h"
#include "ids_fixture.h"

namespace {

// One block using objects, specifiers, scoped strings, points, IDS symbols,
// ActionOverride and OR.
std::string block(int i) {
  std::string n = std::to_string(i);
  return "IF\n"
         "  OR(2)\n"
         "    See(NearestEnemyOf(Myself))\n"
         "    Global(\"var" + n + "\",\"GLOBAL\"," + n + ")\n"
         "  !Class(LastSeenBy(Myself),FIGHTER)\n"
         "  HPPercentLT([ENEMY.HUMANOID.DWARF],50)\n"
         "THEN\n"
         "  RESPONSE #80\n"
         "    SetGlobal(\"var" + n + "\",\"AR0100\",1)\n"
         "    CreateCreature(\"OGRE01\",[" + n + ".200],3)\n"
         "    ActionOverride(Player1,Spell(NearestEnemyOf(Myself),WIZARD_MAGIC_MISSILE))\n"
         "  RESPONSE #20\n"
         "    SetGlobalTimer(\"timer" + n + "\",\"GLOBAL\",ONE_TURN)\n"
         "    DisplayStringHead(Myself," + n + ")\n"
         "END\n\n";
}

std::string baf_text(int blocks) {
  std::string s;
  s.reserve(static_cast<std::size_t>(blocks) * 600);
  for (int i = 0; i < blocks; ++i) s += block(i);
  return s;
}

using Bench::best_of;

struct Timing {
  int blocks;
  std::size_t baf_bytes;
  std::size_t bcs_bytes;
  double compile;
  double decompile;
};

Timing measure(int blocks) {
  const Load::game& game = Load::the_game();
  std::string baf = baf_text(blocks);
  std::string bcs;
  Timing t{blocks, baf.size(), 0, 0, 0};
  t.compile = best_of(5, [&] {
    Bcs::script s = Util::parse_text_with("BENCH.BAF", baf, "parsing .baf files",
                                          [](Util::TokenStream& ts) { return Bafparser::baf_file(ts); });
    Util::StringOut out;
    Bcs::save_bcs(game, out, s);
    bcs = out.take();
  });
  t.bcs_bytes = bcs.size();
  t.decompile = best_of(5, [&] {
    Bcs::script s = Util::parse_text_with("BENCH.BCS", bcs, "parsing .bcs files",
                                          [](Util::TokenStream& ts) { return Bcsparser::bcs_file(ts); });
    Util::StringOut out;
    Bcs::print_script_text(game, out, Bcs::Script{s}, false);
  });
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  char dir_template[] = "/tmp/tarko-script-bench-XXXXXX";
  std::string dir;
  if (argc > 1) {
    dir = std::string(argv[1]) + "/script-ids";
  } else if (mkdtemp(dir_template)) {
    dir = dir_template;
  } else {
    return 1;
  }
  Fixture::write_ids_folder(dir, Fixture::script_ids());
  Util::open_log_file("/dev/null", "");  // progress lines go to the log, not the console
  Load::state.search_path_list = {dir};
  Load::state.current_game = Load::load_null_game();

  std::printf("script benchmark: BAF -> BCS (parse, check, write) and BCS -> BAF (parse, print)\n");
  std::printf("%8s %10s %10s %12s %10s %12s %10s\n", "blocks", "BAF bytes", "compile s", "blocks/s", "decomp s",
              "blocks/s", "MB/s BAF");
  measure(1000);  // warm-up: the IDS tables are parsed here, once
  Timing small{}, large{};
  for (int blocks : {1000, 5000, 10000}) {
    Timing t = measure(blocks);
    std::printf("%8d %10zu %10.4f %12.0f %10.4f %12.0f %10.1f\n", t.blocks, t.baf_bytes, t.compile,
                t.blocks / t.compile, t.decompile, t.blocks / t.decompile, t.baf_bytes / t.compile / 1e6);
    if (blocks == 1000) small = t;
    if (blocks == 10000) large = t;
  }
  // Linear time gives about 10; a quadratic step would give about 100.
  for (auto [what, ratio] : {std::pair{"compile", large.compile / small.compile},
                             std::pair{"decompile", large.decompile / small.decompile}})
    std::printf("%-10s 10,000 vs 1,000 blocks  ratio %5.2f  (goal: linear, about 10) %s\n", what, ratio,
                ratio <= 15 ? "ok" : "TOO SLOW");
  Util::close_log();
  std::filesystem::remove_all(dir);
  return 0;
}
