// The lock of a folder: held by one open file at a time, in this process or
// another, given back with its file gone, and dropped by the kernel when its
// holder dies.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "base/error.h"
#include "base/folder_lock.h"
#include "test_support.h"

using TestSupport::exists;
using TestSupport::TempDir;
using Util::Folder_lock;

namespace {

// A child process holding the lock until it is killed; its pid once it holds it.
pid_t child_holding(const std::string& path) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ready[0]);
    std::unique_ptr<Folder_lock> lock = Folder_lock::take(path);
    char held = lock ? 'y' : 'n';
    if (::write(ready[1], &held, 1) != 1) ::_exit(2);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char held = 'n';
  bool told = ::read(ready[0], &held, 1) == 1;
  ::close(ready[0]);
  if (!told || held != 'y') {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
  }
  return pid;
}

void kill_and_reap(pid_t pid) {
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

}  // namespace

TEST(FolderLock, OneHolderAtATimeAndNoFileLeft) {
  struct Case {
    const char* what;
    bool stale_file;  // an empty lock file left by a killed run
  } cases[] = {{"no lock file yet", false}, {"a lock file a killed run left", true}};
  for (const Case& c : cases) {
    TempDir dir;
    std::string path = dir / "Tarko.lock";
    if (c.stale_file) TestSupport::write_file(path, "");
    {
      std::unique_ptr<Folder_lock> first = Folder_lock::take(path);
      ASSERT_TRUE(first) << c.what;
      EXPECT_TRUE(exists(path)) << c.what;
      EXPECT_EQ(first->path(), path);
      // Another open file of this process is refused as another process is.
      EXPECT_FALSE(Folder_lock::take(path)) << c.what;
    }
    EXPECT_FALSE(exists(path)) << c.what << ": the file goes with the lock";
    EXPECT_TRUE(Folder_lock::take(path)) << c.what << ": taken again once given back";
  }
}

TEST(FolderLock, AnotherProcessHoldsItUntilItDies) {
  TempDir dir;
  std::string path = dir / "Tarko.lock";
  pid_t holder = child_holding(path);
  ASSERT_GT(holder, 0);
  EXPECT_FALSE(Folder_lock::take(path));
  EXPECT_TRUE(exists(path));
  kill_and_reap(holder);
  // The killed holder removed nothing; its lock went with it.
  EXPECT_TRUE(exists(path));
  std::unique_ptr<Folder_lock> next = Folder_lock::take(path);
  EXPECT_TRUE(next);
}

// A lock file removed under its holder and made again by another run belongs
// to that run: the first holder's end leaves it.
TEST(FolderLock, AFileMadeAgainUnderTheNameIsLeftToItsHolder) {
  TempDir dir;
  std::string path = dir / "Tarko.lock";
  std::unique_ptr<Folder_lock> first = Folder_lock::take(path);
  ASSERT_TRUE(first);
  std::filesystem::remove(path);
  std::unique_ptr<Folder_lock> second = Folder_lock::take(path);
  ASSERT_TRUE(second);
  first.reset();
  EXPECT_TRUE(exists(path));
  EXPECT_FALSE(Folder_lock::take(path)) << "the second holder still holds it";
  second.reset();
  EXPECT_FALSE(exists(path));
}

TEST(FolderLock, WhatCannotBeOpenedFails) {
  TempDir dir;
  std::filesystem::create_symlink(dir / "elsewhere", dir / "linked.lock");
  struct Case {
    std::string path;
    std::string error;
  } cases[] = {
      {dir / "missing/Tarko.lock", "Sys_error(\"" + dir / "missing/Tarko.lock" + ": No such file or directory\")"},
      {dir / "linked.lock", "Sys_error(\"" + dir / "linked.lock" + ": Too many levels of symbolic links\")"},
  };
  for (const Case& c : cases) {
    try {
      Folder_lock::take(c.path);
      ADD_FAILURE() << c.path;
    } catch (const std::exception& e) {
      EXPECT_EQ(Util::error_text(e), c.error);
    }
  }
  EXPECT_FALSE(exists(dir / "elsewhere")) << "no file made through the link";
}

namespace {

struct Attempt {
  std::string path;
};

// 0: Read_only, 1: another Sys_error, 2: taken, 3: anything else.
int try_to_lock(void* arg) {
  try {
    return Folder_lock::take(static_cast<Attempt*>(arg)->path) ? 2 : 3;
  } catch (const Folder_lock::Read_only&) {
    return 0;
  } catch (const Util::Sys_error&) {
    return 1;
  } catch (...) {
    return 3;
  }
}

}  // namespace

// A folder the run cannot write to gives no lock and no failure: nothing in it
// can be changed by the run. A lock file it cannot open in a folder it can
// write to is a failure.
TEST(FolderLock, ReadOnlyFolderGivesNoLockAndNoFailure) {
  struct Case {
    const char* what;
    unsigned folder_mode;
    bool stale_read_only_file;
    int expected;
  } cases[] = {
      {"a folder that cannot be written to", 0555, false, 0},
      {"the same with a lock file left there", 0555, true, 0},
      {"a lock file that cannot be written to in a folder that can", 0755, true, 1},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string folder = dir / "game";
    std::filesystem::create_directory(folder);
    Attempt a{folder + "/Tarko.lock"};
    if (c.stale_read_only_file) {
      TestSupport::write_file(a.path, "");
      ::chmod(a.path.c_str(), 0444);
    }
    ::chmod(folder.c_str(), c.folder_mode);
    int result = TestSupport::in_limited_child({-1, true}, try_to_lock, &a);
    ::chmod(folder.c_str(), 0755);
    if (result == 125) GTEST_SKIP() << "permissions cannot be honoured here";
    EXPECT_EQ(result, c.expected) << c.what;
  }
}
