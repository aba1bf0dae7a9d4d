// The BAF compiler: names to numbers, argument checking with its reports,
// scoped strings, objects, ActionOverride, texts.
#include "base/error.h"
#include "base/parse_context.h"
#include "base/parse_file.h"
#include "script/bafparser.h"
#include "strings/dc.h"
#include "script_game.h"

namespace {

using ScriptTest::captured;
using ScriptTest::File;
using ScriptTest::ScriptGame;

struct Compiled {
  Bcs::script script;
  std::string out;    // what was printed
  std::string error;  // the error text when the parse failed
};

// Runs the whole parse inside captured. The exception is caught within the lambda, so captured
// still returns normally and out holds the report of a failed parse as well as the output of a
// good one.
Compiled compile(const std::string& text) {
  Compiled c;
  c.out = captured([&] {
    try {
      c.script = Util::parse_text_with("TEST.BAF", text, "parsing .baf files",
                                       [](Util::TokenStream& ts) { return Bafparser::baf_file(ts); });
    } catch (const std::exception& e) {
      c.error = Util::error_text(e);
    }
  });
  // A parse has to take its own position off the stack whether it succeeds or throws. A position
  // left behind would spill into the parses that follow in the same process.
  EXPECT_TRUE(Util::parse_state.position_stack.empty());
  return c;
}

// One action compiled from "IF True() THEN RESPONSE #100 <text> END".
Bcs::action one_action(const std::string& text, std::string* out = nullptr) {
  // Recovering reports such as "Not enough arguments" do not set error, so a text that recovers
  // passes here. Callers that care about the report ask for it through out.
  Compiled c = compile("IF True() THEN RESPONSE #100 " + text + " END");
  if (out) *out = c.out;
  EXPECT_EQ(c.error, "") << text << "\n" << c.out;
  // EXPECT_EQ does not stop the test, so a failed parse gets this far. The default action keeps
  // the indexing below from reading an empty vector and lets the caller's own checks fail instead.
  if (c.script.empty() || c.script[0].responses.empty() || c.script[0].responses[0].actions.empty()) return {};
  return c.script[0].responses[0].actions[0];
}

// The trigger counterpart of one_action. The block has no RESPONSE at all, which the grammar
// accepts, so nothing but the trigger under test has to compile.
Bcs::trigger one_trigger(const std::string& text, std::string* out = nullptr) {
  Compiled c = compile("IF " + text + " THEN END");
  if (out) *out = c.out;
  EXPECT_EQ(c.error, "") << text << "\n" << c.out;
  if (c.script.empty() || c.script[0].condition.empty()) return {};
  return c.script[0].condition[0];
}

// The report of a parse that must fail.
std::string failure(const std::string& text) {
  // Requires an exception, so a text that is merely reported and recovered from fails this check.
  // The returned text is the printed report, not the exception's own text.
  Compiled c = compile(text);
  EXPECT_NE(c.error, "") << text;
  return c.out;
}

// Dc's run-wide state back to its start.
struct DcState {
  // Resetting in the destructor also covers a test that an ASSERT leaves early. Without it
  // lenient_strings, queued strings or the collector would carry over into later tests.
  ~DcState() { Dc::strings.reset(); }
};

// Substring search, so a check can name the telling part of a report and ignore its surroundings.
bool has(const std::string& out, const std::string& what) { return out.find(what) != std::string::npos; }

// Fills identifiers from the first slot, innermost specifier first, and leaves the rest at their
// default. The list may hold at most five numbers, the size of the array.
Bcs::object ids(std::initializer_list<std::int32_t> list) {
  Bcs::object o;
  std::size_t i = 0;
  for (std::int32_t id : list) o.identifiers[i++] = id;
  return o;
}

// One text takes in a comment line, a negated trigger, a weighted response with two actions, a
// response with none and a block without responses.
TEST(BafCompile, WholeFile) {
  ScriptGame g;
  Compiled c = compile(
      "// a script\n"
      "IF\n  See([PC])\n  !Global(\"foo\",\"GLOBAL\",1)\nTHEN\n"
      "  RESPONSE #80\n    SetGlobal(\"foo\",\"GLOBAL\",1)\n    DestroySelf()\n"
      "  RESPONSE #20\nEND\n"
      "IF True() THEN END\n");
  ASSERT_EQ(c.error, "") << c.out;
  // ASSERT instead of EXPECT, because the lines below index into the script.
  ASSERT_EQ(c.script.size(), 2u);
  const Bcs::cr& b = c.script[0];
  ASSERT_EQ(b.condition.size(), 2u);
  EXPECT_EQ(b.condition[0].trigger_id, 0x401C);
  EXPECT_EQ(b.condition[0].object.ea, 2);
  EXPECT_TRUE(b.condition[1].negated);
  // The scope goes in front of the name: "foo" and "GLOBAL" are packed into the single string
  // "GLOBALfoo".
  EXPECT_EQ(b.condition[1].string1, "GLOBALfoo");
  ASSERT_EQ(b.responses.size(), 2u);
  EXPECT_EQ(b.responses[0].weight, 80);
  EXPECT_EQ(b.responses[0].actions.size(), 2u);
  EXPECT_EQ(b.responses[1].weight, 20);
  EXPECT_TRUE(c.script[1].responses.empty());
  EXPECT_TRUE(has(c.out, "[TEST.BAF] parsed"));
  EXPECT_TRUE(compile("").script.empty());
}

// A name and its scope are two arguments in BAF but one string in the compiled form, so packing
// also decides which string slot the later arguments land in.
TEST(BafCompile, ScopedStrings) {
  ScriptGame g;
  Bcs::action set = one_action("SetGlobal(\"foo\",\"GLOBAL\",1)");
  EXPECT_EQ(set.action_id, 30);
  EXPECT_EQ(set.string1, "GLOBALfoo");
  EXPECT_EQ(set.string2, "");
  EXPECT_EQ(set.param1, 1);
  // Two scoped pairs: "a","b" become "ba" in string1 and "c","d" become "dc" in string2. Each pair
  // is swapped on its own and the pairs keep their order.
  Bcs::action four = one_action("IncrementGlobalOnce(\"a\",\"b\",\"c\",\"d\",5)");
  EXPECT_EQ(four.action_id, 202);
  EXPECT_EQ(four.string1, "ba");
  EXPECT_EQ(four.string2, "dc");
  EXPECT_EQ(four.param1, 5);
  // Other strings stay behind the packed one.
  Bcs::action token = one_action("SetTokenGlobal(\"foo\",\"GLOBAL\",\"TOKEN\")");
  EXPECT_EQ(token.string1, "GLOBALfoo");
  EXPECT_EQ(token.string2, "TOKEN");
  Bcs::trigger gt = one_trigger("GlobalGT(\"foo\",\"AR0100\",3)");
  EXPECT_EQ(gt.string1, "AR0100foo");
  EXPECT_EQ(gt.param1, 3);
}

// Calls pack_scope directly with a list that holds one integer and no strings, although two packed
// strings are asked for. The missing ones are made up as empty strings in front, so the 7 moves
// from index 0 to index 2.
TEST(BafCompile, PackScopeWithMissingStrings) {
  Bafparser::value_list v(1);
  v[0].kind = Ids::arg_kind::Integer;
  v[0].number = 7;
  Bafparser::pack_scope(v, 2);
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0].text, "");
  EXPECT_EQ(v[1].text, "");
  EXPECT_EQ(v[2].number, 7);
}

