// IDS lookups through the cache: parsed once per game folder, nothing kept
// for a failed load, the fallbacks of each lookup.
#include "script_game.h"

#include "base/error.h"
#include "base/parse_context.h"

namespace {

using ScriptTest::captured;
using ScriptTest::File;
using ScriptTest::ScriptGame;

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(IdsCache, ParsedOncePerGameFolder) {
  ScriptGame g;
  // This second game reads the same files, but the cache treats it as another folder and parses
  // the table again.
  Load::game other = Load::load_null_game();
  other.game_path = g.folder();
  std::string out = captured([&] {
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(Bcs::sym_of_int(g.game(), "ea", 2), "PC");
      EXPECT_EQ(Bcs::int_of_sym(g.game(), "EA", "ENEMY"), 255);
    }
    // Comparing addresses shows that both spellings reach one stored table, not two equal ones.
    EXPECT_EQ(&Bcs::get_ids(g.game(), "Ea"), &Bcs::get_ids(g.game(), "EA"));
    // Another game folder gets tables of its own.
    EXPECT_EQ(Bcs::sym_of_int(other, "EA", 2), "PC");
    EXPECT_NE(&Bcs::get_ids(other, "EA"), &Bcs::get_ids(g.game(), "EA"));
  });
  // The six lookups in the loop cause one parse and the other game causes the second.
  EXPECT_EQ(count(out, "[EA.IDS] parsed\n"), 2u) << out;
  EXPECT_EQ(Bcs::ids_cache.games.size(), 2u);
}

TEST(IdsCache, Lookups) {
  ScriptGame g({File{"DUP.IDS", "IDS\r\n1 First\r\n1 Second\r\n2 Name\r\n3 NAME\r\n"}});
  captured([&] {
    EXPECT_EQ(Bcs::ids_of_int(g.game(), "DUP", 1).name, "Second");
    auto all = Bcs::all_ids_of_int(g.game(), "DUP", 1);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]->name, "Second");
    EXPECT_EQ(all[1]->name, "First");
    EXPECT_TRUE(Bcs::all_ids_of_int(g.game(), "DUP", 9).empty());
    EXPECT_EQ(Bcs::ids_of_sym(g.game(), "DUP", "Name").value, 2);
    // An exact spelling is preferred, so "Name" finds 2. "name" matches no line exactly and falls
    // to the last line that matches without regard to case, which is 3.
    EXPECT_EQ(Bcs::ids_of_sym(g.game(), "DUP", "name").value, 3);
    EXPECT_THROW(Bcs::ids_of_int(g.game(), "DUP", 9), Util::Not_found);
    EXPECT_THROW(Bcs::ids_of_sym(g.game(), "DUP", "Nobody"), Util::Not_found);
    EXPECT_THROW(Bcs::int_of_sym(g.game(), "DUP", "Nobody"), Util::Not_found);
    // This direction does not throw: an unknown number comes back as decimal text, whereas an
    // unknown symbol has no value to fall back on.
    EXPECT_EQ(Bcs::sym_of_int(g.game(), "DUP", 9), "9");
    EXPECT_EQ(Bcs::sym_of_int(g.game(), "DUP", -12), "-12");
  });
}

TEST(IdsCache, FailedLoadsAreNotKept) {
  ScriptGame g({File{"BROKEN.IDS", "IDS\r\n1 One\r\n2 $\r\n"}, File{"NOLINE.IDS", "1 One"}});
  std::string out = captured([&] {
    for (int i = 0; i < 2; ++i) {
      EXPECT_THROW(Bcs::get_ids(g.game(), "BROKEN"), Util::Parse_error);
      // The broken table does contain "1 One", but nothing read before the error is kept, so the
      // lookup gives the number.
      EXPECT_EQ(Bcs::sym_of_int(g.game(), "BROKEN", 1), "1");
    }
    EXPECT_THROW(Bcs::get_ids(g.game(), "NOLINE"), Util::Not_found);
    EXPECT_EQ(Bcs::sym_of_int(g.game(), "MISSING", 5), "5");
    EXPECT_THROW(Bcs::get_ids(g.game(), "MISSING"), Util::Failure);
  });
  // Every attempt parses and reports again.
  EXPECT_EQ(count(out, "invalid character [$]"), 4u) << out;
  // Two rounds with two lookups each make four attempts, and each one reports.
  EXPECT_EQ(count(out, "[BROKEN] LEXER ERROR at line 3"), 4u) << out;
  EXPECT_EQ(count(out, "Resource [MISSING.IDS] not found"), 2u) << out;
  EXPECT_TRUE(Util::parse_state.position_stack.empty());
  // Not even an empty entry for the folder remains.
  EXPECT_TRUE(Bcs::ids_cache.games.empty());
}

TEST(IdsCache, EncodedTablesAndTheIcewindDaleLexer) {
  ScriptGame g({File{"SPELL.IDS", Fixture::encode_text("IDS\r\n12 Cure Wounds(Light)\r\n")},
                File{"ACTION.IDS", "IDS\r\n12 Cure(O:Target*)\r\n"}});
  g.set_iwd2();
  captured([&] {
    // In this game SPELL names may contain parentheses, while ACTION still reads them as a
    // parameter list, as the next check shows.
    EXPECT_EQ(Bcs::sym_of_int(g.game(), "SPELL", 12), "Cure Wounds(Light)");
    EXPECT_EQ(Bcs::ids_of_int(g.game(), "ACTION", 12).args.size(), 1u);
  });
}

}  // namespace
