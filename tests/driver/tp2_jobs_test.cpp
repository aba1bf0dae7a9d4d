// The driver's install-log reading: a log not there yet is no warning, a
// damaged one is told from an empty one.
#include <gtest/gtest.h>

#include "driver/tp2_jobs.h"
#include "test_support.h"

using namespace TestSupport;

// Puts four logs through read_install_log in turn and catches what it prints; the result is an
// empty list when there is nothing to read, but no list at all when the text cannot be parsed.
TEST(Tp2Jobs, InstallLogMissingEmptyReadableOrDamaged) {
  TempDir dir;
  auto read = [&](const std::string& name) {
    std::optional<std::vector<Tp::log_entry>> entries;
    std::string out = stdout_of([&] { entries = Main::read_install_log(dir / name); });
    return std::make_pair(entries, out);
  };
  auto [none, none_out] = read("Tarko.log");
  EXPECT_EQ(none, std::vector<Tp::log_entry>{});
  EXPECT_EQ(none_out, "");
  write_file(dir / "empty.log", "");
  auto [empty, empty_out] = read("empty.log");
  EXPECT_EQ(empty, std::vector<Tp::log_entry>{});
  EXPECT_EQ(empty_out, "");
  write_file(dir / "good.log", "// header\r\n~A.TP2~ #1 #2\r\n~B.TP2~ #0 #0 ~Name~\r\n");
  auto [good, good_out] = read("good.log");
  EXPECT_EQ(good, (std::vector<Tp::log_entry>{{"A.TP2", 1, 2, std::nullopt}, {"B.TP2", 0, 0, "Name"}}));
  // The slash binds tighter than the plus, so the path is joined first and then set between the
  // brackets.
  EXPECT_EQ(good_out, "[" + dir / "good.log" + "] parsed\n");
  // The entry lacks its second number, which makes the parse fail.
  write_file(dir / "bad.log", "~A.TP2~ #1\n");
  auto [bad, bad_out] = read("bad.log");
  EXPECT_EQ(bad, std::nullopt);
  EXPECT_NE(bad_out.find("WARNING: parsing log [" + dir / "bad.log" + "]: Parsing.Parse_error\n"), std::string::npos)
      << bad_out;
}

// A damaged log is told with the line and column where it stops parsing and
// what was expected there, so that the user can mend it.
TEST(Tp2Jobs, DamagedInstallLogSaysWhereAndWhatWasExpected) {
  struct Case {
    const char* log;
    const char* damage;
  } cases[] = {
      {"~A.TP2~ #1\n", "line 2, column 1: expected the component number, as #0, after ~A.TP2~ #1"},
      {"// header\n#0 #0\n",
       "line 2, column 1 ([#0]): expected the TP2 file of an entry, as ~MYMOD.TP2~, or the end of the log"},
      {"~A.TP2~ ~B.TP2~ #0 #0\n", "line 1, column 9 ([~B.TP2~]): expected the language number, as #0, after ~A.TP2~"},
      // A name and then a file without numbers: the name is taken for the next entry's file.
      {"~A.TP2~ #0 #3 ~a~ ~b~\n~B.TP2~ #0 #4\n",
       "line 2, column 1 ([~B.TP2~]): expected the language number, as #0, after ~b~"},
      {"~A.TP2~ #0 #0\n~B.TP2 #0 #0\n", "line 2, column 1 ([~]): invalid character [~]"},
      {"~A.TP2~ #99999999999999999999 #0\n", "line 1, column 9 ([#99999999999999999999]): Not An Integer"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    write_file(dir / "Tarko.log", c.log);
    std::string damage;
    CaptureStdout quiet;
    EXPECT_EQ(Main::read_install_log(dir / "Tarko.log", &damage), std::nullopt) << c.log;
    quiet.finish();
    EXPECT_EQ(damage, c.damage) << c.log;
  }
}