// Of the three integers 1, 2 and 3 the first two reach param1 and param2. The third is dropped and
// param3 stays 0.
TEST(BafCompile, TriggerKeepsTwoIntegers) {
  ScriptGame g;
  Bcs::trigger t = one_trigger("NearLocation(Myself,1,2,3)");
  EXPECT_EQ(t.param1, 1);
  EXPECT_EQ(t.param2, 2);
  EXPECT_EQ(t.param3, 0);
  EXPECT_EQ(t.object.identifiers[0], 1);
}

TEST(BafCompile, RecoveringReports) {
  ScriptGame g;
  std::string out;
  Bcs::action wait = one_action("Wait()", &out);
  EXPECT_TRUE(has(out, "Not enough arguments to [Wait]. Recovering.")) << out;
  EXPECT_TRUE(has(out, "PARSE ERROR"));
  EXPECT_EQ(wait.param1, 0);
  Bcs::action two = one_action("Wait(1,2)", &out);
  EXPECT_TRUE(has(out, "Too many arguments to [Wait]. Recovering.")) << out;
  EXPECT_EQ(two.param1, 1);
  Bcs::action word = one_action("CreateCreature(OGRE01,[10.20],0)", &out);
  EXPECT_TRUE(has(out,
                  "Type mismatch in \"NewObject\" argument of [CreateCreature].\n\tExpecting type \"string\". "
                  "Recovering."))
      << out;
  EXPECT_EQ(word.string1, "OGRE01");
  EXPECT_EQ(word.point, (Bcs::point{10, 20}));
  Bcs::action missing = one_action("Spell(Myself,NOSUCHSPELL)", &out);
  EXPECT_TRUE(has(out, "[Spell] argument [NOSUCHSPELL] not found in [Spell.IDS]")) << out;
  EXPECT_EQ(missing.param1, 0);
}

