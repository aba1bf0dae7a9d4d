// --traify and --forceify runs: sources of every kind converted in a scratch
// game folder, compared byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "dialog_demo_fixture.h"
#include "game_fixture.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace TestSupport;

namespace {

// The demo game with the script tables, and more entries: one holding a
// backslash (#6), one over two lines (#7).
void write_conversion_game(const std::string& dir) {
  // The place of an entry in game.dialog is its string number, and the Forceify cases spell those
  // numbers out (!1, !2, !5, !6, !7). The two new entries come out as #6 and #7 only because they
  // are appended last and in this order; one added before them would shift the expected texts.
  Fixture::Game game = Fixture::demo_game();
  for (const Fixture::LooseFile& f : Fixture::demo_dialogue_files()) game.files.push_back(f);
  // The C++ escape gives single backslashes, so the entry reads C:\mods\x. A D source holding
  // ~C:\mods\x~ must be found as !6, with no backslash doubled or dropped on the way.
  game.dialog.push_back(Fixture::text_entry("C:\\mods\\x"));
  // The entry holds a bare line feed. The source that looks for it has CR LF inside the text, so
  // the two match only when the line end is read as one line feed.
  game.dialog.push_back(Fixture::text_entry("Two\nlines."));
  Fixture::write_game(dir, game);
}

// One run and what it must leave behind. The tables fill it by position, so a case that needs a
// late field writes {} for those before it, and one that stops early takes the defaults. A new
// field belongs at the end, or the existing rows shift.
struct Case {
  const char* what;
  // Names are relative to the scratch folder. An entry such as my.dir/keep is there for its
  // folder, which the run then writes into.
  std::map<std::string, std::string> files = {};  // written before the run
  std::vector<std::string> args = {};
  // Naming a source here with its old contents is how a case states that the run did not touch it.
  // Files named neither here nor in absent are not compared.
  std::map<std::string, std::string> expected = {};  // files after the run, byte for byte
  std::vector<std::string> absent = {};
  // Pieces of the output rather than whole lines. A piece that spans two lines also demands that
  // they follow each other directly.
  std::vector<std::string> out_has = {};
  std::vector<std::string> out_lacks = {};
  int exit_code = 0;
};

// Builds a new folder for each case, so the cases cannot see each other's output and their order
// in a table does not matter. The case's files are written after the game, and the program runs
// inside the folder, which lets the arguments be plain relative names.
void run_case(const Case& c) {
  SCOPED_TRACE(c.what);
  TempDir dir;
  write_conversion_game(dir.path());
  for (const auto& [name, contents] : c.files) write_file(dir / name, contents);
  RunResult r = run_tarko(dir.path(), c.args);
  // A wrong exit code does not stop the case: the file checks below still run and show what was
  // written in spite of it.
  EXPECT_EQ(r.exit_code, c.exit_code) << r.out;
  for (const auto& [name, contents] : c.expected) {
    // Reading a file that was not written would only hide the cause, so this one stops.
    // ASSERT_TRUE returns from run_case alone; the loop in the test goes on with the next case.
    ASSERT_TRUE(exists(dir / name)) << name << " was not written\n" << r.out;
    EXPECT_EQ(read_file(dir / name), contents) << name;
  }
  for (const std::string& name : c.absent) EXPECT_FALSE(exists(dir / name)) << name;
  for (const std::string& line : c.out_has) EXPECT_TRUE(contains(r.out, line)) << line << "\n---\n" << r.out;
  for (const std::string& line : c.out_lacks) EXPECT_FALSE(contains(r.out, line)) << line << "\n---\n" << r.out;
  // Applies to failing cases as well as good ones: whichever way a run ends, no name with
  // ".tarko-" in it may be left. The iterator does not enter subfolders.
  for (const auto& e : fs::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename().string().find(".tarko-"), std::string::npos) << "temporary file: " << e.path();
}

// Puts say and reply in as they are, so the caller brings the delimiters. The same function builds
// the source and the expected result: dialogue("~Hello~", "~Hello~") must become dialogue("@0",
// "@0"), which proves at once that the comments, the tab, the CR LF ends and the empty ~~
// conditions were kept.
std::string dialogue(const std::string& say, const std::string& reply) {
  return "// a dialogue\r\nBEGIN FOO\r\n\r\nIF ~~ THEN BEGIN s0 /* first */\r\n\tSAY " + say +
         "\r\n  IF ~~ THEN REPLY " + reply + " EXIT\r\nEND\r\n";
}

}  // namespace

