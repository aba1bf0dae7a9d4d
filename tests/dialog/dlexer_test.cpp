// The shared tokenizer: keywords, strings, references, comments, errors and positions.
#include <gtest/gtest.h>

#include "base/error.h"
#include "base/parse_context.h"
#include "dialog/dlexer.h"
#include "dialog_test_util.h"

using Dlexer::Tok;
using Dlexer::Token;

namespace {

// A token as "NAME", "STRING:text" or "STRING_REF:-1".
std::string show(const Token& t) {
  std::string s(Dlexer::token_name(t.kind));
  if (t.kind == Tok::STRING || t.kind == Tok::SOUND) s += ":" + t.text;
  if (t.kind == Tok::STRING_REF || t.kind == Tok::TRANS_REF || t.kind == Tok::FORCED_STRING_REF)
    s += ":" + std::to_string(t.number);
  return s;
}

// Every token of the text up to (not including) the end.
std::vector<std::string> lex(const std::string& text) {
  Util::TokenStream& ts = Util::tokens_from_text("test.d", text);
  Util::InputGuard guard;
  std::vector<std::string> out;
  for (;;) {
    Token t = Dlexer::initial(ts);
    if (t.kind == Tok::END_OF_INPUT) break;
    out.push_back(show(t));
  }
  return out;
}

struct LexFailure {
  std::vector<std::string> tokens;  // the tokens before the error
  std::string report;               // what was printed
};

LexFailure lex_failure(const std::string& text) {
  LexFailure f;
  DialogTest::CaptureStdout out;
  Util::TokenStream& ts = Util::tokens_from_text("bad.tra", text);
  Util::InputGuard guard;
  try {
    for (;;) {
      Token t = Dlexer::initial(ts);
      if (t.kind == Tok::END_OF_INPUT) break;
      f.tokens.push_back(show(t));
    }
    ADD_FAILURE() << "no lexer error for: " << text;
  } catch (const Util::Parse_error&) {
  }
  f.report = out.finish();
  return f;
}

using V = std::vector<std::string>;

}  // namespace

TEST(Dlexer, KeywordTableHasTheSpellingsOfEveryFileAndTheirAliases) {
  const auto& k = Dlexer::keywords();
  EXPECT_EQ(k.size(), 108u + 11u);
  struct Alias {
    const char* spelling;
    Tok tok;
  } aliases[] = {
      {"CHAIN", Tok::CHAIN3},
      {"EXTEND", Tok::EXTEND_BOTTOM},
      {"A_S_T", Tok::ADD_STATE_TRIGGER},
      {"A_T_T", Tok::ADD_TRANS_TRIGGER},
      {"I_C_T", Tok::INTERJECT_COPY_TRANS},
      {"I_S_I", Tok::IF_SIZE_IS},
      {"R_A_T", Tok::REPLACE_ACTION_TEXT},
      {"R_B_B", Tok::REPLACE_BCS_BLOCK},
      {"R_B_B_RE", Tok::REPLACE_BCS_BLOCK_REGEXP},
      {"A_B_P", Tok::APPLY_BCS_PATCH},
      {"R_S_T", Tok::REPLACE_STATE_TRIGGER},
      {"R_T_T", Tok::REPLACE_TRIGGER_TEXT},
      {"I_C_T2", Tok::INTERJECT_COPY_TRANS2},
      {"I_C_T3", Tok::INTERJECT_COPY_TRANS3},
  };
  for (const Alias& a : aliases) EXPECT_EQ(k.at(a.spelling), a.tok) << a.spelling;
  // Every other spelling is the token of the same name.
  int same_name = 0;
  for (const auto& [spelling, tok] : k)
    if (Dlexer::token_name(tok) == spelling) ++same_name;
  EXPECT_EQ(same_name, 119 - 14);
  // Punctuation tokens have no spelling.
  for (const char* p : {"QUESTION", "COLON", "LPAREN", "EQUALS", "PLUS", "GTE", "EOF"}) EXPECT_FALSE(k.count(p)) << p;
}

