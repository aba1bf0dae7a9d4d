// Names looked up in any letter case: the same answers whichever way a folder
// is searched, indexes that follow every change, and no folder read again for
// each new file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/arch_files.h"
#include "base/arch_names.h"
#include "base/arch_paths.h"
#include "base/arch_process.h"
#include "base/files.h"
#include "base/format.h"
#include "base/output_file.h"
#include "test_support.h"

using TestSupport::ChangeDir;
using TestSupport::TempDir;

namespace {

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

// Behind the index's back, a change shows only as a folder time of a later
// tick of the system's file clock (a few milliseconds at most).
void next_clock_tick() { std::this_thread::sleep_for(std::chrono::milliseconds(25)); }

void touch(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  ::close(fd);
}

void create(const std::string& path) {
  int fd = Arch::open_file(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  ::close(fd);
}

// Each test starts without indexes and restores the adaptive lookup.
class NameIndex : public testing::Test {
 protected:
  void SetUp() override { Arch::name_index.reset(); }
  void TearDown() override { Arch::name_index.reset(); }
};

struct Way {
  const char* name;
  Arch::Lookup lookup;
};
const Way ways[] = {{"index", Arch::Lookup::by_index},
                    {"spellings", Arch::Lookup::by_spellings},
                    {"scan", Arch::Lookup::by_scan},
                    {"adaptive", Arch::Lookup::adaptive}};

}  // namespace

TEST_F(NameIndex, EveryWayChoosesTheSameSpelling) {
  TempDir dir;
  ChangeDir cd(dir.path());
  for (const char* f : {"override/foo.itm", "override/AB.TXT", "override/Ab.txt", "override/aB.txt",
                        "override/\xfc.txt", "Data/AREA000A.bif", "Data/sub/deep.2da", "plain"})
    TestSupport::write_file(f, "x");
  struct Case {
    const char* name;
    const char* disk;
  };
  const Case cases[] = {
      {"OVERRIDE\\Foo.ITM", "override/foo.itm"},
      {"override/ab.txt", "override/AB.TXT"},      // the first case variant in byte order
      {"override/aB.txt", "override/aB.txt"},      // the exact spelling first
      {"OVERRIDE/New.ITM", "override/New.ITM"},    // a new name kept as written
      {"override/\xdc.TXT", "override/\xdc.TXT"},  // only ASCII letters fold
      {"override/\xfc.TXT", "override/\xfc.txt"},
      {"DATA\\SUB\\DEEP.2DA", "Data/sub/deep.2da"},
      {"data/none/deep.2da", "Data/none/deep.2da"},  // nothing below a missing folder
      {"PLAIN/x", "plain/x"},                        // nor below a file
      {"./data/./area000a.BIF", "./Data/./AREA000A.bif"},
      {"Plain", "plain"},
  };
  std::string absolute = dir.path() + "/DATA/area000a.bif";
  for (const Way& way : ways) {
    Arch::name_index.reset();
    Arch::name_index.lookup = way.lookup;
    for (const Case& c : cases) EXPECT_EQ(Arch::disk_path(c.name), c.disk) << way.name << ": " << c.name;
    EXPECT_EQ(Arch::disk_path(absolute), dir.path() + "/Data/AREA000A.bif") << way.name;
  }
}

// The status a resolution gives is the one a stat of its disk path gives,
// links followed, for every kind of name.
TEST_F(NameIndex, StatusOfAResolutionIsTheFilesOwn) {
  TempDir dir;
  ChangeDir cd(dir.path());
  TestSupport::write_file("override/Foo.itm", "12345");
  TestSupport::write_file("override/sub/x.2da", "xy");
  ASSERT_EQ(::symlink("Foo.itm", "override/link.itm"), 0);
  ASSERT_EQ(::symlink("gone.itm", "override/dangling.itm"), 0);
  ASSERT_EQ(::symlink("sub", "override/folder"), 0);
  const char* names[] = {"override/Foo.itm",
                         "OVERRIDE\\FOO.ITM",
                         "override/LINK.ITM",
                         "override/link.itm",
                         "override/dangling.itm",
                         "override/Dangling.ITM",
                         "override/new.itm",
                         "Override/Sub",
                         "override/FOLDER/X.2DA",
                         "override/folder",
                         "none/x.itm",
                         "override/foo.itm/x",
                         "override/",
                         "plain"};
  for (const Way& way : ways) {
    Arch::name_index.reset();
    Arch::name_index.lookup = way.lookup;
    for (const char* name : names) {
      // Asked twice: the second answer may come from the index.
      for (int time = 0; time < 2; ++time) {
        std::string disk = Arch::disk_path(name);
        Arch::Disk_status found = Arch::disk_status(name);
        struct stat st;
        bool exists = ::stat(disk.c_str(), &st) == 0;
        int error = exists ? 0 : errno;
        EXPECT_EQ(found.disk, disk) << way.name << ": " << name;
        EXPECT_EQ(found.exists, exists) << way.name << ": " << name;
        if (exists && found.exists) {
          EXPECT_EQ(found.status.st_ino, st.st_ino) << way.name << ": " << name;
          EXPECT_EQ(found.status.st_size, st.st_size) << way.name << ": " << name;
          EXPECT_EQ(found.status.st_mode, st.st_mode) << way.name << ": " << name;
        }
        if (!exists) {
          EXPECT_EQ(found.error, error) << way.name << ": " << name;
        }
        struct stat own;
        bool link = ::lstat(disk.c_str(), &own) == 0 && S_ISLNK(own.st_mode);
        if (found.checked) {
          EXPECT_EQ(found.link, link) << way.name << ": " << name;
        }
      }
    }
  }
  // Through the files layer.
  EXPECT_EQ(Util::file_length("OVERRIDE/LINK.ITM"), 5);
  EXPECT_EQ(Util::file_length("override/dangling.itm"), 0);
  EXPECT_TRUE(Util::names_a_directory("override/FOLDER"));
  EXPECT_FALSE(Util::names_a_directory("override/foo.ITM"));
  EXPECT_FALSE(Util::file_exists("override/Dangling.itm"));
  EXPECT_EQ(Util::read_whole_file("override/Link.itm"), "12345");
}

// Files created, renamed and removed through the platform layer: the index
// answers as a fresh reading would, without one.
TEST_F(NameIndex, ChangesMadeThroughThePlatformLayerNeedNoReading) {
  TempDir dir;
  ChangeDir cd(dir.path());
  ASSERT_TRUE(Arch::make_directory("out", 0755));
  Arch::name_index.lookup = Arch::Lookup::by_index;
  EXPECT_EQ(Arch::disk_path("OUT/A.TXT"), "out/A.TXT");
  // out alone: "." was looked in for "out" by its spellings when it was made,
  // and its spellings are kept.
  EXPECT_EQ(Arch::name_index.folder_reads, 1);
  create("out/a.txt");
  EXPECT_EQ(Arch::disk_path("OUT/A.TXT"), "out/a.txt");
  ASSERT_EQ(Arch::rename_file("out/a.txt", "out/b.txt"), 0);
  EXPECT_EQ(Arch::disk_path("OUT/A.TXT"), "out/A.TXT");
  EXPECT_EQ(Arch::disk_path("OUT/B.TXT"), "out/b.txt");
  create("out/B.txt");  // an earlier spelling in byte order
  EXPECT_EQ(Arch::disk_path("OUT/b.TXT"), "out/B.txt");
  ASSERT_EQ(Arch::remove_file("out/B.txt"), 0);
  EXPECT_EQ(Arch::disk_path("OUT/b.TXT"), "out/b.txt");
  // A temporary file renamed onto its target, as whole-file writers do.
  std::string temporary = "out/.c.txt.XXXXXX";
  int fd = Arch::make_temporary_file(temporary, 0600);
  ASSERT_GE(fd, 0);
  ::close(fd);
  std::string shouted = upper(temporary.substr(4));
  EXPECT_EQ(Arch::disk_path("out/" + shouted), temporary);
  ASSERT_EQ(Arch::rename_file(temporary, "out/C.txt"), 0);
  EXPECT_EQ(Arch::disk_path("out/c.TXT"), "out/C.txt");
  EXPECT_EQ(Arch::disk_path("out/" + shouted), "out/" + shouted);
  ASSERT_TRUE(Arch::make_directory("OUT/Sub", 0755));
  EXPECT_EQ(Arch::disk_path("OUT/SUB"), "out/Sub");
  ASSERT_EQ(Arch::remove_directory("out/Sub"), 0);
  EXPECT_EQ(Arch::disk_path("OUT/SUB"), "out/SUB");
  EXPECT_EQ(Arch::name_index.folder_reads, 1);
}

// Changes made behind its back, by this process or another: the folder is read
// again and the answers stay right.
TEST_F(NameIndex, ChangesMadeOtherwiseAreSeen) {
  TempDir dir;
  ChangeDir cd(dir.path());
  ASSERT_EQ(::mkdir("out", 0755), 0);
  Arch::name_index.lookup = Arch::Lookup::by_index;
  EXPECT_EQ(Arch::disk_path("out/A.TXT"), "out/A.TXT");
  next_clock_tick();
  touch("out/a.txt");
  EXPECT_EQ(Arch::disk_path("out/A.TXT"), "out/a.txt");
  next_clock_tick();
  ASSERT_EQ(::rename("out/a.txt", "out/b.txt"), 0);
  EXPECT_EQ(Arch::disk_path("out/A.TXT"), "out/A.TXT");
  EXPECT_EQ(Arch::disk_path("out/B.TXT"), "out/b.txt");
  next_clock_tick();
  ASSERT_EQ(::unlink("out/b.txt"), 0);
  EXPECT_EQ(Arch::disk_path("out/B.TXT"), "out/B.TXT");
  // A change of its own right after one behind its back hides nothing.
  next_clock_tick();
  touch("out/x.txt");
  create("out/y.txt");
  EXPECT_EQ(Arch::disk_path("out/X.TXT"), "out/x.txt");
  // Nor does a whole file written, whose folder status is read once for its
  // name and its temporary file, nor a rename within the folder.
  next_clock_tick();
  touch("out/v.txt");
  Util::write_file(false, "out/w.txt", "w");
  EXPECT_EQ(Arch::disk_path("out/V.TXT"), "out/v.txt");
  next_clock_tick();
  touch("out/u.txt");
  ASSERT_EQ(Arch::rename_file("out/w.txt", "out/t.txt"), 0);
  EXPECT_EQ(Arch::disk_path("out/U.TXT"), "out/u.txt");
  EXPECT_EQ(Arch::disk_path("out/T.TXT"), "out/t.txt");
  EXPECT_EQ(Arch::disk_path("out/W.TXT"), "out/W.TXT");
  // Another process, however quick.
  EXPECT_EQ(Arch::run_command("touch out/d.txt"), 0);
  EXPECT_EQ(Arch::disk_path("out/D.TXT"), "out/d.txt");
  // A folder moved away keeps its index under its new name; the new folder
  // of the old name is read.
  ASSERT_EQ(::rename("out", "moved"), 0);
  ASSERT_EQ(::mkdir("out", 0755), 0);
  touch("out/e.txt");
  EXPECT_EQ(Arch::disk_path("out/D.TXT"), "out/D.TXT");
  EXPECT_EQ(Arch::disk_path("out/E.TXT"), "out/e.txt");
  EXPECT_EQ(Arch::disk_path("moved/D.TXT"), "moved/d.txt");
  // A folder removed and made again, maybe with the same inode.
  EXPECT_EQ(Arch::run_command("rm -r moved && mkdir moved && touch moved/f.txt"), 0);
  EXPECT_EQ(Arch::disk_path("moved/D.TXT"), "moved/D.TXT");
  EXPECT_EQ(Arch::disk_path("moved/F.TXT"), "moved/f.txt");
}

// Writing 1,000 new files into one folder reads it a fixed number of times,
// not once per file; names in another case are then found in place.
TEST_F(NameIndex, NewFilesInOneFolderReadItOnce) {
  TempDir dir;
  ChangeDir cd(dir.path());
  ASSERT_EQ(::mkdir("override", 0755), 0);
  for (int i = 0; i < 1000; ++i) Util::write_file(false, Util::format("OVERRIDE\\RES%05d.ITM", i), "new");
  EXPECT_LE(Arch::name_index.folder_reads, 2);
  EXPECT_LE(Arch::name_index.spellings, 100);
  for (int i = 0; i < 1000; ++i) Util::write_file(false, Util::format("override/res%05d.itm", i), "again");
  EXPECT_LE(Arch::name_index.folder_reads, 2);
  auto listed = Arch::list_directory("override");
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->size(), 1002u);  // no second spelling of any name
  EXPECT_EQ(TestSupport::read_file("override/RES00999.ITM"), "again");
}