// What makes two texts one reference is the whole group: text, sound, female text and female
// sound. ~Hi~ and ~Hi~ [S1] therefore get two numbers, while ~Hello~ and the five-tilde form of
// Hello share one, since the delimiters do not count. A female side that equals the male side adds
// nothing and is dropped from the TRA line.
TEST(Traify, DialoguesAndTheirTranslationFiles) {
  // The same words in both places, so a correct conversion gives @0 twice and a single TRA line.
  // The cases where nothing should happen expect this source back unchanged.
  std::string twice = dialogue("~Hello~", "~Hello~");
  // Numbers follow the order of first appearance, from 0 or from the value of --traify#. Blanks
  // inside a group stay in the source: ~He~ [M] ~She~ [F] has three, hence the expected "@0" with
  // three blanks after it. In the TRA file "@N" fills six columns before the equals sign, and a
  // text is written between tildes unless it holds one, when double quotes are used. An empty text
  // still uses its number, so the next one is @1.
  Case cases[] = {
      {"no --dout: nothing happens",
       {{"a.d", twice}},
       {"--traify", "a.d"},
       {{"a.d", twice}},
       {"a.TRA"},
       {},
       {"parsed for --traify"}},
      {"two --dout names: nothing happens",
       {{"a.d", twice}},
       {"--traify", "a.d", "--dout", "x.d", "--dout", "y.d"},
       {{"a.d", twice}},
       {"x.d", "y.d", "x.TRA", "y.TRA"},
       {},
       {"parsed for --traify"}},
      {"the same text twice: one line, one reference, layout and comments kept",
       {{"a.d", twice}},
       {"--traify", "a.d", "--dout", "out.d"},
       {{"out.d", dialogue("@0", "@0")}, {"out.TRA", "@0    = ~Hello~\n"}},
       {},
       {"[a.d] parsed for --traify"}},
      {"--traify# 100, and both quoting forms",
       {{"a.d", dialogue("~Hello~", "\"Bye ~now~\"")}},
       {"--traify", "a.d", "--dout", "out.d", "--traify#", "100"},
       {{"out.d", dialogue("@100", "@101")}, {"out.TRA", "@100  = ~Hello~\n@101  = \"Bye ~now~\"\n"}}},
      {"a female text holding a tilde is written between double quotes too",
       {{"a.d", dialogue("~He~ \"She ~x~\"", "~Go~")}},
       {"--traify", "a.d", "--dout", "out.d"},
       {{"out.d", dialogue("@0 ", "@1")}, {"out.TRA", "@0    = ~He~ \"She ~x~\"\n@1    = ~Go~\n"}}},
      {"one text with two sounds: each with its sound has its own reference",
       {{"a.d", dialogue("~Hi~ [S1]", "~Hi~[S2]")}},
       {"--traify", "a.d", "--dout", "out.d"},
       {{"out.d", dialogue("@0 ", "@1")}, {"out.TRA", "@0    = ~Hi~ [S1]\n@1    = ~Hi~ [S2]\n"}}},
      {"one text with and without a sound: each has its own reference",
       {{"a.d", dialogue("~Hi~", "~Hi~ [S1]")}},
       {"--traify", "a.d", "--dout", "out.d"},
       {{"out.d", dialogue("@0", "@1 ")}, {"out.TRA", "@0    = ~Hi~\n@1    = ~Hi~ [S1]\n"}}},
      {"a male and a female text with their sounds become one reference",
       {{"a.d", dialogue("~He~ [M] ~She~ [F]", "~Yes~")}},
       {"--traify", "a.d", "--dout", "out.d"},
       {{"out.d", dialogue("@0   ", "@1")}, {"out.TRA", "@0    = ~He~ [M] ~She~ [F]\n@1    = ~Yes~\n"}}},
      {"a female text standing alone elsewhere keeps its own reference",
       {{"a.d", dialogue("~He~ ~She~", "~She~")}},
       {"--traify", "a.d", "--dout", "out.d"},
       {{"out.d", dialogue("@0 ", "@1")}, {"out.TRA", "@0    = ~He~ ~She~\n@1    = ~She~\n"}}},
      {"a text written twice as its own female text, as the TP2 generator writes it: one reference",
       {{"a.d", dialogue("~He~ [S] ~He~ [S]", "~He~ \"He\"")}},
       {"--traify", "a.d", "--dout", "out.d"},
       {{"out.d", dialogue("@0   ", "@1 ")}, {"out.TRA", "@0    = ~He~ [S]\n@1    = ~He~\n"}}},
      {"comments between a text, its sound and its female text stay after the reference",
       {{"a.d", dialogue("~Hi~ /* his */ [S] // hers\r\n ~She~", "~Hi~")}},
       {"--traify", "a.d", "--dout", "out.d"},
       {{"out.d", dialogue("@0 /* his */  // hers\r\n ", "@1")},
        {"out.TRA", "@0    = ~Hi~ [S] ~She~\n@1    = ~Hi~\n"}}},
      {"a text standing alone before a pair it is the male text of: each keeps its own reference",
       {{"a.d", dialogue("~He~", "~He~ [M] ~She~")}},
       {"--traify", "a.d", "--dout", "out.d"},
       {{"out.d", dialogue("@0", "@1  ")}, {"out.TRA", "@0    = ~He~\n@1    = ~He~ [M] ~She~\n"}}},
      {"a text standing alone before a pair it is the female text of: each keeps its own reference",
       {{"a.d", dialogue("~She~", "~He~ ~She~")}},
       {"--traify", "a.d", "--dout", "out.d"},
       {{"out.d", dialogue("@0", "@1 ")}, {"out.TRA", "@0    = ~She~\n@1    = ~He~ ~She~\n"}}},
      {"a pair before the male text standing alone: the text alone is not taken into the pair",
       {{"a.d", dialogue("~He~ \"She\"", "\"He\"")}},
       {"--traify", "a.d", "--dout", "out.d"},
       {{"out.d", dialogue("@0 ", "@1")}, {"out.TRA", "@0    = ~He~ ~She~\n@1    = ~He~\n"}}},
      {"a five-tilde text holding a tilde text: one reference for the whole, the tilde text not taken out of it",
       {{"a.d", dialogue("~~~~~Hi ~Go~~~~~~", "~Go~")}},
       {"--traify", "a.d", "--dout", "out.d"},
       {{"out.d", dialogue("@0", "@1")}, {"out.TRA", "@0    = \"Hi ~Go~\"\n@1    = ~Go~\n"}}},
      {"a five-tilde text and a tilde text of the same words: one reference",
       {{"a.d", dialogue("~Hello~", "~~~~~Hello~~~~~")}},
       {"--traify", "a.d", "--dout", "out.d"},
       {{"out.d", dialogue("@0", "@0")}, {"out.TRA", "@0    = ~Hello~\n"}}},
      {"an empty text: an empty line, the number used up",
       {{"a.d", dialogue("~~", "~Go~")}},
       {"--traify", "a.d", "--dout", "out.d"},
       {{"out.d", dialogue("~~", "@1")}, {"out.TRA", "\n@1    = ~Go~\n"}}},
      {"an empty male text with a female text: a whole TRA entry, the pair left in the source",
       {{"a.d", dialogue("~~ [M] ~She~ [F]", "~Go~")}},
       {"--traify", "a.d", "--dout", "out.d"},
       {{"out.d", dialogue("~~ [M] ~She~ [F]", "@1")}, {"out.TRA", "@0    = ~~ [M] ~She~ [F]\n@1    = ~Go~\n"}}},
      {"an empty male text with a female text standing alone elsewhere: the pair is left whole",
       {{"a.d", dialogue("~~ ~She~", "~She~")}},
       {"--traify", "a.d", "--dout", "out.d"},
       {{"out.d", dialogue("~~ ~She~", "@1")}, {"out.TRA", "@0    = ~~ ~She~\n@1    = ~She~\n"}}},
      {"a bare word is collected but stays",
       {{"a.d", dialogue("Hello", "~Go~")}},
       {"--traify", "a.d", "--dout", "out.d"},
       {{"out.d", dialogue("Hello", "@1")}, {"out.TRA", "@0    = ~Hello~\n@1    = ~Go~\n"}}},
      {"a bracketed word spelled like a sound stays where it does not follow its text",
       {{"a.d", "BEGIN FOO IF ~See([PC])~ THEN BEGIN s0 SAY ~Hi~ [PC] IF ~~ THEN REPLY ~Go~ EXIT END // [PC]\r\n"}},
       {"--traify", "a.d", "--dout", "out.d"},
       {{"out.d", "BEGIN FOO IF ~See([PC])~ THEN BEGIN s0 SAY @0  IF ~~ THEN REPLY @1 EXIT END // [PC]\r\n"},
        {"out.TRA", "@0    = ~Hi~ [PC]\n@1    = ~Go~\n"}}},
      {"--dout naming the source converts it in place",
       {{"a.d", twice}},
       {"--traify", "a.d", "--dout", "a.d"},
       {{"a.d", dialogue("@0", "@0")}, {"a.TRA", "@0    = ~Hello~\n"}}},
      {"the run goes on with the game for references: a later D file sets an entry",
       {{"a.d", twice}, {"c.d", "BEGIN BAR IF ~~ THEN BEGIN s SAY !5 ~Goodbye.~ IF ~~ THEN EXIT END"}},
       {"--traify", "a.d", "--dout", "out.d", "c.d"},
       {{"out.d", dialogue("@0", "@0")}},
       {},
       {"[c.d] parsed"},
       {"ERROR"}},
      {"a dot only in a folder name cuts the TRA name there",
       {{"my.dir/keep", ""}, {"a.d", twice}},
       {"--traify", "a.d", "--dout", "my.dir/out"},
       {{"my.dir/out", dialogue("@0", "@0")}, {"my.TRA", "@0    = ~Hello~\n"}}},
  };
  // The loop does not stop at a failed case; SCOPED_TRACE in run_case puts the case's description
  // on each failure message.
  for (const Case& c : cases) run_case(c);
}