TEST(Dlexer, TokensOfTheMainRule) {
  struct Case {
    std::string text;
    V tokens;
  } cases[] = {
      {"begin BEGIN ~BEGIN~", {"STRING:begin", "BEGIN", "STRING:BEGIN"}},
      {"CHAIN CHAIN3 CHAIN2 EXTEND", {"CHAIN3", "CHAIN3", "CHAIN2", "EXTEND_BOTTOM"}},
      {"SETUP-MYMOD.TP2", {"STRING:SETUP-MYMOD.TP2"}},
      {"#-1 !12 @0 #7", {"STRING_REF:-1", "FORCED_STRING_REF:12", "TRANS_REF:0", "STRING_REF:7"}},
      {"~~ \"\"", {"STRING:", "STRING:"}},
      {"~say \"hi\"\nthere~ \"a~b\"", {"STRING:say \"hi\"\nthere", "STRING:a~b"}},
      {"[SND01] [a b]", {"SOUND:SND01", "SOUND:a b"}},
      {"word// comment ~ [ @\nnext", {"STRING:word", "STRING:next"}},
      {"a /* x /* y */ still */ b", {"STRING:a", "STRING:b"}},
      {"x /*/ */ y", {"STRING:x", "STRING:y"}},  // the "/" after the opening belongs to the comment
      {"12 -12 0x1f", {"STRING:12", "MINUS", "STRING:12", "STRING:0x1f"}},
      {"( ) ? : + - * / = == > >= < <=",
       {"LPAREN", "RPAREN", "QUESTION", "COLON", "PLUS", "MINUS", "TIMES", "DIVIDE", "EQUALS", "EQUALSEQUALS", "GT",
        "GTE", "LT", "LTE"}},
      {"===>=", {"EQUALSEQUALS", "ARROW", "EQUALS"}},
      {"= >=", {"EQUALS", "GTE"}},
      {"a#b_c.d", {"STRING:a#b_c.d"}},
      {"\r\n\f\t", {}},
      {"// only a comment", {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(lex(c.text), c.tokens) << c.text;
}

TEST(Dlexer, Tp2KeywordTableHasItsSpellingsAndAliasesApartFromTheOthers) {
  const auto& t = Dlexer::tp2_keywords();
  EXPECT_EQ(t.size(), 101u + 9u);
  struct Alias {
    const char* spelling;
    Tok tok;
  } aliases[] = {
      {"STR_EQ", Tok::STRING_EQUAL},
      {"BUT_ONLY", Tok::BUT_ONLY_IF_IT_CHANGES},
      {"WRITE_EVALUATED_ASCII", Tok::WRITE_ASCIIE},
      {"OUTER_PATCH", Tok::OUTER_INNER_PATCH},
      {"OUTER_PATCH_SAVE", Tok::OUTER_INNER_PATCH_SAVE},
      {"LAF", Tok::LAUNCH_ACTION_FUNCTION},
      {"LPF", Tok::LAUNCH_PATCH_FUNCTION},
      {"LAM", Tok::LAUNCH_ACTION_MACRO},
      {"LPM", Tok::LAUNCH_PATCH_MACRO},
  };
  for (const Alias& a : aliases) EXPECT_EQ(t.at(a.spelling), a.tok) << a.spelling;
  int same_name = 0;
  for (const auto& [spelling, tok] : t) {
    if (Dlexer::token_name(tok) == spelling) ++same_name;
    EXPECT_FALSE(Dlexer::keywords().count(spelling)) << spelling << " is in both tables";
  }
  EXPECT_EQ(same_name, 101);
  // What keeps a word holding "%" from ever being a keyword.
  for (const auto* table : {&t, &Dlexer::keywords()})
    for (const auto& [spelling, tok] : *table) EXPECT_EQ(spelling.find('%'), std::string_view::npos) << spelling;
  EXPECT_EQ(t.at("NULL"), Tok::NULL_);
  EXPECT_EQ(Dlexer::token_name(Tok::NULL_), "NULL");
}

namespace {

// The tokens of the text with TP2 mode on or off, and the mode as it was found.
std::vector<std::string> lex_in_mode(const std::string& text, bool tp2) {
  bool before = Dlexer::state.tp2_mode;
  Dlexer::state.tp2_mode = tp2;
  std::vector<std::string> out = lex(text);
  Dlexer::state.tp2_mode = before;
  return out;
}

}  // namespace

TEST(Dlexer, KeywordsOfDialoguesInEveryFileAndOfTheInstallerInTp2ModeOnly) {
  struct Case {
    std::string text;
    V outside_tp2;  // D and TRA files
    V in_tp2;
  } cases[] = {
      {"INTERJECT_COPY_TRANS2 I_C_T2 INTERJECT_COPY_TRANS3 I_C_T3",
       {"INTERJECT_COPY_TRANS2", "INTERJECT_COPY_TRANS2", "INTERJECT_COPY_TRANS3", "INTERJECT_COPY_TRANS3"},
       {"INTERJECT_COPY_TRANS2", "INTERJECT_COPY_TRANS2", "INTERJECT_COPY_TRANS3", "INTERJECT_COPY_TRANS3"}},
      {"SAFE ADD_TRANS_ACTION ALTER_TRANS APPEND_EARLY BRANCH REPLACE_TRANS_ACTION REPLACE_TRANS_TRIGGER",
       {"SAFE", "ADD_TRANS_ACTION", "ALTER_TRANS", "APPEND_EARLY", "BRANCH", "REPLACE_TRANS_ACTION",
        "REPLACE_TRANS_TRIGGER"},
       {"SAFE", "ADD_TRANS_ACTION", "ALTER_TRANS", "APPEND_EARLY", "BRANCH", "REPLACE_TRANS_ACTION",
        "REPLACE_TRANS_TRIGGER"}},
      {"VERSION IN NULL OUTER_SET LAF",
       {"STRING:VERSION", "STRING:IN", "STRING:NULL", "STRING:OUTER_SET", "STRING:LAF"},
       {"VERSION", "IN", "NULL", "OUTER_SET", "LAUNCH_ACTION_FUNCTION"}},
      {"STR_EQ BUT_ONLY OUTER_PATCH_SAVE",
       {"STRING:STR_EQ", "STRING:BUT_ONLY", "STRING:OUTER_PATCH_SAVE"},
       {"STRING_EQUAL", "BUT_ONLY_IF_IT_CHANGES", "OUTER_INNER_PATCH_SAVE"}},
      // Case-sensitive in both, and the keywords of every file stay keywords.
      {"version In BEGIN", {"STRING:version", "STRING:In", "BEGIN"}, {"STRING:version", "STRING:In", "BEGIN"}},
      // A keyword is a whole word.
      {"VERSIONS IN_X", {"STRING:VERSIONS", "STRING:IN_X"}, {"STRING:VERSIONS", "STRING:IN_X"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lex_in_mode(c.text, false), c.outside_tp2) << c.text;
    EXPECT_EQ(lex_in_mode(c.text, true), c.in_tp2) << c.text;
  }
}

TEST(Dlexer, Tp2ModeScopeSetsTheModeAndRestoresTheOneItFound) {
  ASSERT_FALSE(Dlexer::state.tp2_mode);
  {
    Dlexer::tp2_mode_scope outer;
    EXPECT_TRUE(Dlexer::state.tp2_mode);
    EXPECT_EQ(lex("EVAL"), V{"EVAL"});
    {
      Dlexer::tp2_mode_scope inner;  // an included file inside a TP2 file
      EXPECT_TRUE(Dlexer::state.tp2_mode);
    }
    EXPECT_TRUE(Dlexer::state.tp2_mode);
  }
  EXPECT_FALSE(Dlexer::state.tp2_mode);
  EXPECT_EQ(lex("EVAL"), V{"STRING:EVAL"});
}

TEST(Dlexer, PunctuationOfTheInstallerLanguages) {
  struct Case {
    std::string text;
    V tokens;
  } cases[] = {
      {"; , $", {"SEMICOLON", "COMMA", "DOLLAR"}},
      {"=> != ** += -= *= /=",
       {"ARROW", "NOT_EQUAL", "POWER", "PLUS_EQUALS", "MINUS_EQUALS", "TIMES_EQUALS", "DIVIDE_EQUALS"}},
      {"&& || !", {"AND", "OR", "NOT"}},
      // The spelled forms are the same tokens.
      {"AND OR NOT", {"AND", "OR", "NOT"}},
      // Longest match, the earlier pattern on equal length.
      {"==>", {"EQUALSEQUALS", "GT"}},
      {"=>=", {"ARROW", "EQUALS"}},
      {"***", {"POWER", "TIMES"}},
      {"**=", {"POWER", "EQUALS"}},
      {"!==", {"NOT_EQUAL", "EQUALS"}},
      {"&&&&", {"AND", "AND"}},
      {"+-=", {"PLUS", "MINUS_EQUALS"}},
      {"a+=b", {"STRING:a", "PLUS_EQUALS", "STRING:b"}},
      // "!" before digits is still a forced reference, also with a sign.
      {"!12 !-3 !x !-x",
       {"FORCED_STRING_REF:12", "FORCED_STRING_REF:-3", "NOT", "STRING:x", "NOT", "MINUS", "STRING:x"}},
      {"!!5", {"NOT", "FORCED_STRING_REF:5"}},
      // Comments win over "/=" and "*=" only where they begin.
      {"/=/* c */*=", {"DIVIDE_EQUALS", "TIMES_EQUALS"}},
      {"a/**/b", {"STRING:a", "STRING:b"}},
      {"$x(~y~)", {"DOLLAR", "STRING:x", "LPAREN", "STRING:y", "RPAREN"}},
      {"x;y,z", {"STRING:x", "SEMICOLON", "STRING:y", "COMMA", "STRING:z"}},
  };
  for (const Case& c : cases) EXPECT_EQ(lex(c.text), c.tokens) << c.text;
}

TEST(Dlexer, WordsMayBeginWithPercentOrUnderscore) {
  struct Case {
    std::string text;
    V tokens;
  } cases[] = {
      {"%x%", {"STRING:%x%"}},
      {"%SOURCE_RES%.itm", {"STRING:%SOURCE_RES%.itm"}},
      {"_tmp", {"STRING:_tmp"}},
      {"a%b%c", {"STRING:a%b%c"}},
      {"%", {"STRING:%"}},
      {"%%", {"STRING:%%"}},
      {"%x%-1#2", {"STRING:%x%-1#2"}},
      // A word holding "%" is never a keyword; one without stays one.
      {"%BEGIN% BEGIN% %BEGIN BEGIN", {"STRING:%BEGIN%", "STRING:BEGIN%", "STRING:%BEGIN", "BEGIN"}},
      {"_BEGIN BEGIN_", {"STRING:_BEGIN", "STRING:BEGIN_"}},
      // "%" ends no word: it is a word character.
      {"x%(y)", {"STRING:x%", "LPAREN", "STRING:y", "RPAREN"}},
      {"~%a%~ %a%~b~", {"STRING:%a%", "STRING:%a%", "STRING:b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(lex(c.text), c.tokens) << c.text;
  EXPECT_EQ(lex_in_mode("%EVAL% EVAL", true), (V{"STRING:%EVAL%", "EVAL"}));
}

TEST(Dlexer, FiveTildeStrings) {
  struct Case {
    std::string text;
    V tokens;
  } cases[] = {
      {"~~~~~a ~b~ c~~~~~", {"STRING:a ~b~ c"}},
      {"~~~~~~~~~~", {"STRING:"}},
      {"~~~~~x~~y~~~~~z~~", {"STRING:x~~y", "STRING:z", "STRING:"}},
      {"~~~~~\"q\"\n~~~~~ w", {"STRING:\"q\"\n", "STRING:w"}},
      // The first run of five or more tildes closes; of a longer run the text
      // takes the tildes before the last five, up to four of them.
      {"~~~~~a~~~~~~", {"STRING:a~"}},
      {"~~~~~a~~~~~~~~~", {"STRING:a~~~~"}},
      {"~~~~~a~~~~~~~~~~~", {"STRING:a~~~~", "STRING:"}},
      {"~~~~~~a~~~~~", {"STRING:~a"}},
      // Without a closing run, the tilde strings of before.
      {"~~~~~~", {"STRING:", "STRING:", "STRING:"}},
      {"~~ ~~~~", {"STRING:", "STRING:", "STRING:"}},
      {"~~~~~a~", {"STRING:", "STRING:", "STRING:a"}},
      {"~~~~ x ~~~~", {"STRING:", "STRING:", "STRING:x", "STRING:", "STRING:"}},
  };
  for (const Case& c : cases) EXPECT_EQ(lex(c.text), c.tokens) << c.text;
}

TEST(Dlexer, TranslationReferencesMayBeNegative) {
  struct Case {
    std::string text;
    V tokens;
  } cases[] = {
      {"@-5", {"TRANS_REF:-5"}},
      {"@-0 @0", {"TRANS_REF:0", "TRANS_REF:0"}},
      {"@-2147483648 @2147483647", {"TRANS_REF:-2147483648", "TRANS_REF:2147483647"}},
      {"@-1=~x~", {"TRANS_REF:-1", "EQUALS", "STRING:x"}},
      {"#-1 @-1 !-1 ~t~", {"STRING_REF:-1", "TRANS_REF:-1", "FORCED_STRING_REF:-1", "STRING:t"}},
  };
  for (const Case& c : cases) EXPECT_EQ(lex(c.text), c.tokens) << c.text;
}

TEST(Dlexer, LexicalErrors) {
  struct Case {
    std::string text;
    V before;
    std::string message;
  } cases[] = {
      {"@-x", {}, "invalid character [@]"},
      {"@ 1", {}, "invalid character [@]"},
      {"@--1", {}, "invalid character [@]"},
      {"# 1", {}, "invalid character [#]"},
      {"#-", {}, "invalid character [#]"},
      {"a & b", {"STRING:a"}, "invalid character [&]"},
      {"a | b", {"STRING:a"}, "invalid character [|]"},
      {"`", {}, "invalid character [`]"},
      {"a [SND", {"STRING:a"}, "invalid character [[]"},
      {"~open", {}, "invalid character [~]"},
      {"\"open", {}, "invalid character [\"]"},
      {"\x0b", {}, "invalid character [\x0b]"},
      {"\xc3\xa9", {}, "invalid character [\xc3]"},
      {"a /* open", {"STRING:a"}, "unterminated comment"},
      {"x /*/* */ y", {"STRING:x"}, "unterminated comment"},
      {"#99999999999", {}, "Not An Integer"},
      {"@-2147483649", {}, "Not An Integer"},
      {"~~~~~ open ~~~~", {"STRING:", "STRING:", "STRING: open ", "STRING:"}, "invalid character [~]"},
  };
  for (const Case& c : cases) {
    LexFailure f = lex_failure(c.text);
    EXPECT_EQ(f.tokens, c.before) << c.text;
    EXPECT_NE(f.report.find("[bad.tra] LEXER ERROR at line "), std::string::npos) << f.report;
    EXPECT_NE(f.report.find("\n\t" + c.message + "\n"), std::string::npos) << f.report;
  }
}

TEST(Dlexer, UnterminatedCommentReportsTheEndOfInput) {
  // The error is found at the end of the input, whose match is empty: the
  // report does not repeat the comment, however long it is.
  LexFailure f = lex_failure("a /* open\n" + std::string(5000, 'x') + "\nlast line");
  EXPECT_NE(f.report.find("[bad.tra] LEXER ERROR at line 3 column 1-9\nNear Text: \n\tunterminated comment\n"),
            std::string::npos)
      << f.report.substr(0, 200);
  EXPECT_EQ(f.report.find("xxx"), std::string::npos);
}

TEST(Dlexer, ReferenceBounds) {
  EXPECT_EQ(lex("#2147483647 #-2147483648"), (V{"STRING_REF:2147483647", "STRING_REF:-2147483648"}));
  EXPECT_FALSE(lex_failure("@2147483648").report.empty());
}

TEST(Dlexer, ErrorPositionsNameLineAndColumns) {
  struct Case {
    std::string text;
    std::string where;
  } cases[] = {
      // First token of the input starts at column 0.
      {"`", "at line 1 column 0-0\nNear Text: `\n"},
      {"ab `", "at line 1 column 3-3\n"},
      // After a line feed the column is 1.
      {"ab\n`", "at line 2 column 1-1\n"},
      // A carriage return is white space, not a new line.
      {"ab\r\n\r`", "at line 2 column 2-2\n"},
      // A tab moves to the next multiple of 8.
      {"a\t`", "at line 1 column 8-8\n"},
      // Strings and comments count every character, line feeds included.
      {"~x\ny~ `", "at line 2 column 4-4\n"},
      {"~~~~~a~\nb~~~~~ `", "at line 2 column 8-8\n"},
      {"/* a\n\nbc */ `", "at line 3 column 7-7\n"},
      {"// c\n  `", "at line 2 column 3-3\n"},
      // Two-character punctuation is one token.
      {"+= `", "at line 1 column 3-3\n"},
  };
  for (const Case& c : cases) {
    LexFailure f = lex_failure(c.text);
    EXPECT_NE(f.report.find(c.where), std::string::npos) << c.text << "\n" << f.report;
  }
}

TEST(Dlexer, PositionAfterTokens) {
  Util::TokenStream& ts = Util::tokens_from_text("pos.d", "BEGIN ~a\nbc~ x");
  Util::InputGuard guard;
  Dlexer::initial(ts);
  EXPECT_EQ(Util::current_input().line, 1);
  EXPECT_EQ(Util::current_input().column, 5);
  EXPECT_EQ(Util::current_input().token_width, 5);
  Dlexer::initial(ts);
  EXPECT_EQ(Util::current_input().line, 2);
  EXPECT_EQ(Util::current_input().column, 4);
  EXPECT_EQ(Util::current_input().token_width, 3);
  Dlexer::initial(ts);
  EXPECT_EQ(Util::current_input().column, 6);
  EXPECT_EQ(Dlexer::initial(ts).kind, Tok::END_OF_INPUT);
  EXPECT_EQ(Dlexer::initial(ts).kind, Tok::END_OF_INPUT);  // stays at the end
}

TEST(Dlexer, EntryPointsForCommentsAndLineComments) {
  Util::TokenStream& ts = Util::tokens_from_text("entry.d", "inner /* nested */ */ after// rest\nlast");
  Util::InputGuard guard;
  Dlexer::comment(ts);  // as if "/*" had just been read
  Token t = Dlexer::initial(ts);
  EXPECT_EQ(show(t), "STRING:after");
  ts.take(2);  // the "//" of the line comment
  Util::advance(ts);
  EXPECT_EQ(show(Dlexer::line_comment(ts)), "STRING:last");
  EXPECT_EQ(Dlexer::line_comment(ts).kind, Tok::END_OF_INPUT);
}

TEST(Dlexer, DeepInputDoesNotRecurse) {
  // Deep nesting and long runs of comment lines are handled without recursion.
  std::string nested = std::string(200000 * 2, ' ');
  for (std::size_t i = 0; i < 200000; ++i) nested.replace(2 * i, 2, "/*");
  for (std::size_t i = 0; i < 200000; ++i) nested += "*/";
  EXPECT_EQ(lex(nested + " end"), V{"STRING:end"});
  std::string lines;
  for (int i = 0; i < 200000; ++i) lines += "// comment\n";
  EXPECT_EQ(lex(lines + "end"), V{"STRING:end"});
}
