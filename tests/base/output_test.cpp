// Error texts, formatting, the three output functions and the log.
#include <gtest/gtest.h>

#include <new>

#include "test_support.h"

#include "base/error.h"
#include "base/format.h"
#include "base/output.h"

using namespace Util;

using TestSupport::CaptureStdout;

TEST(ErrorText, KindsAndValues) {
  struct Case {
    std::exception_ptr error;
    std::string text;
  } cases[] = {
      {std::make_exception_ptr(Failure("abc")), "Failure(\"abc\")"},
      {std::make_exception_ptr(Not_found()), "Not_found"},
      {std::make_exception_ptr(Invalid_argument("Char.chr")), "Invalid_argument(\"Char.chr\")"},
      {std::make_exception_ptr(Sys_error("x: No such file or directory")),
       "Sys_error(\"x: No such file or directory\")"},
      {std::make_exception_ptr(End_of_file()), "End_of_file"},
      {std::make_exception_ptr(Parse_error()), "Parsing.Parse_error"},
      {std::make_exception_ptr(std::bad_alloc()), "Out of memory"},
      {std::make_exception_ptr(Stack_overflow()), "Stack overflow"},
      {std::make_exception_ptr(
           Error("Unix.Unix_error", {ErrValue::of_int(2), ErrValue::of_text("open"), ErrValue::of_text("f")})),
       "Unix.Unix_error(2, \"open\", \"f\")"},
      {std::make_exception_ptr(Error("Load.Missing", {ErrValue::other()})), "Load.Missing(_)"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_text(c.error), c.text);
}

// A byte without a letter escape becomes a backslash and three decimal digits, not octal: 0xe9 is
// 233 and gives \233, 0x7f is 127 and gives \127.
TEST(ErrorText, QuotedLiteralEscapes) {
  EXPECT_EQ(quote_literal("a\"b\\c\nd\re\tf\bg"), "\"a\\\"b\\\\c\\nd\\re\\tf\\bg\"");
  EXPECT_EQ(quote_literal(std::string("\x01\xe9", 2)), "\"\\001\\233\"");
  EXPECT_EQ(Failure(std::string("\x7f")).text(), "Failure(\"\\127\")");
}

TEST(Format, Conversions) {
  EXPECT_EQ(format("%s|%d|%x|%c|%b|%b", "t", -5, 255, 'q', true, false), "t|-5|ff|q|true|false");
  // The minus sign pads on the right: 3 in width 5 gets four blanks after it, while 42 in width 7
  // gets five before it.
  EXPECT_EQ(format("[%-5d][%7d][%-30s]", 3, 42, "x"), "[3    ][     42][x                             ]");
  // Rounding comes before padding: 1.23456 becomes the five characters 1.235, and width 6 adds one
  // blank in front.
  EXPECT_EQ(format("%6.3f s", 1.23456), " 1.235 s");
  EXPECT_EQ(format("0x%X %%", 0x123), "0x123 %");
  // A width is a minimum and cuts nothing: "true" has four characters and stays whole in width 3.
  EXPECT_EQ(format("%5s|%-3b|", "ab", true), "   ab|true|");
}

TEST(Format, UserTextIsNeverAFormat) {
  // A percent sign inside an argument is printed as it is.
  EXPECT_EQ(format("[%s]", "%s %d %n"), "[%s %d %n]");
  // The length is given because construction from a plain literal would stop at the NUL byte and
  // leave only "a".
  std::string with_nul("a\0b", 3);
  EXPECT_EQ(format("%s", with_nul), with_nul);
}

TEST(Output, WithoutLogOnlyConsoleFunctionsPrint) {
  // A log left open by an earlier test would take the second text away from the console, so this
  // is checked first.
  ASSERT_FALSE(log_state.current_log);
  CaptureStdout cap;
  to_console_and_log("one\n");
  to_log_or_console("two\n");
  to_log_only("three\n");
  EXPECT_EQ(cap.finish(), "one\ntwo\n");
}

TEST(Output, WithLogEachFunctionGoesWhereItShould) {
  TestSupport::TempDir dir;
  std::string log = dir / "x.log";
  CaptureStdout cap;
  open_log_file(log, "Tarko v 136 Log\n\n tarko --log x.log a.d\n");
  to_console_and_log("ERROR: both\n");
  to_log_or_console("log only\n");
  to_log_only("detail\n");
  close_log();
  EXPECT_EQ(cap.finish(), "ERROR: both\n");
  // The log is a text file: line ends are CR LF.
  EXPECT_EQ(TestSupport::read_file(log),
            "Tarko v 136 Log\r\n\r\n tarko --log x.log a.d\r\nERROR: both\r\nlog only\r\ndetail\r\n");
  // Closing the log keeps its name, which can still be read afterwards.
  EXPECT_EQ(log_state.current_log_name, log);
}

TEST(Output, UnopenableLogOnlyWarns) {
  TestSupport::TempDir dir;
  CaptureStdout cap;
  open_log_file(dir / "missing/folder/x.log", "header\n");
  std::string out = cap.finish();
  EXPECT_FALSE(log_state.current_log);
  // Searching backwards from position 0 can only match at the start, so this is a prefix test; the
  // system's own reason after it is left open.
  EXPECT_EQ(out.rfind("WARNING: unable to open log file [" + (dir / "missing/folder/x.log") + "]: Sys_error(", 0), 0u)
      << out;
  EXPECT_NE(out.back(), '\n');
}

TEST(Output, TextModeWritesCrLf) {
  StringOut text(true), binary(false);
  text.write("a\nb\n\n");
  binary.write("a\nb\n");
  EXPECT_EQ(text.contents(), "a\r\nb\r\n\r\n");
  EXPECT_EQ(binary.contents(), "a\nb\n");
}

TEST(Output, ConsoleStandInTakesBothStreams) {
  // The console state will point at this local object, so it has to be reset before the test
  // returns.
  StringOut held;
  CaptureStdout out;
  console_state.stand_in = &held;
  to_console_and_log("one\n");
  to_log_or_console("two\n");
  standard_error().write("three\n");
  console_state.reset();
  to_console_and_log("four\n");
  EXPECT_EQ(held.contents(), "one\ntwo\nthree\n");
  EXPECT_EQ(out.finish(), "four\n");
}
