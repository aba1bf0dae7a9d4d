// Plain and compressed archives, read from a file of the private folder (the
// reader keeps the file open for later extractions): every entry extracted,
// streamed, and a range of the plain stream read. The first 8 bytes of the
// input give the range's start and length.
#include <cstring>

#include "base/bytes.h"
#include "base/output.h"
#include "game/biff.h"
#include "support.h"

namespace {

constexpr std::size_t max_entries = 64;

void read_entries(Biff::biff& b) {
  for (std::size_t i = 0; i < b.files.size() && i < max_entries; ++i) {
    std::string whole;
    if (!Fuzz::reported([&] { whole = Biff::extract_file(b, static_cast<long long>(i)); })) continue;
    Util::StringOut streamed(false);
    Fuzz::reported([&] { Biff::copy_resource(b, static_cast<long long>(i), streamed, false); });
    if (streamed.contents() != whole) Fuzz::fault("streamed entry differs from the extracted one");
  }
  for (std::size_t i = 0; i < b.tilesets.size() && i < max_entries; ++i)
    Fuzz::reported([&] { Biff::extract_tileset(b, static_cast<long long>(i)); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Fuzz::begin_input();
  std::string_view input = Fuzz::bytes(data, size);
  std::uint32_t start = 0, length = 0;
  if (input.size() >= 8) {
    std::memcpy(&start, input.data(), 4);
    std::memcpy(&length, input.data() + 4, 4);
    input.remove_prefix(8);
  }
  std::string path = Fuzz::write_private("archive.bif", input);
  Fuzz::reported([&] {
    Biff::biff b = Biff::load_biff(path);
    read_entries(b);
    std::string range;
    if (Fuzz::reported([&] { range = Biff::read_range(b, start, length % (1u << 20)); }) &&
        range.size() != length % (1u << 20))
      Fuzz::fault("range read gave another length");
  });
  return 0;
}
