// Archives: plain and compressed reading, block ranges, damaged data, streaming copies, packing.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/bytes.h"
#include "base/error.h"
#include "base/format.h"
#include "base/output.h"
#include "game/biff.h"
#include "game_fixture.h"
#include "game_test_support.h"

using namespace GameTest;
using TestSupport::TempDir;

namespace {

// The i / 253 term keeps the bytes from repeating every 256: with seed 1, byte 0 is 7 and byte 256
// is 8. A read that is off by 256 thus shows up, and the seed tells one resource from another.
std::string pattern(std::size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 31 + seed * 7 + i / 253) & 0xff);
  return s;
}

Biff::biff open(const std::string& path) {
  CaptureStdout quiet;
  return Biff::load_biff(path);
}

std::string copied(Biff::biff& b, long long index, bool tileset) {
  Util::StringOut out;
  Biff::copy_resource(b, index, out, tileset);
  return out.take();
}


}  // namespace

// The 20-byte header, one 16-byte file entry and one 20-byte tileset entry end at 56, which is
// 0x38; four bytes of DATA put the tiles at 60, 0x3c, and six tile bytes make 66 in all. Nothing
// here comes from the fixture's archive writer, so a mistake shared by writer and reader cannot
// hide.
TEST(BiffRead, HandAssembledPlainArchive) {
  // One file (4 bytes at 56) and one tileset (2 tiles of 3 bytes at 60).
  std::string bytes = std::string("BIFFV1  ") + std::string("\x01\0\0\0\x01\0\0\0\x14\0\0\0", 12) +
                      std::string("\x00\0\0\0\x38\0\0\0\x04\0\0\0\xed\x03\0\0", 16) +
                      std::string("\x00\x40\0\0\x3c\0\0\0\x02\0\0\0\x03\0\0\0\xeb\x03\0\0", 20) + "DATA" + "tilesX";
  TempDir dir;
  Fixture::write_file(dir / "hand.bif", bytes);
  CaptureStdout cap;
  Biff::biff b = Biff::load_biff(dir / "hand.bif");
  EXPECT_EQ(cap.finish(), "[" + (dir / "hand.bif") + "] 66 bytes, 1 files, 1 tilesets\n");
  EXPECT_FALSE(b.compressed);
  ASSERT_EQ(b.files.size(), 1u);
  EXPECT_EQ(b.files[0].offset, 56u);
  EXPECT_EQ(b.files[0].res_type, 1005);
  ASSERT_EQ(b.tilesets.size(), 1u);
  // Bits 14 and up of a locator number the tilesets, so 0x4000 is tileset 1; a file's number sits
  // in the bits below.
  EXPECT_EQ(b.tilesets[0].locator, 0x4000u);
  EXPECT_EQ(b.tilesets[0].tile_size, 3u);
  EXPECT_EQ(Biff::extract_file(b, 0), "DATA");
  EXPECT_EQ(Biff::extract_tileset(b, 0), "tilesX");
}

// The contents are 20 + 16 + 5 = 41 bytes, the 0x29 in the compressed header. The cut after 20
// bytes puts the header in one block and the file table with the data in the other, so opening
// already needs both.
TEST(BiffRead, HandAssembledCompressedArchive) {
  // A plain archive of one 5-byte file, stored as two blocks of 20 and 21 bytes.
  std::string plain = std::string("BIFFV1  ") + std::string("\x01\0\0\0\0\0\0\0\x14\0\0\0", 12) +
                      std::string("\0\0\0\0\x24\0\0\0\x05\0\0\0\xef\x03\0\0", 16) + "hello";
  std::string bytes = std::string("BIFCV1.0") + std::string("\x29\0\0\0", 4) +
                      Fixture::bifc_block(plain.substr(0, 20)) + Fixture::bifc_block(plain.substr(20));
  TempDir dir;
  Fixture::write_file(dir / "hand.cbf", bytes);
  CaptureStdout cap;
  Biff::biff b = Biff::load_biff(dir / "hand.cbf");
  EXPECT_TRUE(contains(cap.finish(), Util::format("] %d bytes (compressed), 1 files, 0 tilesets\n", bytes.size())));
  EXPECT_TRUE(b.compressed);
  EXPECT_EQ(Biff::extract_file(b, 0), "hello");
  // No entries: an empty table is read wherever its offset points.
  std::string empty = std::string("BIFFV1  ") + Fixture::u32(0) + Fixture::u32(0) + Fixture::u32(1000);
  // The table offset 1000 lies far past the 20 bytes of contents, and with no entries to read this
  // must not count as an error.
  Fixture::write_file(dir / "empty.cbf", "BIFCV1.0" + Fixture::u32(20) + Fixture::bifc_block(empty));
  Biff::biff e = open(dir / "empty.cbf");
  EXPECT_TRUE(e.files.empty() && e.tilesets.empty());
}

