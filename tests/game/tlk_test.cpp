// String tables: reading (hand-assembled and fixture bytes), writing, display, finding texts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/format.h"
#include "base/output.h"
#include "game/tlk.h"
#include "game_fixture.h"
#include "game_test_support.h"

using namespace GameTest;
using TestSupport::failure_of;
using TestSupport::stdout_of;
using TestSupport::TempDir;

namespace {

// Saves into memory, so no file called name appears; the name only labels the table in what
// save_tlk prints.
std::string saved(const Tlk::tlk& t, const std::string& name = "out.tlk") {
  Util::StringOut out;
  Tlk::save_tlk(name, t, out);
  return out.take();
}

// Two entries typed byte by byte; the texts lie in the data area in the reverse order.
const std::string two_entries = std::string("TLK V1  ") + std::string("\x02\x01", 2) +  // language 0x0102
                                std::string("\x02\0\0\0", 4) +                          // 2 entries
                                std::string("\x46\0\0\0", 4) +                          // data at 70
                                // entry 0: flags 3, sound ABCDEFGH, volume -1, pitch 0x80000000, text at 5, 2 bytes
                                std::string("\x03\0", 2) + "ABCDEFGH" + std::string("\xff\xff\xff\xff", 4) +
                                std::string("\0\0\0\x80", 4) + std::string("\x05\0\0\0", 4) +
                                std::string("\x02\0\0\0", 4) +
                                // entry 1: flags 7, sound HI, volume 10, pitch 20, text at 0, 5 bytes
                                std::string("\x07\0", 2) + std::string("HI\0\0\0\0\0\0", 8) +
                                std::string("\x0a\0\0\0", 4) + std::string("\x14\0\0\0", 4) +
                                std::string("\0\0\0\0", 4) + std::string("\x05\0\0\0", 4) + "HelloOK";

// Text and sound follow from the index, so tests can work out what to expect: entry 500 has "text
// 500" and, as 500 % 7 is 3, the sound "S3".
std::vector<Fixture::TlkEntry> numbered(std::size_t n) {
  std::vector<Fixture::TlkEntry> entries;
  for (std::size_t i = 0; i < n; ++i)
    entries.push_back(Fixture::text_entry("text " + std::to_string(i), "S" + std::to_string(i % 7)));
  return entries;
}

// The table of a file written with these bytes, read as the loaded game reads it.
Tlk::tlk file_table(const TempDir& dir, const std::string& bytes, const std::string& name = "t.tlk") {
  // The table keeps reading from this file after the return, which lets a test alter the file
  // underneath it.
  Fixture::write_file(dir / name, bytes);
  return Tlk::load_tlk_file(dir / name);
}

}  // namespace

TEST(TlkRead, HandAssembledEntries) {
  // 18 bytes of header and two entries of 26 make 70, where the data starts; "HelloOK" adds 7.
  ASSERT_EQ(two_entries.size(), 70u + 7u);
  Tlk::tlk t = Tlk::load_tlk("hand.tlk", two_entries);
  ASSERT_EQ(t.size(), 2u);
  // The sound fills all 8 bytes without a terminating zero, and the pitch 0x80000000 must come out
  // as a signed number. Offset 5 counts from the start of the data area, so the text is "OK".
  EXPECT_EQ(t[0], (Tlk::tlk_string{3, "ABCDEFGH", -1, INT32_MIN, "OK"}));
  EXPECT_EQ(t[1], (Tlk::tlk_string{7, "HI", 10, 20, "Hello"}));
}

// The bytes are a bare header: signature, language, a count of zero and the data offset 18.
// Loading still yields one entry, so reference 0 exists even for an empty file, and the printed
// count stays that of the file.
TEST(TlkRead, EmptyTableGetsTheDefaultEntry) {
  std::string bytes = std::string("TLK V1  ") + std::string(2, '\0') + std::string(4, '\0') +
                      std::string("\x12\0\0\0", 4);
  ASSERT_EQ(bytes.size(), 18u);
  CaptureStdout cap;
  Tlk::tlk t = Tlk::load_tlk("empty.tlk", bytes);
  std::string out = cap.finish();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0], (Tlk::tlk_string{0, "", 0, 0, "<NO TEXT>"}));
  EXPECT_EQ(out, "[empty.tlk] 0 string entries\n[empty.tlk] creating default entry #0\n");
}

