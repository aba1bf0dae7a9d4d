// TP2 throughput: parsing TP2 files of 100, 1,000 and 10,000 components of 10
// actions each, against the lexer alone tokenising the same text (goal: within
// 3x at 10,000 components, and linear: about 10 per factor of ten); and
// REPLACE_TEXTUALLY and SET_2DA_ENTRY on tables of 1 MB and 10 MB (goal:
// linear), each against one pass of the regular-expression engine over the
// same bytes.
// Usage: bench_tp2 [WORK_DIR]   (unused: everything stays in memory)
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/output.h"
#include "base/parse_context.h"
#include "base/regex.h"
#include "bench_timing.h"
#include "dialog/dlexer.h"
#include "game/load.h"
#include "install/dparser_tp.h"
#include "install/tp_patch.h"

namespace {

using Bench::best_of;

// One component of ten actions of the common kinds.
std::string component(int i) {
  // The number goes into the file names, texts and string references, so the components differ
  // from one another. Its digits also lengthen the text, so ten times the components give slightly
  // more than ten times the bytes.
  std::string n = std::to_string(i);
  return "BEGIN @" + n +
         " REQUIRE_COMPONENT ~other.tp2~ ~0~ @1\n"
         "  COPY ~mymod/item" +
         n +
         ".itm~ ~override~\n"
         "    SAY NAME1 @" +
         n + " SAY DESC ~A description of item " + n +
         "~\n"
         "    WRITE_LONG 0x34 ~%price%~ * 2 + 10 WRITE_BYTE 0x18 (~%flags%~ AND 4) ? 1 : 0\n"
         "    IF_EVAL ~%x%~ > 3 IF ~ITM~\n"
         "  COPY_EXISTING ~sw1h" +
         n +
         ".itm~ ~override~ READ_LONG 0x64 ofs WRITE_SHORT ~%ofs%~ + 2 5\n"
         "  COMPILE ~mymod/d/dlg" +
         n + ".d~ ~mymod/baf/s" + n +
         ".baf~ USING ~mymod/tra/t.tra~\n"
         "  APPEND ~kitlist.2da~ ~" +
         n + "  KIT 1 2 3 ABC 0 0x4000 2~ UNLESS ~KIT" + n +
         "~\n"
         "  ACTION_IF FILE_EXISTS ~override/x" +
         n +
         ".itm~ AND NOT FILE_SIZE ~a.bcs~ ~0~ THEN BEGIN\n"
         "    PRINT @2\n"
         "  END ELSE BEGIN FAIL ~missing " +
         n +
         "~ END\n"
         "  EXTEND_BOTTOM ~baldur.bcs~ ~mymod/baf/x" +
         n +
         ".baf~\n"
         "  MKDIR ~mymod/backup~ ~mymod/temp~\n"
         "  STRING_SET ~" +
         n + "~ ~New text " + n +
         "~\n"
         "  AT_EXIT ~VIEW mymod/readme.txt~\n";
}

std::string tp2_text(int components) {
  std::string s = "BACKUP ~mymod/backup~ AUTHOR ~me~\nLANGUAGE ~English~ ~english~ ~mymod/english/setup.tra~\n";
  for (int i = 0; i < components; ++i) s += component(i);
  return s;
}

// Times are in seconds, each the shortest of five runs. The free time is kept apart so that
// destroying the tree does not count as parsing.
struct ParseTiming {
  int components;
  std::size_t bytes;
  double lex;
  double parse;
  double free;
};

ParseTiming measure_parse(int components) {
  std::string text = tp2_text(components);
  ParseTiming t{components, text.size(), 0, 0, 0};
  t.lex = best_of(5, [&] {
    // Reading to the end uses up a stream, so each run opens a new one over the same text and
    // closes it with leave_input(). The parse below does the same, which keeps the two times
    // comparable.
    Util::TokenStream& ts = Util::tokens_from_text("bench.tp2", text);
    std::size_t tokens = 0;
    while (Dlexer::initial(ts).kind != Dlexer::Tok::END_OF_INPUT) ++tokens;
    Util::leave_input();
    if (tokens == 0) std::printf("no tokens\n");
  });
  // The tree is freed outside the timing; its freeing is timed on its own.
  std::optional<Tp::tp_file> f;
  // The five runs are looped by hand because a tree has to be checked and freed between two
  // parses, outside the parse timing.
  for (int run = 0; run < 5; ++run) {
    f.reset();
    double parse = best_of(1, [&] {
      Util::TokenStream& ts = Util::tokens_from_text("bench.tp2", text);
      // f is empty here, so the assignment destroys no earlier tree inside the timed part.
      f = Dparser::tp_file(ts);
      Util::leave_input();
    });
    // This must come before the timed reset below, which leaves f empty.
    if (f->components.size() != static_cast<std::size_t>(components)) std::printf("wrong parse\n");
    double freeing = best_of(1, [&] { f.reset(); });
    // The times start at 0, which no run could beat, so run 0 sets them unconditionally.
    if (run == 0 || parse < t.parse) t.parse = parse;
    if (run == 0 || freeing < t.free) t.free = freeing;
  }
  return t;
}

// A 2DA table of about the given size.
std::string table(std::size_t bytes) {
  std::string s = "2DA V1.0\r\n****\r\n        COL1  COL2  COL3  COL4  COL5\r\n";
  // Whole rows are added until the size is reached, so the table may end a little above it. A row
  // is a label and five values, about 43 bytes.
  for (int i = 0; s.size() < bytes; ++i) s += "ROW" + std::to_string(i) + "    1     22    333   4444  55555\r\n";
  return s;
}

struct PatchTiming {
  std::size_t bytes;
  double regex;
  double replace;
  double set_2da;
};

PatchTiming measure_patches(std::size_t bytes) {
  Load::game game;
  const std::string t = table(bytes);
  PatchTiming p{t.size(), 0, 0, 0};
  // In the rows a digit follows ROW, so this never matches. The search therefore has to go through
  // the whole table instead of stopping at a first hit.
  Regex::Pattern absent = Regex::compile("ROWX");
  p.regex = best_of(3, [&] {
    if (absent.find_forward(t, 0)) std::printf("unexpected match\n");
  });
  Tp::tp_patch replace{Tp::Replace_Textually{"333", "3\\0"}};
  p.replace = best_of(3, [&] {
    // Each run patches its own copy, so it starts from the unpatched table. The copying is part of
    // the measured time.
    std::string buffer = t;
    Tp::apply_patch(game, buffer, replace);
  });
  // At about 43 bytes a row, 1 MB holds some 24,000 rows, so row 1000 exists in both sizes. The 6
  // equals the fields of a row, label included.
  Tp::tp_patch set{Tp::Set_2da_Entry{{Tp::Value{"1000"}}, {Tp::Value{"3"}}, {Tp::Value{"6"}}, "X"}};
  p.set_2da = best_of(3, [&] {
    std::string buffer = t;
    Tp::apply_patch(game, buffer, set);
  });
  return p;
}

// The verdict is only printed; the exit status stays 0 either way.
const char* verdict(bool ok) { return ok ? "ok" : "TOO SLOW"; }

}  // namespace

