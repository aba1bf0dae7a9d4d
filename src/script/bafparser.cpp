// The BAF grammar: blocks of IF triggers THEN weighted responses END, each call
// compiled as soon as it is read.
#include "script/bafparser.h"

#include <optional>

#include "base/format.h"
#include "base/parse_context.h"
#include "game/load.h"
#include "script/baflexer.h"
#include "strings/dc.h"
#include "strings/text.h"

namespace Bafparser {

namespace {

using Baflexer::token_kind;

class Parser {
 public:
  explicit Parser(Util::TokenStream& ts) : ts_(ts) { shift(); }

  // baf_file: block_list; block_list: (empty) | block block_list
  Bcs::script file() {
    Bcs::script blocks;
    while (at(token_kind::If)) blocks.push_back(block());
    expect_end();
    return blocks;
  }

  // The trigger_list entry: trigger_list, then the end of the input.
  std::vector<Bcs::trigger> triggers_only() {
    std::vector<Bcs::trigger> ts = triggers();
    expect_end();
    return ts;
  }

  // The action_list entry: action_list, then the end of the input.
  std::vector<Bcs::action> actions_only() {
    std::vector<Bcs::action> as = actions();
    expect_end();
    return as;
  }

 private:
  void shift() {
    if (ahead_) {
      look_ = std::move(*ahead_);
      ahead_.reset();
    } else {
      look_ = Baflexer::next_token(ts_);
    }
  }
  bool at(token_kind kind) const { return look_.kind == kind; }
  // The token after the current one, read only where a keyword needs it.
  const Baflexer::token& peek() {
    if (!ahead_) ahead_ = Baflexer::next_token(ts_);
    return *ahead_;
  }

  static bool is_keyword(token_kind kind) {
    return kind == token_kind::If || kind == token_kind::Then || kind == token_kind::End ||
           kind == token_kind::Response || kind == token_kind::Anyone || kind == token_kind::ActionOverride;
  }
  // Names come from IDS tables, which may hold a word spelled like a keyword:
  // where a name is expected, a keyword is that name.
  bool at_word() const { return at(token_kind::Symbol) || is_keyword(look_.kind); }
  // A keyword followed by "(" can only be a call of that name.
  bool at_keyword_call() { return is_keyword(look_.kind) && peek().kind == token_kind::Lparen; }

  // A plain syntax error; the caller's parse helper reports where it happened.
  [[noreturn]] void syntax_error() { Util::report_grammar_problem("syntax error"); }

  void expect(token_kind kind) {
    if (!at(kind)) syntax_error();
    shift();
  }

  // Text after the last element would otherwise be dropped unread.
  void expect_end() {
    if (!at(token_kind::Eof)) syntax_error();
  }

  // word: SYMBOL | a keyword taken as a name
  std::string word() {
    if (!at_word()) syntax_error();
    std::string w = std::move(look_.text);
    shift();
    return w;
  }

  std::int32_t integer() {
    if (!at(token_kind::Integer)) syntax_error();
    std::int32_t v = look_.number;
    shift();
    return v;
  }

  // The game is needed only once a call is compiled.
  const Load::game& game() {
    if (!game_) game_ = &Load::the_game();
    return *game_;
  }

  // block: IF trigger_list THEN response_list END; response_list: (empty) | response response_list
  Bcs::cr block() {
    Bcs::cr b;
    expect(token_kind::If);
    b.condition = triggers();
    expect(token_kind::Then);
    while (at(token_kind::Response)) b.responses.push_back(response());
    expect(token_kind::End);
    return b;
  }

  // trigger_list: (empty) | trigger trigger_list
  std::vector<Bcs::trigger> triggers() {
    std::vector<Bcs::trigger> ts;
    while (at(token_kind::Not) || at(token_kind::Symbol) || at_keyword_call()) ts.push_back(trigger());
    return ts;
  }

  // trigger: not_opt SYMBOL LPAREN arg_list RPAREN; not_opt: (empty) | NOT
  Bcs::trigger trigger() {
    bool negated = at(token_kind::Not);
    if (negated) shift();
    std::string name = word();
    std::vector<actual> args = arg_list();
    Bcs::trigger t = compile_trigger(game(), negated, name, args);
    shift();  // past ")": problems are reported at the end of the call
    return t;
  }

  // response: RESPONSE HASH INTEGER action_list
  Bcs::response response() {
    Bcs::response r;
    expect(token_kind::Response);
    expect(token_kind::Hash);
    r.weight = integer();
    r.actions = actions();
    return r;
  }

  // action_list: (empty) | action_item action_list
  std::vector<Bcs::action> actions() {
    std::vector<Bcs::action> as;
    while (at(token_kind::Symbol) || at(token_kind::ActionOverride) || at_keyword_call()) as.push_back(action_item());
    return as;
  }

  // action_item: action | ACTIONOVERRIDE LPAREN arg COMMA action close_opt
  // close_opt: (empty) | RPAREN
  Bcs::action action_item() {
    if (!at(token_kind::ActionOverride)) return plain_action();
    shift();
    expect(token_kind::Lparen);
    actual target = arg(0);
    expect(token_kind::Comma);
    Bcs::action a = action();
    shift();
    bool closed = at(token_kind::Rparen);  // the closing parenthesis may be left out
    a.actor = compile_actor(game(), target);
    if (closed) shift();
    return a;
  }

  // action: SYMBOL LPAREN arg_list RPAREN, leaving the ")" as the current token.
  Bcs::action action() {
    std::string name = word();
    std::vector<actual> args = arg_list();
    return compile_action(game(), name, args);
  }

  Bcs::action plain_action() {
    Bcs::action a = action();
    shift();
    return a;
  }