// An integer may be written as a number, a quoted text, a bare word or a word in brackets. Whether
// a lookup failure is reported depends on whether the argument has an IDS table.
TEST(BafCompile, IntegerArguments) {
  ScriptGame g;
  struct Case {
    const char* action;
    std::int32_t param1;
    bool reported;  // the "not found in" report
  } cases[] = {
      {"Wait(0x10)", 16, false},
      {"Wait(-3)", -3, false},
      {"Wait(\"12\")", 12, false},  // text read as a number
      {"Wait(\"x\")", 0, false},    // no table: 0 without a report
      {"Spell(Myself,WIZARD_FIREBALL)", 2304, false},
      {"Spell(Myself,wizard_fireball)", 2304, false},  // capitals match
      {"Spell(Myself,\"WIZARD_ARMOR\")", 2101, false},
      {"Spell(Myself,\"2112\")", 2112, false},  // not in the table, but a number
      {"Spell(Myself,\"junk\")", 0, true},
      {"Spell(Myself,[CLERIC_BLESS])", 1101, false},
      {"SetInterrupt(TRUE)", 1, false},
      {"ChangeEnemyAlly(Myself,ENEMY)", 255, false},
      {"DisplayStringHead(Myself,42)", 42, false},
  };
  for (const Case& c : cases) {
    std::string out;
    Bcs::action a = one_action(c.action, &out);
    EXPECT_EQ(a.param1, c.param1) << c.action;
    // Compares in both directions: a case with reported false fails if the "not found in" report
    // shows up unasked.
    EXPECT_EQ(has(out, "not found in ["), c.reported) << c.action << "\n" << out;
  }
  // A table the game lacks: the word as a number, else 0 with the report.
  ScriptGame other({File{"ACTION.IDS", "IDS\r\n5 Pick(I:Which*NOTABLE)\r\n"}});
  // From here the names are resolved through the second game, whose ACTION.IDS holds just Pick.
  // NOTABLE is the table that argument names and the game does not have.
  std::string out;
  EXPECT_EQ(one_action("Pick(\"7\")", &out).param1, 7);
  EXPECT_EQ(one_action("Pick(SEVEN)", &out).param1, 0);
  EXPECT_TRUE(has(out, "[Pick] argument [SEVEN] not found in [NOTABLE.IDS]")) << out;
}

