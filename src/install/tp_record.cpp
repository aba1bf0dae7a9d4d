// The record file:
//   TARKO BACKUP 2
//   FILE <existed 0|1> <size> <digest> <new size> <target>   one per file written
//   REMOVED <existed 0|1> <size> <digest> <target>          one per file removed (in the same order)
//   APPENDED <from> <to>                                     entries appended
//   SET <M|F> <index> <5 fields before> <5 fields after>     an entry changed in place
//   END
// An entry's five fields: flags, sound, volume, pitch, text.
#include "install/tp_record.h"

#include <charconv>

#include "base/error.h"
#include "base/files.h"
#include "base/format.h"
#include "base/output_file.h"

namespace Tp {

namespace {

constexpr const char* first_line = "TARKO BACKUP 2";

// The backslash is escaped as well, otherwise a field holding a backslash and a "t" would come
// back as a tab. Afterwards no field contains a raw tab or line feed, which is what lets
// record_fields split at tabs and the parsers split at line feeds.
std::string escape(const std::string& field) {
  std::string out;
  out.reserve(field.size());
  for (char c : field) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::optional<std::string> unescape(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\') {
      out += field[i];
      continue;
    }
    // A backslash at the very end has nothing to escape, so the field is rejected. So is any
    // letter that escape does not produce.
    if (++i == field.size()) return std::nullopt;
    switch (field[i]) {
      case '\\': out += '\\'; break;
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      default: return std::nullopt;
    }
  }
  return out;
}

std::optional<long long> number(const std::string& field) {
  long long value = 0;
  auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
  // The whole field must be consumed, so "12x" and an empty field give nothing. A minus sign is
  // accepted here, which is why parse_record tests for negative sizes itself.
  if (ec != std::errc() || end != field.data() + field.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string record_line(const std::vector<std::string>& fields) {
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += '\t';
    out += escape(fields[i]);
  }
  return out + "\n";
}

// An empty line gives one empty field, not an empty list, so callers may read the first field
// without checking.
std::optional<std::vector<std::string>> record_fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    std::size_t tab = line.find('\t', start);
    // For the last field tab is npos and the length becomes huge, which substr cuts to the end of
    // the line. Splitting comes before unescaping, so an escaped tab does not divide a field.
    std::optional<std::string> f = unescape(std::string_view(line).substr(start, tab - start));
    if (!f) return std::nullopt;
    fields.push_back(std::move(*f));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

std::string record_text(const backup_record& record) {
  std::string text = std::string(first_line) + "\n";
  for (const Util::staged_file& f : record.files) {
    // A target that did not exist gets "-" for its digest, which keeps the number of fields fixed.
    // parse_record skips that field when existed is 0.
    if (f.removed)
      text += record_line(
          {"REMOVED", f.existed ? "1" : "0", std::to_string(f.size), f.existed ? f.digest : "-", f.target});
    else
      text += record_line({"FILE", f.existed ? "1" : "0", std::to_string(f.size), f.existed ? f.digest : "-",
                           std::to_string(f.new_size), f.target});
  }
  text += string_record_lines(record.strings);
  return text + "END\n";
}

// Searching backwards from position 0 can only match at the start, so this is a prefix test. The
// line feed belongs to it: a longer first line does not pass.
bool is_record(const std::string& text) { return text.rfind(std::string(first_line) + "\n", 0) == 0; }

backup_record parse_record(const std::string& name, const std::string& text) {
  backup_record record;
  std::size_t start = 0, line_number = 0;
  bool ended = false;
  auto damaged = [&](std::size_t line) -> Util::Failure {
    return Util::Failure(Util::format("[%s] is damaged at line %d", name, line));
  };
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // Every line must end in a line feed, so a record cut off in the middle of a line is reported
    // as damaged.
    if (end == std::string::npos) throw damaged(line_number + 1);
    std::string line = text.substr(start, end - start);
    start = end + 1;
    ++line_number;
    // Nothing may follow END, not even an empty line.
    if (ended) throw damaged(line_number);
    if (line_number == 1) {
      if (line != first_line) throw damaged(line_number);
      continue;
    }
    if (line == "END") {
      ended = true;
      continue;
    }
    std::optional<std::vector<std::string>> f = record_fields(line);
    if (!f) throw damaged(line_number);
    bool removed = (*f)[0] == "REMOVED" && f->size() == 5;
    // The zero goes in before the target, giving a REMOVED line the six-field layout of FILE, so
    // one branch checks both. A target at position 4 moves to position 5.
    if (removed) f->insert(f->begin() + 4, "0");  // removed: no new bytes
    if (((*f)[0] == "FILE" || removed) && f->size() == 6) {
      Util::staged_file file;
      file.removed = removed;
      std::optional<long long> size = number((*f)[2]), new_size = number((*f)[4]);
      if (((*f)[1] != "0" && (*f)[1] != "1") || !size || !new_size || *size < 0 || *new_size < 0)
        throw damaged(line_number);
      file.existed = (*f)[1] == "1";
      file.size = *size;
      if (file.existed) {
        file.digest = (*f)[3];
        // The length is checked only for a file that existed, as the others carry "-" here.
        if (file.digest.size() != 32) throw damaged(line_number);
      }
      file.new_size = *new_size;
      file.target = (*f)[5];
      if (file.target.empty()) throw damaged(line_number);
      // Appending keeps the order of the lines, and with it the order of record.files.
      record.files.push_back(std::move(file));
    } else if (!parse_string_record_line(*f, record.strings)) {
      throw damaged(line_number);
    }
  }
  if (!ended) throw damaged(line_number + 1);
  return record;
}

void write_record(const std::string& name, const backup_record& record, bool own_name) {
  Util::Write_options scratch;
  scratch.scratch = true;
  scratch.own_name = own_name;
  Util::write_whole_file(name, record_text(record), scratch);
}

// The existence test gives a missing record its own message, apart from the one for a damaged
// record.
backup_record read_record(const std::string& name) {
  if (!Util::file_exists(name)) throw Util::Failure(Util::format("[%s] is missing", name));
  return parse_record(name, Util::read_whole_file(name));
}

}  // namespace Tp
