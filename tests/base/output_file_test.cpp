// Files written whole or not at all: the temporary file, its commit and its
// removal, permissions, the targets that are no regular files, and the backup
// copy and list line that come before a replaced original.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "base/arch_names.h"
#include "base/backup.h"
#include "base/error.h"
#include "base/output_file.h"
#include "test_support.h"

using namespace Util;
using TestSupport::ChangeDir;
using TestSupport::folder_picture;
using TestSupport::TempDir;

namespace {

unsigned mode_of(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

std::string error_of(void (*fn)(const std::string&), const std::string& arg) {
  try {
    fn(arg);
  } catch (const std::exception& e) {
    return error_text(e);
  }
  return "(no failure)";
}

}  // namespace

TEST(OutputFile, TargetChangesOnlyAtCommit) {
  TempDir dir;
  std::string f = dir / "t.bin";
  TestSupport::write_file(f, "old");
  {
    Output_file out(f, {});
    out.write(std::string(200000, 'n'));  // past the buffer: bytes reach the temporary file
    out.flush();
    EXPECT_EQ(TestSupport::read_file(f), "old");
    EXPECT_EQ(folder_picture(dir.path()).size(), 2u);  // the target and the temporary file beside it
    out.commit();
  }
  EXPECT_EQ(TestSupport::read_file(f), std::string(200000, 'n'));
  EXPECT_EQ(folder_picture(dir.path()).size(), 1u);
}

// A new file: nothing in its folder until commit, nothing after a drop; one
// prepared first waits under a temporary name; one whose target is made
// meanwhile replaces it, as a rename would.
TEST(OutputFile, NewFileAppearsOnlyAtCommit) {
  TempDir dir;
  int unnamed = ::open(dir.path().c_str(), O_TMPFILE | O_RDWR, 0600);
  if (unnamed < 0) GTEST_SKIP() << "the file system makes no unnamed files";
  ::close(unnamed);
  std::string f = dir / "new.bin";
  {
    Output_file out(f, {});
    out.write(std::string(200000, 'n'));
    out.flush();
    EXPECT_TRUE(folder_picture(dir.path()).empty());
    out.commit();
  }
  EXPECT_EQ(TestSupport::read_file(f), std::string(200000, 'n'));
  EXPECT_EQ(folder_picture(dir.path()).size(), 1u);
  {
    Output_file out(dir / "dropped.bin", {});
    out.write(std::string(200000, 'd'));
    out.flush();
  }
  EXPECT_EQ(folder_picture(dir.path()).size(), 1u);
  {
    Output_file out(dir / "prepared.bin", {});
    out.write("p");
    out.prepare();
    auto names = folder_picture(dir.path());
    EXPECT_EQ(names.size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(dir / "prepared.bin"));
    out.commit();
  }
  EXPECT_EQ(TestSupport::read_file(dir / "prepared.bin"), "p");
  EXPECT_EQ(folder_picture(dir.path()).size(), 2u);
  {
    Output_file out(dir / "raced.bin", Write_options{false, true, false});
    out.write("ours");
    TestSupport::write_file(dir / "raced.bin", "theirs");
    out.commit();
  }
  EXPECT_EQ(TestSupport::read_file(dir / "raced.bin"), "ours");
  EXPECT_EQ(folder_picture(dir.path()).size(), 3u);
}

TEST(OutputFile, DroppedOrFailedWriteLeavesTargetAndNoTemporary) {
  TempDir dir;
  std::string f = dir / "t.txt";
  TestSupport::write_file(f, "old");
  auto before = folder_picture(dir.path());
  {
    auto out = open_for_output(false, f, false);
    out->write("half of it\n");
  }
  EXPECT_EQ(folder_picture(dir.path()), before);
  try {
    auto out = open_for_output(false, f, false);
    out->write("half of it\n");
    out->flush();
    throw Failure("the writer failed");
  } catch (const Failure&) {
  }
  EXPECT_EQ(folder_picture(dir.path()), before);
  {
    auto out = open_for_output(false, f, false);
    out->write("x");
    out->discard();
    EXPECT_THROW(out->write("after"), Failure);
  }
  EXPECT_EQ(folder_picture(dir.path()), before);
}

TEST(OutputFile, PermissionsOfReplacedAndNewFiles) {
  TempDir dir;
  mode_t old_mask = ::umask(027);
  struct Case {
    const char* name;
    int before;  // -1: no file yet
    unsigned after;
  } cases[] = {
      {"new.txt", -1, 0640},         // 0666 less the umask
      {"group.txt", 0640, 0640},     // kept
      {"exec.sh", 0755, 0755},       // kept, executable stays executable
      {"readonly.txt", 0444, 0644},  // the owner may write again: overwriting clears a read-only mark
  };
  for (const Case& c : cases) {
    std::string f = dir / c.name;
    if (c.before >= 0) {
      TestSupport::write_file(f, "old");
      ASSERT_EQ(::chmod(f.c_str(), static_cast<mode_t>(c.before)), 0);
    }
    write_file(false, f, "new", true);
    EXPECT_EQ(TestSupport::read_file(f), "new") << c.name;
    EXPECT_EQ(mode_of(f), c.after) << c.name;
  }
  ::umask(old_mask);
}

TEST(OutputFile, CaseVariantAndLinkAreReplacedInPlace) {
  TempDir dir;
  ChangeDir cd(dir.path());
  TestSupport::write_file("OVERRIDE/Foo.ITM", "old");
  write_file(false, "override\\FOO.itm", "new", true);
  EXPECT_EQ(TestSupport::read_file("OVERRIDE/Foo.ITM"), "new");
  EXPECT_EQ(folder_picture("OVERRIDE").size(), 1u);

  TestSupport::write_file("real/dialog.tlk", "old");
  ASSERT_EQ(::symlink("real/dialog.tlk", "dialog.tlk"), 0);
  write_file(false, "dialog.tlk", "new", true);
  EXPECT_TRUE(std::filesystem::is_symlink("dialog.tlk"));
  EXPECT_EQ(TestSupport::read_file("real/dialog.tlk"), "new");
}

TEST(OutputFile, AppendingStartsFromTheTargetsBytes) {
  TempDir dir;
  std::string f = dir / "a.txt";
  Write_options append;
  append.keep_contents = true;
  append.text_mode = true;
  write_whole_file(f, "a\n", append);  // missing: created
  write_whole_file(f, "b\n", append);
  EXPECT_EQ(TestSupport::read_file(f), "a\r\nb\r\n");
}

TEST(OutputFile, DevicesAreWrittenIntoAndFoldersRefused) {
  TempDir dir;
  write_file(false, "/dev/null", "into the device", true);
  EXPECT_EQ(error_of([](const std::string& f) { write_file(false, f, "x", true); }, "/dev/full"),
            "Sys_error(\"/dev/full: No space left on device\")");
  EXPECT_EQ(error_of([](const std::string& f) { write_file(false, f, "x", true); }, dir.path()),
            "Sys_error(\"" + dir.path() + ": Is a directory\")");
  EXPECT_EQ(error_of([](const std::string& f) { write_file(false, f, "x", true); }, dir / "no/such/x"),
            "Sys_error(\"" + (dir / "no/such/x") + ": No such file or directory\")");
  EXPECT_TRUE(folder_picture(dir.path()).empty());
}

// A write beyond the file-size limit, and one into a folder the writer may not
// change: the target keeps its bytes and no temporary file stays behind.
namespace {
struct Attempt {
  std::string target;
  std::size_t size;
};
int try_write(void* arg) {
  auto* a = static_cast<Attempt*>(arg);
  try {
    write_file(false, a->target, std::string(a->size, 'n'), true);
  } catch (const Sys_error&) {
    return 0;
  } catch (...) {
    return 2;
  }
  return 1;  // written: no failure
}
}  // namespace

TEST(OutputFile, NoSpaceAndReadOnlyFolderLeaveEverythingAsItWas) {
  struct Case {
    const char* what;
    TestSupport::Limits limits;
    bool read_only_folder;
  } cases[] = {
      {"file-size limit", {8192, false}, false},
      {"read-only folder", {-1, true}, true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string folder = dir / "game";
    TestSupport::write_file(folder + "/dialog.tlk", std::string(20000, 'o'));
    TestSupport::write_file(folder + "/other", "untouched");
    if (c.read_only_folder) {
      ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    }
    auto before = folder_picture(folder);
    Attempt a{folder + "/dialog.tlk", 30000};
    int code = TestSupport::in_limited_child(c.limits, try_write, &a);
    if (code == 125) {
      GTEST_SKIP() << "the limits cannot be had here";
    }
    EXPECT_EQ(code, 0) << c.what << ": 1 means the write succeeded, 2 another failure";
    EXPECT_EQ(folder_picture(folder), before) << c.what;
    ::chmod(folder.c_str(), 0755);
  }
}

// Written with backup, a file waits in the set: the original is untouched
// and unsynced bytes cost no sync; a target that could not be written at all
// is not recorded (an uninstallation would delete it).
TEST(Backup, StagedWriteLeavesTheOriginalUntouched) {
  TempDir dir;
  ChangeDir cd(dir.path());
  TestSupport::write_file("override/a.itm", "A1");
  start_backup_set("bak", 1);
  {
    auto out = open_output_with_backup("override/a.itm", true);
    out->write("A2");
    out->commit();
  }
  EXPECT_EQ(TestSupport::read_file("override/a.itm"), "A1");
  EXPECT_EQ(TestSupport::read_file("bak/1/new.1"), "A2");
  EXPECT_THROW(open_output_with_backup("nowhere/a.itm", true), Sys_error);
  EXPECT_THROW(open_output_with_backup("override", true), Sys_error);
  ASSERT_EQ(backup_state.staged.size(), 1u);
  EXPECT_EQ(backup_state.staged[0].target, "override/a.itm");
  forget_backup_state();
}

// A set named in another letter case than its folder on disk; a target
// written twice, and one written after its removal was staged. The staged
// files are the set's own names: no other spelling is looked up in its folder.
TEST(Backup, StagedFilesAreWrittenUnderTheSetsOwnNames) {
  TempDir dir;
  ChangeDir cd(dir.path());
  TestSupport::write_file("override/a.itm", "A1");
  TestSupport::write_file("override/b.itm", "B1");
  std::filesystem::create_directories("bak");
  start_backup_set("BAK", 1);
  write_file(true, "override/a.itm", "A2");
  write_file(true, "override/A.ITM", "A3");
  stage_removal("override/b.itm");
  write_file(true, "override/b.itm", "B2");
  write_file(true, "override/c.itm", "C1");
  EXPECT_EQ(TestSupport::read_file("bak/1/new.1"), "A3");
  EXPECT_EQ(TestSupport::read_file("bak/1/new.2"), "B2");
  EXPECT_EQ(TestSupport::read_file("bak/1/new.3"), "C1");
  EXPECT_EQ(folder_picture("bak/1").size(), 3u);  // no temporary file left
  EXPECT_EQ(TestSupport::read_file("override/a.itm"), "A1");
  struct stat st;
  ASSERT_EQ(::stat("bak/1", &st), 0);
  EXPECT_EQ(Arch::name_index.folders.count(Arch::Folder_id{st.st_dev, st.st_ino}), 0u);
  forget_backup_state();
}

// A missing output folder is made with the folders above it, each said;
// names are found in any letter case, and what stands in the way is a failure.
TEST(MakeOutputFolder, MakesTheMissingLevelsOnly) {
  struct Case {
    const char* folder;
    const char* said;   // the log lines, in order
    const char* made;   // a folder that exists afterwards, spelled as on disk
    const char* error;  // the failure, or none
  } cases[] = {
      {"a/b/c", "[a] folder created\n[a/b] folder created\n[a/b/c] folder created\n", "a/b/c", nullptr},
      {"Game/new", "[Game/new] folder created\n", "game/new", nullptr},
      {"p\\q", "[p] folder created\n[p\\q] folder created\n", "p/q", nullptr},
      {"t//u/", "[t] folder created\n[t//u] folder created\n", "t/u", nullptr},
      {"game", "", "game", nullptr},
      {"file/below", "", nullptr, "Sys_error(\"file: Not a directory\")"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    ChangeDir in(dir.path());
    std::filesystem::create_directory("game");
    TestSupport::write_file("file", "x");
    TestSupport::CaptureStdout out;
    std::string error = error_of(make_output_folder, c.folder);
    EXPECT_EQ(out.finish(), c.said) << c.folder;
    EXPECT_EQ(error, c.error ? c.error : "(no failure)") << c.folder;
    if (c.made) {
      EXPECT_TRUE(std::filesystem::is_directory(c.made)) << c.folder;
    }
    EXPECT_FALSE(std::filesystem::exists("Game")) << c.folder;
  }
}
