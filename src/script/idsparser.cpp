// The IDS parser.
#include "script/idsparser.h"

#include "base/parse_context.h"

namespace Idsparser {

namespace {

using Idslexer::token;
using Idslexer::token_kind;

class Parser {
 public:
  Parser(Util::TokenStream& ts, lexer next) : ts_(ts), next_(next) { shift(); }

  // ids_file: entry_list | STRING entry_list; entry_list: (empty) | entry entry_list
  std::vector<Ids::ids_entry> file() {
    if (look_.kind == token_kind::String) shift();  // one leading word (a version line's rest)
    std::vector<Ids::ids_entry> entries;
    while (look_.kind == token_kind::Integer) entries.push_back(entry());
    if (look_.kind != token_kind::Eof) syntax_error();
    return entries;
  }

 private:
  void shift() { look_ = next_(ts_); }

  [[noreturn]] void syntax_error() { Util::report_grammar_problem("syntax error"); }

  void expect(token_kind kind) {
    if (look_.kind != kind) syntax_error();
    shift();
  }

  // words: (empty) | STRING words, the texts joined without separator.
  std::string words() {
    std::string out;
    while (look_.kind == token_kind::String) {
      out += look_.text;
      shift();
    }
    return out;
  }

  // entry: INTEGER words param_part; param_part: (empty) | LPAREN param_list RPAREN
  // param_list: (empty) | param param_list
  Ids::ids_entry entry() {
    Ids::ids_entry e;
    e.value = look_.number;
    shift();
    e.name = words();
    if (look_.kind == token_kind::Lparen) {
      shift();
      while (look_.kind == token_kind::String || look_.kind == token_kind::Integer) e.args.push_back(param());
      expect(token_kind::Rparen);
    }
    return e;
  }

  // param: param_type COLON words star_opt words comma_opt
  // star_opt: (empty) | STAR; comma_opt: (empty) | COMMA
  Ids::arg param() {
    Ids::arg a;
    a.arg_type = param_type();
    expect(token_kind::Colon);
    a.arg_name = words();
    if (look_.kind == token_kind::Star) shift();
    a.arg_file = words();
    if (look_.kind == token_kind::Comma) shift();
    return a;
  }

  // param_type: STRING | INTEGER
  Ids::arg_kind param_type() {
    if (look_.kind == token_kind::Integer) {
      shift();
      return Ids::arg_kind::Object;
    }
    const std::string& t = look_.text;
    Ids::arg_kind kind;
    if (t == "O")
      kind = Ids::arg_kind::Object;
    else if (t == "A")
      kind = Ids::arg_kind::Action;
    else if (t == "P")
      kind = Ids::arg_kind::Point;
    else if (t == "S")
      kind = Ids::arg_kind::String;
    else if (t == "I")
      kind = Ids::arg_kind::Integer;
    else
      Util::report_grammar_problem("unknown argument type [" + t + "]");
    shift();
    return kind;
  }

  Util::TokenStream& ts_;
  lexer next_;
  token look_;
};

}  // namespace

std::vector<Ids::ids_entry> ids_file(Util::TokenStream& ts, lexer next_token) { return Parser(ts, next_token).file(); }

}  // namespace Idsparser
