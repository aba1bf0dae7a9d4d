// The game layer against its baselines, measured side by side in one run:
//   extraction from a 64 MiB compressed archive  vs inflating its blocks with zlib alone (goal <= 1.3)
//   extraction from the plain archive            vs reading the same bytes with read(2)   (goal <= 1.5)
//   loading and saving a 100,000-entry TLK       vs copying the file                      (goal <= 3)
//   10^6 against 10^4 lookups in a 50,000-resource index                                 (goal: linear)
//   peak memory of extracting every resource, in a fresh process                         (bounded by the largest)
// Usage: bench_game_layer WORK_DIR      (bench_game_layer --extract ARCHIVE is the child of the memory run)
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/files.h"
#include "base/format.h"
#include "base/output.h"
#include "game/biff.h"
#include "game/key.h"
#include "game/tlk.h"
#include "bench_timing.h"
#include "game_fixture.h"

namespace {

// The archive size counts resource bytes before compression; the block size is how much of the
// archive each compressed block holds.
constexpr std::size_t archive_bytes = 64u << 20;
constexpr std::size_t block_size = 64u << 10;

using Bench::seconds;

// Prints one comparison. The ratio is ours over the baseline, so smaller is better: 0.65 s against
// 0.50 s gives 1.30, which just meets a goal of 1.3.
void report(const char* what, double ours, double base, double goal) {
  double ratio = ours / base;
  std::printf("%-44s %8.3f s vs %8.3f s  ratio %5.2f  (goal <= %.1f) %s\n", what, ours, base, ratio, goal,
              ratio <= goal ? "ok" : "MISSED");
}

// Text-like bytes that compress about as well as game resources do.
std::string text_like(std::mt19937& rng, std::size_t n) {
  static const char* words[] = {"the ", "sword ", "of ", "Baldur ", "gate ", "\r\n", "0x1000 ", "DEFAULT ", "IF ",
                                "THEN ", "END ", "\0\0\0\0", "\xff\x7f", "creature ", "42 ", "~text~ "};
  std::string s;
  s.reserve(n + 16);
  while (s.size() < n) {
    // About one piece in eight is a single random byte, which breaks up the repeated words so that
    // zlib cannot shrink the text too far.
    if (rng() % 8 == 0)
      s += static_cast<char>(rng());
    else
      s += words[rng() % 16];
  }
  // The last piece may run past n, for which the reserve left 16 spare bytes; the cut makes the
  // length exact.
  s.resize(n);
  return s;
}

std::string read_all(const std::string& path) {
  std::string s;
  int fd = ::open(path.c_str(), O_RDONLY);
  char buf[1 << 16];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) s.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  return s;
}

// Samples one byte from the middle, so that the callers' results depend on the data at almost no
// cost to the timing.
long long sum_of(const std::string& s) { return s.empty() ? 0 : static_cast<unsigned char>(s[s.size() / 2]); }

// ---------------------------------------------------------------------------

struct Archives {
  // Both files hold the same resources, the second as compressed blocks of the first.
  std::string plain_path, compressed_path;
  std::size_t largest = 0, resources = 0;
};

// Adds resources until they reach 64 MiB together. Each is between 1 KiB and just under 97 KiB, so
// the total passes the mark by less than one resource. The fixed seed gives the same archives in
// every run.
Archives make_archives(const std::string& dir) {
  std::mt19937 rng(7);
  std::vector<Fixture::BiffFile> files;
  std::size_t total = 0;
  Archives a;
  while (total < archive_bytes) {
    std::size_t n = 1024 + rng() % (96u << 10);
    files.push_back({1005, text_like(rng, n)});
    total += n;
    a.largest = std::max(a.largest, n);
  }
  a.resources = files.size();
  std::string plain = Fixture::biff(files);
  a.plain_path = dir + "/plain.bif";
  a.compressed_path = dir + "/compressed.bif";
  Fixture::write_file(a.plain_path, plain);
  // The blocks are cut from the finished plain archive without regard to its entries, so a
  // resource can begin in one block and end in another.
  Fixture::write_file(a.compressed_path, Fixture::bifc(plain, block_size));
  return a;
}

// Opening the archive and reading its directory are part of the time measured here. Each extracted
// string is dropped before the next one, so memory should follow the largest resource and not the
// archive.
void extract_all(const std::string& path) {
  Biff::biff b = Biff::load_biff(path);
  long long sum = 0;
  for (std::size_t i = 0; i < b.files.size(); ++i) sum += sum_of(Biff::extract_file(b, static_cast<long long>(i)));
  // Using the sum keeps the work from being optimized away; at worst an empty line is printed.
  if (sum == 42) std::puts("");
}

