// A folder's names in one table: the answers of a plain ordered set of the
// same names, through additions, removals and the table's regrowth.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <set>
#include <string>

#include "base/name_table.h"

namespace {

bool same_ignoring_case(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    if (up(a[i]) != up(b[i])) return false;
  }
  return true;
}

// What a folder of these names answers: the first in byte order.
std::optional<std::string> first_in(const std::set<std::string>& names, const std::string& asked) {
  for (const std::string& n : names)
    if (same_ignoring_case(n, asked)) return n;
  return std::nullopt;
}

// Names of few letters from a small alphabet, so that many differ only in case
// (and bytes above 0x7f, which do not fold, sort after every letter).
std::string some_name(std::mt19937& rng) {
  static const char alphabet[] = {'a', 'A', 'b', 'B', '.', '_', '\xe9', '\xc9'};
  std::string n(1 + rng() % 3, ' ');
  for (char& c : n) c = alphabet[rng() % sizeof alphabet];
  return n;
}

}  // namespace

TEST(NameTable, AnswersAsAnOrderedSetOfTheSameNames) {
  std::mt19937 rng(13);
  Arch::Name_table table;
  std::set<std::string> model;
  // Many rounds of additions and removals: the table is remade many times,
  // with removed marks and bytes of removed names dropped on the way.
  for (int step = 0; step < 20000; ++step) {
    std::string n = some_name(rng);
    if (rng() % 3 == 0) {
      table.remove(n);
      model.erase(n);
    } else {
      ASSERT_TRUE(table.add(n));
      model.insert(n);
    }
    std::string asked = some_name(rng);
    ASSERT_EQ(table.first_spelling(asked), first_in(model, asked)) << "step " << step << ": " << asked;
    ASSERT_EQ(table.size(), model.size());
  }
}

TEST(NameTable, ListingHeldOnceAndFirstSpellingChosen) {
  Arch::Name_table table;
  // Listed in no order, one name twice (as a listing of a changing folder may).
  for (const char* n : {"ab.TXT", "AB.txt", "aB.txt", "other", "AB.txt", "Ab.Txt"}) ASSERT_TRUE(table.append_listed(n));
  table.index_listed();
  EXPECT_EQ(table.size(), 5u);
  struct Case {
    const char* asked;
    std::optional<std::string> first;
  } cases[] = {
      {"ab.txt", "AB.txt"}, {"AB.TXT", "AB.txt"}, {"OTHER", "other"}, {"ab.tx", std::nullopt}, {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(table.first_spelling(c.asked), c.first) << c.asked;
  table.remove("AB.txt");
  EXPECT_EQ(table.first_spelling("ab.txt"), "Ab.Txt");
  EXPECT_TRUE(table.add("AB.txt"));
  EXPECT_TRUE(table.add("AB.txt"));  // once only
  EXPECT_EQ(table.size(), 5u);
  EXPECT_EQ(table.first_spelling("ab.txt"), "AB.txt");
}

TEST(NameTable, NameTooLongIsRefused) {
  Arch::Name_table table;
  EXPECT_TRUE(table.add(std::string(Arch::Name_table::max_name, 'x')));
  EXPECT_FALSE(table.add(std::string(Arch::Name_table::max_name + 1, 'y')));
  EXPECT_FALSE(table.append_listed(std::string(Arch::Name_table::max_name + 1, 'z')));
  EXPECT_EQ(table.first_spelling(std::string(Arch::Name_table::max_name, 'X')),
            std::string(Arch::Name_table::max_name, 'x'));
}