TEST(BiffRead, CompressedRangesWithinAndAcrossBlocks) {
  // Files: A inside one block, B spanning three blocks, C a whole block.
  std::string a = pattern(100, 1), bdata = pattern(3000, 2), c = pattern(1000, 3);
  // The data starts at 88. A is 88 to 188, within the first block. B runs from 188 to 3188 and
  // takes 50, 2000 and 950 bytes from three blocks. C runs to 4188, with 900 bytes in the third
  // block and 100 in the fourth, and the tileset ends in the last block of 100 bytes.
  std::string plain = Fixture::biff({{1005, a}, {1006, bdata}, {1007, c}}, {{3, 5120, pattern(15360, 4)}});
  const std::size_t header = 20 + 16 * 3 + 20;
  // Blocks [0,238) [238,2238) [2238,4088) [4088,19448) [19448,19548): B is the tail of the
  // first, the whole second and the head of the third.
  std::vector<std::size_t> sizes = {header + 150, 2000, 1850, 15360};
  ASSERT_EQ(header + 100 + 3000 + 1000 + 15360, plain.size());
  TempDir dir;
  Fixture::write_file(dir / "c.bif", Fixture::bifc_blocks(plain, sizes));
  Biff::biff b = open(dir / "c.bif");
  EXPECT_EQ(Biff::extract_file(b, 0), a);
  EXPECT_EQ(Biff::extract_file(b, 1), bdata);
  EXPECT_EQ(Biff::extract_file(b, 2), c);
  EXPECT_EQ(Biff::extract_tileset(b, 0).size(), 15360u);
  EXPECT_EQ(Biff::extract_tileset(b, 0), pattern(15360, 4));
  for (long long i = 0; i < 3; ++i) EXPECT_EQ(copied(b, i, false), Biff::extract_file(b, i)) << i;
  EXPECT_EQ(copied(b, 0, true), pattern(15360, 4));
  // Any range, at every block boundary and across them.
  for (std::uint64_t start : {0ul, 1ul, header + 149ul, header + 150ul, 1500ul, 3150ul}) {
    // From 237, the last byte of the first block, a length of 1 stays inside and 7 crosses over;
    // 238 is the first byte of the next block. 3150 with 2500 runs to 5650 and crosses the
    // boundary at 4088.
    for (std::uint64_t len : {1ul, 7ul, 1000ul, 2500ul}) {
      EXPECT_EQ(Biff::read_range(b, start, len), plain.substr(start, len)) << start << "+" << len;
    }
  }
}

