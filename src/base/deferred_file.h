// A file whose bytes are read whole only when first asked for, for big inputs
// that many runs never look into.
#pragma once

#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace Util {

// The file stays open until it is read, so a name replaced since still gives
// the bytes the file had when opened; a file changed in place since is a
// failure rather than other bytes.
class Deferred_file {
 public:
  // With the checks and messages of read_whole_file; reads nothing yet.
  explicit Deferred_file(const std::string& name);
  ~Deferred_file();
  Deferred_file(const Deferred_file&) = delete;
  Deferred_file& operator=(const Deferred_file&) = delete;

  const std::string& name() const { return name_; }
  std::size_t size() const { return size_; }
  // The first n bytes, or all when the file is shorter; read now.
  std::string head(std::size_t n) const;
  // The whole file, read on the first call.
  std::string_view contents() const;

 private:
  void read_all() const;
  std::string name_;
  mutable int fd_ = -1;  // closed once read
  std::size_t size_ = 0;
  timespec modified_{};
  mutable std::optional<std::string> bytes_;
};

}  // namespace Util