  // LPAREN arg_list RPAREN, leaving the RPAREN as the current token.
  // arg_list: (empty) | arg more_args; more_args: (empty) | COMMA arg more_args
  std::vector<actual> arg_list() {
    expect(token_kind::Lparen);
    std::vector<actual> args;
    if (!at(token_kind::Rparen)) {
      args.push_back(arg(0));
      while (at(token_kind::Comma)) {
        shift();
        args.push_back(arg(0));
      }
    }
    if (!at(token_kind::Rparen)) syntax_error();
    return args;
  }

  // arg: SYMBOL call_opt | INTEGER | STRING | TILDE_STRING sound_opt | TILDE_STRING sound_opt TILDE_STRING sound_opt
  //   | TRANS_REF | LBRACKET spec_list RBRACKET
  // calls: how many calls enclose this argument.
  actual arg(int calls) {
    switch (look_.kind) {
      case token_kind::Symbol:
      case token_kind::If:
      case token_kind::Then:
      case token_kind::End:
      case token_kind::Response:
      case token_kind::Anyone:
      case token_kind::ActionOverride: return symbol_or_call(calls);
      case token_kind::Integer: return actual{Integer{integer()}};
      case token_kind::String: {
        actual a{String{std::move(look_.text)}};
        shift();
        return a;
      }
      case token_kind::Tilde_string: return literal_text();
      case token_kind::Trans_ref: return translation();
      case token_kind::Lbracket: return specifier();
      default: syntax_error();
    }
  }

  // SYMBOL call_opt; call_opt: (empty) | LPAREN RPAREN | LPAREN arg RPAREN
  actual symbol_or_call(int calls) {
    std::string w = word();
    if (!at(token_kind::Lparen)) return actual{Symbol{std::move(w)}};
    if (calls >= max_call_depth)
      Util::report_grammar_problem(
          Util::format("object specifier nested too deeply (at most %d identifiers)", max_call_depth));
    shift();
    auto inner = std::make_unique<actual>(at(token_kind::Rparen) ? actual{Symbol{"Myself"}} : arg(calls + 1));
    expect(token_kind::Rparen);
    return actual{Call{std::move(w), std::move(inner)}};
  }

  // LBRACKET spec_list RBRACKET; spec_list: (empty) | spec_item more_spec
  // more_spec: (empty) | PERIOD spec_item more_spec
  actual specifier() {
    expect(token_kind::Lbracket);
    Specifier s;
    if (!at(token_kind::Rbracket)) {
      s.items.push_back(spec_item_());
      while (at(token_kind::Period)) {
        shift();
        s.items.push_back(spec_item_());
      }
    }
    expect(token_kind::Rbracket);
    return actual{std::move(s)};
  }

  // spec_item: INTEGER | ANYONE | SYMBOL
  spec_item spec_item_() {
    if (at(token_kind::Integer)) return {integer(), {}};
    if (at(token_kind::Anyone)) {
      shift();
      return {0, {}};
    }
    return {std::nullopt, word()};
  }

  // sound_opt: (empty) | LBRACKET SYMBOL RBRACKET
  std::string sound() {
    if (!at(token_kind::Lbracket)) return {};
    shift();
    std::string s = word();
    expect(token_kind::Rbracket);
    return s;
  }

  // TILDE_STRING sound_opt | TILDE_STRING sound_opt TILDE_STRING sound_opt
  // A text with its female form and that form's sound is complete at the
  // sound's "]": it is resolved before the next token is read.
  actual literal_text() {
    Dlg::local_string_entry e;
    e.male = std::move(look_.text);
    shift();
    e.male_sound = sound();
    bool at_closing_bracket = false;
    if (at(token_kind::Tilde_string)) {
      e.female = std::move(look_.text);
      shift();
      if (at(token_kind::Lbracket)) {
        shift();
        e.female_sound = word();
        if (!at(token_kind::Rbracket)) syntax_error();
        at_closing_bracket = true;
      }
    } else {
      e.female = e.male;
      e.female_sound = e.male_sound;
    }
    actual a = literal_value(e);
    if (at_closing_bracket) shift();
    return a;
  }

  actual literal_value(const Dlg::local_string_entry& e) {
    if (Dc::strings.local_string_collector) Dc::strings.local_string_collector->add(e);
    if (Dc::strings.parse_game) return actual{Integer{resolved(Dlg::Local_string{e})}};
    if (Dc::strings.lenient_strings) return actual{Integer{0}};
    Util::report_grammar_problem("unable to resolve TLK string ~" + e.male + "~");
  }

  // TRANS_REF, resolved at its own token, before the next one is read.
  actual translation() {
    std::int32_t n = look_.number;
    if (!Dc::strings.parse_game)
      Util::report_grammar_problem(Util::format("unable to resolve translation string @%ld", n));
    actual a{Integer{resolved(Dlg::Trans_string{n})}};
    shift();
    return a;
  }

  std::int32_t resolved(const Dlg::tlk_string& text) {
    return Dlg::tlk_ify(Dc::resolve_tlk_string(*Dc::strings.parse_game, text));
  }

  Util::TokenStream& ts_;
  Baflexer::token look_;
  std::optional<Baflexer::token> ahead_;
  const Load::game* game_ = nullptr;
};

}  // namespace

Bcs::script baf_file(Util::TokenStream& ts) { return Parser(ts).file(); }

std::vector<Bcs::trigger> trigger_list(Util::TokenStream& ts) { return Parser(ts).triggers_only(); }

std::vector<Bcs::action> action_list(Util::TokenStream& ts) { return Parser(ts).actions_only(); }

}  // namespace Bafparser
