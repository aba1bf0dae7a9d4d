// Installing mods into a game of the size of a real one (dialog.tlk and
// dialogf.tlk of 100,000 entries, 41,440 resources in 62 archives of which 15
// compressed, 7,776 files in override), by their setup programs as players
// run them. Each figure is a ratio to a baseline measured in the same run:
//   install     a mod of ten components (12 to 320 files copied out of the
//               archives with SAY and WRITE patches, 20 to 440 texts, D and
//               BAF compiled with AUTO_TRA, scripts extended, 2DA rows
//               appended) in that game against the same mod in a small game
//               holding only what it patches, the two alternating (goal
//               1.5x); against cp of the bytes it leaves (goal 3x); the bytes
//               of its backup set against the bytes of the files it replaced,
//               each component's counted when it is installed alone after the
//               ones before (goal 1.05x, plus the bytes of the string table
//               changes a record of them holds: each appended entry, the old
//               and new value of each entry changed)
//   syncs       sync calls per component of a ten-component mod, components of
//               300 files against components of 10 (goal 1.5x, and at most 12
//               calls a component)
//   after-mods  a small mod installed after 40 mods against the same after
//               none, the two alternating (goal 1.1x); a second row has the 40
//               mods' setup programs set aside, which every setup program
//               otherwise reads to compare versions
//   uninstall   component 0 of the 5th of 10 mods uninstalled, which removes
//               the later components for the time being and installs them
//               again, against the installs of those same components by their
//               setup programs just before, in the same round (goals: 1.2x
//               the time, 2x the bytes written)
// Only the programs' public behaviour is used: setup programs, their answers
// on standard input, the game folder and Tarko.log.
// Usage: bench_game [--scale F] WORK_DIR [TARKO [WORD]]
//   F: the game's size times F, 0 < F <= 1 (default: $BENCH_GAME_SCALE, or 1);
//      the mods stay the same
//   TARKO: the program to measure (default, or "": this build's)
//   WORD: one group of figures (install, syncs, after-mods, uninstall)
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench_process.h"
#include "real_game_fixture.h"
#include "real_mod_fixture.h"

namespace {

namespace fs = std::filesystem;

using Bench::median;
using Bench::Run;

struct Setup {
  std::string work;
  std::string tarko;
  std::string shim;
  Fixture::GameSize big;
  std::string last_output;  // of the last setup program run
};

Setup setup;

// A step of the set-up that failed: the figure is not printed.
struct Failed {
  std::string why;
};

// ---------------------------------------------------------------------------
// Files

std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write(const std::string& path, const std::string& text) { Fixture::write_file(path, text); }

bool same_contents(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  if (fs::equivalent(a, b, ec)) return true;
  if (fs::file_size(a, ec) != fs::file_size(b, ec)) return false;
  return read(a.string()) == read(b.string());
}

// The archives and the index are never written by an installation: a copy of
// a game shares them with the original. Everything else is copied.
bool shared(const fs::path& relative) {
  std::string first = relative.begin()->string();
  return first == "data" || first == "chitin.key";
}

void copy_game(const std::string& from, const std::string& to) {
  fs::remove_all(to);
  fs::create_directories(to);
  for (auto it = fs::recursive_directory_iterator(from); it != fs::recursive_directory_iterator(); ++it) {
    fs::path relative = fs::relative(it->path(), from);
    fs::path target = fs::path(to) / relative;
    if (it->is_directory())
      fs::create_directories(target);
    else if (shared(relative) || relative.filename().string().rfind("setup-", 0) == 0)
      fs::create_hard_link(it->path(), target);
    else
      fs::copy_file(it->path(), target);
  }
}

// Writes back what the last steps left in the page cache, so that a timed run
// does not pay for an earlier one's writes.
void settle(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    ::syncfs(fd);
    ::close(fd);
  }
}

// The files of a folder and its subfolders by base name: how many, how many bytes.
std::map<std::string, std::pair<int, double>> by_name(const std::string& folder) {
  std::map<std::string, std::pair<int, double>> names;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file()) {
      auto& [count, bytes] = names[it->path().filename().string()];
      ++count;
      bytes += static_cast<double>(it->file_size());
    }
  return names;
}