// Outside D files, strings that players read stand beside strings that are code. These cases check
// that only the first kind is replaced, even where both are spelled alike.
TEST(Traify, ScriptsAndInstallerScripts) {
  // "Hi" in SetGlobal is the name of a variable and equals the text ~Hi~, so replacing by plain
  // search would break the script. ~Bye~ [BYE] loses its sound with the text but keeps the blank
  // between them, which gives "@1 )".
  std::string baf =
      "IF\r\n  True()\r\nTHEN\r\n  RESPONSE #100\r\n    DisplayStringHead(Myself,~Hi~) // greet\r\n"
      "    SetGlobal(\"Hi\",\"GLOBAL\",1)\r\n    DisplayStringHead(Myself,~Bye~ [BYE])\r\nEND\r\n";
  // The BACKUP and AUTHOR values must stay although they are delimited like texts. "Installing."
  // stands once in tildes and once in double quotes and must become @1 both times. The @7 already
  // there stays, and the new numbers start at 0 regardless of it.
  std::string tp2 =
      "BACKUP ~mod/backup~\nAUTHOR ~me~\n\nBEGIN ~My component~\n  PRINT ~Installing.~\n"
      "BEGIN @7\n  PRINT \"Installing.\"\n";
  // In the second case [PC] occurs three times and only the one right after ~Hi~ is a sound. The
  // other two are arguments and must still be there afterwards.
  Case cases[] = {
      {"BAF texts become references, a name equal to a text stays",
       {{"a.baf", baf}},
       {"--traify", "a.baf", "--dout", "out.baf"},
       {{"out.baf",
         "IF\r\n  True()\r\nTHEN\r\n  RESPONSE #100\r\n    DisplayStringHead(Myself,@0) // greet\r\n"
         "    SetGlobal(\"Hi\",\"GLOBAL\",1)\r\n    DisplayStringHead(Myself,@1 )\r\nEND\r\n"},
        {"out.TRA", "@0    = ~Hi~\n@1    = ~Bye~ [BYE]\n"}},
       {},
       {"[a.baf] parsed for --traify"}},
      {"BAF object specifiers spelled like a sound stay",
       {{"a.baf", "IF\r\n  See([PC])\r\nTHEN\r\n  RESPONSE #100\r\n    DisplayStringHead([PC],~Hi~ [PC])\r\nEND\r\n"}},
       {"--traify", "a.baf", "--dout", "out.baf"},
       {{"out.baf", "IF\r\n  See([PC])\r\nTHEN\r\n  RESPONSE #100\r\n    DisplayStringHead([PC],@0 )\r\nEND\r\n"},
        {"out.TRA", "@0    = ~Hi~ [PC]\n"}}},
      {"TP2 texts become references, references stay",
       {{"a.tp2", tp2}},
       {"--traify", "a.tp2", "--dout", "out.tp2"},
       {{"out.tp2", "BACKUP ~mod/backup~\nAUTHOR ~me~\n\nBEGIN @0\n  PRINT @1\nBEGIN @7\n  PRINT @1\n"},
        {"out.TRA", "@0    = ~My component~\n@1    = ~Installing.~\n"}}},
  };
  for (const Case& c : cases) run_case(c);
}