TEST(BafCompile, PointsAndBrackets) {
  ScriptGame g;
  Bcs::action move = one_action("MoveToPoint([10.20])");
  EXPECT_EQ(move.point, (Bcs::point{10, 20}));
  Bcs::action attack = one_action("Attack([10.20])");
  EXPECT_EQ(attack.object2.ea, 10);
  EXPECT_EQ(attack.object2.general, 20);
  Bcs::action neg = one_action("MoveToPoint([-5.ANYONE])");
  EXPECT_EQ(neg.point, (Bcs::point{-5, 0}));
  Bcs::action full = one_action("Attack([ENEMY.HUMANOID.DWARF.FIGHTER.GOOD.MALE.LAWFUL_GOOD])");
  EXPECT_EQ(full.object2.ea, 255);
  EXPECT_EQ(full.object2.general, 1);
  EXPECT_EQ(full.object2.race, 4);
  EXPECT_EQ(full.object2.class_, 2);
  EXPECT_EQ(full.object2.specific, 1);
  EXPECT_EQ(full.object2.gender, 1);
  EXPECT_EQ(full.object2.alignment, 0x11);
  EXPECT_EQ(one_action("Attack([0.0.DWARF])").object2.race, 4);
  EXPECT_EQ(one_action("Attack([ANYONE])").object2, Bcs::empty_object());
  EXPECT_EQ(one_action("Attack([])").object2, Bcs::empty_object());
  EXPECT_TRUE(
      has(failure("IF True() THEN RESPONSE #1 Attack([1.2.3.4.5.6.7.8]) END"), "assign to unknown bracket position"));
  EXPECT_TRUE(
      has(failure("IF True() THEN RESPONSE #1 Attack([PC.NOSUCH]) END"), "unknown object GENERAL specifier [NOSUCH]"));
  EXPECT_TRUE(has(failure("IF True() THEN RESPONSE #1 MoveToPoint([10.20.30]) END"),
                  "Type mismatch in \"Point\" argument of [MoveToPoint].\n\tExpecting type \"point\"."));
}

TEST(BafCompile, IcewindDaleTwoBrackets) {
  auto tables = Fixture::script_ids();
  for (auto& f : Fixture::iwd2_script_ids()) tables.push_back(f);
  ScriptGame g({}, {}, tables);
  g.set_iwd2();
  Bcs::object o = one_action("Attack([PC.0.ELF.ELF_DROW.MAGE.0.0.CHAOTIC_EVIL])").object2;
  EXPECT_EQ(o.ea, 2);
  EXPECT_EQ(o.race, 2);
  EXPECT_EQ(o.subrace, 65537);
  EXPECT_EQ(o.class_, 1);
  EXPECT_EQ(o.alignment, 0x33);
  EXPECT_TRUE(
      has(failure("IF True() THEN RESPONSE #1 Attack([1.2.3.4.5.6.7.8.9]) END"), "assign to unknown bracket position"));
}

TEST(BafCompile, CompoundObjects) {
  ScriptGame g;
  EXPECT_EQ(one_action("Attack(Myself)").object2, ids({1}));
  EXPECT_EQ(one_action("Attack(LastSeenBy())").object2, ids({1, 18}));
  EXPECT_EQ(one_action("Attack(LastSeenBy(Myself))").object2, ids({1, 18}));
  Bcs::object enemy = one_action("Attack(NearestEnemyOf([PC]))").object2;
  EXPECT_EQ(enemy.ea, 2);
  EXPECT_EQ(enemy.identifiers[0], 12);
  Bcs::object named = one_action("Attack(LastSeenBy(\"Imoen\"))").object2;
  EXPECT_EQ(named.name, "Imoen");
  EXPECT_EQ(named.identifiers[0], 18);
  EXPECT_EQ(one_action("Attack(\"Imoen\")").object2.name, "Imoen");
  // Five words fill id1 to id5; a sixth has no position left.
  EXPECT_EQ(one_action("Attack(NearestEnemyOf(LastSeenBy(LeaderOf(GroupOf(Myself)))))").object2,
            ids({1, 3, 2, 18, 12}));
  std::string six = failure(
      "IF True() THEN RESPONSE #1 Attack(Player1(NearestEnemyOf(LastSeenBy(LeaderOf(GroupOf(Myself)))))) END");
  EXPECT_TRUE(has(six, "assign to unknown compound position")) << six;
  // Calls nest no deeper than an object can hold, however long the input.
  std::string deep = "IF True() THEN RESPONSE #1 Attack(";
  for (int i = 0; i < 100000; ++i) deep += "Myself(";
  std::string report = failure(deep);
  EXPECT_TRUE(has(report, "object specifier nested too deeply (at most 5 identifiers)")) << report.substr(0, 500);
  EXPECT_TRUE(has(failure("IF True() THEN RESPONSE #1 Attack(LastSeenBy(5)) END"),
                  "expecting compound object specifier or [bracket.object.specifier], got integer 5"));
  EXPECT_TRUE(has(failure("IF True() THEN RESPONSE #1 Attack(Nobody) END"), "Not_found"));
}