double bytes_under(const std::string& folder) {
  double n = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file()) n += static_cast<double>(it->file_size());
  return n;
}

int files_in(const std::string& folder) {
  std::error_code ec;
  int n = 0;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) ++n;
  return n;
}

// What an installation changed in a game folder against the folder before it.
struct Changes {
  std::vector<std::string> left;  // new or changed files, relative
  double left_bytes = 0;
  double replaced_bytes = 0;  // of the files before that it changed or removed, the string tables aside
};

Changes changes(const std::string& before, const std::string& after) {
  Changes c;
  for (auto it = fs::recursive_directory_iterator(before); it != fs::recursive_directory_iterator(); ++it) {
    if (!it->is_regular_file()) continue;
    fs::path relative = fs::relative(it->path(), before);
    if (relative == "dialog.tlk" || relative == "dialogf.tlk") continue;
    fs::path now = fs::path(after) / relative;
    if (!fs::exists(now) || !same_contents(it->path(), now)) c.replaced_bytes += static_cast<double>(it->file_size());
  }
  for (auto it = fs::recursive_directory_iterator(after); it != fs::recursive_directory_iterator(); ++it) {
    if (!it->is_regular_file()) continue;
    fs::path relative = fs::relative(it->path(), after);
    fs::path was = fs::path(before) / relative;
    if (fs::exists(was) && same_contents(was, it->path())) continue;
    c.left.push_back(relative.string());
    c.left_bytes += static_cast<double>(it->file_size());
  }
  return c;
}

// The logs of the runs, which no backup set keeps.
bool run_log(const fs::path& relative) {
  std::string name = relative.filename().string();
  return relative == "Tarko.log" || (name.size() > 6 && name.compare(name.size() - 6, 6, ".DEBUG") == 0);
}

// The bytes of every file of a game folder but the archives, the string
// tables, the logs and the mod's backup set, by path.
std::map<std::string, std::string> snapshot(const std::string& game, const std::string& backup) {
  std::map<std::string, std::string> files;
  for (auto it = fs::recursive_directory_iterator(game); it != fs::recursive_directory_iterator(); ++it) {
    fs::path relative = fs::relative(it->path(), game);
    if (it->is_directory() && (shared(relative) || relative == backup)) it.disable_recursion_pending();
    if (!it->is_regular_file() || shared(relative) || relative == "dialog.tlk" || relative == "dialogf.tlk" ||
        run_log(relative))
      continue;
    files[relative.string()] = read(it->path().string());
  }
  return files;
}

// The bytes of the files of a snapshot that the folder no longer holds as they were.
double replaced_since(const std::map<std::string, std::string>& before, const std::string& game) {
  double n = 0;
  for (const auto& [path, bytes] : before) {
    std::string now = game + "/" + path;
    if (!fs::exists(now) || read(now) != bytes) n += static_cast<double>(bytes.size());
  }
  return n;
}

// ---------------------------------------------------------------------------
// String tables, read for their entries alone

struct Table {
  std::vector<std::string> entries;  // each: flags, sound, volume and pitch as stored, then the text
  bool ok = false;
};

std::uint32_t u32_at(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
  return v;
}

Table read_table(const std::string& path) {
  Table t;
  std::string f = read(path);
  if (f.size() < 18 || f.compare(0, 8, "TLK V1  ") != 0) return t;
  std::size_t count = u32_at(f, 10), data = u32_at(f, 14);
  if (18 + 26 * count > f.size() || data > f.size()) return t;
  t.entries.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t at = 18 + 26 * i;
    std::size_t offset = u32_at(f, at + 18), length = u32_at(f, at + 22);
    if (data + offset + length > f.size()) return t;
    t.entries.push_back(f.substr(at, 18) + f.substr(data + offset, length));
  }
  t.ok = true;
  return t;
}

int entries_of(const std::string& path) {
  std::string head = read(path).substr(0, 18);
  return head.size() == 18 ? static_cast<int>(u32_at(head, 10)) : -1;
}

