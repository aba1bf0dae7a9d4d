// Compiling over the C library's GNU regex engine, which also reports the
// groups of a match once its span is known; the span itself is found by the
// bounded matchers of regex_program.
#include "base/regex.h"

#include <locale.h>
#include <regex.h>

#include <algorithm>
#include <bitset>
#include <climits>
#include <cstdlib>
#include <new>
#include <vector>

#include "base/error.h"
#include "base/format.h"
#include "base/regex_program.h"


namespace Regex {

namespace {

// The engine reads the thread's locale (multibyte characters, word
// characters, collation of ranges); patterns are bytes, so every compile and
// match runs in the C locale.
class C_locale_scope {
 public:
  C_locale_scope() : previous_(::uselocale(c_locale())) {}
  ~C_locale_scope() { ::uselocale(previous_); }
  C_locale_scope(const C_locale_scope&) = delete;
  C_locale_scope& operator=(const C_locale_scope&) = delete;

 private:
  static locale_t c_locale() {
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (c == static_cast<locale_t>(nullptr)) throw std::bad_alloc();
    return c;
  }
  locale_t previous_;
};

using Detail::accepted_bytes;
using Detail::Byte_set;
using Detail::fold_table;
using Detail::read_set;

// A bracket expression of the engine's syntax for exactly these bytes. The
// engine gives "[." and "[=" a meaning of their own and "^", "-" and "]" one
// by position, so those are placed where they are plain members.
std::string engine_set(const Byte_set& set) {
  auto special = [](unsigned b) { return b == ']' || b == '[' || b == '^' || b == '-'; };
  if (set.none()) return "[b-a]";  // an empty range: matches nothing
  Byte_set caret_and_minus;
  caret_and_minus.set('^');
  caret_and_minus.set('-');
  if ((set & ~caret_and_minus).none()) return set.test('-') ? (set.test('^') ? "[-^]" : "[-]") : "\\^";

  std::string out = "[";
  if (set.test(']')) out += ']';
  unsigned b = 0;
  while (b < 256) {
    if (!set.test(b) || special(b)) {
      ++b;
      continue;
    }
    unsigned end = b;
    while (end + 1 < 256 && set.test(end + 1) && !special(end + 1)) ++end;
    out += static_cast<char>(b);
    if (end - b >= 2) out += '-';
    if (end != b) out += static_cast<char>(end);
    b = end + 1;
  }
  if (set.test('[')) out += '[';
  if (set.test('^')) out += '^';
  if (set.test('-')) out += '-';
  out += ']';
  return out;
}

// The pattern as tokens in the engine's own syntax. The engine reads "\s" and
// "\S" as space classes and knows collating elements inside sets; this dialect
// has neither, so those become the plain characters and sets are rewritten.
enum class Token_kind { Atom, Assertion, Open, Close, Alternation, Operator, Other };

struct Token {
  Token_kind kind;
  std::string text;
  int weight = 0;  // assertions: 2 for a word boundary or its negation, else 1
};

Token_kind previous_kind(const std::vector<Token>& tokens) {
  return tokens.empty() ? Token_kind::Open : tokens.back().kind;
}

std::vector<Token> engine_tokens(std::string_view pat, bool folds_case) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < pat.size()) {
    char c = pat[i];
    Token_kind before = previous_kind(tokens);
    bool at_start = before == Token_kind::Open || before == Token_kind::Alternation;
    if (c == '\\') {
      if (i + 1 == pat.size()) {
        tokens.push_back({Token_kind::Other, "\\"});  // the engine reports the trailing backslash
        break;
      }
      char next = pat[i + 1];
      i += 2;
      std::string text = next == 's' || next == 'S' ? std::string(1, next) : std::string{'\\', next};
      switch (next) {
        case '(': tokens.push_back({Token_kind::Open, text}); break;
        case ')': tokens.push_back({Token_kind::Close, text}); break;
        case '|': tokens.push_back({Token_kind::Alternation, text}); break;
        case 'b':
        case 'B': tokens.push_back({Token_kind::Assertion, text, 2}); break;
        case '<':
        case '>':
        case '`':
        case '\'': tokens.push_back({Token_kind::Assertion, text, 1}); break;
        default: tokens.push_back({next >= '1' && next <= '9' ? Token_kind::Other : Token_kind::Atom, text});
      }
    } else if (c == '[') {
      Byte_set members;
      bool negated = false;
      std::size_t after = read_set(pat, i, members, negated);
      if (after == std::string_view::npos) {
        tokens.push_back({Token_kind::Other, std::string(pat.substr(i))});  // the engine reports the open set
        break;
      }
      tokens.push_back({Token_kind::Atom, engine_set(accepted_bytes(members, negated, folds_case))});
      i = after;
    } else {
      bool line_end = c == '$' && (i + 1 == pat.size() || (pat[i + 1] == '\\' && i + 2 < pat.size() &&
                                                           (pat[i + 2] == ')' || pat[i + 2] == '|')));
      // After an assertion, as at a start, the engine reads an operator as a plain byte.
      Token_kind kind = Token_kind::Atom;
      if ((c == '*' || c == '+' || c == '?') && !at_start && before != Token_kind::Assertion)
        kind = Token_kind::Operator;
      if ((c == '^' && at_start) || line_end) kind = Token_kind::Assertion;
      tokens.push_back({kind, std::string(1, c), kind == Token_kind::Assertion ? 1 : 0});
      ++i;
    }
  }
  return tokens;
}

