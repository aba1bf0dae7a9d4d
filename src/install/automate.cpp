#include "install/automate.h"

#include <cerrno>
#include <string_view>

#include "base/arch_paths.h"
#include "base/bytes.h"
#include "base/error.h"
#include "base/files.h"
#include "base/format.h"
#include "base/output.h"
#include "dialog/dlg_emit.h"
#include "game/load_effects.h"

namespace Automate {

namespace {

// A string-reference field: where it is and how the SAY line names it.
struct field {
  std::string name;
  long long offset = 0;
};

enum class kind { are, cre, itm, spl, sto, other };

kind kind_of(const std::string& entry) {
  std::string ext = Util::upper(Util::split_name_ext(entry).second);
  if (ext == "ARE") return kind::are;
  if (ext == "CRE") return kind::cre;
  if (ext == "ITM") return kind::itm;
  if (ext == "SPL") return kind::spl;
  if (ext == "STO") return kind::sto;
  return kind::other;
}

field by_offset(long long offset) { return {Util::format("0x%x", offset), offset}; }

[[noreturn]] void too_short(std::string_view contents, std::string_view what, long long offset) {
  throw Util::Failure(Util::format("file of %d bytes too short for the %s at %d", contents.size(), what, offset));
}

// Bounds-checked readers: a short file is this file's error, never a read past it.
long long read_int(std::string_view contents, long long offset, std::string_view what) {
  if (offset < 0 || static_cast<unsigned long long>(offset) + 4 > contents.size()) too_short(contents, what, offset);
  return Util::get_int(contents, offset);
}

int read_short(std::string_view contents, long long offset, std::string_view what) {
  if (offset < 0 || static_cast<unsigned long long>(offset) + 2 > contents.size()) too_short(contents, what, offset);
  return Util::get_short(contents, offset);
}

constexpr long long area_record_size = 196;
constexpr long long area_text_in_record = 100;

// Area: signature (8 bytes), then a 16-bit record count and the 32-bit offset
// of a table of 196-byte records, each with a text at 100. Version 1.0 keeps
// count and offset at 90 and 92, version 9.1 at 106 and 108.
std::vector<field> area_fields(std::string_view contents, std::string& block) {
  if (contents.size() < 8) too_short(contents, "signature", 0);
  std::string_view signature = contents.substr(0, 8);
  long long count_at = 0;
  if (signature == "AREAV1.0") {
    count_at = 90;
  } else if (signature == "AREAV9.1") {
    count_at = 106;
  } else {
    // Its bytes stay on the comment's line: a line break would end the comment.
    std::string shown;
    for (char c : signature)
      if (c != '\r' && c != '\n') shown += c;
    block += Util::format("  // %s files not supported\n", shown);
    return {};
  }
  long long count = read_short(contents, count_at, "record count");
  long long table = read_int(contents, count_at + 2, "record table offset");
  auto size = static_cast<long long>(contents.size());
  if (count > 0 && (table < 0 || table > size || (size - table) / area_record_size < count))
    throw Util::Failure(
        Util::format("the table of %d area records at %d lies outside the file of %d bytes", count, table, size));
  std::vector<field> fields;
  for (long long i = 0; i < count; ++i) fields.push_back(by_offset(table + area_record_size * i + area_text_in_record));
  return fields;
}

// Creature: the two names, then every 4-byte text slot from 164 to 560.
std::vector<field> creature_fields() {
  std::vector<field> fields = {{"NAME1", 8}, {"NAME2", 12}};
  for (long long at = 164; at <= 560; at += 4) fields.push_back(by_offset(at));
  return fields;
}

long long field_value(std::string_view contents, const field& f) {
  return read_int(contents, f.offset, "field " + f.name);
}

// The name fields, then the first parameter of every Display string effect.
// The names are checked first, so a short file fails before its effects are read.
std::vector<field> with_effect_fields(std::string_view contents, std::vector<field> fields) {
  for (const field& f : fields) field_value(contents, f);
  constexpr long long display_string = 139;
  for (const Load::effect& e : Load::list_effects(contents))
    if (e.opcode == display_string) fields.push_back(by_offset(e.file_offset + 4));
  return fields;
}

std::vector<field> fields_of(kind k, std::string_view contents, std::string& block) {
  switch (k) {
    case kind::sto: return {{"NAME2", 12}};
    case kind::are: return area_fields(contents, block);
    case kind::cre: return creature_fields();
    case kind::itm:
      return with_effect_fields(contents, {{"NAME1", 8}, {"NAME2", 12}, {"UNIDENTIFIED_DESC", 80}, {"DESC", 84}});
    case kind::spl: return with_effect_fields(contents, {{"NAME1", 8}, {"NAME2", 12}, {"UNIDENTIFIED_DESC", 80}});
    case kind::other: break;
  }
  return {};
}

void add_say_line(const Load::game& game, long long minimum, std::string_view contents, const field& f,
                  std::string& block) {
  long long v = field_value(contents, f);
  if (v <= minimum || v <= 0 || v >= static_cast<long long>(game.dialog.size())) return;
  const Tlk::tlk* female = game.dialogf ? &*game.dialogf : nullptr;
  block += Util::format("  SAY %s %s %s\n", f.name, say_text(&game.dialog, v), say_text(female, v));
}

// The COPY action of one file with its SAY lines; built whole, so a file that
// fails leaves nothing half-written in the output. Its names are written as
// TP2 strings that read back, like its texts.
std::string copy_action(const Load::game& game, long long minimum, kind k, const std::string& path,
                        const std::string& entry) {
  std::string block = Util::format("\nCOPY %-30s %-30s\n", Dlg::d_string(path), Dlg::d_string("override/" + entry));
  std::string contents = Util::read_whole_file(path);
  for (const field& f : fields_of(k, contents, block)) add_say_line(game, minimum, contents, f, block);
  return block;
}

void automate_file(const Load::game& game, long long minimum, const std::string& path, const std::string& entry,
                   Util::Out& out) {
  kind k = kind_of(entry);
  if (k == kind::other) {
    Util::to_console_and_log("Not automating [%s]\n", path);
    return;
  }
  out.write(copy_action(game, minimum, k, path, entry));
}

}  // namespace

std::string say_text(const Tlk::tlk* table, long long ref) {
  if (!table) return "";
  if (ref < 0 || static_cast<unsigned long long>(ref) >= table->size()) return Tlk::pretty_print(*table, ref);
  const Tlk::tlk_string& e = (*table)[static_cast<std::size_t>(ref)];
  std::string out = Dlg::d_string(e.text);
  if (!e.sound_name.empty()) out += " [" + e.sound_name + "]";
  return out;
}

void automate(const Load::game& game, const std::vector<std::string>& directories, long long minimum, Util::Out& out) {
  for (const std::string& dir : directories) {
    auto entries = Arch::list_directory(dir);
    if (!entries) {
      Util::to_console_and_log("Error automating [%s] : %s \n", dir, Util::error_text(Util::sys_error_for(dir, errno)));
      continue;
    }
    for (const std::string& entry : *entries) {
      std::string path = dir + "/" + entry;
      if (Util::file_length(path) <= 0 || Util::names_a_directory(path)) continue;
      try {
        automate_file(game, minimum, path, entry, out);
      } catch (const std::exception& e) {
        Util::to_console_and_log("Error automating [%s] : %s \n", path, Util::error_text(e));
      }
    }
  }
}

}  // namespace Automate