// A few names in a big folder are found by their spellings, without reading
// it; many names read it once.
TEST_F(NameIndex, BigFolderReadOnlyWhenThatCostsLess) {
  TempDir dir;
  ChangeDir cd(dir.path());
  ASSERT_EQ(::mkdir("big", 0755), 0);
  for (int i = 0; i < 5000; ++i) touch(Util::format("big/F%05d.ITM", i));
  touch("big/greet.bcs");
  EXPECT_EQ(Arch::disk_path("big/GREET.BCS"), "big/greet.bcs");
  EXPECT_EQ(Arch::disk_path("big/f00001.itm"), "big/F00001.ITM");
  EXPECT_EQ(Arch::disk_path("big/NEW.BCS"), "big/NEW.BCS");
  EXPECT_EQ(Arch::name_index.folder_reads, 0);
  // What the spellings found is kept, through changes: asked again, nothing
  // is tried.
  long long tried = Arch::name_index.spellings;
  EXPECT_EQ(Arch::disk_path("big/Greet.Bcs"), "big/greet.bcs");
  Util::write_file(false, "big/NEW.BCS", "new");
  EXPECT_EQ(Arch::disk_path("big/new.bcs"), "big/NEW.BCS");
  EXPECT_EQ(Arch::name_index.spellings, tried);
  for (int i = 0; i < 1000; ++i) Arch::disk_path(Util::format("big/new%05d.bcs", i));
  EXPECT_EQ(Arch::name_index.folder_reads, 1);
  struct stat st;
  ASSERT_EQ(::stat("big", &st), 0);
  // What was tried before the reading is bounded by the folder's size.
  EXPECT_LE(Arch::name_index.spellings, st.st_size / 64);
}