TEST(TlkRead, TextRangesOutsideTheFile) {
  // entry 0: length 0 at an absurd offset (no message); entry 1: past the end; entry 2: fine
  std::vector<Fixture::TlkEntry> entries = {Fixture::text_entry("aa"), Fixture::text_entry("bbb", "SND"),
                                            Fixture::text_entry("cccc")};
  std::string bytes = Fixture::tlk(entries);
  // Where the data area starts, 96. Within an entry the text offset lies at byte 18, after flags
  // (2), sound (8), volume (4) and pitch (4), and the text length at byte 22; the pokes below use
  // these positions.
  const std::size_t data = 18 + 26 * 3;
  Fixture::poke_u32(bytes, 18 + 18, 0xffffffffu);
  Fixture::poke_u32(bytes, 18 + 22, 0);
  Fixture::poke_u32(bytes, 18 + 26 + 18, 7);  // 7 + 3 > 9 bytes of data
  CaptureStdout cap;
  Tlk::tlk t = Tlk::load_tlk("bad.tlk", bytes);
  std::string out = cap.finish();
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].text, "");
  // Only the text is lost; the sound of the damaged entry survives.
  EXPECT_EQ(t[1], (Tlk::tlk_string{0, "SND", 0, 0, ""}));
  EXPECT_EQ(t[2].text, "cccc");
  // The bad entry is reported with data start 96, offset 7, length 3 and file size 105, ahead of
  // the line with the count. Loading goes on to the entries after it.
  EXPECT_EQ(out, Util::format("[bad.tlk] error with string entry 1: %d + 7 3 %d\n[bad.tlk] 3 string entries\n", data,
                              bytes.size()));
}

namespace {

// Tables whose header or entry table is damaged, with the failure each gives
// whether read from memory or from a file.
struct Damaged_table {
  // The name labels the table in messages and also serves as the file name when a case is written
  // to disk; error is the complete text of the failure.
  std::string name, bytes, error;
};

// The cases follow the order of the checks. Six bytes already fail on the signature, 12 bytes with
// a good signature fail on the header, and 30 bytes hold a full header but not the 44 that one
// entry needs.
std::vector<Damaged_table> damaged_headers() {
  std::string good = Fixture::tlk({Fixture::text_entry("x")});
  std::string huge = good;
  // The count sits at byte 10, after the signature and language. The table it claims would take 18
  // + 26 * 4294967295 bytes, over 111 billion.
  Fixture::poke_u32(huge, 10, 0xffffffffu);  // four billion entries in a 45-byte file
  return {
      {"short", "TLK V1", "Failure(\"not a valid TLK file (wrong sig)\")"},
      {"sig", "TLK V2  " + good.substr(8), "Failure(\"not a valid TLK file (wrong sig)\")"},
      {"header", good.substr(0, 12), "Failure(\"TLK header is cut short\")"},
      {"table", good.substr(0, 30),
       "Failure(\"TLK entry table of 1 entries runs past the end of the file (30 bytes)\")"},
      {"huge", huge, "Failure(\"TLK entry table of 4294967295 entries runs past the end of the file (45 bytes)\")"},
  };
}

}  // namespace

TEST(TlkRead, DamagedFilesFail) {
  // 65 entries all pointing at one text of 1 MiB.
  std::string shared = Fixture::tlk(std::vector<Fixture::TlkEntry>(65, Fixture::text_entry(std::string(1 << 20, 's'))));
  // Keeps one of the 65 copies of the text. The file is then about 1 MiB, although its entries
  // describe 65 MiB of text.
  shared.resize(18 + 26 * 65 + (1 << 20));
  // Moves each text offset to the start of the data and leaves the length at 1 MiB, so every range
  // is valid on its own and only the total is too large.
  for (std::size_t i = 0; i < 65; ++i) Fixture::poke_u32(shared, 18 + 26 * i + 18, 0);
  std::vector<Damaged_table> cases = damaged_headers();
  // 64 texts of 1048576 bytes come to exactly 67108864, which is still allowed; entry 64, the
  // 65th, goes over.
  cases.push_back({"shared", shared, "Failure(\"TLK texts total more than 67108864 bytes (at entry 64)\")"});
  for (const Damaged_table& c : cases) {
    CaptureStdout cap;
    try {
      Tlk::load_tlk(c.name, c.bytes);
      ADD_FAILURE() << c.name << " loaded";
    } catch (const Util::Error& e) {
      EXPECT_EQ(e.text(), c.error) << c.name;
    }
    // The error report goes to standard output while the exception passes through, so the capture
    // has to begin before the load and be read after the catch.
    EXPECT_TRUE(contains(cap.finish(), "ERROR unmarshaling TLK file [" + c.name + "]")) << c.name;
  }
}

