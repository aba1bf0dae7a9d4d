// Whole files, names, listings, output streams, backups, little-endian fields, path mapping.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>

#include "base/arch_paths.h"
#include "base/backup.h"
#include "base/bytes.h"
#include "base/error.h"
#include "base/files.h"
#include "base/md5.h"
#include "base/output_file.h"
#include "base/parse_context.h"
#include "test_support.h"

using namespace Util;
using TestSupport::ChangeDir;
using TestSupport::TempDir;

// The bytes must come back untouched, so the CR LF pair and the NUL survive. An empty file gives
// an empty string, while a missing one throws, so a caller can tell the two apart.
TEST(ReadWholeFile, ContentsAndMessages) {
  TempDir dir;
  ChangeDir cd(dir.path());
  // The explicit length 5 keeps the NUL and what follows it; built from the bare literal, the
  // string would end after "x".
  TestSupport::write_file("a.bin", std::string("x\0y\r\n", 5));
  TestSupport::write_file("empty", "");
  EXPECT_EQ(read_whole_file("a.bin"), std::string("x\0y\r\n", 5));
  EXPECT_EQ(read_whole_file("empty"), "");
  EXPECT_THROW(read_whole_file("missing"), Sys_error);
}

// A named pipe or a device given as a source is refused, not read as empty;
// looking at it must not wait for a writer.
TEST(ReadWholeFile, PipesAndDevicesAreRefusedWithoutWaiting) {
  TempDir dir;
  ChangeDir cd(dir.path());
  // Without the pipe the loop would only test a missing name, so a failed mkfifo stops the test
  // here.
  ASSERT_EQ(::mkfifo("pipe.baf", 0644), 0);
  ::alarm(20);  // a wait ends the test binary instead of hanging it
  for (const char* name : {"pipe.baf", "/dev/null"}) {
    // Two channels are checked: the exception carries the reason, while the printed line only
    // names the file that failed to load.
    auto [err, printed] = TestSupport::failure_of([&] { read_whole_file(name); });
    EXPECT_EQ(err, Failure(std::string("[") + name + "] is not a regular file").text());
    EXPECT_EQ(printed, std::string("ERROR: error loading [") + name + "]\n");
    // The token reader has to refuse the same names with the same reason, not hand back an empty
    // token list.
    try {
      tokens_from_file(name);
      ADD_FAILURE() << name << " was read";
    } catch (const Failure& f) {
      EXPECT_EQ(f.message(), std::string("[") + name + "] is not a regular file");
    }
  }
  ::alarm(0);
}

TEST(ReadWholeFile, SizeLimit) {
  TempDir dir;
  std::string big = dir / "big";
  TestSupport::write_file(big, "");
  // truncate sets the length without writing data: 1073741824 + 1 bytes, the smallest size over
  // the limit.
  ASSERT_EQ(::truncate(big.c_str(), max_file_size + 1), 0);
  // The size report goes to standard output and the exception says only "error loading", so the
  // capture must begin before the read.
  TestSupport::CaptureStdout printed;
  try {
    read_whole_file(big);
    ADD_FAILURE() << "a file over the limit was read";
  } catch (const Failure& f) {
    EXPECT_EQ(f.message(), "error loading " + big);
  }
  EXPECT_TRUE(TestSupport::contains(printed.finish(),
                                    "ERROR: [" + big + "] has size 1073741825: TOO BIG FOR TARKO (max 1073741824)\n"));
  // Files the program itself writes, such as a DLG of 100,000 states, are
  // larger than 16 MiB.
  ASSERT_EQ(::truncate(big.c_str(), 40 << 20), 0);
  // 40 << 20 is 41943040 bytes, all zeros from the second truncate, well under the limit.
  EXPECT_EQ(read_whole_file(big).size(), static_cast<std::size_t>(40 << 20));
}

// The split is at the last dot of the whole text, and separators are not considered: "dir.x/file"
// has its only dot in the folder part and gives "dir" and "x/file". The dot itself belongs to
// neither half.
TEST(Names, SplitAndBase) {
  struct Case {
    std::string name, base, ext;
  } cases[] = {{"a.b.c", "a.b", "c"}, {"noext", "noext", ""}, {"dir.x/file", "dir", "x/file"}, {".d", "", "d"}};
  for (const auto& c : cases) {
    EXPECT_EQ(split_name_ext(c.name), std::make_pair(c.base, c.ext)) << c.name;
  }
  // Slash, backslash and colon all end a folder part, and the cut is after the last of them.
  EXPECT_EQ(base_name("a/b\\c:d.dlg"), "d.dlg");
  EXPECT_EQ(base_name("plain"), "plain");
}

