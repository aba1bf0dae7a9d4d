// The expression evaluator and the patch interpreter.
#include "install/tp_patch.h"

#include <climits>
#include <optional>

#include "base/error.h"
#include "base/format.h"
#include "base/output.h"
#include "base/regex.h"
#include "install/diff.h"
#include "install/tp_patch_text.h"
#include "install/var.h"
#include "strings/dc.h"

namespace Tp {

namespace {

std::uint32_t bits_of(std::int32_t v) { return static_cast<std::uint32_t>(v); }

// ---------------------------------------------------------------------------
// Bounds

// The bytes [offset, offset + width) must lie inside the buffer.
void check_fits(std::string_view patch, long long offset, long long width, std::size_t size) {
  if (offset >= 0 && width >= 0 && static_cast<unsigned long long>(offset) + static_cast<unsigned long long>(width) <= size)
    return;
  throw Util::Invalid_argument(Util::format("%s at offset %d: %d bytes do not fit in the buffer of %d bytes", patch,
                                            offset, width, size));
}

void check_count(std::string_view patch, long long offset, long long count) {
  if (count < 0)
    throw Util::Invalid_argument(Util::format("%s at offset %d: negative count %d", patch, offset, count));
}

void put_le(std::string& buffer, std::size_t offset, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) buffer[offset + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

std::uint32_t get_le(std::string_view buffer, std::size_t offset, int width) {
  std::uint32_t v = 0;
  for (int i = 0; i < width; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(buffer[offset + i])) << (8 * i);
  return v;
}

template <int Width, bool Signed_Keyword>
std::string_view read_name() {
  if constexpr (Signed_Keyword) {
    if constexpr (Width == 1) return "READ_SBYTE";
    else if constexpr (Width == 2) return "READ_SSHORT";
    else return "READ_SLONG";
  } else {
    if constexpr (Width == 1) return "READ_BYTE";
    else if constexpr (Width == 2) return "READ_SHORT";
    else return "READ_LONG";
  }
}

template <int Width>
std::string_view write_name() {
  if constexpr (Width == 1) return "WRITE_BYTE";
  else if constexpr (Width == 2) return "WRITE_SHORT";
  else return "WRITE_LONG";
}

template <int Width, bool Signed_Keyword>
void read_int(std::string_view buffer, const Read_Int<Width, Signed_Keyword>& r) {
  long long offset = eval_expr(r.offset);
  check_fits(read_name<Width, Signed_Keyword>(), offset, Width, buffer.size());
  std::uint32_t v = get_le(buffer, static_cast<std::size_t>(offset), Width);
  // Bytes and shorts are unsigned unless read with the signed keywords; longs are signed.
  long long shown = static_cast<long long>(v);
  if (Width == 4) shown = static_cast<std::int32_t>(v);
  else if (Signed_Keyword && Width == 2) shown = static_cast<std::int16_t>(v);
  else if (Signed_Keyword && Width == 1) shown = static_cast<std::int8_t>(v);
  assign(r.target, std::to_string(shown));
}

// ---------------------------------------------------------------------------
// Application

// One top-level application: the game and the WHILE passes and bytes left.
struct application {
  Load::game& game;
  patch_limits limits;
  long long passes_left = limits.while_passes;
  long long bytes_left = limits.while_bytes;
};

// The bytes one application of the patch goes over, beyond a fixed step.
struct bytes_gone_over {
  std::size_t buffer_size;
  std::size_t operator()(const Write_Ascii& w) const { return w.text.size(); }
  std::size_t operator()(const Replace&) const { return buffer_size; }
  std::size_t operator()(const Replace_Textually&) const { return buffer_size; }
  std::size_t operator()(const Replace_Bcs_Block&) const { return buffer_size; }
  std::size_t operator()(const Replace_Bcs_Block_Regexp&) const { return buffer_size; }
  std::size_t operator()(const Apply_Bcs_Patch&) const { return buffer_size; }
  std::size_t operator()(const Insert_Bytes&) const { return buffer_size; }
  std::size_t operator()(const Delete_Bytes&) const { return buffer_size; }
  std::size_t operator()(const Set_2da_Entry&) const { return buffer_size; }
  template <class Other>
  std::size_t operator()(const Other&) const { return 0; }  // a loop inside counts its own patches
};

void apply(application& app, std::string& buffer, const tp_patch& patch);

struct applier {
  application& app;
  std::string& buffer;

  void operator()(const Say& s) const {
    long long offset = eval_expr(s.offset);
    // Bounds first, so a patch that cannot be written queues no new string.
    check_fits("SAY", offset, 4, buffer.size());
    std::int32_t n = Dc::resolve_tlk_string(app.game, s.text).index;
    put_le(buffer, static_cast<std::size_t>(offset), bits_of(n), 4);
  }
  void operator()(const Replace& r) const {
    std::string number = std::to_string(Dc::resolve_tlk_string(app.game, r.text).index);
    buffer = replace_plain("REPLACE", buffer, r.search, number);
  }
  void operator()(const Replace_Textually& r) const {
    std::string search = Var::substitute_vars(r.search);
    if (!contains_plain(buffer, search)) return;
    // Every match is the search text itself, without groups: one expansion serves all.
    Regex::Template templ(Var::substitute(r.replacement));
    buffer = replace_plain("REPLACE_TEXTUALLY", buffer, search, templ.expand_whole(search));
  }
  void operator()(const Replace_Bcs_Block& r) const {
    buffer = Diff::replace_bcs_block(buffer, Var::substitute_vars(r.old_file), Var::substitute_vars(r.new_file));
  }
  void operator()(const Replace_Bcs_Block_Regexp& r) const {
    buffer = Diff::replace_bcs_block_regexp(buffer, Var::substitute_vars(r.pattern_file),
                                            Var::substitute_vars(r.replacement_file));
  }
  void operator()(const Apply_Bcs_Patch& a) const {
    buffer = Diff::apply_bcs_patch(buffer, Var::substitute_vars(a.patch_file));
  }
  template <int Width>
  void operator()(const Write_Int<Width>& w) const {
    long long offset = eval_expr(w.offset);
    std::int32_t value = eval_expr(w.value);
    if (Width == 1 && (value < 0 || value > 255))
      throw Util::Failure(Util::format("WRITE_BYTE at offset %d: value %d is not between 0 and 255", offset, value));
    check_fits(write_name<Width>(), offset, Width, buffer.size());
    put_le(buffer, static_cast<std::size_t>(offset), bits_of(value), Width);
  }
  template <int Width, bool Signed_Keyword>
  void operator()(const Read_Int<Width, Signed_Keyword>&) const {}  // done by the READ step
  void operator()(const Write_Ascii& w) const {
    long long offset = eval_expr(w.offset);
    check_fits("WRITE_ASCII", offset, static_cast<long long>(w.text.size()), buffer.size());
    buffer.replace(static_cast<std::size_t>(offset), w.text.size(), w.text);
  }
  void operator()(const Insert_Bytes& i) const {
    long long count = eval_expr(i.count);
    long long offset = eval_expr(i.offset);
    check_count("INSERT_BYTES", offset, count);
    if (offset < 0 || static_cast<unsigned long long>(offset) > buffer.size())
      throw Util::Invalid_argument(Util::format("INSERT_BYTES at offset %d: the offset lies outside the buffer of %d bytes",
                                                offset, buffer.size()));
    if (buffer.size() + static_cast<unsigned long long>(count) > max_patched_size)
      throw Util::Invalid_argument(
          Util::format("INSERT_BYTES at offset %d: %d more bytes would grow the buffer of %d bytes past %d bytes",
                       offset, count, buffer.size(), max_patched_size));
    buffer.insert(static_cast<std::size_t>(offset), static_cast<std::size_t>(count), '\0');
  }
  void operator()(const Delete_Bytes& d) const {
    long long offset = eval_expr(d.offset);
    long long count = eval_expr(d.count);
    check_count("DELETE_BYTES", offset, count);
    check_fits("DELETE_BYTES", offset, count, buffer.size());
    buffer.erase(static_cast<std::size_t>(offset), static_cast<std::size_t>(count));
  }
  void operator()(const Set& s) const { assign_number(s.target, s.op, s.value, {&app.game}); }
  void operator()(const Sprint& s) const { assign(s.target, str_value_text(s.value, {&app.game})); }
  void operator()(const Text_Sprint& s) const { assign(s.target, s.text); }
  void operator()(const While& w) const {
    std::string work = buffer;
    while (eval_expr(w.condition) != 0) {
      if (--app.passes_left < 0)
        throw Util::Failure(
            Util::format("WHILE: more than %d passes; the loop does not end", app.limits.while_passes));
      for (const tp_patch& p : w.patches) {
        read_patch(work, p);
        app.bytes_left -= static_cast<long long>(std::visit(bytes_gone_over{work.size()}, p.node));
        if (app.bytes_left < 0)
          throw Util::Failure(Util::format("WHILE: the patches in the loop went over more than %d bytes; "
                                           "the loop does not end",
                                           app.limits.while_bytes));
        apply(app, work, p);
      }
    }
    buffer.swap(work);
  }
  void operator()(const Set_2da_Entry& s) const {
    std::int32_t row = eval_expr(s.row);
    std::int32_t column = eval_expr(s.column);
    std::int32_t required = eval_expr(s.required_columns);
    buffer = set_2da_entry(buffer, row, column, required, Var::substitute_vars(s.value));
  }
};

void apply(application& app, std::string& buffer, const tp_patch& patch) {
  std::visit(applier{app, buffer}, patch.node);
}

struct namer {
  std::string_view operator()(const Say&) const { return "SAY"; }
  std::string_view operator()(const Replace&) const { return "REPLACE"; }
  std::string_view operator()(const Replace_Textually&) const { return "REPLACE_TEXTUALLY"; }
  std::string_view operator()(const Replace_Bcs_Block&) const { return "REPLACE_BCS_BLOCK"; }
  std::string_view operator()(const Replace_Bcs_Block_Regexp&) const { return "REPLACE_BCS_BLOCK_REGEXP"; }
  std::string_view operator()(const Apply_Bcs_Patch&) const { return "APPLY_BCS_PATCH"; }
  template <int Width>
  std::string_view operator()(const Write_Int<Width>&) const { return write_name<Width>(); }
  template <int Width, bool Signed_Keyword>
  std::string_view operator()(const Read_Int<Width, Signed_Keyword>&) const { return read_name<Width, Signed_Keyword>(); }
  std::string_view operator()(const Write_Ascii&) const { return "WRITE_ASCII"; }
  std::string_view operator()(const Insert_Bytes&) const { return "INSERT_BYTES"; }
  std::string_view operator()(const Delete_Bytes&) const { return "DELETE_BYTES"; }
  std::string_view operator()(const Set&) const { return "SET"; }
  std::string_view operator()(const While&) const { return "WHILE"; }
  std::string_view operator()(const Set_2da_Entry&) const { return "SET_2DA_ENTRY"; }
  std::string_view operator()(const Sprint&) const { return "SPRINT"; }
  std::string_view operator()(const Text_Sprint&) const { return "TEXT_SPRINT"; }
};

}  // namespace

std::string_view patch_name(const tp_patch& patch) { return std::visit(namer{}, patch.node); }

void read_patch(std::string_view buffer, const tp_patch& patch) {
  if (const auto* r = std::get_if<Read_Byte>(&patch.node)) read_int(buffer, *r);
  else if (const auto* r = std::get_if<Read_Short>(&patch.node)) read_int(buffer, *r);
  else if (const auto* r = std::get_if<Read_Long>(&patch.node)) read_int(buffer, *r);
  else if (const auto* r = std::get_if<Read_Sbyte>(&patch.node)) read_int(buffer, *r);
  else if (const auto* r = std::get_if<Read_Sshort>(&patch.node)) read_int(buffer, *r);
  else if (const auto* r = std::get_if<Read_Slong>(&patch.node)) read_int(buffer, *r);
}

void read_patches(std::string_view buffer, const std::vector<tp_patch>& patches) {
  for (const tp_patch& p : patches) read_patch(buffer, p);
}

void apply_patch(Load::game& game, std::string& buffer, const tp_patch& patch, patch_limits limits) {
  application app{game, limits};
  apply(app, buffer, patch);
}

void apply_patches(Load::game& game, std::string& buffer, const std::vector<tp_patch>& patches) {
  for (const tp_patch& p : patches) apply_patch(game, buffer, p);
}

}  // namespace Tp
