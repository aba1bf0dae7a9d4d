// The installer's own files under a mod's BACKUP folder, however the TP2 file
// spells that folder: in another letter case, with backslashes, or not there
// at all. Each spelling installs a component, rolls a failing one back and
// uninstalls the first, and the game folder ends as it began. A set that
// cannot be recorded fails its component before the game changes, and a
// kept original that is missing or damaged is never put back.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "install_fixture.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace TestSupport;

namespace {

// Every folder under the folder, as a relative path.
std::set<std::string> folders_of(const std::string& folder) {
  std::set<std::string> s;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_directory()) s.insert(fs::relative(e.path(), folder).string());
  return s;
}

const std::vector<std::string> tables = {"--tlkout", "dialog.tlk", "--ftlkout", "dialogf.tlk"};

std::string mod_text(const std::string& backup) {
  return "BACKUP ~" + backup +
         "~\nAUTHOR ~me@example.org~\n"
         "BEGIN ~Stays~\n"
         "  COPY_EXISTING ~existing.itm~ ~override~ WRITE_BYTE 0x20 0x42\n"
         "  COPY ~mymod/new.txt~ ~override/new.txt~\n"
         "  STRING_SET 1 ~Changed in place~\n"
         "BEGIN ~Later~\n"
         "  COPY_EXISTING ~sw2h01.itm~ ~override~ SAY 0xc ~A later text~\n"
         "  COPY ~mymod/new.txt~ ~override/later.txt~\n"
         "BEGIN ~Fails~\n"
         "  COPY ~mymod/new.txt~ ~override/second.txt~\n"
         "  COPY_EXISTING ~existing.itm~ ~override~ WRITE_BYTE 0x21 0x43\n"
         "  FAIL ~the second component fails~\n";
}

// A game with the mod's folder on disk as mymod/, its backup folder as
// mymod/backup when `with_backup_folder`.
void write_folder(const std::string& dir, const std::string& backup, bool with_backup_folder) {
  Fixture::Game g = Fixture::mod_game();
  g.files.push_back({"override/existing.itm", Fixture::item("ITM V1  ", 1, {})});
  Fixture::write_game(dir, g);
  write_file(dir + "/mymod/mymod.tp2", mod_text(backup));
  write_file(dir + "/mymod/new.txt", "new\n");
  if (with_backup_folder) fs::create_directories(dir + "/mymod/backup");
}

struct Spelling {
  const char* backup;       // as the TP2 file writes it
  bool folder_exists;       // mymod/backup is there before the run
  const char* set_on_disk;  // where component 0's set must be
};

const Spelling spellings[] = {
    {"mymod/backup", true, "mymod/backup/0"},
    {"MyMod/backup", true, "mymod/backup/0"},
    {"mymod\\backup", true, "mymod/backup/0"},
    {"MYMOD\\BACKUP", true, "mymod/backup/0"},
    {"MyMod\\Backup\\", true, "mymod/backup/0"},
    {".\\MyMod/BackUp", true, "mymod/backup/0"},
    // Not there: made with its parents, beside what is there.
    {"mymod/backup", false, "mymod/backup/0"},
    {"MyMod\\Backup", false, "mymod/Backup/0"},
    {"MYMOD/saved/backup", false, "mymod/saved/backup/0"},
};