TEST(TlkRead, EntriesMaySharePartsOfTheData) {
  std::string bytes = Fixture::tlk(
      {Fixture::text_entry("Hello"), Fixture::text_entry("xx"), Fixture::text_entry("yy")});
  // Only offsets are changed here; both lengths stay 2. The ranges then overlap "Hello" at bytes
  // 0-1 and 3-4, which the loader has to accept.
  Fixture::poke_u32(bytes, 18 + 26 + 18, 0);  // entry 1: "He"
  Fixture::poke_u32(bytes, 18 + 52 + 18, 3);  // entry 2: "lo"
  Tlk::tlk t = Tlk::load_tlk("shared.tlk", bytes);
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].text, "Hello");
  EXPECT_EQ(t[1].text, "He");
  EXPECT_EQ(t[2].text, "lo");
}

TEST(TlkWrite, SavedBytesFollowTheFormat) {
  std::vector<Fixture::TlkEntry> entries = {
      {1, "SOUND1", 5, -6, "first"}, {2, "", 0, 0, ""}, {3, "ABCDEFGH", 0, 1, "last"}};
  CaptureStdout cap;
  // Read with a language other than zero, so that the zero in the saved bytes proves the
  // identifier is not carried through the table.
  Tlk::tlk t = Tlk::load_tlk("in.tlk", Fixture::tlk(entries, 0x4142));
  std::string bytes = saved(t, "out.tlk");
  EXPECT_TRUE(contains(cap.finish(), "[out.tlk] created, 3 string entries\n"));
  // Same bytes as the format prescribes, with the language identifier 0.
  EXPECT_EQ(bytes, Fixture::tlk(entries, 0));
  EXPECT_EQ(bytes.substr(8, 2), std::string(2, '\0'));
  EXPECT_EQ(Tlk::load_tlk("again", bytes), t);
}

// The field holds 8 bytes with no room for a terminator: a name of 8 characters survives whole,
// and a ninth character is dropped without a failure. The sound starts 2 bytes into its entry,
// after the flags.
TEST(TlkWrite, SoundNamesAreEightBytes) {
  Tlk::tlk t = {{0, "EIGHTCHR", 0, 0, "a"}, {0, "NINECHARS", 0, 0, "b"}};
  std::string bytes = saved(t);
  EXPECT_EQ(bytes.substr(18 + 2, 8), "EIGHTCHR");
  EXPECT_EQ(bytes.substr(18 + 26 + 2, 8), "NINECHAR");
  Tlk::tlk back = Tlk::load_tlk("x", bytes);
  EXPECT_EQ(back[0].sound_name, "EIGHTCHR");
  EXPECT_EQ(back[1].sound_name, "NINECHAR");
}

