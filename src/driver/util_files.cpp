// Whole files, names, directory listings, output streams, little-endian fields.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "driver/arch.h"
#include "driver/stats.h"
#include "driver/util.h"

namespace Util {

// ---------------------------------------------------------------------------
// Whole files and names

namespace {
// Reads exactly size bytes, the length the caller measured beforehand. If the file has shrunk
// since then, read_fully throws; bytes added after the measurement are not read.
std::string read_file_bytes(const std::string& name, long long size) {
  std::string disk = Arch::disk_path(name);
  // Without a wait for a writer when the name is a pipe: its size reads as 0.
  int fd = ::open(disk.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw sys_error_for(name, errno);
  std::string buf(static_cast<std::size_t>(size), '\0');
  // The descriptor is a plain int with no owner, so a failed read has to close it here before the
  // failure travels on.
  try {
    read_fully(buf.size(), fd, buf.data(), name);
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
  return buf;
}
}  // namespace

// The size is checked before any buffer is allocated. Every failure inside the timed block reaches
// the outer catch, which adds a general line and rethrows, so an oversized file is reported twice
// on the console.
std::string read_whole_file(const std::string& name) {
  try {
    return Stats::timed("loading files", [&]() -> std::string {
      struct stat st;
      std::string disk = Arch::disk_path(name);
      if (::stat(disk.c_str(), &st) != 0) throw sys_error_for(name, errno);
      long long size = static_cast<long long>(st.st_size);
      // An empty file only earns a warning: the read loop then has nothing to do and the result is
      // an empty string.
      if (size == 0) to_console_and_log("WARNING: [%s] is a 0 byte file\n", name);
      if (size < 0) {
        to_console_and_log("ERROR: [%s] has reported size %d\n", name, size);
        throw Failure("error loading " + name);
      }
      // The limit itself is accepted: 16777211 bytes load, 16777212 are refused.
      if (size > max_file_size) {
        to_console_and_log("ERROR: [%s] has size %d: TOO BIG FOR TARKO (max %d)\n", name, size, max_file_size);
        throw Failure("error loading " + name);
      }
      std::string buf = read_file_bytes(name, size);
      to_log_only("[%s] loaded, %d bytes\n", name, size);
      return buf;
    });
  } catch (...) {
    to_console_and_log("ERROR: error loading [%s]\n", name);
    throw;
  }
}

// A missing file and an empty one both give 0, so callers testing for more than 0 skip both. Use
// file_exists to tell them apart.
long long file_length(const std::string& name) {
  struct stat st;
  if (::stat(Arch::disk_path(name).c_str(), &st) != 0) return 0;
  return static_cast<long long>(st.st_size);
}

bool names_a_directory(const std::string& name) {
  struct stat st;
  if (::stat(Arch::disk_path(name).c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode);
}

// A directory counts as present too. stat follows symbolic links, so a link whose target is gone
// counts as missing.
bool file_exists(const std::string& name) {
  struct stat st;
  return ::stat(Arch::disk_path(name).c_str(), &st) == 0;
}

// Splits at the last dot and drops it: "a.tar.gz" gives "a.tar" and "gz". Without a dot the
// extension is empty.
std::pair<std::string, std::string> split_name_ext(const std::string& name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return {name, ""};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

// A name that ends in a separator gives an empty result.
std::string base_name(const std::string& name) {
  std::size_t cut = name.find_last_of("/\\:");
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

// Changes ASCII letters only, whatever the locale; bytes above 127 stay as they are, so text in
// any encoding keeps its length.
std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

// Returns the entries in the reverse of the order Arch::list_directory gives. A listing that fails
// looks the same as an empty folder.
std::vector<std::string> files_in_directory(const std::string& folder) {
  auto names = Arch::list_directory(folder);
  if (!names) return {};
  std::reverse(names->begin(), names->end());
  return std::move(*names);
}

// One read may deliver fewer bytes than asked for, so the loop continues at buffer + done until
// count is reached. The buffer must have room for count bytes.
void read_fully(std::size_t count, int fd, char* buffer, const std::string& name) {
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::read(fd, buffer + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw sys_error_for(name, errno);
    // End of file before count is a failure, not a short result; otherwise the rest of the buffer
    // would pass for file contents.
    if (n == 0) throw Failure(format("read %d of %d bytes from [%s]", done, count, name));
    done += static_cast<std::size_t>(n);
  }
}

// The counterpart of read_fully: a partial write is continued from the first unwritten byte, and a
// call interrupted by a signal is repeated.
void write_fully(std::size_t count, int fd, const char* buffer, const std::string& name) {
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::write(fd, buffer + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw sys_error_for(name, errno);
    if (n == 0) throw Failure(format("write %d of %d bytes from [%s]", done, count, name));
    done += static_cast<std::size_t>(n);
  }
}

// Drops a CR only when an LF follows directly; a lone CR stays. "a\r\r\nb" therefore becomes
// "a\r\nb".
std::string text_mode_input(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    out += raw[i];
  }
  return out;
}

// ---------------------------------------------------------------------------
// Output

std::unique_ptr<Out> open_for_output(bool backup, const std::string& name, bool binary) {
  // Must come before create_file, which empties the file: afterwards the old contents could no
  // longer be backed up.
  if (backup) record_for_backup(name);
  std::string disk = Arch::disk_path(name);
  if (file_length(name) > 0) {
    // Clear a read-only mark by giving the owner write permission, nothing more.
    struct stat st;
    // Adds one bit to the present mode, so 0444 becomes 0644. A failure is only a warning, as the
    // open that follows decides whether the file can be written.
    if (::stat(disk.c_str(), &st) != 0 || ::chmod(disk.c_str(), (st.st_mode & 07777) | S_IWUSR) != 0)
      to_log_or_console("WARNING: chmod %s : %s\n", name, sys_error_for(name, errno).text());
  }
  return create_file(name, binary);
}

std::unique_ptr<Out> create_file(const std::string& name, bool binary) {
  int fd = ::open(Arch::disk_path(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw sys_error_for(name, errno);
  return std::make_unique<FileOut>(fd, name, !binary, true);
}

std::unique_ptr<Out> open_output_with_backup(const std::string& name, bool binary) {
  return open_for_output(true, name, binary);
}

// O_APPEND puts each write at the current end of the file, and existing contents are kept. Nothing
// is recorded for backup here.
std::unique_ptr<Out> open_for_append(const std::string& name, bool binary) {
  std::string disk = Arch::disk_path(name);
  int fd = ::open(disk.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) throw sys_error_for(name, errno);
  return std::make_unique<FileOut>(fd, name, !binary, true);
}

void write_file(bool backup, const std::string& name, std::string_view contents, bool binary) {
  auto out = open_for_output(backup, name, binary);
  out->write(contents);
  out->close();
}

// ---------------------------------------------------------------------------
// Little-endian fields

namespace {
// Negative values are refused before the casts, so the unsigned sum cannot wrap. With 10 bytes, a
// 4-byte field at 6 passes and one at 8 throws.
void check_range(std::size_t size, long long off, long long n) {
  if (off < 0 || n < 0 || static_cast<unsigned long long>(off) + static_cast<unsigned long long>(n) > size)
    throw Invalid_argument("index out of bounds");
}
// Does no bounds check, so callers run check_range first. The cast keeps bytes above 127 from
// turning negative where char is signed.
unsigned char byte_at(std::string_view buf, long long off) { return static_cast<unsigned char>(buf[off]); }
// Bit 31 is dropped and bit 30 acts as the sign: 0x7fffffff gives -1 and 0x40000000 gives
// -1073741824.
long long from31(std::uint32_t v) {
  v &= 0x7fffffffu;
  return (v & 0x40000000u) ? static_cast<long long>(v) - 0x80000000LL : static_cast<long long>(v);
}
}  // namespace

// Assembled by shifts, so neither the host's byte order nor the alignment of off matters.
std::int32_t get_int32(std::string_view buf, long long off) {
  check_range(buf.size(), off, 4);
  std::uint32_t v = static_cast<std::uint32_t>(byte_at(buf, off)) | static_cast<std::uint32_t>(byte_at(buf, off + 1)) << 8 |
                    static_cast<std::uint32_t>(byte_at(buf, off + 2)) << 16 |
                    static_cast<std::uint32_t>(byte_at(buf, off + 3)) << 24;
  return static_cast<std::int32_t>(v);
}

long long get_int(std::string_view buf, long long off) { return from31(static_cast<std::uint32_t>(get_int32(buf, off))); }

// The result is unsigned, 0 to 65535: bytes FF FF give 65535, not -1.
int get_short(std::string_view buf, long long off) {
  check_range(buf.size(), off, 2);
  return byte_at(buf, off) | byte_at(buf, off + 1) << 8;
}

int get_byte(std::string_view buf, long long off) {
  check_range(buf.size(), off, 1);
  return byte_at(buf, off);
}

int signed_byte(int value) { return value > 127 ? value - 256 : value; }

// The whole field must lie inside the buffer, even when a zero byte ends the text earlier. Without
// a zero byte all length bytes are returned.
std::string get_cstring(std::string_view buf, long long off, long long length) {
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

// -1 is written as FF FF FF 7F, which get_int reads back as -1. Only values from -2^30 to 2^30 - 1
// survive that round trip.
std::string int_bytes(long long value) {
  return int32_bytes(static_cast<std::int32_t>(static_cast<std::uint32_t>(value) & 0x7fffffffu));
}

std::string short_bytes(long long value) {
  std::string b(2, '\0');
  b[0] = static_cast<char>(value & 0xff);
  b[1] = static_cast<char>((value >> 8) & 0xff);
  return b;
}

// A text of n bytes or more fills the result and leaves no terminating zero.
std::string pad_to(std::string_view text, std::size_t n) {
  std::string out(text.substr(0, std::min(n, text.size())));
  out.resize(n, '\0');
  return out;
}

// The check also protects the buffer's length: near the end, replace alone would overwrite fewer
// than 4 bytes and make the string grow.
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

// Negative values wrap once: -1 is stored as 255 and -256 as 0.
void put_byte(std::string& buf, long long off, int value) {
  if (value < -256 || value > 255) throw Invalid_argument("Char.chr");
  check_range(buf.size(), off, 1);
  buf[static_cast<std::size_t>(off)] = static_cast<char>(value < 0 ? value + 256 : value);
}

void put_resref(std::string& buf, long long off, std::string_view text) {
  check_range(buf.size(), off, 8);
  buf.replace(static_cast<std::size_t>(off), 8, pad_to(text, 8));
}

std::uint32_t get_u32(std::string_view buf, std::size_t off) {
  return static_cast<std::uint32_t>(get_int32(buf, static_cast<long long>(off)));
}

void append_u16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>((v >> 8) & 0xff);
}

// Lowest byte first: 0x12345678 appends 78 56 34 12.
void append_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

}  // namespace Util
