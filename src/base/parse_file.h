// Whole-input parses: a file or a text parsed by a grammar in its own context,
// with the "[%s] parsed" line, or the double report and the "ERROR: parsing" line.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/output.h"
#include "base/parse_context.h"
#include "base/stats.h"

namespace Util {

template <class Grammar>
auto parse_stream_with(const std::string& name, std::size_t depth, TokenStream& ts, std::string_view label,
                       Grammar&& grammar) {
  try {
    auto result = Stats::timed(label, [&] { return grammar(ts); });
    unwind_inputs(depth);
    to_log_or_console("[%s] parsed\n", name);
    return result;
  } catch (...) {
    std::string err = error_text(std::current_exception());
    unwind_inputs(depth + 1);  // contexts a failed grammar left behind
    report_failed_parse(err);
    unwind_inputs(depth);
    to_console_and_log("ERROR: parsing [%s]: %s\n", name, err);
    throw;
  }
}

template <class Grammar>
auto parse_file_with(const std::string& file, std::string_view label, Grammar&& grammar) {
  std::size_t depth = parse_state.position_stack.size();
  TokenStream& ts = tokens_from_file(file);
  return parse_stream_with(file, depth, ts, label, std::forward<Grammar>(grammar));
}

template <class Grammar>
auto parse_text_with(const std::string& name, std::string contents, std::string_view label, Grammar&& grammar) {
  std::size_t depth = parse_state.position_stack.size();
  TokenStream& ts = tokens_from_text(name, std::move(contents));
  return parse_stream_with(name, depth, ts, label, std::forward<Grammar>(grammar));
}

}  // namespace Util
