// The comparison tools and the test of a script.
#include "driver/compare.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <unordered_set>
#include <vector>

#include "base/arch_paths.h"
#include "base/error.h"
#include "base/files.h"
#include "base/format.h"
#include "base/output.h"
#include "base/output_file.h"
#include "base/parse_context.h"
#include "base/stats.h"
#include "dialog/dlg.h"
#include "dialog/dlg_emit.h"
#include "dialog/dparser.h"
#include "driver/dlg_jobs.h"
#include "driver/main.h"
#include "game/load.h"
#include "game/tlk.h"
#include "install/diff.h"

namespace Main {

namespace {

// A name from the command line, as a file or as the game's resource.
std::string fetch(const Load::game& game, const std::string& name) {
  auto [base, ext] = Util::split_name_ext(name);
  return Load::load_resource(game, true, base, ext).contents;
}

// A failed stat counts as "not a regular file", so a missing path gives false rather than an
// error. Symbolic links are followed.
bool is_regular_file(const std::string& name) {
  struct stat st;
  return ::stat(Arch::disk_path(name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The number of every text of a TRA file, in file order.
std::vector<int> translation_numbers(const std::string& file) {
  // Remembers how many inputs were open on entry, so that both ways out can unwind to exactly that
  // depth.
  std::size_t depth = Util::parse_state.position_stack.size();
  try {
    Util::TokenStream& tokens = Util::tokens_from_file(file);
    Dparser::tra_pairs pairs = Stats::timed("parsing .TRA files", [&] { return Dparser::tra_file(tokens); });
    Util::unwind_inputs(depth);
    Util::to_log_or_console("[%s] parsed (%d translation strings)\n", file, static_cast<long long>(pairs.size()));
    std::vector<int> numbers;
    numbers.reserve(pairs.size());
    for (const auto& pair : pairs) numbers.push_back(pair.first);
    return numbers;
  } catch (...) {
    // Needed before rethrowing: compare_translation_pair reports the error and returns, and a
    // directory comparison then parses further files, which must not start on top of leftover
    // inputs.
    Util::unwind_inputs(depth);
    throw;
  }
}

// Reports the string numbers that `from` has and `to` lacks. It works one way only and compares
// numbers, not texts. A failure on either file is printed and the pair skipped, so that a
// directory walk can continue.
void compare_translation_pair(const std::string& from, const std::string& to, Util::Out& out) {
  try {
    std::vector<int> missing = translation_numbers(from);
    std::vector<int> present = translation_numbers(to);
    std::unordered_set<int> in_to(present.begin(), present.end());
    // With 7, 2, 5, 2 in `from` and 5 in `to`, this leaves 7, 2, 2, which sorts to 2, 2, 7: a
    // number repeated in `from` is listed as often as it occurs.
    std::erase_if(missing, [&](int n) { return in_to.count(n) > 0; });
    std::stable_sort(missing.begin(), missing.end());
    if (missing.empty()) {
      out.print("\nAll Strings in [%s] are also in [%s]\n", from, to);
      return;
    }
    out.print("\nStrings in [%s] that are not in [%s]:\n", from, to);
    for (int n : missing) out.print(" %7d", n);
    out.write("\n\n");
  } catch (const std::exception& e) {
    Util::standard_output().print("Skipping [%s] and [%s] : %s\n", from, to, Util::error_text(e));
    Util::standard_output().flush();
  }
}

}  // namespace

// Writes one patch line for each differing byte. Files of different sizes are only reported, since
// overwriting single bytes cannot change a length; the equal sizes also keep the index into `b` in
// range.
void compare_bytes(const std::string& from, const std::string& to, Util::Out& out) {
  std::string a = Util::read_whole_file(from);
  std::string b = Util::read_whole_file(to);
  if (a.size() != b.size()) {
    Util::to_console_and_log("[%s] is %d bytes while [%s] is %d bytes\n", from, a.size(), to, b.size());
    return;
  }
  out.print("\t// patches to turn [%s] into [%s]\n", from, to);
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    // Made unsigned first so that bytes from 128 up print as 128 to 255 and not as negative
    // numbers. A new byte of 65 at offset 3 gives "WRITE_BYTE 3 65 // 0x41 == 'A'".
    auto byte = static_cast<unsigned char>(b[i]);
    out.print("\tWRITE_BYTE %d %d // 0x%x == '%c'\n", i, static_cast<int>(byte), static_cast<int>(byte), b[i]);
  }
}

// Loads both dialogues through fetch, each named after its file without directory or extension.
// Nothing is caught here, so a load error reaches the caller.
void compare_dialogues(const Load::game& game, const std::string& from, const std::string& to, Util::Out& out) {
  auto load = [&](const std::string& name) {
    return Dlg::load_dlg(Util::base_name(Util::split_name_ext(name).first), fetch(game, name));
  };
  Dlg::t first = load(from);
  Dlg::t second = load(to);
  // Null when the game has no dialogf.
  const Tlk::tlk* female = game.dialogf ? &*game.dialogf : nullptr;
  Dlg::emit_replace(first, second, game.dialog, female, out, emit_options());
}

// Writes the patch to a file named after `to`, and to `out` only the commands that would apply it.
// Errors are printed, not passed on.
void create_script_patch(const Load::game& game, const std::string& from, const std::string& to, Util::Out& out) {
  try {
    std::string a = fetch(game, from);
    std::string b = fetch(game, to);
    std::string patch_file = to + ".patch";
    Diff::create_patch(a, b, patch_file, 20);
    // Printed only once the patch has been made, so a failed attempt leaves no commands in `out`
    // that name a missing patch.
    out.print("// TP2 patch to turn %s into %s.  For example using:\n", from, to);
    out.print("COPY_EXISTING ~%s~ ~override/%s~\n", from, from);
    out.print("\tAPPLY_BCS_PATCH ~%s~\n", patch_file);
  } catch (const std::exception& e) {
    Util::standard_output().print("Failed to create patch for [%s] to [%s] : %s\n", from, to, Util::error_text(e));
    Util::standard_output().flush();
  }
}

// Applies a patch to a fetched script and saves the result beside it as ".new"; the file called
// `original` is not written. Chunks that are already applied only cause a warning.
void apply_script_patch(const Load::game& game, const std::string& original, const std::string& patch) {
  try {
    std::string source = fetch(game, original);
    std::string diff = fetch(game, patch);
    Diff::patch_result r = Diff::do_patch(source, diff, true);
    if (r.bad > 0) {
      Util::to_console_and_log("ERROR: Cannot apply patch %s (%d bad chunks).\n", patch, r.bad);
      // Leaves before the write below, so one bad chunk is enough to keep a partly patched text
      // from being saved.
      throw Util::Failure("Cannot Apply Patch");
    }
    if (r.applied > 0)
      Util::to_console_and_log("WARNING: %d chunks in patch file %s already applied.\n", r.applied, patch);
    // An unchanged result is reported and no ".new" file is written.
    if (r.text == source) {
      Util::to_console_and_log("File %s unchanged by patch %s.\n", original, patch);
      return;
    }
    std::string new_file = original + ".new";
    Util::to_console_and_log("Saving new file to %s\n", new_file);
    Util::write_whole_file(new_file, r.text);
  } catch (const std::exception& e) {
    Util::standard_output().print("Failed to patch file [%s] with patch [%s] : %s\n", original, patch,
                                  Util::error_text(e));
    Util::standard_output().flush();
  }
}

void compare_string_tables(const std::string& from, const std::string& to, std::optional<long long> min,
                           std::optional<long long> max, Util::Out& out) {
  const Tlk::tlk a = Tlk::load_tlk(from, Util::read_whole_file(from));
  const Tlk::tlk b = Tlk::load_tlk(to, Util::read_whole_file(to));
  if (a.size() != b.size())
    Util::to_console_and_log("WARNING: %s has %d entries, %s has %d entries\n", from, a.size(), to, b.size());
  // Only entries both tables have can be compared.
  const long long common = static_cast<long long>(std::min(a.size(), b.size()));
  // Clamps the requested range to the common entries. For tables of 100 and 80 entries, a range of
  // -5 to 200 becomes 0 to 79. If one table is empty, `last` is at most -1 and the loop does not
  // run.
  const long long first = std::max(min.value_or(0), 0LL);
  const long long last = std::min(max.value_or(common - 1), common - 1);
  std::vector<std::size_t> differing;
  for (long long n = first; n <= last; ++n) {
    auto i = static_cast<std::size_t>(n);
    // Only the text decides whether an entry is listed; the sound name is merely copied to the
    // output.
    if (a[i].text != b[i].text) differing.push_back(i);
  }
  // Made first: a text no TRA string can hold fails before anything is printed.
  std::string tra;
  for (std::size_t n : differing)
    tra += Util::format("@%d = %s [%s]\n", n + 1000000, Dlg::d_string(b[n].text), b[n].sound_name);
  out.write("// TP2 File\n");
  // The offset must match the one used for the TRA lines above, as it ties the two sections
  // together: entry 42 becomes "STRING_SET 42 @1000042" here and "@1000042 = ..." there.
  for (std::size_t n : differing) out.print("\tSTRING_SET %d @%d\n", n, n + 1000000);
  out.flush();
  out.write("\n// TRA File\n");
  out.write(tra);
}

// Compares two files, or each regular file in directory `from` with the file of the same name in
// `to`. Files found only in `to` go unnoticed.
void compare_translations(const std::string& from, const std::string& to, Util::Out& out) {
  if (is_regular_file(from) || !Util::names_a_directory(from)) {
    compare_translation_pair(from, to, out);
    return;
  }
  std::optional<std::vector<std::string>> entries = Arch::list_directory(from);
  if (!entries) {
    Util::standard_output().print("Skipping [%s] and [%s] : %s\n", from, to,
                                  Util::error_text(Util::sys_error_for(from, errno)));
    Util::standard_output().flush();
    return;
  }
  for (const std::string& entry : *entries) {
    std::string file = from + "/" + entry;
    // Subdirectories are passed over, not descended into. The counterpart is not checked first: if
    // it cannot be read, the pair function reports that and the walk goes on.
    if (is_regular_file(file)) compare_translation_pair(file, to + "/" + entry, out);
  }
}

// A tool runs only when both of its names were given; a lone one is ignored without a message.
// Several tools can run in one call, in this order, and an exception that escapes one of them
// stops those after it.
void run_comparisons(const Load::game& game, Util::Out& out) {
  const Settings& s = this_run.settings;
  if (s.cmp_from && s.cmp_to) compare_bytes(*s.cmp_from, *s.cmp_to, out);
  if (s.dcmp_from && s.dcmp_to) compare_dialogues(game, *s.dcmp_from, *s.dcmp_to, out);
  if (s.bcmp_from && s.bcmp_to) create_script_patch(game, *s.bcmp_from, *s.bcmp_to, out);
  if (s.bcmp_orig && s.bcmp_patch) apply_script_patch(game, *s.bcmp_orig, *s.bcmp_patch);
  if (s.tlkcmp_from && s.tlkcmp_to) compare_string_tables(*s.tlkcmp_from, *s.tlkcmp_to, s.min, s.max, out);
  if (s.tcmp_from && s.tcmp_to) compare_translations(*s.tcmp_from, *s.tcmp_to, out);
}

}  // namespace Main
