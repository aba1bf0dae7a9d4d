// The parser shared by the D, TRA, TP2 and install-log languages: one token
// reader over the shared tokenizer, the string forms every grammar uses, and
// one entry per language.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/parse_context.h"
#include "dialog/dlexer.h"
#include "dialog/dlg.h"

namespace Dparser {

// Tokens of one input with one token of lookahead. The lookahead is lexed only
// when asked for, so the parse context points at the last token a rule looked at.
class Reader {
 public:
  explicit Reader(Util::TokenStream& lexbuf) : lexbuf_(lexbuf) {}

  const Dlexer::Token& peek();
  Dlexer::Token next();
  bool at(Dlexer::Tok kind) { return peek().kind == kind; }
  // Consumes the token when it is of that kind.
  bool accept(Dlexer::Tok kind);
  // The next token, which must be of that kind.
  Dlexer::Token expect(Dlexer::Tok kind);
  std::string expect_string() { return expect(Dlexer::Tok::STRING).text; }

  [[noreturn]] void syntax_error();

  Util::TokenStream& lexbuf() { return lexbuf_; }

 private:
  Util::TokenStream& lexbuf_;
  std::optional<Dlexer::Token> ahead_;
};

// sound: (empty) | SOUND.
std::string sound(Reader& r);

// text: STRING sound | STRING sound STRING sound | STRING_REF | TRANS_REF | FORCED_STRING_REF text.
Dlg::tlk_string text(Reader& r);
// Whether the next token can begin a text.
bool at_text(Reader& r);

// A text written inside a string: "@N" a translation reference, "#N" a
// string-table number, anything else a literal text (one text, no sound).
Dlg::tlk_string text_in_string(const std::string& value);

// The (N, text) pairs of a translation file, in file order.
using tra_pairs = std::vector<std::pair<int, Dlg::tlk_string>>;

// tra_file: (empty) | TRANS_REF EQUALS text tra_file.
tra_pairs tra_file(Util::TokenStream& lexbuf);

}  // namespace Dparser