// The engine builds the closure of every run of steps that match the empty
// text: its cost grows with the square of the operators and groups, and
// exponentially with the zero-width assertions in such runs, the more so
// inside repeated groups. An assertion next to a character that must be
// matched starts no such run. Patterns beyond these bounds, far beyond real
// ones, are refused instead of exhausting time or memory.
constexpr int max_groups = 255;
constexpr int max_operators = 1024;
constexpr long long max_assertion_weight = 8;
constexpr int max_repeated_groups_with_assertions = 8;
constexpr int max_operators_with_assertions = 128;

// The engine compiles "X+" as "XX*", a second copy of X's tree, so stacked
// and nested "+" double the tree each time. The size of the tree it would
// build, in tokens, capped at the cap.
constexpr long long max_expanded_size = 1 << 16;

long long expanded_size(const std::vector<Token>& tokens) {
  struct Frame {
    long long size = 0;
    long long last = 0;  // the item an operator applies to
  };
  auto capped = [](long long v) { return std::min(v, max_expanded_size + 1); };
  std::vector<Frame> frames(1);
  auto add_item = [&](long long size) {
    frames.back().size = capped(frames.back().size + size);
    frames.back().last = size;
  };
  for (const Token& t : tokens) {
    switch (t.kind) {
      case Token_kind::Open: frames.emplace_back(); break;
      case Token_kind::Close:
        if (frames.size() > 1) {
          long long group = frames.back().size + 1;
          frames.pop_back();
          add_item(capped(group));
        }
        break;
      case Token_kind::Operator: {
        Frame& f = frames.back();
        long long copy = t.text == "+" ? f.last : 0;
        f.size = capped(f.size + copy + 1);
        f.last = capped(f.last + copy + 1);
        break;
      }
      case Token_kind::Alternation:
        add_item(1);
        frames.back().last = 0;
        break;
      default: add_item(1);
    }
  }
  long long total = 0;
  for (const Frame& f : frames) total = capped(total + f.size);
  return total;
}

void check_engine_cost(const std::vector<Token>& tokens) {
  if (expanded_size(tokens) > max_expanded_size) throw Util::Failure("Regular expression too big");
  auto is = [&](std::size_t k, Token_kind kind) { return k < tokens.size() && tokens[k].kind == kind; };
  int groups = 0, operators = 0, repeated_groups = 0;
  std::vector<long long> open_weights;  // assertion weight inside each open group
  long long total = 0;
  auto add = [&](long long w) {
    long long& into = open_weights.empty() ? total : open_weights.back();
    into = std::min(into + w, 1LL << 40);
  };
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    switch (tokens[k].kind) {
      case Token_kind::Open:
        ++groups;
        open_weights.push_back(0);
        break;
      case Token_kind::Close: {
        if (open_weights.empty()) break;  // the engine reports it
        long long w = open_weights.back();
        open_weights.pop_back();
        if (is(k + 1, Token_kind::Operator)) {
          ++repeated_groups;
          w *= 4;
        }
        add(w);
        break;
      }
      case Token_kind::Operator:
      case Token_kind::Alternation: ++operators; break;
      case Token_kind::Assertion: {
        bool closed_before = k > 0 && is(k - 1, Token_kind::Atom);
        bool closed_after = is(k + 1, Token_kind::Atom) && !is(k + 2, Token_kind::Operator);
        if (!closed_before && !closed_after) add(tokens[k].weight);
        break;
      }
      default: break;
    }
  }
  for (long long w : open_weights) add(w);
  bool too_big = groups > max_groups || operators > max_operators;
  if (total > 0)
    too_big = too_big || total > max_assertion_weight || repeated_groups > max_repeated_groups_with_assertions ||
              operators > max_operators_with_assertions;
  if (too_big) throw Util::Failure("Regular expression too big");
}

