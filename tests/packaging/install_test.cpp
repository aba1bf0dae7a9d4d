// The installed program: cmake --install into a staging folder (DESTDIR), the
// installed tarko, its rendered manual page and its bash completion.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>

#include "driver/arg.h"
#include "driver/main.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace TestSupport;

namespace {

// The fixture installs the build once into a private staging root, and the tests share that folder
// and the install command's result through static members. Each test then looks at the installed
// tree or runs shell commands against it, and compares what comes back with a reference: the
// option and file kind tables linked into this test, the expected usage text, the README or a
// literal list. Command output goes to files in a scratch folder and is read back into strings, so
// a result outlives its scratch folder.
const std::string prefix = "/usr/local";

// An exit_code of -1 means that no normal exit was seen.
struct Shell_result {
  int exit_code = -1;
  std::string out, err;
};

// Quotes a word for sh: a single quote closes the quoted stretch, adds an escaped quote and opens
// a new one, so a'b becomes 'a'\''b'. An empty word becomes '', which still counts as an argument;
// the completion cases that end in an empty word need that.
std::string sh_word(const std::string& word) {
  std::string q = "'";
  for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs a command line of /bin/sh, its output kept apart in files of scratch.
Shell_result shell(const std::string& command, const TempDir& scratch) {
  std::string out = scratch / "out", err = scratch / "err";
  // The redirections bind to the last command of the line, so in a chain joined with && only that
  // command's output is captured.
  int status = std::system((command + " >" + sh_word(out) + " 2>" + sh_word(err)).c_str());
  Shell_result r;
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = read_file(out);
  r.err = read_file(err);
  return r;
}

// Blank lines inside the text are kept, but a final newline adds no empty line: "a\n\nb\n" gives
// "a", "" and "b".
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string first_word(const std::string& line) {
  std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos) return "";
  return line.substr(start, line.find_first_of(" \t", start) - start);
}

// Leading blanks are dropped because nothing is in out yet, and a run of blanks adds one space: "
// -a \t b " gives "-a b". Texts laid out in different columns or line breaks can then be compared.
std::string collapsed(const std::string& text) {
  std::string out;
  for (char c : text) {
    bool blank = c == ' ' || c == '\t' || c == '\n';
    if (!blank)
      out += c;
    else if (!out.empty() && out.back() != ' ')
      out += ' ';
  }
  // Runs are already single spaces here, so removing one character is enough.
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// One staging folder for the whole suite: installing is the expensive step.
class Installed : public ::testing::Test {
 protected:
  // DESTDIR is put in front of the prefix, so files land in the staging folder under usr/local and
  // the machine's own /usr/local is untouched. The result is only stored here; SetUp checks it.
  static void SetUpTestSuite() {
    stage = std::make_unique<TempDir>();
    TempDir scratch;
    install = shell("DESTDIR=" + sh_word(stage->path()) + " " + sh_word(TARKO_CMAKE_COMMAND) + " --install " +
                        sh_word(TARKO_BUILD_DIR) + " --prefix " + prefix,
                    scratch);
  }
  static void TearDownTestSuite() { stage.reset(); }

  // A fatal failure in SetUp keeps the test body from running, so a broken install shows up with
  // the installer's output and not as a puzzling missing file.
  void SetUp() override { ASSERT_EQ(install.exit_code, 0) << install.out << install.err; }

  static std::string installed(const std::string& path) { return stage->path() + prefix + "/" + path; }

  // The manual page as man renders it for a wide terminal, in plain ASCII.
  static Shell_result rendered_page(const std::string& extra) {
    TempDir scratch;
    // The width is fixed because the tests find headings and options by their columns and want
    // long lines unbroken. Unsetting MAN_KEEP_FORMATTING keeps bold and underline codes out of the
    // captured text, and cat replaces the pager. extra goes in unquoted, so it may hold several
    // options.
    return shell("env -u MAN_KEEP_FORMATTING MANWIDTH=200 man -P cat " + extra + " -l " +
                     sh_word(installed("share/man/man1/tarko.1")),
                 scratch);
  }

  // What the completion offers for the words (the last is the one being
  // completed), in folder cwd.
  static std::vector<std::string> offered(const std::string& cwd, const std::vector<std::string>& words) {
    // Plays the part of the shell's completion call: $1 is the completion file and $2 the folder,
    // and after the shift only the words remain. COMP_CWORD is the index of the last one, so
    // tarko, --out and an empty word give 2.
    std::string script =
        "source \"$1\" && cd \"$2\" && shift 2 && COMP_WORDS=(\"$@\") && COMP_CWORD=$(($# - 1)) && _tarko && "
        "printf '%s\\n' \"${COMPREPLY[@]}\"";
    // The second bash fills $0, so the completion file becomes $1.
    std::string command = "bash -c " + sh_word(script) + " bash " +
                          sh_word(installed("share/bash-completion/completions/tarko")) + " " + sh_word(cwd);
    for (const std::string& w : words) command += " " + sh_word(w);
    TempDir scratch;
    Shell_result r = shell(command, scratch);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<std::string> got;
    // printf writes one empty line when COMPREPLY is empty; dropping blank lines turns that into
    // an empty list.
    for (const std::string& line : lines_of(r.out))
      if (!line.empty()) got.push_back(line);
    std::sort(got.begin(), got.end());
    return got;
  }

  static std::unique_ptr<TempDir> stage;
  static Shell_result install;
};

std::unique_ptr<TempDir> Installed::stage;
Shell_result Installed::install;

// The walk starts at the staging root, not at the prefix, so a stray file anywhere in it fails the
// test.
TEST_F(Installed, OnlyTheProgramItsPageAndItsCompletion) {
  std::set<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(stage->path()))
    if (!e.is_directory()) files.insert(fs::relative(e.path(), stage->path()).string());
  std::set<std::string> want = {"usr/local/bin/tarko", "usr/local/share/man/man1/tarko.1",
                                "usr/local/share/bash-completion/completions/tarko"};
  EXPECT_EQ(files, want);
  struct stat st;
  ASSERT_EQ(::stat(installed("bin/tarko").c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IXUSR);
}

TEST_F(Installed, HelpIsTheBuildsHelp) {
  TempDir work;
  RunResult built = run_tarko(work.path(), {"--help"});
  TempDir scratch;
  // Both runs use the same folder, and the help is expected on standard error. Input from
  // /dev/null gives end of file at once, so the program cannot wait for a key.
  Shell_result ran = shell(
      "cd " + sh_word(work.path()) + " && TERM=xterm " + sh_word(installed("bin/tarko")) + " --help </dev/null",
      scratch);
  EXPECT_EQ(ran.exit_code, 0);
  EXPECT_EQ(built.exit_code, 0);
  EXPECT_EQ(ran.err, built.err);
  EXPECT_EQ(ran.err, read_file(std::string(TARKO_SOURCE_DIR) + "/tests/e2e/cases/usage.txt"));
}

TEST_F(Installed, PageRendersWithoutWarnings) {
  // With --warnings man passes on the formatter's complaints on standard error, which must
  // therefore be empty.
  Shell_result r = rendered_page("--warnings");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("TARKO(1)"), std::string::npos);
}

// The OPTIONS section holds the usage listing: the same headings and options
// in the same order, each option with its argument and help text.
TEST_F(Installed, PageHoldsTheUsageListing) {
  // ASCII output keeps option dashes as plain "-", which the searches below rely on.
  Shell_result page = rendered_page("--warnings -E ascii");
  ASSERT_EQ(page.exit_code, 0) << page.err;
  std::vector<std::string> lines = lines_of(page.out);
  auto begin = std::find(lines.begin(), lines.end(), "OPTIONS");
  // Starting from begin makes a missing OPTIONS heading harmless here: the search is then empty
  // and the assertions report it.
  auto end = std::find(begin, lines.end(), "ENVIRONMENT");
  ASSERT_NE(begin, lines.end());
  ASSERT_NE(end, lines.end());
  // Headings stand at an indent of 3, option names at 7, help texts further in.
  std::vector<std::string> shown;
  // Builds one string per entry: "# " and the text for a heading, or the option line with its
  // later help lines joined on. Lines before the first option, or between a heading and its first
  // option, are skipped because the last entry does not start with "-".
  for (auto it = begin + 1; it != end; ++it) {
    if (it->rfind("   ", 0) == 0 && it->size() > 3 && (*it)[3] != ' ')
      shown.push_back("# " + collapsed(*it));
    else if (it->rfind("       -", 0) == 0)
      shown.push_back(collapsed(*it));
    else if (!shown.empty() && shown.back()[0] == '-' && !collapsed(*it).empty())
      shown.back() += " " + collapsed(*it);
  }

  std::vector<std::string> listed;
  // Brings the usage text into the same form: a line "X:" becomes "# X", and an option line must
  // hold its whole help text.
  for (const std::string& line : lines_of(read_file(std::string(TARKO_SOURCE_DIR) + "/tests/e2e/cases/usage.txt"))) {
    if (line.rfind("  -", 0) == 0)
      listed.push_back(collapsed(line));
    else if (line.size() > 1 && line.back() == ':' && line.find("usage:") != 0)
      listed.push_back("# " + line.substr(0, line.size() - 1));
  }
  EXPECT_EQ(shown, listed);

  std::set<std::string> names;
  for (const std::string& entry : shown) names.insert(first_word(entry));
  for (const Arg::Entry& e : Main::option_table()) {
    if (e.name.empty()) continue;  // a heading
    EXPECT_TRUE(names.count(e.name)) << e.name << " is not in the manual page";
  }
  EXPECT_TRUE(names.count("--help"));
}

// DESCRIPTION lists the file kinds by extension; the page has every section.
TEST_F(Installed, PageNamesEveryFileKindAndSection) {
  Shell_result page = rendered_page("-E ascii");
  std::vector<std::string> lines = lines_of(page.out);
  // begin needs no check of its own: without DESCRIPTION the search for OPTIONS also ends at
  // lines.end().
  auto begin = std::find(lines.begin(), lines.end(), "DESCRIPTION");
  auto end = std::find(begin, lines.end(), "OPTIONS");
  ASSERT_NE(end, lines.end());
  std::set<std::string> shown, want;
  for (auto it = begin; it != end; ++it)
    if (it->rfind("       .", 0) == 0) {
      // The tag runs from column 7 to the first three spaces, or to the end of the line if there
      // are none.
      std::string tag = it->substr(7, it->find("   ", 7) - 7);
      // Splits the tag at ", ": for ".d, .baf" it takes ".d", moves at to 4, takes ".baf" and
      // stops.
      for (std::size_t at = 0; at != std::string::npos;) {
        std::size_t comma = tag.find(", ", at);
        shown.insert(tag.substr(at, comma - at));
        at = comma == std::string::npos ? comma : comma + 2;
      }
    }
  for (const Main::File_kind& kind : Main::file_kinds())
    for (std::string ext : kind.extensions) {
      // The loop works on a copy of ext, so the shared table keeps its case.
      for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      want.insert("." + ext);
    }
  EXPECT_EQ(shown, want);
  for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "FILES", "EXIT STATUS", "EXAMPLES"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), section), lines.end()) << section;
}

