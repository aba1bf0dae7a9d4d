// MD5 digests of texts and files.
#include "base/md5.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "base/arch_paths.h"
#include "base/error.h"

namespace Util {

namespace {

// Wraps an OpenSSL digest context: construction starts it, add feeds it any number of pieces, and
// hex ends it, once and last. Only the joined bytes count, so a file read in pieces gives the same
// digest as its contents passed whole.
struct Md5 {
  // Freed on every way out, also when the constructor throws, because the member is complete by
  // then.
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx{EVP_MD_CTX_new(), &EVP_MD_CTX_free};

  Md5() {
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) throw Failure("MD5 is not available");
  }
  void add(const char* data, std::size_t n) {
    if (EVP_DigestUpdate(ctx.get(), data, n) != 1) throw Failure("MD5 is not available");
  }
  std::string hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) throw Failure("MD5 is not available");
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
      // The high half comes first: byte 0x3f gives "3f".
      out += digits[digest[i] >> 4];
      out += digits[digest[i] & 15];
    }
    return out;
  }
};

// Closes the descriptor when a read or digest step throws. A copy would close the same number
// twice.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::string md5_hex(std::string_view bytes) {
  Md5 md5;
  md5.add(bytes.data(), bytes.size());
  return md5.hex();
}

std::string md5_of_file(const std::string& name) {
  // Without a wait for a writer when the name is a pipe.
  Fd file{::open(Arch::disk_path(name).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  if (file.fd < 0) throw sys_error_for(name, errno);
  Md5 md5;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(file.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // A folder can be opened for reading, so it fails only here.
    if (n < 0) throw sys_error_for(name, errno);
    if (n == 0) break;
    md5.add(buffer, static_cast<std::size_t>(n));
  }
  return md5.hex();
}

}  // namespace Util
