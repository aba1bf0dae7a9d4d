// Installing and uninstalling mods: whole tarko processes on a synthetic game,
// each timed run starting from the same folder, as medians of wall time (the
// disk's syncs, most of it) and of the processes' own CPU time.
//   Install: one component of N COPY_EXISTING actions (items from a compressed
//   archive, each with a SAY of a new text and two WRITE patches), then
//   COMPILE of N/25 D files and N/25 BAF files, for N = 500 and 5,000, against
//   cp copying the same output bytes (the override folder, the string table,
//   the log and the backup set), the two alternating in the same run. Linear
//   work grows about 10 times from 500 to 5,000.
//   Uninstall: the first of 50 installed components of F files each, so that
//   the other 49 are removed and installed again, for F = 5 and 50 (files
//   touched ten times apart; linear work grows about 10 times).
// Usage: bench_install WORK_DIR [TARKO [install|uninstall]]
//        TARKO: the program to measure (default, or "": this build's)

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bcs_fixture.h"
#include "bench_process.h"
#include "game_fixture.h"

namespace fs = std::filesystem;

namespace {

std::string tarko_program;

std::string item_name(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "BI%05d", i);
  return name;
}

void write(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The script game with `items` items of 400 bytes in one compressed archive.
void write_game(const std::string& dir, int items) {
  Fixture::Game g = Fixture::script_game(false);
  Fixture::Archive archive{"data\\ITEMS.bif", true, 8192, {}};
  for (int i = 0; i < items; ++i)
    archive.resources.push_back(
        {item_name(i), "ITM", Fixture::item("ITM V1  ", 3, {}, 0x72, std::string(400 - 0x72, 'x'))});
  g.archives.push_back(archive);
  Fixture::write_game(dir, g);
  fs::create_directories(dir + "/override");
  fs::create_directories(dir + "/mod/backup");
}

// A folder made a copy of another, untimed.
void copy_folder(const std::string& from, const std::string& to) {
  fs::remove_all(to);
  fs::copy(from, to, fs::copy_options::recursive);
}

using Bench::median;
using Bench::Run;

// One process in a folder, standard input from a file, its output thrown away.
Run run(const std::vector<std::string>& words, const std::string& folder, const std::string& input = "/dev/null") {
  return Bench::run({words, folder, input});
}

std::vector<std::string> tarko(std::vector<std::string> more) {
  std::vector<std::string> words = {tarko_program, "--tlkout", "dialog.tlk"};
  words.insert(words.end(), more.begin(), more.end());
  return words;
}

int files_in(const std::string& folder) {
  return static_cast<int>(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}));
}

// ---------------------------------------------------------------------------
// Installing

struct Install_figure {
  int actions = 0;
  double tarko = 0, cp = 0;
  double cpu = 0;  // tarko's own
  double megabytes = 0;
  bool ok = false;
};

void write_install_mod(const std::string& dir, int n) {
  std::string tp2 = "BACKUP ~mod/backup~ AUTHOR ~bench~\nBEGIN ~Everything~\n";
  for (int i = 0; i < n; ++i)
    tp2 += "  COPY_EXISTING ~" + item_name(i) + ".ITM~ ~override~ SAY 0xc ~Item number " + std::to_string(i) +
           "~ WRITE_LONG 0x10 " + std::to_string(i) + " WRITE_SHORT 0x20 7\n";
  tp2 += "  COMPILE ~mod/d~ ~mod/baf~\n";
  write(dir + "/mod/mod.tp2", tp2);
  for (int i = 0; i < n / 25; ++i) {
    std::string k = std::to_string(i);
    write(dir + "/mod/d/talk" + k + ".d", "BEGIN talk" + k + "\nIF ~~ THEN BEGIN a SAY ~Hello from " + k +
                                              "~ IF ~~ THEN REPLY ~Bye " + k + "~ EXIT END\n");
    write(dir + "/mod/baf/s" + k + ".baf", "IF True() THEN RESPONSE #100 DisplayStringHead(Myself,~Line " + k +
                                               "~) SetGlobal(\"x" + k + "\",\"GLOBAL\",1) END\n");
  }
}

Install_figure measure_install(const std::string& work, int n, int pairs) {
  std::string base = work + "/install" + std::to_string(n);
  std::string pristine = base + "/pristine", game = base + "/game", out = base + "/output", copy = base + "/copy";
  fs::remove_all(base);
  write_game(pristine, n);
  write_install_mod(pristine, n);
  const std::vector<std::string> install = tarko({"--yes", "mod/mod.tp2"});
  Install_figure f;
  f.actions = n;
  const std::vector<std::string> cp = {"cp",         "-r", out + "/override", out + "/dialog.tlk", out + "/Tarko.log",
                                       out + "/mod", copy};
  std::vector<double> ours, theirs, cpu;
  for (int i = 0; i < pairs; ++i) {
    copy_folder(pristine, game);
    Run a = run(install, game);
    if (!a.ok()) return f;
    if (i == 0) {  // the first output is checked, and is what cp copies
      if (files_in(game + "/override") != n + 2 * (n / 25) ||
          read(game + "/Tarko.log").find("~MOD/MOD.TP2~ #0 #0") == std::string::npos)
        return f;
      fs::create_directories(out + "/mod");
      for (const char* name : {"override", "dialog.tlk", "Tarko.log", "mod/backup"})
        fs::copy(game + "/" + name, out + "/" + name, fs::copy_options::recursive);
      for (const auto& e : fs::recursive_directory_iterator(out))
        if (e.is_regular_file()) f.megabytes += static_cast<double>(e.file_size()) / 1e6;
    }
    fs::remove_all(copy);
    fs::create_directories(copy);
    Run b = run(cp, base);
    if (!b.ok()) return f;
    ours.push_back(a.seconds);
    cpu.push_back(a.cpu);
    theirs.push_back(b.seconds);
  }
  f.tarko = median(ours);
  f.cp = median(theirs);
  f.cpu = median(cpu);
  f.ok = true;
  return f;
}