// A missing file has length 0, the same answer as an empty one, so file_length cannot serve as a
// test for existence.
TEST(Names, LengthAndDirectory) {
  TempDir dir;
  TestSupport::write_file(dir / "f", "1234");
  EXPECT_EQ(file_length(dir / "f"), 4);
  EXPECT_EQ(file_length(dir / "none"), 0);
  EXPECT_TRUE(names_a_directory(dir.path()));
  EXPECT_FALSE(names_a_directory(dir / "f"));
  EXPECT_FALSE(names_a_directory(dir / "none"));
}

// Names compare as if in upper case: "_" (0x5f) comes after "C" (0x43), though it would come
// before "c" (0x63). "A.txt" precedes "a2" because "." (0x2e) is below "2" (0x32).
// files_in_directory gives the same list backwards, "." and ".." included, and an empty one for a
// missing folder.
TEST(Listing, WindowsOrderReversed) {
  TempDir dir;
  for (const char* n : {"b.txt", "A.txt", "c", "_x", "a2"}) TestSupport::write_file(dir / n, "");
  auto listed = Arch::list_directory(dir.path());
  ASSERT_TRUE(listed);
  EXPECT_EQ(*listed, (std::vector<std::string>{".", "..", "A.txt", "a2", "b.txt", "c", "_x"}));
  EXPECT_EQ(files_in_directory(dir.path()), (std::vector<std::string>{"_x", "c", "b.txt", "a2", "A.txt", "..", "."}));
  EXPECT_TRUE(files_in_directory(dir / "missing").empty());
}

TEST(PathMapping, BackslashesAndLetterCase) {
  TempDir dir;
  ChangeDir cd(dir.path());
  TestSupport::write_file("override/foo.itm", "item");
  TestSupport::write_file("Data/AREA000A.bif", "biff");
  // Backslashes turn into slashes, and each component takes the spelling found on disk.
  EXPECT_EQ(Arch::disk_path("OVERRIDE\\Foo.ITM"), "override/foo.itm");
  EXPECT_EQ(read_whole_file("OVERRIDE\\Foo.ITM"), "item");
  EXPECT_EQ(read_whole_file("data\\area000a.BIF"), "biff");
  // An existing file of another case is written in place; a new one keeps its name.
  write_file(false, "Override/FOO.itm", "new", true);
  EXPECT_EQ(TestSupport::read_file("override/foo.itm"), "new");
  write_file(false, "OVERRIDE/New.ITM", "n", true);
  // Only the folder part is matched to the disk here; the last component has no counterpart there
  // and stays "New.ITM".
  EXPECT_TRUE(TestSupport::exists("override/New.ITM"));
  // The exact spelling wins over a case variant.
  TestSupport::write_file("override/FOO.ITM", "exact");
  EXPECT_EQ(read_whole_file("override/FOO.ITM"), "exact");
}

// When several names match a component without regard to case and none exactly,
// the first in byte order wins, for folders and files alike, whatever order the
// folder lists them in.
TEST(PathMapping, TieAmongCaseVariantsGoesToTheFirstInByteOrder) {
  TempDir dir;
  ChangeDir cd(dir.path());
  // Each file holds its own path, so reading one back shows which variant was chosen.
  for (const char* f : {"data/x.bif", "DATA/x.bif", "Data/x.bif", "over/foo.itm", "over/Foo.itm", "over/FOO.ITM"})
    TestSupport::write_file(f, f);
  // Upper case letters have lower byte values: "DATA" differs from "Data" at the second byte, 0x41
  // against 0x61, and so comes first.
  EXPECT_EQ(Arch::disk_path("dAtA\\x.bif"), "DATA/x.bif");
  EXPECT_EQ(Arch::disk_path("over/fOO.itm"), "over/FOO.ITM");
  EXPECT_EQ(read_whole_file("OVER\\foo.ITM"), "over/FOO.ITM");
  // An exact spelling still wins over every variant.
  EXPECT_EQ(Arch::disk_path("Data/x.bif"), "Data/x.bif");
  EXPECT_EQ(Arch::disk_path("over/Foo.itm"), "over/Foo.itm");
}