int main() {
  Util::open_log_file("/dev/null", "");

  std::printf("TP2 parsing: lexer alone vs the whole parse into the tree\n");
  std::printf("%11s %8s %11s %10s %10s %10s %10s\n", "components", "actions", "bytes", "lex s", "parse s", "free s",
              "parse/lex");
  std::vector<ParseTiming> parses;
  // The order matters: the code below takes index 2 as the 10,000 components and compares each
  // size with the one before, ten times smaller.
  for (int components : {100, 1000, 10000}) {
    ParseTiming t = measure_parse(components);
    std::printf("%11d %8d %11zu %10.4f %10.4f %10.4f %10.2f\n", t.components, t.components * 10, t.bytes, t.lex,
                t.parse, t.free, t.parse / t.lex);
    parses.push_back(t);
  }
  double vs_lexer = parses[2].parse / parses[2].lex;
  std::printf("parse vs lexer at 10,000 components   ratio %5.2f  (goal: at most 3) %s\n", vs_lexer,
              verdict(vs_lexer <= 3));
  for (std::size_t i = 1; i < parses.size(); ++i) {
    // Linear work gives about 10 and quadratic about 100, so the limit of 15 leaves room for noise
    // and still catches a quadratic step.
    double r = parses[i].parse / parses[i - 1].parse;
    std::printf("parse %6d vs %5d actions        ratio %5.2f  (goal: linear, about 10) %s\n", parses[i].components * 10,
                parses[i - 1].components * 10, r, verdict(r <= 15));
  }

  std::printf("\nPatches on a 2DA table: one regex pass, REPLACE_TEXTUALLY, SET_2DA_ENTRY\n");
  std::printf("%11s %10s %10s %10s %12s %12s\n", "bytes", "regex s", "replace s", "2da s", "replace/rx", "2da/rx");
  // The sizes are 1,048,576 and 10,485,760 bytes, exactly ten times apart, as the growth check
  // below expects.
  PatchTiming small = measure_patches(1u << 20);
  PatchTiming large = measure_patches(10u << 20);
  for (const PatchTiming& p : {small, large})
    std::printf("%11zu %10.4f %10.4f %10.4f %12.2f %12.2f\n", p.bytes, p.regex, p.replace, p.set_2da,
                p.replace / p.regex, p.set_2da / p.regex);
  for (auto [what, ratio] : {std::pair{"REPLACE_TEXTUALLY", large.replace / small.replace},
                             std::pair{"SET_2DA_ENTRY", large.set_2da / small.set_2da}})
    std::printf("%-18s 10 MB vs 1 MB  ratio %5.2f  (goal: linear, about 10) %s\n", what, ratio, verdict(ratio <= 15));
  Util::close_log();
  return 0;
}
