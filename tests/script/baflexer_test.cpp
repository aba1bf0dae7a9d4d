// BAF tokens: keywords in any case, numbers with and without 0x, texts.
#include <gtest/gtest.h>

#include "base/error.h"
#include "base/parse_context.h"
#include "script/baflexer.h"

namespace {

using Baflexer::token_kind;

// Short BAF texts are run through the lexer, and the tests check the kinds, texts and numbers of
// the tokens or the error text. lex collects tokens until the end of input or a failure, and on a
// failure the tokens read before it stay beside the error. Inputs sit on a stack shared by the
// whole program, so lex puts its depth back after each text.
struct Lexed {
  std::vector<Baflexer::token> tokens;
  std::string error;  // the error text of a failure, if any
};

Lexed lex(const std::string& text) {
  Lexed out;
  // Taken before the text is opened, so that unwinding to it also removes an input left behind by
  // a failure.
  std::size_t depth = Util::parse_state.position_stack.size();
  Util::TokenStream& ts = Util::tokens_from_text("TEST.BAF", text);
  // Keeps anything printed while lexing out of the test log. The catch below lets the capture
  // always be ended, which matters because only one may be active at a time.
  testing::internal::CaptureStdout();
  try {
    for (;;) {
      Baflexer::token t = Baflexer::next_token(ts);
      // The end token is not stored, so the lists of expected kinds leave it out.
      if (t.kind == token_kind::Eof) break;
      out.tokens.push_back(std::move(t));
    }
  } catch (const std::exception& e) {
    out.error = Util::error_text(e);
  }
  testing::internal::GetCapturedStdout();
  Util::unwind_inputs(depth);
  return out;
}

std::vector<token_kind> kinds(const Lexed& l) {
  std::vector<token_kind> k;
  for (const auto& t : l.tokens) k.push_back(t.kind);
  return k;
}

// IFfy shows that a keyword must be the whole word, and that a symbol keeps its case.
TEST(BafLexer, KeywordsInAnyCase) {
  Lexed l = lex("if Then END response Anyone ActionOverride ACTIONOVERRIDE IFfy");
  EXPECT_EQ(kinds(l), (std::vector<token_kind>{token_kind::If, token_kind::Then, token_kind::End, token_kind::Response,
                                               token_kind::Anyone, token_kind::ActionOverride,
                                               token_kind::ActionOverride, token_kind::Symbol}));
  EXPECT_EQ(l.tokens.back().text, "IFfy");
}

TEST(BafLexer, Numbers) {
  struct Case {
    const char* text;
    std::vector<token_kind> kinds;
    std::int32_t first;
  } cases[] = {
      {"0x10", {token_kind::Integer}, 16},
      {"-0x10", {token_kind::Integer}, -16},
      {"0x1f", {token_kind::Integer, token_kind::Symbol}, 1},  // only 0-9 belong to the number
      {"0xf", {token_kind::Integer, token_kind::Symbol}, 0},
      {"-42", {token_kind::Integer}, -42},
      {"2147483647", {token_kind::Integer}, INT32_MAX},
  };
  // In "0x1f" the number stops after 0x1 and f is a symbol; in "0xf" no digit follows the x, so
  // the number is just 0.
  for (const Case& c : cases) {
    Lexed l = lex(c.text);
    EXPECT_EQ(kinds(l), c.kinds) << c.text;
    ASSERT_FALSE(l.tokens.empty());
    EXPECT_EQ(l.tokens[0].number, c.first) << c.text;
  }
  // One past INT32_MAX must fail, not wrap to a negative number.
  EXPECT_NE(lex("2147483648").error.find("32-bit"), std::string::npos);
}

// The delimiters are not part of a text, while line breaks and double quotes inside tildes are.
TEST(BafLexer, TextsAndReferences) {
  Lexed l = lex("\"a\nb\" ~tilde \"text\"~ @12 [SND] Name_1#-x");
  ASSERT_EQ(kinds(l), (std::vector<token_kind>{token_kind::String, token_kind::Tilde_string, token_kind::Trans_ref,
                                               token_kind::Lbracket, token_kind::Symbol, token_kind::Rbracket,
                                               token_kind::Symbol}));
  EXPECT_EQ(l.tokens[0].text, "a\nb");
  EXPECT_EQ(l.tokens[1].text, "tilde \"text\"");
  EXPECT_EQ(l.tokens[2].number, 12);
  EXPECT_EQ(l.tokens[6].text, "Name_1#-x");
}

// The range is that of the signed value: 2147483648 is accepted after a minus sign and refused
// without one.
TEST(BafLexer, TranslationReferences) {
  struct Case {
    const char* text;
    std::int32_t number;
  } cases[] = {
      {"@0", 0}, {"@12", 12}, {"@-5", -5}, {"@-0", 0}, {"@-2147483648", INT32_MIN}, {"@2147483647", INT32_MAX}};
  for (const Case& c : cases) {
    Lexed l = lex(c.text);
    ASSERT_EQ(kinds(l), std::vector<token_kind>{token_kind::Trans_ref}) << c.text << " " << l.error;
    EXPECT_EQ(l.tokens[0].number, c.number) << c.text;
  }
  EXPECT_NE(lex("@2147483648").error.find("32-bit"), std::string::npos);
  EXPECT_NE(lex("@-2147483649").error.find("32-bit"), std::string::npos);
}

TEST(BafLexer, PunctuationAndComments) {
  Lexed l = lex("( ) ! # , . [ ] /* a /* b */ c */ // rest\n!");
  EXPECT_EQ(kinds(l), (std::vector<token_kind>{token_kind::Lparen, token_kind::Rparen, token_kind::Not,
                                               token_kind::Hash, token_kind::Comma, token_kind::Period,
                                               token_kind::Lbracket, token_kind::Rbracket, token_kind::Not}));
}

// See( is lexed first, so the failure comes in the middle of a text. An underscore may stand
// inside a symbol but cannot start one.
TEST(BafLexer, CharactersThatStartNoToken) {
  for (const char* bad : {"\v", "$", "\"open", "~open", "@x", "@-", "@-x", "-", "_word"}) {
    Lexed l = lex(std::string("See(") + bad);
    EXPECT_EQ(l.error, "Failure(\"lexing: empty token\")") << bad;
  }
  // An unclosed comment gives a different error from an unclosed text.
  EXPECT_EQ(lex("/* open").error, "Parsing.Parse_error");
}

}  // namespace