// Stacked operators mean what one of them does: "**" is "*", "++" is "+",
// "??" is "?" and any mix is "*". The engine nests a loop for each, at a cost
// growing faster than the square of the run and far faster beside an
// assertion, so it is given the one.
std::vector<Token> merged_operators(std::vector<Token> tokens) {
  std::vector<Token> out;
  out.reserve(tokens.size());
  for (Token& t : tokens) {
    if (t.kind == Token_kind::Operator && previous_kind(out) == Token_kind::Operator) {
      if (out.back().text != t.text) out.back().text = "*";
      continue;
    }
    out.push_back(std::move(t));
  }
  return out;
}

std::string to_engine_syntax(std::string_view pat, bool folds_case) {
  std::vector<Token> tokens = engine_tokens(pat, folds_case);
  check_engine_cost(tokens);
  tokens = merged_operators(std::move(tokens));
  std::string out;
  out.reserve(pat.size() + 8);
  for (const Token& t : tokens) out += t.text;
  return out;
}

}  // namespace

struct Pattern::Engine {
  std::string source;  // for messages
  Detail::Program program;
  re_pattern_buffer buffer{};
  std::array<char, 256> fastmap{};
  re_registers registers{};

  Engine() = default;
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  ~Engine() {
    // The fastmap and the translate table are not the engine's to free.
    buffer.fastmap = nullptr;
    buffer.translate = nullptr;
    ::regfree(&buffer);
    std::free(registers.start);
    std::free(registers.end);
  }
};

Pattern::Pattern(std::unique_ptr<Engine> engine, bool folds_case)
    : engine_(std::move(engine)), folds_case_(folds_case) {
  starts_.fill(-1);
  ends_.fill(-1);
}

Pattern::Pattern(Pattern&&) noexcept = default;
Pattern& Pattern::operator=(Pattern&&) noexcept = default;
Pattern::~Pattern() = default;

Pattern compile_with(std::string_view pattern, bool folds_case) {
  std::string engine_pattern = to_engine_syntax(pattern, folds_case);
  auto engine = std::make_unique<Pattern::Engine>();
  engine->buffer.fastmap = engine->fastmap.data();
  // The engine only reads the table (and leaves it alone when freeing).
  if (folds_case) engine->buffer.translate = const_cast<unsigned char*>(fold_table());
  C_locale_scope c_locale;
  re_syntax_options = RE_SYNTAX_EMACS;
  const char* error = ::re_compile_pattern(engine_pattern.data(), engine_pattern.size(), &engine->buffer);
  if (error) throw Util::Failure(error);
  engine->buffer.newline_anchor = 1;
  engine->source = std::string(pattern);
  engine->program = Detail::compile_program(pattern, folds_case ? fold_table() : nullptr);
  return Pattern(std::move(engine), folds_case);
}

Pattern compile(std::string_view pattern) { return compile_with(pattern, false); }
Pattern compile_case_fold(std::string_view pattern) { return compile_with(pattern, true); }

