#include "install/var.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/output.h"
#include "base/regex.h"
#include "test_support.h"

namespace {

// The definition: every entry in order, each a global replacement of its
// pattern with its value as the template.
std::string entry_by_entry(const Var::Table& table, const std::string& text) {
  std::string current = text;
  for (std::size_t i = 0; i < table.size(); ++i) {
    Regex::Pattern p = Regex::compile(table.entry(i).pattern);
    current = Regex::replace_all(p, table.entry(i).value, current);
  }
  return current;
}

// The result, or "<failure: ...>" when the substitution fails.
template <class F>
std::string outcome(const F& f) {
  try {
    return f();
  } catch (const Util::Failure& e) {
    return "<failure: " + e.message() + ">";
  }
}

void expect_same_as_definition(const Var::Table& table, const std::string& text) {
  EXPECT_EQ(outcome([&] { return table.substitute(text); }), outcome([&] { return entry_by_entry(table, text); }))
      << "text [" << text << "]";
}

TEST(Var, VariablesBetweenPercentSigns) {
  Var::set_string("x", "3");
  EXPECT_EQ(Var::substitute("%x%+1"), "3+1");
  EXPECT_EQ(Var::substitute_vars("%x%+1"), "3+1");
  EXPECT_EQ(Var::substitute("%unset_name%+x+%x"), "%unset_name%+x+%x");
}

TEST(Var, TheSecondSetWins) {
  Var::set_string("twice", "first");
  Var::set_string("twice", "second");
  EXPECT_EQ(Var::substitute_vars("[%twice%]"), "[second]");
}

TEST(Var, NamedOffsetsAreWholeWords) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"BIO", "460"},
      {"BIOGRAPHY", "BIOGRAPHY"},
      {"BIO_1", "BIO_1"},
      {"xBIO", "xBIO"},
      {"(BIO)+BIO", "(460)+460"},
      {"bio", "bio"},
      {"NAME1 NAME2 STORE_NAME EXISTANCE5", "8 12 12 460"},
      {"RESPONSE_TO_COMPLIMENT1", "RESPONSE_TO_COMPLIMENT1"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(Var::substitute(text), expected) << text;
  EXPECT_EQ(Var::substitute_vars("BIO"), "BIO");  // variables only
}

TEST(Var, PredefinedOffsetsInTheirOrder) {
  const Var::Table& offsets = Var::named_offsets();
  ASSERT_GE(offsets.size(), 83u);
  std::set<std::string> names;
  for (std::size_t i = 0; i < 83; ++i) names.insert(offsets.entry(i).key);
  EXPECT_EQ(names.size(), 83u);
  EXPECT_EQ(offsets.entry(0).key, "AREA_CITY");
  EXPECT_EQ(offsets.entry(0).value, "252");
  EXPECT_EQ(offsets.entry(0).pattern, "\\bAREA_CITY\\b");
  EXPECT_EQ(offsets.entry(82).key, "STORE_NAME");
  EXPECT_EQ(offsets.entry(82).value, "12");
  EXPECT_EQ(Var::substitute("UNIDENTIFIED_DESC IDENTIFIED_DESC DESC"), "80 84 84");
}

TEST(Var, AddedNamedOffset) {
  Var::add_named_offset("MY_SLOT", -4);
  EXPECT_EQ(Var::substitute("MY_SLOT+MY_SLOTS"), "-4+MY_SLOTS");
}

TEST(Var, VariableNamedLikeANamedOffsetComesFirst) {
  Var::set_string("NAME1", "Bob");
  EXPECT_EQ(Var::substitute("%NAME1% NAME1"), "Bob 8");
}

TEST(Var, DebugAssignPrintsEverySet) {
  std::unique_ptr<Util::Out> log = std::make_unique<Util::StringOut>();
  auto* seen = static_cast<Util::StringOut*>(log.get());
  std::swap(Util::log_state.current_log, log);
  Var::state.debug_assign = true;
  Var::set_string("traced", "one");
  Var::set_string("traced", "two");
  Var::state.debug_assign = false;
  Var::set_string("traced", "three");
  EXPECT_EQ(seen->contents(), "Processing SET ~traced~ = ~one~\nProcessing SET ~traced~ = ~two~\n");
  std::swap(Util::log_state.current_log, log);
  EXPECT_EQ(Var::substitute_vars("%traced%"), "three");
}