// The text stands between tildes, followed by the sound in brackets unless it is empty. The
// one-line form deletes carriage returns and newlines without putting spaces in their place.
TEST(TlkDisplay, PrettyPrintForms) {
  Tlk::tlk t = {{0, "HELLO1", 0, 0, "Hello"}, {0, "", 0, 0, "Hello"}, {0, "", 0, 0, "a\r\nb\n\nc"}};
  struct Case {
    // Signed, so that -1 can be asked for; it and 3, one past the last entry, give a message
    // instead of an out-of-range access.
    long long ref;
    std::string full, one_line;
  } cases[] = {
      {0, "~Hello~ [HELLO1]", "~Hello~ [HELLO1]"},
      {1, "~Hello~", "~Hello~"},
      {2, "~a\r\nb\n\nc~", "~abc~"},
      {-1, "<Invalid Strref -1>", "<Invalid Strref -1>"},
      {3, "<Invalid Strref 3>", "<Invalid Strref 3>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Tlk::pretty_print(t, c.ref), c.full) << c.ref;
    EXPECT_EQ(Tlk::one_line_pretty_print(t, c.ref), c.one_line) << c.ref;
    EXPECT_EQ(Tlk::pretty_print_opt(&t, c.ref), c.full) << c.ref;
  }
  // A null table is accepted by this variant and prints as nothing.
  EXPECT_EQ(Tlk::pretty_print_opt(nullptr, 0), "");
}

TEST(TlkFind, HighestMatchingReference) {
  // Three references share the male text "text": 10 (sound SND, female "fem"), 20 (SND, "her
  // text") and 22 (OTHER, "fem"). Each call below has to pick the highest one that also matches on
  // the other fields.
  Tlk::tlk male(25, Tlk::blank_string), female(25, Tlk::blank_string);
  Tlk::string_index index;
  for (int r : {10, 20, 22}) {
    male[r] = {0, r == 22 ? "OTHER" : "SND", 0, 0, "text"};
    female[r] = {0, "", 0, 0, r == 20 ? "her text" : "fem"};
  }
  // The index knows male texts only. Sounds and the female side must be compared in the tables
  // themselves after the lookup.
  for (int r = 0; r < 25; ++r) index.add(male[r].text, r);
  Tlk::local_string ls{"text", "SND", "fem", ""};
  EXPECT_EQ(Tlk::find_string(ls, male, nullptr, index), 20);  // 22 has another sound
  EXPECT_EQ(Tlk::find_string(ls, male, &female, index), 10);  // 20 has another female text
  // Now 20 matches on both sides and wins over 10, which has the wrong female text.
  ls.female = "her text";
  EXPECT_EQ(Tlk::find_string(ls, male, &female, index), 20);
  EXPECT_EQ(Tlk::find_string({"nothing", "", "", ""}, male, nullptr, index), std::nullopt);
  // An empty sound is no wildcard: it would match only an entry without a sound, and all three
  // candidates have one.
  EXPECT_EQ(Tlk::find_string({"text", "", "", ""}, male, nullptr, index), std::nullopt);
  // A reference past the end of the female table does not qualify.
  Tlk::tlk short_female(15, Tlk::blank_string);
  // With 15 entries, references 20 and 22 lie outside the female table, so 10 is the only
  // candidate left.
  short_female[10] = female[10];
  EXPECT_EQ(Tlk::find_string({"text", "SND", "fem", ""}, male, &short_female, index), 10);
}

// The index still leads from "old" to entry 0, but the search checks the entry's present text and
// rejects it. "new" is not found either, because the index does not follow changes: whoever alters
// a text must also update the index.
TEST(TlkFind, ChangedEntryIsNotFoundThroughAStaleIndex) {
  Tlk::tlk male = {{0, "", 0, 0, "old"}};
  Tlk::string_index index;
  index.add("old", 0);
  male[0].text = "new";
  EXPECT_EQ(Tlk::find_string({"old", "", "", ""}, male, nullptr, index), std::nullopt);
  EXPECT_EQ(Tlk::find_string({"new", "", "", ""}, male, nullptr, index), std::nullopt);
}

namespace {

// Copies the range into a vector, so that content and order can be compared in one step.
std::vector<int> refs_of(const Tlk::string_index& index, std::string_view text) {
  Tlk::string_index::refs r = index.find(text);
  return {r.begin(), r.end()};
}

}  // namespace

// The cases pin down the rules of the index. Order of adding does not matter, a reference is held
// once, and it belongs to one text at a time, so adding it under another text moves it. Removing
// works only under the text that holds the reference and otherwise changes nothing.
TEST(TlkIndex, ReferencesOfATextHighestFirst) {
  using Refs = std::vector<int>;
  struct Step {
    char op;  // a(dd) or r(emove)
    const char* text;
    int ref;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    const char* text;
    Refs expected;
  };
  const std::vector<Case> cases = {
      {"ascending", {{'a', "t", 1}, {'a', "t", 4}, {'a', "t", 9}}, "t", {9, 4, 1}},
      {"out of order", {{'a', "t", 9}, {'a', "t", 1}, {'a', "t", 4}}, "t", {9, 4, 1}},
      {"added twice", {{'a', "t", 3}, {'a', "t", 3}}, "t", {3}},
      {"empty text", {{'a', "", 0}, {'a', "x", 1}}, "", {0}},
      {"prefix differs", {{'a', "text", 0}, {'a', "tex", 1}}, "text", {0}},
      {"removed middle", {{'a', "t", 1}, {'a', "t", 4}, {'a', "t", 9}, {'r', "t", 4}}, "t", {9, 1}},
      {"removed highest", {{'a', "t", 1}, {'a', "t", 4}, {'r', "t", 4}}, "t", {1}},
      {"removed all", {{'a', "t", 1}, {'r', "t", 1}}, "t", {}},
      {"removed then added", {{'a', "t", 1}, {'r', "t", 1}, {'a', "t", 2}}, "t", {2}},
      {"remove under another text", {{'a', "t", 1}, {'r', "u", 1}}, "t", {1}},
      {"remove never added", {{'a', "t", 1}, {'r', "t", 7}}, "t", {1}},
      {"moved to another text", {{'a', "t", 1}, {'a', "t", 2}, {'a', "u", 1}}, "t", {2}},
      {"moved here", {{'a', "t", 1}, {'a', "u", 2}, {'a', "t", 2}}, "t", {2, 1}},
      {"never added", {{'a', "t", 1}}, "u", {}},
      {"nothing added", {}, "t", {}},
  };
  for (const Case& c : cases) {
    // A new index for each case, as references left over from another would show up in the
    // results.
    Tlk::string_index index;
    for (const Step& st : c.steps) {
      if (st.op == 'a')
        index.add(st.text, st.ref);
      else
        index.remove(st.text, st.ref);
    }
    EXPECT_EQ(refs_of(index, c.text), c.expected) << c.name;
    // empty() is checked apart from the iteration, since the two could disagree once every
    // reference of a text has been removed.
    EXPECT_EQ(index.find(c.text).empty(), c.expected.empty()) << c.name;
  }
}

TEST(TlkIndex, ManyTextsGrowingAndCleared) {
  // More texts than any first size, some sharing a text, with and without a reserve.
  for (std::size_t reserved : {0u, 10u, 5000u}) {
    Tlk::string_index index;
    index.reserve(reserved);
    // Each text gets three references 1000 apart; "text 517" has 517, 1517 and 2517, found highest
    // first.
    for (int r = 0; r < 3000; ++r) index.add("text " + std::to_string(r % 1000), r);
    for (int t : {0, 1, 517, 999}) {
      std::vector<int> expected = {t + 2000, t + 1000, t};
      EXPECT_EQ(refs_of(index, "text " + std::to_string(t)), expected) << reserved;
    }
    // The remainder stops at 999, so this text was never added.
    EXPECT_TRUE(index.find("text 1000").empty());
    index.clear();
    EXPECT_TRUE(index.find("text 0").empty());
    // Reference 5 belonged to "text 5" before the clear. Finding it alone under "text 0" shows
    // that neither its old place nor the old references 0, 1000 and 2000 survived.
    index.add("text 0", 5);
    EXPECT_EQ(refs_of(index, "text 0"), std::vector<int>{5});
  }
}

TEST(TlkNew, MakeTlkStrings) {
  // The pair holds the male entry first and the female second. Both get flags 7 with volume and
  // pitch zero.
  auto [m, f] = Tlk::make_tlk_strings({"He said", "HIS", "She said", "HERS"});
  EXPECT_EQ(m, (Tlk::tlk_string{7, "HIS", 0, 0, "He said"}));
  EXPECT_EQ(f, (Tlk::tlk_string{7, "HERS", 0, 0, "She said"}));
}

TEST(TlkLazy, EntriesOfAFileAreReadOnFirstUse) {
  TempDir dir;
  CaptureStdout quiet;
  // The counter of entries read is global, so it has to start at zero for the exact numbers below.
  Tlk::state.reset();
  Tlk::tlk t = file_table(dir, Fixture::tlk(numbered(1000)));
  ASSERT_EQ(t.size(), 1000u);
  // Loading checks the file but turns none of its 1000 entries into a tlk_string yet.
  EXPECT_EQ(Tlk::state.entries_read, 0u);
  EXPECT_EQ(Tlk::pretty_print(t, 500), "~text 500~ [S3]");
  EXPECT_EQ(Tlk::state.entries_read, 1u);
  // Read again, or only looked at in place: still one.
  EXPECT_EQ(t[500].sound_name, "S3");
  // view looks at an entry without counting as a read, whereas indexing reads it once and then
  // reuses it.
  EXPECT_EQ(t.view(999).text, "text 999");
  EXPECT_EQ(t.view(999).sound_name, "S5");
  EXPECT_EQ(Tlk::state.entries_read, 1u);
  // An entry changed through a reference is the one seen and saved afterwards.
  t[3].text = "changed";
  // view must prefer the changed entry to the bytes in the file. The count is now 2, for entries
  // 500 and 3.
  EXPECT_EQ(t.view(3).text, "changed");
  EXPECT_EQ(Tlk::state.entries_read, 2u);
}

// Reading entries late does not put off the checks of the header and entry table: these fail at
// load with the same errors as from memory.
TEST(TlkLazy, DamagedFilesFailAtLoad) {
  std::vector<Damaged_table> cases = damaged_headers();
  TempDir dir;
  for (const Damaged_table& c : cases) {
    Fixture::write_file(dir / c.name, c.bytes);
    auto [error, out] = failure_of([&] { Tlk::load_tlk_file(dir / c.name); });
    EXPECT_EQ(error, c.error) << c.name;
    // The slash binds tighter than the plus, so the full path is joined first; a table loaded from
    // a file is named by its path in messages.
    EXPECT_TRUE(contains(out, "ERROR unmarshaling TLK file [" + dir / c.name + "]")) << c.name << out;
  }
  auto [error, out] = failure_of([&] { Tlk::load_tlk_file(dir / "missing.tlk"); });
  EXPECT_TRUE(contains(error, "Sys_error")) << error;
  EXPECT_TRUE(contains(out, "ERROR: error loading [" + dir / "missing.tlk" + "]")) << out;
}

// What the loaded table checks only when its first entry is read: texts outside
// the file (reported once, left empty) and the bound on all texts.
TEST(TlkLazy, TextsAreCheckedWhenTheFirstEntryIsRead) {
  TempDir dir;
  std::vector<Fixture::TlkEntry> entries = {Fixture::text_entry("aa"), Fixture::text_entry("bbb", "SND"),
                                            Fixture::text_entry("cccc")};
  std::string bytes = Fixture::tlk(entries);
  Fixture::poke_u32(bytes, 18 + 26 + 18, 7);  // 7 + 3 > 9 bytes of data
  std::string path = dir / "bad.tlk";
  // Optional, so that the table can be created inside the lambda whose output is captured and
  // still be used afterwards.
  std::optional<Tlk::tlk> t;
  // At load only the count is printed; the damaged entry 1 goes unmentioned until something is
  // read.
  EXPECT_EQ(stdout_of([&] { t = file_table(dir, bytes, "bad.tlk"); }), "[" + path + "] 3 string entries\n");
  // Entry 2 is sound, yet reading it reports entry 1, because the first read checks the texts of
  // the whole table.
  EXPECT_EQ(stdout_of([&] { EXPECT_EQ((*t)[2].text, "cccc"); }),
            Util::format("[%s] error with string entry 1: %d + 7 3 %d\n", path, 18 + 26 * 3, bytes.size()));
  // Reading the damaged entry itself prints nothing more and gives an empty text with its sound
  // intact.
  EXPECT_EQ(stdout_of([&] { EXPECT_EQ((*t)[1], (Tlk::tlk_string{0, "SND", 0, 0, ""})); }), "");

  // 65 entries all pointing at one text of 1 MiB: the first read fails, and every later one.
  std::string shared = Fixture::tlk(std::vector<Fixture::TlkEntry>(65, Fixture::text_entry(std::string(1 << 20, 's'))));
  shared.resize(18 + 26 * 65 + (1 << 20));
  for (std::size_t i = 0; i < 65; ++i) Fixture::poke_u32(shared, 18 + 26 * i + 18, 0);
  CaptureStdout quiet;
  Tlk::tlk big = file_table(dir, shared, "shared.tlk");
  quiet.finish();
  // The failure has to be raised again on the second attempt, or a caller that caught the first
  // would go on with an unchecked table; the printed report comes only once.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto [error, out] = failure_of([&] { Tlk::pretty_print(big, 3); });
    EXPECT_EQ(error, "Failure(\"TLK texts total more than 67108864 bytes (at entry 64)\")") << attempt;
    EXPECT_EQ(contains(out, "ERROR unmarshaling TLK file [" + dir / "shared.tlk" + "]"), attempt == 0) << out;
  }
}