TEST(BiffRead, BlocksBeforeTheRangeAreNotDecompressed) {
  // Blocks: the header and tables, file 0, file 1; file 0's block is damaged.
  std::string plain = Fixture::biff({{1005, pattern(500, 1)}, {1005, pattern(500, 2)}});
  std::string bytes = Fixture::bifc_blocks(plain, {20 + 32, 500, 500});
  // The first block follows the 12-byte archive header and has 8 bytes of sizes, with the
  // compressed size at 16. The sum is where the second block starts. The compressed tables are far
  // shorter than 65536 bytes, so the mask does not change the size.
  std::size_t second = 12 + 8 + (Util::get_int32(bytes, 16) & 0xffff);
  // Skips the 8 bytes of sizes and the first 4 compressed bytes, then inverts the next 36, so the
  // sizes stay valid and just the data is broken.
  for (std::size_t i = second + 8 + 4; i < second + 8 + 40; ++i) bytes[i] = static_cast<char>(~bytes[i]);
  TempDir dir;
  Fixture::write_file(dir / "c.bif", bytes);
  Biff::biff b = open(dir / "c.bif");
  // Decompressing the damaged block would print a warning, so empty output shows that it was
  // passed over.
  auto [err, out] = failure_of([&] { EXPECT_EQ(Biff::extract_file(b, 1), pattern(500, 2)); });
  EXPECT_EQ(err, "(no failure)");
  EXPECT_EQ(out, "");
  // The damaged block itself warns.
  auto [err0, out0] = failure_of([&] { EXPECT_EQ(Biff::extract_file(b, 0).size(), 500u); });
  EXPECT_EQ(out0, "Tarko: ZLIB: Warning! Problem decompressing block.\n");
}

TEST(BiffRead, DamagedBlocks) {
  std::string plain = Fixture::biff({{1005, pattern(300, 1)}});
  // Header and table, 20 + 16 bytes, get a block of their own, so each archive opens and the
  // damage is met at extraction.
  std::string tables = plain.substr(0, 36), data = plain.substr(36);
  auto block = [](std::uint32_t d, const std::string& z) { return Fixture::u32(d) + Fixture::u32(z.size()) + z; };
  std::string good_z = Fixture::bifc_block(data).substr(8);
  std::string garbage_z = good_z;
  // The first two bytes are the zlib header and stay intact, so the stream begins validly and
  // fails later, in its data.
  for (std::size_t i = 2; i < garbage_z.size(); ++i) garbage_z[i] = static_cast<char>(garbage_z[i] ^ 0x5a);
  std::string head = "BIFCV1.0" + Fixture::u32(0) + Fixture::bifc_block(tables);
  const std::size_t at = head.size();  // where the data block starts
  // The true size is 300: a claim of 299 makes zlib run out of room, 301 leaves the output one
  // byte short. 0xfffffff0 is 4294967280, over the 64 MiB limit. Without a data block the contents
  // would have to reach byte 36 + 300 = 336.
  struct Case {
    std::string name, bytes, error, printed;
    std::size_t size;  // of the result when the extraction succeeds
  } cases[] = {
      {"data error", head + block(300, garbage_z), "", "Tarko: ZLIB: Warning! Problem decompressing block.\n", 300},
      {"too small", head + block(299, good_z), "Failure(\"uncompress\")", "uncompress 1\n", 0},
      {"too large", head + block(301, good_z), "Failure(\"wrong uncompressed size\")", "", 0},
      {"absurd size", head + block(0xfffffff0u, good_z),
       Util::format("Failure(\"compressed block at offset %d claims 4294967280 uncompressed bytes (limit 67108864)\")",
                    at),
       "", 0},
      {"past the end", head + Fixture::u32(300) + Fixture::u32(100000) + good_z,
       Util::format("Failure(\"compressed block at offset %d claims 100000 bytes, past the end of the file\")", at), "",
       0},
      {"missing block", head, "Failure(\"compressed archive [@] ends before byte 336 of its uncompressed contents\")",
       "", 0},
  };
  for (Case& c : cases) {
    TempDir dir;
    std::string path = dir / "c.bif";
    Fixture::write_file(path, c.bytes);
    Biff::biff b = open(path);
    std::string got;
    auto [err, out] = failure_of([&] { got = Biff::extract_file(b, 0); });
    if (auto p = c.error.find('@'); p != std::string::npos) c.error.replace(p, 1, path);
    std::string expected = c.printed;
    // An empty error means the extraction succeeds. A failing one adds the archive's own error
    // line after what the block has printed.
    if (c.error.empty()) {
      c.error = "(no failure)";
    } else {
      expected += "ERROR: BIFF [" + path + "]: unable to extract file 0\n";
    }
    EXPECT_EQ(err, c.error) << c.name;
    EXPECT_EQ(out, expected) << c.name;
    EXPECT_EQ(got.size(), c.size) << c.name;
  }
}

