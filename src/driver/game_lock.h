// One run at a time in a game folder: every run that writes into one holds
// the lock of its lock file (Util::Folder_lock) from before it reads the
// install log or the journal to its end, and a second run refuses at once,
// changing nothing. Read-only jobs take no lock.
#pragma once

namespace Main {

inline constexpr const char* lock_file_name = "Tarko.lock";

// A setup program's lock of the current folder, taken before its log is
// opened (which would empty the log of the run that holds it).
void lock_current_folder();

// The locks of every folder the options say the run writes into: the current
// folder for TP2 files (their install log, journal and mod files are there);
// the game folder for --tlkout or --ftlkout into it, for a job writing into
// an --out folder inside it, and for --make-biff. A folder locked already is
// skipped.
void lock_written_folders();

// Gives back every lock the run holds, removing the lock files: at its end,
// and before the program is replaced by another.
void release_locks();

}  // namespace Main