TEST(TlkLazy, UntouchedEntriesAreSavedAsRead) {
  TempDir dir;
  std::vector<Fixture::TlkEntry> entries = numbered(300);
  // An empty text and a sound that fills its field are the two edge cases that must survive saving
  // byte for byte.
  entries[7].text = "";
  entries[8].sound = "EIGHTCHR";
  std::string bytes = Fixture::tlk(entries);
  CaptureStdout quiet;
  Tlk::state.reset();
  Tlk::tlk t = file_table(dir, bytes);
  EXPECT_EQ(saved(t), bytes);
  // Saving copies untouched entries without turning them into tlk_strings, so the count stays
  // zero.
  EXPECT_EQ(Tlk::state.entries_read, 0u);
  // One entry changed, one added: the others as they were.
  t[299].text = "new";
  t.push_back({7, "ADDED", 0, 0, "added"});
  entries[299].text = "new";
  entries.push_back({7, "ADDED", 0, 0, "added"});
  // The changed text is shorter than "text 299", so the offset of the added one shifts too. The
  // result must equal a table built afresh from the same entries.
  EXPECT_EQ(saved(t), Fixture::tlk(entries));
  // Only entry 299 was read; the added one never came from the file.
  EXPECT_EQ(Tlk::state.entries_read, 1u);
}

