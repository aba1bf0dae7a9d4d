// Data-driven end-to-end cases. Each folder under cases/ is one run:
//   args        one command-line word per line (word 0 is argv0, "tarko" unless the file argv0 says otherwise)
//   argv0       a plain file name there is the program's own file in the work folder, as a setup
//               program's is: a copy of tarko is placed under that name unless files/ or setup put one
//   stdin       standard input (optional)
//   env         NAME=VALUE to set, NAME to unset, one per line (TERM=xterm unless given)
//   files/      copied into the empty work folder before the run
//   setup       shell commands run in the work folder before the run (optional); $TARKO_TOOLS
//               names the folder of the built tools (make_game DIR writes the demo game folder),
//               $TARKO_CASES this folder of cases (to share another case's files),
//               $TARKO_EXAMPLES the project's examples folder (the demo mod)
//   expect/exit, expect/stdout, expect/stderr   compared exactly when present
//   expect/files/...   each must exist in the work folder with exactly these bytes
//   expect/prefix/...  each must exist in the work folder and begin with these bytes
//   expect/contains/...  each line of it must occur in that file of the work folder
//   expect/absent      paths that must not exist after the run, one per line
//   expect/same        "A B" a line: files A and B of the work folder have the same bytes after the run
//                      (B made by setup, such as a game installed otherwise)
//   expect/stdout_has, expect/stdout_lacks   lines that must (must not) occur in standard output
// In expected texts, @USAGE@ stands for the usage listing in cases/usage.txt.
// A case whose expect/ folder checks nothing (missing, empty, or only empty
// lists and folders) or holds a name not listed above fails, so that a
// misspelled expectation is not passed over.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>

#include "test_support.h"

namespace fs = std::filesystem;
using namespace TestSupport;

namespace {

std::string cases_dir() {
  const char* d = std::getenv("TARKO_CASES");
  return d ? d : TARKO_CASES_DIR;
}

std::vector<std::string> case_names() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(cases_dir(), ec))
    if (e.is_directory()) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      out.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) out.push_back(line);
  return out;
}

std::string expand(std::string text) {
  const std::string marker = "@USAGE@";
  std::size_t at = text.find(marker);
  if (at != std::string::npos) text.replace(at, marker.size(), read_file(cases_dir() + "/usage.txt"));
  return text;
}

std::string optional_file(const fs::path& p) { return fs::exists(p) ? read_file(p.string()) : std::string(); }

