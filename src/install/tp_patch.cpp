// The expression evaluator and the patch interpreter.
#include "install/tp_patch.h"

#include <climits>
#include <optional>

#include "base/error.h"
#include "base/format.h"
#include "base/output.h"
#include "base/regex.h"
#include "install/diff.h"
#include "install/tp_patch_apply.h"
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
  std::size_t operator()(const Other&) const { return 0; }  // a block counts its own patches
};

// The patches that hold patches: applied at the top level to a copy of the
// buffer, so that a failure inside leaves the buffer as it was.
struct holds_patches {
  bool operator()(const While&) const { return true; }
  bool operator()(const Patch_If&) const { return true; }
  bool operator()(const For&) const { return true; }
  bool operator()(const Patch_For_Each&) const { return true; }
  bool operator()(const Patch_Match&) const { return true; }
  template <class Other>
  bool operator()(const Other&) const { return false; }
};

struct applier {
  application& app;
  std::string& buffer;

  value_scope values() const { return {&app.env.game}; }

  void operator()(const Say& s) const {
    long long offset = eval_expr(s.offset, values());
    // Bounds first, so a patch that cannot be written queues no new string.
    check_fits("SAY", offset, 4, buffer.size());
    std::int32_t n = Dc::resolve_tlk_string(app.env.game, s.text).index;
    put_le(buffer, static_cast<std::size_t>(offset), bits_of(n), 4);
  }
  void operator()(const Replace& r) const {
    std::string number = std::to_string(Dc::resolve_tlk_string(app.env.game, r.text).index);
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
    long long offset = eval_expr(w.offset, values());
    std::int32_t value = eval_expr(w.value, values());
    if (Width == 1 && (value < 0 || value > 255))
      throw Util::Failure(Util::format("WRITE_BYTE at offset %d: value %d is not between 0 and 255", offset, value));
    check_fits(write_name<Width>(), offset, Width, buffer.size());
    put_le(buffer, static_cast<std::size_t>(offset), bits_of(value), Width);
  }
  // At the top level the READ step has read it; in a block it reads here.
  template <int Width, bool Signed_Keyword>
  void operator()(const Read_Int<Width, Signed_Keyword>& r) const {
    if (app.blocks > 0) read_int(buffer, r);
  }
  void operator()(const Write_Ascii& w) const {
    long long offset = eval_expr(w.offset, values());
    check_fits("WRITE_ASCII", offset, static_cast<long long>(w.text.size()), buffer.size());
    buffer.replace(static_cast<std::size_t>(offset), w.text.size(), w.text);
  }
  void operator()(const Insert_Bytes& i) const {
    long long count = eval_expr(i.count, values());
    long long offset = eval_expr(i.offset, values());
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
    long long offset = eval_expr(d.offset, values());
    long long count = eval_expr(d.count, values());
    check_count("DELETE_BYTES", offset, count);
    check_fits("DELETE_BYTES", offset, count, buffer.size());
    buffer.erase(static_cast<std::size_t>(offset), static_cast<std::size_t>(count));
  }
  void operator()(const Set& s) const { assign_number(s.target, s.op, s.value, values()); }
  void operator()(const Sprint& s) const { assign(s.target, str_value_text(s.value, values())); }
  void operator()(const Text_Sprint& s) const { assign(s.target, s.text); }
  void operator()(const While& w) const { apply_while(app, buffer, w); }
  void operator()(const Patch_If& p) const { apply_patch_if(app, buffer, p); }
  void operator()(const For& f) const { apply_for(app, buffer, f); }
  void operator()(const Patch_For_Each& f) const { apply_for_each(app, buffer, f); }
  void operator()(const Patch_Match& m) const { apply_match(app, buffer, m); }
  void operator()(const Set_2da_Entry& s) const {
    std::int32_t row = eval_expr(s.row, values());
    std::int32_t column = eval_expr(s.column, values());
    std::int32_t required = eval_expr(s.required_columns, values());
    buffer = set_2da_entry(buffer, row, column, required, Var::substitute_vars(s.value));
  }
};

}  // namespace

void apply(application& app, std::string& buffer, const tp_patch& patch) {
  if (app.loops > 0) {
    app.bytes_left -= static_cast<long long>(std::visit(bytes_gone_over{buffer.size()}, patch.node));
    if (app.bytes_left < 0)
      throw Util::Failure(Util::format("%s: the patches in the loop went over more than %d bytes; the loop does not end",
                                       app.loop, app.env.limits.while_bytes));
  }
  Var::set_quietly("BUFFER_LENGTH", std::to_string(buffer.size()));
  std::visit(applier{app, buffer}, patch.node);
  Var::set_quietly("BUFFER_LENGTH", std::to_string(buffer.size()));
}

void apply_all(application& app, std::string& buffer, const std::vector<tp_patch>& patches) {
  for (const tp_patch& p : patches) apply(app, buffer, p);
}

void count_pass(application& app) {
  if (--app.passes_left < 0)
    throw Util::Failure(
        Util::format("%s: more than %d passes; the loop does not end", app.loop, app.env.limits.while_passes));
}

namespace {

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
  std::string_view operator()(const Patch_If&) const { return "PATCH_IF"; }
  std::string_view operator()(const For&) const { return "FOR"; }
  std::string_view operator()(const Patch_For_Each&) const { return "PATCH_FOR_EACH"; }
  std::string_view operator()(const Patch_Match&) const { return "PATCH_MATCH"; }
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

void apply_patch(const patch_env& env, std::string& buffer, const tp_patch& patch) {
  application app{env, env.limits.while_passes, env.limits.while_bytes};
  if (!std::visit(holds_patches{}, patch.node)) {
    apply(app, buffer, patch);
    return;
  }
  std::string work = buffer;
  apply(app, work, patch);
  buffer.swap(work);
}

void apply_patches(const patch_env& env, std::string& buffer, const std::vector<tp_patch>& patches) {
  for (const tp_patch& p : patches) apply_patch(env, buffer, p);
}

void apply_patch(Load::game& game, std::string& buffer, const tp_patch& patch, patch_limits limits) {
  apply_patch(patch_env{game, {}, limits}, buffer, patch);
}

void apply_patches(Load::game& game, std::string& buffer, const std::vector<tp_patch>& patches) {
  apply_patches(patch_env{game}, buffer, patches);
}

}  // namespace Tp