TEST(VarTable, ValuesAreTemplates) {
  Var::Table vars(Var::Table::Kind::Literal);
  vars.set("%whole%", "<\\0>");
  vars.set("%group%", "[\\1]");
  vars.set("%slash%", "a\\\\b\\n");
  vars.set("%bad%", "oops\\");
  EXPECT_EQ(vars.substitute("%whole% %group% %slash%"), "<%whole%> [] a\\b\\n");
  EXPECT_EQ(vars.substitute("no bad one here"), "no bad one here");
  try {
    vars.substitute("%bad%");
    ADD_FAILURE() << "no failure";
  } catch (const Util::Failure& e) {
    EXPECT_EQ(e.message(), "Str.replace: illegal backslash sequence");
  }
}

// Cases where one entry's replacement makes or breaks another's match, so the
// order of entries decides the result.
TEST(VarTable, InteractingEntriesAsDefined) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> entries;
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      // a value holding a later variable is substituted again, an earlier one is not
      {{{"%a%", "%b%"}, {"%b%", "x"}}, "%a%", "x"},
      {{{"%b%", "x"}, {"%a%", "%b%"}}, "%a%", "%b%"},
      // overlapping names: the first entry takes the shared percent sign
      {{{"%a%", "1"}, {"%b%", "2"}}, "%a%b%", "1b%"},
      {{{"%b%", "2"}, {"%a%", "1"}}, "%a%b%", "%a2"},
      // a replacement that joins the text around it into another name
      {{{"%x%", "a"}, {"%a%", "A"}}, "%%x%%", "A"},
      // a name with a percent sign inside, found by its own search
      {{{"%p%q%", "P"}, {"%q%", "Q"}}, "%p%q%q%", "Pq%"},
      // the whole match of a value template is the variable written out
      {{{"%v%", "\\0\\0"}, {"%v%%v%", "twice"}}, "%v%", "twice"},
  };
  for (const Case& c : cases) {
    Var::Table vars(Var::Table::Kind::Literal);
    for (const auto& [key, value] : c.entries) vars.set(key, value);
    EXPECT_EQ(vars.substitute(c.text), c.expected) << c.text;
    expect_same_as_definition(vars, c.text);
  }
}

TEST(VarTable, WholeWordEntriesAsDefined) {
  Var::Table offsets(Var::Table::Kind::Whole_word);
  offsets.set("AB", "CD");
  offsets.set("CD", "7");
  offsets.set("X.Y", "dot");  // a name with a pattern character keeps its pattern meaning
  offsets.set("Q", "\\0\\0");
  for (const char* text : {"AB", "AB CD ABCD", "X.Y XzY", "Q_Q Q-Q", "", "AB\nQ"})
    expect_same_as_definition(offsets, text);
  EXPECT_EQ(offsets.substitute("AB XzY Q"), "7 dot QQ");
}

// Random tables and texts over a small alphabet, so names overlap, values
// hold names, percent signs and backslashes, and some templates are invalid.
TEST(VarTable, RandomTablesMatchTheDefinition) {
  std::mt19937 random(12345);
  auto pick = [&](const std::string& alphabet, int max_length) {
    std::string s;
    int length = std::uniform_int_distribution<int>(0, max_length)(random);
    for (int i = 0; i < length; ++i)
      s += alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
    return s;
  };
  for (int round = 0; round < 400; ++round) {
    bool literal = round % 2 == 0;
    Var::Table table(literal ? Var::Table::Kind::Literal : Var::Table::Kind::Whole_word);
    int entries = std::uniform_int_distribution<int>(1, 6)(random);
    for (int e = 0; e < entries; ++e) {
      std::string name = pick("ab_1", 3);
      if (name.empty()) name = "a";
      table.set(literal ? "%" + name + "%" : name, pick("%ab_1 \\0", 5));
    }
    for (int t = 0; t < 10; ++t) expect_same_as_definition(table, pick("%ab_1 .\\", 14));
  }
}

}  // namespace