// zlib alone: the file read once, every block inflated into one buffer.
void inflate_all(const std::string& path) {
  std::string file = read_all(path);
  std::string out;
  long long sum = 0;
  // Blocks follow a 12-byte header, each with its inflated size, its compressed size and then its
  // data. The first has its sizes at 12 and 16 and its data at 20, so the next block starts at 20
  // + c.
  for (std::size_t at = 12; at + 8 <= file.size();) {
    auto d = static_cast<std::uint32_t>(Util::get_int32(file, static_cast<long long>(at)));
    auto c = static_cast<std::uint32_t>(Util::get_int32(file, static_cast<long long>(at + 4)));
    out.resize(d);
    // uncompress takes the room in the buffer through len and writes back the length it produced,
    // so len has to be set again for every block.
    uLongf len = d;
    ::uncompress(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(file.data() + at + 8), c);
    sum += sum_of(out);
    at += 8 + c;
  }
  if (sum == 42) std::puts("");
}

// read(2) alone: every entry's bytes read at its offset into one buffer.
void read_entries(const std::string& path, const std::vector<Biff::file_entry>& entries) {
  int fd = ::open(path.c_str(), O_RDONLY);
  std::string buf;
  long long sum = 0;
  for (const Biff::file_entry& e : entries) {
    buf.resize(e.size);
    // pread takes the offset with the call, so no separate seek is needed or timed. A short count
    // is reported, since the baseline would then have done less work than the extraction.
    if (::pread(fd, buf.data(), e.size, e.offset) != static_cast<ssize_t>(e.size)) std::puts("short read");
    sum += sum_of(buf);
  }
  ::close(fd);
  if (sum == 42) std::puts("");
}

// The high-water mark of this process's resident memory, in bytes.
long long resident_peak() {
  // The kernel gives the peak as VmHWM in kB, hence the factor of 1024 on return.
  FILE* f = std::fopen("/proc/self/status", "r");
  char line[256];
  long long kib = -1;
  while (f && std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "VmHWM: %lld kB", &kib) == 1) break;
  if (f) std::fclose(f);
  return kib * 1024;
}

// Peak resident memory of a fresh process of this program run with the words.
long long child_peak(const std::string& words) {
  char self[4096];
  // readlink does not end the path with a zero byte, so one byte of the buffer is kept free for
  // it. Going through /proc/self/exe finds this program however it was started.
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return -1;
  self[n] = '\0';
  std::string cmd = "'";
  cmd.append(self).append("' ").append(words);
  // A separate process is needed because the high-water mark never falls: this one has already
  // held whole archives in memory while making them.
  FILE* p = ::popen(cmd.c_str(), "r");
  long long peak = -1;
  // The child prints its peak as a number on standard output. The conversion skips white space, so
  // an empty line from extract_all before it does no harm.
  if (p && std::fscanf(p, "%lld", &peak) != 1) peak = -1;
  if (p) ::pclose(p);
  return peak;
}

void bench_archives(const std::string& dir) {
  Archives a = make_archives(dir);
  std::printf("archives: %zu resources, %zu MiB, largest %zu KiB, blocks of %zu KiB\n", a.resources,
              archive_bytes >> 20, a.largest >> 10, block_size >> 10);
  double ours = seconds([&] { extract_all(a.compressed_path); });
  double base = seconds([&] { inflate_all(a.compressed_path); });
  report("extract all, compressed archive", ours, base, 1.3);

  // The entries are loaded outside the timing, so the baseline is charged for the reads alone,
  // while extract_all also pays for opening the archive.
  std::vector<Biff::file_entry> entries = Biff::load_biff(a.plain_path).files;
  ours = seconds([&] { extract_all(a.plain_path); });
  base = seconds([&] { read_entries(a.plain_path, entries); });
  report("extract all, plain archive", ours, base, 1.5);

  // The peak of a child that extracts nothing is what the program needs merely to run; the figures
  // below are to be read against it.
  long long idle = child_peak("--idle");
  for (const std::string& path : {a.compressed_path, a.plain_path}) {
    std::string words = "--extract '";
    words.append(path).append("'");
    long long peak = child_peak(words);
    std::printf("peak memory extracting %-15s %6.1f MiB (at rest %.1f MiB; archive %zu MiB, largest resource %zu KiB)\n",
                path.substr(path.rfind('/') + 1).c_str(), static_cast<double>(peak) / (1 << 20),
                static_cast<double>(idle) / (1 << 20), archive_bytes >> 20, a.largest >> 10);
  }
}

// ---------------------------------------------------------------------------