// A long name, with too many spellings to try, in a folder not looked in
// before: one scan of the folder for that name alone answers it, as the index
// would, and keeps answering it through changes; another name then reads the
// folder whole, once.
TEST_F(NameIndex, FirstLongNameScansTheFolderAndTheNextReadsIt) {
  TempDir dir;
  ChangeDir cd(dir.path());
  ASSERT_EQ(::mkdir("big", 0755), 0);
  for (int i = 0; i < 300; ++i) touch(Util::format("big/F%05d.ITM", i));
  const char* variants[] = {"big/GreetingForTheNewPlayer.bcs", "big/GREETINGFORTHENEWPLAYER.bcs",
                            "big/greetingforthenewplayer.BCS", "big/greetingforthenewplayer.bcsx"};
  for (const char* v : variants) touch(v);
  const std::string asked = "big/GreetingForTheNewPlayer.BCS";
  EXPECT_EQ(Arch::disk_path(asked), "big/GREETINGFORTHENEWPLAYER.bcs");  // the first in byte order
  EXPECT_EQ(Arch::name_index.folder_reads, 1);
  EXPECT_EQ(Arch::disk_path("big/greetingfortheNEWplayer.bcs"), "big/GREETINGFORTHENEWPLAYER.bcs");
  EXPECT_EQ(Arch::disk_path("big/GreetingForTheNewPlayer.bcs"), "big/GreetingForTheNewPlayer.bcs");  // exact
  EXPECT_EQ(Arch::name_index.folder_reads, 1);
  // Changes through the platform layer keep the scanned name's answer.
  ASSERT_EQ(Arch::remove_file("big/GREETINGFORTHENEWPLAYER.bcs"), 0);
  EXPECT_EQ(Arch::disk_path(asked), "big/GreetingForTheNewPlayer.bcs");
  create("big/GREETINGFORTHENEWPLAYEr.bcs");
  EXPECT_EQ(Arch::disk_path(asked), "big/GREETINGFORTHENEWPLAYEr.bcs");
  ASSERT_EQ(Arch::rename_file("big/GREETINGFORTHENEWPLAYEr.bcs", "big/anotherlongnameforafile.bcs"), 0);
  EXPECT_EQ(Arch::disk_path(asked), "big/GreetingForTheNewPlayer.bcs");
  EXPECT_EQ(Arch::name_index.folder_reads, 1);
  // Another name: the folder read whole, with what was changed in it.
  EXPECT_EQ(Arch::disk_path("big/ANOTHERLONGNAMEFORAFILE.BCS"), "big/anotherlongnameforafile.bcs");
  EXPECT_EQ(Arch::name_index.folder_reads, 2);
  EXPECT_EQ(Arch::disk_path("big/yetanotherlongnameforafile.bcs"), "big/yetanotherlongnameforafile.bcs");
  EXPECT_EQ(Arch::disk_path(asked), "big/GreetingForTheNewPlayer.bcs");
  EXPECT_EQ(Arch::disk_path("big/f00299.itm"), "big/F00299.ITM");
  EXPECT_EQ(Arch::name_index.folder_reads, 2);
  // A change behind its back after the scan is seen.
  next_clock_tick();
  Arch::name_index.reset();
  EXPECT_EQ(Arch::disk_path(asked), "big/GreetingForTheNewPlayer.bcs");
  next_clock_tick();
  touch("big/GREETINGFORTHENEWPLAYER.BCS");
  EXPECT_EQ(Arch::disk_path(asked), "big/GREETINGFORTHENEWPLAYER.BCS");
}