// Damaged blocks each give their claimed size from nothing: empty blocks of
// 64 MiB behind entries of absurd sizes must not fill memory or disk.
TEST(BiffRead, CompressedReadsAreBounded) {
  // The file entry claims 300 MiB, 314572800 bytes, over the 256 MiB that may be held in memory.
  // The tileset has 0x10000 tiles of 0x10000 bytes: 4294967296, which is 0 in 32 bits, so the
  // product has to be formed in 64.
  std::string tables = std::string("BIFFV1  ") + Fixture::u32(1) + Fixture::u32(1) + Fixture::u32(20) +
                       Fixture::u32(0) + Fixture::u32(56) + Fixture::u32(300u << 20) + Fixture::u16(1005) +
                       Fixture::u16(0) + Fixture::u32(1 << 14) + Fixture::u32(56) + Fixture::u32(0x10000) +
                       Fixture::u32(0x10000) + Fixture::u16(1003) + Fixture::u16(0);
  std::string bytes = "BIFCV1.0" + Fixture::u32(0) + Fixture::bifc_block(tables);
  // Each block claims 64 MiB, the most a block may, from no compressed bytes at all. Five of them
  // give 320 MiB, enough to cover the file's 300 MiB, so the limit and not a lack of contents is
  // what refuses it.
  for (int i = 0; i < 5; ++i) bytes += Fixture::u32(64u << 20) + Fixture::u32(0);
  TempDir dir;
  std::string path = dir / "c.bif";
  Fixture::write_file(path, bytes);
  Biff::biff b = open(path);
  // The in-memory limit applies to extraction; the copy streams, so what stops it is the 4 GiB
  // that a compressed archive can hold.
  struct Case {
    bool tileset, copy;
    std::string error, line;
  } cases[] = {
      {false, false,
       "Failure(\"a range of 314572800 bytes of a compressed archive exceeds the limit of 268435456 bytes in memory\")",
       "ERROR: BIFF [" + path + "]: unable to extract file 0\n"},
      {true, true, "Failure(\"range 56 + 4294967296 lies beyond the 4 GiB a compressed archive can hold\")",
       "ERROR: BIFF [" + path + "]: unable to extract-copy file 0\n"},
  };
  for (const Case& c : cases) {
    std::string got;
    auto [err, out] = failure_of([&] {
      if (c.copy)
        got = copied(b, 0, c.tileset);
      else
        got = c.tileset ? Biff::extract_tileset(b, 0) : Biff::extract_file(b, 0);
    });
    EXPECT_EQ(err, c.error);
    EXPECT_EQ(out, c.line);  // failing before any block is decompressed
    EXPECT_EQ(got, "");
  }
}

TEST(BiffRead, EntryIndexOutsideTheTables) {
  TempDir dir;
  Fixture::write_file(dir / "p.bif", Fixture::biff({{1005, "a"}, {1005, "b"}}, {{1, 5120, std::string(5120, 't')}}));
  Biff::biff b = open(dir / "p.bif");
  std::string name = dir / "p.bif";
  struct Case {
    bool tileset;
    long long index;
    std::string error, line;
  } cases[] = {
      {false, 2, "Failure(\"invalid biff file entry\")",
       "ERROR: BIFF [" + name +
           "] has file entries 0--1, cannot extract file at entry 2 (this BIFF and your KEY file "
           "don't match)\n"},
      {false, -1, "Failure(\"invalid biff file entry\")",
       "ERROR: BIFF [" + name +
           "] has file entries 0--1, cannot extract file at entry -1 (this BIFF and your KEY "
           "file don't match)\n"},
      {true, 1, "Failure(\"invalid biff tileset entry\")",
       "ERROR: BIFF [" + name +
           "] has tileset entries 0--0, cannot extract tileset at entry 1 (this BIFF and your "
           "KEY file don't match)\n"},
  };
  for (const Case& c : cases) {
    auto [err, out] = failure_of([&] {
      if (c.tileset)
        Biff::extract_tileset(b, c.index);
      else
        Biff::extract_file(b, c.index);
    });
    EXPECT_EQ(err, c.error);
    EXPECT_EQ(out, c.line);
    auto [err2, out2] = failure_of([&] { copied(b, c.index, c.tileset); });
    EXPECT_EQ(err2, c.error);
    EXPECT_EQ(out2, c.line);
  }
}