// References held while other entries are read, added or copied stay valid
// (the sanitizer build reports any that dangle).
TEST(TlkLazy, HeldReferencesStayValid) {
  TempDir dir;
  CaptureStdout quiet;
  Tlk::tlk t = file_table(dir, Fixture::tlk(numbered(600)));
  // Both references are held across everything below. If the entries lay in one block that moved
  // as it grew, the 4000 additions would leave them dangling.
  const Tlk::tlk_string& first = t[0];
  Tlk::tlk_string& last = t[599];
  for (std::size_t i = 1; i < t.size(); ++i) EXPECT_EQ(t[i].text, "text " + std::to_string(i));
  for (int i = 0; i < 2000; ++i) t.push_back({0, "", 0, 0, "more"});
  const Tlk::tlk_string& added = t[600];
  // Taken before the change through last, so the copy must go on showing "text 599" while the
  // original shows "changed".
  Tlk::tlk copy = t;
  last.text = "changed";
  for (int i = 0; i < 2000; ++i) t.push_back(copy[static_cast<std::size_t>(i)]);
  EXPECT_EQ(first.text, "text 0");
  EXPECT_EQ(added.text, "more");
  EXPECT_EQ(t[599].text, "changed");
  EXPECT_EQ(copy[599].text, "text 599");  // a copy keeps its entries
  // 600 from the file and twice 2000 added.
  EXPECT_EQ(t.size(), 4600u);
}