// A conversion that fails writes nothing and leaves every file as it was.
TEST(Traify, FailuresLeaveEveryFileAsItWas) {
  // A !2 text sets a string of the game, and the conversion runs with no game loaded, so this
  // fails. The same kind of text works in a D file that comes later on the command line, as the
  // c.d case in the first test shows.
  std::string forced = dialogue("!2 ~Hello there.~", "~Go~");
  // dialogue() puts EXIT after the reply, so the extra GOTO gives "GOTO EXIT" and the state no
  // longer parses. ~Hello~ before it is sound, which makes a half-done conversion visible.
  std::string broken = dialogue("~Hello~", "~Go~ GOTO");
  // No TRA file is named in the run, so @5 has nothing to resolve to. BAF stops there, whereas the
  // TP2 source in the test above keeps its @7.
  std::string baf_ref = "IF\n  True()\nTHEN\n  RESPONSE #100\n    DisplayStringHead(Myself,@5)\nEND\n";
  // Old contents in out.d and out.TRA show that neither is overwritten; where there were none,
  // both must be absent. The range cases count every reference needed: two texts from 2147483647
  // would need @2147483648, one past the limit, and from -1 the first is already below 0. The TRA
  // name is made by cutting at a dot, so "out" fails and must not lead to a file called ".TRA".
  Case cases[] = {
      {"a forced reference with no game loaded",
       {{"a.d", forced}, {"out.d", "old d"}, {"out.TRA", "old tra"}},
       {"--traify", "a.d", "--dout", "out.d"},
       {{"a.d", forced}, {"out.d", "old d"}, {"out.TRA", "old tra"}},
       {},
       {"cannot set strings at this point: no game loaded", "ERROR: problem tra-ifying file [a.d]: "},
       {},
       1},
      {"a forced reference in TP2 with no game loaded",
       {{"a.tp2", "BACKUP ~b~ AUTHOR ~me~ BEGIN !1 ~Long Sword~"}},
       {"--traify", "a.tp2", "--dout", "out.tp2"},
       {},
       {"out.tp2", "out.TRA"},
       {"cannot set strings at this point: no game loaded", "ERROR: problem tra-ifying file [a.tp2]: "},
       {},
       1},
      {"a parse error in the source named by --dout",
       {{"a.d", broken}, {"a.TRA", "old tra"}},
       {"--traify", "a.d", "--dout", "a.d"},
       {{"a.d", broken}, {"a.TRA", "old tra"}},
       {},
       {"ERROR: problem tra-ifying file [a.d]: Parsing.Parse_error"},
       {},
       1},
      {"a BAF translation reference",
       {{"a.baf", baf_ref}},
       {"--traify", "a.baf", "--dout", "out.baf"},
       {{"a.baf", baf_ref}},
       {"out.baf", "out.TRA"},
       {"unable to resolve translation string @5", "ERROR: problem tra-ifying file [a.baf]: "},
       {},
       1},
      {"an output name without a dot",
       {{"a.d", dialogue("~Hello~", "~Go~")}},
       {"--traify", "a.d", "--dout", "out"},
       {},
       {"out", ".TRA"},
       {"ERROR: problem tra-ifying file [a.d]: Failure(\"[out] has no extension to make a TRA file name from\")"},
       {},
       1},
      {"a first number below 0",
       {{"a.d", dialogue("~Hello~", "~Go~")}, {"out.d", "old d"}},
       {"--traify", "a.d", "--dout", "out.d", "--traify#", "-1"},
       {{"out.d", "old d"}},
       {"out.TRA"},
       {"ERROR: problem tra-ifying file [a.d]: Failure(\"--traify# -1: the references of 2 texts would not all lie "
        "between @0 and @2147483647\")"},
       {},
       1},
      {"references beyond the largest number",
       {{"a.d", dialogue("~Hello~", "~Go~")}},
       {"--traify", "a.d", "--dout", "out.d", "--traify#", "2147483647"},
       {},
       {"out.d", "out.TRA"},
       {"--traify# 2147483647: the references of 2 texts would not all lie between @0 and @2147483647"},
       {},
       1},
      {"a missing source",
       {},
       {"--traify", "missing.d", "--dout", "out.d"},
       {},
       {"out.d", "out.TRA"},
       {"ERROR: problem tra-ifying file [missing.d]: Sys_error(\"missing.d: No such file or directory\")"},
       {},
       1},
      {"an extension it cannot convert",
       {{"a.txt", "text"}},
       {"--traify", "a.txt", "--dout", "out.d"},
       {},
       {"out.d", "out.TRA"},
       {"ERROR: don't know how to --traify files with extension [TXT]\n",
        "ERROR: problem tra-ifying file [a.txt]: Failure(\"TXT\")"},
       {},
       1},
  };
  for (const Case& c : cases) run_case(c);
}