// EXAMPLES is the README's tour: every command of it, in its order.
TEST_F(Installed, PageExamplesAreTheReadmeTour) {
  std::vector<std::string> tour;
  bool in_tour = false;
  for (const std::string& line : lines_of(read_file(std::string(TARKO_SOURCE_DIR) + "/README.md"))) {
    if (line.rfind("## ", 0) == 0) in_tour = line == "## A short tour";
    // The command is cut at the first double space after the indent, so a remark set off in the
    // README is not compared.
    if (in_tour && line.rfind("    tarko ", 0) == 0) tour.push_back(collapsed(line.substr(0, line.find("  ", 4))));
  }
  // If the README heading were renamed the tour would be empty; this stops the test with a clear
  // cause.
  ASSERT_GT(tour.size(), 10u);
  Shell_result page = rendered_page("-E ascii");
  std::vector<std::string> lines = lines_of(page.out);
  std::vector<std::string> shown;
  for (auto it = std::find(lines.begin(), lines.end(), "EXAMPLES"); it != lines.end(); ++it)
    if (it->rfind("       tarko ", 0) == 0) shown.push_back(collapsed(*it));
  EXPECT_EQ(shown, tour);
}

TEST_F(Installed, CompletionOffersOptionsAndFiles) {
  // The names mix upper and lower case, other extensions, no extension and a folder, so each
  // filter has something to leave out. Extensions match in any case but the typed start does not:
  // "m" offers mod.tp2 and not MOD2.TP2.
  TempDir game;
  for (const char* f : {"mod.tp2", "MOD2.TP2", "a.d", "b.BAF", "readme.txt", "noext"}) write_file(game / f, "x");
  fs::create_directory(game / "sub");
  using Words = std::vector<std::string>;
  struct Case {
    Words words;
    Words offered;
  } cases[] = {
      {{"tarko", "--biff-g"}, {"--biff-get", "--biff-get-rest"}},
      {{"tarko", "--noh"}, {"--noheader"}},
      {{"tarko", "-h"}, {"-help"}},
      // No option before: folders and the files sorted by extension, in any case.
      {{"tarko", ""}, {"MOD2.TP2", "a.d", "b.BAF", "mod.tp2", "sub"}},
      {{"tarko", "--yes", "m"}, {"mod.tp2"}},
      // After an option that takes a folder, a file, a number or a text.
      {{"tarko", "--out", ""}, {"sub"}},
      {{"tarko", "--log", ""}, {"MOD2.TP2", "a.d", "b.BAF", "mod.tp2", "noext", "readme.txt", "sub"}},
      {{"tarko", "--string", ""}, {}},
      {{"tarko", "--biff-get", ""}, {}},
      {{"tarko", "--traify#", ""}, {}},
      // Every word after --biff-get-rest is a resource name.
      {{"tarko", "--biff-get-rest", "AR0100", ""}, {}},
      {{"tarko", "--biff-get-rest", "--l"}, {}},
  };
  for (const Case& c : cases) {
    Words want = c.offered;
    std::sort(want.begin(), want.end());
    std::string shown;
    for (const std::string& w : c.words) shown += "[" + w + "]";
    EXPECT_EQ(offered(game.path(), c.words), want) << shown;
  }
}

// offered calls _tarko directly, so this test alone checks that sourcing the file ties the
// function to the command.
TEST_F(Installed, CompletionIsForTarko) {
  TempDir scratch;
  Shell_result r = shell("bash -c " + sh_word("source \"$1\" && complete -p tarko") + " bash " +
                             sh_word(installed("share/bash-completion/completions/tarko")),
                         scratch);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "complete -F _tarko tarko\n");
}

}  // namespace
