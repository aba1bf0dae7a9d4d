// The program as a user runs it: each figure times whole tarko processes
// against a baseline command on the same input, measured in the same run, the
// two alternating (A B A B ...), outputs really written, as medians of wall
// time, at sizes ten times apart. Each row prints the ratio to its baseline;
// each larger size also the growth factor from the size before (linear work
// gives about 10).
// Usage: bench_processes WORK_DIR [TARKO [WORD]]  TARKO: the program to measure (default, or "": this build's);
//                                                WORD: only one group of figures (extract, extract-compressed,
//                                                string, strfind, list, list-table, d, dlg, baf, bcs, big-folder,
//                                                big-folder-long-name)
//        bench_processes --inflate ARCHIVE DIR  the baseline of compressed extraction: zlib inflates
//                                               every block and writes every file of the archive
//        bench_processes --list-folder DIR      the floor of a lookup in a big folder: one listing of
//                                               it (getdents64 with a 256 KiB buffer)
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bcs_fixture.h"
#include "bench_process.h"
#include "game_fixture.h"

namespace {

namespace fs = std::filesystem;

using Bench::Command;
using Bench::median;
using Bench::Run;
using Bench::run;
using Bench::run_limit_seconds;

struct Figure {
  std::string what;    // the job and its baseline
  long long size = 0;  // items of the input
  Command ours, base;
  std::function<void()> reset = [] {};                                // before every run, not timed
  std::function<std::string()> check = [] { return std::string(); };  // after the first run of ours
  std::optional<double> goal_ratio;                                   // the most ours may take, in baselines
  // A second baseline: the least any way of doing the job can cost.
  std::optional<Command> floor;
};

struct Result {
  double ours = 0, base = 0, ratio = 0;
  double floor = 0, floor_ratio = 0;  // when the figure has a floor
  std::string note;                   // why there is no figure
};

Result measure(const Figure& f) {
  Result res;
  std::vector<double> ours, base, ratios, floors, floor_ratios;
  // A first pair warms the caches and decides how many pairs fit.
  int pairs = 5;
  for (int i = -1; i < pairs; ++i) {
    f.reset();
    Run a = f.ours.words.empty() ? Run{} : run(f.ours);
    if (a.killed) {
      res.note = "killed after " + std::to_string(static_cast<int>(run_limit_seconds)) + " s";
      return res;
    }
    if (i == -1) {
      std::vector<std::string> wrong;
      if (a.status != 0) wrong.push_back("exit status " + std::to_string(WEXITSTATUS(a.status)));
      if (std::string output = f.check(); !output.empty()) wrong.push_back(output);
      for (const std::string& w : wrong) res.note += (res.note.empty() ? "" : ", ") + w;
      if (!res.note.empty()) return res;
    }
    f.reset();
    Run b = run(f.base);
    if (b.killed || b.status != 0) {
      res.note = b.killed ? "baseline killed after " + std::to_string(static_cast<int>(run_limit_seconds)) + " s"
                          : "baseline failed: exit status " + std::to_string(WEXITSTATUS(b.status));
      return res;
    }
    Run c;
    if (f.floor) {
      f.reset();
      c = run(*f.floor);
      if (c.killed || c.status != 0) {
        res.note = "floor failed";
        return res;
      }
    }
    if (i == -1) {
      if (a.seconds + b.seconds + c.seconds > 4) pairs = 3;
      continue;
    }
    ours.push_back(a.seconds);
    base.push_back(b.seconds);
    ratios.push_back(a.seconds / b.seconds);
    if (f.floor) {
      floors.push_back(c.seconds);
      floor_ratios.push_back(a.seconds / c.seconds);
    }
  }
  f.reset();
  res.ours = median(ours);
  res.base = median(base);
  res.ratio = median(ratios);
  if (f.floor) {
    res.floor = median(floors);
    res.floor_ratio = median(floor_ratios);
  }
  return res;
}

std::string with_commas(long long n) {
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// One table row per size; growth against the row before, which must be ten
// times smaller. Growth above 11 for ten times the input is not linear.
std::string only;  // the word of the figures to run; empty: all

void report(const std::vector<Figure>& sizes) {
  std::printf("\n%s\n", sizes.front().what.c_str());
  bool floors = sizes.front().floor.has_value();
  std::printf("  %9s %10s %10s %7s %7s %18s", "size", "tarko s", "base s", "ratio", "goal", "growth (base)");
  if (floors) std::printf(" %10s %8s", "floor s", "ratio");
  std::printf("\n");
  std::optional<Result> previous;
  for (const Figure& f : sizes) {
    Result r = measure(f);
    if (!r.note.empty()) {
      std::printf("  %9s   %s\n", with_commas(f.size).c_str(), r.note.c_str());
      previous.reset();
      std::fflush(stdout);
      continue;
    }
    std::string goal = f.goal_ratio ? std::to_string(*f.goal_ratio).substr(0, 3) : "";
    std::string verdict = f.goal_ratio ? (r.ratio <= *f.goal_ratio ? " ok" : " MISSED") : "";
    std::string growth;
    if (previous) {
      double g = r.ours / previous->ours, gb = r.base / previous->base;
      char text[64];
      std::snprintf(text, sizeof text, "%6.2f (%5.2f)%s", g, gb, g <= 11 ? "" : " NOT LINEAR");
      growth = text;
    }
    std::printf("  %9s %10.4f %10.4f %7.2f %7s %18s", with_commas(f.size).c_str(), r.ours, r.base, r.ratio,
                goal.c_str(), growth.c_str());
    if (floors) std::printf(" %10.4f %8.2f", r.floor, r.floor_ratio);
    std::printf("%s\n", verdict.c_str());
    std::fflush(stdout);
    previous = r;
  }
}

// ---------------------------------------------------------------------------
// Inputs

std::string text_like(std::mt19937& rng, std::size_t n) {
  static const char* words[] = {"the ", "sword ", "of ",  "Baldur ",  "gate ",    "\r\n",      "0x1000 ", "DEFAULT ",
                                "IF ",  "THEN ",  "END ", "\0\0\0\0", "\xff\x7f", "creature ", "42 ",     "~text~ "};
  std::string s;
  while (s.size() < n) s += rng() % 8 == 0 ? std::string(1, static_cast<char>(rng())) : std::string(words[rng() % 16]);
  s.resize(n);
  return s;
}

std::string resource_name(long long i) {
  std::string digits = std::to_string(i);
  return "R" + std::string(digits.size() < 6 ? 6 - digits.size() : 0, '0') + digits;
}

long long files_in(const std::string& folder) {
  long long n = 0;
  std::error_code ec;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) ++n;
  return n;
}

void fresh_folder(const std::string& folder) {
  fs::remove_all(folder);
  fs::create_directories(folder);
}

std::string text_of(long long i) {
  return "Line " + std::to_string(i) + ": the guard looks at you, then at the gate, and says nothing for a while.";
}

std::vector<Fixture::TlkEntry> string_table(long long n) {
  std::vector<Fixture::TlkEntry> t;
  t.reserve(static_cast<std::size_t>(n));
  for (long long i = 0; i < n; ++i) t.push_back(Fixture::text_entry(text_of(i), i % 7 == 0 ? "SOUND" : ""));
  return t;
}

// A small game: one archive of a few items, and the given string table.
Fixture::Game small_game(long long strings) {
  Fixture::Game g;
  g.dialog = string_table(strings);
  g.archives = {{"data\\items.bif", false, 0, {{"SWORD01", "ITM", "item"}, {"SWORD02", "ITM", "item"}}}};
  return g;
}

struct Setup {
  std::string work;
  std::string tarko;
  std::string self;
  std::string out;  // the output folder every figure writes into
};

Command tarko(const Setup& s, const std::string& folder, std::vector<std::string> words) {
  words.insert(words.begin(), s.tarko);
  return {words, folder};
}

Command tool(const std::string& folder, std::vector<std::string> words) { return {std::move(words), folder}; }

// ---------------------------------------------------------------------------
// The figures

// Every resource of a game extracted into a new folder.
std::vector<Figure> extraction(const Setup& s, bool compressed, const std::vector<long long>& sizes) {
  std::vector<Figure> figures;
  for (long long n : sizes) {
    std::string game = s.work + "/extract-" + std::string(compressed ? "bifc-" : "plain-") + std::to_string(n);
    std::string copies = game + "-files";
    std::mt19937 rng(static_cast<unsigned>(n));
    Fixture::Archive a{"data\\all.bif", compressed, 64u << 10, {}};
    fs::create_directories(copies);
    for (long long i = 0; i < n; ++i) {
      std::string data = text_like(rng, 200 + rng() % 1000);
      Fixture::write_file(copies + "/" + resource_name(i) + ".ITM", data);
      a.resources.push_back({resource_name(i), "ITM", std::move(data)});
    }
    Fixture::Game g;
    g.dialog = {Fixture::text_entry("x")};
    g.archives = {std::move(a)};
    Fixture::write_game(game, g);
    Figure f;
    f.what = compressed ? "--biff-get '.*' from a compressed archive into a new folder, vs zlib inflating its "
                          "blocks and writing the same files"
                        : "--biff-get '.*' from a plain archive into a new folder, vs cp -r of the same files";
    f.size = n;
    f.ours = tarko(s, game, {"--out", s.out, "--biff-get", ".*"});
    f.base = compressed ? tool(game, {s.self, "--inflate", "data/all.bif", s.out})
                        : tool(game, {"cp", "-r", copies + "/.", s.out});
    std::string out = s.out;
    f.reset = [out] { fresh_folder(out); };
    f.check = [out, n] {
      return files_in(out) == n ? "" : "wrong output: " + std::to_string(files_in(out)) + " files";
    };
    if (n == sizes.back()) f.goal_ratio = 2;
    figures.push_back(f);
  }
  return figures;
}

// A string table of n entries: one entry by number, and a search, vs grep
// reading the same file.
std::vector<Figure> string_lookups(const Setup& s, bool search, const std::vector<long long>& sizes) {
  std::vector<Figure> figures;
  for (long long n : sizes) {
    std::string game = s.work + "/strings-" + std::to_string(n);
    if (!fs::exists(game)) Fixture::write_game(game, small_game(n));
    Figure f;
    f.size = n;
    if (search) {
      f.what = "--strfind (a regular expression over every text) vs grep -c of the same expression in dialog.tlk";
      f.ours = tarko(s, game, {"--strfind", "Line " + std::to_string(n / 2) + ":.*gate"});
      f.base = tool(game, {"grep", "-c", "-a", "Line " + std::to_string(n / 2) + ":.*gate", "dialog.tlk"});
    } else {
      f.what = "--string N/2 vs grep -c of its text in dialog.tlk";
      f.ours = tarko(s, game, {"--string", std::to_string(n / 2)});
      f.base = tool(game, {"grep", "-c", "-a", "Line " + std::to_string(n / 2) + ":", "dialog.tlk"});
      f.goal_ratio = 3;
    }
    figures.push_back(f);
  }
  return figures;
}

// Games whose index lists n resources.
std::string listing_game(const Setup& s, long long n) {
  std::string game = s.work + "/listing-" + std::to_string(n);
  if (fs::exists(game)) return game;
  Fixture::Archive a{"data\\many.bif", false, 0, {}};
  for (long long i = 0; i < n; ++i) a.resources.push_back({resource_name(i), "ITM", "x"});
  Fixture::Game g;
  g.dialog = {Fixture::text_entry("x")};
  g.archives = {std::move(a)};
  Fixture::write_game(game, g);
  Fixture::write_file(game + "/small.tlk", Fixture::tlk(string_table(1)));
  Fixture::write_file(game + "/big.tlk", Fixture::tlk(string_table(100000)));
  return game;
}

std::vector<Figure> listings(const Setup& s, const std::vector<long long>& sizes) {
  std::vector<Figure> figures;
  for (long long n : sizes) {
    std::string game = listing_game(s, n);
    Command listing = tarko(s, game, {"--list-files"});
    listing.output = game + "/listing.txt";
    run(listing);
    Figure f;
    f.what = "--list-files vs cat of the same listing";
    f.size = n;
    f.ours = tarko(s, game, {"--list-files"});
    f.base = tool(game, {"cat", "listing.txt"});
    figures.push_back(f);
  }
  return figures;
}

std::vector<Figure> listings_by_table(const Setup& s, long long n) {
  std::string game = listing_game(s, n);
  Figure f;
  f.what = "--list-files of " + with_commas(n) + " resources with a 100,000-entry string table vs with a 1-entry one";
  f.size = 100000;
  f.ours = tarko(s, game, {"--tlkin", "big.tlk", "--list-files"});
  f.base = tarko(s, game, {"--tlkin", "small.tlk", "--list-files"});
  f.goal_ratio = 1.2;
  return {f};
}

// The dialogue and script jobs, in a game with the script tables.
struct Sources {
  long long size = 0;  // states and blocks
  std::string game;
  std::string d, dlg, baf, bcs;  // file names in the game folder
};

std::string short_text(long long i) { return "Said " + std::to_string(i) + "."; }

// About 120 bytes a state, so that 100,000 states stay below the read limit
// of older versions: every text but the replies' is in the string table.
std::string d_text(long long states) {
  std::string d = "BEGIN ~BENCH~\r\n";
  for (long long i = 0; i < states; ++i) {
    std::string n = std::to_string(i), next = std::to_string(i + 1);
    d += "IF ~~ THEN BEGIN s" + n + "\r\n SAY ~" + short_text(i % 20000) + "~\r\n";
    if (i + 1 < states) d += " IF ~~ THEN REPLY ~Go on " + n + ".~ GOTO s" + next + "\r\n";
    if (i % 4 == 0 || i + 1 == states)
      d += " IF ~Global(\"v" + n + "\",\"GLOBAL\",0)~ THEN REPLY ~" + short_text(i % 20000 + 1) +
           "~ DO ~SetGlobal(\"v" + n + "\",\"GLOBAL\",1)~ EXIT\r\n";
    d += "END\r\n";
  }
  return d;
}

std::string baf_text(long long blocks) {
  std::string s;
  for (long long i = 0; i < blocks; ++i) {
    std::string n = std::to_string(i);
    s += "IF\r\n Global(\"v" + n + "\",\"GLOBAL\",0)\r\nTHEN\r\n RESPONSE #100\r\n  SetGlobal(\"v" + n +
         "\",\"GLOBAL\",1)\r\nEND\r\n";
  }
  return s;
}

Sources sources(const Setup& s, long long n) {
  Sources src;
  src.size = n;
  src.game = s.work + "/scripts-" + std::to_string(n);
  Fixture::Game g = Fixture::script_game(false);
  for (long long i = 0; i < 20002; ++i) g.dialog.push_back(Fixture::text_entry(short_text(i)));
  Fixture::write_game(src.game, g);
  src.d = "bench.d";
  src.baf = "bench.baf";
  Fixture::write_file(src.game + "/" + src.d, d_text(n));
  Fixture::write_file(src.game + "/" + src.baf, baf_text(n));
  // The compiled forms, made by the program measured.
  std::string made = src.game + "/made";
  fresh_folder(made);
  run(tarko(s, src.game, {"--out", "made", src.d}));
  run(tarko(s, src.game, {"--out", "made", src.baf}));
  src.dlg = "BENCH.DLG";
  src.bcs = "bench.bcs";
  std::error_code ec;
  fs::rename(made + "/BENCH.DLG", src.game + "/" + src.dlg, ec);
  fs::rename(made + "/bench.bcs", src.game + "/" + src.bcs, ec);
  return src;
}

Figure source_job(const Setup& s, const Sources& src, long long n, const std::string& what, const std::string& input) {
  Figure f;
  f.what = what + " vs cat of the input";
  f.size = n;
  f.ours = tarko(s, src.game, {"--out", s.out, input});
  f.base = tool(src.game, {"cat", input});
  std::string out = s.out;
  f.reset = [out] { fresh_folder(out); };
  f.check = [out] { return files_in(out) == 1 ? "" : std::string("no output written"); };
  return f;
}

// One small script compiled into a folder of n files vs into an empty one. A
// short name is found by trying its spellings; a long one has too many, so
// the folder is read once: the floor is one listing of the folder (on a
// case-sensitive file system, nothing cheaper tells that no other spelling
// of a long name is there).
std::vector<Figure> into_big_folders(const Setup& s, const Sources& src, const std::string& name,
                                     const std::vector<long long>& sizes, bool long_name) {
  std::vector<Figure> figures;
  Fixture::write_file(src.game + "/" + name + ".baf", baf_text(3));
  std::string empty = s.work + "/empty-folder";
  fresh_folder(empty);
  for (long long n : sizes) {
    std::string big = s.work + "/folder-of-" + std::to_string(n);
    fresh_folder(big);
    for (long long i = 0; i < n; ++i) Fixture::write_file(big + "/" + resource_name(i) + ".ITM", "");
    Figure f;
    f.what = "one small BAF (" + name + ".baf) compiled into a folder of N files vs into an empty folder" +
             std::string(long_name ? "; floor: one listing of the folder" : "");
    f.size = n;
    f.ours = tarko(s, src.game, {"--out", big, name + ".baf"});
    f.base = tarko(s, src.game, {"--out", empty, name + ".baf"});
    f.reset = [big, empty, name] {
      fs::remove(big + "/" + name + ".bcs");
      fs::remove(empty + "/" + name + ".bcs");
    };
    f.goal_ratio = 1.2;
    if (long_name) f.floor = tool(src.game, {s.self, "--list-folder", big});
    figures.push_back(f);
  }
  return figures;
}

// ---------------------------------------------------------------------------
// The floor of a lookup in a big folder

int list_folder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return 1;
  static char buffer[256 << 10];
  long long bytes = 0;
  for (ssize_t n; (n = ::getdents64(fd, buffer, sizeof buffer)) > 0;) bytes += n;
  ::close(fd);
  return bytes > 0 ? 0 : 1;
}

