// Script diffs: creating and applying a unified diff between two compiled
// scripts of 100,000 and 1,000,000 lines that differ in 1,000 lines (1% of the
// smaller), against GNU diff -u and patch on the same files in the same run.
// The cost should follow N + D: ten times the lines with the same changes,
// about ten times the time (N x M would be a hundred).
// Usage: bench_diff [WORK_DIR]
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bcs_fixture.h"
#include "bench_timing.h"
#include "diff/xdiff.h"

namespace {

// A compiled script of about `lines` lines, every block with its own numbers.
std::vector<std::string> script_lines(std::size_t lines) {
  std::vector<std::string> blocks;
  std::size_t total = 0;
  // Whole blocks are added until the newline count reaches `lines`, so the script usually runs a
  // little over the request; Timing::lines holds the real count.
  for (int i = 0; total < lines; ++i) {
    std::string trigger = Fixture::bcs_trigger(0x400f, i, false, "var" + std::to_string(i),
                                               Fixture::bcs_object({2, 0, 0, i % 20, 0, 0, 0, i, 0, 0, 0, 0}));
    std::string action = Fixture::bcs_action(30, {Fixture::bcs_object(), Fixture::bcs_object(), Fixture::bcs_object()},
                                             {i, 0, 0, i % 7, 0}, "var" + std::to_string(i), "GLOBAL");
    blocks.push_back(Fixture::bcs_block({trigger}, {Fixture::bcs_response(100, {action})}));
    for (char c : blocks.back()) total += c == '\n';
  }
  std::string text = Fixture::bcs_script(blocks);
  std::vector<std::string> out;
  std::size_t at = 0;
  // Each piece keeps its newline, so joined() gives back the exact text. The text has to end in a
  // newline: otherwise lf would be npos, at would wrap to 0 and the loop would start over.
  while (at < text.size()) {
    std::size_t lf = text.find('\n', at);
    out.push_back(text.substr(at, lf - at + 1));
    at = lf + 1;
  }
  return out;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l;
  return s;
}

// The temporary stream is closed at the end of the statement, so the file is complete before a
// shell command reads it.
void save(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

bool have_gnu_tools() {
  return std::system("command -v diff >/dev/null 2>&1 && command -v patch >/dev/null 2>&1") == 0;
}

// The GNU times stay 0 when the tools are missing, which main() takes as "not measured".
struct Timing {
  std::size_t lines = 0;
  std::size_t diff_bytes = 0;
  double create = 0, apply = 0, gnu_diff = 0, gnu_patch = 0;
};

Timing measure(const std::string& dir, std::size_t lines, std::size_t changes) {
  std::vector<std::string> a = script_lines(lines);
  std::vector<std::string> b = a;
  // The fixed seed makes every run of the benchmark change the same lines.
  std::mt19937 rng(42);
  for (std::size_t i = 0; i < changes; ++i) {
    // Positions can repeat, and a later change then overwrites an earlier one: 1,000 draws from
    // 100,000 lines collide about 5 times, so slightly fewer than 1,000 lines may differ.
    std::size_t at = rng() % b.size();
    b[at] = "changed " + std::to_string(i) + "\n";
  }
  const std::string old_text = joined(a), new_text = joined(b);
  Timing t;
  t.lines = a.size();
  std::string d;
  t.create = Bench::seconds([&] { d = Xdiff::create(old_text, new_text, 3); });
  t.diff_bytes = d.size();
  Xdiff::Result r;
  t.apply = Bench::seconds([&] { r = Xdiff::apply(old_text, d); });
  // Applying the diff to the old text must give the new text with no hunk rejected. A mismatch is
  // only printed; the timings are still returned.
  if (r.text != new_text || !r.rejects.empty()) std::printf("  WRONG RESULT at %zu lines\n", t.lines);

  if (!have_gnu_tools()) return t;
  save(dir + "/a.bcs", old_text);
  save(dir + "/b.bcs", new_text);
  const std::string in_dir = "cd '" + dir + "' && ";
  // diff exits with 1 when the files differ, which is the normal case here, so 0 and 1 both count
  // as success and 2 or more as failure.
  const std::string diff_cmd = in_dir + "diff -u a.bcs b.bcs > gnu.patch; [ $? -le 1 ]";
  // -o leaves a.bcs untouched, so each repeated run patches the same input. gnu.patch comes from
  // the diff runs, which therefore go first.
  const std::string patch_cmd = in_dir + "patch -s -f -o gnu.out a.bcs gnu.patch";
  t.gnu_diff = Bench::seconds([&] {
    if (std::system(diff_cmd.c_str()) != 0) std::printf("  diff failed\n");
  });
  t.gnu_patch = Bench::seconds([&] {
    if (std::system(patch_cmd.c_str()) != 0) std::printf("  patch failed\n");
  });
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  char dir_template[] = "/tmp/tarko-diff-bench-XXXXXX";
  std::string dir;
  if (argc > 1) {
    // A subfolder of its own, because the whole folder is deleted at the end.
    dir = std::string(argv[1]) + "/diff";
    std::filesystem::create_directories(dir);
  } else if (mkdtemp(dir_template)) {
    dir = dir_template;
  } else {
    return 1;
  }
  if (!have_gnu_tools())
    std::printf("GNU diff and patch are not installed (make deps installs them): no ratios to them\n");
  std::printf("diff benchmark: 1,000 changed lines, 3 lines of context; GNU times include starting the tool\n");
  std::printf("%9s %10s %10s %10s %10s %10s %11s %11s\n", "lines", "diff bytes", "create s", "apply s", "GNU diff s",
              "GNU patch s", "create/GNU", "apply/GNU");
  Timing small = measure(dir, 100000, 1000), large = measure(dir, 1000000, 1000);
  for (const Timing& t : {small, large}) {
    std::printf("%9zu %10zu %10.4f %10.4f %10.4f %11.4f", t.lines, t.diff_bytes, t.create, t.apply, t.gnu_diff,
                t.gnu_patch);
    if (t.gnu_diff > 0 && t.gnu_patch > 0) std::printf(" %11.2f %11.2f", t.create / t.gnu_diff, t.apply / t.gnu_patch);
    std::printf("\n");
  }
  // With the changes held at 1,000, linear cost gives a ratio near 10: 0.02 s against 0.2 s
  // passes, while 0.02 s against 0.4 s is 20 and prints TOO SLOW. The exit status stays 0 either
  // way.
  for (auto [what, ratio] :
       {std::pair{"create", large.create / small.create}, std::pair{"apply", large.apply / small.apply}})
    std::printf("%-7s 1,000,000 vs 100,000 lines  ratio %5.2f  (goal: N + D, about 10) %s\n", what, ratio,
                ratio <= 15 ? "ok" : "TOO SLOW");
  std::filesystem::remove_all(dir);
  return 0;
}
