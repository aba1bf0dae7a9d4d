// Files written whole or not at all, their temporary files, syncing, and the
// streams that are a record written as the run goes (the log, a backup list).
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/output.h"

namespace Util {

// Writing files. Every file the program writes reaches the disk whole or not
// at all: its bytes go to a temporary file in the target's folder, which
// replaces the target only when the writer commits; a failure, or an
// Output_file dropped without commit, removes the temporary file and leaves the
// target as it was. A new target's bytes go, where the file system allows,
// to an unnamed file in its folder that gets the target's name at commit (or
// a temporary name, when it is prepared first), and nothing when dropped.
// A replaced file keeps its permission bits (with its owner
// allowed to write: overwriting clears a read-only mark); a new one gets 0666
// less the umask. A target that exists but is no regular file (a device, a
// pipe) is written straight into, and a folder is refused.
struct Write_options {
  bool text_mode = false;  // each line feed written as CR LF
  // The rename (or naming) is on disk before commit returns (the target's
  // folder is synced): a backup copy must be durable before its original is
  // replaced.
  bool durable = false;
  bool keep_contents = false;  // starts from the target's bytes: appending
  // Never synced, not even when it replaces a file: bytes that wait for a
  // commit which syncs them all at once.
  bool scratch = false;
  // The name is a path on disk that the program chose in a folder it made
  // and alone writes (a backup set's staged files): written as given, with no
  // lookup of other spellings, as a new file unless one is there already.
  bool own_name = false;
};

class Output_file : public Out {
 public:
  Output_file(const std::string& name, const Write_options& options);
  ~Output_file() override;  // discards what was not committed
  // Writes out the buffer; the target is still untouched.
  void flush() override;
  // Writes out the bytes (synced when they replace a file or are durable) and
  // closes the temporary file: only the rename is left for commit. Files that
  // belong together are all prepared before the first is committed.
  void prepare();
  // Makes the bytes the target's. Streams that savers close commit that way.
  void commit();
  void close() override { commit(); }
  // Removes the temporary file; the target stays as it was.
  void discard() noexcept;
  const std::string& name() const { return name_; }

 protected:
  void put(std::string_view raw) override;

 private:
  // Where the bytes are. Writing, they go to fd_; then, for a temporary
  // file, only its rename is left; done is committed or discarded.
  enum class Phase {
    direct,     // straight into a target that is no regular file
    unnamed,    // into a new file without a name, named at commit
    temporary,  // into temporary_
    prepared,   // temporary_ closed, its bytes on disk where needed
    done,
  };
  // The replaced file's permission bits (with the owner allowed to write), owner and group.
  struct Replaced {
    unsigned mode = 0;
    long long owner = -1, group = -1;
  };
  bool writing() const { return phase_ == Phase::direct || phase_ == Phase::unnamed || phase_ == Phase::temporary; }
  void open_new(const struct stat* folder_checked);
  void open_temporary(const std::string& disk, const struct stat* folder_checked);
  void copy_current_contents(const std::string& disk);
  void name_temporary();
  void finish_temporary();
  bool name_in_place();
  void close_file();
  std::string name_;       // as the caller gave it, for messages
  std::string target_;     // the file on disk that is replaced
  std::string temporary_;  // in the temporary and prepared phases
  Phase phase_ = Phase::done;
  bool durable_;
  bool scratch_;
  // The target exists: its new bytes are synced before the rename.
  std::optional<Replaced> replaced_;
  int fd_ = -1;  // open while writing
  std::string buffer_;
};

// Opens name for output. With backup and a backup set open, the bytes go to
// the set's staged file for the target instead (see backup.h), and the target
// stays as it is until the set commits.
std::unique_ptr<Output_file> open_for_output(bool backup, const std::string& name, bool binary);
std::unique_ptr<Output_file> open_output_with_backup(const std::string& name, bool binary);
// Writes a whole file through open_for_output and commits it.
void write_file(bool backup, const std::string& name, std::string_view contents, bool binary = true);
// The same, without backup, with explicit options.
void write_whole_file(const std::string& name, std::string_view contents, const Write_options& options = {});

// The temporary file of a write is named by this stem, the target's name cut
// to 64 bytes between "." and ".tarko-", followed by temporary_suffix_length
// characters; only a killed run leaves one behind.
std::string temporary_stem(std::string_view target_name);
inline constexpr std::size_t temporary_suffix_length = 6;
// Whether a folder entry is named as such a temporary file.
bool is_temporary_name(std::string_view entry);

// Streams that are a record as it is made (the log, a backup list): opened
// straight on the target, which they empty, and written as the run goes.
// Created or emptied, as it is: a read-only mark stays.
std::unique_ptr<FileOut> create_file(const std::string& name, bool binary);
// Opened for appending, created (0666 less the umask) when missing.
std::unique_ptr<FileOut> open_for_append(const std::string& name, bool binary);
// Syncs a folder, so that the files created or renamed in it stay after a crash.
void sync_folder(const std::string& folder);
// Syncs the file systems holding the folders, each once: every file written
// there and every name changed there stays after a crash, whether or not it
// was synced when written. One call where syncing each file would cost one
// disk flush per file.
void sync_file_systems(const std::vector<std::string>& folders);
// The same for the folders of these files, spelled as the program names them;
// folders that are gone are left out.
void sync_file_systems_of(const std::vector<std::string>& paths);
// The folder part of a path: "." when it has none, "/" at the root.
std::string folder_of(const std::string& path);
// Makes the folder, and the folders above it, where they are missing (each
// name found in any letter case, "\\" separating like "/"); each one made is
// said in the log.
void make_output_folder(const std::string& folder);

}  // namespace Util