// ---------------------------------------------------------------------------
// The baseline of compressed extraction

std::string read_all(const std::string& path) {
  std::string s;
  int fd = ::open(path.c_str(), O_RDONLY);
  char buf[1 << 16];
  for (ssize_t n; fd >= 0 && (n = ::read(fd, buf, sizeof buf)) > 0;) s.append(buf, static_cast<std::size_t>(n));
  if (fd >= 0) ::close(fd);
  return s;
}

std::uint32_t u32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  std::memcpy(&v, s.data() + at, 4);
  return v;
}

int inflate_and_write(const std::string& archive, const std::string& folder) {
  std::string file = read_all(archive);
  std::string plain;
  for (std::size_t at = 12; at + 8 <= file.size();) {
    std::uint32_t d = u32(file, at), c = u32(file, at + 4);
    std::size_t was = plain.size();
    plain.resize(was + d);
    uLongf len = d;
    if (::uncompress(reinterpret_cast<Bytef*>(plain.data() + was), &len,
                     reinterpret_cast<const Bytef*>(file.data() + at + 8), c) != Z_OK)
      return 1;
    at += 8 + c;
  }
  std::uint32_t count = u32(plain, 8), table = u32(plain, 16);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::size_t entry = table + 16u * i;
    std::uint32_t offset = u32(plain, entry + 4), size = u32(plain, entry + 8);
    std::string name = folder + "/" + resource_name(i) + ".ITM";
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0 || ::write(fd, plain.data() + offset, size) != static_cast<ssize_t>(size)) return 1;
    ::close(fd);
  }
  return 0;
}

