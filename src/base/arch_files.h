// Changes to folders (opening, creating, renaming and removing files) made
// through the platform layer, so that its folder name indexes stay current.
#pragma once

#include <sys/stat.h>

#include <string>

namespace Arch {

// Creates a folder; false when that fails (for example because it exists).
bool make_directory(const std::string& name, unsigned mode);

// Changes to folders. Made through these, they keep the folders' name indexes
// current; a folder changed in any other way is read again when a name is
// looked up in it. Each takes paths on disk (as disk_path gives them) and
// gives what the system call gives, with errno set when it fails.
int open_file(const std::string& disk, int flags, unsigned mode);  // open(2)
// A new file named by the template with its trailing XXXXXX replaced by random
// letters, opened for reading and writing (O_EXCL, O_CLOEXEC) and created with
// mode less the umask. folder_checked, when given, is the status of the
// template's folder as resolve_output_path just read it.
int make_temporary_file(std::string& path_template, unsigned mode, const struct stat* folder_checked = nullptr);
// rename(2). to_folder_checked, when given, is the status of to's folder as
// a resolution just read it, with no change since.
int rename_file(const std::string& from, const std::string& to, const struct stat* to_folder_checked = nullptr);
// A file without a name in folder, for reading and writing, created with mode
// less the umask (open(2) with O_TMPFILE); -1 with errno when the file system
// cannot make one or the file could not be named later. It leaves the folder
// as it was until it is named; closed unnamed, it is gone.
int open_unnamed_file(const std::string& folder, unsigned mode);
// Names such a file (linkat(2)): disk, which must not exist (EEXIST), or the
// template with its trailing XXXXXX replaced by random letters. Refused for
// another reason, no more unnamed files are made in the run.
int name_unnamed_file(int fd, const std::string& disk);
int name_unnamed_file_by_template(int fd, std::string& path_template);
int remove_file(const std::string& disk);       // unlink(2)
int remove_directory(const std::string& disk);  // rmdir(2)
// What processes this program started changed is not known: every folder is
// read again when next needed.
void forget_folder_names();
// A folder the program alone writes, under names it chose (a backup set's),
// from now on: it is never indexed, so that its changes read no folder status
// (its names looked up in other spellings cost a reading each). "" for none.
void set_own_folder(const std::string& disk);

}  // namespace Arch