// Unlike the mistakes in RecoveringReports, these have no usable value to fall back on, so the
// report lacks "Recovering." and the parse fails.
TEST(BafCompile, TypeMismatchesEndTheParse) {
  // The extra line goes behind the normal table, so the other actions still resolve. Do is added
  // to have an argument of type action to get wrong.
  ScriptGame g({{"ACTION.IDS", Fixture::ids_text("ACTION") + "400 Do(A:Action*)\r\n"}});
  struct Case {
    const char* action;
    const char* name;
    const char* type;
  } cases[] = {
      {"Attack(5)", "Target", "object"},
      {"Wait(foo)", "Time", "integer"},  // a word for an integer without a table
      {"Wait(Myself(Player1))", "Time", "integer"},
      {"Wait([1.2])", "Time", "integer"},
      {"MoveToPoint(Myself)", "Point", "point"},
      {"MoveToPoint(\"x\")", "Point", "point"},
      {"StartCutScene(5)", "CutScene", "string"},
      {"StartCutScene([A])", "CutScene", "string"},
      {"Do(Wait)", "Action", "action"},
  };
  for (const Case& c : cases) {
    std::string out = failure(std::string("IF True() THEN RESPONSE #1 ") + c.action + " END");
    // Takes the action's name from the text before the parenthesis, so "Attack(5)" gives "Attack".
    std::string name = std::string(c.action).substr(0, std::string(c.action).find('('));
    // The newline straight after the type is part of the check: a report that went on with
    // "Recovering." would not match.
    std::string expected = std::string("Type mismatch in \"") + c.name + "\" argument of [" + name +
                           "].\n\tExpecting type \"" + c.type + "\".\n";
    EXPECT_TRUE(has(out, expected)) << c.action << "\n" << out;
  }
}

TEST(BafCompile, UnknownNames) {
  ScriptGame g;
  EXPECT_TRUE(has(failure("IF Seee(Myself) THEN END"), "[Seee] not found in TRIGGER.IDS"));
  EXPECT_TRUE(has(failure("IF True() THEN RESPONSE #1 Atack(Myself) END"), "[Atack] not found in ACTION.IDS"));
  // Names match exactly first, then in capitals.
  EXPECT_EQ(one_trigger("see(myself)").trigger_id, 0x401C);
}

