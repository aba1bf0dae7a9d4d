/*
 * Applies unified diffs to script text and swaps blocks of compiled scripts. A patch goes through
 * the diff library once; its rejected text is then cut into header and body pieces, and each pair
 * is tried in reverse on the unpatched source to sort hunks already present from bad ones. The
 * installer's entry points read their files whole, return the new contents as a string and leave
 * the writing to the caller. Where nothing matches they warn and hand back the contents unchanged.
 */
#include "install/diff.h"

#include <memory>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/files.h"
#include "base/output.h"
#include "base/output_file.h"
#include "base/regex.h"
#include "diff/xdiff.h"

namespace Diff {

namespace {

// A failure of the diff library fails the patch that asked for it, like any other.
template <class F>
auto guarded(F&& f) {
  try {
    return f();
  } catch (const Xdiff::Malformed& e) {
    throw Util::Failure(std::string("malformed diff: ") + e.what());
  }
}

// The hunk as shown: every line indented by four spaces, without CRs.
std::string display_form(std::string_view hunk) {
  // Each line gets its own line feed, so a hunk whose last line lacks one gains it here, and an
  // empty hunk gives an empty string. When no line feed is left, at ends up one past the size,
  // which stops the loop.
  std::string out;
  std::size_t at = 0;
  while (at < hunk.size()) {
    std::size_t lf = hunk.find('\n', at);
    std::size_t end = lf == std::string_view::npos ? hunk.size() : lf;
    out += "    ";
    for (char c : hunk.substr(at, end - at))
      if (c != '\r') out += c;
    out += '\n';
    at = end + 1;
  }
  return out;
}

// The text is a view into the rejects, so that string must outlive the pieces.
struct piece {
  bool header;
  std::string_view text;
};

// The rejected text cut before and after every hunk header.
std::vector<piece> pieces_of(std::string_view rejects) {
  // Both line counts must be written out: "@@ -3,7 +3,8 @@" matches, while the short form "@@ -3
  // +3 @@" stays part of the surrounding text.
  static Regex::Pattern header = Regex::compile("@@ -[0-9]+,[0-9]+ \\+[0-9]+,[0-9]+ @@");
  std::vector<piece> pieces;
  std::size_t at = 0;
  while (auto start = header.find_forward(rejects, static_cast<long long>(at))) {
    std::size_t end = header.match_end();
    // Nothing is pushed for an empty gap, so two adjacent headers give two header pieces in a row,
    // and text before the first header gives a leading non-header piece. The pairing check in
    // do_patch relies on both to refuse such input.
    if (*start > at) pieces.push_back({false, rejects.substr(at, *start - at)});
    pieces.push_back({true, rejects.substr(*start, end - *start)});
    at = end;
  }
  if (at < rejects.size()) pieces.push_back({false, rejects.substr(at)});
  return pieces;
}

}  // namespace

patch_result do_patch(std::string_view source, std::string_view patch, bool verbose) {
  Xdiff::Result applied = guarded([&] { return Xdiff::apply(source, patch); });
  // Only the text is moved out; applied.rejects must stay intact, as the pieces point into it.
  patch_result result{std::move(applied.text), 0, 0};
  if (applied.rejects.empty()) return result;
  const std::vector<piece> pieces = pieces_of(applied.rejects);
  std::unique_ptr<Xdiff::Source> original;
  // Pieces are taken two at a time, a header at the even index and its body after it.
  for (std::size_t i = 0; i < pieces.size(); i += 2) {
    if (!pieces[i].header || i + 1 >= pieces.size() || pieces[i + 1].header) {
      Util::to_console_and_log("do_patch: chunk from Xdiff.diff has wrong format.");
      throw Util::Not_found();
    }
    std::string hunk = std::string(pieces[i].text) + std::string(pieces[i + 1].text);
    // Built at the first rejected hunk and reused for the rest, so a patch that applies in full
    // never pays for it.
    if (!original) original = std::make_unique<Xdiff::Source>(source);
    bool there = guarded([&] { return original->undoes_cleanly(hunk); });
    if (there) {
      ++result.applied;
      Util::to_console_and_log("*** CHUNK ALREADY APPLIED:\n");
    } else {
      ++result.bad;
      Util::to_console_and_log("!!! FAILED PATCH CHUNK:\n");
    }
    if (verbose) Util::to_console_and_log("%s\n", display_form(hunk));
  }
  return result;
}

void create_patch(std::string_view old_text, std::string_view new_text, const std::string& out_name, int context) {
  try {
    // A negative context counts as 0; cast directly to an unsigned size it would become a huge
    // number.
    std::string diff = Xdiff::create(old_text, new_text, context < 0 ? 0 : static_cast<std::size_t>(context));
    // Written as bytes: CR LF line ends would keep the diff from applying to the script it came from.
    Util::write_file(true, out_name, diff, true);
  } catch (const std::exception& e) {
    Util::to_console_and_log("create_patch: couldn't create patch: %s\n", Util::error_text(e));
    throw Util::Not_found();
  }
}

std::string block_text(std::string_view script) {
  if (script.empty()) return "";
  // The last 'S' is taken as the start of the closing "SC", and the byte before it as the line
  // feed to drop. For "SC\nCR\nSC\n" the first line feed is at 2 and the last 'S' at 6, so start
  // is 3, end is 5 and the block is "CR". For "SC\nSC\n" start is 3 and end is 2, the empty block.
  std::size_t first_lf = script.find('\n'), last_s = script.rfind('S');
  if (first_lf != std::string_view::npos && last_s != std::string_view::npos && last_s > 0) {
    std::size_t start = first_lf + 1, end = last_s - 1;
    if (start <= end) return std::string(script.substr(start, end - start));
    if (start == end + 1) return "";  // the opening line runs into the closing one
  }
  Util::to_console_and_log("ERROR: not a BCS script\n");
  throw Util::Failure("not a BCS script");
}

std::string replace_bcs_block(std::string_view contents, const std::string& old_file, const std::string& new_file) {
  std::string old_script = Util::read_whole_file(old_file);
  std::string new_script = Util::read_whole_file(new_file);
  std::string old_block = block_text(old_script);
  std::string new_block = block_text(new_script);
  // An empty old block is found at position 0, so it passes this test and reaches the special case
  // below.
  if (contents.find(old_block) == std::string_view::npos) {
    Util::to_console_and_log("WARNING: cannot find block matching [%s]\n", old_file);
    return std::string(contents);
  }
  // Compiled as a literal, so brackets, dots and the like in the script match only themselves.
  Regex::Pattern pattern = Regex::compile_literal(old_block);
  // An empty block stands at the start of any text: it is replaced there once,
  // not between every two bytes.
  if (old_block.empty()) return Regex::replace_first(pattern, new_block, contents);
  return Regex::replace_all(pattern, new_block, contents);
}

std::string replace_bcs_block_regexp(std::string_view contents, const std::string& pattern_file,
                                     const std::string& replacement_file) {
  std::string pattern_text = Util::read_whole_file(pattern_file);
  std::string replacement = Util::read_whole_file(replacement_file);
  Regex::Pattern pattern = Regex::compile(pattern_text);
  if (!pattern.find_forward(contents, 0)) {
    Util::to_console_and_log("WARNING: cannot find block matching [%s]\n", pattern_file);
    return std::string(contents);
  }
  return Regex::replace_all(pattern, replacement, contents);
}

std::string apply_bcs_patch(std::string_view contents, const std::string& patch_file) {
  std::string patch = Util::read_whole_file(patch_file);
  patch_result r;
  try {
    r = do_patch(contents, patch, false);
  } catch (const Util::Not_found&) {
    Util::to_console_and_log("Error: applying patch %s failed.\n", patch_file);
    return std::string(contents);
  }
  // One bad hunk discards the whole result, including the hunks that did apply.
  if (r.bad > 0) {
    Util::to_console_and_log("ERROR: Cannot apply patch %s (%d bad chunks).\n", patch_file, r.bad);
    throw Util::Failure("Cannot Apply Patch");
  }
  if (r.applied > 0)
    Util::to_console_and_log("WARNING: %d chunks in patch file %s already applied.\n", r.applied, patch_file);
  // The text is a member of r, so without the move it would be copied on return.
  return std::move(r.text);
}

}  // namespace Diff
