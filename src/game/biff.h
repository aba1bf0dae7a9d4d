// Resource archives: plain (BIFFV1) and compressed (BIFCV1.0) archives, opened
// once and read entry by entry; building a plain archive from loose files.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/output.h"
#include "game/key.h"

namespace Biff {

struct file_entry {
  std::uint32_t locator = 0;
  std::uint32_t offset = 0;  // in the uncompressed archive
  std::uint32_t size = 0;
  std::uint16_t res_type = 0;
};

struct tileset_entry {
  std::uint32_t locator = 0;
  std::uint32_t offset = 0;
  std::uint32_t tile_count = 0;
  std::uint32_t tile_size = 0;
  std::uint16_t res_type = 0;
};

// One block of a compressed archive, as its header describes it.
struct block_header {
  std::uint64_t file_pos = 0;          // of the 8-byte block header
  std::uint64_t uncompressed_pos = 0;  // of the block's first byte in the plain stream
  std::uint32_t uncompressed_size = 0;
  std::uint32_t compressed_size = 0;
};

// Bounds on what an archive may claim, so damaged files cannot make the
// reader allocate without limit.
constexpr std::uint32_t max_block_size = 64u << 20;   // uncompressed bytes of one block
constexpr std::uint64_t max_table_bytes = 64u << 20;  // header and tables of one archive
constexpr std::size_t copy_chunk = 10240;
// A damaged block yields its claimed size from nothing, so what a compressed
// archive gives is bounded by its offsets' reach and, in memory, by this.
constexpr std::uint64_t max_compressed_read = 256u << 20;

// An open file descriptor, closed with its owner.
class file_handle {
 public:
  file_handle() = default;
  explicit file_handle(int fd) : fd_(fd) {}
  file_handle(file_handle&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  file_handle& operator=(file_handle&& o) noexcept;
  file_handle(const file_handle&) = delete;
  file_handle& operator=(const file_handle&) = delete;
  ~file_handle();
  int get() const { return fd_; }

 private:
  int fd_ = -1;
};

// An open archive; the file stays open for later extractions.
struct biff {
  file_handle fd;
  std::vector<file_entry> files;
  std::vector<tileset_entry> tilesets;
  std::string biff_name;
  bool compressed = false;
  long long file_size = 0;
  // Compressed archives: block headers read so far, in file order; blocks are
  // learnt from their headers only and never decompressed to find a range.
  std::vector<block_header> blocks;
  bool blocks_complete = false;
  // The block last decompressed for a partial range, so that neighbouring
  // resources sharing it do not decompress it again.
  std::string last_block;
  std::uint64_t last_block_pos = UINT64_MAX;
  std::string compressed_input;  // reused read buffer
};

biff load_biff(const std::string& path);
std::string extract_file(biff& b, long long index);
std::string extract_tileset(biff& b, long long index);
// Streams the entry to the output without holding the whole resource.
void copy_resource(biff& b, long long index, Util::Out& out, bool tileset);

// Reads [start, start + length) of the archive's plain stream (for compressed
// archives, of the concatenated uncompressed blocks).
std::string read_range(biff& b, std::uint64_t start, std::uint64_t length);

struct new_resource {
  long long size = 0;
  std::string source_path;
  std::string res_name;   // capitals
  std::string extension;  // capitals
  std::uint16_t res_type = 0;
};

// Packs the loose files into a new archive named path in the index, written
// into archive (which the caller commits), and gives the index extended by it.
Key::key make_biff(const Key::key& k, const std::string& path, const std::vector<std::string>& files,
                   Util::Out& archive);
// The same, the archive written to path.
Key::key make_biff(const Key::key& k, const std::string& path, const std::vector<std::string>& files);

}  // namespace Biff
