// A component's record in its backup set, the file UNINSTALL.N: every file
// it wrote (whether the target existed, with its size and digest, and the
// size of the new bytes) and what it did to the string tables. It is written
// whole before the component commits and read by its uninstallation and by
// the recovery of a killed run. Its lines, like those of the run's other
// records, are tab-separated fields in which a backslash, tab, line feed or
// carriage return is written \\, \t, \n or \r.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/backup.h"
#include "install/tp_strings.h"

namespace Tp {

struct backup_record {
  std::vector<Util::staged_file> files;  // in the order first written
  string_record strings;
  bool operator==(const backup_record&) const = default;
};

// One line of fields, and back; a line that is not one gives nothing.
std::string record_line(const std::vector<std::string>& fields);
std::optional<std::vector<std::string>> record_fields(const std::string& line);

std::string record_text(const backup_record& record);
// Fails with "[name] is damaged at line N" for a text that is not one.
backup_record parse_record(const std::string& name, const std::string& text);
// Whether a list file is a record (and not the plain list of names older
// versions wrote).
bool is_record(const std::string& text);

// The record written whole; synced only with the commit that follows. With
// own_name, name is a path on disk in a backup set's folder, written as given.
void write_record(const std::string& name, const backup_record& record, bool own_name = false);
// The record read; a missing or damaged file fails, naming it.
backup_record read_record(const std::string& name);

}  // namespace Tp
