// Position keeping, the common report, and whole-file parses.
#include <gtest/gtest.h>

#include "base/error.h"
#include "base/parse_context.h"
#include "base/parse_file.h"
#include "test_support.h"

using namespace Util;
using TestSupport::stdout_of;

namespace {

// A toy lexer: words, blanks, tabs and line feeds, as every lexer of the program moves the context.
std::string next_word(TokenStream& ts) {
  // Every character taken is also reported to the context, or the columns in later reports would
  // be off. Leading blanks, tabs and line feeds are used up before the word; an empty result means
  // the end of the text.
  for (;;) {
    int c = ts.peek();
    if (c < 0) return "";
    if (c == '\n') {
      ts.take(1);
      new_line();
    } else if (c == '\t') {
      ts.take(1);
      tab_stop();
    } else if (c == ' ') {
      ts.take(1);
      advance(ts);
    } else {
      // The negative value at the end of the text is below a blank too, so a last word without a
      // line feed ends here as well.
      std::size_t n = 0;
      while (ts.peek(n) > ' ') ++n;
      std::string w(ts.take(n));
      advance(ts);
      return w;
    }
  }
}

}  // namespace

TEST(ParseContext, ColumnArithmetic) {
  TokenStream& ts = tokens_from_text("t.d", "ab cd\nef\tgh");
  // This refers to the live position, so the checks below see each move without fetching it again.
  InputPosition& c = current_input();
  EXPECT_EQ(c.line, 1);
  EXPECT_EQ(c.column, 0);
  next_word(ts);
  EXPECT_EQ(c.token_width, 2);
  EXPECT_EQ(c.column, 2);
  next_word(ts);
  EXPECT_EQ(c.column, 5);
  // The span is worked out backwards from the column after the token: column 5 less width 2 gives
  // 3, and the last character is at 4. The throw is caught inside the capture, so the printed
  // report can still be compared.
  std::string report = stdout_of([] { EXPECT_THROW(report_grammar_problem("boom"), Parse_error); });
  EXPECT_EQ(report, "\n[t.d] PARSE ERROR at line 1 column 3-4\nNear Text: cd\n\tboom\n");
  next_word(ts);  // after the line feed the column starts at 1
  EXPECT_EQ(c.line, 2);
  EXPECT_EQ(c.column, 3);
  // "ef" ended at column 3, the tab moves on to 8, and the two letters of "gh" end at 10.
  next_word(ts);  // the tab moves to the next multiple of 8
  EXPECT_EQ(c.column, 10);
  leave_input();
  EXPECT_TRUE(parse_state.position_stack.empty());
}

TEST(ParseContext, FirstTokenOfFileStartsAtColumnZero) {
  TokenStream& ts = tokens_from_text("f", "word");
  next_word(ts);
  std::string report = stdout_of([] { EXPECT_THROW(report_lexer_problem("bad"), Parse_error); });
  EXPECT_EQ(report, "\n[f] LEXER ERROR at line 1 column 0-3\nNear Text: word\n\tbad\n");
  leave_input();
}

TEST(ParseContext, MultiLineTokenSpansOnlyItsLastLine) {
  TokenStream& ts = tokens_from_text("s", "~one\ntwo~ x");
  // Nine characters are the whole string with both its tildes and the line feed inside it. The
  // column restarts at 1 after that line feed, and the four characters of "two~" bring it to 5.
  ts.take(9);
  advance_over_text(ts);
  InputPosition& c = current_input();
  EXPECT_EQ(c.line, 2);
  EXPECT_EQ(c.column, 5);
  EXPECT_EQ(c.token_width, 4);
  leave_input();

  // After other tokens on the line the span is the string's own.
  TokenStream& line = tokens_from_text("s", "ab ~x~");
  // "ab" ends at column 2, the blank taken by hand moves to 3, and the three characters of the
  // string end at 6, so the report spans 3 to 5.
  next_word(line);
  line.take(1);
  advance(line);
  line.take(3);
  advance_over_text(line);
  std::string report = stdout_of([] { EXPECT_THROW(report_lexer_problem("bad"), Parse_error); });
  EXPECT_EQ(report, "\n[s] LEXER ERROR at line 1 column 3-5\nNear Text: ~x~\n\tbad\n");
  leave_input();
}

