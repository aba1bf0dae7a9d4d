// The token reader, the shared string forms and the TRA entry.
#include "dialog/dparser.h"

#include <climits>

#include "base/int_text.h"
#include "base/parse_context.h"
#include "strings/dc.h"

namespace Dparser {

using Dlexer::Tok;

const Dlexer::Token& Reader::peek() {
  if (!ahead_) ahead_ = Dlexer::initial(lexbuf_);
  return *ahead_;
}

Dlexer::Token Reader::next() {
  peek();
  Dlexer::Token t = std::move(*ahead_);
  ahead_.reset();
  return t;
}

bool Reader::accept(Tok kind) {
  if (!at(kind)) return false;
  next();
  return true;
}

Dlexer::Token Reader::expect(Tok kind) {
  if (!at(kind)) syntax_error();
  return next();
}

void Reader::syntax_error() { Util::report_grammar_problem("syntax error"); }

// sound: (empty) | SOUND
std::string sound(Reader& r) {
  if (!r.at(Tok::SOUND)) return std::string();
  return r.next().text;
}

bool at_text(Reader& r) {
  Tok k = r.peek().kind;
  return k == Tok::STRING || k == Tok::STRING_REF || k == Tok::TRANS_REF || k == Tok::FORCED_STRING_REF;
}

namespace {

// STRING sound | STRING sound STRING sound
Dlg::tlk_string literal(Reader& r) {
  Dlg::local_string_entry e;
  e.male = r.expect_string();
  e.male_sound = sound(r);
  // A STRING right after a literal is always its female text.
  if (r.at(Tok::STRING)) {
    e.female = r.next().text;
    e.female_sound = sound(r);
  } else {
    e.female = e.male;
    e.female_sound = e.male_sound;
  }
  if (Dc::strings.local_string_collector) Dc::strings.local_string_collector->add(e);
  return Dlg::Local_string{std::move(e)};
}

Dlg::tlk_string translation(int number) {
  Dlg::tlk_string v = Dlg::Trans_string{number};
  if (Dc::strings.parse_game) v = Dc::resolve_tlk_string(*Dc::strings.parse_game, v);
  return v;
}

}  // namespace

Dlg::tlk_string text_in_string(const std::string& value) {
  if (value.size() > 1 && (value[0] == '@' || value[0] == '#')) {
    std::optional<long long> n = Util::int_of_string(std::string_view(value).substr(1));
    if (n && *n >= INT_MIN && *n <= INT_MAX) {
      int number = static_cast<int>(*n);
      if (value[0] == '@') return translation(number);
      return Dlg::Tlk_index{number};
    }
  }
  // Not collected for the conversion to references: the string it stands in
  // must stay a string.
  return Dlg::local_string(value);
}

// text: STRING sound | STRING sound STRING sound | STRING_REF | TRANS_REF | FORCED_STRING_REF text
Dlg::tlk_string text(Reader& r) {
  // "!N" prefixes are read in a loop, not by recursion, and assigned innermost first.
  std::vector<int> forced;
  while (r.at(Tok::FORCED_STRING_REF)) forced.push_back(r.next().number);
  Dlg::tlk_string value;
  switch (r.peek().kind) {
    case Tok::STRING: value = literal(r); break;
    case Tok::STRING_REF: value = Dlg::Tlk_index{r.next().number}; break;
    case Tok::TRANS_REF:
      // Under "!N" the translation's own text is what goes to entry N: resolving
      // it first would queue it as a new string and copy an entry not yet there.
      value = forced.empty() ? translation(r.next().number) : Dlg::Trans_string{r.next().number};
      break;
    default: r.syntax_error();
  }
  for (auto n = forced.rbegin(); n != forced.rend(); ++n) {
    Dc::set_string(*n, value);
    value = Dlg::Tlk_index{*n};
  }
  return value;
}

// tra_file: (empty) | TRANS_REF EQUALS text tra_file
tra_pairs tra_file(Util::TokenStream& lexbuf) {
  Reader r(lexbuf);
  tra_pairs pairs;
  while (!r.accept(Tok::END_OF_INPUT)) {
    int n = r.expect(Tok::TRANS_REF).number;
    r.expect(Tok::EQUALS);
    pairs.emplace_back(n, text(r));
  }
  return pairs;
}

}  // namespace Dparser