// The actor of an override is stored in the action it wraps, so each override yields one action
// and not two.
TEST(BafCompile, ActionOverride) {
  ScriptGame g;
  Compiled c = compile(
      "IF True() THEN RESPONSE #100\n"
      "  ActionOverride(Player1,Attack(NearestEnemyOf(Myself)))\n"
      "  actionoverride(\"Imoen\",DestroySelf())\n"
      "  ActionOverride(Player2,Attack(NearestEnemyOf(Myself))\n"
      "  Wait(1)\n"
      "END");
  ASSERT_EQ(c.error, "") << c.out;
  const auto& as = c.script.at(0).responses.at(0).actions;
  // Four actions prove that the unclosed override did not swallow the Wait(1) behind it.
  ASSERT_EQ(as.size(), 4u);
  EXPECT_EQ(as[0].actor, ids({20}));
  EXPECT_EQ(as[0].object2, ids({1, 12}));
  EXPECT_EQ(as[1].actor.name, "Imoen");
  EXPECT_EQ(as[2].actor, ids({21}));  // without its last ")"
  EXPECT_EQ(as[3].action_id, 63);
  EXPECT_TRUE(has(failure("IF True() THEN RESPONSE #1 ActionOverride(5,Wait(1)) END"),
                  "Type mismatch in \"Actor\" argument of [ActionOverride].\n\tExpecting type \"object\"."));
}

// Keywords are accepted in any mix of capitals and small letters. The cases below are refusals,
// told apart by the kind of exception.
TEST(BafCompile, KeywordsAndSyntax) {
  ScriptGame g;
  Compiled c = compile("if True() Then response #100 Wait(1) end");
  ASSERT_EQ(c.error, "") << c.out;
  EXPECT_EQ(c.script.at(0).responses.at(0).weight, 100);
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"IF IF(Myself) THEN END", "Parsing.Parse_error"},
      {"IF True() THEN RESPONSE #1 Wait(0x1f) END", "Parsing.Parse_error"},
      {"IF True() THEN RESPONSE #1 Wait(1)\v END", "Failure(\"lexing: empty token\")"},
      {"IF True() THEN END garbage", "Parsing.Parse_error"},  // nothing after the last block is dropped unread
      {"IF True() THEN RESPONSE 100 Wait(1) END", "Parsing.Parse_error"},
      {"IF True() THEN", "Parsing.Parse_error"},
      {"/* open", "Parsing.Parse_error"},
  };
  for (const Case& k : cases) {
    Compiled f = compile(k.text);
    // Most cases are plain parse errors. The vertical tab is different: the lexer has no token for
    // it and fails on its own, with another error text.
    EXPECT_EQ(f.error, k.error) << k.text << "\n" << f.out;
    EXPECT_TRUE(has(f.out, "ERROR: parsing [TEST.BAF]")) << f.out;
  }
  // A syntax error is reported where it stands before the second report.
  Compiled missing = compile("IF\n  See([PC]\nTHEN\n  RESPONSE #100\n    Wait(1)\nEND\n");
  EXPECT_TRUE(has(missing.out, "\n[TEST.BAF] PARSE ERROR at line 3 column 1-4\nNear Text: THEN\n\tsyntax error\n"))
      << missing.out;
}

// Dc has no game to look texts up in, so neither a literal text nor a translation reference gets a
// number.
TEST(BafCompile, TextsWithoutAGame) {
  DcState restore;
  ScriptGame g;
  std::string out = failure("IF True() THEN RESPONSE #1 DisplayStringHead(Myself,~Hello~) END");
  EXPECT_TRUE(has(out, "unable to resolve TLK string ~Hello~")) << out;
  out = failure("IF True() THEN RESPONSE #1 DisplayStringHead(Myself,@12) END");
  EXPECT_TRUE(has(out, "unable to resolve translation string @12")) << out;
  // In lenient mode the unresolved text becomes 0 and the parse succeeds. The same kind of text
  // failed a few lines above.
  Dc::strings.lenient_strings = true;
  Bcs::action a = one_action("DisplayStringHead(Myself,~Hello~ [SND] ~Hallo~ [SND2])");
  EXPECT_EQ(a.param1, 0);
}