// Here the text stays in the source and only gains a !N in front, N being its entry in dialog.tlk,
// so no TRA file is expected. A text that is not found is a warning and leaves the exit code at 0.
TEST(Forceify, TextsTheStringTableHolds) {
  // "Hello there." stands once with its sound and once without. Entry #2 has the sound HELLO1, so
  // only the first becomes !2 and the other brings a warning.
  std::string d =
      "BEGIN FOO\r\nIF ~~ THEN BEGIN s0\r\n  SAY ~Hello there.~ [HELLO1] // #2 with its sound\r\n"
      "  IF ~~ THEN REPLY \"Long Sword\" EXIT\r\n  IF ~~ THEN REPLY ~Nope~ EXIT\r\n"
      "  IF ~~ THEN REPLY ~Hello there.~ EXIT\r\n  IF ~~ THEN REPLY ~C:\\mods\\x~ EXIT\r\nEND\r\n";
  // The texts are entries #1 and #5, while the BACKUP and AUTHOR values are again left alone and
  // bring no number.
  std::string tp2 = "BACKUP ~mod/backup~\nAUTHOR ~me~\nBEGIN ~Long Sword~\n  PRINT ~Farewell.~\n";
  // The !1 is already in the source. Reading it would set a string, which fails without a game, so
  // the old out.tp2 has to survive.
  std::string forced_tp2 = "BACKUP ~mod/backup~\nAUTHOR ~me~\nBEGIN !1 ~Long Sword~\n";
  // ~Nope~ stands once in the source but is warned about twice, once for each form, and the
  // expected piece holds both lines to check that. In a pair the male text decides: ~Farewell.~
  // ~Long Sword~ gets !5, and the female text gets no !1 of its own. A text over two lines is
  // looked up with a line feed but keeps its CR LF in the output.
  Case cases[] = {
      {"D: the forms of found texts with their sounds get their numbers, others a warning for each form",
       {{"a.d", d}},
       {"--forceify", "a.d", "--dout", "out.d"},
       {{"out.d",
         "BEGIN FOO\r\nIF ~~ THEN BEGIN s0\r\n  SAY !2 ~Hello there.~ [HELLO1] // #2 with its sound\r\n"
         "  IF ~~ THEN REPLY !1 \"Long Sword\" EXIT\r\n  IF ~~ THEN REPLY ~Nope~ EXIT\r\n"
         "  IF ~~ THEN REPLY ~Hello there.~ EXIT\r\n  IF ~~ THEN REPLY !6 ~C:\\mods\\x~ EXIT\r\nEND\r\n"}},
       {},
       {"[a.d] parsed\n",
        "WARNING: cannot find [Nope] in dialog.tlk: not --forceifying that string\n"
        "WARNING: cannot find [Nope] in dialog.tlk: not --forceifying that string\n",
        "WARNING: cannot find [Hello there.] in dialog.tlk: not --forceifying that string\n"}},
      {"a text stands for its own entry only: not with another sound, nor as a female text",
       {{"a.d",
         "BEGIN FOO IF ~~ THEN BEGIN s0 SAY ~Long Sword~ [X]\r\n  IF ~~ THEN REPLY ~Farewell.~ ~Long Sword~ EXIT\r\n"
         "  IF ~~ THEN REPLY \"Long Sword\" EXIT END\r\n"}},
       {"--forceify", "a.d", "--dout", "out.d"},
       {{"out.d",
         "BEGIN FOO IF ~~ THEN BEGIN s0 SAY ~Long Sword~ [X]\r\n  IF ~~ THEN REPLY !5 ~Farewell.~ ~Long Sword~ EXIT\r\n"
         "  IF ~~ THEN REPLY !1 \"Long Sword\" EXIT END\r\n"}},
       {},
       {"WARNING: cannot find [Long Sword] in dialog.tlk: not --forceifying that string\n"}},
      {"a five-tilde text is converted whole",
       {{"a.d", "BEGIN FOO IF ~~ THEN BEGIN s0 SAY ~~~~~Long Sword~~~~~ IF ~~ THEN REPLY ~Long Sword~ EXIT END\n"}},
       {"--forceify", "a.d", "--dout", "out.d"},
       {{"out.d",
         "BEGIN FOO IF ~~ THEN BEGIN s0 SAY !1 ~~~~~Long Sword~~~~~ IF ~~ THEN REPLY !1 ~Long Sword~ EXIT END\n"}},
       {},
       {},
       {"WARNING"}},
      {"a pair with an empty male text is left whole, its female text found alone elsewhere",
       {{"a.d", "BEGIN FOO IF ~~ THEN BEGIN s0 SAY ~~ ~Long Sword~ IF ~~ THEN REPLY ~Long Sword~ EXIT END\n"}},
       {"--forceify", "a.d", "--dout", "out.d"},
       {{"out.d", "BEGIN FOO IF ~~ THEN BEGIN s0 SAY ~~ ~Long Sword~ IF ~~ THEN REPLY !1 ~Long Sword~ EXIT END\n"}},
       {},
       {},
       {"WARNING"}},
      {"a text over two lines of a CR LF file, read as one line feed, is found and converted where it stands",
       {{"a.d",
         "BEGIN FOO IF ~~ THEN BEGIN s0\r\n  SAY ~Two\r\nlines.~\r\n  IF ~~ THEN REPLY \"Two\r\nlines.\" EXIT END\r\n"}},
       {"--forceify", "a.d", "--dout", "out.d"},
       {{"out.d",
         "BEGIN FOO IF ~~ THEN BEGIN s0\r\n  SAY !7 ~Two\r\nlines.~\r\n  IF ~~ THEN REPLY !7 \"Two\r\nlines.\" EXIT END\r\n"}},
       {},
       {},
       {"WARNING"}},
      {"TP2",
       {{"a.tp2", tp2}},
       {"--forceify", "a.tp2", "--dout", "out.tp2"},
       {{"out.tp2", "BACKUP ~mod/backup~\nAUTHOR ~me~\nBEGIN !1 ~Long Sword~\n  PRINT !5 ~Farewell.~\n"}}},
      {"a forced reference in D with no game loaded",
       {{"a.d", "BEGIN B IF ~~ THEN BEGIN s SAY !1 ~x~ IF ~~ THEN EXIT END"}},
       {"--forceify", "a.d", "--dout", "out.d"},
       {},
       {"out.d"},
       {"cannot set strings at this point: no game loaded", "ERROR: problem force-ifying file [a.d]: "},
       {},
       1},
      {"a forced reference in TP2 with no game loaded",
       {{"a.tp2", forced_tp2}, {"out.tp2", "old"}},
       {"--forceify", "a.tp2", "--dout", "out.tp2"},
       {{"out.tp2", "old"}},
       {},
       {"cannot set strings at this point: no game loaded", "ERROR: problem force-ifying file [a.tp2]: "},
       {},
       1},
      {"BAF is not converted",
       {{"a.baf", "IF True() THEN RESPONSE #100 NoAction() END\n"}},
       {"--forceify", "a.baf", "--dout", "out.baf"},
       {},
       {"out.baf"},
       {"ERROR: don't know how to --forceify files with extension [BAF]\n",
        "ERROR: problem force-ifying file [a.baf]: Failure(\"BAF\")"},
       {},
       1},
      {"no --dout: nothing happens",
       {{"a.tp2", tp2}},
       {"--forceify", "a.tp2"},
       {{"a.tp2", tp2}},
       {},
       {},
       {"[a.tp2] parsed"}},
  };
  for (const Case& c : cases) run_case(c);
}

