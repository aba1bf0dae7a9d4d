// Reading plain and compressed resource archives, and building plain ones.
#include "game/biff.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <unordered_set>

#include "base/arch_paths.h"
#include "base/bytes.h"
#include "base/error.h"
#include "base/files.h"
#include "base/format.h"
#include "base/output.h"
#include "base/output_file.h"
#include "base/stats.h"

namespace Biff {

namespace {

// Both signatures are exactly eight bytes, padding spaces included, because open_archive compares
// them with the file's first eight bytes and the header's counts start right behind them.
const std::string_view plain_signature = "BIFFV1  ";
const std::string_view compressed_signature = "BIFCV1.0";
// Eight bytes of signature and three 32-bit fields: the file count at 8, the tileset count at 12
// and the table offset at 16.
constexpr std::size_t plain_header_size = 20;
// Distance from the start of a compressed archive to its first block header.
constexpr std::size_t compressed_header_size = 12;
// Three 32-bit fields, a 16-bit type and two unused bytes.
constexpr std::size_t file_entry_size = 16;
// Four 32-bit fields, a 16-bit type and two unused bytes.
constexpr std::size_t tileset_entry_size = 20;
// Tile size given to every tileset that is packed; a 51200-byte tileset is entered as 10 tiles.
constexpr std::uint32_t packed_tile_size = 5120;

// Reads exactly count bytes at pos of the archive file.
void read_at(const biff& b, std::uint64_t pos, std::size_t count, char* into) {
  std::size_t done = 0;
  while (done < count) {
    // pread may deliver less than asked, so each round continues behind the bytes already read. It
    // takes an explicit position and leaves the descriptor's own offset alone.
    ssize_t n = ::pread(b.fd.get(), into + done, count - done, static_cast<off_t>(pos + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Util::sys_error_for(b.biff_name, errno);
    // Zero means the file ended early; without this throw the loop would never finish.
    if (n == 0) throw Util::Failure(Util::format("read %d of %d bytes from [%s]", done, count, b.biff_name));
    done += static_cast<std::size_t>(n);
  }
}

// ---------------------------------------------------------------------------
// Compressed archives: the block list and the block decompressor

// Reads the header of the block after the last one known; false at the end of the file.
bool learn_next_block(biff& b) {
  // Once the end has been found it is remembered, so later calls don't look at the file again.
  if (b.blocks_complete) return false;
  block_header h;
  if (!b.blocks.empty()) {
    const block_header& last = b.blocks.back();
    // The next header sits behind the last block's 8-byte header and its compressed data: a block
    // at 12 with 100 compressed bytes puts the next header at 120.
    h.file_pos = last.file_pos + 8 + last.compressed_size;
    h.uncompressed_pos = last.uncompressed_pos + last.uncompressed_size;
  } else {
    h.file_pos = compressed_header_size;
  }
  // Fewer than eight remaining bytes can't hold a header and count as the normal end, not as an
  // error.
  if (h.file_pos + 8 > static_cast<std::uint64_t>(b.file_size)) {
    b.blocks_complete = true;
    return false;
  }
  char raw[8];
  read_at(b, h.file_pos, 8, raw);
  std::string_view v(raw, 8);
  h.uncompressed_size = Util::get_u32(v, 0);
  h.compressed_size = Util::get_u32(v, 4);
  // file_pos is 64 bits wide, so a huge claimed size can't wrap the sum and slip past this test.
  if (h.file_pos + 8 + h.compressed_size > static_cast<std::uint64_t>(b.file_size))
    throw Util::Failure(Util::format("compressed block at offset %d claims %d bytes, past the end of the file",
                                     h.file_pos, h.compressed_size));
  // Both size checks come before the header joins the list, so the buffers later sized from listed
  // blocks stay within bounds.
  if (h.uncompressed_size > max_block_size)
    throw Util::Failure(Util::format("compressed block at offset %d claims %d uncompressed bytes (limit %d)",
                                     h.file_pos, h.uncompressed_size, max_block_size));
  b.blocks.push_back(h);
  return true;
}

// Position in b.blocks of the first block that ends at or after start, learning
// headers as needed; b.blocks.size() when the archive ends before start.
std::size_t first_block_reaching(biff& b, std::uint64_t start) {
  // The comparison is strict, so a block ending exactly at start is still chosen. With two blocks
  // of 100 bytes, start 100 gives block 0, whose empty overlap for_blocks_in_range then skips.
  auto ends_before = [](const block_header& h, std::uint64_t s) {
    return h.uncompressed_pos + h.uncompressed_size < s;
  };
  // Blocks are appended in file order and each starts where the previous one ended, so their end
  // positions never decrease and a binary search is valid.
  auto it = std::lower_bound(b.blocks.begin(), b.blocks.end(), start, ends_before);
  if (it != b.blocks.end()) return static_cast<std::size_t>(it - b.blocks.begin());
  // The known blocks all end too early, so headers are read one at a time, and no further than
  // needed.
  while (learn_next_block(b))
    if (!ends_before(b.blocks.back(), start)) return b.blocks.size() - 1;
  return b.blocks.size();
}

// Decompresses one block into exactly its uncompressed size at dest, which the
// caller has zero-filled: a damaged block keeps what zlib produced.
void inflate_block(biff& b, const block_header& h, char* dest) {
  // The shared buffer keeps its capacity between blocks, which saves an allocation for each one.
  std::string& input = b.compressed_input;
  input.resize(h.compressed_size);
  read_at(b, h.file_pos + 8, h.compressed_size, input.data());
  // On entry this tells zlib how much room dest has; on return it holds the number of bytes
  // written.
  uLongf produced = h.uncompressed_size;
  int rc = ::uncompress(reinterpret_cast<Bytef*>(dest), &produced, reinterpret_cast<const Bytef*>(input.data()),
                        static_cast<uLong>(input.size()));
  Util::Out& out = Util::standard_output();
  switch (rc) {
    case Z_OK:
      // A sound stream that is shorter than its header claims would leave an unnoticed gap of
      // zeros, so it is an error.
      if (produced != h.uncompressed_size) throw Util::Failure("wrong uncompressed size");
      return;
    case Z_BUF_ERROR:
      out.write("uncompress 1\n");
      out.flush();
      throw Util::Failure("uncompress");
    case Z_MEM_ERROR:
      out.write("uncompress 3\n");
      out.flush();
      throw std::bad_alloc();
    // Other zlib errors, such as corrupt data, only warn and return normally. The block keeps its
    // full claimed size, so the data of later blocks stays at the right positions.
    default:
      out.write("Tarko: ZLIB: Warning! Problem decompressing block.\n");
      out.flush();
      return;
  }
}

// Calls visit(block, lo, hi) for each block overlapping [start, start + length),
// in order, with the overlap [lo, hi) in uncompressed positions.
template <class Visit>
void for_blocks_in_range(biff& b, std::uint64_t start, std::uint64_t length, Visit&& visit) {
  std::uint64_t end = start + length;
  // Offsets and sizes of the uncompressed archive are 32-bit fields.
  if (end > std::uint64_t{1} << 32)
    throw Util::Failure(
        Util::format("range %d + %d lies beyond the 4 GiB a compressed archive can hold", start, length));
  // If the archive ends before start, i equals the list's size at once and the failed attempt to
  // learn another block raises the error below.
  for (std::size_t i = first_block_reaching(b, start);; ++i) {
    if (i == b.blocks.size() && !learn_next_block(b))
      throw Util::Failure(
          Util::format("compressed archive [%s] ends before byte %d of its uncompressed contents", b.biff_name, end));
    block_header h = b.blocks[i];  // a copy: learning more blocks may move the list
    std::uint64_t block_end = h.uncompressed_pos + h.uncompressed_size;
    // With blocks of 100 bytes, the range [150, 350) is visited as [150, 200), [200, 300) and
    // [300, 350).
    std::uint64_t lo = std::max(start, h.uncompressed_pos), hi = std::min(end, block_end);
    // The overlap is empty for a block of no bytes, or for a first block that ends exactly at
    // start.
    if (lo < hi) visit(h, lo, hi);
    if (block_end >= end) return;
  }
}

// The overlap [lo, hi) of a block, from the archive's last decompressed block.
std::string_view inflate_part(biff& b, const block_header& h, std::uint64_t lo, std::uint64_t hi) {
  // The position of its header identifies a block; UINT64_MAX marks that nothing is held.
  if (b.last_block_pos != h.file_pos) {
    b.last_block_pos = UINT64_MAX;  // a failure leaves nothing to reuse
    // assign clears the whole buffer to zeros, which inflate_block relies on when the data is
    // damaged.
    b.last_block.assign(h.uncompressed_size, '\0');
    inflate_block(b, h, b.last_block.data());
    b.last_block_pos = h.file_pos;
  }
  // The view points into last_block, so it must be used before another block is decompressed
  // there.
  return std::string_view(b.last_block)
      .substr(static_cast<std::size_t>(lo - h.uncompressed_pos), static_cast<std::size_t>(hi - lo));
}

// Overlaps arrive in order and without gaps, so appending them rebuilds the range. The result has
// exactly length bytes, because an archive that ends too early throws.
std::string read_compressed(biff& b, std::uint64_t start, std::uint64_t length) {
  if (length > max_compressed_read)
    throw Util::Failure(
        Util::format("a range of %d bytes of a compressed archive exceeds the limit of %d bytes in memory", length,
                     max_compressed_read));
  std::string result;
  // Grows only with data actually found, whatever length the caller claims.
  result.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(length, max_block_size)));
  for_blocks_in_range(b, start, length, [&](const block_header& h, std::uint64_t lo, std::uint64_t hi) {
    // A block needed in full skips the copy through last_block and leaves the block held there in
    // place. If it is the one already held, copying is cheaper than decompressing again.
    if (hi - lo == h.uncompressed_size && b.last_block_pos != h.file_pos) {
      // A whole block goes straight into the result.
      std::size_t at = result.size();
      result.resize(at + h.uncompressed_size);  // zero-filled
      // The address is taken after the resize, which may have moved the string's storage.
      inflate_block(b, h, result.data() + at);
    } else {
      result.append(inflate_part(b, h, lo, hi));
    }
  });
  return result;
}

// A range that ends exactly at the end of the file is accepted.
void check_inside_file(const biff& b, std::uint64_t start, std::uint64_t length) {
  if (start + length > static_cast<std::uint64_t>(b.file_size))
    throw Util::Failure(
        Util::format("range %d + %d lies outside [%s] (%d bytes)", start, length, b.biff_name, b.file_size));
}

// ---------------------------------------------------------------------------
// Opening

void parse_tables(biff& b, std::string_view tables, std::uint32_t f, std::uint32_t t) {
  // The counts have passed layout_of, which limits what these reservations can ask for. The tables
  // string must hold all the f and t entries.
  b.files.reserve(f);
  for (std::size_t i = 0; i < f; ++i) {
    // Entry 1 starts at byte 16 and has its type at byte 28; the two bytes after the type are not
    // read.
    std::size_t at = file_entry_size * i;
    b.files.push_back({Util::get_u32(tables, at), Util::get_u32(tables, at + 4), Util::get_u32(tables, at + 8),
                       static_cast<std::uint16_t>(Util::get_short(tables, static_cast<long long>(at + 12)))});
  }
  b.tilesets.reserve(t);
  for (std::size_t i = 0; i < t; ++i) {
    // Tileset entries follow the last file entry directly: with three files, the first one starts
    // at byte 48.
    std::size_t at = file_entry_size * f + tileset_entry_size * i;
    b.tilesets.push_back({Util::get_u32(tables, at), Util::get_u32(tables, at + 4), Util::get_u32(tables, at + 8),
                          Util::get_u32(tables, at + 12),
                          static_cast<std::uint16_t>(Util::get_short(tables, static_cast<long long>(at + 16)))});
  }
}

// The header's counts and the table offset; the tables' size is bounded.
struct table_layout {
  std::uint32_t files = 0, tilesets = 0, offset = 0;
  std::uint64_t bytes = 0;
};

table_layout layout_of(std::string_view header) {
  table_layout l{Util::get_u32(header, 8), Util::get_u32(header, 12), Util::get_u32(header, 16), 0};
  // The counts are widened before multiplying, so no 32-bit count can wrap the sum to a small
  // value below the limit. Three files and two tilesets need 48 + 40 = 88 bytes.
  l.bytes = file_entry_size * std::uint64_t{l.files} + tileset_entry_size * std::uint64_t{l.tilesets};
  if (l.bytes > max_table_bytes)
    throw Util::Failure(Util::format("BIFF tables of %d files and %d tilesets exceed the limit of %d bytes", l.files,
                                     l.tilesets, max_table_bytes));
  return l;
}

void open_plain(biff& b) {
  // Checked before reading, so that a short file gets this message and not one about missing
  // bytes.
  if (b.file_size < static_cast<long long>(plain_header_size)) throw Util::Failure("BIFF header is cut short");
  std::string header(plain_header_size, '\0');
  read_at(b, 0, header.size(), header.data());
  table_layout l = layout_of(header);
  check_inside_file(b, l.offset, l.bytes);
  std::string tables(static_cast<std::size_t>(l.bytes), '\0');
  read_at(b, l.offset, tables.size(), tables.data());
  Stats::timed("unmarshal BIFF", [&] { parse_tables(b, tables, l.files, l.tilesets); });
  Util::to_log_or_console("[%s] %d bytes, %d files, %d tilesets\n", b.biff_name, b.file_size, l.files, l.tilesets);
}

void open_compressed(biff& b) {
  // The header and the table offset belong to the uncompressed stream, so even these 20 bytes go
  // through the block reader. Reading part of a block leaves it in last_block, where the table
  // read can often reuse it.
  std::string header = read_compressed(b, 0, plain_header_size);
  table_layout l = layout_of(header);
  // An archive without entries has no tables to read, wherever their offset points.
  std::string tables = l.bytes == 0 ? std::string() : read_compressed(b, l.offset, l.bytes);
  Stats::timed("unmarshal compressed BIFF", [&] { parse_tables(b, tables, l.files, l.tilesets); });
  Util::to_log_or_console("[%s] %d bytes (compressed), %d files, %d tilesets\n", b.biff_name, b.file_size, l.files,
                          l.tilesets);
}

void open_archive(biff& b, const std::string& path) {
  // Set before anything can fail, since the readers put this name in their error messages.
  b.biff_name = path;
  std::string disk = Arch::disk_path(path);
  // The handle owns the descriptor from here on, so any later throw closes the file when b is
  // destroyed.
  b.fd = file_handle(::open(disk.c_str(), O_RDONLY | O_CLOEXEC));
  if (b.fd.get() < 0) throw Util::sys_error_for(path, errno);
  struct stat st;
  // Asking the open descriptor, not the path, makes the type and size belong to the very file that
  // is read.
  if (::fstat(b.fd.get(), &st) != 0) throw Util::sys_error_for(path, errno);
  if (!S_ISREG(st.st_mode)) throw Util::Failure(path + " is not a regular file");
  b.file_size = static_cast<long long>(st.st_size);
  if (b.file_size < 8) throw Util::Failure("not a valid BIFF file (wrong sig)");
  std::string sig(8, '\0');
  read_at(b, 0, sig.size(), sig.data());
  if (sig == compressed_signature) {
    // read_range and copy_span choose between the two ways of reading by this flag.
    b.compressed = true;
    open_compressed(b);
  } else if (sig == plain_signature) {
    open_plain(b);
  } else {
    throw Util::Failure("BIFF file signature unsupported: " + sig);
  }
}

// ---------------------------------------------------------------------------
// Entries

struct entry_span {
  // A byte range of the plain stream, 64 bits wide because tile count times tile size can exceed
  // 32 bits.
  std::uint64_t offset = 0, size = 0;
};

entry_span file_span(const biff& b, long long index) {
  // Negative values are ruled out first, because the cast would turn them into huge unsigned
  // numbers.
  if (index < 0 || static_cast<std::size_t>(index) >= b.files.size()) {
    Util::to_console_and_log(
        "ERROR: BIFF [%s] has file entries 0--%d, cannot extract file at entry %d (this BIFF and your KEY file "
        "don't match)\n",
        b.biff_name, static_cast<long long>(b.files.size()) - 1, index);
    throw Util::Failure("invalid biff file entry");
  }
  const file_entry& e = b.files[static_cast<std::size_t>(index)];
  return {e.offset, e.size};
}

entry_span tileset_span(const biff& b, long long index) {
  // Positions count from 0 here, whereas make_biff numbers the tilesets in the index from 1.
  if (index < 0 || static_cast<std::size_t>(index) >= b.tilesets.size()) {
    Util::to_console_and_log(
        "ERROR: BIFF [%s] has tileset entries 0--%d, cannot extract tileset at entry %d (this BIFF and your KEY file "
        "don't match)\n",
        b.biff_name, static_cast<long long>(b.tilesets.size()) - 1, index);
    throw Util::Failure("invalid biff tileset entry");
  }
  const tileset_entry& e = b.tilesets[static_cast<std::size_t>(index)];
  // Widening one factor first keeps the product from wrapping at 32 bits.
  return {e.offset, std::uint64_t{e.tile_count} * e.tile_size};
}

// Runs read; a failure prints the line (archive, index) and is passed on.
template <class F>
auto extracting(const biff& b, Util::Fmt failure_line, long long index, F&& read) {
  try {
    // This also works when read returns nothing, as it does for copy_resource.
    return read();
  } catch (...) {
    Util::console_and_log_text(Util::format(failure_line, b.biff_name, index));
    // Rethrows the original exception, so callers still see the real cause after the message.
    throw;
  }
}

void copy_span(biff& b, entry_span span, Util::Out& out) {
  if (!b.compressed) {
    // The whole range is checked before the first write, so an entry outside the file produces no
    // partial output.
    check_inside_file(b, span.offset, span.size);
    char chunk[copy_chunk];
    for (std::uint64_t done = 0; done < span.size;) {
      // An entry of 25000 bytes goes out as 10240, 10240 and 4520.
      auto n = static_cast<std::size_t>(std::min<std::uint64_t>(copy_chunk, span.size - done));
      read_at(b, span.offset + done, n, chunk);
      out.write(std::string_view(chunk, n));
      done += n;
    }
    return;
  }
  // An empty entry succeeds wherever its offset points; walking the blocks could fail if that lies
  // past the end.
  if (span.size == 0) return;
  // Each overlap is written as soon as it is ready, so only one decompressed block is held at a
  // time and the limit of read_compressed doesn't apply.
  for_blocks_in_range(b, span.offset, span.size, [&](const block_header& h, std::uint64_t lo, std::uint64_t hi) {
    out.write(inflate_part(b, h, lo, hi));
  });
}

// ---------------------------------------------------------------------------
// Building

bool is_regular_file(const std::string& path) {
  struct stat st;
  // stat follows symbolic links, so a link to a regular file counts; a path that can't be examined
  // gives false.
  return ::stat(Arch::disk_path(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The packable files among the paths, in order; others are left out with a message.
std::vector<new_resource> packable(const std::vector<std::string>& paths) {
  std::vector<new_resource> kept;
  for (const std::string& path : paths) {
    // Folders (the listing's "." and ".." among them) have no file size.
    long long size = is_regular_file(path) ? Util::file_length(path) : 0;
    // Missing and empty files are dropped here too, without a message.
    if (size <= 0) continue;
    auto [name, ext] = Util::split_name_ext(Util::base_name(path));
    new_resource r{size, path, Util::upper(name), Util::upper(ext), 0};
    // The lookup uses the extension in capitals, so the case of the file's name doesn't matter.
    auto code = Key::known_type(r.extension);
    if (!code) {
      Util::to_console_and_log("ERROR: unknown resource extension [%s]\n", r.extension);
      Util::to_console_and_log("WARNING: Not including [%s]: unknown resource type\n", path);
      continue;
    }
    // Longer names are left out, not shortened.
    if (r.res_name.size() > 8) {
      Util::to_console_and_log("WARNING: Not including [%s]: resource names have at most 8 characters\n", path);
      continue;
    }
    r.res_type = *code;
    kept.push_back(std::move(r));
  }
  return kept;
}

// Builds the header and both tables. The offsets assume that the data follows at once, all files
// first and then all tilesets, each in list order; make_biff must write them that way.
std::string archive_header(const std::vector<new_resource>& files, const std::vector<new_resource>& tilesets) {
  std::size_t f = files.size(), t = tilesets.size();
  std::string h;
  h.reserve(plain_header_size + file_entry_size * f + tileset_entry_size * t);
  h.append(plain_signature);
  Util::append_u32(h, static_cast<std::uint32_t>(f));
  Util::append_u32(h, static_cast<std::uint32_t>(t));
  // The tables start directly behind the header, so their offset is its size.
  Util::append_u32(h, plain_header_size);
  // The first data byte follows the tables: two files and one tileset give 20 + 32 + 20 = 72. A
  // first file of 100 bytes then puts the second at 172.
  std::uint64_t pos = plain_header_size + file_entry_size * f + tileset_entry_size * t;
  for (const new_resource& r : files) {
    Util::append_u32(h, 1);
    // The cast could cut off a large offset, but make_biff checks the total size before it writes
    // this header.
    Util::append_u32(h, static_cast<std::uint32_t>(pos));
    Util::append_u32(h, static_cast<std::uint32_t>(r.size));
    Util::append_u16(h, r.res_type);
    Util::append_u16(h, 0);
    pos += static_cast<std::uint64_t>(r.size);
  }
  for (const new_resource& r : tilesets) {
    Util::append_u32(h, 1);
    Util::append_u32(h, static_cast<std::uint32_t>(pos));
    Util::append_u32(h, static_cast<std::uint32_t>(r.size / packed_tile_size));
    Util::append_u32(h, packed_tile_size);
    Util::append_u16(h, Key::tis_type);
    Util::append_u16(h, 0);
    pos += static_cast<std::uint64_t>(r.size);
  }
  return h;
}

// The index can only address so many entries; and offsets are 32 bits wide.
void check_addressable(const Key::key& k, std::size_t files, std::size_t tilesets, std::uint64_t total) {
  // The new archive's index will be the current count, so a count equal to the maximum still fits.
  if (k.biffs.size() > Key::max_biff_index)
    throw Util::Failure(Util::format("the index already lists %d archives, the most it can hold", k.biffs.size()));
  // Files are numbered from 0, which allows one more than the highest index; tilesets are numbered
  // from 1, so their limit is the highest index itself.
  if (files > std::size_t{Key::max_file_index} + 1)
    throw Util::Failure(Util::format("an archive can hold at most %d files, not %d", Key::max_file_index + 1, files));
  if (tilesets > Key::max_tileset_index)
    throw Util::Failure(
        Util::format("an archive can hold at most %d tilesets, not %d", Key::max_tileset_index, tilesets));
  if (total > UINT32_MAX) throw Util::Failure(Util::format("an archive of %d bytes is too large", total));
}

void copy_file_into(const new_resource& r, Util::Out& out) {
  int fd = ::open(Arch::disk_path(r.source_path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Util::sys_error_for(r.source_path, errno);
  // The descriptor is a plain int here, so it has to be closed on the failing path as well as the
  // normal one.
  try {
    char chunk[copy_chunk];
    // Copies the size measured by packable, not up to the end of the file, because the offsets
    // already written depend on it. A file that has grown since adds nothing more.
    for (long long done = 0; done < r.size;) {
      auto n = static_cast<std::size_t>(std::min<long long>(copy_chunk, r.size - done));
      Util::read_fully(n, fd, chunk, r.source_path);
      out.write(std::string_view(chunk, n));
      done += static_cast<long long>(n);
    }
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
}

// The type is written as digits only, so the last dot always separates it from the name and two
// different pairs can't share a key.
std::string dedup_key(const std::string& name, std::uint16_t type) { return name + '.' + std::to_string(type); }

}  // namespace

file_handle& file_handle::operator=(file_handle&& o) noexcept {
  // Without this test, assigning a handle to itself would close its own descriptor.
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    // The source is left with -1, so its destructor closes nothing.
    fd_ = std::exchange(o.fd_, -1);
  }
  return *this;
}

file_handle::~file_handle() {
  if (fd_ >= 0) ::close(fd_);
}

biff load_biff(const std::string& path) {
  try {
    biff b;
    open_archive(b, path);
    return b;
  } catch (...) {
    Util::to_console_and_log("ERROR: BIFF [%s] cannot be loaded: %s\n", path,
                             Util::error_text(std::current_exception()));
    throw;
  }
}

std::string read_range(biff& b, std::uint64_t start, std::uint64_t length) {
  // An empty range returns at once, without checking start.
  if (length == 0) return {};
  if (b.compressed) return read_compressed(b, start, length);
  check_inside_file(b, start, length);
  // For a plain archive the range has been checked by now, so the allocation can't exceed the
  // file's size.
  std::string out(static_cast<std::size_t>(length), '\0');
  read_at(b, start, out.size(), out.data());
  return out;
}

std::string extract_file(biff& b, long long index) {
  // Looked up outside extracting, because a bad index prints its own message and would otherwise
  // be reported twice.
  entry_span span = file_span(b, index);
  return extracting(b, "ERROR: BIFF [%s]: unable to extract file %d\n", index,
                    [&] { return read_range(b, span.offset, span.size); });
}

std::string extract_tileset(biff& b, long long index) {
  entry_span span = tileset_span(b, index);
  return extracting(b, "ERROR: BIFF [%s]: unable to extract tileset %d\n", index,
                    [&] { return read_range(b, span.offset, span.size); });
}

void copy_resource(biff& b, long long index, Util::Out& out, bool tileset) {
  entry_span span = tileset ? tileset_span(b, index) : file_span(b, index);
  extracting(b, "ERROR: BIFF [%s]: unable to extract-copy file %d\n", index, [&] { copy_span(b, span, out); });
}

Key::key make_biff(const Key::key& k, const std::string& path, const std::vector<std::string>& paths) {
  std::unique_ptr<Util::Output_file> out = Util::open_for_output(false, path, true);
  Key::key result = make_biff(k, path, paths, *out);
  // Reached only when the whole archive was written; an exception above skips the commit.
  out->commit();
  return result;
}

Key::key make_biff(const Key::key& k, const std::string& path, const std::vector<std::string>& paths, Util::Out& out) {
  std::vector<new_resource> kept = packable(paths);
  std::vector<new_resource> files, tilesets;
  std::uint64_t total = 0;
  for (new_resource& r : kept) {
    // Splitting keeps the order within each list, and a resource's place in its list becomes its
    // number in the archive.
    total += static_cast<std::uint64_t>(r.size);
    (r.res_type == Key::tis_type ? tilesets : files).push_back(std::move(r));
  }
  Util::to_console_and_log("[%s] will contain %d resources totalling %d bytes\n", path, files.size() + tilesets.size(),
                           total);
  std::string header = archive_header(files, tilesets);
  // The header's size plus the total is the final size of the archive. The check runs before the
  // first write, so a refused archive leaves the output untouched.
  check_addressable(k, files.size(), tilesets.size(), header.size() + total);

  out.write(header);
  // Files before tilesets, matching the offsets in the header.
  for (const std::vector<new_resource>* list : {&files, &tilesets})
    for (const new_resource& r : *list) {
      Util::to_console_and_log("[%s] incorporating [%s]\n", path, r.source_path);
      copy_file_into(r, out);
    }

  Key::key result;
  result.biffs = k.biffs;
  // The new archive goes to the end of the list, so its index is the old count and existing
  // entries keep theirs.
  auto n = static_cast<std::uint32_t>(k.biffs.size());
  result.biffs.push_back({static_cast<std::uint32_t>(header.size() + total), path, 1});

  // New files go behind the existing entries, which gives them precedence in the backward pass
  // below.
  std::vector<Key::resource_entry> merged = k.resources;
  for (std::size_t i = 0; i < files.size(); ++i)
    merged.push_back({files[i].res_name, files[i].res_type, static_cast<std::uint32_t>(i), 0, n});
  std::unordered_set<std::string> seen;
  seen.reserve(2 * merged.size());
  // Walking backwards keeps the last entry for each name and type, so a new file replaces an old
  // entry. Old A and B with a new A give the new A, then B: the order comes out reversed.
  for (auto it = merged.rbegin(); it != merged.rend(); ++it) {
    if (!seen.insert(dedup_key(it->res_name, it->res_type)).second) {
      Util::to_log_only("KEY: Duplicate: %s.%x\n", it->res_name, it->res_type);
      continue;
    }
    // Moving the entry out is fine, since its key was built as a separate string and the entry
    // isn't visited again.
    result.resources.push_back(std::move(*it));
  }
  // The first tileset gets number 1, in the field after the file index, which stays 0.
  for (std::size_t i = 0; i < tilesets.size(); ++i)
    result.resources.push_back({tilesets[i].res_name, tilesets[i].res_type, 0, static_cast<std::uint32_t>(i + 1), n});
  return result;
}

}  // namespace Biff