// ---------------------------------------------------------------------------
// Uninstalling

constexpr int components = 50;

struct Uninstall_figure {
  int files = 0;  // per component
  double seconds = 0;
  double cpu = 0;
  bool ok = false;
  int touched() const { return (components + components - 1) * files; }  // removed, then 49 written again
};

Uninstall_figure measure_uninstall(const std::string& work, int files, int runs) {
  std::string base = work + "/uninstall" + std::to_string(files);
  std::string installed = base + "/installed", game = base + "/game";
  fs::remove_all(base);
  write_game(installed, components * files);
  std::string tp2 = "BACKUP ~mod/backup~ AUTHOR ~bench~\n";
  for (int c = 0; c < components; ++c) {
    tp2 += "BEGIN ~Component " + std::to_string(c) + "~\n";
    for (int k = 0; k < files; ++k)
      tp2 += "  COPY_EXISTING ~" + item_name(c * files + k) + ".ITM~ ~override~ WRITE_LONG 0x10 " + std::to_string(c) +
             "\n";
  }
  write(installed + "/mod/mod.tp2", tp2);
  Uninstall_figure f;
  f.files = files;
  if (!run(tarko({"--yes", "mod/mod.tp2"}), installed).ok()) return f;
  // At the batch question each component is asked about: the first is
  // uninstalled, the others left as they are.
  std::string answers = "a\nu\n";
  for (int c = 1; c < components; ++c) answers += "n\n";
  std::string input = base + "/answers.txt";
  write(input, answers);
  const std::vector<std::string> uninstall = tarko({"mod/mod.tp2"});
  std::vector<double> times, cpu;
  for (int i = 0; i < runs; ++i) {
    copy_folder(installed, game);
    Run r = run(uninstall, game, input);
    if (!r.ok()) return f;
    if (i == 0) {  // the first result is checked
      std::string log = read(game + "/Tarko.log");
      if (log.find("Uninstalled: ~MOD/MOD.TP2~ #0 #0") == std::string::npos ||
          log.find("~MOD/MOD.TP2~ #0 #49") == std::string::npos ||
          files_in(game + "/override") != (components - 1) * files)
        return f;
    }
    times.push_back(r.seconds);
    cpu.push_back(r.cpu);
  }
  f.seconds = median(times);
  f.cpu = median(cpu);
  f.ok = true;
  return f;
}

std::string default_program(const char* argv0) {
#ifdef TARKO_BIN_PATH
  (void)argv0;
  return TARKO_BIN_PATH;
#else
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) self = fs::absolute(argv0);
  return (self.parent_path().parent_path() / "tarko").string();
#endif
}

}  // namespace

int main(int argc, char** argv) {
  std::string work = fs::absolute(argc > 1 ? argv[1] : "bench-install-work").string();
  tarko_program = argc > 2 && *argv[2] ? fs::absolute(argv[2]).string() : default_program(argv[0]);
  std::string only = argc > 3 ? argv[3] : "";
  fs::create_directories(work);
  int status = 0;

  if (only.empty() || only == "install") {
    std::printf(
        "Installing one component: N COPY_EXISTING from a compressed archive with SAY and WRITE, N/25 D and "
        "N/25 BAF files; whole tarko processes against cp of the same output bytes, alternating, medians\n");
    std::printf("%8s %12s %12s %10s %9s %8s\n", "N", "tarko (s)", "its CPU (s)", "cp (s)", "ratio", "MB");
    std::vector<Install_figure> figures;
    for (int n : {500, 5000}) {
      Install_figure f = measure_install(work, n, 3);
      if (!f.ok) {
        std::printf("%8d  the run failed or its output is wrong\n", n);
        status = 1;
        continue;
      }
      figures.push_back(f);
      std::printf("%8d %12.3f %12.3f %10.4f %8.1fx %8.2f\n", f.actions, f.tarko, f.cpu, f.cp, f.tarko / f.cp,
                  f.megabytes);
    }
    if (figures.size() == 2)
      std::printf("  growth 500 -> 5,000: tarko %.1f, its CPU %.1f, cp %.1f (linear is about 10)\n",
                  figures[1].tarko / figures[0].tarko, figures[1].cpu / figures[0].cpu, figures[1].cp / figures[0].cp);
  }

  if (only.empty() || only == "uninstall") {
    std::printf(
        "\nUninstalling the first of 50 components of F files each (49 removed and installed again), "
        "medians of 3 whole processes\n");
    std::printf("%8s %14s %10s %12s %12s\n", "F", "files touched", "time (s)", "its CPU (s)", "ms per file");
    std::vector<Uninstall_figure> figures;
    for (int files : {5, 50}) {
      Uninstall_figure f = measure_uninstall(work, files, 3);
      if (!f.ok) {
        std::printf("%8d  the run failed or its result is wrong\n", files);
        status = 1;
        continue;
      }
      figures.push_back(f);
      std::printf("%8d %14d %10.3f %12.3f %12.3f\n", f.files, f.touched(), f.seconds, f.cpu,
                  1000 * f.seconds / f.touched());
    }
    if (figures.size() == 2)
      std::printf("  growth F=5 -> F=50: time %.1f, CPU %.1f for 10 times the files touched (linear is about 10)\n",
                  figures[1].seconds / figures[0].seconds, figures[1].cpu / figures[0].cpu);
  }
  fs::remove_all(work + "/install500");
  fs::remove_all(work + "/install5000");
  fs::remove_all(work + "/uninstall5");
  fs::remove_all(work + "/uninstall50");
  return status;
}
