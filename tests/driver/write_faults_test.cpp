// Runs whose writing fails (a file-size limit, a read-only folder, a writer
// failing midway) leave every file that was there byte for byte as it was, and
// no temporary file behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>

#include "dlg_fixture.h"
#include "game_fixture.h"
#include "test_support.h"

namespace fs = std::filesystem;
using TestSupport::TempDir;

namespace {

// The demo game with a string table of some 20,000 bytes, a dialogue in
// override, and a folder of loose files to pack.
void write_test_game(const std::string& dir) {
  Fixture::Game g = Fixture::demo_game();
  // These entries take the string table past the 8192-byte limit set below, so saving it fails for
  // its size.
  for (int i = 0; i < 400; ++i) g.dialog.push_back(Fixture::text_entry("Text number " + std::to_string(i)));
  Fixture::DlgFile guard;
  Fixture::DlgTransition bye;
  bye.flags = 0x9;  // with a text, ends the dialogue
  bye.reply = 5;
  guard.states = {{2, -1, {bye}}};
  g.files.push_back({"override/GUARD.DLG", Fixture::dlg(guard)});
  // Each item fits under the 8192-byte limit by itself; only an archive holding both, at 12000
  // bytes and more, goes beyond it.
  g.files.push_back({"pk/BIG1.ITM", std::string(6000, 'a')});
  g.files.push_back({"pk/BIG2.ITM", std::string(6000, 'b')});
  // Older files stand at names that runs may write to, so a replaced or cut-off one shows up as
  // changed bytes.
  g.files.push_back({"GUARD.D", "// an older decompilation\n"});
  g.files.push_back({"out.txt", "an older listing\n"});
  // State a copies its transitions from itself, so they can never be resolved and the compilation
  // fails as it saves over the existing GUARD.DLG.
  g.files.push_back({"guard.d", "BEGIN GUARD IF ~~ THEN BEGIN a SAY ~x~ COPY_TRANS GUARD a END\n"});
  Fixture::write_game(dir, g);
  fs::create_directory(dir + "/GUARD.TRA");  // a folder where the TRA file would go
  fs::create_directory(dir + "/out");
}

using Picture = std::vector<std::pair<std::string, std::string>>;

// Every file of before is in after with the same bytes; after holds nothing
// else but the allowed new names, and no temporary file.
void expect_untouched(const Picture& before, const Picture& after, const std::vector<std::string>& allowed,
                      const std::string& what) {
  std::map<std::string, std::string> now(after.begin(), after.end());
  for (const auto& [name, bytes] : before) {
    auto it = now.find(name);
    if (it == now.end()) {
      ADD_FAILURE() << what << ": " << name << " is gone";
      continue;
    }
    // Comparing inside EXPECT_TRUE keeps the raw file bytes out of the failure message.
    EXPECT_TRUE(it->second == bytes) << what << ": " << name << " changed";
    // Files accounted for are taken out, so what remains in the map afterwards is exactly what the
    // run added.
    now.erase(it);
  }
  for (const auto& [name, bytes] : now) {
    EXPECT_EQ(name.find(".tarko-"), std::string::npos) << what << ": temporary file " << name << " left behind";
    EXPECT_NE(std::find(allowed.begin(), allowed.end(), name), allowed.end()) << what << ": " << name << " written";
  }
}

// Only folders change mode. Without write permission on a folder no entry in it can be created,
// renamed or removed, while 0555 still lets the walk and the run read everything.
void make_read_only(const std::string& dir) {
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_directory()) ::chmod(e.path().c_str(), 0555);
  ::chmod(dir.c_str(), 0555);
}

void make_writable(const std::string& dir) {
  ::chmod(dir.c_str(), 0755);
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_directory()) ::chmod(e.path().c_str(), 0755);
}

}  // namespace

TEST(WriteFaults, FailedWritesLeaveTheGameFolderAsItWas) {
  // The first value is the file-size limit in bytes. The second, honour_permissions, also makes
  // the loop below take write permission from the game's folders.
  const TestSupport::Limits size_limit{8192, false}, read_only{-1, true}, none{};
  struct Case {
    const char* what;
    std::vector<std::string> args;
    TestSupport::Limits limits;
    std::string expected_in_output;
    // New files a case may leave behind. No case names one, so any new file is a failure.
    std::vector<std::string> allowed_new = {};
  } cases[] = {
      {"string table beyond the file-size limit",
       {"--strapp", "A new text", "--tlkout", "dialog.tlk"},
       size_limit,
       "dialog.tlk: File too large"},
      {"string table in a read-only folder",
       {"--strapp", "A new text", "--tlkout", "dialog.tlk"},
       read_only,
       "ERROR: The file [dialog.tlk] cannot be written to."},
      {"D compilation failing while saving",
       {"guard.d", "--out", "override"},
       none,
       "ERROR: problem saving [override/GUARD.DLG]: Failure(\"unresolved COPY_TRANS\")"},
      {"DLG into a read-only folder", {"GUARD.DLG", "--out", "override"}, read_only, "Permission denied"},
      {"text output of a run that fails",
       {"--list-files", "--textout", "out.txt", "missing.d"},
       none,
       "missing.d: No such file or directory"},
      {"TRA file that cannot be written", {"GUARD.DLG", "--trans"}, none, "GUARD.TRA: Is a directory"},
      {"extracted resource beyond the file-size limit",
       {"--biff-get", "AR0100.TIS", "--out", "out"},
       size_limit,
       "[AR0100.TIS] --biff-get error: Sys_error(\"out/AR0100.TIS: File too large\")"},
      {"extracted resource into a read-only folder",
       {"--biff-get", "SWORD01.ITM", "--out", "out"},
       read_only,
       "[SWORD01.ITM] --biff-get error: Sys_error(\"out/SWORD01.ITM: Permission denied\")"},
      {"archive beyond the file-size limit", {"--make-biff", "pk"}, size_limit, "File too large"},
      {"archive into a read-only folder", {"--make-biff", "pk"}, read_only, "Permission denied"},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh game, so nothing left by one run can affect the next.
    TempDir dir;
    std::string game = dir / "game";
    write_test_game(game);
    if (c.limits.honour_permissions) make_read_only(game);
    // The picture is taken after the setup and just before the run, so any difference comes from
    // the run itself.
    Picture before = TestSupport::folder_picture(game);
    TestSupport::RunResult r = TestSupport::run_tarko_limited(game, c.args, c.limits);
    // Exit code 125 is taken to mean that the limits could not be applied. GTEST_SKIP returns from
    // the test, so the remaining cases are not tried either.
    if (r.exit_code == 125) {
      GTEST_SKIP() << "the limits cannot be had here";
    }
    // Write permission comes back before the checks, since files in a read-only folder could not
    // be deleted when the temporary folder is cleared away.
    make_writable(game);
    EXPECT_EQ(r.exit_code, 1) << c.what << "\n" << r.out << r.err;
    EXPECT_NE(r.out.find(c.expected_in_output), std::string::npos) << c.what << "\n" << r.out;
    expect_untouched(before, TestSupport::folder_picture(game), c.allowed_new, c.what);
  }
}
