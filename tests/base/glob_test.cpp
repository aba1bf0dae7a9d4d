// Wildcard expansion of file patterns: the order, recursion, and patterns that
// climb out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/arch_glob.h"
#include "base/arch_process.h"
#include "base/error.h"
#include "test_support.h"

namespace {

using TestSupport::TempDir;

// Matches are kept in the order of the callbacks and never sorted, since order is part of what the
// tests check.
std::vector<std::string> globbed(const std::string& pattern) {
  std::vector<std::string> out;
  Arch::glob(pattern, [&](const std::string& match) { out.push_back(match); });
  return out;
}

// mods/ with files of both letter cases, a hidden file, a file without an
// extension, a folder whose name matches *.itm, and nested folders.
class Glob : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* f : {"mods/b.itm", "mods/a.itm", "mods/C.ITM", "mods/x.spl", "mods/README", "mods/.hidden",
                          "mods/sub.itm/deep.itm", "mods/sub2/z.itm", "mods/sub2/inner/q.itm", "mods/sub2/inner/r.spl"})
      TestSupport::write_file(dir / f, "x");
  }
  std::string at(const std::string& relative) const { return dir.path() + "/" + relative; }
  std::vector<std::string> at_all(const std::vector<std::string>& relative) const {
    std::vector<std::string> out;
    for (const auto& r : relative) out.push_back(at(r));
    return out;
  }
  TempDir dir;
};

TEST_F(Glob, ExpandsTheLastComponentToFilesInByteOrder) {
  struct Case {
    std::string pattern;
    std::vector<std::string> expected;
  };
  // Literal components come back as the pattern spells them, and those with wildcards as the disk
  // does: MODS\*.ITM gives MODS\C.ITM. "C" sorts before "a" by byte value. "*.*" also takes names
  // without a dot, while "*." takes only those.
  const std::vector<Case> cases = {
      {"mods\\*.itm", {"mods\\C.ITM", "mods\\a.itm", "mods\\b.itm"}},  // never the folder sub.itm
      {"mods/*.itm", {"mods/C.ITM", "mods/a.itm", "mods/b.itm"}},
      {"MODS\\*.ITM", {"MODS\\C.ITM", "MODS\\a.itm", "MODS\\b.itm"}},  // folder of another case on disk
      {"mods\\?.itm", {"mods\\C.ITM", "mods\\a.itm", "mods\\b.itm"}},
      {"mods\\*.*", {"mods\\.hidden", "mods\\C.ITM", "mods\\README", "mods\\a.itm", "mods\\b.itm", "mods\\x.spl"}},
      {"mods\\*.", {"mods\\README"}},
      {"mods\\.*", {"mods\\.hidden"}},  // no "." or ".."
      {"mods\\*.bam", {}},
      {"nothere\\*.itm", {}},
      {"mods\\*\\*.itm", {"mods\\sub.itm\\deep.itm", "mods\\sub2\\z.itm"}},
      {"m*\\A.ITM", {"mods\\A.ITM"}},
      {"m*\\none.itm", {}},  // a name reached through a wildcard must exist
  };
  for (const Case& c : cases) EXPECT_EQ(globbed(at(c.pattern)), at_all(c.expected)) << c.pattern;
}

// Without a wildcard the pattern is its own single match even if no such file exists, so the
// caller gets to handle the missing name.
TEST_F(Glob, PatternWithoutWildcardsIsPassedThrough) {
  EXPECT_EQ(globbed(at("mods\\missing.itm")), std::vector<std::string>{at("mods\\missing.itm")});
  EXPECT_EQ(globbed("no\\such\\file.itm"), std::vector<std::string>{"no\\such\\file.itm"});
}