std::string self_path() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--inflate") == 0) return inflate_and_write(argv[2], argv[3]);
  if (argc == 3 && std::strcmp(argv[1], "--list-folder") == 0) return list_folder(argv[2]);
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: bench_processes WORK_DIR [TARKO [WORD]]\n");
    return 2;
  }
  if (argc == 4) only = argv[3];
  Setup s;
  s.work = fs::absolute(argv[1]).string() + "/processes";
  s.tarko = argc >= 3 && *argv[2] ? fs::absolute(argv[2]).string() : std::string(TARKO_BIN_PATH);
  s.self = self_path();
  s.out = s.work + "/out";
  fresh_folder(s.work);
  std::printf("whole processes of %s, medians of alternating runs (wall seconds)\n", s.tarko.c_str());

  // Each group of figures: a word that selects it, and the figures, made only when selected.
  auto group = [](const char* word, const std::function<std::vector<Figure>()>& make) {
    if (only.empty() || only == word) report(make());
  };
  group("extract", [&] { return extraction(s, false, {1000, 10000, 100000}); });
  group("extract-compressed", [&] { return extraction(s, true, {1000, 10000, 100000}); });
  group("string", [&] { return string_lookups(s, false, {10000, 100000}); });
  group("strfind", [&] { return string_lookups(s, true, {10000, 100000}); });
  group("list", [&] { return listings(s, {4000, 40000}); });
  group("list-table", [&] { return listings_by_table(s, 40000); });
  std::vector<Sources> srcs;
  auto sources_made = [&]() -> const std::vector<Sources>& {
    if (srcs.empty()) srcs = {sources(s, 10000), sources(s, 100000)};
    return srcs;
  };
  const char* jobs[][2] = {{"d", "D compilation, per state"},
                           {"dlg", "DLG decompilation, per state"},
                           {"baf", "BAF compilation, per block"},
                           {"bcs", "BCS decompilation, per block"}};
  for (int which = 0; which < 4; ++which) {
    group(jobs[which][0], [&] {
      std::vector<Figure> figures;
      for (const Sources& src : sources_made()) {
        const std::string& input = which == 0 ? src.d : which == 1 ? src.dlg : which == 2 ? src.baf : src.bcs;
        figures.push_back(source_job(s, src, src.size, jobs[which][1], input));
      }
      return figures;
    });
  }
  group("big-folder", [&] { return into_big_folders(s, sources_made().front(), "greet", {10000, 100000}, false); });
  group("big-folder-long-name", [&] {
    return into_big_folders(s, sources_made().front(), "greetingforthenewplayer", {10000, 100000}, true);
  });
  fs::remove_all(s.work);
  return 0;
}