namespace {

// A dialogue of many states in every layout a D file may have: comments of
// both kinds, tabs, CR LF and LF line ends, tilde and double-quoted code
// texts, sounds, texts shared between states. Texts hold no "@".
std::string big_dialogue(int states) {
  // A text with "@" in it would break the check that uses this source, because
  // without_references() cuts at every such sign.
  std::string d = "// a dialogue of " + std::to_string(states) + " states\r\nBEGIN BIG\r\n";
  for (int i = 0; i < states; ++i) {
    std::string n = std::to_string(i);
    // Wraps around so that each GOTO has a target: with 1000 states, s999 leads back to s0. With
    // no states the loop body, and so the division, is not reached.
    std::string next = std::to_string((i + 1) % states);
    // The number in the trigger, the weight and the label makes each state differ. The trigger is
    // code between tildes and has to come through unconverted.
    d += "\r\n/* state " + n + " */ IF WEIGHT #" + n + " ~Global(\"T\",\"GLOBAL\"," + n + ")~ THEN BEGIN s" + n +
         "\r\n";
    // Quotes and comment marks inside the text must be read as text. Taking the // for a comment
    // would lose the closing tilde and everything after it.
    d += "\tSAY ~Text " + n + ", with \"quotes\", // and /* */ inside~";
    // The sound and the female text come at different steps, so all four combinations occur: state
    // 1 has neither, 3 a sound, 5 a female text, 15 both. The sound follows its text without a
    // blank, unlike in the small cases.
    if (i % 3 == 0) d += "[SND" + n + "]";
    if (i % 5 == 0) d += " ~Her text " + n + "~[FSND" + n + "]";
    // Mixes line ends within one file: odd states end this line with LF, even ones with CR LF.
    // Settling on one kind for the whole file would show up in the comparison.
    d += i % 2 ? "\n" : "\r\n";
    // Only seven different replies, 0 to 6, so states 1 and 8 share "Reply 1" and must share its
    // TRA line.
    d += "  IF \"\" THEN REPLY ~Reply " + std::to_string(i % 7) + "~ DO ~SetGlobal(\"T\",\"GLOBAL\",1)~ GOTO s" + next +
         "  // to the next\r\n";
    // Every state has this reply, which adds a single line to the TRA file however many states
    // there are.
    d += "    IF ~~ THEN REPLY ~Bye~ EXIT\r\nEND\r\n";
  }
  return d;
}

// The parts of the TRA file's entries: each text between its delimiters and
// each sound between brackets ("~a~ [S] ~b~" gives ~a~, [S] and ~b~).
std::vector<std::string> tra_parts(const std::string& tra) {
  // Keeps the delimiters on each part, since without_parts() needs them to tell ~Reply 1~ from
  // other places where the same words occur.
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos < tra.size()) {
    // Relies on one entry to a line, each ended by a line feed; the next entry starts just after
    // it.
    std::size_t end = tra.find('\n', pos);
    std::string line = tra.substr(pos, end - pos);
    pos = end + 1;
    // The first " = " is the one after the number, so an equals sign in a text does no harm. Each
    // line must have one, which rules out the blank lines that empty texts give; big_dialogue()
    // has no empty texts.
    std::string texts = line.substr(line.find(" = ") + 3);
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if (texts[i] == ' ') continue;
      // A text ends at the next character like the one that opened it, a sound at the closing
      // bracket. In ~a~ [S] the first part runs from 0 to 2, the blank at 3 is skipped, and the
      // second runs from 4 to 6. Double quotes inside a tilde text are passed over.
      std::size_t close = texts.find(texts[i] == '[' ? ']' : texts[i], i + 1);
      out.push_back(texts.substr(i, close + 1 - i));
      // Continues after the closing delimiter, which would otherwise be taken for the start of
      // another part.
      i = close;
    }
  }
  return out;
}

