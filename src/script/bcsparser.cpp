// The BCS parser.
#include "script/bcsparser.h"

#include "base/error.h"
#include "base/format.h"
#include "base/parse_context.h"
#include "script/bcslexer.h"

namespace Bcsparser {

namespace {

using Bcslexer::token_kind;

// The numbers of an integer list: the count, and the first few kept.
template <std::size_t N>
struct int_list {
  std::size_t count = 0;
  std::array<std::int32_t, N> first{};
  std::int32_t at(std::size_t i) const { return i < count ? first[i] : 0; }
};

class Parser {
 public:
  explicit Parser(Util::TokenStream& ts) : ts_(ts) { shift(); }

  // bcs_file: SC block_list SC | (empty); block_list: (empty) | block block_list
  Bcs::script file() {
    Bcs::script blocks;
    if (look_.kind == token_kind::Eof) return blocks;
    expect(token_kind::SC);
    while (look_.kind == token_kind::CR) blocks.push_back(block());
    if (look_.kind != token_kind::SC) syntax_error();
    // What follows the closing SC is not read.
    return blocks;
  }

 private:
  void shift() { look_ = Bcslexer::next_token(ts_); }
  bool at(token_kind kind) const { return look_.kind == kind; }

  // A plain syntax error; the caller's parse helper reports where it happened.
  [[noreturn]] void syntax_error() { Util::report_grammar_problem("syntax error"); }

  void expect(token_kind kind) {
    if (!at(kind)) syntax_error();
    shift();
  }

  std::int32_t integer() {
    if (!at(token_kind::Integer)) syntax_error();
    std::int32_t v = look_.number;
    shift();
    return v;
  }

  std::string string() {
    if (!at(token_kind::String)) syntax_error();
    std::string s = std::move(look_.text);
    shift();
    return s;
  }

  template <std::size_t N>
  // integer_list: (empty) | INTEGER integer_list (the first N kept, all counted)
  int_list<N> integers() {
    int_list<N> list;
    while (at(token_kind::Integer)) {
      if (list.count < N) list.first[list.count] = look_.number;
      ++list.count;
      shift();
    }
    return list;
  }

  // block: CR condition RS response_list RS CR; condition: CO trigger_list CO
  // trigger_list: (empty) | trigger trigger_list; response_list: (empty) | response response_list
  Bcs::cr block() {
    Bcs::cr b;
    expect(token_kind::CR);
    expect(token_kind::CO);
    while (at(token_kind::TR)) b.condition.push_back(trigger());
    expect(token_kind::CO);
    expect(token_kind::RS);
    while (at(token_kind::RE)) b.responses.push_back(response());
    expect(token_kind::RS);
    expect(token_kind::CR);
    return b;
  }

  // trigger: TR INTEGER INTEGER trigger_extra object TR
  // trigger_extra: (empty) | INTEGER INTEGER INTEGER STRING STRING
  Bcs::trigger trigger() {
    Bcs::trigger t;
    expect(token_kind::TR);
    t.trigger_id = integer();
    t.param1 = integer();
    if (at(token_kind::Integer)) {
      t.negated = integer() == 1;
      t.param2 = integer();
      t.param3 = integer();
      t.string1 = string();
      t.string2 = string();
    }
    t.object = object();
    expect(token_kind::TR);
    return t;
  }

  // response: RE INTEGER action_list RE; action_list: (empty) | action action_list
  Bcs::response response() {
    Bcs::response r;
    expect(token_kind::RE);
    r.weight = integer();
    while (at(token_kind::AC)) r.actions.push_back(action());
    expect(token_kind::RE);
    return r;
  }

  // action: AC INTEGER object object object INTEGER INTEGER INTEGER INTEGER optional_integer
  //   optional_string optional_string AC
  // optional_integer: INTEGER | (empty); optional_string: STRING | (empty)
  Bcs::action action() {
    Bcs::action a;
    expect(token_kind::AC);
    a.action_id = integer();
    a.actor = object();
    a.object2 = object();
    a.object3 = object();
    a.param1 = integer();
    a.point.x = integer();
    a.point.y = integer();
    a.param2 = integer();
    if (at(token_kind::Integer)) {
      a.param3 = integer();
    } else {
      try {
        Util::report_grammar_problem("non-optional ACTION parameter omitted, defaulting to 0");
      } catch (const Util::Parse_error&) {
      }
    }
    a.string1 = at(token_kind::String) ? string() : a.object2.name;
    a.string2 = at(token_kind::String) ? string() : a.object3.name;
    expect(token_kind::AC);
    return a;
  }

  // object: OB integer_list optional_rect STRING integer_list OB
  Bcs::object object() {
    expect(token_kind::OB);
    int_list<13> numbers = integers<13>();
    Bcs::object o;
    if (at(token_kind::Lbracket)) o.rect = rect();
    o.name = string();
    int_list<2> extras = integers<2>();
    // The closing OB completes the object: it is judged before the next token is read.
    if (!at(token_kind::OB)) syntax_error();
    if (numbers.count == 12)
      fill_short(o, numbers);
    else if (numbers.count == 13)
      fill_long(o, numbers, extras);
    else
      Util::report_grammar_problem(Util::format("OB list has %d entries", numbers.count));
    shift();
    return o;
  }

  // optional_rect: (empty) | [ INTEGER . INTEGER . INTEGER . INTEGER ]
  std::array<std::int32_t, 4> rect() {
    expect(token_kind::Lbracket);
    std::array<std::int32_t, 4> r{};
    for (std::size_t i = 0; i < r.size(); ++i) {
      if (i > 0) expect(token_kind::Period);
      r[i] = integer();
    }
    expect(token_kind::Rbracket);
    return r;
  }

  static void fill_short(Bcs::object& o, const int_list<13>& n) {
    o.ea = n.at(0);
    o.general = n.at(1);
    o.race = n.at(2);
    o.class_ = n.at(3);
    o.specific = n.at(4);
    o.gender = n.at(5);
    o.alignment = n.at(6);
    for (std::size_t i = 0; i < 5; ++i) o.identifiers[i] = n.at(7 + i);
  }

  static void fill_long(Bcs::object& o, const int_list<13>& n, const int_list<2>& extras) {
    o.ea = n.at(0);
    o.general = n.at(1);
    o.race = n.at(2);
    o.subrace = n.at(3);
    o.specific = n.at(4);
    o.gender = n.at(5);
    o.alignment = n.at(6);
    o.class_ = n.at(7);
    for (std::size_t i = 0; i < 5; ++i) o.identifiers[i] = n.at(8 + i);
    o.extra1 = extras.at(0);
    o.extra2 = extras.at(1);
  }

  Util::TokenStream& ts_;
  Bcslexer::token look_;
};

}  // namespace

Bcs::script bcs_file(Util::TokenStream& ts) { return Parser(ts).file(); }

}  // namespace Bcsparser