TEST(TlkLazy, AFileChangedBehindTheTable) {
  TempDir dir;
  CaptureStdout quiet;
  std::string bytes = Fixture::tlk(numbered(100));
  // Replaced under its name: the table keeps the texts it had.
  Tlk::tlk replaced = file_table(dir, bytes, "replaced.tlk");
  Fixture::write_file(dir / "other.tlk", Fixture::tlk({Fixture::text_entry("other")}));
  // Renaming puts another file under the name and leaves the old one's contents intact for whoever
  // still has it open. Writing to replaced.tlk directly would alter the opened file itself.
  ASSERT_EQ(std::rename((dir / "other.tlk").c_str(), (dir / "replaced.tlk").c_str()), 0);
  // This is the first read of the table, made after the rename, so the text cannot have been kept
  // from an earlier one.
  EXPECT_EQ(replaced[42].text, "text 42");
  // Cut short in place: a failure, not a crash or an empty text.
  Tlk::tlk cut = file_table(dir, bytes, "cut.tlk");
  // 100 bytes end inside entry 3, while entry 42 starts at 18 + 26 * 42 = 1110, so even its offset
  // and length are gone from the file.
  ASSERT_EQ(::truncate((dir / "cut.tlk").c_str(), 100), 0);
  auto [error, out] = failure_of([&] { Tlk::pretty_print(cut, 42); });
  EXPECT_EQ(error, "Failure(\"[" + dir / "cut.tlk" + "] was changed since it was opened\")");
  EXPECT_TRUE(contains(out, "ERROR unmarshaling TLK file [" + dir / "cut.tlk" + "]")) << out;
}