TEST(BiffRead, BadArchivesFailToOpen) {
  // 20 + 16 + 3 = 39 bytes, so the cut at 12 falls into the header and the one at 30 into the file
  // table.
  std::string good = Fixture::biff({{1005, "abc"}});
  std::string far_entry = good;
  // Byte 24 is the offset field of the file entry. The table itself stays readable, so this
  // archive opens and fails when the file is extracted.
  Fixture::poke_u32(far_entry, 20 + 4, 1000);
  std::string many = good;
  // Byte 8 is the file count. 0x10000000 entries of 16 bytes are 4 GiB, which wraps to 0 in 32
  // bits, so the limit works just on a wider product.
  Fixture::poke_u32(many, 8, 0x10000000u);
  struct Case {
    std::string name, bytes, error;
  } cases[] = {
      {"short", "BIFF", "Failure(\"not a valid BIFF file (wrong sig)\")"},
      {"signature", "ABCDEFGH" + good.substr(8), "Failure(\"BIFF file signature unsupported: ABCDEFGH\")"},
      {"header", good.substr(0, 12), "Failure(\"BIFF header is cut short\")"},
      {"tables", good.substr(0, 30), "Failure(\"range 20 + 16 lies outside [@] (30 bytes)\")"},
      {"many", many, "Failure(\"BIFF tables of 268435456 files and 0 tilesets exceed the limit of 67108864 bytes\")"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string path = dir / c.name;
    Fixture::write_file(path, c.bytes);
    auto [err, out] = failure_of([&] { Biff::load_biff(path); });
    std::string want = c.error;
    if (auto at = want.find('@'); at != std::string::npos) want.replace(at, 1, path);
    EXPECT_EQ(err, want) << c.name;
    EXPECT_EQ(out, "ERROR: BIFF [" + path + "] cannot be loaded: " + want + "\n") << c.name;
  }
  TempDir dir;
  Fixture::write_file(dir / "far.bif", far_entry);
  Biff::biff b = open(dir / "far.bif");
  auto [err, out] = failure_of([&] { Biff::extract_file(b, 0); });
  EXPECT_EQ(err, "Failure(\"range 1000 + 3 lies outside [" + (dir / "far.bif") + "] (39 bytes)\")");
  auto [err2, out2] = failure_of([&] { Biff::load_biff(dir / "missing.bif"); });
  EXPECT_TRUE(contains(err2, "No such file or directory")) << err2;
}

TEST(BiffRead, PlainCopyStreamsLargeResources) {
  // Three pieces of 10240 bytes and a rest of 17, so a copy that loses a short last piece is
  // caught. The one-byte file in front puts the data at the odd offset 53.
  std::string big = pattern(10240 * 3 + 17, 9);
  TempDir dir;
  Fixture::write_file(dir / "p.bif", Fixture::biff({{1005, "x"}, {1004, big}}));
  Biff::biff b = open(dir / "p.bif");
  EXPECT_EQ(copied(b, 1, false), big);
  EXPECT_EQ(Biff::extract_file(b, 1), big);
}

namespace {

struct Packed {
  Key::key k;
  std::string printed, logged;
};

// The key passed in stays as it is and the new one is returned in k. A Failure from make_biff
// passes through to the caller, which the limit tests rely on.
Packed pack(const Key::key& k, const std::string& path, const std::vector<std::string>& files) {
  CaptureLog log;
  Packed p;
  p.k = Biff::make_biff(k, path, files);
  p.logged = log.finish();
  return p;
}

std::uint32_t field(const std::string& bytes, std::size_t off) {
  return static_cast<std::uint32_t>(Util::get_int32(bytes, static_cast<long long>(off)));
}

}  // namespace

// The sources are handed over tileset first, yet the file A has to come out ahead of the tileset
// B, in the log, in the data and in the index. B is two tiles of 5120 bytes. The text file is
// warned about and left out.
TEST(BiffMake, ExampleFolder) {
  TempDir dir;
  std::string a = pattern(100, 1), b = pattern(10240, 2);
  Fixture::write_file(dir / "in/A.ITM", a);
  Fixture::write_file(dir / "in/B.TIS", b);
  Fixture::write_file(dir / "in/README.TXT", "read me");
  std::string out = dir / "new.bif";
  Packed p = pack(Key::null_key(), out, {dir / "in/README.TXT", dir / "in/B.TIS", dir / "in/A.ITM"});
  for (const std::string& line : {std::string("ERROR: unknown resource extension [TXT]\n"),
                                  "WARNING: Not including [" + (dir / "in/README.TXT") + "]: unknown resource type\n",
                                  "[" + out + "] will contain 2 resources totalling 10340 bytes\n",
                                  "[" + out + "] incorporating [" + (dir / "in/A.ITM") + "]\n[" + out +
                                      "] incorporating [" + (dir / "in/B.TIS") + "]\n"})
    EXPECT_TRUE(contains(p.logged, line)) << line << "\n---\n" << p.logged;
  std::string bytes = TestSupport::read_file(out);
  ASSERT_EQ(bytes.size(), 56u + 100u + 10240u);
  EXPECT_EQ(bytes.substr(0, 8), "BIFFV1  ");
  EXPECT_EQ(field(bytes, 8), 1u);    // files
  EXPECT_EQ(field(bytes, 12), 1u);   // tilesets
  EXPECT_EQ(field(bytes, 16), 20u);  // file table
  // file entry: locator 1, offset 56, size 100, ITM
  EXPECT_EQ(bytes.substr(20, 16),
            Fixture::u32(1) + Fixture::u32(56) + Fixture::u32(100) + Fixture::u16(1005) + Fixture::u16(0));
  // tileset entry: locator 1, offset 156, 2 tiles of 5120, TIS
  EXPECT_EQ(bytes.substr(36, 20), Fixture::u32(1) + Fixture::u32(156) + Fixture::u32(2) + Fixture::u32(5120) +
                                      Fixture::u16(1003) + Fixture::u16(0));
  EXPECT_EQ(bytes.substr(56, 100), a);
  EXPECT_EQ(bytes.substr(156), b);
  ASSERT_EQ(p.k.biffs.size(), 1u);
  EXPECT_EQ(p.k.biffs[0], (Key::biff_entry{static_cast<std::uint32_t>(bytes.size()), out, 1}));
  // A tileset's number starts at 1 in the index, and a file has 0 in that place.
  EXPECT_EQ(p.k.resources, (std::vector<Key::resource_entry>{{"A", 1005, 0, 0, 0}, {"B", 1003, 0, 1, 0}}));
  EXPECT_TRUE(p.k.resource_table.empty());
}

TEST(BiffMake, NewFilesReplaceIndexedOnesAndComeFirst) {
  TempDir dir;
  Fixture::write_file(dir / "in/A.ITM", "new a");
  Fixture::write_file(dir / "in/c.itm", "new c");
  Fixture::write_file(dir / "in/T.TIS", std::string(5120, 't'));
  Key::key k;
  k.biffs = {{10, "data\\old.bif", 1}};
  k.resources = {{"X", 1010, 0, 0, 0}, {"A", 1005, 1, 0, 0}, {"Y", 1010, 2, 0, 0}, {"a", 1005, 3, 0, 0}};
  Packed p = pack(k, dir / "new.bif", {dir / "in/A.ITM", dir / "in/T.TIS", dir / "in/c.itm"});
  // The type is printed in hexadecimal: 1005 is 3ed.
  EXPECT_TRUE(contains(p.logged, "KEY: Duplicate: A.3ed\n")) << p.logged;
  EXPECT_FALSE(contains(p.logged, "KEY: Duplicate: a.")) << p.logged;  // names compare exactly
  ASSERT_EQ(p.k.biffs.size(), 2u);
  EXPECT_EQ(p.k.biffs[1].filename, dir / "new.bif");
  // New files stand in reverse order of packing, with c.itm in upper case, then the old entries in
  // reverse without the replaced A, then the tileset.
  EXPECT_EQ(p.k.resources, (std::vector<Key::resource_entry>{{"C", 1005, 1, 0, 1},
                                                             {"A", 1005, 0, 0, 1},
                                                             {"a", 1005, 3, 0, 0},
                                                             {"Y", 1010, 2, 0, 0},
                                                             {"X", 1010, 0, 0, 0},
                                                             {"T", 1003, 0, 1, 1}}));
}

TEST(BiffMake, OverwrittenArchiveIsCutToItsNewSize) {
  TempDir dir;
  // Far longer than the new archive, so old bytes would remain behind byte 39 if the file were not
  // cut.
  Fixture::write_file(dir / "new.bif", std::string(100000, 'o'));
  Fixture::write_file(dir / "in/A.ITM", "abc");
  Packed p = pack(Key::null_key(), dir / "new.bif", {dir / "in/A.ITM"});
  EXPECT_EQ(TestSupport::read_file(dir / "new.bif").size(), 20u + 16u + 3u);
  EXPECT_EQ(p.k.biffs[0].length, 39u);
}

TEST(BiffMake, FoldersEmptyFilesAndLongNamesAreLeftOut) {
  TempDir dir;
  Fixture::write_file(dir / "in/EMPTY.ITM", "");
  Fixture::write_file(dir / "in/SUB.ITM/x", "folder named like a resource");
  Fixture::write_file(dir / "in/LONGNAME9.ITM", "long");
  Fixture::write_file(dir / "in/OK.ITM", "ok");
  Packed p = pack(Key::null_key(), dir / "new.bif",
                  {dir / "in/.", dir / "in/..", dir / "in/EMPTY.ITM", dir / "in/SUB.ITM", dir / "in/LONGNAME9.ITM",
                   dir / "in/OK.ITM", dir / "in/MISSING.ITM"});
  EXPECT_TRUE(contains(p.logged, "WARNING: Not including [" + (dir / "in/LONGNAME9.ITM") +
                                     "]: resource names have at most 8 characters\n"));
  EXPECT_FALSE(contains(p.logged, "unknown resource")) << p.logged;
  // OK gets file number 0, so the sources left out do not use up numbers.
  EXPECT_EQ(p.k.resources, (std::vector<Key::resource_entry>{{"OK", 1005, 0, 0, 0}}));
}

TEST(BiffMake, IndexWithoutRoomFailsBeforeWriting) {
  TempDir dir;
  Fixture::write_file(dir / "in/A.ITM", "abc");
  Key::key k;
  k.biffs.resize(4096);
  try {
    pack(k, dir / "new.bif", {dir / "in/A.ITM"});
    FAIL() << "packed";
  } catch (const Util::Failure& e) {
    EXPECT_EQ(e.message(), "the index already lists 4096 archives, the most it can hold");
  }
  EXPECT_FALSE(TestSupport::exists(dir / "new.bif"));
}

// Each limit of what an index and an archive can address, at the boundary and one past it.
TEST(BiffMake, CapacityLimitsAtTheirBoundaries) {
  // A 32-bit locator is split into 12 bits for the archive, 6 for the tileset and 14 for the file:
  // 4096 archives and 16384 files. Tileset 0 means none, which leaves 63. Two files of 2 GiB with
  // 20 + 32 bytes of header and table make 4294967348, just over 32 bits.
  struct Case {
    const char* what;
    std::size_t archives, files, tilesets;
    bool big;           // two sparse files of 2 GiB
    std::string error;  // empty: the archive is written
  } cases[] = {
      {"archives", 4095, 1, 0, false, ""},
      {"archives", 4096, 1, 0, false, "the index already lists 4096 archives, the most it can hold"},
      {"files", 0, 16384, 0, false, ""},
      {"files", 0, 16385, 0, false, "an archive can hold at most 16384 files, not 16385"},
      {"tilesets", 0, 0, 63, false, ""},
      {"tilesets", 0, 0, 64, false, "an archive can hold at most 63 tilesets, not 64"},
      {"bytes", 0, 0, 0, true, "an archive of 4294967348 bytes is too large"},
  };
  // The sources are made once; each case packs a prefix of them.
  TempDir dir;
  std::vector<std::string> files, tilesets, big;
  for (std::size_t i = 0; i < 16385; ++i) files.push_back(dir / Util::format("in/F%d.ITM", i));
  for (std::size_t i = 0; i < 64; ++i) tilesets.push_back(dir / Util::format("in/T%d.TIS", i));
  for (const std::string& path : files) Fixture::write_file(path, "x");
  for (const std::string& path : tilesets) Fixture::write_file(path, "x");
  for (const char* name : {"in/BIG1.ITM", "in/BIG2.ITM"}) {
    big.push_back(dir / name);
    Fixture::write_file(big.back(), "");
    std::filesystem::resize_file(big.back(), std::uint64_t{1} << 31);
  }
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + (c.error.empty() ? "fit" : "overflow"));
    std::vector<std::string> paths(files.begin(), files.begin() + static_cast<std::ptrdiff_t>(c.files));
    paths.insert(paths.end(), tilesets.begin(), tilesets.begin() + static_cast<std::ptrdiff_t>(c.tilesets));
    if (c.big) paths.insert(paths.end(), big.begin(), big.end());
    // Each case has an archive name of its own, so one written by an earlier case cannot upset the
    // check that nothing was created.
    std::string archive = dir / Util::format("new%d.bif", ++n);
    Key::key k;
    k.biffs.resize(c.archives);
    // The capture lives as long as the lambda call, so messages from the expectations below are
    // not swallowed.
    auto quiet_pack = [&] {
      CaptureStdout quiet;  // a line per packed file
      return pack(k, archive, paths);
    };
    try {
      Packed p = quiet_pack();
      // A case that should have failed but packed arrives here with its error text set, and this
      // line reports it.
      EXPECT_EQ(c.error, "");
      EXPECT_EQ(p.k.biffs.size(), c.archives + 1);
      EXPECT_TRUE(TestSupport::exists(archive));
    } catch (const Util::Failure& e) {
      EXPECT_EQ(e.message(), c.error);
      EXPECT_FALSE(TestSupport::exists(archive));
    }
  }
}

TEST(BiffMake, OnlyUnknownTypesGiveAnEmptyArchive) {
  TempDir dir;
  Fixture::write_file(dir / "in/README.TXT", "text");
  Key::key k;
  k.biffs = {{10, "data\\old.bif", 1}};
  k.resources = {{"X", 1010, 0, 0, 0}};
  Packed p = pack(k, dir / "new.bif", {dir / "in/README.TXT"});
  // With nothing to pack the archive is still written: a bare header of 20 bytes with both counts
  // 0, and the index still gains its entry.
  EXPECT_EQ(TestSupport::read_file(dir / "new.bif"), "BIFFV1  " + Fixture::u32(0) + Fixture::u32(0) + Fixture::u32(20));
  ASSERT_EQ(p.k.biffs.size(), 2u);
  EXPECT_EQ(p.k.biffs[1], (Key::biff_entry{20, dir / "new.bif", 1}));
  EXPECT_EQ(p.k.resources, k.resources);
}