TEST(ParseContext, InnerTextSaysWarningAndStartsAtTheEnclosingToken) {
  TokenStream& outer = tokens_from_text("outer.d", "\n  IF ~Foo(~");
  next_word(outer);
  next_word(outer);  // "~Foo(~" at line 2, columns 6 to 11
  // The inner text takes over the line and the starting column of the token last read in the outer
  // one. Its first letter therefore counts as column 6, where the opening tilde stands, and four
  // characters reach column 9.
  TokenStream& inner = tokens_from_inner_text("outer.d", "Foo(");
  next_word(inner);
  std::string report = stdout_of([] { EXPECT_THROW(report_grammar_problem("missing )"), Parse_error); });
  EXPECT_EQ(report, "\n[outer.d] PARSE WARNING at line 2 column 6-9\nNear Text: Foo(\n\tmissing )\n");
  leave_input();
  // The warning mark belongs to the inner context alone; after leaving it the outer position is
  // current again, and needs its own leave_input.
  EXPECT_FALSE(current_input().warning_only);
  leave_input();
}

TEST(ParseContext, EmptyStack) {
  // Tests share this stack, so each context opened in a test must be left again before it ends.
  ASSERT_TRUE(parse_state.position_stack.empty());
  // Leaving an empty stack only prints and returns, whereas asking it for the current position
  // prints and throws.
  EXPECT_EQ(stdout_of([] { leave_input(); }), "ERROR: no current parsing context to pop!\n");
  std::string out = stdout_of([] { EXPECT_THROW(current_input(), Failure); });
  EXPECT_EQ(out, "ERROR: no current parsing context\n");
}

TEST(ParseContext, CheckedIntAndDelimiters) {
  // checked_int reports a bad number at the current position, so a context must be open even
  // though the digits come in as an argument.
  TokenStream& ts = tokens_from_text("n", "12a");
  next_word(ts);
  EXPECT_EQ(checked_int("0x10"), 16);
  EXPECT_EQ(checked_int("-3"), -3);
  // A trailing letter refuses the whole word; the leading 12 is not taken as a value.
  std::string out = stdout_of([] { EXPECT_THROW(checked_int("12a"), Parse_error); });
  EXPECT_NE(out.find("PARSE ERROR"), std::string::npos);
  EXPECT_NE(out.find("\tNot An Integer\n"), std::string::npos);
  leave_input();
  EXPECT_EQ(strip_delimiters("~text~"), "text");
  EXPECT_EQ(strip_delimiters("\"\""), "");
}

TEST(ParseFile, SuccessAndTheDoubleReportOnFailure) {
  TestSupport::TempDir dir;
  std::string good = dir / "good.d", bad = dir / "bad.d";
  TestSupport::write_file(good, "alpha\r\nbeta\r\n");
  TestSupport::write_file(bad, "one two");
  auto words = [](TokenStream& ts) {
    std::vector<std::string> w;
    for (std::string x = next_word(ts); !x.empty(); x = next_word(ts)) {
      if (x == "two") report_grammar_problem("no twos");
      w.push_back(x);
    }
    return w;
  };
  std::vector<std::string> got;
  std::string out = stdout_of([&] { got = parse_file_with(good, "parsing .d files", words); });
  EXPECT_EQ(got, (std::vector<std::string>{"alpha", "beta"}));  // CR LF read as LF
  EXPECT_EQ(out, "[" + good + "] parsed\n");

  out = stdout_of([&] { EXPECT_THROW(parse_file_with(bad, "parsing .d files", words), Parse_error); });
  EXPECT_EQ(out, "\n[" + bad + "] PARSE ERROR at line 1 column 4-6\nNear Text: two\n\tno twos\n" + "\n[" + bad +
                     "]  ERROR at line 1 column 4-6\nNear Text: two\n\tParsing.Parse_error\n" + "ERROR: parsing [" +
                     bad + "]: Parsing.Parse_error\n");
  EXPECT_TRUE(parse_state.position_stack.empty());

  // The next file parses normally after a failure.
  out = stdout_of([&] { got = parse_file_with(good, "parsing .d files", words); });
  EXPECT_EQ(got.size(), 2u);
}

TEST(ParseFile, UnreportedFailureIsReportedOnce) {
  auto grammar = [](TokenStream& ts) -> int {
    next_word(ts);
    throw Failure("oops");
  };
  std::string out = stdout_of(
      [&] { EXPECT_THROW(parse_text_with("txt", "w", "parsing .baf files", grammar), Failure); });
  EXPECT_EQ(
      out,
      "\n[txt]  ERROR at line 1 column 0-0\nNear Text: w\n\tFailure(\"oops\")\nERROR: parsing [txt]: Failure(\"oops\")\n");
}