// Equal, or where the texts first differ.
::testing::AssertionResult same_text(const std::string& got, const std::string& want) {
  // Used in place of EXPECT_EQ because the texts are a thousand states long and a failure would
  // print both in full.
  if (got == want) return ::testing::AssertionSuccess();
  // Compares only as far as the shorter text reaches, to keep both iterators in range. If one text
  // is the beginning of the other, at is the shorter length: 3 for "abc" and "abcd".
  std::size_t at = std::mismatch(got.begin(), got.begin() + std::min(got.size(), want.size()), want.begin()).first -
                   got.begin();
  // The offset is unsigned, so going back 80 bytes from near the start would wrap to a huge
  // number; there the excerpt begins at 0.
  std::size_t from = at < 80 ? 0 : at - 80;
  return ::testing::AssertionFailure() << "first difference at byte " << at << ":\n--- got\n"
                                       << got.substr(from, 200) << "\n--- wanted\n"
                                       << want.substr(from, 200);
}

// The converted source without its references @N.
std::string without_references(const std::string& d) {
  // Removes the "@" and the digits after it but not the blanks around them, as those belong to the
  // layout being checked.
  std::string out;
  for (std::size_t i = 0; i < d.size(); ++i) {
    if (d[i] != '@') {
      out += d[i];
      continue;
    }
    while (i + 1 < d.size() && isdigit(static_cast<unsigned char>(d[i + 1]))) ++i;
  }
  return out;
}