namespace {

// A fresh store for each test.
class VarStore : public ::testing::Test {
 protected:
  void SetUp() override { Var::state.reset(); }
  void TearDown() override { Var::state.reset(); }
};

TEST_F(VarStore, OneScanFromTheLeft) {
  Var::set_string("x", "5");
  Var::set_string("a", "%b%");
  Var::set_string("b", "B");
  Var::set_string("", "EMPTY");
  Var::set_string("p q", "spaced");
  Var::set_string("slash", "\\1\\0");
  struct Case {
    std::string text;
    std::string result;
  };
  const std::vector<Case> cases = {
      {"50% of %x%", "50% of 5"},
      {"%x%%x%", "55"},
      {"%a%", "%b%"},       // the output is not scanned again
      {"%%x%", "EMPTYx%"},  // the empty name is a name like any other
      {"%zz%x%", "%zz5"},   // an unset name gives up its first sign only
      {"%p q%", "spaced"},
      {"%slash%", "\\1\\0"},  // values are inserted literally
      {"100%", "100%"},
      {"%", "%"},
      {"", ""},
      {"no signs", "no signs"},
      {"%X%", "%X%"},  // names are compared exactly
  };
  for (const Case& c : cases) EXPECT_EQ(Var::substitute_vars(c.text), c.result) << c.text;
  // Named offsets come after the variables, as whole words.
  Var::set_string("slot", "NAME1");
  EXPECT_EQ(Var::substitute("%slot%+NAME1x"), "8+NAME1x");
}

TEST_F(VarStore, ArrayElementsAreVariablesAndKeepTheirKeysInOrder) {
  Var::set_element("spl", {"3"}, "7");
  Var::set_element("t", {"b", "1"}, "first");
  Var::set_element("t", {"a"}, "second");
  Var::set_element("t", {"b", "1"}, "again");  // not a new key
  EXPECT_EQ(Var::substitute_vars("%spl_3% %t_b_1% %t_a%"), "7 again second");
  const Var::Array* t = Var::environment().array("t");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->keys, (std::vector<std::vector<std::string>>{{"b", "1"}, {"a"}}));
  Var::environment().clear_array("t");
  EXPECT_EQ(Var::environment().array("t"), nullptr);
  EXPECT_FALSE(Var::is_set("t_b_1"));
  EXPECT_FALSE(Var::is_set("t_a"));
  EXPECT_TRUE(Var::is_set("spl_3"));
}

TEST_F(VarStore, TheEnvironmentIsOneValue) {
  Var::set_string("kept", "1");
  Var::set_element("arr", {"k"}, "v");
  Var::Environment saved = Var::environment();
  Var::set_string("kept", "2");
  Var::set_string("new", "3");
  Var::environment().clear_array("arr");
  Var::environment() = saved;
  EXPECT_EQ(Var::substitute_vars("%kept% %new% %arr_k%"), "1 %new% v");
  EXPECT_EQ(Var::environment().bytes(), saved.bytes());
}

TEST_F(VarStore, GrowingValuesFailAtTheLimits) {
  Var::state.limits.value_bytes = 100;
  Var::state.limits.total_bytes = 250;
  Var::set_string("a", std::string(100, 'a'));
  auto [err, out] = TestSupport::failure_of([] { Var::set_string("b", std::string(101, 'b')); });
  EXPECT_EQ(err, "Failure(\"the value of variable [b] would be 101 bytes long, past 100 bytes\")");
  EXPECT_FALSE(Var::is_set("b"));
  Var::set_string("b", std::string(100, 'b'));
  auto [err2, out2] = TestSupport::failure_of([] { Var::set_string("c", std::string(50, 'c')); });
  EXPECT_EQ(err2, "Failure(\"setting variable [c] would make the variables hold 253 bytes, past 250 bytes\")");
  // Replacing a value frees what it held.
  Var::set_string("b", "");
  Var::set_string("c", std::string(50, 'c'));
  EXPECT_EQ(Var::environment().bytes(), 101u + 1u + 51u);
  // A substitution that would grow past one value's limit fails too.
  Var::set_string("b", std::string(60, 'b'));
  auto [err3, out3] = TestSupport::failure_of([] { Var::substitute_vars("%b%%b%"); });
  EXPECT_EQ(err3, "Failure(\"substituting the variables of a text of 6 bytes gives more than 100 bytes\")");
}

}  // namespace
