// A string table whose entries point outside the file reads those texts as
// empty. A run that would save it refuses before it changes anything, naming
// the table and the first such entry; runs that only read it still work.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "install_fixture.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace TestSupport;

namespace {

void put_u32(std::string& bytes, std::size_t at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<char>((v >> (8 * k)) & 0xff);
}

// Fields of the table's header and of entry i's text.
constexpr std::size_t data_offset_at = 14;
std::size_t text_offset_at(std::size_t i) { return 18 + 26 * i + 18; }
std::size_t text_length_at(std::size_t i) { return 18 + 26 * i + 22; }

void write_folder(const std::string& dir) {
  Fixture::write_game(dir, Fixture::mod_game());
  write_file(dir + "/mymod/mymod.tp2",
             "BACKUP ~mymod/backup~\nAUTHOR ~me@example.org~\n"
             "BEGIN ~One~\n"
             "  COPY ~mymod/new.txt~ ~override/new.txt~\n"
             "  STRING_SET 1 ~Changed in place~\n");
  write_file(dir + "/mymod/new.txt", "new\n");
  fs::create_directories(dir + "/mymod/backup");
  fs::create_directories(dir + "/override");
}

struct Damage {
  const char* what;
  const char* table;   // the file damaged, "" for none
  std::size_t at = 0;  // the field set
  std::uint32_t value = 0;
  const char* message;  // what a writing run says, "" when it installs
};

const Damage damages[] = {
    {"a sound table", "", 0, 0, ""},
    {"an entry's length past the end", "dialog.tlk", text_length_at(3), 5000,
     "[dialog.tlk] is damaged: the text of string entry 3 (5000 bytes at "},
    {"an entry's offset past the end", "dialog.tlk", text_offset_at(5), 1u << 20,
     "[dialog.tlk] is damaged: the text of string entry 5 ("},
    {"an offset that wraps around", "dialog.tlk", text_offset_at(2), 0xfffffff0u,
     "[dialog.tlk] is damaged: the text of string entry 2 ("},
    {"the string data offset past the end", "dialog.tlk", data_offset_at, 1u << 20,
     "[dialog.tlk] is damaged: the string data offset 1048576 lies outside the file"},
    {"the female table", "dialogf.tlk", text_length_at(4), 5000,
     "[dialogf.tlk] is damaged: the text of string entry 4 (5000 bytes at "},
};

TEST(DamagedTables, ARunThatWouldSaveThemChangesNothing) {
  const std::vector<std::string> install = {"--tlkout", "dialog.tlk", "--ftlkout", "dialogf.tlk", "mymod/mymod.tp2"};
  const std::vector<std::string> append = {"--tlkout", "dialog.tlk", "--strapp", "An appended text"};
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    for (const std::vector<std::string>* args : {&install, &append}) {
      TempDir dir;
      write_folder(dir.path());
      if (*d.table) {
        std::string bytes = read_file(dir / d.table);
        put_u32(bytes, d.at, d.value);
        write_file(dir / d.table, bytes);
      }
      // Only the male table is written without --ftlkout.
      bool refused = *d.message && (args == &install || std::string(d.table) == "dialog.tlk");
      Tree before = tree_of(dir.path());
      RunResult r = run_tarko(dir.path(), *args, "y\n");
      if (refused) {
        EXPECT_EQ(r.exit_code, 1) << r.out;
        EXPECT_NE(r.out.find(d.message), std::string::npos) << r.out;
        EXPECT_TRUE(tree_of(dir.path()) == before) << r.out;
      } else {
        EXPECT_EQ(r.exit_code, 0) << r.out;
        EXPECT_EQ(r.out.find("is damaged"), std::string::npos) << r.out;
        EXPECT_NE(read_file(dir / "dialog.tlk"), before["dialog.tlk"]) << r.out;
      }
    }
    // Reading works, the damaged entry read as empty.
    TempDir dir;
    write_folder(dir.path());
    if (*d.table) {
      std::string bytes = read_file(dir / d.table);
      put_u32(bytes, d.at, d.value);
      write_file(dir / d.table, bytes);
    }
    RunResult r = run_tarko(dir.path(), {"--string", "1"});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find("String #1 is ~"), std::string::npos) << r.out;
  }
}

}  // namespace