// The source without every occurrence of the parts.
std::string without_parts(std::string source, const std::vector<std::string>& parts) {
  // Each search starts again from the front until the part is gone, so shared replies vanish
  // everywhere. The delimiters prevent partial hits: [SND3] does not match inside [SND30] or
  // [FSND3].
  for (const std::string& part : parts)
    for (std::size_t at; (at = source.find(part)) != std::string::npos;) source.erase(at, part.size());
  return source;
}

}  // namespace

// A real-sized dialogue: every byte outside the texts and sounds stays (the
// blanks and line ends between a text, its sound and its female text too),
// and each text moves to one TRA line.
TEST(Traify, RealSizedDialogueKeepsEveryOtherByte) {
  TempDir dir;
  write_conversion_game(dir.path());
  std::string source = big_dialogue(1000);
  write_file(dir / "big.d", source);
  RunResult r = run_tarko(dir.path(), {"--traify", "big.d", "--dout", "out.d"});
  // Stops here on failure, since the checks below read the files this run writes.
  ASSERT_EQ(r.exit_code, 0) << r.out;
  std::string converted = read_file(dir / "out.d");
  std::string tra = read_file(dir / "out.TRA");
  // 1000 texts, 200 female texts, 7 shared replies and "Bye".
  EXPECT_EQ(std::count(tra.begin(), tra.end(), '\n'), 1000 + 7 + 1);
  // Every male text of big_dialogue() begins with "~Text ", so one left in place is found
  // directly, before the longer comparison.
  EXPECT_EQ(converted.find('~' + std::string("Text ")), std::string::npos);
  // Both sides are reduced to the layout. For state 0 the source line loses two texts and two
  // sounds, the converted line loses its reference, and both leave SAY with two blanks. The parts
  // come from the TRA file, so a text missing or altered there stays in the wanted side and shows
  // as a difference.
  EXPECT_TRUE(same_text(without_references(converted), without_parts(source, tra_parts(tra))));
  // And the converted file compiles with its TRA file into the same dialogue.
  fs::create_directory(dir / "a");
  // Both runs name their output BIG.DLG after BEGIN BIG, so each needs its own folder.
  fs::create_directory(dir / "b");
  RunResult plain = run_tarko(dir.path(), {"--out", "a", "big.d"});
  // out.TRA is named ahead of out.d, whose references are resolved from it.
  RunResult translated = run_tarko(dir.path(), {"--out", "b", "out.TRA", "out.d"});
  ASSERT_EQ(plain.exit_code, 0) << plain.out;
  ASSERT_EQ(translated.exit_code, 0) << translated.out;
  // Equal bytes mean that the texts, sounds and female texts read through the references give the
  // same dialogue as those written in place, string numbers included.
  EXPECT_EQ(read_file(dir / "a/BIG.DLG"), read_file(dir / "b/BIG.DLG"));
}