std::string quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char c : text) {
    if (std::string_view("$^\\.*+?[]").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

Pattern compile_literal(std::string_view text) { return compile(quote(text)); }
Pattern compile_literal_case_fold(std::string_view text) { return compile_case_fold(quote(text)); }

namespace {

// A match with back references may need a time exponential in the text: it
// stops after this many steps or pending choices, a fraction of a second.
constexpr long long backtrack_budget = 20'000'000;
constexpr std::size_t backtrack_stack_limit = 1'000'000;
// The engine's pass for the groups costs about the span's length times the
// pattern's size: beyond this it would take more than a second or two.
constexpr long long max_group_work = 16'000'000;

}  // namespace

// A match anchored at pos, or a search from pos over range further starts
// (negative: backwards). Gives the start, or -1.
long long Pattern::run(std::string_view text, long long pos, long long range, bool anchored) {
  if (text.size() > static_cast<std::size_t>(INT_MAX))
    throw Util::Failure("text too long for a regular-expression search");
  const Detail::Program& program = engine_->program;
  if (program.has_backrefs) return run_backtracking(text, pos, anchored ? pos : pos + range);
  auto p = static_cast<std::size_t>(pos);
  std::optional<Detail::Span> span;
  if (anchored) {
    if (auto end = Detail::longest_at(program, text, p)) span = Detail::Span{p, *end};
  } else if (range >= 0) {
    span = Detail::first_match(program, text, p, static_cast<std::size_t>(pos + range));
  } else if (auto start = Detail::last_start(program, text, p)) {
    if (static_cast<long long>(*start) >= pos + range)
      span = Detail::Span{*start, *Detail::longest_at(program, text, *start)};
  }
  if (!span) return -1;
  starts_.fill(-1);
  ends_.fill(-1);
  starts_[0] = static_cast<long long>(span->start);
  ends_[0] = static_cast<long long>(span->end);
  if (engine_->buffer.re_nsub > 0) record_groups(text, *span);
  return starts_[0];
}

// The engine matches once more where the span is known, for the groups only:
// anchored there and stopping at its end, it does so in time linear in the span.
void Pattern::record_groups(std::string_view text, const Detail::Span& span) {
  auto length = static_cast<long long>(span.end - span.start);
  if (length * static_cast<long long>(engine_->program.steps.size()) > max_group_work)
    throw Util::Failure(Util::format("regular expression [%s] is too costly to match: its groups span %d bytes",
                                     engine_->source, length));
  const char* data = text.data() ? text.data() : "";
  re_registers& regs = engine_->registers;
  regoff_t result;
  {
    C_locale_scope c_locale;
    result = ::re_match_2(&engine_->buffer, nullptr, 0, data, static_cast<regoff_t>(text.size()),
                          static_cast<regoff_t>(span.start), &regs, static_cast<regoff_t>(span.end));
  }
  if (result == -2) throw std::bad_alloc();  // the engine's only internal failure
  if (result < 0) return;
  std::size_t recorded = std::min<std::size_t>(regs.num_regs, engine_->buffer.re_nsub + 1);
  for (std::size_t n = 1; n < static_cast<std::size_t>(groups); ++n) {
    bool took_part = n < recorded && regs.start[n] >= 0;
    starts_[n] = took_part ? regs.start[n] : -1;
    ends_[n] = took_part ? regs.end[n] : -1;
  }
}

long long Pattern::run_backtracking(std::string_view text, long long first, long long last) {
  std::optional<Detail::Backtrack_result> found;
  try {
    found = Detail::backtrack(engine_->program, text, first, last, backtrack_budget, backtrack_stack_limit);
  } catch (const Detail::Step_limit&) {
    throw Util::Failure(
        Util::format("regular expression [%s] is too costly to match: it holds back references", engine_->source));
  }
  if (!found) return -1;
  for (std::size_t n = 0; n < static_cast<std::size_t>(groups); ++n) {
    bool known = 2 * n + 1 < found->slots.size() && found->slots[2 * n] >= 0 && found->slots[2 * n + 1] >= 0;
    starts_[n] = known ? found->slots[2 * n] : -1;
    ends_[n] = known ? found->slots[2 * n + 1] : -1;
  }
  return starts_[0];
}

namespace {
void check_position(std::string_view text, long long pos, const char* who) {
  if (pos < 0 || pos > static_cast<long long>(text.size())) throw Util::Invalid_argument(who);
}
}  // namespace

bool Pattern::match_at(std::string_view text, long long pos) {
  check_position(text, pos, "Str.string_match");
  return run(text, pos, 0, true) >= 0;
}

std::optional<std::size_t> Pattern::find_forward(std::string_view text, long long pos) {
  check_position(text, pos, "Str.search_forward");
  long long at = run(text, pos, static_cast<long long>(text.size()) - pos, false);
  if (at < 0) return std::nullopt;
  return static_cast<std::size_t>(at);
}

std::size_t Pattern::search_forward(std::string_view text, long long pos) {
  auto at = find_forward(text, pos);
  if (!at) throw Util::Not_found();
  return *at;
}

std::size_t Pattern::search_backward(std::string_view text, long long pos) {
  check_position(text, pos, "Str.search_backward");
  long long at = run(text, pos, -pos, false);
  if (at < 0) throw Util::Not_found();
  return static_cast<std::size_t>(at);
}

void Pattern::check_group(int n, const char* who) const {
  if (n < 0 || n >= groups) throw Util::Invalid_argument(who);
  if (starts_[n] < 0) throw Util::Not_found();
}

std::optional<std::string_view> Pattern::group_view(int n, std::string_view text) const {
  if (n < 0 || n >= groups) throw Util::Invalid_argument("Str.matched_group");
  if (starts_[n] < 0) return std::nullopt;
  if (ends_[n] > static_cast<long long>(text.size())) throw Util::Invalid_argument("Str.matched_group");
  return text.substr(static_cast<std::size_t>(starts_[n]), static_cast<std::size_t>(ends_[n] - starts_[n]));
}

std::string Pattern::group_text(int n, std::string_view text) const {
  auto view = group_view(n, text);
  if (!view) throw Util::Not_found();
  return std::string(*view);
}

std::string Pattern::matched_text(std::string_view text) const { return group_text(0, text); }

std::size_t Pattern::group_start(int n) const {
  check_group(n, "Str.group_beginning");
  return static_cast<std::size_t>(starts_[n]);
}

std::size_t Pattern::group_end(int n) const {
  check_group(n, "Str.group_end");
  return static_cast<std::size_t>(ends_[n]);
}

std::size_t Pattern::match_start() const { return group_start(0); }
std::size_t Pattern::match_end() const { return group_end(0); }

}  // namespace Regex
