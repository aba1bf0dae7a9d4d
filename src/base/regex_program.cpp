// Patterns compiled into steps; the simulation of all paths and the bounded backtracking.
#include "base/regex_program.h"

#include <array>
#include <optional>
#include <string>

#include "base/error.h"

namespace Regex::Detail {

// Patterns are parsed into a tree, flattened into numbered steps and then matched by running those
// steps over the text. compile_program drives the first half: the Parser fills the program's byte
// sets and counts its groups and loops, the Emitter writes steps that refer to them by index, and
// the bytes that can start a match are worked out last. Without back references the Simulation
// carries all paths forward together, one text byte at a time, for first_match, longest_at and
// last_start. A program with back references must go to backtrack, since the simulation throws on
// such a step. Both ways prefer the longest match at the chosen start.
const unsigned char* fold_table() {
  static const std::array<unsigned char, 256> table = [] {
    std::array<unsigned char, 256> t{};
    for (int b = 0; b < 256; ++b) {
      // Bytes are taken as Latin-1: 65 becomes 97 and 192 becomes 224, while 215 is the
      // multiplication sign and has no lower case. The highest result is 222 + 32 = 254, so it
      // fits a byte, and folding a folded byte changes nothing.
      bool capital = (b >= 'A' && b <= 'Z') || (b >= 192 && b <= 222 && b != 215);
      t[b] = static_cast<unsigned char>(capital ? b + 32 : b);
    }
    return t;
  }();
  return table.data();
}

// Expects pat[open] to be the "[" and gives the index just past the closing "]", or npos when the
// set is never closed. The members are the bytes as listed, even for a negated set; accepted_bytes
// applies the negation and the folding.
std::size_t read_set(std::string_view pat, std::size_t open, Byte_set& members, bool& negated) {
  std::size_t i = open + 1;
  negated = i < pat.size() && pat[i] == '^';
  if (negated) ++i;
  bool first = true;
  while (i < pat.size()) {
    auto lo = static_cast<unsigned char>(pat[i]);
    // A "]" right after "[" or "[^" is a member, so "[]a]" holds "]" and "a" and the result is 4.
    if (lo == ']' && !first) return i + 1;
    first = false;
    ++i;
    // A "-" makes a range only with a byte other than "]" after it: "[a-]" holds "a" and "-". A
    // reversed range such as "[z-a]" is read past but adds no member.
    if (i + 1 < pat.size() && pat[i] == '-' && pat[i + 1] != ']') {
      auto hi = static_cast<unsigned char>(pat[i + 1]);
      for (unsigned b = lo; b <= hi; ++b) members.set(b);
      i += 2;
    } else {
      members.set(lo);
    }
  }
  return std::string_view::npos;
}

// With folding the result is in terms of folded bytes, so it may only be tested against a byte
// that went through the fold table, or be widened by text_bytes first.
Byte_set accepted_bytes(const Byte_set& members, bool negated, bool folds_case) {
  if (!folds_case) return negated ? ~members : members;
  const unsigned char* fold = fold_table();
  Byte_set folded;
  for (unsigned b = 0; b < 256; ++b)
    if (members.test(b)) folded.set(fold[b]);
  if (!negated) return folded;
  // The complement is taken among bytes that fold to themselves. For "[^A]" the folded members are
  // "a", so "a" is left out as a member and "A" because it is not its own fold.
  Byte_set out;
  for (unsigned b = 0; b < 256; ++b)
    if (fold[b] == b && !folded.test(b)) out.set(b);
  return out;
}

namespace {

// ASCII only: bytes from 128 up never count as word characters, even those the fold table treats
// as letters.
bool is_word(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// ---------------------------------------------------------------------------
// The pattern as a tree

struct Node {
  enum class Kind { Empty, Byte, Assert, Backref, Group, Concat, Alternation, Star, Plus, Optional } kind;
  // Star and Plus keep their loop number here, which later picks the entry in the backtracker's
  // loops_.
  int value = 0;  // Byte: set; Backref and Group: group number
  Assertion assertion = Assertion::Line_start;
  std::vector<Node> children;
};

Node leaf(Node::Kind kind, int value = 0) { return Node{kind, value, Assertion::Line_start, {}}; }

// A recursive descent in which all the methods share the cursor i_. Sets, counts and the back
// reference flag go straight into the program while the tree is built, so a Parser serves for one
// pattern and one fresh program. Nested groups recurse through alternation, branch, atom and
// escape.
class Parser {
 public:
  Parser(std::string_view pat, const unsigned char* fold, Program& program)
      : pat_(pat), fold_(fold), program_(program) {}

  Node whole() {
    Node n = alternation();
    // The top alternation stops early only at a "\)" that no open group has claimed: for "a\)" the
    // cursor is left at 1 of 3.
    if (i_ != pat_.size()) throw Util::Failure("Unmatched ) or \\)");
    return n;
  }

 private:
  bool at_pair(char c) const { return i_ + 1 < pat_.size() && pat_[i_] == '\\' && pat_[i_ + 1] == c; }

  // alternation: branch ("\|" branch)*
  Node alternation() {
    Node alt{Node::Kind::Alternation, 0, Assertion::Line_start, {}};
    alt.children.push_back(branch());
    while (at_pair('|')) {
      i_ += 2;
      alt.children.push_back(branch());
    }
    if (alt.children.size() == 1) return std::move(alt.children.front());
    return alt;
  }

  // branch: piece*, up to "\|", "\)" or the end; at its start "^" is an
  // anchor and "*", "+", "?" are ordinary, as they are after any anchor.
  Node branch() {
    // An empty branch stays a Concat without children and emits no steps, so "a\|" also matches
    // the empty text.
    Node seq{Node::Kind::Concat, 0, Assertion::Line_start, {}};
    bool at_start = true;
    while (i_ < pat_.size() && !at_pair('|') && !at_pair(')')) {
      // An operator after an anchor is read as an ordinary byte by the next atom.
      bool anchor = false;
      Node atom = this->atom(at_start, anchor);
      // The flag starts afresh for each atom, so only the operator directly after an anchor is
      // plain: in "^**" the first "*" is a byte and the second repeats it.
      if (!anchor) atom = repeated(std::move(atom));
      seq.children.push_back(std::move(atom));
      at_start = false;
    }
    return seq;
  }

  // piece: atom ("*" | "+" | "?")*
  Node repeated(Node atom) {
    // Each further operator wraps what was built so far: "a+*" is a Star around a Plus, and the
    // two have loop numbers of their own.
    while (i_ < pat_.size() && (pat_[i_] == '*' || pat_[i_] == '+' || pat_[i_] == '?')) {
      Node::Kind kind = pat_[i_] == '*' ? Node::Kind::Star : pat_[i_] == '+' ? Node::Kind::Plus : Node::Kind::Optional;
      ++i_;
      Node wrapped{kind, 0, Assertion::Line_start, {}};
      // An Optional body runs at most once and cannot go round without consuming, so it needs no
      // loop number.
      if (kind != Node::Kind::Optional) wrapped.value = program_.loops++;
      wrapped.children.push_back(std::move(atom));
      atom = std::move(wrapped);
    }
    return atom;
  }

  Node assertion(Assertion a, bool& anchor) {
    anchor = true;
    Node n = leaf(Node::Kind::Assert);
    n.assertion = a;
    return n;
  }

  // atom: "\(" alternation "\)" | set | "." | escape | anchor | byte
  Node atom(bool at_start, bool& anchor) {
    char c = pat_[i_];
    if (c == '\\') return escape(anchor);
    if (c == '[') {
      Byte_set members;
      bool negated = false;
      std::size_t after = read_set(pat_, i_, members, negated);
      if (after == std::string_view::npos) throw Util::Failure("Unmatched [, [^, [:, [., or [=");
      i_ = after;
      // accepted_bytes answers in folded bytes and text_bytes turns that into raw text bytes, so
      // the matchers test the text as it stands. With folding, "[^a]" ends up refusing both "a"
      // and "A".
      return byte_node(text_bytes(accepted_bytes(members, negated, fold_ != nullptr)));
    }
    ++i_;
    if (c == '.') return byte_node(~Byte_set().set('\n'));
    if (c == '^' && at_start) return assertion(Assertion::Line_start, anchor);
    // The cursor is already past the "$", so the tests look at what follows it; in "a$b" the "$"
    // is an ordinary byte.
    bool line_end = c == '$' && (i_ == pat_.size() || at_pair(')') || at_pair('|'));
    if (line_end) return assertion(Assertion::Line_end, anchor);
    return literal(static_cast<unsigned char>(c));
  }

  Node escape(bool& anchor) {
    if (i_ + 1 >= pat_.size()) throw Util::Failure("Trailing backslash");
    char next = pat_[i_ + 1];
    i_ += 2;
    switch (next) {
      case '(': {
        // The number is taken before the inside is parsed, so groups count by their opening: in
        // "\(a\(b\)\)" the outer is 1 and the inner 2.
        int n = ++program_.groups;
        Node g = leaf(Node::Kind::Group, n);
        g.children.push_back(alternation());
        if (!at_pair(')')) throw Util::Failure("Unmatched ( or \\(");
        i_ += 2;
        return g;
      }
      case 'w':
      case 'W': {
        Byte_set words;
        for (unsigned b = 0; b < 256; ++b)
          if (is_word(static_cast<unsigned char>(b))) words.set(b);
        // The complement takes in the newline too, unlike ".".
        return byte_node(next == 'w' ? words : ~words);
      }
      case '<': return assertion(Assertion::Word_start, anchor);
      case '>': return assertion(Assertion::Word_end, anchor);
      case 'b': return assertion(Assertion::Boundary, anchor);
      case 'B': return assertion(Assertion::Not_boundary, anchor);
      case '`': return assertion(Assertion::Text_start, anchor);
      case '\'': return assertion(Assertion::Text_end, anchor);
      default: break;
    }
    // The number is not compared with the groups here, as later ones may still open; a reference
    // to a group the pattern lacks fails when it is run. "\0" is the plain byte "0".
    if (next >= '1' && next <= '9') {
      program_.has_backrefs = true;
      return leaf(Node::Kind::Backref, next - '0');
    }
    return literal(static_cast<unsigned char>(next));
  }

  // Folding maps the text byte before the test: a set of folded bytes accepts
  // every text byte that folds into it.
  Byte_set text_bytes(const Byte_set& folded) const {
    if (!fold_) return folded;
    Byte_set out;
    for (unsigned b = 0; b < 256; ++b)
      if (folded.test(fold_[b])) out.set(b);
    return out;
  }

  // The steps of a long literal pattern share one set per byte.
  Node literal(unsigned char c) {
    // The cache is keyed by the byte as written, so with folding "a" and "A" get two equal sets.
    int& known = literal_sets_[c];
    if (known < 0) {
      Byte_set one;
      one.set(fold_ ? fold_[c] : c);
      known = byte_node(text_bytes(one)).value;
    }
    return leaf(Node::Kind::Byte, known);
  }

  // Nodes hold an index and not a pointer, because the vector may move its sets as it grows.
  Node byte_node(const Byte_set& set) {
    program_.sets.push_back(set);
    return leaf(Node::Kind::Byte, static_cast<int>(program_.sets.size() - 1));
  }

  std::string_view pat_;
  const unsigned char* fold_;
  Program& program_;
  std::size_t i_ = 0;
  std::array<int, 256> literal_sets_ = make_unknown();

  static std::array<int, 256> make_unknown() {
    std::array<int, 256> a{};
    a.fill(-1);
    return a;
  }
};

// ---------------------------------------------------------------------------
// The tree as steps

class Emitter {
 public:
  explicit Emitter(Program& program) : steps_(program.steps) {}

  void emit(const Node& n) {
    switch (n.kind) {
      case Node::Kind::Empty: break;
      case Node::Kind::Byte: add({Op::Byte, n.value}); break;
      case Node::Kind::Assert: add({Op::Assert, 0, 0, n.assertion}); break;
      case Node::Kind::Backref: add({Op::Backref, n.value}); break;
      case Node::Kind::Group:
        // Group n owns slots 2n and 2n + 1 for its start and end, so group 3 writes 6 and 7.
        add({Op::Save, 2 * n.value});
        emit(n.children.front());
        add({Op::Save, 2 * n.value + 1});
        break;
      case Node::Kind::Concat:
        for (const Node& c : n.children) emit(c);
        break;
      case Node::Kind::Alternation: alternation(n); break;
      case Node::Kind::Star: star(n); break;
      case Node::Kind::Plus: plus(n); break;
      case Node::Kind::Optional: {
        // In a Split, arg is the way tried first and alt the second: here the body comes before
        // skipping it.
        int split = add({Op::Split});
        steps_[split].arg = here();
        emit(n.children.front());
        steps_[split].alt = here();
        break;
      }
    }
  }

 private:
  int here() const { return static_cast<int>(steps_.size()); }
  int add(Step s) {
    steps_.push_back(s);
    return here() - 1;
  }

  // Counted from its own first step, "a\|b" becomes 0 Split to 1 or 3, 1 Byte a, 2 Jump to 4, 3
  // Byte b. The last branch needs no jump, as it runs on into step 4 by itself.
  void alternation(const Node& n) {
    std::vector<int> jumps;
    for (std::size_t k = 0; k + 1 < n.children.size(); ++k) {
      int split = add({Op::Split});
      steps_[split].arg = here();
      emit(n.children[k]);
      jumps.push_back(add({Op::Jump}));
      steps_[split].alt = here();
    }
    emit(n.children.back());
    for (int j : jumps) steps_[j].arg = here();
  }

  // A round that consumed nothing ends the loop: it would repeat forever.
  void star(const Node& n) {
    // For "a*" this gives 0 Split to 1 or 5, 1 Loop_enter, 2 Byte, 3 Loop_again with exit 5, 4
    // Jump to 0. Loop_enter notes where the round began and Loop_again compares.
    int split = add({Op::Split});
    steps_[split].arg = here();
    add({Op::Loop_enter, n.value});
    emit(n.children.front());
    int again = add({Op::Loop_again, n.value});
    add({Op::Jump, split});
    steps_[split].alt = here();
    steps_[again].alt = here();
  }

  void plus(const Node& n) {
    // The body is emitted once and repeated by a Split back to it: "a+" is 0 Loop_enter, 1 Byte, 2
    // Loop_again with exit 4, 3 Split to 0 or 4.
    int body = add({Op::Loop_enter, n.value});
    emit(n.children.front());
    int again = add({Op::Loop_again, n.value});
    int split = add({Op::Split, body});
    steps_[split].alt = here();
    steps_[again].alt = here();
  }

  std::vector<Step>& steps_;
};

bool holds(Assertion a, std::string_view text, std::size_t pos) {
  // Both ends of the text count as non-word, which also keeps the reads in range. In "ab cd" at 2,
  // before is true and after false, so Word_end and Boundary hold; in an empty text only
  // Not_boundary holds of the four word tests.
  bool before = pos > 0 && is_word(static_cast<unsigned char>(text[pos - 1]));
  bool after = pos < text.size() && is_word(static_cast<unsigned char>(text[pos]));
  switch (a) {
    case Assertion::Line_start: return pos == 0 || text[pos - 1] == '\n';
    case Assertion::Line_end: return pos == text.size() || text[pos] == '\n';
    case Assertion::Text_start: return pos == 0;
    case Assertion::Text_end: return pos == text.size();
    case Assertion::Word_start: return after && !before;
    case Assertion::Word_end: return before && !after;
    case Assertion::Boundary: return before != after;
    case Assertion::Not_boundary: return before == after;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Every path at once. A thread is a step and the start of its match; of two
// threads at one step only the one that is ahead by the matcher's preference
// goes on, since both can end in exactly the same ways. Each position costs
// at most one visit of every step.

struct Thread {
  int pc;
  std::size_t start;
};

class Simulation {
 public:
  Simulation(const Program& p, std::string_view text) : p_(p), text_(text), seen_(p.steps.size(), 0) {}

  // Follows the steps that consume nothing from each thread, in order, at pos;
  // collects the threads waiting for a byte and reports each match reached.
  template <class On_match>
  void closure(const std::vector<Thread>& threads, std::size_t pos, std::vector<Thread>& waiting, On_match on_match) {
    // A new number makes all the marks in seen_ stale at once, instead of clearing them at each
    // position. It starts at 1 because the marks start at 0.
    ++generation_;
    waiting.clear();
    // The order of the threads is the preference: the first to reach a step claims it, and its
    // start is the one carried on.
    for (const Thread& t : threads) {
      stack_.push_back(t.pc);
      while (!stack_.empty()) {
        int pc = stack_.back();
        stack_.pop_back();
        // This also ends cycles of steps that consume nothing, as in "\(a*\)*".
        if (seen_[pc] == generation_) continue;
        seen_[pc] = generation_;
        const Step& s = p_.steps[pc];
        switch (s.op) {
          case Op::Byte: waiting.push_back({pc, t.start}); break;
          case Op::Match: on_match(t.start); break;
          case Op::Split:
          case Op::Loop_again:
            // The alternative is pushed first so that the preferred way is popped first. Threads
            // do not remember where a round began, so Loop_again goes both ways; that adds no
            // match, as the Split it leads back to has the same exit.
            stack_.push_back(s.alt);
            stack_.push_back(s.op == Op::Split ? s.arg : pc + 1);
            break;
          case Op::Jump: stack_.push_back(s.arg); break;
          // Threads carry only the start of the match, so group positions are dropped here.
          case Op::Save:
          case Op::Loop_enter: stack_.push_back(pc + 1); break;
          case Op::Assert:
            if (holds(s.assertion, text_, pos)) stack_.push_back(pc + 1);
            break;
          case Op::Backref: throw Util::Failure("back reference in a simulated pattern");
        }
      }
    }
  }

  // The threads after the byte at pos.
  void advance(const std::vector<Thread>& waiting, std::size_t pos, std::vector<Thread>& next) const {
    // The order of the waiting threads is kept, and with it their preference. At the end of the
    // text no thread survives.
    next.clear();
    if (pos >= text_.size()) return;
    auto byte = static_cast<unsigned char>(text_[pos]);
    for (const Thread& t : waiting)
      if (p_.sets[static_cast<std::size_t>(p_.steps[t.pc].arg)].test(byte)) next.push_back({t.pc + 1, t.start});
  }

 private:
  const Program& p_;
  std::string_view text_;
  std::vector<unsigned> seen_;
  unsigned generation_ = 0;
  std::vector<int> stack_;
};

}  // namespace

namespace {

// The union of the Byte steps reachable from the start without consuming
// anything, or nothing when a Match, an anchor or a back reference is reachable.
std::optional<Byte_set> first_bytes(const Program& p) {
  // "a*b" gives "a" and "b", while "a*" can reach Match at once and so gives nothing, which makes
  // first_match try every start.
  Byte_set out;
  std::vector<bool> seen(p.steps.size(), false);
  std::vector<int> stack{0};
  while (!stack.empty()) {
    int pc = stack.back();
    stack.pop_back();
    if (seen[static_cast<std::size_t>(pc)]) continue;
    seen[static_cast<std::size_t>(pc)] = true;
    const Step& s = p.steps[static_cast<std::size_t>(pc)];
    switch (s.op) {
      case Op::Byte: out |= p.sets[static_cast<std::size_t>(s.arg)]; break;
      case Op::Split:
      case Op::Loop_again:
        stack.push_back(s.alt);
        stack.push_back(s.op == Op::Split ? s.arg : pc + 1);
        break;
      case Op::Jump: stack.push_back(s.arg); break;
      case Op::Save:
      case Op::Loop_enter: stack.push_back(pc + 1); break;
      case Op::Assert:
      case Op::Backref:
      case Op::Match: return std::nullopt;
    }
  }
  return out;
}

// The first position from `from` whose byte can start a match, or npos.
std::size_t next_candidate(const Byte_set& first, std::string_view text, std::size_t from) {
  // With a single possible byte the library's own search does the scan.
  if (first.count() == 1) {
    unsigned only = 0;
    while (!first.test(only)) ++only;
    std::size_t at = text.find(static_cast<char>(only), from);
    return at;
  }
  for (std::size_t pos = from; pos < text.size(); ++pos)
    if (first.test(static_cast<unsigned char>(text[pos]))) return pos;
  return std::string_view::npos;
}

}  // namespace

Program compile_program(std::string_view pattern, const unsigned char* fold) {
  Program program;
  program.fold = fold;
  Node tree = Parser(pattern, fold, program).whole();
  // The whole pattern is wrapped as group 0, so slots 0 and 1 hold the span of the match.
  Node whole = leaf(Node::Kind::Group, 0);
  whole.children.push_back(std::move(tree));
  Emitter(program).emit(whole);
  // Match has to be in place before first_bytes walks the steps, since the last Save goes on to
  // the step after it.
  program.steps.push_back({Op::Match});
  program.first_bytes = first_bytes(program);
  return program;
}

// Finds the leftmost start within from to last_start, both included, and the longest end for it.
std::optional<Span> first_match(const Program& p, std::string_view text, std::size_t from, std::size_t last_start) {
  Simulation sim(p, text);
  std::vector<Thread> threads, waiting;
  std::optional<Span> best;
  // With no thread alive, the next start worth trying is the next byte a match can start with.
  auto skip = [&](std::size_t pos) {
    if (!p.first_bytes) return pos;
    std::size_t next = next_candidate(*p.first_bytes, text, pos);
    // One past the end is a position the loop below does not enter.
    return next == std::string_view::npos ? text.size() + 1 : next;
  };
  from = skip(from);
  if (from <= last_start) threads.push_back({0, from});
  // The position after the last byte is visited too, as a match may end there or be empty.
  for (std::size_t pos = from; pos <= text.size(); ++pos) {
    bool new_start = false;
    sim.closure(threads, pos, waiting, [&](std::size_t start) {
      // A later start can finish first: with "abcd\|bc" on "abcd", the span 1 to 3 is found at 3
      // and then gives way to 0 to 4. For an equal start only a longer end counts.
      new_start = new_start || !best || start < best->start;
      if (!best || start < best->start)
        best = Span{start, pos};
      else if (start == best->start && pos > best->end)
        best->end = pos;
    });
    // Threads that started after the match found can no longer win.
    if (new_start) std::erase_if(waiting, [&](const Thread& t) { return t.start > best->start; });
    sim.advance(waiting, pos, threads);
    // One is taken off because the next line and the loop's own increment both add it back.
    if (!best && threads.empty()) pos = skip(pos + 1) - 1;
    // New starts join at the back, behind all older ones, which is what makes the leftmost win.
    // After a match none is added.
    if (!best && pos + 1 <= last_start && pos + 1 <= text.size()) threads.push_back({0, pos + 1});
    if (threads.empty() && (best || pos + 1 > last_start)) break;
  }
  return best;
}

std::optional<std::size_t> longest_at(const Program& p, std::string_view text, std::size_t start) {
  // With from and last_start equal, no other start can be tried.
  auto span = first_match(p, text, start, start);
  if (!span) return std::nullopt;
  return span->end;
}

// Reads the text forwards from 0, so the cost depends on the text and not on the distance from
// up_to. Only the start is found; the caller gets the end from longest_at.
std::optional<std::size_t> last_start(const Program& p, std::string_view text, std::size_t up_to) {
  Simulation sim(p, text);
  std::vector<Thread> threads{{0, 0}}, waiting, next;
  std::optional<std::size_t> best;
  for (std::size_t pos = 0; pos <= text.size(); ++pos) {
    // Here the later start is ahead: the newest thread comes first.
    bool new_start = false;
    sim.closure(threads, pos, waiting, [&](std::size_t start) {
      new_start = new_start || !best || start > *best;
      // For "ab" in "abab" with up_to 3, start 0 is found at 2 and replaced by start 2 at 4.
      if (!best || start > *best) best = start;
    });
    // No start beyond up_to is ever added, so this one cannot be beaten.
    if (best && *best == up_to) break;
    // Threads with the same start go as well, since a longer end would not change the answer.
    if (new_start) std::erase_if(waiting, [&](const Thread& t) { return t.start <= *best; });
    sim.advance(waiting, pos, next);
    threads.clear();
    // The new start goes in before the survivors, the reverse of first_match, so that the later
    // start claims a shared step.
    if (pos + 1 <= up_to && pos + 1 <= text.size()) threads.push_back({0, pos + 1});
    threads.insert(threads.end(), next.begin(), next.end());
    if (threads.empty()) break;
  }
  return best;
}

// ---------------------------------------------------------------------------
// Backtracking with a budget

namespace {

// A depth-first search whose stack mixes choices still to try with old values to put back. The
// budget is not renewed in longest_at, so all the starts of one search draw on the same amount.
class Backtracker {
 public:
  Backtracker(const Program& p, std::string_view text, long long budget, std::size_t stack_limit)
      : p_(p), text_(text), budget_(budget), stack_limit_(stack_limit) {}

  std::optional<Backtrack_result> longest_at(std::size_t start) {
    // Two slots for each group and for the whole match, so 6 for two groups; -1 means not set.
    slots_.assign(static_cast<std::size_t>(2 * (p_.groups + 1)), -1);
    loops_.assign(static_cast<std::size_t>(p_.loops), -1);
    found_ = false;
    stack_.clear();
    stack_.push_back({Entry::Branch, 0, static_cast<long long>(start)});
    while (!stack_.empty()) {
      Entry e = stack_.back();
      stack_.pop_back();
      // Restore entries lie above the choice that was open when they were pushed. They are popped
      // before it, so the choice resumes with the slots and loops it had then.
      if (e.kind == Entry::Slot) {
        slots_[static_cast<std::size_t>(e.index)] = e.value;
      } else if (e.kind == Entry::Loop) {
        loops_[static_cast<std::size_t>(e.index)] = e.value;
      } else if (run(e.index, static_cast<std::size_t>(e.value), start)) {
        break;  // a match to the end of the text cannot be beaten
      }
    }
    if (!found_) return std::nullopt;
    return best_;
  }

 private:
  struct Entry {
    enum Kind { Branch, Slot, Loop } kind;
    int index;        // Branch: step; Slot and Loop: which one
    long long value;  // Branch: position; Slot and Loop: the value to restore
  };

  void push(Entry e) {
    // Restore entries count towards the limit too, so a long path with many groups or loop rounds
    // can reach it without many choices.
    if (stack_.size() >= stack_limit_) throw Step_limit{};
    stack_.push_back(e);
  }

  // The caller must have checked that both stretches lie within the text.
  bool same_text(std::size_t a, std::size_t b, std::size_t n) const {
    for (std::size_t k = 0; k < n; ++k) {
      auto x = static_cast<unsigned char>(text_[a + k]), y = static_cast<unsigned char>(text_[b + k]);
      if (p_.fold ? p_.fold[x] != p_.fold[y] : x != y) return false;
    }
    return true;
  }

  // Follows one path until it fails or reaches the end of the text; true then.
  bool run(int pc, std::size_t pos, std::size_t start) {
    while (true) {
      if (--budget_ < 0) throw Step_limit{};
      const Step& s = p_.steps[pc];
      switch (s.op) {
        case Op::Byte:
          if (pos >= text_.size() ||
              !p_.sets[static_cast<std::size_t>(s.arg)].test(static_cast<unsigned char>(text_[pos])))
            return false;
          ++pos;
          ++pc;
          break;
        case Op::Split:
          push({Entry::Branch, s.alt, static_cast<long long>(pos)});
          pc = s.arg;
          break;
        case Op::Jump: pc = s.arg; break;
        case Op::Save:
          // The old value has to be saved before it is overwritten, or later choices would see
          // this path's positions.
          push({Entry::Slot, s.arg, slots_[static_cast<std::size_t>(s.arg)]});
          slots_[static_cast<std::size_t>(s.arg)] = static_cast<long long>(pos);
          ++pc;
          break;
        case Op::Loop_enter:
          push({Entry::Loop, s.arg, loops_[static_cast<std::size_t>(s.arg)]});
          loops_[static_cast<std::size_t>(s.arg)] = static_cast<long long>(pos);
          ++pc;
          break;
        case Op::Loop_again:
          // If the position is still the one stored by Loop_enter, the round was empty and the
          // loop is left; otherwise the next step decides about another round.
          pc = loops_[static_cast<std::size_t>(s.arg)] == static_cast<long long>(pos) ? s.alt : pc + 1;
          break;
        case Op::Assert:
          if (!holds(s.assertion, text_, pos)) return false;
          ++pc;
          break;
        case Op::Backref: {
          // Keeps the slot index below in range when the pattern has no such group.
          if (s.arg > p_.groups) return false;
          long long b = slots_[static_cast<std::size_t>(2 * s.arg)],
                    e = slots_[static_cast<std::size_t>(2 * s.arg + 1)];
          // A group that is not set fails the path. In a repeated group the start may be new while
          // the end is from an earlier round, and an end before the start would give a huge
          // unsigned length.
          if (b < 0 || e < b) return false;
          auto n = static_cast<std::size_t>(e - b);
          budget_ -= static_cast<long long>(n);  // the comparison costs its length
          if (pos + n > text_.size() || !same_text(static_cast<std::size_t>(b), pos, n)) return false;
          pos += n;
          ++pc;
          break;
        }
        case Op::Match:
          // Of equally long matches the first found is kept, so the groups come from the preferred
          // choices.
          if (!found_ || pos > best_.span.end) {
            found_ = true;
            best_.span = Span{start, pos};
            best_.slots = slots_;
          }
          // A match short of the end reports false, which sends longest_at on to the remaining
          // choices for a longer one.
          return pos == text_.size();
      }
    }
  }

  const Program& p_;
  std::string_view text_;
  long long budget_;
  std::size_t stack_limit_;
  std::vector<long long> slots_, loops_;
  std::vector<Entry> stack_;
  bool found_ = false;
  Backtrack_result best_;
};

}  // namespace

std::optional<Backtrack_result> backtrack(const Program& p, std::string_view text, long long first, long long last,
                                          long long budget, std::size_t stack_limit) {
  Backtracker b(p, text, budget, stack_limit);
  // Both bounds are tried, backwards when last is below first, and the nearest start to first that
  // matches wins. The test against last comes after the attempt, so equal bounds still try one
  // start.
  long long step = last < first ? -1 : 1;
  for (long long start = first;; start += step) {
    if (auto found = b.longest_at(static_cast<std::size_t>(start))) return found;
    if (start == last) return std::nullopt;
  }
}

}  // namespace Regex::Detail