// The marker also stands for zero levels, so the files of mods itself come first, then each
// subfolder in byte order, its own files before deeper ones. The folder sub.itm is entered though
// never listed.
TEST_F(Glob, RecursionMarkerDescendsDepthFirst) {
  EXPECT_EQ(globbed(at("mods\\**\\*.itm")),
            at_all({"mods\\C.ITM", "mods\\a.itm", "mods\\b.itm", "mods\\sub.itm\\deep.itm", "mods\\sub2\\z.itm",
                    "mods\\sub2\\inner\\q.itm"}));
  EXPECT_EQ(globbed(at("mods/**/*.spl")), at_all({"mods/x.spl", "mods/sub2/inner/r.spl"}));
  // at the end it stands for "*"
  EXPECT_EQ(globbed(at("mods\\sub2\\**")), at_all({"mods\\sub2\\z.itm"}));
  // A relative pattern gives relative matches, so nothing may be put before "mods".
  TestSupport::ChangeDir here(dir.path());
  EXPECT_EQ(globbed("**\\q.itm"), std::vector<std::string>{"mods\\sub2\\inner\\q.itm"});
  // markers in a row, or with "." or an empty component between, stand for the levels of one
  // marker: each file once
  for (const char* pattern : {"mods\\**\\**\\*.spl", "mods\\**\\.\\**\\**\\*.spl", "mods\\**\\\\**/\\**\\*.spl"})
    EXPECT_EQ(globbed(pattern), (std::vector<std::string>{"mods\\x.spl", "mods\\sub2\\inner\\r.spl"})) << pattern;
}

// Files a caller has not yet written (by folder, in upper case) and files of
// the disk it counts as gone (paths in upper case), as the installer's
// staged files are.
struct Staged {
  std::map<std::string, std::vector<std::string>> added;
  std::set<std::string> removed;
};

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

TEST_F(Glob, OverlayFilesAreMatchedAsTheDisksAre) {
  struct Case {
    std::string pattern;
    Staged staged;
    std::vector<std::string> expected;
  };
  const std::string mods = upper(at("mods\\"));
  const std::string sub2 = upper(at("mods\\sub2\\"));
  const std::vector<Case> cases = {
      // new names merged into byte order
      {"mods\\*.itm",
       {{{mods, {"d.itm", "B0.itm", "aa.itm", "new.spl"}}}, {}},
       {"mods\\B0.itm", "mods\\C.ITM", "mods\\a.itm", "mods\\aa.itm", "mods\\b.itm", "mods\\d.itm"}},
      {"mods\\*.ITM", {{{mods, {"d.itm"}}}, {}}, {"mods\\C.ITM", "mods\\a.itm", "mods\\b.itm", "mods\\d.itm"}},
      // a replaced file, in its own or another letter case, is listed once
      {"mods\\*.itm",
       {{{mods, {"a.itm", "A.ITM", "c.itm", "d.itm", "d.itm"}}}, {}},
       {"mods\\C.ITM", "mods\\a.itm", "mods\\b.itm", "mods\\d.itm"}},
      // removed files, named in any case, are not
      {"mods\\*.itm", {{}, {upper(at("mods\\b.itm")), upper(at("mods\\c.itm"))}}, {"mods\\a.itm"}},
      {"mods\\*.itm", {{{mods, {"b.itm"}}}, {upper(at("mods\\a.itm"))}}, {"mods\\C.ITM", "mods\\b.itm"}},
      // in deeper folders, through wildcards and the recursion marker
      {"mods\\*\\*.itm",
       {{{sub2, {"n.itm"}}}, {upper(at("mods\\sub2\\z.itm"))}},
       {"mods\\sub.itm\\deep.itm", "mods\\sub2\\n.itm"}},
      {"mods\\**\\n.itm", {{{sub2, {"N.ITM"}}}, {}}, {"mods\\sub2\\n.itm"}},
      {"m*\\d.itm", {{{mods, {"d.itm"}}}, {}}, {"mods\\d.itm"}},
      {"m*\\a.itm", {{}, {upper(at("mods\\a.itm"))}}, {}},
      // a folder not yet on the disk
      {"mods\\later\\*.itm", {{{upper(at("mods\\later\\")), {"l.itm"}}}, {}}, {"mods\\later\\l.itm"}},
  };
  for (const Case& c : cases) {
    Arch::Glob_overlay overlay;
    overlay.added = [&](const std::string& folder) {
      auto it = c.staged.added.find(upper(folder));
      return it == c.staged.added.end() ? std::vector<std::string>{} : it->second;
    };
    overlay.removed = [&](const std::string& path) { return c.staged.removed.count(upper(path)) > 0; };
    std::vector<std::string> out;
    Arch::glob(
        at(c.pattern), [&](const std::string& match) { out.push_back(match); }, overlay);
    EXPECT_EQ(out, at_all(c.expected)) << c.pattern;
  }
}