void bench_tlk(const std::string& dir) {
  std::mt19937 rng(11);
  std::vector<Fixture::TlkEntry> entries;
  for (int i = 0; i < 100000; ++i) {
    // Texts are 20 to 179 bytes long, and about one entry in four also names a sound.
    Fixture::TlkEntry e = Fixture::text_entry(text_like(rng, 20 + rng() % 160), rng() % 4 ? "" : "SOUND01");
    e.flags = 1;
    entries.push_back(std::move(e));
  }
  std::string path = dir + "/dialog.tlk", copy = dir + "/copy.tlk", out = dir + "/out.tlk";
  Fixture::write_file(path, Fixture::tlk(entries));
  // Our side covers reading the file, parsing it, building it again and writing it. The output
  // object goes out of scope inside the timed function, so its cleanup is counted too.
  double ours = seconds([&] {
    Tlk::tlk t = Tlk::load_tlk(path, Util::read_whole_file(path));
    auto o = Util::open_for_output(false, out, true);
    Tlk::save_tlk(out, t, *o);
  });
  // The baseline moves the same bytes with one large write and no parsing. O_TRUNC makes each run
  // start from an empty copy.
  double base = seconds([&] {
    std::string bytes = read_all(path);
    int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::puts("short write");
    ::close(fd);
  });
  std::printf("string table: 100000 entries, %.1f MiB\n", static_cast<double>(Util::file_length(path)) / (1 << 20));
  report("load and save TLK", ours, base, 3.0);
}

// ---------------------------------------------------------------------------

void bench_key() {
  std::vector<Fixture::KeyResource> resources;
  std::vector<std::string> names;
  const char* exts[] = {"ITM", "SPL", "CRE", "ARE", "BCS", "DLG"};
  for (std::uint32_t i = 0; i < 50000; ++i) {
    // The number makes every name different, so each lookup has exactly one resource to find.
    std::string name = Util::format("R%07d", i);
    std::string ext = exts[i % 6];
    resources.push_back({name, Fixture::type_code(ext), Fixture::locator(i % 100, 0, i % 1000)});
    names.push_back(name + "." + ext);
  }
  Key::key k = Key::load_key("bench.key", Fixture::key({{"data\\a.bif"}}, resources));
  // Asked for in lower case half of the time, so the capitals retry counts too.
  std::vector<std::pair<std::string, std::string>> asks;
  // The names to ask for are drawn, split and put in lower case before the timing starts, so only
  // find_resource and the loop around it are measured.
  std::mt19937 rng(3);
  for (int i = 0; i < 4096; ++i) {
    auto [n, e] = Util::split_name_ext(names[rng() % names.size()]);
    asks.emplace_back(i % 2 ? Util::lower(n) : n, i % 2 ? Util::lower(e) : e);
  }
  auto lookups = [&](long count) {
    long found = 0;
    for (long i = 0; i < count; ++i) {
      // The 4,096 prepared pairs are used in a circle. The mask works as a remainder because 4,096
      // is a power of two: i = 4096 is back at pair 0. A different number of pairs needs a
      // different mask.
      const auto& [n, e] = asks[static_cast<std::size_t>(i) & 4095];
      // Every name asked for is in the index, so the count of hits must equal the count of
      // lookups. The check also keeps the calls from being optimized away.
      found += Key::find_resource(k, n, e) != nullptr;
    }
    if (found != count) std::puts("lookup missed");
  };
  double small = seconds([&] { lookups(10000); }, 5);
  double large = seconds([&] { lookups(1000000); }, 3);
  // Both times are divided by their number of lookups first. For example, 0.200 s for 10^6 and
  // 0.002 s for 10^4 are both 200 ns each, a scaling of 1.00.
  double scaling = (large / 1e6) / (small / 1e4);
  std::printf("%-44s %8.3f s vs %8.3f s  per lookup %.0f ns vs %.0f ns, scaling %.2f (goal: about 1) %s\n",
              "10^6 vs 10^4 lookups, 50000 resources", large, small, large / 1e6 * 1e9, small / 1e4 * 1e9, scaling,
              scaling < 1.5 ? "ok" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  // The two child modes come before the usage check and print only their peak, which child_peak
  // reads. Their log goes to /dev/null because they are given no work folder.
  if (argc == 3 && std::string(argv[1]) == "--extract") {
    Util::open_log_file("/dev/null", "");
    extract_all(argv[2]);
    // Read after the extraction, when the high-water mark includes it.
    std::printf("%lld\n", resident_peak());
    return 0;
  }
  // The same start as the extracting child but with no archive opened, so the difference between
  // the two peaks is due to the extraction.
  if (argc == 2 && std::string(argv[1]) == "--idle") {
    Util::open_log_file("/dev/null", "");
    std::printf("%lld\n", resident_peak());
    return 0;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_game_layer WORK_DIR\n");
    return 2;
  }
  std::string dir = argv[1];
  Util::open_log_file(dir + "/bench.log", "");  // the readers' progress lines go here
  bench_archives(dir);
  bench_tlk(dir);
  bench_key();
  // Closed only after the last benchmark, as the readers log throughout. The archives, tables and
  // log stay in the work folder.
  Util::close_log();
  return 0;
}
