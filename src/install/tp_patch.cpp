// The patch interpreter: reads and writes, the text patches, the READ step,
// and the application of one top-level patch with its budget.
#include "install/tp_patch.h"

#include <algorithm>
#include <optional>

#include "base/error.h"
#include "base/format.h"
#include "base/output.h"
#include "base/regex.h"
#include "install/diff.h"
#include "install/tp_array.h"
#include "install/tp_context.h"
#include "install/tp_patch_apply.h"
#include "install/tp_patch_text.h"
#include "install/var.h"
#include "strings/dc.h"

namespace Tp {

namespace {

// Applies the patches of a TP2 file to a buffer held in a string. A patch is a variant, and
// several visitors answer for it: what it does, its name, the bytes it costs, whether it holds
// other patches and whether it leaves buffers alone. apply_patch gives each top-level patch a new
// budget; apply charges the cost, publishes BUFFER_LENGTH and runs the applier, and blocks receive
// the same application, so what they run draws on the same budget. That application also caches
// the rows found in 2DA tables. A separate, forgiving step performs only the READ patches ahead of
// a copy's conditions.
std::uint32_t bits_of(std::int32_t v) { return static_cast<std::uint32_t>(v); }

// ---------------------------------------------------------------------------
// Bounds

// The bytes [offset, offset + width) must lie inside the buffer.
void check_fits(std::string_view patch, long long offset, long long width, std::size_t size) {
  // The signs are tested before the casts, and the sum of two non-negative values cannot wrap in
  // unsigned arithmetic. Four bytes at offset 8 of a 12-byte buffer fit, since 8 + 4 = 12, while
  // offset 9 is refused. A width of 0 at the very end fits as well.
  if (offset >= 0 && width >= 0 &&
      static_cast<unsigned long long>(offset) + static_cast<unsigned long long>(width) <= size)
    return;
  throw Util::Invalid_argument(
      Util::format("%s at offset %d: %d bytes do not fit in the buffer of %d bytes", patch, offset, width, size));
}

// Runs ahead of the other range checks so that a negative count gets a message of its own; a count
// of 0 passes.
void check_count(std::string_view patch, long long offset, long long count) {
  if (count < 0) throw Util::Invalid_argument(Util::format("%s at offset %d: negative count %d", patch, offset, count));
}

// Writes the lowest byte first: 258 with width 2 becomes the bytes 2 and 1. Nothing is checked
// here, so the caller must have shown with check_fits that the bytes lie inside the buffer.
void put_le(std::string& buffer, std::size_t offset, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) buffer[offset + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

std::uint32_t get_le(std::string_view buffer, std::size_t offset, int width) {
  std::uint32_t v = 0;
  // Each byte passes through unsigned char first. Where char is signed, a byte of 0x80 or more
  // would otherwise widen to a negative number and set all the bits above it.
  for (int i = 0; i < width; ++i)
    v |= static_cast<std::uint32_t>(static_cast<unsigned char>(buffer[offset + i])) << (8 * i);
  return v;
}

template <int Width, bool Signed_Keyword>
std::string_view read_name() {
  if constexpr (Signed_Keyword) {
    if constexpr (Width == 1)
      return "READ_SBYTE";
    else if constexpr (Width == 2)
      return "READ_SSHORT";
    else
      return "READ_SLONG";
  } else {
    if constexpr (Width == 1)
      return "READ_BYTE";
    else if constexpr (Width == 2)
      return "READ_SHORT";
    else
      return "READ_LONG";
  }
}

template <int Width>
std::string_view write_name() {
  if constexpr (Width == 1)
    return "WRITE_BYTE";
  else if constexpr (Width == 2)
    return "WRITE_SHORT";
  else
    return "WRITE_LONG";
}

// The rule of check_fits as a yes or no, for the reads: bytes outside the buffer are no error for
// them as long as there is an ELSE value or the read may be passed over.
bool fits(long long offset, long long width, std::size_t size) {
  return offset >= 0 && width >= 0 &&
         static_cast<unsigned long long>(offset) + static_cast<unsigned long long>(width) <= size;
}

// The sizes go to the log and the exception carries only a short text. Since this never returns,
// callers can go on as if the value were there.
[[noreturn]] void cannot_read(long long width, long long offset, std::size_t size) {
  Util::to_console_and_log("ERROR: cannot read %d bytes at offset %d of a %d-byte buffer\n", width, offset, size);
  throw Util::Failure("read out of bounds");
}

// The number at the offset; nothing when its bytes lie outside the buffer.
template <int Width, bool Signed_Keyword>
std::optional<long long> number_at(std::string_view buffer, long long offset) {
  if (!fits(offset, Width, buffer.size())) return std::nullopt;
  std::uint32_t v = get_le(buffer, static_cast<std::size_t>(offset), Width);
  // Bytes and shorts are unsigned unless read with the signed keywords; longs are signed.
  if (Width == 4) return static_cast<std::int32_t>(v);
  // The keyword decides how the same bytes count: the byte FF is 255 unsigned and -1 signed, and
  // the bytes FE FF are 65534 or -2. The result is wide enough to hold the unsigned readings
  // unchanged.
  if (Signed_Keyword && Width == 2) return static_cast<std::int16_t>(v);
  if (Signed_Keyword && Width == 1) return static_cast<std::int8_t>(v);
  return static_cast<long long>(v);
}

// The length READ_ASCII reads.
long long ascii_length(const Read_Ascii& r, const value_scope& scope) {
  // Eight bytes is the length when the patch gives none. pre_reader has the same default written
  // out, so the two must change together.
  return r.length ? static_cast<long long>(eval_expr(*r.length, scope)) : 8;
}

// The caller must have checked the range with fits: substr throws for an offset past the end and
// silently shortens a length that reaches too far.
std::string ascii_at(std::string_view buffer, long long offset, long long length, bool null_terminated) {
  std::string_view text = buffer.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
  // Without a null byte find gives npos, and the whole text is kept. Eight bytes that start with
  // A, B and a null byte give "AB".
  if (null_terminated) text = text.substr(0, text.find('\0'));
  return std::string(text);
}

// A READ at its place: the bytes, or the ELSE value, or the failure.
template <int Width, bool Signed_Keyword>
void read_int(std::string_view buffer, const Read_Int<Width, Signed_Keyword>& r, const value_scope& scope) {
  long long offset = eval_expr(r.offset, scope);
  std::optional<long long> n = number_at<Width, Signed_Keyword>(buffer, offset);
  // Past this line either the number or the ELSE expression exists. The ELSE expression is
  // evaluated only when the read found nothing, so an error in it does not disturb a read that
  // succeeds.
  if (!n && !r.otherwise) cannot_read(Width, offset, buffer.size());
  assign(r.target, std::to_string(n ? *n : eval_expr(*r.otherwise, scope)));
}

// A negative length counts as not fitting and leads to the ELSE text or the failure, while a
// length of 0 inside the buffer gives an empty text. Variables are substituted in the ELSE text
// but not in bytes taken from the buffer.
void read_ascii(std::string_view buffer, const Read_Ascii& r, const value_scope& scope) {
  long long offset = eval_expr(r.offset, scope);
  long long length = ascii_length(r, scope);
  if (fits(offset, length, buffer.size()))
    assign(r.target, ascii_at(buffer, offset, length, r.null_terminated));
  else if (r.otherwise)
    assign(r.target, Var::substitute_vars(*r.otherwise));
  else
    cannot_read(length, offset, buffer.size());
}

// The READ step before a copy's conditions: only what can be read already. A
// value that cannot be had yet (its variable is set by an earlier patch),
// bytes outside the buffer and elements are passed over without a word.
struct pre_reader {
  std::string_view buffer;
  const value_scope quiet{nullptr, true};

  std::optional<long long> offset_of(const tp_expr& e) const {
    // Only a Util::Error means "not known yet"; any other exception still leaves the read step.
    try {
      return eval_expr(e, quiet);
    } catch (const Util::Error&) {
      return std::nullopt;
    }
  }
  template <int Width, bool Signed_Keyword>
  void operator()(const Read_Int<Width, Signed_Keyword>& r) const {
    if (r.target.is_element()) return;
    std::optional<long long> offset = offset_of(r.offset);
    if (!offset) return;
    // The ELSE value is left alone here: when the bytes are missing the variable keeps what it
    // had, and the READ decides when it is applied in its place.
    if (std::optional<long long> n = number_at<Width, Signed_Keyword>(buffer, *offset))
      assign(r.target, std::to_string(*n));
  }
  void operator()(const Read_Ascii& r) const {
    if (r.target.is_element()) return;
    std::optional<long long> offset = offset_of(r.offset);
    std::optional<long long> length = r.length ? offset_of(*r.length) : std::optional<long long>(8);
    if (offset && length && fits(*offset, *length, buffer.size()))
      assign(r.target, ascii_at(buffer, *offset, *length, r.null_terminated));
  }
  // Blocks land here too, so a READ inside a PATCH_IF or a loop is not performed ahead of time.
  template <class Other>
  void operator()(const Other&) const {}
};

// ---------------------------------------------------------------------------
// Application

// The bytes one application of the patch goes over, beyond a fixed step.
struct bytes_gone_over {
  std::size_t buffer_size;
  template <bool Evaluated>
  std::size_t operator()(const Write_Text<Evaluated>& w) const {
    // A negative length counts as 0 bytes; cast directly it would become an enormous size. The
    // applier refuses such a length later, in its own bounds check.
    return w.length ? static_cast<std::size_t>(std::max(*w.length, 0)) : w.text.size();
  }
  // READ_2DA_ENTRY and COUNT_2DA_ROWS count the pass that finds the rows, and a read its line.
  std::size_t operator()(const Count_2da_Cols&) const { return buffer_size; }
  std::size_t operator()(const Replace_Evaluate&) const { return buffer_size; }
  std::size_t operator()(const Evaluate_Buffer&) const { return buffer_size; }
  std::size_t operator()(const Replace&) const { return buffer_size; }
  std::size_t operator()(const Replace_Textually&) const { return buffer_size; }
  std::size_t operator()(const Replace_Bcs_Block&) const { return buffer_size; }
  std::size_t operator()(const Replace_Bcs_Block_Regexp&) const { return buffer_size; }
  std::size_t operator()(const Apply_Bcs_Patch&) const { return buffer_size; }
  std::size_t operator()(const Insert_Bytes&) const { return buffer_size; }
  std::size_t operator()(const Delete_Bytes&) const { return buffer_size; }
  std::size_t operator()(const Set_2da_Entry&) const { return buffer_size; }
  // A patch type that goes over the whole buffer needs an overload above. Falling through to this
  // one, it would cost nothing, and only the number of passes would limit a loop around it.
  template <class Other>
  std::size_t operator()(const Other&) const {
    return 0;
  }  // a block counts its own patches
};

// The patches that hold patches: applied at the top level to a copy of the
// buffer, so that a failure inside leaves the buffer as it was.
struct holds_patches {
  bool operator()(const While&) const { return true; }
  bool operator()(const Patch_If&) const { return true; }
  bool operator()(const For&) const { return true; }
  bool operator()(const Patch_For_Each&) const { return true; }
  bool operator()(const Patch_Match&) const { return true; }
  bool operator()(const Launch_Patch_Function&) const { return true; }
  bool operator()(const Launch_Patch_Macro&) const { return true; }
  bool operator()(const Php_Each&) const { return true; }
  // INNER_PATCH and its relatives belong here as well: the applier hands them no buffer, so they
  // cannot leave this one half changed.
  template <class Other>
  bool operator()(const Other&) const {
    return false;
  }
};

// The patches that change no buffer, neither theirs nor one of their own:
// what was found in the buffer stays true after them.
struct keeps_buffers {
  template <int Width, bool Signed_Keyword>
  bool operator()(const Read_Int<Width, Signed_Keyword>&) const {
    return true;
  }
  bool operator()(const Read_Ascii&) const { return true; }
  bool operator()(const Read_2da_Entry&) const { return true; }
  bool operator()(const Count_2da_Rows&) const { return true; }
  bool operator()(const Count_2da_Cols&) const { return true; }
  bool operator()(const Set&) const { return true; }
  bool operator()(const Sprint&) const { return true; }
  bool operator()(const Text_Sprint&) const { return true; }
  bool operator()(const Patch_Print&) const { return true; }
  bool operator()(const Patch_Warn&) const { return true; }
  bool operator()(const Patch_Fail&) const { return true; }
  bool operator()(const Patch_Silent&) const { return true; }
  bool operator()(const Patch_Verbose&) const { return true; }
  bool operator()(const Define_Array&) const { return true; }
  bool operator()(const Define_Associative_Array&) const { return true; }
  bool operator()(const Clear_Array&) const { return true; }
  // False is the careful answer for an unlisted type. It costs at most another search for rows,
  // whereas a wrong true would let row positions from before a change be used on the changed
  // buffer.
  template <class Other>
  bool operator()(const Other&) const {
    return false;
  }
};

// Carries out one patch on the buffer it refers to. The overloads that change the buffer
// themselves evaluate their operands and check their bounds first, so a failure leaves it whole.
// apply_patch relies on this when it runs such a patch without a copy; an overload that changes
// the buffer in several steps that can fail would have to be listed in holds_patches.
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
  // The search text is used as written, without the variable substitution REPLACE_TEXTUALLY makes,
  // and what goes in is the string's number in decimal digits, not the four bytes SAY writes.
  void operator()(const Replace& r) const {
    std::string number = std::to_string(Dc::resolve_tlk_string(app.env.game, r.text).index);
    buffer = replace_plain("REPLACE", buffer, r.search, number);
  }
  void operator()(const Replace_Textually& r) const {
    std::string search = Var::substitute_vars(r.search);
    // Without a match the buffer stays as it is, and the replacement is neither substituted nor
    // prepared.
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
    // Only bytes are checked for their range. A short keeps the low 16 bits of its value, so -1
    // and 65535 write the same bytes FF FF.
    if (Width == 1 && (value < 0 || value > 255))
      throw Util::Failure(Util::format("WRITE_BYTE at offset %d: value %d is not between 0 and 255", offset, value));
    check_fits(write_name<Width>(), offset, Width, buffer.size());
    put_le(buffer, static_cast<std::size_t>(offset), bits_of(value), Width);
  }
  template <int Width, bool Signed_Keyword>
  void operator()(const Read_Int<Width, Signed_Keyword>& r) const {
    read_int(buffer, r, values());
  }
  void operator()(const Read_Ascii& r) const { read_ascii(buffer, r, values()); }
  template <bool Evaluated>
  void operator()(const Write_Text<Evaluated>& w) const {
    long long offset = eval_expr(w.offset, values());
    std::string text = Evaluated ? Var::substitute_vars(w.text) : w.text;
    // The length applies after substitution: "ABCDE" with length 3 is cut to "ABC", and "AB" with
    // length 4 gains two null bytes. The clamp only protects the resize; the width on the next
    // line keeps its sign, so check_fits refuses a negative length.
    if (w.length) text.resize(static_cast<std::size_t>(std::max(*w.length, 0)), '\0');
    long long width = w.length ? *w.length : static_cast<long long>(text.size());
    check_fits(Evaluated ? "WRITE_ASCIIE" : "WRITE_ASCII", offset, width, buffer.size());
    // As many bytes are taken out as are put in, and check_fits has shown that they all exist, so
    // the buffer keeps its size and what follows does not move.
    buffer.replace(static_cast<std::size_t>(offset), text.size(), text);
  }
  void operator()(const Insert_Bytes& i) const {
    long long count = eval_expr(i.count, values());
    long long offset = eval_expr(i.offset, values());
    check_count("INSERT_BYTES", offset, count);
    // An offset equal to the buffer's size is allowed and appends the new bytes at the end.
    if (offset < 0 || static_cast<unsigned long long>(offset) > buffer.size())
      throw Util::Invalid_argument(Util::format(
          "INSERT_BYTES at offset %d: the offset lies outside the buffer of %d bytes", offset, buffer.size()));
    // The count is known not to be negative by now, so the cast keeps its value. The limit is
    // tested before the insertion, so a huge count fails with a message instead of asking for the
    // memory.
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
  void operator()(const Read_2da_Entry& r) const {
    std::int32_t row = eval_expr(r.row, values());
    std::int32_t column = eval_expr(r.column, values());
    std::int32_t required = eval_expr(r.required_columns, values());
    // The line is a view into the buffer and stays good only while the buffer is unchanged; the
    // steps after it touch nothing but the budget and a variable.
    std::string_view line = row_of_2da(buffer, rows_of(app, buffer, required), row);
    // Rows already in the cache are found free of charge, so the line itself is charged here.
    // Otherwise a loop could read the same table again and again without using up its bytes.
    count_bytes(app, line.size());
    assign(r.target, word_of_2da_row(line, row, column));
  }
  void operator()(const Count_2da_Rows& c) const {
    // The reference points into the cache. It must be used before another rows_of call or a reset,
    // either of which can remove the entry.
    const table_rows& rows = rows_of(app, buffer, eval_expr(c.required_columns, values()));
    assign(c.target, std::to_string(rows.starts.size()));
  }
  void operator()(const Count_2da_Cols& c) const { assign(c.target, std::to_string(count_2da_cols(buffer))); }
  void operator()(const Inner_Patch& i) const { apply_inner_patch(app, i); }
  void operator()(const Inner_Patch_Save& i) const { apply_inner_patch_save(app, i); }
  void operator()(const Inner_Patch_File& i) const { apply_inner_patch_file(app, i); }
  void operator()(const Inner_Action& i) const { apply_inner_action(app, i); }
  void operator()(const Patch_Print& p) const {
    announce(Util::format("\n%s\n", Var::substitute_vars(Dc::display_tlk_string(app.env.game, p.text))));
  }
  void operator()(const Patch_Warn& p) const {
    announce(Util::format("\nWARNING: %s\n", Var::substitute_vars(Dc::display_tlk_string(app.env.game, p.text))));
    state.warned = true;
  }
  void operator()(const Patch_Fail& p) const {
    std::string text = Var::substitute_vars(Dc::display_tlk_string(app.env.game, p.text));
    announce(Util::format("FAILURE:\n%s\n", text));
    throw Util::Failure(text);
  }
  // The switch is shared state and does not end with the block or buffer the patch stands in; it
  // holds until something sets it again.
  void operator()(const Patch_Silent&) const { state.silent = true; }
  void operator()(const Patch_Verbose&) const { state.silent = false; }
  void operator()(const Replace_Evaluate& r) const { apply_replace_evaluate(app, buffer, r); }
  void operator()(const Evaluate_Buffer&) const { buffer = Var::substitute_vars(buffer); }
  void operator()(const Launch_Patch_Function& l) const { apply_launch_function(app, buffer, l); }
  void operator()(const Launch_Patch_Macro& l) const { apply_launch_macro(app, buffer, l); }
  void operator()(const Define_Array& d) const { define_array(d.array, d.values); }
  void operator()(const Define_Associative_Array& d) const { define_associative_array(d.array, d.entries); }
  void operator()(const Clear_Array& c) const { clear_array(c.array); }
  void operator()(const Php_Each& e) const { apply_php_each(app, buffer, e); }
};

}  // namespace

// Takes bytes from the budget of the whole top-level patch and fails once it is overdrawn. With
// 100 left, two patches of 60 bytes bring it to 40 and then to -20, and the second fails; using it
// up to exactly 0 is allowed. The number is signed so that it can go below 0.
void count_bytes(application& app, std::size_t bytes) {
  // Outside a loop nothing is charged, so a large file alone never uses up the budget.
  if (app.loops == 0) return;
  app.bytes_left -= static_cast<long long>(bytes);
  if (app.bytes_left < 0)
    throw Util::Failure(Util::format("%s: the patches in the loop went over more than %d bytes; the loop does not end",
                                     app.loop, app.env.limits.while_bytes));
}

void found_tables::reset() { *this = found_tables(); }

// Gives the rows of the buffer for one required number of columns, searching only when the cache
// has no entry for that number. A call that searches is charged the whole buffer; a call that hits
// the cache costs nothing.
const table_rows& rows_of(application& app, const std::string& buffer, std::int32_t required) {
  found_tables& t = app.tables;
  // This compares the string's identity and size, not its contents. A WRITE_BYTE over a line break
  // changes none of the three, which is why apply must reset the cache after each patch that is
  // not known to keep buffers.
  if (t.buffer != &buffer || t.data != buffer.data() || t.size != buffer.size()) t.reset();
  for (const table_rows& r : t.rows)
    if (r.required == required) return r;
  count_bytes(app, buffer.size());
  // A few numbers of words at once: loops that read with two or three.
  if (t.rows.size() == 4) t.rows.erase(t.rows.begin());
  t.rows.push_back(find_2da_rows(buffer, required));
  t.buffer = &buffer;
  t.data = buffer.data();
  t.size = buffer.size();
  // The reference lives in a vector that a later call may shift or enlarge, so callers use it at
  // once and do not hold on to it.
  return t.rows.back();
}

void apply(application& app, std::string& buffer, const tp_patch& patch) {
  // The charge comes before the work and uses the size the buffer has now, so a patch that
  // overdraws the budget is never started.
  count_bytes(app, std::visit(bytes_gone_over{buffer.size()}, patch.node));
  // Set both before and after the patch, since its expressions may use the length and the patch
  // may change it. An INSERT_BYTES of 4 in a 100-byte buffer sees 100, and the patch after it sees
  // 104.
  Var::set_quietly("BUFFER_LENGTH", std::to_string(buffer.size()));
  // After any other patch, even a failing one, the rows are found again.
  bool keeps = std::visit(keeps_buffers{}, patch.node);
  try {
    std::visit(applier{app, buffer}, patch.node);
  } catch (...) {
    if (!keeps) app.tables.reset();
    throw;
  }
  if (!keeps) app.tables.reset();
  Var::set_quietly("BUFFER_LENGTH", std::to_string(buffer.size()));
}

// Stops at the first patch that fails, with the changes of those before it still in this buffer.
// At the top level it is the working copy in apply_patch that discards them.
void apply_all(application& app, std::string& buffer, const std::vector<tp_patch>& patches) {
  for (const tp_patch& p : patches) apply(app, buffer, p);
}

// A limit of 3 lets three passes through, leaving 2, 1 and 0, and the fourth fails at -1. The
// counter sits in the application, so each loop handed the same application uses up the same
// passes.
void count_pass(application& app) {
  if (--app.passes_left < 0)
    throw Util::Failure(
        Util::format("%s: more than %d passes; the loop does not end", app.loop, app.env.limits.while_passes));
}

namespace {

// Unlike the visitors above, this one has no overload for other types, so a new patch type does
// not compile until it is given a name here.
struct namer {
  std::string_view operator()(const Say&) const { return "SAY"; }
  std::string_view operator()(const Replace&) const { return "REPLACE"; }
  std::string_view operator()(const Replace_Textually&) const { return "REPLACE_TEXTUALLY"; }
  std::string_view operator()(const Replace_Bcs_Block&) const { return "REPLACE_BCS_BLOCK"; }
  std::string_view operator()(const Replace_Bcs_Block_Regexp&) const { return "REPLACE_BCS_BLOCK_REGEXP"; }
  std::string_view operator()(const Apply_Bcs_Patch&) const { return "APPLY_BCS_PATCH"; }
  template <int Width>
  std::string_view operator()(const Write_Int<Width>&) const {
    return write_name<Width>();
  }
  template <int Width, bool Signed_Keyword>
  std::string_view operator()(const Read_Int<Width, Signed_Keyword>&) const {
    return read_name<Width, Signed_Keyword>();
  }
  std::string_view operator()(const Write_Ascii&) const { return "WRITE_ASCII"; }
  std::string_view operator()(const Write_Asciie&) const { return "WRITE_ASCIIE"; }
  std::string_view operator()(const Read_Ascii&) const { return "READ_ASCII"; }
  std::string_view operator()(const Read_2da_Entry&) const { return "READ_2DA_ENTRY"; }
  std::string_view operator()(const Count_2da_Rows&) const { return "COUNT_2DA_ROWS"; }
  std::string_view operator()(const Count_2da_Cols&) const { return "COUNT_2DA_COLS"; }
  std::string_view operator()(const Inner_Patch&) const { return "INNER_PATCH"; }
  std::string_view operator()(const Inner_Patch_Save&) const { return "INNER_PATCH_SAVE"; }
  std::string_view operator()(const Inner_Patch_File&) const { return "INNER_PATCH_FILE"; }
  std::string_view operator()(const Inner_Action&) const { return "INNER_ACTION"; }
  std::string_view operator()(const Patch_Print&) const { return "PATCH_PRINT"; }
  std::string_view operator()(const Patch_Warn&) const { return "PATCH_WARN"; }
  std::string_view operator()(const Patch_Fail&) const { return "PATCH_FAIL"; }
  std::string_view operator()(const Patch_Silent&) const { return "PATCH_SILENT"; }
  std::string_view operator()(const Patch_Verbose&) const { return "PATCH_VERBOSE"; }
  std::string_view operator()(const Replace_Evaluate&) const { return "REPLACE_EVALUATE"; }
  std::string_view operator()(const Evaluate_Buffer&) const { return "EVALUATE_BUFFER"; }
  std::string_view operator()(const Define_Array&) const { return "DEFINE_ARRAY"; }
  std::string_view operator()(const Define_Associative_Array&) const { return "DEFINE_ASSOCIATIVE_ARRAY"; }
  std::string_view operator()(const Clear_Array&) const { return "CLEAR_ARRAY"; }
  std::string_view operator()(const Php_Each&) const { return "PHP_EACH"; }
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
  std::string_view operator()(const Launch_Patch_Function&) const { return "LAUNCH_PATCH_FUNCTION"; }
  std::string_view operator()(const Launch_Patch_Macro&) const { return "LAUNCH_PATCH_MACRO"; }
};

}  // namespace

// The names are string literals, so the view stays valid after the patch is gone.
std::string_view patch_name(const tp_patch& patch) { return std::visit(namer{}, patch.node); }

void read_patch(std::string_view buffer, const tp_patch& patch) { std::visit(pre_reader{buffer}, patch.node); }

// The order matters: a value read by one patch is already set when the next one works out its
// offset from it.
void read_patches(std::string_view buffer, const std::vector<tp_patch>& patches) {
  for (const tp_patch& p : patches) read_patch(buffer, p);
}

void apply_patch(const patch_env& env, std::string& buffer, const tp_patch& patch) {
  // Each top-level patch starts with full pass and byte budgets, so a long list of patches does
  // not run out because of the ones before.
  application app{env, env.limits.while_passes, env.limits.while_bytes};
  // A patch that holds no others changes the buffer in one go or not at all, which saves copying
  // the buffer for each of them.
  if (!std::visit(holds_patches{}, patch.node)) {
    apply(app, buffer, patch);
    return;
  }
  std::string work = buffer;
  apply(app, work, patch);
  // Reached only when the whole block succeeded. If it throws, the copy is dropped and the buffer
  // is untouched, but variables the block has set keep their new values.
  buffer.swap(work);
}

// Only single patches are all or nothing: when one fails, the changes of those before it remain in
// the buffer, and a caller that needs the old contents must keep them.
void apply_patches(const patch_env& env, std::string& buffer, const std::vector<tp_patch>& patches) {
  for (const tp_patch& p : patches) apply_patch(env, buffer, p);
}

void apply_patch(Load::game& game, std::string& buffer, const tp_patch& patch, patch_limits limits) {
  apply_patch(patch_env{game, {}, limits}, buffer, patch);
}

// No limits can be passed here; the ones patch_env has by default apply to each patch.
void apply_patches(Load::game& game, std::string& buffer, const std::vector<tp_patch>& patches) {
  apply_patches(patch_env{game}, buffer, patches);
}

}  // namespace Tp
