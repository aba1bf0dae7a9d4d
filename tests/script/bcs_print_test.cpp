// BCS to BAF: names through the IDS tables, argument layout, objects, the OR
// indentation and the comments.
#include "script_game.h"

#include "base/error.h"
#include "base/output.h"
#include "base/parse_context.h"
#include "script/baf_print.h"

namespace {

using ScriptTest::captured;
using ScriptTest::File;
using ScriptTest::ScriptGame;

// Identifiers are stored from index 0, innermost first: {20, 18, 12} prints as
// NearestEnemyOf(LastSeenBy(Player1)), so 20 is the object itself and each later number wraps what
// came before. The list must fit in the identifiers array.
Bcs::object with_ids(std::initializer_list<std::int32_t> ids) {
  Bcs::object o;
  std::size_t i = 0;
  for (std::int32_t id : ids) o.identifiers[i++] = id;
  return o;
}

Bcs::action act(std::int32_t id) {
  Bcs::action a;
  a.action_id = id;
  return a;
}

Bcs::trigger trig(std::int32_t id) {
  Bcs::trigger t;
  t.trigger_id = id;
  return t;
}

// Printing goes through the game that Load::the_game() gives, not through an argument, so a test
// sets up its ScriptGame before calling this. The text is lost if the printer throws, because the
// buffer is local; the Failures test therefore calls print_script_text with a buffer of its own.
std::string print(const Bcs::print_what& what, bool comments = false, const Bcs::string_printer& strings = {}) {
  Util::StringOut out;
  Bcs::print_script_text(Load::the_game(), out, what, comments, strings);
  return out.take();
}

// The list form has no IF or RESPONSE frame: each action stands unindented on its own line, ending
// in a line feed.
std::string print_actions(const std::vector<Bcs::action>& as, bool comments = false) {
  return print(Bcs::Actions{as}, comments);
}

std::string print_triggers(const std::vector<Bcs::trigger>& ts, bool comments = false) {
  return print(Bcs::Triggers{ts}, comments);
}

// Attack(O:Target*) prints its one object.
std::string object_text(const Bcs::object& o) {
  Bcs::action a = act(3);
  a.object2 = o;
  std::string line = print_actions({a});
  // EXPECT_EQ does not leave the function. If the line were shorter than seven characters, the
  // substr below would throw std::out_of_range.
  EXPECT_EQ(line.substr(0, 7), "Attack(");
  // Nine is the seven characters of "Attack(" plus the closing parenthesis and the line feed.
  // "Attack(Myself)\n" has 15 characters, so 6 remain: "Myself".
  return line.substr(7, line.size() - 9);
}

TEST(BcsPrint, WholeScript) {
  ScriptGame g;
  Bcs::trigger see = trig(0x401C);
  see.object.ea = 2;
  Bcs::trigger global = trig(0x400F);
  global.negated = true;
  global.param1 = 1;
  // Scope and variable name share one string: the first six characters are the scope, the rest is
  // the name. They print as two arguments with the name first, "foo","GLOBAL".
  global.string1 = "GLOBALfoo";
  Bcs::action set = act(30);
  set.param1 = 1;
  set.string1 = "GLOBALfoo";
  // The first block has a response of weight 100 with two actions and one of weight 20 with none,
  // which prints its header alone. The second block is empty on both sides and still prints IF,
  // THEN and END.
  Bcs::script s = {{{see, global}, {{100, {set, act(111)}}, {20, {}}}}, {{}, {}}};
  std::string text = captured([&] {
    EXPECT_EQ(print(Bcs::Script{s}),
              "IF\n  See([PC])\n  !Global(\"foo\",\"GLOBAL\",1)\nTHEN\n  RESPONSE #100\n"
              "    SetGlobal(\"foo\",\"GLOBAL\",1)\n    DestroySelf()\n  RESPONSE #20\nEND\n\n"
              "IF\nTHEN\nEND\n\n");
  });
  // The table is loaded during the print, not when the game is set up, so its report lands in the
  // captured standard output while the script text goes to the string buffer.
  EXPECT_NE(text.find("[ACTION.IDS] parsed"), std::string::npos);
}

TEST(BcsPrint, Objects) {
  ScriptGame g;
  Bcs::object named;
  named.name = "Imoen";
  // An identifier can wrap a specifier list as well as a name or another identifier, so 12 around
  // ea 2 gives NearestEnemyOf([PC]).
  Bcs::object enemy_of_pc = with_ids({12});
  enemy_of_pc.ea = 2;
  Bcs::object ea_and_class;
  ea_and_class.ea = 255;
  // Positions between two set specifiers print as 0 and those after the last set one are dropped.
  // With ea and class set, general and race become zeros: [ENEMY.0.0.FIGHTER].
  ea_and_class.class_ = 2;
  Bcs::object general_only;
  general_only.general = 1;
  Bcs::object unknown;
  unknown.ea = 77;
  unknown.identifiers[1] = 99;
  Bcs::object name_and_ids = with_ids({18});
  name_and_ids.name = "Imoen";
  Bcs::object alignment;
  // Alignment is the last of the seven positions, so setting it alone forces six zeros before it.
  alignment.alignment = 0x11;
  struct Case {
    Bcs::object o;
    const char* text;
  } cases[] = {
      {Bcs::empty_object(), "[ANYONE]"},
      {named, "\"Imoen\""},
      {with_ids({1}), "Myself"},
      {with_ids({1, 18}), "LastSeenBy(Myself)"},
      {with_ids({20, 18, 12}), "NearestEnemyOf(LastSeenBy(Player1))"},
      {with_ids({0, 0, 0, 0, 1}), "Myself"},  // zero identifiers are skipped
      {enemy_of_pc, "NearestEnemyOf([PC])"},
      {name_and_ids, "LastSeenBy(\"Imoen\")"},
      {ea_and_class, "[ENEMY.0.0.FIGHTER]"},
      {general_only, "[0.HUMANOID]"},
      {alignment, "[0.0.0.0.0.0.LAWFUL_GOOD]"},
      {unknown, "99([77])"},  // numbers the tables lack print in decimal
  };
  captured([&] {
    for (const Case& c : cases) EXPECT_EQ(object_text(c.o), c.text);
  });
}

TEST(BcsPrint, IcewindDaleTwoObjectsHaveEightSpecifierPositions) {
  // The Icewind Dale II tables are added to the ordinary ones, not used instead of them. The
  // lambda builds the joined list in place because the constructor takes it whole.
  ScriptGame g({}, {}, [] {
    auto ids = Fixture::script_ids();
    for (auto& f : Fixture::iwd2_script_ids()) ids.push_back(f);
    return ids;
  }());
  // The flag has to be set before the first print, since it decides how many specifier positions
  // an object has.
  g.set_iwd2();
  Bcs::object o;
  o.ea = 2;
  o.race = 2;
  o.subrace = 65537;
  o.alignment = 0x33;
  // Subrace sits between race and class, which moves class from the fourth position to the fifth.
  // An object with only class 1 therefore needs four zeros before MAGE instead of three.
  Bcs::object short_one;
  short_one.class_ = 1;
  captured([&] {
    EXPECT_EQ(object_text(o), "[PC.0.ELF.ELF_DROW.0.0.0.CHAOTIC_EVIL]");
    EXPECT_EQ(object_text(short_one), "[0.0.0.0.MAGE]");
  });
}

TEST(BcsPrint, ArgumentLayout) {
  ScriptGame g;
  Bcs::action spell = act(31);  // Spell(O:Target*,I:Spell*Spell)
  spell.object2 = with_ids({1});
  spell.param1 = 2112;
  Bcs::action unknown_spell = spell;
  // The spell table has no entry 4242, so the argument falls back to the plain number; 2112 prints
  // as WIZARD_MAGIC_MISSILE.
  unknown_spell.param1 = 4242;
  Bcs::action create = act(7);  // CreateCreature(S:NewObject*,P:Location*,I:Face*)
  create.string1 = "OGRE01";
  // A point prints in brackets with a dot between the coordinates, and a negative one keeps its
  // sign: [100.-20].
  create.point = {100, -20};
  create.param1 = 3;
  Bcs::action short_scope = act(30);
  // Five characters do not fill the six of a scope. The whole string is taken as the scope and the
  // name comes out empty, giving "","ABCDE".
  short_scope.string1 = "ABCDE";
  Bcs::action twice = act(202);  // two scoped strings
  twice.string1 = "GLOBALfoo";
  // Each string is split on its own: the first gives "foo","GLOBAL" and the second "bar","AR0100".
  // Four string arguments come from two stored strings, and the integer follows them.
  twice.string2 = "AR0100bar";
  twice.param1 = 5;
  Bcs::trigger leftover = trig(0x401C);  // See(O:Object*): the integers are not printed
  leftover.param1 = 5;
  leftover.object = with_ids({1});
  captured([&] {
    EXPECT_EQ(print_actions({spell, unknown_spell, create, short_scope, twice}),
              "Spell(Myself,WIZARD_MAGIC_MISSILE)\n"
              "Spell(Myself,4242)\n"
              "CreateCreature(\"OGRE01\",[100.-20],3)\n"
              "SetGlobal(\"\",\"ABCDE\",0)\n"
              "IncrementGlobalOnce(\"foo\",\"GLOBAL\",\"bar\",\"AR0100\",5)\n");
    EXPECT_EQ(print_triggers({leftover}), "See(Myself)\n");
  });
}

// The number alone does not tell which line was meant, so the printer compares the strings the
// action holds with the string parameters of each line: none picks ForceSpell, one picks
// ForceSpellRES.
TEST(BcsPrint, TwoLinesOfOneNumberChosenByStringCount) {
  ScriptGame g;
  // 113 is ForceSpell(O:Target*,I:Spell*Spell), then ForceSpellRES(S:RES*,O:Target*).
  Bcs::action no_strings = act(113);
  no_strings.object2 = with_ids({1});
  no_strings.param1 = 1101;
  Bcs::action one_string = act(113);
  one_string.string1 = "SPWI112";
  one_string.object2 = with_ids({1});
  Bcs::action neither = act(113);  // a second string only: no line fits, the last one wins
  // The text "x" does not appear in the output: the chosen line has a single string parameter,
  // filled from string1, which is empty here.
  neither.string2 = "x";
  captured([&] {
    EXPECT_EQ(print_actions({no_strings, one_string, neither}),
              "ForceSpell(Myself,CLERIC_BLESS)\n"
              "ForceSpellRES(\"SPWI112\",Myself)\n"
              "ForceSpellRES(\"\",[ANYONE])\n");
  });
}

TEST(BcsPrint, OrIndentationAndNegation) {
  ScriptGame g;
  Bcs::trigger or3 = trig(0x4089);
  // The count covers the next three triggers, which are indented by four spaces, negated or not.
  // The fourth trigger after the OR is back at two.
  or3.param1 = 3;
  Bcs::trigger t = trig(0x4023);
  Bcs::trigger neg = trig(0x4023);
  neg.negated = true;
  Bcs::script s = {{{or3, t, neg, t, t}, {}}};
  captured([&] {
    EXPECT_EQ(print(Bcs::Script{s}), "IF\n  OR(3)\n    True()\n    !True()\n    True()\n  True()\nTHEN\nEND\n\n");
    // A list has no indentation and no OR counting.
    EXPECT_EQ(print_triggers({or3, t}), "OR(3)\nTrue()\n");
  });
}

// A game whose table spells the OR trigger in other letters still groups by it.
TEST(BcsPrint, OrSpelledInAnotherCaseIndents) {
  // The file given here takes the place of the fixture's TRIGGER.IDS, so these two entries are the
  // whole table. The OR line also prints in the table's own spelling, Or(2).
  ScriptGame g(std::vector<File>{{"TRIGGER.IDS", "IDS\r\n0x4089 Or(I:OrCount*)\r\n0x4023 True()\r\n"}});
  Bcs::trigger or2 = trig(0x4089);
  or2.param1 = 2;
  Bcs::trigger t = trig(0x4023);
  captured([&] {
    EXPECT_EQ(print(Bcs::Script{{{{or2, t, t, t}, {}}}}),
              "IF\n  Or(2)\n    True()\n    True()\n  True()\nTHEN\nEND\n\n");
  });
}

TEST(BcsPrint, ExtremeOrCountsKeepCounting) {
  ScriptGame g;
  Bcs::trigger huge = trig(0x4089);
  huge.param1 = INT32_MAX;
  Bcs::trigger lowest = trig(0x4089);
  lowest.param1 = INT32_MIN;
  Bcs::trigger t = trig(0x4023);
  captured([&] {
    // The second OR counts as a member of the first and is indented, but the indentation does not
    // deepen: True() stays at four spaces, not six. Twice INT32_MAX does not fit in 32 bits, so
    // adding the counts up needs a wider type.
    EXPECT_EQ(print(Bcs::Script{{{{huge, huge, t}, {}}}}),
              "IF\n  OR(2147483647)\n    OR(2147483647)\n    True()\nTHEN\nEND\n\n");
    // A negative count indents nothing and is not undone by later ones.
    EXPECT_EQ(print(Bcs::Script{{{{lowest, lowest, huge, t}, {}}}}),
              "IF\n  OR(-2147483648)\n  OR(-2147483648)\n  OR(2147483647)\n  True()\nTHEN\nEND\n\n");
  });
}

TEST(BcsPrint, ActionOverride) {
  ScriptGame g;
  Bcs::action a = act(3);
  // A set actor wraps the printed call in ActionOverride, with the actor as its first argument. An
  // action whose actor is empty prints the bare call.
  a.actor = with_ids({20});
  a.object2 = with_ids({1, 12});
  Bcs::action subrace_only = act(111);  // subrace, rect and extras do not make an actor
  subrace_only.actor.subrace = 3;
  subrace_only.actor.rect = {1, 2, 3, 4};
  captured([&] {
    EXPECT_EQ(print_actions({a, subrace_only}),
              "ActionOverride(Player1,Attack(NearestEnemyOf(Myself)))\nDestroySelf()\n");
  });
}

// Builds just enough of a creature for its name to be found: eight bytes of signature and version,
// a zero number, the name's string reference at offset 12, then zero padding to 32 bytes.
std::string cre(std::uint32_t name_strref) {
  std::string b = "CRE V1.0" + Fixture::u32(0) + Fixture::u32(name_strref);
  return b + std::string(16, '\0');
}
// Here the name's string reference directly follows the eight signature bytes, at offset 8, unlike
// in the creature above.
std::string spl(std::uint32_t name_strref) { return "SPL V1  " + Fixture::u32(name_strref) + std::string(8, '\0'); }

TEST(BcsPrint, Comments) {
  // String references are indexes into the text list, so cre(1) is named "Imoen" and spl(3) "Magic
  // Missile". SHORT.CRE ends after its signature and has no name to read, so its comment is the
  // resource name.
  ScriptGame g({{"IMOEN.CRE", cre(1)},
                {"SW1H01.ITM", Fixture::item("ITM V1  ", 2, {})},
                {"SPWI112.SPL", spl(3)},
                {"SHORT.CRE", "CRE V1.0"}},
               {Fixture::text_entry("zero"), Fixture::text_entry("Imoen"), Fixture::text_entry("Long\r\nSword"),
                Fixture::text_entry("Magic Missile"), Fixture::text_entry("Hello", "HELLO1")});
  Bcs::trigger dead = trig(0x4051);
  dead.string1 = "IMOEN";
  Bcs::trigger has = trig(0x4061);
  has.string1 = "SW1H01";
  Bcs::trigger see = trig(0x401C);
  see.object.name = "Imoen";
  Bcs::trigger short_res = trig(0x401C);
  short_res.object.name = "SHORT";
  Bcs::trigger plain = trig(0x4023);
  Bcs::action head = act(137);  // DisplayStringHead(O:Object*,I:StrRef*)
  head.object2 = with_ids({1});
  head.param1 = 4;
  Bcs::action out_of_table = head;
  // The table holds five texts, 0 to 4, so 99 has no entry. The comment says so and printing goes
  // on.
  out_of_table.param1 = 99;
  Bcs::action create = act(7);
  create.string1 = "IMOEN";
  Bcs::action item = act(82);
  item.string1 = "MISSING";
  Bcs::action spell = act(95);
  spell.string1 = "SPWI112";
  Bcs::action mark = act(293);
  mark.string1 = "2112221199X91234ab";
  std::string comments_on, printed;
  // The printed script is assigned inside the lambda, while captured returns what went to standard
  // output. The two are checked separately below.
  printed = captured([&] {
    comments_on = print_triggers({dead, has, see, short_res, plain}, true) +
                  print_actions({head, out_of_table, create, item, spell, mark}, true);
  });
  EXPECT_EQ(comments_on,
            "Dead(\"IMOEN\")  // ~Imoen~\n"
            "HasItem(\"SW1H01\",[ANYONE])  // ~LongSword~\n"
            "See(\"Imoen\")  // ~Imoen~\n"
            "See(\"SHORT\")  // SHORT\n"
            "True()\n"
            "DisplayStringHead(Myself,4)  // ~Hello~ [HELLO1]\n"
            "DisplayStringHead(Myself,99)  // <Invalid Strref 99>\n"
            "CreateCreature(\"IMOEN\",[0.0],0)  // ~Imoen~\n"
            "CreateItem(\"MISSING\",0,0,0)  // MISSING\n"
            "SpellRES(\"SPWI112\",[ANYONE])  // ~Magic Missile~\n"
            "MarkSpellAndObject(\"2112221199X91234ab\",[ANYONE],0)\n"
            "      // WIZARD_MAGIC_MISSILE\n      // WIZARD_MIRROR_IMAGE\n      // ???\n      // ???\n");
  // A missing resource prints no error lines.
  EXPECT_EQ(printed.find("ERROR"), std::string::npos) << printed;
  std::string off = captured([&] {
    EXPECT_EQ(print_triggers({dead, has, see}).find("//"), std::string::npos);
    EXPECT_EQ(print_actions({head, create, mark}).find("//"), std::string::npos);
  });
}

TEST(BcsPrint, CommentsDoNotReadFilesOutsideTheGame) {
  TestSupport::TempDir elsewhere;
  Fixture::write_file(elsewhere / "X.CRE", cre(1));
  ScriptGame g({}, {Fixture::text_entry("zero"), Fixture::text_entry("Secret")});
  Bcs::trigger dead = trig(0x4051);
  // The extension is left off because the lookup adds it, so this path would lead to an existing
  // creature. Were it opened, the comment would be ~Secret~; the expected comment is the string
  // itself, as for a missing resource.
  dead.string1 = elsewhere / "X";
  captured(
      [&] { EXPECT_EQ(print_triggers({dead}, true), "Dead(\"" + dead.string1 + "\")  // " + dead.string1 + "\n"); });
}

// A missing resource's comment is its name, which a script may have written
// with line breaks: the comment stays on its line, the BAF compiles back.
TEST(BcsPrint, CommentsStayOnTheirLine) {
  ScriptGame g({}, {Fixture::text_entry("zero")});
  Bcs::trigger dead = trig(0x4051);
  // The line breaks are dropped from the comment only. The quoted argument keeps them, since it
  // has to compile back to the same string.
  dead.string1 = "a\nIF\r\nTrue()";
  captured([&] { EXPECT_EQ(print_triggers({dead}, true), "Dead(\"" + dead.string1 + "\")  // aIFTrue()\n"); });
}

TEST(BcsPrint, StringPrinterForStringReferences) {
  ScriptGame g;
  Bcs::action head = act(137);  // I:StrRef*
  head.object2 = with_ids({1});
  head.param1 = 7;
  Bcs::action floating = act(100);  // I:STRREF*
  floating.param1 = 8;
  Bcs::action wait = act(63);  // I:Time*: not a string reference
  wait.param1 = 9;
  // The printer's result replaces the number entirely: 7 becomes @70. The factor of ten shows that
  // the text comes from this function and is not just the number with a prefix.
  auto printer = [](std::int32_t n) { return "@" + std::to_string(n * 10); };
  captured([&] {
    EXPECT_EQ(print(Bcs::Actions{std::vector<Bcs::action>{head, floating, wait}}, false, printer),
              "DisplayStringHead(Myself,@70)\nFloatMessage([ANYONE],@80)\nWait(9)\n");
  });
}

TEST(BcsPrint, Failures) {
  // Entry 1 asks for an action argument and entry 2 for three objects, neither of which the
  // printer can supply from an action. Entry 3 needs no arguments and prints normally.
  ScriptGame g({File{"ACTION.IDS", "IDS\r\n1 Odd(A:Action*)\r\n2 Two(O:A*,O:B*,O:C*)\r\n3 Fine()\r\n"}});
  Bcs::script s = {{{trig(0x4023)}, {{100, {act(3), act(9)}}}}};
  std::string out;
  Util::StringOut text;
  // Output already produced stays written.
  std::string printed = captured(
      [&] { EXPECT_THROW(Bcs::print_script_text(g.game(), text, Bcs::Script{s}, false), Util::Not_found); });
  EXPECT_NE(printed.find("Cannot resolve action 0x9\n"), std::string::npos) << printed;
  // The text ends in four spaces: the indentation of the second action was written before its
  // number 9 was looked up and not found.
  EXPECT_EQ(text.contents(), "IF\n  True()\nTHEN\n  RESPONSE #100\n    Fine()\n    ");
  printed = captured([&] { EXPECT_THROW(print_triggers({trig(0x4FFF)}), Util::Not_found); });
  EXPECT_NE(printed.find("Cannot resolve trigger 0x4fff\n"), std::string::npos);
  // The number is reported as unsigned hexadecimal, so -1 appears as 0xffffffff.
  printed = captured([&] { EXPECT_THROW(print_triggers({trig(-1)}), Util::Not_found); });
  EXPECT_NE(printed.find("Cannot resolve trigger 0xffffffff\n"), std::string::npos);
  for (std::int32_t id : {1, 2}) {
    try {
      captured([&] { print_actions({act(id)}); });
      ADD_FAILURE() << id;
    } catch (const Util::Failure& f) {
      EXPECT_EQ(f.message(), "cannot find an argument of the right type");
    }
  }
}

TEST(BcsPrint, MissingSpecifierTablesPrintNumbers) {
  auto ids = Fixture::script_ids();
  // Without these tables, Myself([PC]) turns into 1([2]). A missing name for an object is no
  // error, unlike a missing action or trigger, which has no layout to print by.
  std::erase_if(ids, [](const Fixture::IdsFile& f) { return f.name == "EA" || f.name == "OBJECT"; });
  ScriptGame g({}, {}, ids);
  Bcs::object o = with_ids({1});
  o.ea = 2;
  captured([&] { EXPECT_EQ(object_text(o), "1([2])"); });
}

// Action texts of dialogues are printed through the same printer.
TEST(ScriptHooks, RewriteActionText) {
  ScriptGame g;
  auto reference = [](int n) { return "@" + std::to_string(n); };
  std::string out = captured([&] {
    // Two actions on one line come back one per line. The function is applied to string references
    // only, so 12 becomes @12 while the 1 of SetGlobal stays.
    EXPECT_EQ(Bcs::rewrite_action_text("SetGlobal(\"met\",\"GLOBAL\",1) DisplayStringHead(Myself,12)", reference),
              "SetGlobal(\"met\",\"GLOBAL\",1)\nDisplayStringHead(Myself,@12)\n");
    // What does not parse comes back unchanged, after the usual report.
    EXPECT_EQ(Bcs::rewrite_action_text("Nonsense(1)", reference), "Nonsense(1)");
  });
  EXPECT_NE(out.find("[printing DLG] PARSE ERROR"), std::string::npos) << out;
  EXPECT_NE(out.find("[Nonsense] not found in ACTION.IDS"), std::string::npos);
  // The failed parse must remove its position from the stack, or later errors would be reported in
  // the wrong context.
  EXPECT_TRUE(Util::parse_state.position_stack.empty());
}

}  // namespace