// A report about a text stands at the text itself, before anything after it
// is lexed.
TEST(BafCompile, TextReportsStandAtTheirText) {
  DcState restore;
  ScriptGame g;
  struct Case {
    const char* arg;
    const char* near;
    const char* message;
  } cases[] = {
      {"@12", "@12", "unable to resolve translation string @12"},
      {"@12 $", "@12", "unable to resolve translation string @12"},
      {"~a~ [S1] ~b~ [S2]", "]", "unable to resolve TLK string ~a~"},
      {"~a~ [S1] ~b~ [S2] $", "]", "unable to resolve TLK string ~a~"},
      {"~a~ ~b~", ")", "unable to resolve TLK string ~a~"},  // the end of the text shows only at the next token
  };
  for (const Case& c : cases) {
    std::string out = failure(std::string("IF True() THEN RESPONSE #1 DisplayStringHead(Myself,") + c.arg + ") END");
    // The leading newline ties "Near Text" to the start of a line, and the message must follow
    // directly, so a report at a later token does not match.
    EXPECT_TRUE(has(out, std::string("\nNear Text: ") + c.near + "\n\t" + c.message + "\n")) << c.arg << "\n" << out;
  }
}

// The game's table holds numbers 0 to 2. Texts found there keep their number, and new ones are
// numbered from next_string_number onwards.
TEST(BafCompile, TextsWithAGame) {
  DcState restore;
  ScriptGame g({}, {Fixture::text_entry("zero"), Fixture::text_entry("Hello"), Fixture::text_entry("Hi", "HI1")});
  Dc::strings.parse_game = &g.game();
  // 3 is the first number free behind the three entries, so "Brand new" becomes 3 and the Male and
  // Female text becomes 4.
  Dc::strings.next_string_number = 3;
  // @5 leads to a text the game already has and gives 1. @6 leads to the same new text as the
  // literal before it and shares its 3.
  Dc::add_trans_strings({{5, Dlg::local_string("Hello")}, {6, Dlg::local_string("Brand new")}});
  Compiled c = compile(
      "IF True() THEN RESPONSE #1\n"
      "  DisplayStringHead(Myself,~Hello~)\n"
      "  DisplayStringHead(Myself,~Hi~ [HI1])\n"
      "  DisplayStringHead(Myself,~Brand new~)\n"
      "  DisplayStringHead(Myself,@6)\n"
      "  DisplayStringHead(Myself,@5)\n"
      "  DisplayStringHead(Myself,~Male~ [M1] ~Female~ [F1])\n"
      "END");
  ASSERT_EQ(c.error, "") << c.out;
  std::vector<std::int32_t> refs;
  for (const Bcs::action& a : c.script.at(0).responses.at(0).actions) refs.push_back(a.param1);
  // Existing entries are reused; a new text is queued once and shared.
  EXPECT_EQ(refs, (std::vector<std::int32_t>{1, 2, 3, 3, 1, 4}));
  // Only "Brand new" and the Male and Female pair are queued. The pair is one entry with both
  // forms and their sounds, found at index 1.
  ASSERT_EQ(Dc::strings.strings_to_add.size(), 2u);
  EXPECT_EQ(Dc::strings.strings_to_add[1].female, "Female");
  EXPECT_EQ(Dc::strings.strings_to_add[1].female_sound, "F1");
  // With a game present an unknown reference still fails, but with a report about the missing
  // translation.
  Compiled missing = compile("IF True() THEN RESPONSE #1 DisplayStringHead(Myself,@99) END");
  EXPECT_TRUE(has(missing.out, "No translation provided for @99")) << missing.out;
  EXPECT_NE(missing.error, "");
}

TEST(BafCompile, NegativeTranslationReferencesResolve) {
  DcState restore;
  ScriptGame g({}, {Fixture::text_entry("zero"), Fixture::text_entry("Hello")});
  Dc::strings.parse_game = &g.game();
  Dc::strings.next_string_number = 2;
  Dc::add_trans_strings(
      {{-5, Dlg::local_string("Hello")}, {5, Dlg::local_string("Other")}, {-1, Dlg::local_string("New")}});
  Compiled c = compile("IF True() THEN RESPONSE #1 DisplayStringHead(Myself,@-5) DisplayStringHead(Myself,@-1) END");
  ASSERT_EQ(c.error, "") << c.out;
  std::vector<std::int32_t> refs;
  for (const Bcs::action& a : c.script.at(0).responses.at(0).actions) refs.push_back(a.param1);
  EXPECT_EQ(refs, (std::vector<std::int32_t>{1, 2}));
  Compiled missing = compile("IF True() THEN RESPONSE #1 DisplayStringHead(Myself,@-7) END");
  EXPECT_TRUE(has(missing.out, "No translation provided for @-7")) << missing.out;
}