// The bytes a record of the changes from one table to the other needs: each
// new or removed entry (its 26-byte slot and text), each entry changed in
// place twice (its old and new value).
double change_bytes(const Table& before, const Table& after) {
  double n = 0;
  std::size_t common = std::min(before.entries.size(), after.entries.size());
  auto slot = [](const std::string& e) { return static_cast<double>(e.size() - 18 + 26); };
  for (std::size_t i = 0; i < common; ++i)
    if (before.entries[i] != after.entries[i]) n += slot(before.entries[i]) + slot(after.entries[i]);
  for (std::size_t i = common; i < after.entries.size(); ++i) n += slot(after.entries[i]);
  for (std::size_t i = common; i < before.entries.size(); ++i) n += slot(before.entries[i]);
  return n;
}

// ---------------------------------------------------------------------------
// Mods and their setup programs

// Unpacks a mod into a game folder with its setup program.
void unpack(const std::string& game, const Fixture::GeneratedMod& mod, const std::string& name) {
  for (const Fixture::LooseFile& f : mod.files) write(game + "/" + f.path, f.data);
  std::string program = game + "/setup-" + name;
  std::error_code ec;
  fs::remove(program, ec);
  fs::create_hard_link(setup.tarko, program, ec);
  if (ec) fs::copy_file(setup.tarko, program);
}

// The components Tarko.log lists, "~NAME.TP2~ #0 #N" each, without the
// comment that may follow.
std::vector<std::string> logged(const std::string& game) {
  std::vector<std::string> entries;
  std::ifstream in(game + "/Tarko.log", std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string file, language, component;
    if (words >> file >> language >> component && file.compare(0, 2, "//") != 0)
      entries.push_back(file + " " + language + " " + component);
  }
  return entries;
}

std::vector<std::string> components_of(const std::string& name, int first, int last) {
  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::vector<std::string> lines;
  for (int c = first; c <= last; ++c) lines.push_back("~" + upper + ".TP2~ #0 #" + std::to_string(c));
  return lines;
}

std::string tail_of(const std::string& path, int lines) {
  std::string text = read(path);
  std::size_t at = text.size();
  for (int n = 0; n <= lines && at != std::string::npos && at > 0; ++n) at = text.rfind('\n', at - 1);
  return at == std::string::npos ? text : text.substr(at + 1);
}

// Runs ./setup-NAME in the game folder with its options and the answers, one
// a line, on standard input.
Run run_setup(const std::string& game, const std::string& name, const std::vector<std::string>& options,
              const std::vector<std::string>& answers = {}, const std::string& sync_count = "") {
  std::string input = setup.work + "/answers.txt";
  std::string text;
  for (const std::string& a : answers) text += a + "\n";
  write(input, text);
  std::vector<std::string> words = {"./setup-" + name};
  words.insert(words.end(), options.begin(), options.end());
  setup.last_output = setup.work + "/last-output.txt";
  if (!sync_count.empty()) {
    ::setenv("TARKO_BENCH_SYNC_COUNT", sync_count.c_str(), 1);
    ::setenv("LD_PRELOAD", setup.shim.c_str(), 1);
  }
  Run r = Bench::run({words, game, input, setup.last_output});
  ::unsetenv("LD_PRELOAD");
  ::unsetenv("TARKO_BENCH_SYNC_COUNT");
  return r;
}

std::string how_it_ended(const Run& r) {
  if (r.killed) return "killed after " + std::to_string(static_cast<int>(Bench::run_limit_seconds)) + " s";
  return "exit status " + std::to_string(WIFEXITED(r.status) ? WEXITSTATUS(r.status) : -1);
}

