// BAF compiled to BCS, decompiled to BAF and compiled again gives the same
// BCS bytes, over a script that uses every kind of argument.
#include "base/output.h"
#include "base/parse_context.h"
#include "base/parse_file.h"
#include "script/baf_print.h"
#include "script/bafparser.h"
#include "script/bcsparser.h"
#include "script_game.h"

namespace {

using ScriptTest::captured;
using ScriptTest::ScriptGame;

const char* const every_kind =
    "IF\n"
    "  OR(2)\n"
    "    See(NearestEnemyOf(LastSeenBy(Myself)))\n"
    "    !Global(\"met\",\"GLOBAL\",1)\n"
    "  GlobalGT(\"count\",\"AR0100\",-7)\n"
    "  Class(LastSeenBy(),FIGHTER_MAGE)\n"
    "  HPPercentLT([ENEMY.HUMANOID.DWARF.FIGHTER.GOOD.MALE.LAWFUL_GOOD],50)\n"
    "  AttackedBy([0.0.0.0.0.FEMALE],RANGED)\n"
    "  CheckStat(\"Imoen\",18,STR)\n"
    "  NearLocation(Player1,100,200)\n"
    "  HasItem(\"SW1H01\",Player2)\n"
    "  Dead(\"ogre01\")\n"
    "  Difficulty(12345)\n"
    "THEN\n"
    "  RESPONSE #70\n"
    "    SetGlobal(\"met\",\"GLOBAL\",1)\n"
    "    IncrementGlobalOnce(\"a\",\"AR0200\",\"b\",\"LOCALS\",2)\n"
    "    SetTokenGlobal(\"g\",\"GLOBAL\",\"TOKEN\")\n"
    "    SetGlobalTimer(\"t\",\"GLOBAL\",ONE_DAY)\n"
    "    CreateCreature(\"OGRE01\",[-1.2000],3)\n"
    "    MoveViewPoint([10.20],4)\n"
    "    ActionOverride(Player1,Spell(NearestEnemyOf([PC]),WIZARD_FIREBALL))\n"
    "    ActionOverride(\"Imoen\",InteractObject(Protagonist,\"Jaheira\"))\n"
    "    DisplayStringHead(Myself,42)\n"
    "    ChangeEnemyAlly(Myself,ENEMY)\n"
    "    SetInterrupt(FALSE)\n"
    "    ChangeAIScript(\"ogre\",DEFAULT)\n"
    "    MarkSpellAndObject(\"21122304\",[ENEMY],1)\n"
    "    LeaveAreaLUA(\"AR0100\",\"\",[500.600],8)\n"
    "    GiveItemCreate(\"POTN08\",Player3,1,0,0)\n"
    "  RESPONSE #30\n"
    "    Wait(0x10)\n"
    "    Shout(ASSIST)\n"
    "    DestroySelf()\n"
    "END\n"
    "\n"
    "IF\n"
    "  True()\n"
    "THEN\n"
    "END\n";

Bcs::script compile(const std::string& name, const std::string& baf) {
  return Util::parse_text_with(name, baf, "parsing .baf files",
                               [](Util::TokenStream& ts) { return Bafparser::baf_file(ts); });
}

Bcs::script read_bcs(const std::string& bcs) {
  return Util::parse_text_with("RT.BCS", bcs, "parsing .bcs files",
                               [](Util::TokenStream& ts) { return Bcsparser::bcs_file(ts); });
}

std::string decompile(const Bcs::script& s, bool comments) {
  Util::StringOut out;
  Bcs::print_script_text(Load::the_game(), out, Bcs::Script{s}, comments);
  return out.take();
}

// The specifier lists of Icewind Dale II have a subrace position.
std::string with_subrace(std::string baf) {
  // ASSERT_NE returns from the enclosing function, which must return void, so it works in this
  // lambda but would not compile directly in with_subrace. A missing pattern skips only its own
  // replacement. Only the first occurrence is replaced.
  auto replace = [&baf](const std::string& from, const std::string& to) {
    std::size_t at = baf.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    baf.replace(at, from.size(), to);
  };
  replace("[ENEMY.HUMANOID.DWARF.FIGHTER.GOOD.MALE.LAWFUL_GOOD]",
          "[ENEMY.HUMANOID.DWARF.DWARF_GOLD.FIGHTER.GOOD.MALE.LAWFUL_GOOD]");
  // The extra zero keeps FEMALE at the gender position, which moves from sixth to seventh once
  // subrace is there.
  replace("[0.0.0.0.0.FEMALE]", "[0.0.0.0.0.0.FEMALE]");
  return baf;
}

// Works on the current game, so the caller must have set up the tables and the game kind first. It
// goes from source to bytes, back to a script, to text and to bytes again, checking at each stage
// that nothing was lost.
void round_trip(bool comments) {
  const Load::game& game = Load::the_game();
  Util::StringOut first;
  Bcs::script compiled = compile("RT.BAF", game.is_iwd2 ? with_subrace(every_kind) : every_kind);
  Bcs::save_bcs(game, first, compiled);
  // This group of four is written only in the long object form, so finding it must agree with the
  // game kind. It shows that the intended form was really saved.
  EXPECT_EQ(first.contents().find("[-1.-1.-1.-1]") != std::string::npos, game.is_iwd2);
  Bcs::script read_back = read_bcs(first.contents());
  // Comparing the scripts here separates a fault in saving or reading from one in printing, which
  // the byte comparison further down would catch.
  EXPECT_EQ(read_back, compiled);
  std::string baf = decompile(read_back, comments);
  Util::StringOut second;
  Bcs::save_bcs(game, second, compile("RT2.BAF", baf));
  EXPECT_EQ(second.contents(), first.contents()) << baf;
  // Printing the recompiled script gives the same text again.
  EXPECT_EQ(decompile(read_bcs(second.contents()), comments), baf);
}

TEST(ScriptRoundTrip, EveryArgumentKind) {
  ScriptGame g;
  captured([] {
    round_trip(false);
    // With comments on, the text also carries names after //, which the parser has to skip for the
    // bytes to stay equal.
    round_trip(true);
  });
}

TEST(ScriptRoundTrip, LongObjectForm) {
  auto tables = Fixture::script_ids();
  // Both sets are needed: the subrace names come from the added tables, everything else from the
  // ordinary ones.
  for (auto& f : Fixture::iwd2_script_ids()) tables.push_back(f);
  ScriptGame g({}, {}, tables);
  g.set_iwd2();
  captured([] { round_trip(false); });
}

TEST(ScriptRoundTrip, DecompiledText) {
  ScriptGame g;
  std::string baf;
  captured([&] { baf = decompile(compile("RT.BAF", every_kind), false); });
  // Symbols come back as the tables name them, numbers as written.
  for (const char* line : {"  OR(2)\n    See(NearestEnemyOf(LastSeenBy(Myself)))\n    !Global(\"met\",\"GLOBAL\",1)\n",
                           "  Class(LastSeenBy(Myself),FIGHTER_MAGE)\n",
                           "  HPPercentLT([ENEMY.HUMANOID.DWARF.FIGHTER.GOOD.MALE.LAWFUL_GOOD],50)\n",
                           "  AttackedBy([0.0.0.0.0.FEMALE],RANGED)\n", "  Difficulty(12345)\n",
                           "    IncrementGlobalOnce(\"a\",\"AR0200\",\"b\",\"LOCALS\",2)\n",
                           "    ActionOverride(\"Imoen\",InteractObject(Protagonist,\"Jaheira\"))\n",
                           "    CreateCreature(\"OGRE01\",[-1.2000],3)\n", "  RESPONSE #30\n    Wait(16)\n"})
    EXPECT_NE(baf.find(line), std::string::npos) << line << "\nin:\n" << baf;
}


// IDS names spelled like the keywords IF, THEN, END, RESPONSE, ANYONE and
// ACTIONOVERRIDE (in any case) are names wherever a name is expected: as
// integer arguments, specifier items, object words and call names.
TEST(ScriptRoundTrip, IdsNamesSpelledLikeKeywords) {
  auto tables = Fixture::script_ids();
  const std::vector<std::pair<std::string, std::string>> extra = {
      {"TRIGGER", "0x4200 End(I:Value*Shoutids)\r\n0x4201 Then()\r\n0x4202 response(O:Object*)\r\n"},
      {"ACTION", "401 If(O:Target*)\r\n402 Anyone(I:Value*Shoutids)\r\n"},
      {"SHOUTIDS", "3 ActionOverride\r\n4 then\r\n5 RESPONSE\r\n"},
      {"OBJECT", "40 Response\r\n41 END\r\n"},
      {"GENERAL", "7 IF\r\n"},
  };
  // The tables are changed through references and before the game is built from them. Each
  // addition goes at the end of the table with the same name.
  for (auto& f : tables)
    for (const auto& [name, lines] : extra)
      if (f.name == name) f.text += lines;
  ScriptGame g({}, {}, tables);
  const std::string baf =
      "IF\n"
      "  Allegiance(Myself,ANYONE)\n"
      "  End(ActionOverride)\n"
      "  Then()\n"
      "  response(END(Response))\n"
      "  See([0.IF])\n"
      "THEN\n"
      "  RESPONSE #100\n"
      "    If(Response(Myself))\n"
      "    Anyone(then)\n"
      "    ActionOverride(END,Anyone(RESPONSE))\n"
      "END\n"
      "\n";
  captured([&] {
    const Load::game& game = Load::the_game();
    Bcs::script compiled = compile("KW.BAF", baf);
    ASSERT_EQ(compiled.size(), 1u);
    // As an integer argument, ANYONE is looked up in a table and gives 0. The next check finds
    // ActionOverride as 3, the value added to SHOUTIDS.
    EXPECT_EQ(compiled[0].condition[0].param1, 0);
    EXPECT_EQ(compiled[0].condition[1].param1, 3);
    EXPECT_EQ(compiled[0].condition[4].object.general, 7);
    // ActionOverride as a call is still the keyword here: it stores no action of its own but sets
    // the actor of the inner Anyone call. Its END is the object word added as 41.
    EXPECT_EQ(compiled[0].responses[0].actions[2].actor.identifiers[0], 41);
    EXPECT_EQ(decompile(compiled, false), baf);
    Util::StringOut first, second;
    Bcs::save_bcs(game, first, compiled);
    // The second compile starts from the bytes that were read back, so the names must also be
    // recovered from plain numbers.
    Bcs::save_bcs(game, second, compile("KW2.BAF", decompile(read_bcs(first.contents()), false)));
    EXPECT_EQ(second.contents(), first.contents());
  });
}

}  // namespace
