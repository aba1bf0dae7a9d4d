// Little-endian fields.
#include "base/bytes.h"

#include "base/error.h"

namespace Util {

namespace {
// Reads and writes integers, bytes and fixed-width text at offsets inside a byte buffer. Buffer
// reads and the put_ functions go through check_range first, so a field that sticks out throws
// before a byte is touched; its sum is unsigned, where two non-negative long longs cannot
// overflow. The put_ functions replace as many bytes as they write, so the buffer keeps its
// length, while the append_ functions grow their string.
void check_range(std::size_t size, long long off, long long n) {
  if (off < 0 || n < 0 || static_cast<unsigned long long>(off) + static_cast<unsigned long long>(n) > size)
    throw Invalid_argument("index out of bounds");
}
// The cast keeps a byte above 127 from being sign-extended when callers widen and combine it.
unsigned char byte_at(std::string_view buf, long long off) { return static_cast<unsigned char>(buf[off]); }
long long from31(std::uint32_t v) {
  v &= 0x7fffffffu;
  // Bit 30 is the sign: 0x7fffffff gives 2147483647 - 2147483648 = -1, while 0x3fffffff stays
  // positive.
  return (v & 0x40000000u) ? static_cast<long long>(v) - 0x80000000LL : static_cast<long long>(v);
}
}  // namespace

std::int32_t get_int32(std::string_view buf, long long off) {
  check_range(buf.size(), off, 4);
  std::uint32_t v = static_cast<std::uint32_t>(byte_at(buf, off)) |
                    static_cast<std::uint32_t>(byte_at(buf, off + 1)) << 8 |
                    static_cast<std::uint32_t>(byte_at(buf, off + 2)) << 16 |
                    static_cast<std::uint32_t>(byte_at(buf, off + 3)) << 24;
  return static_cast<std::int32_t>(v);
}

long long get_int(std::string_view buf, long long off) {
  return from31(static_cast<std::uint32_t>(get_int32(buf, off)));
}

int get_short(std::string_view buf, long long off) {
  check_range(buf.size(), off, 2);
  return byte_at(buf, off) | byte_at(buf, off + 1) << 8;
}

int get_byte(std::string_view buf, long long off) {
  check_range(buf.size(), off, 1);
  return byte_at(buf, off);
}

// 255 gives -1 and 128 gives -128.
int signed_byte(int value) { return value > 127 ? value - 256 : value; }

std::string get_cstring(std::string_view buf, long long off, long long length) {
  // The full length must lie in the buffer, even when a NUL ends the text sooner.
  check_range(buf.size(), off, length);
  std::string_view s = buf.substr(static_cast<std::size_t>(off), static_cast<std::size_t>(length));
  std::size_t z = s.find('\0');
  return std::string(z == std::string_view::npos ? s : s.substr(0, z));
}

std::string int32_bytes(std::int32_t value) {
  auto v = static_cast<std::uint32_t>(value);
  std::string b(4, '\0');
  for (int i = 0; i < 4; ++i) b[i] = static_cast<char>((v >> (8 * i)) & 0xff);
  return b;
}

std::string int_bytes(long long value) {
  // -1 is stored as ff ff ff 7f, which get_int reads back as -1.
  return int32_bytes(static_cast<std::int32_t>(static_cast<std::uint32_t>(value) & 0x7fffffffu));
}

std::string short_bytes(long long value) {
  // Higher bits are dropped: -1 becomes ff ff, which get_short reads as 65535.
  std::string b(2, '\0');
  b[0] = static_cast<char>(value & 0xff);
  b[1] = static_cast<char>((value >> 8) & 0xff);
  return b;
}

// Text of n bytes or more is cut to n and gets no closing NUL.
std::string pad_to(std::string_view text, std::size_t n) {
  std::string out(text.substr(0, std::min(n, text.size())));
  out.resize(n, '\0');
  return out;
}

void put_int(std::string& buf, long long off, long long value) {
  check_range(buf.size(), off, 4);
  buf.replace(static_cast<std::size_t>(off), 4, int_bytes(value));
}

void put_int32(std::string& buf, long long off, std::int32_t value) {
  check_range(buf.size(), off, 4);
  buf.replace(static_cast<std::size_t>(off), 4, int32_bytes(value));
}

void put_short(std::string& buf, long long off, long long value) {
  check_range(buf.size(), off, 2);
  buf.replace(static_cast<std::size_t>(off), 2, short_bytes(value));
}

void put_byte(std::string& buf, long long off, int value) {
  // -1 is stored as 255 and -256 as 0; a bad value is reported before a bad offset.
  if (value < -256 || value > 255) throw Invalid_argument("Char.chr");
  check_range(buf.size(), off, 1);
  buf[static_cast<std::size_t>(off)] = static_cast<char>(value < 0 ? value + 256 : value);
}

void put_resref(std::string& buf, long long off, std::string_view text) {
  check_range(buf.size(), off, 8);
  buf.replace(static_cast<std::size_t>(off), 8, pad_to(text, 8));
}

std::uint32_t get_u32(std::string_view buf, long long off) { return static_cast<std::uint32_t>(get_int32(buf, off)); }

void append_u16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>((v >> 8) & 0xff);
}

void append_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

}  // namespace Util