// A run that must succeed and leave the log listing `expected`.
Run checked(const Run& r, const std::string& game, const std::vector<std::string>& expected, const std::string& what) {
  if (!r.ok()) throw Failed{what + ": " + how_it_ended(r) + "; its output ended:\n" + tail_of(setup.last_output, 6)};
  if (logged(game) != expected) throw Failed{what + ": Tarko.log does not list what it should"};
  return r;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// ---------------------------------------------------------------------------
// Printing

std::string megabytes(double bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f MB", bytes / 1e6);
  return text;
}

void heading(const std::string& text) {
  std::printf("\n%s\n", text.c_str());
  std::fflush(stdout);
}

// One figure: ours against the baseline, the ratio, and whether it meets the
// goal (none when goal is 0).
void figure_line(const std::string& what, double ours, double base, double ratio, const std::string& unit, double goal,
                 std::optional<bool> met = std::nullopt) {
  bool ok = met ? *met : ratio <= goal;
  char goal_text[16];
  std::snprintf(goal_text, sizeof goal_text, "%.2fx", goal);
  std::printf("  %-52s %11.3f %11.3f %-2s %7.2fx  goal %-6s %s\n", what.c_str(), ours, base, unit.c_str(), ratio,
              goal > 0 ? goal_text : "", goal > 0 ? (ok ? "met" : "MISSED") : "");
  std::fflush(stdout);
}

void figure(const std::string& what, double ours, double base, const std::string& unit, double goal,
            std::optional<bool> met = std::nullopt) {
  figure_line(what, ours, base, base > 0 ? ours / base : 0, unit, goal, met);
}

// Runs taken in pairs, the two of a pair one after the other: the medians of
// each, and as the ratio the median of the pairs' ratios, which the load of
// the machine at the time of a pair changes less. unit_size: the values in
// units of the printed figures.
void figure(const std::string& what, const std::vector<double>& ours, const std::vector<double>& base,
            const std::string& unit, double goal, double unit_size = 1) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < ours.size() && i < base.size(); ++i) ratios.push_back(ours[i] / base[i]);
  figure_line(what, median(ours) / unit_size, median(base) / unit_size, median(ratios), unit, goal);
}

void note(const std::string& text) {
  std::printf("    %s\n", text.c_str());
  std::fflush(stdout);
}

void failed(const std::string& why) {
  std::printf("  no figure: %s\n", why.c_str());
  std::fflush(stdout);
}