TEST_F(Glob, ClimbingBackAfterAWildcardIsRefused) {
  // each "*\.." would expand the folder again for every folder before it
  for (const char* pattern : {"mods\\*\\..\\*\\..\\*.spl", "mods\\**\\..\\x.spl", "m*/../*.spl"})
    EXPECT_THROW(globbed(at(pattern)), Util::Failure) << pattern;
  // A ".." before the first wildcard is allowed, as it climbs from one known folder, and it stays
  // in the result.
  EXPECT_EQ(globbed(at("mods\\sub2\\..\\*.spl")), at_all({"mods\\sub2\\..\\x.spl"}));
}

TEST(GlobLoops, LinkBackUpIsNotFollowedForever) {
  TempDir dir;
  TestSupport::write_file(dir / "loop/a.itm", "x");
  TestSupport::write_file(dir / "loop/d/b.itm", "x");
  ASSERT_EQ(::symlink("..", (dir / "loop/d/back").c_str()), 0);
  EXPECT_EQ(globbed(dir / "loop\\**\\*.itm"), (std::vector<std::string>{dir / "loop\\a.itm", dir / "loop\\d\\b.itm"}));
}

TEST(GlobLimits, LongPathsWorkUpToThePlatformLimit) {
  TempDir dir;
  // Each step adds 201 characters, a slash and a 200-letter folder name, while 7 are held back for
  // "/f.itm" and one to spare.
  std::string chain;
  while (dir.path().size() + chain.size() + 201 + 7 < PATH_MAX - 1) chain += "/" + std::string(200, 'd');
  ASSERT_GT(chain.size(), 3000u);
  TestSupport::write_file(dir.path() + chain + "/f.itm", "x");
  // The "*" in the failing pattern below needs a folder to match, or the overlong path would never
  // be built.
  std::filesystem::create_directories(dir.path() + chain + "/sub");
  std::string found = dir.path() + chain + "\\f.itm";
  ASSERT_LT(found.size(), static_cast<std::size_t>(PATH_MAX));
  EXPECT_EQ(globbed(dir.path() + chain + "\\*.itm"), std::vector<std::string>{found});

  // one level further would pass the limit: the expansion fails, nothing ends the program
  try {
    globbed(dir.path() + chain + "\\*\\" + std::string(300, 'y') + "\\*.itm");
    ADD_FAILURE() << "no failure";
  } catch (const Util::Failure& e) {
    // rfind from position 0 tests for the beginning of the message only.
    EXPECT_EQ(e.message().rfind("Path too long", 0), 0u) << e.message();
  }
  EXPECT_THROW(globbed(std::string(PATH_MAX, 'p') + "\\*.itm"), Util::Failure);
}

TEST(GlobMatch, WildcardsIgnoreLetterCase) {
  struct Case {
    const char* component;
    const char* name;
    bool matches;
  };
  const std::vector<Case> cases = {
      {"*.itm", "SWORD.ITM", true},
      {"s?ord.*", "sWord.itm", true},
      {"*", "x", true},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},
      {"?", "ab", false},
      {"*.*", "README", true},
      {"*.", "README", true},
      {"*.", "a.b", false},
      {"*.itm", "a.itmx", false},
      {"**", "abc", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Arch::wildcard_match(c.component, c.name), c.matches) << c.component << " " << c.name;
}

TEST(ArchText, ViewCommandOpensWithTheDesktopOpener) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"VIEW mymod\\readme.txt", "xdg-open mymod\\readme.txt"},
      {"view readme.txt", "xdg-open readme.txt"},
      {"ViEw", "xdg-open"},
      {"notepad VIEW", "notepad VIEW"},
      {"", ""},
  };
  for (const auto& [command, expected] : cases) EXPECT_EQ(Arch::view_command(command), expected) << command;
}

// The shell would take a Windows path's backslashes for escapes.
TEST(ArchText, CommandsGetThePlatformsSeparator) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a/b c/d", "a/b c/d"},
      {"xdg-open mymod\\readme.txt", "xdg-open mymod/readme.txt"},
      {"copy a\\b/c d\\\\e", "copy a/b/c d//e"},
      {"\\", "/"},
      {"", ""},
  };
  for (const auto& [command, expected] : cases) EXPECT_EQ(Arch::system_separators(command), expected) << command;
}

}  // namespace
