// APPEND and APPEND_COL: text added to the end or to the right of a table.
#include "install/tp_action_common.h"

#include <cstdint>

#include "base/error.h"
#include "base/format.h"
#include "base/output.h"
#include "install/tp_patch.h"
#include "install/var.h"

namespace Tp {

namespace {

// Adds text to a table, either as new lines at its end or as one more word on each line.
// run_append and run_append_col follow the same path: they substitute variables, load the
// resource, test the conditions against its contents, build the new text and write it under
// override. Line endings become CR LF on the way, and runs of line breaks shrink to one.
bool is_line_break(char c) { return c == '\r' || c == '\n'; }

// The lines of a text split at runs of CR and LF; blank lines disappear.
std::vector<std::string_view> lines_of(std::string_view text) {
  // The views point into the caller's text, which must stay alive and unchanged while they are
  // used.
  std::vector<std::string_view> lines;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_line_break(text[i])) ++i;
    std::size_t start = i;
    while (i < text.size() && !is_line_break(text[i])) ++i;
    // The test matters when the text ends in line breaks, where no characters are left after them:
    // "a\r\n\r\nb\n" gives "a" and "b", with no empty third line.
    if (i > start) lines.push_back(text.substr(start, i - start));
  }
  return lines;
}

// The contents with every run of CR and LF made one CR LF, and one at the end.
std::string with_crlf_lines(std::string_view contents) {
  std::string out;
  out.reserve(contents.size() + 2);
  std::size_t i = 0;
  // The bound includes the position just past the end, so that the end of the text is handled like
  // a line break and an unfinished last line gets its CR LF. Empty contents give a single CR LF.
  while (i <= contents.size()) {
    if (i == contents.size() || is_line_break(contents[i])) {
      out += "\r\n";
      while (i < contents.size() && is_line_break(contents[i])) ++i;
      // The index never passes the size, so this is the loop's only way out. It also keeps a final
      // break from being doubled: "a\n" becomes "a\r\n".
      if (i == contents.size()) break;
    } else {
      out += contents[i++];
    }
  }
  return out;
}

// APPEND's conditions, each saying in the log whether it lets the text through.
bool append_conditions_hold(const Append& a, std::string_view contents) {
  // The callback only writes to the log; the decision is what copy_conditions_hold returns. The
  // value is used for If_Eval alone.
  return copy_conditions_hold(a.conditions, contents, [&](const tp_copy_condition& c, bool holds, std::int32_t value) {
    if (const auto* i = std::get_if<If>(&c)) {
      if (holds)
        Util::to_log_only("May append [%10s...] to [%s] because it DOES contain [%s]\n", a.text, a.resource, i->text);
      else
        Util::to_log_only("Not appending [%10s...] to [%s] because it does NOT contain [%s]\n", a.text, a.resource,
                          i->text);
    } else if (const auto* u = std::get_if<Unless>(&c)) {
      // Here holds is true when the text was not found, the reverse of the If case.
      if (holds)
        Util::to_log_only("May append [%10s...] to [%s] because it does NOT contain [%s]\n", a.text, a.resource,
                          u->text);
      else
        Util::to_log_only("Not appending [%10s...] to [%s] because it DOES contains [%s]\n", a.text, a.resource,
                          u->text);
    } else if (std::holds_alternative<If_Eval>(c)) {
      if (holds)
        Util::to_log_only("May appending [%10s] to [%s] because condition evaluates to %ld\n", a.text, a.resource,
                          value);
      else
        Util::to_log_only("Not appending [%10s] to [%s] because condition evaluates to %ld\n", a.text, a.resource,
                          value);
    }
  });
}

// APPEND_COL's conditions, with their own messages.
bool append_col_conditions_hold(const Append_Col& a, std::string_view contents) {
  return copy_conditions_hold(a.conditions, contents, [&](const tp_copy_condition& c, bool holds, std::int32_t value) {
    if (const auto* i = std::get_if<If>(&c)) {
      if (holds)
        Util::to_log_only("May append cols to [%s] because it DOES contain [%s]\n", a.resource, i->text);
      else
        Util::to_log_only("Not appending cols to [%s] because it does NOT contain [%s]\n", a.resource, i->text);
    } else if (const auto* u = std::get_if<Unless>(&c)) {
      if (holds)
        Util::to_log_only("May append cols to [%s] because it does NOT contain [%s]\n", a.resource, u->text);
      else
        Util::to_log_only("Not appending cols to [%s] because it DOES contains [%s]\n", a.resource, u->text);
    } else if (std::holds_alternative<If_Eval>(c)) {
      if (holds)
        Util::to_log_only("May append cols to [%s] because condition evaluates to %ld\n", a.resource, value);
      else
        Util::to_log_only("Not appending cols to [%s] because condition evaluates to %ld\n", a.resource, value);
    }
  });
}

}  // namespace

void run_append(context& ctx, const Append& written) {
  Util::to_console_and_log("Appending game text ...\n");
  // The action is rebuilt with its names and text expanded, so the log and the file name show
  // final values. The conditions are passed on as written.
  Append action{Var::substitute_vars(written.resource), Var::substitute_vars(written.text), written.conditions};
  std::string contents = load_named_resource(ctx, action.resource);
  // The conditions see the contents as loaded, before line endings are changed.
  if (!append_conditions_hold(action, contents)) return;
  // The result ends in CR LF, so the appended text starts on a line of its own.
  std::string result = with_crlf_lines(contents);
  result += action.text;
  result += "\r\n";
  write_result("override/" + action.resource, result, true);
  Util::to_log_or_console("Appended text to [%s]\n", action.resource);
}

void run_append_col(context& ctx, const Append_Col& written) {
  Util::to_console_and_log("Appending game text column-wise ...\n");
  Append_Col action{Var::substitute_vars(written.resource), {}, written.conditions};
  for (const std::string& w : written.words) action.words.push_back(Var::substitute_vars(w));
  std::string contents = load_named_resource(ctx, action.resource);
  // Unlike APPEND, an empty table ends the action without a failure, before the conditions and the
  // line count are looked at.
  if (contents.empty()) {
    Util::to_log_or_console("[%s]: empty or does not exist\n", action.resource);
    return;
  }
  if (!append_col_conditions_hold(action, contents)) return;
  std::vector<std::string_view> lines = lines_of(contents);
  // One word is needed for each line that is not blank: three rows with a blank line between them
  // take three words. A mismatch fails before anything is written.
  if (lines.size() != action.words.size()) {
    Util::to_console_and_log(
        "Cannot append column-wise because there are %d lines in %s but I was only given %d things to append\n",
        lines.size(), action.resource, action.words.size());
    throw Util::Failure("cannot append column-wise to " + action.resource);
  }
  std::string result;
  // Each line gains a space, a CR LF and its word; longer words merely make the string grow.
  result.reserve(contents.size() + 4 * lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Words are matched to lines by position, the first word to the first line: "A B" with the
    // word "7" becomes "A B 7".
    result.append(lines[i]);
    result += ' ';
    result += action.words[i];
    result += "\r\n";
  }
  write_result("override/" + action.resource, result, true);
  Util::to_log_or_console("Appended text to [%s] column-wise\n", action.resource);
}

}  // namespace Tp