std::string with_commas(long long n) {
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string game_words(const Fixture::GameSize& s) {
  return "string tables of " + with_commas(s.entries) + " entries, " + with_commas(s.resources) + " resources in " +
         std::to_string(s.archives) + " archives of which " + std::to_string(s.compressed) + " compressed, " +
         with_commas(s.override_files) + " files in override";
}

double scale = 1;

// The big game, as the headings name it.
std::string big_words() {
  if (scale == 1) return "the game of real size";
  char text[64];
  std::snprintf(text, sizeof text, "the game of real size times %g", scale);
  return text;
}

// The three names that take most of a folder's bytes.
std::string largest_files(const std::string& folder) {
  std::vector<std::pair<double, std::string>> sizes;
  for (const auto& [name, files] : by_name(folder))
    sizes.push_back({files.second, name + " (" + std::to_string(files.first) + " files)"});
  std::sort(sizes.rbegin(), sizes.rend());
  std::string text;
  for (std::size_t i = 0; i < sizes.size() && i < 3; ++i)
    text += (i ? ", " : "") + sizes[i].second + " " + megabytes(sizes[i].first);
  return text;
}

// ---------------------------------------------------------------------------
// The real-size game, written once

std::string big_game() {
  std::string dir = setup.work + "/big";
  if (!fs::exists(dir + "/chitin.key")) Fixture::write_real_game(dir, setup.big);
  return dir;
}

// The m-th mod of a kind: "am01", "am02", ...
std::string mod_name(const std::string& prefix, int m) { return prefix + (m < 10 ? "0" : "") + std::to_string(m); }

Fixture::ModShape first_mod(const std::string& name, std::vector<Fixture::ComponentShape> components) {
  return {name, 0, 0, std::move(components)};
}

// ---------------------------------------------------------------------------
// install: the ten-component mod in the big game and in a small one

struct Pair {
  std::vector<double> seconds, cpu;
};

void install_group() {
  heading("A mod of ten components installed by its setup program (--yes) in " + big_words() + " (" +
          game_words(setup.big) +
          ") and in a small game holding what it patches; medians of 3 runs each, "
          "alternating, every run from a fresh copy");
  Fixture::ModShape shape = first_mod("ten", Fixture::ten_components());
  Fixture::GeneratedMod mod = Fixture::real_mod(setup.big, shape);
  Fixture::GameSize small_size = Fixture::smallest_holding(mod.patched, std::max(100, setup.big.entries / 100));
  std::string base = setup.work + "/install";
  std::string big = base + "/big", small = base + "/small", game = base + "/game", out = base + "/output",
              copy = base + "/copy";
  fs::remove_all(base);
  copy_game(big_game(), big);
  unpack(big, mod, "ten");
  Fixture::write_real_game(small, small_size);
  unpack(small, mod, "ten");
  note("the mod: " + with_commas(mod.copies) + " files copied, " + with_commas(mod.texts) +
       " texts; the small game: " + game_words(small_size));
  std::vector<std::string> expected = components_of("ten", 0, 9);
  Pair in_big, in_small;
  std::vector<double> cp;
  Changes left;
  double backup = 0, strings = 0;
  std::string largest;
  for (int i = -1; i < 3; ++i) {
    for (bool is_big : {true, false}) {
      const std::string& from = is_big ? big : small;
      copy_game(from, game);
      int before = entries_of(game + "/dialog.tlk");
      settle(game);
      Run r = checked(run_setup(game, "ten", {"--yes"}), game, expected, "the install");
      if (entries_of(game + "/dialog.tlk") != before + mod.texts ||
          entries_of(game + "/dialogf.tlk") != before + mod.texts)
        throw Failed{"the install did not add its " + std::to_string(mod.texts) + " texts"};
      if (i == -1 && is_big) {
        // What it left, copied once for cp to copy again, and its backup set.
        left = changes(from, game);
        for (const std::string& f : left.left) {
          fs::create_directories((fs::path(out) / f).parent_path());
          fs::copy_file(fs::path(game) / f, fs::path(out) / f, fs::copy_options::overwrite_existing);
        }
        backup = bytes_under(game + "/ten/backup");
        largest = largest_files(game + "/ten/backup");
        strings = change_bytes(read_table(from + "/dialog.tlk"), read_table(game + "/dialog.tlk")) +
                  change_bytes(read_table(from + "/dialogf.tlk"), read_table(game + "/dialogf.tlk"));
      }
      if (i >= 0) {
        Pair& p = is_big ? in_big : in_small;
        p.seconds.push_back(r.seconds);
        p.cpu.push_back(r.cpu);
      }
    }
    fs::remove_all(copy);
    fs::create_directories(copy);
    settle(base);
    Run c = Bench::run({{"cp", "-r", out + "/.", copy}, base});
    if (!c.ok()) throw Failed{"cp: " + how_it_ended(c)};
    if (i >= 0) cp.push_back(c.seconds);
  }
  // The files each component replaced, a component a run: a backup set
  // that lets any one component be uninstalled holds at least these.
  copy_game(big, game);
  double replaced = 0;
  for (int c = 0; c < 10; ++c) {
    std::map<std::string, std::string> before = snapshot(game, "ten/backup");
    std::vector<std::string> answers = {"a"};
    if (c > 0) answers.push_back("s");
    answers.push_back("y");
    answers.push_back("q");
    checked(run_setup(game, "ten", {}, answers), game, components_of("ten", 0, c),
            "installing component " + std::to_string(c) + " alone");
    replaced += replaced_since(before, game);
  }
  std::printf("  %-52s %11s %11s %-2s %8s\n", "", "tarko", "baseline", "", "ratio");
  figure("big game / small game, wall time", in_big.seconds, in_small.seconds, "s", 1.5);
  figure("big game / small game, CPU time", in_big.cpu, in_small.cpu, "s", 0);
  figure("big game / cp of the bytes it leaves", in_big.seconds, cp, "s", 3.0);
  note("it leaves " + with_commas(static_cast<long long>(left.left.size())) + " new or changed files, " +
       megabytes(left.left_bytes));
  // The goal allows 5% over the replaced files, and the string changes.
  double allowed = 1.05 * replaced + strings;
  // The goal as a ratio: what it allows over the files replaced.
  figure("bytes of its backup set / of the files it replaced", backup / 1e6, replaced / 1e6, "MB",
         replaced > 0 ? allowed / replaced : 0, backup <= allowed);
  note("the files it replaced, each component's counted as installed alone, after the one before: " +
       megabytes(replaced) + " (" + megabytes(left.replaced_bytes) + " of the game before the mod)");
  note("most of the backup set: " + largest);
  note("the string table changes: " + megabytes(strings) + "; the goal is at most " + megabytes(allowed) +
       " of backups: 1.05 x " + megabytes(replaced) + " + " + megabytes(strings));
}

// ---------------------------------------------------------------------------
// syncs: sync calls per component at 10 and at 300 files a component

void syncs_group() {
  heading(
      "Sync calls (fsync, fdatasync, syncfs, sync, sync_file_range, msync) of a setup program installing ten "
      "components (--yes) into " +
      big_words() + ", each component writing F files");
  std::string base = setup.work + "/syncs", game = base + "/game";
  fs::remove_all(base);
  std::map<int, double> per_component;
  std::printf("  %8s %12s %14s %10s   %s\n", "F", "calls", "per component", "time (s)", "kinds");
  for (int files : {10, 300}) {
    std::vector<Fixture::ComponentShape> components(
        10, {files - Fixture::files_besides_copies, files - Fixture::files_besides_copies + 3});
    std::string name = "s" + std::to_string(files);
    Fixture::GeneratedMod mod = Fixture::real_mod(setup.big, first_mod(name, components));
    copy_game(big_game(), game);
    unpack(game, mod, name);
    int before = files_in(game + "/override");
    settle(game);
    std::string count = base + "/syncs-" + std::to_string(files) + ".txt";
    fs::remove(count);
    Run r = checked(run_setup(game, name, {"--yes"}, {}, count), game, components_of(name, 0, 9), "the install");
    // Copies of files already in override, and the shared tables and
    // scripts, add no file: at least the new dialogues show.
    if (files_in(game + "/override") <= before + 10) throw Failed{"the install wrote too few files"};
    std::string kinds = read(count);
    std::map<char, int> by_kind;
    for (char k : kinds) ++by_kind[k];
    std::string listed;
    for (auto [k, n] : by_kind) listed += std::string(listed.empty() ? "" : ", ") + k + " " + std::to_string(n);
    per_component[files] = static_cast<double>(kinds.size()) / 10;
    std::printf("  %8d %12zu %14.1f %10.3f   %s\n", files, kinds.size(), per_component[files], r.seconds,
                listed.empty() ? "none" : listed.c_str());
  }
  note("f fsync, d fdatasync, s syncfs, S sync, r sync_file_range, m msync");
  bool few = per_component[10] <= 12 && per_component[300] <= 12;
  figure("per component, 300 files / 10 files (and <= 12 calls)", per_component[300], per_component[10], "", 1.5,
         few && per_component[300] <= 1.5 * per_component[10]);
}

// ---------------------------------------------------------------------------
// after-mods: a small mod after 40 mods and after none

void after_mods_group() {
  constexpr int mods = 40;
  heading("A small mod (one component: 12 files, 20 texts) installed by its setup program (--yes) in " + big_words() +
          " after 40 mods of two components (12 and 40 files) and after none, alternating, medians "
          "of 3; uninstalled after each run");
  std::string base = setup.work + "/after-mods", none = base + "/none", many = base + "/many";
  fs::remove_all(base);
  copy_game(big_game(), none);
  copy_game(big_game(), many);
  std::vector<std::string> installed;
  Fixture::ModShape shape;
  for (int m = 1; m <= mods; ++m) {
    std::string name = mod_name("am", m);
    std::vector<Fixture::ComponentShape> two = {{12, 20}, {40, 60}};
    shape = m == 1 ? first_mod(name, two) : Fixture::next_mod(shape, name, two);
    unpack(many, Fixture::real_mod(setup.big, shape), name);
    installed = installed + components_of(name, 0, 1);
    checked(run_setup(many, name, {"--yes"}), many, installed, "installing " + name);
  }
  Fixture::GeneratedMod small = Fixture::real_mod(setup.big, Fixture::next_mod(shape, "small", {{12, 20}}));
  unpack(none, small, "small");
  unpack(many, small, "small");
  std::string aside = base + "/aside";
  fs::create_directories(aside);
  struct Where {
    std::string game;
    std::vector<std::string> before;
    bool set_aside;
    std::vector<double> seconds, cpu;
  };
  std::vector<Where> where = {
      {none, {}, false, {}, {}}, {many, installed, false, {}, {}}, {many, installed, true, {}, {}}};
  for (int i = -1; i < 3; ++i) {
    for (Where& w : where) {
      if (w.set_aside)
        for (int m = 1; m <= mods; ++m) {
          std::string program = "setup-" + mod_name("am", m);
          fs::rename(w.game + "/" + program, aside + "/" + program);
        }
      settle(w.game);
      Run r = checked(run_setup(w.game, "small", {"--yes"}), w.game, w.before + components_of("small", 0, 0),
                      "installing the small mod");
      if (i >= 0) {
        w.seconds.push_back(r.seconds);
        w.cpu.push_back(r.cpu);
      }
      checked(run_setup(w.game, "small", {"--uninstall"}), w.game, w.before, "uninstalling the small mod");
      if (w.set_aside)
        for (const auto& e : fs::directory_iterator(aside))
          fs::rename(e.path(), w.game + "/" + e.path().filename().string());
    }
  }
  std::printf("  %-52s %11s %11s %-2s %8s\n", "", "tarko", "baseline", "", "ratio");
  figure("after 40 mods / after none", where[1].seconds, where[0].seconds, "s", 1.1);
  figure("after 40 mods / after none, CPU time", where[1].cpu, where[0].cpu, "s", 0);
  figure("the same, the 40 setup programs set aside", where[2].seconds, where[0].seconds, "s", 0);
  note("the folder after 40 mods: " + with_commas(files_in(many + "/override")) + " files in override, " +
       with_commas(entries_of(many + "/dialog.tlk")) + " entries in dialog.tlk");
}

// ---------------------------------------------------------------------------
// uninstall: component 0 of the 5th of 10 mods

void uninstall_group() {
  constexpr int mods = 10, chosen = 5;
  heading(
      "Component 0 of the 5th of 10 mods of ten components uninstalled by its setup program (answers: A, then "
      "U for it and N for the others) in " +
      big_words() +
      ", against the installs of the components it "
      "removes and installs again: the 5th mod's other components, then mods 6 to 10, each by its setup "
      "program (--yes); medians of 3 rounds, each from a copy of the game before those installs");
  std::string base = setup.work + "/uninstall", before = base + "/before", game = base + "/game";
  fs::remove_all(base);
  // The game before: mods 1 to 4, and component 0 of mod 5 (asked about
  // each: Y, then Q), every mod unpacked.
  copy_game(big_game(), before);
  std::vector<std::string> installed;
  Fixture::ModShape shape;
  for (int m = 1; m <= mods; ++m) {
    std::string name = mod_name("um", m);
    shape = m == 1 ? first_mod(name, Fixture::ten_components())
                   : Fixture::next_mod(shape, name, Fixture::ten_components());
    unpack(before, Fixture::real_mod(setup.big, shape), name);
    if (m < chosen) {
      installed = installed + components_of(name, 0, 9);
      checked(run_setup(before, name, {"--yes"}), before, installed, "installing " + name);
    } else if (m == chosen) {
      installed = installed + components_of(name, 0, 0);
      checked(run_setup(before, name, {}, {"a", "y", "q"}), before, installed, "installing component 0 of " + name);
    }
  }
  std::vector<std::string> all = installed, after(installed.begin(), installed.end() - 1);
  int components = 0;
  for (int m = chosen; m <= mods; ++m) {
    std::vector<std::string> more = components_of(mod_name("um", m), m == chosen ? 1 : 0, 9);
    all = all + more;
    after = after + more;
    components += static_cast<int>(more.size());
  }
  std::vector<double> installs, installs_cpu, installs_written, uninstalls, uninstalls_cpu, uninstalls_written;
  for (int round = 0; round < 3; ++round) {
    copy_game(before, game);
    std::vector<std::string> now = installed;
    double seconds = 0, cpu = 0, written = 0;
    for (int m = chosen; m <= mods; ++m) {
      std::string name = mod_name("um", m);
      now = now + components_of(name, m == chosen ? 1 : 0, 9);
      settle(game);
      // The 5th mod: install those not yet installed (I), skip the one installed (S).
      Run r = m == chosen ? run_setup(game, name, {}, {"i", "s"}) : run_setup(game, name, {"--yes"});
      checked(r, game, now, "installing " + name);
      seconds += r.seconds;
      cpu += r.cpu;
      written += r.written;
    }
    installs.push_back(seconds);
    installs_cpu.push_back(cpu);
    installs_written.push_back(written);
    std::vector<std::string> answers = {"a", "u"};
    for (int c = 1; c < 10; ++c) answers.push_back("n");
    settle(game);
    Run r = checked(run_setup(game, mod_name("um", chosen), {}, answers), game, after,
                    "uninstalling component 0 of " + mod_name("um", chosen));
    uninstalls.push_back(r.seconds);
    uninstalls_cpu.push_back(r.cpu);
    uninstalls_written.push_back(r.written);
  }
  note(std::to_string(components) + " components removed and installed again, of the " + std::to_string(all.size()) +
       " installed");
  std::string rounds;
  for (std::size_t i = 0; i < uninstalls.size(); ++i) {
    char text[64];
    std::snprintf(text, sizeof text, "%s%.1f s / %.1f s", i ? ", " : "", uninstalls[i], installs[i]);
    rounds += text;
  }
  note("the rounds, uninstall / installs: " + rounds);
  std::printf("  %-52s %11s %11s %-2s %8s\n", "", "uninstall", "installs", "", "ratio");
  figure("uninstall / the installs it repeats, wall time", uninstalls, installs, "s", 1.2);
  figure("uninstall / the installs it repeats, CPU time", uninstalls_cpu, installs_cpu, "s", 0);
  figure("uninstall / the installs it repeats, bytes written", uninstalls_written, installs_written, "MB", 2.0, 1e6);
}

std::string default_program() { return TARKO_BIN_PATH; }

int usage() {
  std::fprintf(stderr, "usage: bench_game [--scale F] WORK_DIR [TARKO [install|syncs|after-mods|uninstall]]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (const char* s = std::getenv("BENCH_GAME_SCALE"); s && *s) scale = std::atof(s);
  if (args.size() >= 2 && args[0] == "--scale") {
    scale = std::atof(args[1].c_str());
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.empty() || args.size() > 3 || !(scale > 0 && scale <= 1)) return usage();
  std::string only = args.size() == 3 ? args[2] : "";
  const std::pair<const char*, std::function<void()>> groups[] = {{"install", install_group},
                                                                  {"syncs", syncs_group},
                                                                  {"after-mods", after_mods_group},
                                                                  {"uninstall", uninstall_group}};
  auto named = [&](const auto& group) { return only == group.first; };
  if (!only.empty() && std::none_of(std::begin(groups), std::end(groups), named)) return usage();
  setup.work = fs::absolute(args[0]).string() + "/game";
  setup.tarko = args.size() >= 2 && !args[1].empty() ? fs::absolute(args[1]).string() : default_program();
  setup.shim = TARKO_SYNC_SHIM_PATH;
  setup.big = Fixture::real_game_size(scale);
  fs::remove_all(setup.work);
  fs::create_directories(setup.work);
  std::printf("setup programs of %s in synthetic games (scale %g)\n", setup.tarko.c_str(), scale);
  int status = 0;
  for (const auto& [word, run] : groups) {
    if (!only.empty() && only != word) continue;
    try {
      run();
    } catch (const Failed& f) {
      failed(f.why);
      status = 1;
    } catch (const std::exception& e) {
      failed(e.what());
      status = 1;
    }
    fs::remove_all(setup.work + "/" + word);  // each group works in the folder of its word
  }
  fs::remove_all(setup.work);
  return status;
}