TEST(BackupNames, EverySpellingRecordsRollsBackAndUninstalls) {
  for (const Spelling& s : spellings) {
    SCOPED_TRACE(s.backup);
    TempDir dir;
    write_folder(dir.path(), s.backup, s.folder_exists);
    Tree before = tree_of(dir.path());
    std::set<std::string> folders_before = folders_of(dir.path());
    std::vector<std::string> run = tables;
    run.push_back("mymod/mymod.tp2");

    RunResult r = run_tarko(dir.path(), run, "y\ny\ny\n");
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("SUCCESSFULLY INSTALLED [Stays]"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("SUCCESSFULLY INSTALLED [Later]"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("ERROR Installing [Fails], rolling back to previous state"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Will be unable to UNINSTALL"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("The BACKUP folder [" + std::string(s.backup) + "] does not exist: creating it\n") !=
                  std::string::npos,
              !s.folder_exists)
        << r.out;
    const std::string set = dir / s.set_on_disk;
    EXPECT_TRUE(fs::exists(set + "/UNINSTALL.0")) << r.out;
    EXPECT_TRUE(fs::exists(set + "/old.1")) << "the original of existing.itm is kept in the set";
    // The rolled-back component left nothing in the game.
    EXPECT_FALSE(fs::exists(dir / "override/second.txt"));
    EXPECT_EQ(read_file(dir / "override/existing.itm").at(0x21), before["override/existing.itm"].at(0x21));
    EXPECT_EQ(read_file(dir / "override/existing.itm").at(0x20), 0x42);
    std::string later_item = read_file(dir / "override/sw2h01.itm");

    // The first component alone: the second is removed for the time being
    // (its texts kept in its set) and installed again with the same numbers.
    RunResult u = run_tarko(dir.path(), run, "u\nn\nn\n");
    ASSERT_EQ(u.exit_code, 0) << u.out << u.err;
    EXPECT_NE(u.out.find("SUCCESSFULLY REMOVED [Stays]"), std::string::npos) << u.out;
    EXPECT_EQ(u.out.find("Error Uninstalling"), std::string::npos) << u.out;
    EXPECT_EQ(read_file(dir / "override/existing.itm"), before["override/existing.itm"]);
    EXPECT_FALSE(fs::exists(dir / "override/new.txt"));
    EXPECT_EQ(read_file(dir / "override/sw2h01.itm"), later_item);
    EXPECT_TRUE(fs::exists(dir / "override/later.txt"));

    // No folder in another spelling beside the mod's own.
    const std::string root = std::string(s.set_on_disk).substr(0, std::string(s.set_on_disk).rfind('/'));
    for (const std::string& f : folders_of(dir.path()))
      EXPECT_TRUE(folders_before.count(f) || root.rfind(f, 0) == 0 || f.rfind(root + "/", 0) == 0) << "made " << f;

    std::vector<std::string> all = tables;
    all.push_back("--uninstall");
    all.push_back("mymod/mymod.tp2");
    RunResult a = run_tarko(dir.path(), all);
    ASSERT_EQ(a.exit_code, 0) << a.out << a.err;
    EXPECT_NE(a.out.find("SUCCESSFULLY REMOVED [Later]"), std::string::npos) << a.out;
    Tree after = tree_of(dir.path());
    after.erase("Tarko.log");
    EXPECT_TRUE(after == before) << "the game after uninstalling differs from before:\n" << differences(after, before);
  }
}

// A component whose backup cannot be recorded fails before the game changes,
// and the next component installs.
struct Unrecordable {
  const char* what;
  std::function<void(const std::string&)> spoil;  // given the game folder
};

TEST(BackupNames, AComponentWhoseBackupCannotBeRecordedChangesNothing) {
  const Unrecordable cases[] = {
      {"the BACKUP folder is a file", [](const std::string& d) { write_file(d + "/mymod/backup", "x"); }},
      {"a folder above it is a file", [](const std::string& d) { write_file(d + "/mymod/saved", "x"); }},
      {"the set's folder is a file", [](const std::string& d) { write_file(d + "/mymod/backup/0", "x"); }},
      {"the record's name is a folder",
       [](const std::string& d) { fs::create_directories(d + "/mymod/backup/0/UNINSTALL.0"); }},
  };
  for (const Unrecordable& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const char* backup = std::string(c.what) == "a folder above it is a file" ? "mymod/saved/backup" : "mymod/backup";
    write_folder(dir.path(), backup, false);
    c.spoil(dir.path());
    Tree before = tree_of(dir.path());
    std::vector<std::string> run = tables;
    run.push_back("mymod/mymod.tp2");
    RunResult r = run_tarko(dir.path(), run, "y\nn\nn\n");
    EXPECT_NE(r.out.find("cannot record the backup of [Stays]: mymod/"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("ERROR Installing [Stays], rolling back to previous state"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("SUCCESSFULLY INSTALLED"), std::string::npos) << r.out;
    Tree after = tree_of(dir.path());
    after.erase("Tarko.log");
    EXPECT_TRUE(after == before) << "the failed component changed:\n" << differences(after, before);
    EXPECT_EQ(read_file(dir / "Tarko.log").find("~MYMOD.TP2~"), std::string::npos);
  }
}

// Uninstalling with the kept original of override/existing.itm spoiled: the
// restore of that file fails, saying why, and the file keeps the component's
// bytes; the file the component created is still removed.
TEST(BackupNames, ASpoiledOriginalIsNotPutBack) {
  struct Spoil {
    const char* what;
    std::function<void(const std::string&)> spoil;  // given the original's path
    const char* message;
  };
  const Spoil cases[] = {
      {"missing", [](const std::string& c) { fs::remove(c); }, "is missing: [mymod/backup/0/old.1]"},
      {"empty", [](const std::string& c) { write_file(c, ""); }, "is damaged: [mymod/backup/0/old.1] has 0 bytes"},
      {"cut short", [](const std::string& c) { fs::resize_file(c, 10); },
       "is damaged: [mymod/backup/0/old.1] has 10 bytes"},
      {"altered",
       [](const std::string& c) {
         std::string bytes = read_file(c);
         bytes[0x20] ^= 1;
         write_file(c, bytes);
       },
       "is damaged: [mymod/backup/0/old.1] has other bytes than were kept"},
  };
  for (const Spoil& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    write_folder(dir.path(), "mymod/backup", true);
    std::vector<std::string> run = tables;
    run.push_back("mymod/mymod.tp2");
    RunResult r = run_tarko(dir.path(), run, "y\nn\nn\n");
    ASSERT_NE(r.out.find("SUCCESSFULLY INSTALLED [Stays]"), std::string::npos) << r.out;
    std::string modded = read_file(dir / "override/existing.itm");
    ASSERT_TRUE(fs::exists(dir / "mymod/backup/0/old.1"));
    c.spoil(dir / "mymod/backup/0/old.1");
    std::vector<std::string> all = tables;
    all.push_back("--uninstall");
    all.push_back("mymod/mymod.tp2");
    RunResult u = run_tarko(dir.path(), all);
    EXPECT_NE(u.out.find(std::string("the backup copy of [override/existing.itm] ") + c.message), std::string::npos)
        << u.out;
    EXPECT_EQ(read_file(dir / "override/existing.itm"), modded);
    EXPECT_FALSE(fs::exists(dir / "override/new.txt"));
  }
}

}  // namespace