// Collecting works without any game. Lenient mode is needed here because the texts cannot be
// resolved and would otherwise end the parse.
TEST(BafCompile, LiteralTextsAreCollected) {
  DcState restore;
  ScriptGame g;
  Dc::strings.local_string_collector.emplace();
  Dc::strings.lenient_strings = true;
  one_action("DisplayStringHead(Myself,~One~)");
  one_action("DisplayStringHead(Myself,~One~)");
  one_action("DisplayStringHead(Myself,~Two~ [S2])");
  const auto& items = Dc::strings.local_string_collector->items;
  // Three actions give two items: the second ~One~ is recognised as a repeat.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].male, "One");
  EXPECT_EQ(items[1].male_sound, "S2");
}

// Lists are parsed bare, without IF or RESPONSE around them, through the same entry point as whole
// files.
TEST(BafCompile, TriggerAndActionLists) {
  ScriptGame g;
  // The grammar is an auto parameter because the two lists return different types.
  auto parse_list = [](const std::string& text, auto grammar) {
    return Util::parse_text_with("LIST", text, "parsing .baf files", grammar);
  };
  std::vector<Bcs::trigger> ts;
  std::vector<Bcs::action> as;
  captured([&] {
    ts = parse_list("See(Myself) !True()", [](Util::TokenStream& t) { return Bafparser::trigger_list(t); });
    as = parse_list("Wait(1) ActionOverride(Player1,DestroySelf())",
                    [](Util::TokenStream& t) { return Bafparser::action_list(t); });
  });
  ASSERT_EQ(ts.size(), 2u);
  EXPECT_TRUE(ts[1].negated);
  ASSERT_EQ(as.size(), 2u);
  EXPECT_EQ(as[1].actor, ids({20}));
  std::string out = captured([&] {
    // A list must run to the end of the text. The IF behind the valid action is refused and not
    // left unread.
    EXPECT_THROW(parse_list("Wait(1) IF", [](Util::TokenStream& t) { return Bafparser::action_list(t); }),
                 Util::Parse_error);
  });
}

// Dropping the current game first makes the result independent of what was loaded before.
TEST(BafCompile, NeedsALoadedGame) {
  Load::state.current_game.reset();
  Compiled c = compile("IF True() THEN END");
  EXPECT_TRUE(has(c.out, "no game loaded")) << c.out;
  // An empty file has no names to look up, so it compiles even without a game.
  EXPECT_TRUE(compile("").error.empty());
}

}  // namespace

namespace {

// Very long or deep input has to end in a normal report or result, not in an exhausted stack.
TEST(BafCompile, HostileInputFailsCleanly) {
  ScriptGame g;
  std::string nested;
  for (int i = 0; i < 200000; ++i) nested += "/*";
  EXPECT_TRUE(has(failure(nested), "unterminated comment"));
  // Comments nest, so it takes as many closings as openings to end them. The block behind them
  // then compiles, which shows that the count came out exactly.
  std::string closed = nested;
  for (int i = 0; i < 200000; ++i) closed += "*/";
  EXPECT_EQ(compile(closed + "IF True() THEN END").error, "");
  // Makes 100001 arguments for an action that takes one. The surplus is handled by the usual
  // recovery.
  std::string args = "IF True() THEN RESPONSE #1 Wait(1";
  for (int i = 0; i < 100000; ++i) args += ",1";
  std::string out = compile(args + ") END").out;
  EXPECT_TRUE(has(out, "Too many arguments to [Wait]. Recovering.")) << out.substr(0, 300);
}

}  // namespace
