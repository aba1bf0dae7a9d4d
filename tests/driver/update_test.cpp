// The version in a setup program's answer, and the names of setup programs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "driver/update.h"
#include "test_support.h"

using TestSupport::ChangeDir;
using TestSupport::TempDir;

namespace {

// Checks which version number is read from a line of text, and which names in a folder count as
// setup programs. The second test needs real files, made here as executable scripts, because the
// file's mode and kind matter there as well as its name.
void write_script(const std::string& path, const std::string& body) {
  TestSupport::write_file(path, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), 0755);
}

}  // namespace

TEST(Update, VersionOfAnswer) {
  struct Case {
    const char* line;
    // -1 means that no version was found, which includes digits too large for a long long.
    long long version;
  } cases[] = {
      {"[Tarko-Backup] Tarko version 136", 136},
      {"[Tarko-Backup] Tarko version 136\r", 136},
      {"TARKO VERSION 7 (beta)", 7},
      {"version 1, formerly version 2", 2},  // the digits after the last "version "
      {"version 0136", 136},
      {"Some other program 2.0", -1},
      {"42", -1},
      {"version x", -1},
      {"versions 12", -1},
      {"version 99999999999999999999", -1},
      {"", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(Main::version_of_answer(c.line), c.version) << c.line;
}

TEST(SetupPrograms, CandidatesAndOwnFile) {
  TempDir dir;
  ChangeDir cd(dir.path());
  for (const char* name : {"setup-a", "SETUP-B.EXE", "Setup-c.sh", "setup-", "setup-plain", "setupx", "my-setup-d"})
    write_script(name, "exit 0\n");
  ::chmod("setup-plain", 0644);
  ::mkdir("setup-dir", 0755);
  struct Case {
    const char* entry;
    bool candidate;
  } cases[] = {{"setup-a", true},     {"SETUP-B.EXE", true},  {"Setup-c.sh", true},
               {"setup-", true},      {"setup-plain", false}, {"setupx", false},
               {"my-setup-d", false}, {"setup-dir", false},   {"setup-missing", false}};
  // setup-plain fails for want of execute permission and setup-dir for being a folder, though its
  // mode is 0755.
  for (const Case& c : cases) EXPECT_EQ(Main::is_setup_program(".", c.entry), c.candidate) << c.entry;

  TestSupport::write_file("setup-e.exe", "");
  // Folders before either kind of slash are dropped. setup-e has no file of that name, so
  // setup-e.exe is found; with neither there, the name comes back unchanged.
  struct Own {
    const char* argv0;
    const char* file;
  } owns[] = {{"./setup-a", "setup-a"},
              {"/some/where/SETUP-B.EXE", "SETUP-B.EXE"},
              {"setup-e", "setup-e.exe"},
              {"..\\mods\\setup-a", "setup-a"},
              {"setup-missing", "setup-missing"}};
  for (const Own& o : owns) EXPECT_EQ(Main::own_program_file(o.argv0), o.file) << o.argv0;
}