// What is wrong with an expect/ folder: names the runner does not know, and
// expectations that check nothing. Empty when every entry is a check.
std::vector<std::string> expectation_problems(const fs::path& expect) {
  static const std::set<std::string> texts = {"exit", "stdout", "stderr"};  // an empty one checks for emptiness
  static const std::set<std::string> lists = {"absent", "same", "stdout_has", "stdout_lacks"};
  static const std::set<std::string> folders = {"files", "prefix", "contains"};
  std::vector<std::string> problems;
  std::error_code ec;
  if (!fs::is_directory(expect, ec)) return {"no expect/ folder: the case checks nothing"};
  bool checks = false;
  for (const auto& e : fs::directory_iterator(expect)) {
    std::string name = e.path().filename().string();
    if (texts.count(name) && e.is_regular_file()) {
      checks = true;
    } else if (lists.count(name) && e.is_regular_file()) {
      if (lines_of(read_file(e.path().string())).empty())
        problems.push_back("expect/" + name + " lists nothing");
      else
        checks = true;
    } else if (folders.count(name) && e.is_directory()) {
      bool holds_a_file = false;
      for (const auto& f : fs::recursive_directory_iterator(e.path())) {
        if (f.is_regular_file())
          holds_a_file = true;
        else if (!f.is_directory())
          problems.push_back("expect/" + fs::relative(f.path(), expect).string() + " is neither a file nor a folder");
      }
      if (holds_a_file)
        checks = true;
      else
        problems.push_back("expect/" + name + "/ holds no file");
    } else {
      problems.push_back("expect/" + name + " is not an expectation this runner knows");
    }
  }
  if (!checks && problems.empty()) problems.push_back("expect/ is empty: the case checks nothing");
  return problems;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

class E2E : public ::testing::TestWithParam<std::string> {};

TEST_P(E2E, Run) {
  fs::path dir = fs::path(cases_dir()) / GetParam();
  std::vector<std::string> problems = expectation_problems(dir / "expect");
  ASSERT_TRUE(problems.empty()) << joined(problems);
  TempDir work;
  if (fs::exists(dir / "files")) fs::copy(dir / "files", work.path(), fs::copy_options::recursive);
  if (fs::exists(dir / "setup")) {
    std::string tools = fs::path(tarko_binary()).parent_path().string();
    std::string cmd = "cd '" + work.path() + "' && TARKO_TOOLS='" + tools + "' TARKO_CASES='" + cases_dir() +
                      "' TARKO_EXAMPLES='" + TARKO_SOURCE_DIR + "/examples' sh '" + (dir / "setup").string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "setup failed";
  }
  std::vector<std::string> args = lines_of(optional_file(dir / "args"));
  std::vector<std::string> env = {"TERM=xterm"};
  for (const auto& e : lines_of(optional_file(dir / "env"))) env.push_back(e);
  std::string argv0 = fs::exists(dir / "argv0") ? lines_of(read_file((dir / "argv0").string())).at(0) : "tarko";
  fs::path own_file = fs::path(work.path()) / argv0;
  if (fs::exists(dir / "argv0") && argv0.find('/') == std::string::npos && !fs::exists(own_file)) {
    fs::copy_file(tarko_binary(), own_file);
    fs::permissions(own_file, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  }

  RunResult r = run_tarko(work.path(), args, optional_file(dir / "stdin"), env, argv0);

  fs::path expect = dir / "expect";
  if (fs::exists(expect / "exit")) {
    EXPECT_EQ(r.exit_code, std::stoi(read_file((expect / "exit").string())));
  }
  if (fs::exists(expect / "stdout")) {
    EXPECT_EQ(r.out, expand(read_file((expect / "stdout").string())));
  }
  if (fs::exists(expect / "stderr")) {
    EXPECT_EQ(r.err, expand(read_file((expect / "stderr").string())));
  }
  if (fs::exists(expect / "files")) {
    for (const auto& e : fs::recursive_directory_iterator(expect / "files")) {
      if (!e.is_regular_file()) continue;
      fs::path rel = fs::relative(e.path(), expect / "files");
      fs::path got = fs::path(work.path()) / rel;
      ASSERT_TRUE(fs::exists(got)) << rel << " was not written";
      EXPECT_EQ(read_file(got.string()), expand(read_file(e.path().string()))) << rel;
    }
  }
  if (fs::exists(expect / "prefix")) {
    for (const auto& e : fs::recursive_directory_iterator(expect / "prefix")) {
      if (!e.is_regular_file()) continue;
      fs::path rel = fs::relative(e.path(), expect / "prefix");
      fs::path got = fs::path(work.path()) / rel;
      ASSERT_TRUE(fs::exists(got)) << rel << " was not written";
      std::string want = expand(read_file(e.path().string()));
      EXPECT_EQ(read_file(got.string()).substr(0, want.size()), want) << rel;
    }
  }
  if (fs::exists(expect / "contains")) {
    for (const auto& e : fs::recursive_directory_iterator(expect / "contains")) {
      if (!e.is_regular_file()) continue;
      fs::path rel = fs::relative(e.path(), expect / "contains");
      fs::path got = fs::path(work.path()) / rel;
      ASSERT_TRUE(fs::exists(got)) << rel << " was not written";
      std::string text = read_file(got.string());
      for (const auto& line : lines_of(read_file(e.path().string())))
        EXPECT_NE(text.find(line), std::string::npos) << "missing in " << rel << ": " << line;
    }
  }
  for (const auto& line : lines_of(optional_file(expect / "stdout_has")))
    EXPECT_NE(r.out.find(line), std::string::npos) << "missing in stdout: " << line << "\n---\n" << r.out;
  for (const auto& line : lines_of(optional_file(expect / "stdout_lacks")))
    EXPECT_EQ(r.out.find(line), std::string::npos) << "unexpected in stdout: " << line << "\n---\n" << r.out;
  for (const auto& line : lines_of(optional_file(expect / "same"))) {
    std::size_t blank = line.find(' ');
    ASSERT_NE(blank, std::string::npos) << "expect/same: " << line;
    fs::path a = fs::path(work.path()) / line.substr(0, blank), b = fs::path(work.path()) / line.substr(blank + 1);
    ASSERT_TRUE(fs::exists(a) && fs::exists(b)) << "expect/same: " << line;
    EXPECT_TRUE(read_file(a.string()) == read_file(b.string())) << line << ": the files differ";
  }
  for (const auto& p : lines_of(optional_file(expect / "absent")))
    EXPECT_FALSE(fs::exists(fs::path(work.path()) / p)) << p << " should not exist";
}

// The runner's own check of the cases: an expect/ folder that would let any
// run pass is refused, one that checks something is taken.
TEST(E2ERunner, RefusesExpectationsThatCheckNothingOrAreUnknown) {
  struct Case {
    const char* what;
    std::function<void(const std::string& expect)> make;  // nothing: no expect/ folder at all
    bool accepted;
  };
  auto file = [](const char* name, const char* text) {
    return [=](const std::string& expect) { write_file(expect + "/" + name, text); };
  };
  auto folder = [](const char* name) {
    return [=](const std::string& expect) { fs::create_directories(expect + "/" + name); };
  };
  const Case cases[] = {
      {"no expect/ folder", nullptr, false},
      {"an empty expect/ folder", folder(""), false},
      {"a misspelled name", file("stdout_have", "x\n"), false},
      {"a misspelled name beside a good one",
       [&](const std::string& e) {
         file("exit", "0\n")(e);
         file("stdot", "")(e);
       },
       false},
      {"a list that lists nothing", file("stdout_has", ""), false},
      {"an empty files/ folder", folder("files"), false},
      {"files/ holding only folders", folder("files/override"), false},
      {"files written as a file", file("files", "x"), false},
      {"exit written as a folder", folder("exit"), false},
      {"an exit code", file("exit", "0\n"), true},
      {"an empty stdout, which must be empty", file("stdout", ""), true},
      {"a line that must occur", file("stdout_has", "done\n"), true},
      {"a file to compare", file("files/override/a.itm", "x"), true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string expect = dir / "expect";
    if (c.make) {
      fs::create_directories(expect);
      c.make(expect);
    }
    std::vector<std::string> problems = expectation_problems(expect);
    EXPECT_EQ(problems.empty(), c.accepted) << c.what << ":\n" << joined(problems);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, E2E, ::testing::ValuesIn(case_names()),
                         [](const ::testing::TestParamInfo<std::string>& p) {
                           std::string n = p.param;
                           for (char& c : n)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

}  // namespace
