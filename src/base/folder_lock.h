// One run at a time in a folder: an exclusive lock on a lock file there.
//
// The lock is an open file description lock (fcntl F_OFD_SETLK) on the whole
// file. Like flock it belongs to the open file, not to the process: nothing
// else the run opens and closes (a scan or a copy of the folder) can drop it,
// as closing any descriptor of the file drops a classic fcntl lock. Unlike
// flock it is a record lock, which NFS passes on to the server, so runs on
// two machines sharing a game folder exclude each other too. The kernel
// drops it when the process ends, however it ends: a killed run leaves at
// most an empty lock file, which the next run takes over.
//
// The lock file goes when the lock is given back, so that a finished run
// leaves the folder as it found it. A run that opened the file just before
// its holder removed it may then get a lock on a file without a name: taking
// the lock checks that the name still leads to the locked file, and opens it
// again when not.
#pragma once

#include <memory>
#include <string>

#include "base/error.h"

namespace Util {

class Folder_lock {
 public:
  // No lock can be had. The file system keeps none: a run there can only go
  // on unprotected.
  struct Unsupported : Sys_error {
    using Sys_error::Sys_error;
  };
  // The folder cannot be written to: nothing in it can be changed by this
  // run either, and its writes fail with their own messages.
  struct Read_only : Sys_error {
    using Sys_error::Sys_error;
  };

  // The lock on the file named path (made when missing, 0666 less the umask);
  // nothing when another open file holds it. A file that cannot be opened,
  // or locked for another reason, fails with Sys_error.
  static std::unique_ptr<Folder_lock> take(const std::string& path);
  ~Folder_lock();  // removes the lock file, then gives the lock back
  Folder_lock(const Folder_lock&) = delete;
  Folder_lock& operator=(const Folder_lock&) = delete;

  const std::string& path() const { return path_; }

 private:
  Folder_lock(std::string path, std::string disk, int fd) : path_(std::move(path)), disk_(std::move(disk)), fd_(fd) {}
  std::string path_;  // as the caller named it
  std::string disk_;
  int fd_;
};

}  // namespace Util