TEST(Output, ClearsReadOnlyForOwnerOnly) {
  TempDir dir;
  std::string f = dir / "ro.txt";
  TestSupport::write_file(f, "old");
  ASSERT_EQ(::chmod(f.c_str(), 0444), 0);
  // The file is read-only at this point, so the write succeeds only if its mode is changed as
  // well.
  write_file(false, f, "new", true);
  EXPECT_EQ(TestSupport::read_file(f), "new");
  struct stat st;
  ASSERT_EQ(::stat(f.c_str(), &st), 0);
  // 0444 plus the owner's write bit 0200 makes 0644; group and others gain nothing.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(Output, AppendCreatesWithUmask) {
  TempDir dir;
  std::string f = dir / "app.txt";
  // The umask belongs to the whole process: it is fixed so that the mode checked below does not
  // depend on the caller's, and put back afterwards for the other tests.
  mode_t old = ::umask(022);
  {
    // This first open has to create the file; the second must keep its line and add after it. Each
    // "\n" written arrives on disk as "\r\n".
    auto out = open_for_append(f, false);
    out->write("a\n");
    out->close();
  }
  {
    auto out = open_for_append(f, false);
    out->write("b\n");
    out->close();
  }
  ::umask(old);
  EXPECT_EQ(TestSupport::read_file(f), "a\r\nb\r\n");
  struct stat st;
  ASSERT_EQ(::stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// What a set stages: each file once, whatever its spelling, with what it
// was; the targets untouched and the reads seeing the staged bytes.
TEST(Backup, StagesOncePerSetWithCaseAndSlashInsensitiveKeys) {
  TempDir dir;
  ChangeDir cd(dir.path());
  TestSupport::write_file("override/a.itm", "A1");
  start_backup_set("bak", 3);
  write_file(true, "override/a.itm", "A2", true);
  write_file(true, "OVERRIDE\\A.ITM", "A3", true);
  write_file(true, "override/new.itm", "N", true);
  ASSERT_EQ(backup_state.staged.size(), 2u);
  EXPECT_EQ(backup_state.staged[0].target, "override/a.itm");
  EXPECT_TRUE(backup_state.staged[0].existed);
  EXPECT_EQ(backup_state.staged[0].size, 2);
  EXPECT_EQ(backup_state.staged[0].digest, md5_hex("A1"));  // what it was before the set
  EXPECT_FALSE(backup_state.staged[1].existed);
  EXPECT_EQ(TestSupport::read_file("override/a.itm"), "A1");  // untouched
  EXPECT_FALSE(TestSupport::exists("override/new.itm"));
  EXPECT_EQ(read_whole_file("Override/A.itm"), "A3");  // the program reads what it wrote
  EXPECT_EQ(file_length("override/new.itm"), 1);
  EXPECT_TRUE(file_exists("override/new.itm"));
  EXPECT_EQ(staged_names_in("override"), std::vector<std::string>{"new.itm"});
  std::vector<staged_file> files = backup_state.staged;
  forget_backup_state();
  EXPECT_FALSE(file_exists("override/new.itm"));

  move_into_place("bak/3", files);
  EXPECT_EQ(TestSupport::read_file("override/a.itm"), "A3");
  EXPECT_EQ(TestSupport::read_file("override/new.itm"), "N");
  EXPECT_EQ(TestSupport::read_file(original_path("bak/3", 1)), "A1");  // moved, not copied
  move_into_place("bak/3", files);                                     // again: nothing left to move
  EXPECT_EQ(TestSupport::read_file("override/a.itm"), "A3");

  TestSupport::CaptureStdout quiet;
  restore_originals("bak/3", files);
  EXPECT_EQ(TestSupport::read_file("override/a.itm"), "A1");
  EXPECT_FALSE(TestSupport::exists("override/new.itm"));
  restore_originals("bak/3", files);  // repeatable: the original is in place
  EXPECT_EQ(TestSupport::read_file("override/a.itm"), "A1");
}

// Doubled separators and "." components name the same file: staged once.
TEST(Backup, SpellingsOfOneFileAreStagedOnce) {
  TempDir dir;
  ChangeDir cd(dir.path());
  TestSupport::write_file("override/a.itm", "A1");
  TestSupport::write_file("overrides/b.itm", "");
  start_backup_set("bak", 0);
  write_file(true, "override//a.itm", "A2", true);
  for (const char* n : {"override/a.itm", "./override/a.itm", "override/./a.itm", "override\\\\A.ITM"})
    write_file(true, n, "A3", true);
  write_file(true, "overrides/a.itm", "B", true);  // another folder, another file
  ASSERT_EQ(backup_state.staged.size(), 2u);
  EXPECT_EQ(backup_state.staged[0].target, "override//a.itm");
  EXPECT_EQ(backup_state.staged[1].target, "overrides/a.itm");
  EXPECT_EQ(TestSupport::read_file(staged_path("bak/0", 1)), "A3");
  forget_backup_state();
}

// Files sharing their last component keep their originals apart, and a
// missing original fails the restore of its file, leaving it as it is.
TEST(Backup, SharedLastComponentKeepsBothOriginals) {
  TempDir dir;
  ChangeDir cd(dir.path());
  TestSupport::write_file("override/foo.itm", "first");
  TestSupport::write_file("data/FOO.ITM", "second");
  TestSupport::write_file("more/Foo.itm", "third");
  TestSupport::write_file("missing/.keep", "");
  start_backup_set("bak", 0);
  for (const char* n : {"override/foo.itm", "missing/foo.itm", "data/FOO.ITM", "more/Foo.itm"})
    write_file(true, n, "new", true);
  std::vector<staged_file> files = backup_state.staged;
  forget_backup_state();
  move_into_place("bak/0", files);
  EXPECT_EQ(TestSupport::read_file(original_path("bak/0", 1)), "first");
  EXPECT_FALSE(TestSupport::exists(original_path("bak/0", 2)));  // absent before
  EXPECT_EQ(TestSupport::read_file(original_path("bak/0", 3)), "second");
  EXPECT_EQ(TestSupport::read_file(original_path("bak/0", 4)), "third");
  std::filesystem::remove(original_path("bak/0", 3));
  TestSupport::CaptureStdout quiet;
  auto [err, out] = TestSupport::failure_of([&] { restore_originals("bak/0", files); });
  EXPECT_NE(err.find("the backup copy of [data/FOO.ITM] is missing"), std::string::npos) << err;
  EXPECT_EQ(TestSupport::read_file("more/Foo.itm"), "third");  // given back before the failure
  EXPECT_EQ(TestSupport::read_file("data/FOO.ITM"), "new");    // left as it is
}

// A copy is put back only when it is what the target was: a missing or
// damaged one fails the restore of its file and leaves the file as it is.
TEST(Backup, CopyIsCheckedAgainstItsRecordBeforeItIsPutBack) {
  struct Case {
    const char* what;
    std::optional<std::string> original;            // the target before the set, if it existed
    std::function<void(const std::string&)> spoil;  // given the copy's path
    const char* error;                              // "" when the restore succeeds
  };
  const std::string eight = "original";
  const Case cases[] = {
      {"an intact copy", eight, [](const std::string&) {}, ""},
      {"an empty file kept empty", std::string(), [](const std::string&) {}, ""},
      {"a file that did not exist before", std::nullopt, [](const std::string&) {}, ""},
      {"a missing copy", eight, [](const std::string& c) { std::filesystem::remove(c); },
       "the backup copy of [override/a.itm] is missing: [bak/0/old.1]"},
      {"an empty copy", eight, [](const std::string& c) { TestSupport::write_file(c, ""); },
       "the backup copy of [override/a.itm] is damaged: [bak/0/old.1] has 0 bytes, not 8"},
      {"a copy cut short", eight, [](const std::string& c) { std::filesystem::resize_file(c, 3); },
       "the backup copy of [override/a.itm] is damaged: [bak/0/old.1] has 3 bytes, not 8"},
      {"a copy with altered bytes", eight, [](const std::string& c) { TestSupport::write_file(c, "originaL"); },
       "the backup copy of [override/a.itm] is damaged: [bak/0/old.1] has other bytes than were kept"},
      {"a copy grown longer", eight, [](const std::string& c) { TestSupport::write_file(c, "original\n"); },
       "the backup copy of [override/a.itm] is damaged: [bak/0/old.1] has 9 bytes, not 8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ChangeDir cd(dir.path());
    TestSupport::write_file("override/.keep", "");
    if (c.original) TestSupport::write_file("override/a.itm", *c.original);
    start_backup_set("bak", 0);
    write_file(true, "override/a.itm", "new", true);
    std::vector<staged_file> files = backup_state.staged;
    forget_backup_state();
    move_into_place("bak/0", files);
    ASSERT_EQ(TestSupport::read_file("override/a.itm"), "new");
    c.spoil(original_path("bak/0", 1));
    auto [err, out] = TestSupport::failure_of([&] { restore_originals("bak/0", files); });
    if (*c.error) {
      EXPECT_NE(err.find(c.error), std::string::npos) << err;
      EXPECT_EQ(TestSupport::read_file("override/a.itm"), "new");  // left as it is
    } else if (c.original) {
      EXPECT_EQ(err, "(no failure)");
      EXPECT_EQ(TestSupport::read_file("override/a.itm"), *c.original);
    } else {
      EXPECT_EQ(err, "(no failure)");
      EXPECT_FALSE(TestSupport::exists("override/a.itm"));
    }
  }
}

// Without a set, a folder to copy into (--backup): every output reaches its
// target, and each file it replaces is copied there once, before the first
// write, under its last component, later files of one name numbered.
TEST(Backup, CopyFolderKeepsWhatIsOverwrittenAndWritesTheTargets) {
  using Files = std::map<std::string, std::string>;
  struct Case {
    const char* what;
    Files before;
    std::vector<std::pair<std::string, std::string>> writes;  // in order
    Files after;                                              // the targets
    Files copies;                                             // everything in the copy folder
  };
  const Case cases[] = {
      {"a new output", {}, {{"out/a.itm", "A"}}, {{"out/a.itm", "A"}}, {}},
      {"a new output written twice", {}, {{"out/a.itm", "A1"}, {"out/a.itm", "A2"}}, {{"out/a.itm", "A2"}}, {}},
      {"an overwritten output, written again in another spelling",
       {{"out/a.itm", "old"}},
       {{"out/a.itm", "new1"}, {"OUT\\A.ITM", "new2"}},
       {{"out/a.itm", "new2"}},
       {{"a.itm", "old"}}},
      {"an empty file replaced", {{"out/a.itm", ""}}, {{"out/a.itm", "A"}}, {{"out/a.itm", "A"}}, {}},
      {"outputs of one base name",
       {{"out/foo.itm", "first"}, {"data/FOO.ITM", "second"}, {"more/Foo.itm", "third"}},
       {{"out/foo.itm", "1"}, {"data/FOO.ITM", "2"}, {"more/Foo.itm", "3"}},
       {{"out/foo.itm", "1"}, {"data/FOO.ITM", "2"}, {"more/Foo.itm", "3"}},
       {{"foo.itm", "first"}, {"FOO.ITM.2", "second"}, {"Foo.itm.3", "third"}}},
      {"a numbered name taken by a file of that name",
       {{"out/x.2da", "a"}, {"out/x.2da.2", "b"}, {"data/x.2da", "c"}},
       {{"out/x.2da", "1"}, {"out/x.2da.2", "2"}, {"data/x.2da", "3"}},
       {{"out/x.2da", "1"}, {"out/x.2da.2", "2"}, {"data/x.2da", "3"}},
       {{"x.2da", "a"}, {"x.2da.2", "b"}, {"x.2da.3", "c"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ChangeDir cd(dir.path());
    for (const char* folder : {"out", "data", "more"}) TestSupport::write_file(std::string(folder) + "/.keep", "");
    for (const auto& [name, bytes] : c.before) TestSupport::write_file(name, bytes);
    backup_state.reset();
    backup_state.copy_folder = "bk/copies";
    TestSupport::CaptureStdout cap;
    for (const auto& [name, bytes] : c.writes) write_file(true, name, bytes, true);
    std::string printed = cap.finish();
    for (const auto& [name, bytes] : c.after) EXPECT_EQ(TestSupport::read_file(name), bytes) << name;
    Files copies;
    if (std::filesystem::exists("bk/copies"))
      for (const auto& e : std::filesystem::directory_iterator("bk/copies"))
        copies[e.path().filename().string()] = TestSupport::read_file(e.path().string());
    EXPECT_EQ(copies, c.copies);
    for (const auto& [name, bytes] : c.copies)
      EXPECT_NE(printed.find("backed up to [bk/copies/" + name + "]\n"), std::string::npos) << printed;
    backup_state.reset();
  }
}

// A set whose folder cannot be made fails before anything is written.
TEST(Backup, UnmakeableFolderFails) {
  TempDir dir;
  ChangeDir cd(dir.path());
  TestSupport::write_file("bak", "a file where the folder should be");
  EXPECT_THROW(start_backup_set("bak", 1), Sys_error);
  EXPECT_FALSE(backup_state.backup_directory);
}

// int_bytes and get_int use 31 bits: the top bit is written as 0 and ignored on reading, and bit
// 30 is the sign. So 0x80000000 reads as 0 and 0x40000000 as -2^30, while get_int32 uses all 32
// bits.
TEST(Fields, ProgramIntegersAndFullWords) {
  EXPECT_EQ(int_bytes(-1), std::string("\xff\xff\xff\x7f", 4));
  EXPECT_EQ(int32_bytes(-1), std::string("\xff\xff\xff\xff", 4));
  EXPECT_EQ(get_int(std::string("\xff\xff\xff\x7f", 4), 0), -1);
  EXPECT_EQ(get_int(std::string("\xff\xff\xff\xff", 4), 0), -1);
  EXPECT_EQ(get_int(std::string("\x00\x00\x00\x80", 4), 0), 0);
  EXPECT_EQ(get_int(std::string("\x00\x00\x00\x40", 4), 0), -0x40000000LL);
  EXPECT_EQ(get_int32(std::string("\xff\xff\xff\x7f", 4), 0), 0x7fffffff);
  // Shorts read as unsigned, and writing keeps the low 16 bits: 0x12345 becomes 0x2345, stored as
  // 45 23.
  EXPECT_EQ(get_short(std::string("\xff\xff", 2), 0), 65535);
  EXPECT_EQ(short_bytes(0x12345), std::string("\x45\x23", 2));
  // Values from 128 up wrap to negative: 200 - 256 = -56.
  EXPECT_EQ(signed_byte(200), -56);
  EXPECT_EQ(signed_byte(127), 127);
  EXPECT_EQ(get_cstring(std::string("ab\0cd", 5), 0, 5), "ab");
  // pad_to gives exactly the width asked for, cutting longer text and filling shorter text with
  // NULs.
  EXPECT_EQ(pad_to("abcdefghij", 8), "abcdefgh");
  EXPECT_EQ(pad_to("ab", 4), std::string("ab\0\0", 4));
}

TEST(Fields, BoundsAndByteRange) {
  std::string buf(6, '\0');
  // Offset 2 is the last that fits: the four bytes fill 2 to 5 of a 6-byte buffer. Offset 3 would
  // need byte 6 and throws below.
  put_int(buf, 2, 7);
  EXPECT_EQ(get_int(buf, 2), 7);
  // Bytes from -256 to 255 are accepted and stored modulo 256, so -1 becomes 255 and -256 becomes
  // 0.
  put_byte(buf, 0, -1);
  EXPECT_EQ(get_byte(buf, 0), 255);
  put_byte(buf, 1, -256);
  EXPECT_EQ(get_byte(buf, 1), 0);
  EXPECT_THROW(put_byte(buf, 0, 256), Invalid_argument);
  EXPECT_THROW(put_byte(buf, 0, -257), Invalid_argument);
  EXPECT_THROW(get_int(buf, 3), Invalid_argument);
  EXPECT_THROW(get_int(buf, -1), Invalid_argument);
  EXPECT_THROW(put_short(buf, 5, 1), Invalid_argument);
  EXPECT_THROW(put_resref(buf, 0, "x"), Invalid_argument);
  // The "z" filling shows that all eight bytes are overwritten, with no old text left after a
  // short name.
  std::string r(8, 'z');
  put_resref(r, 0, "AB");
  EXPECT_EQ(r, std::string("AB\0\0\0\0\0\0", 8));
}

TEST(TextMode, CrLfPairsReadAsLf) { EXPECT_EQ(text_mode_input("a\r\nb\rc\r\r\n"), "a\nb\rc\r\n"); }