// A backup set's folder, which the program alone writes: never indexed, so its
// changes need no upkeep, and names in other spellings are still found right
// after each change, even within one tick of the file clock.
TEST_F(NameIndex, OwnFolderIsNeverIndexedAndAnswersRightAfterEachChange) {
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    TempDir dir;
    ChangeDir cd(dir.path());
    Arch::name_index.reset();
    Arch::name_index.lookup = way.lookup;
    ASSERT_TRUE(Arch::make_directory("set", 0755));
    create("set/new.1");
    EXPECT_EQ(Arch::disk_path("SET/NEW.1"), "set/new.1");  // looked up before it was the set's
    Arch::set_own_folder("set");
    ASSERT_EQ(Arch::rename_file("set/new.1", "set/old.1"), 0);
    EXPECT_EQ(Arch::disk_path("set/NEW.1"), "set/NEW.1");
    EXPECT_EQ(Arch::disk_path("set/OLD.1"), "set/old.1");
    create("set/new.2");
    EXPECT_EQ(Arch::disk_path("set/NEW.2"), "set/new.2");
    ASSERT_EQ(Arch::remove_file("set/new.2"), 0);
    EXPECT_EQ(Arch::disk_path("set/NEW.2"), "set/NEW.2");
    touch("set/b");  // behind its back
    EXPECT_EQ(Arch::disk_path("set/B"), "set/b");
    // Moved out into an indexed folder, which follows.
    ASSERT_TRUE(Arch::make_directory("game", 0755));
    EXPECT_EQ(Arch::disk_path("GAME/OLD.1"), "game/OLD.1");
    ASSERT_EQ(Arch::rename_file("set/old.1", "game/old.1"), 0);
    EXPECT_EQ(Arch::disk_path("GAME/OLD.1"), "game/old.1");
    EXPECT_EQ(Arch::disk_path("set/OLD.1"), "set/OLD.1");
    struct stat st;
    ASSERT_EQ(::stat("set", &st), 0);
    EXPECT_EQ(Arch::name_index.folders.count({st.st_dev, st.st_ino}), 0u);
    Arch::set_own_folder("");
  }
}
