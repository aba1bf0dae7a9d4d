// Writes the seed corpus of every fuzz target (valid inputs of each format,
// built by the fixture builder or written here) and the dictionaries of the
// languages' keywords, taken from the lexers' own tables.
//   fuzz_seeds OUT_FOLDER EXAMPLES_FOLDER
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bcs_fixture.h"
#include "dialog/dlexer.h"
#include "diff/xdiff.h"
#include "dlg_fixture.h"
#include "game_fixture.h"
#include "ids_fixture.h"
#include "support.h"

namespace {

using Seeds = std::vector<std::string>;

// Puts the lowest byte first by shifting, so the result doesn't depend on the host's byte order;
// the cast keeps the low 8 bits of each shifted value. 4000 is 0x0FA0 and gives A0 0F 00 00.
std::string le32(std::uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}

// Binary mode keeps carriage returns and NULs of the example files as they are. A file that can't
// be opened throws, which main catches and turns into exit code 1.
std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Joins the parts with one NUL between neighbours and none at either end, the layout that the
// multi-part targets split again. An empty part still keeps its separator: {"a", "", "b"} gives a,
// NUL, NUL, b. A part that contains NULs itself has to come last, or its own bytes would be taken
// for separators.
std::string nul(const std::vector<std::string>& parts) {
  std::string out;
  // The separator is built with an explicit length because a "\0" literal would convert to an
  // empty string. The parentheses matter too: without them the + would belong to the second
  // branch, and parts after the first would be lost.
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? std::string(1, '\0') : "") + parts[i];
  return out;
}

// ---- binary formats

Seeds key_seeds() {
  // Two archives, so that the locators below can point at index 0 as well as index 1.
  std::vector<Fixture::KeyBiff> biffs = {{"data\\AREA000A.bif", 1000, 1}, {"data\\SCRIPTS.bif", 20, 2}};
  // The first argument of each locator is 0 or 1, within the two archives above. The tileset uses
  // its own type constant and a nonzero second argument, unlike the three ordinary resources.
  std::vector<Fixture::KeyResource> res = {{"AR0100", Fixture::type_code("ARE"), Fixture::locator(0, 0, 0)},
                                           {"TILES", Fixture::tis_type, Fixture::locator(0, 1, 0)},
                                           {"GREET", Fixture::type_code("BCS"), Fixture::locator(1, 0, 0)},
                                           {"ODD", 0x0fff, Fixture::locator(1, 0, 1)}};
  // The same tables are laid out by two builders, so the reader meets both arrangements; the third
  // seed has no archives and no resources and covers zero counts.
  return {Fixture::key(biffs, res), Fixture::key_names_last(biffs, res), Fixture::key({}, {})};
}

// The base archive of both the plain and the compressed seeds. Its contents come to 6 + 3000 + 2 *
// 5120 = 13246 bytes, and the ranges chosen in the callers are meant to end within that.
std::string plain_archive() {
  // The third file is empty, so extraction and streaming also meet a length of zero. The tileset's
  // data has to agree with its counts: 2 tiles of 5120 bytes need 10240 bytes.
  return Fixture::biff(
      {{Fixture::type_code("BCS"), "SC\nSC\n"}, {Fixture::type_code("2DA"), std::string(3000, 'x')}, {0x0fff, ""}},
      {{2, 5120, std::string(2 * 5120, 't')}});
}

// The first 8 bytes are a range of the plain stream to read.
std::string with_range(std::uint32_t start, std::uint32_t length, const std::string& archive) {
  // The archive target strips these 8 bytes before it writes the rest to a file, so the archive
  // must start right behind them. It reduces the length modulo 1048576, which leaves lengths such
  // as 4000 unchanged.
  return le32(start) + le32(length) + archive;
}

Seeds biff_seeds() {
  // A short range at the very start, one from 100 to 4100 that runs beyond the first small
  // entries, and an empty range on an archive without entries.
  return {with_range(0, 16, plain_archive()), with_range(100, 4000, plain_archive()),
          with_range(0, 0, Fixture::biff({}))};
}

Seeds bifc_seeds() {
  // One plain archive is wrapped with three block settings, so differences between the seeds come
  // from the packing and the range alone. The range of 9000 bytes from 4000 ends at 13000, still
  // short of the 13246 bytes of contents.
  std::string plain = plain_archive();
  return {with_range(0, 16, Fixture::bifc(plain, 4096)), with_range(4000, 9000, Fixture::bifc(plain, 1000)),
          with_range(20, 30, Fixture::bifc_blocks(plain, {10, 50, 7000}))};
}

Seeds tlk_seeds() {
  // The entries cover a text without a sound, one with a sound name and an empty text; the second
  // seed is a table with no entries at all.
  return {Fixture::tlk({Fixture::text_entry("<NO TEXT>"), Fixture::text_entry("Hello there.", "HELLO1"),
                        Fixture::text_entry("")}),
          Fixture::tlk({})};
}

Seeds dlg_seeds() {
  // Builds a dialogue of three states by hand, so that flags, indices and texts agree with one
  // another. A flag set without its matching field, or an index past the trigger list, would make
  // a seed of a broken file instead of a valid one.
  Fixture::DlgFile f;
  f.state_triggers = {"NumTimesTalkedTo(0)", "True()"};
  Fixture::DlgState s0;
  s0.say = 2;
  // An index into state_triggers, here "NumTimesTalkedTo(0)"; the next state uses index 1, so both
  // texts are referenced.
  s0.trigger_index = 0;
  // The first transition sets 1 | 2 | 4 = 7 and fills in reply, trigger and action, then leads to
  // state 1 of OTHER. The second sets 1 | 8 | 16 = 25: it has a reply and a journal entry, and 8
  // ends the conversation, so its target stays empty.
  s0.transitions = {{1 | 2 | 4, 1, 0, "Global(\"x\",\"GLOBAL\",0)", "SetGlobal(\"x\",\"GLOBAL\",1)", "OTHER", 1},
                    {1 | 8 | 16, 5, 7, "", "", "", 0}};
  Fixture::DlgState s1;
  s1.say = 4;
  s1.trigger_index = 1;
  // These add the flags 64 and 256 to the mix. The second transition lacks bit 1, so it has no
  // reply; it carries journal entry 9, which matters because the dialogue target clears 256 from a
  // transition without a journal, and it goes on to state 0 of GUARD.
  s1.transitions = {{1 | 8 | 16 | 64, 5, 8, "", "", "", 0}, {0 | 256 | 16, 0, 9, "", "", "GUARD", 0}};
  // The third state has trigger index -1, so it refers to neither trigger text, and it has no
  // transitions, which covers an empty transition list.
  f.states = {s0, s1, {3, -1, {}}};
  Fixture::DlgFile empty;
  return {Fixture::dlg(f), Fixture::dlg(empty)};
}

Seeds effect_seeds() {
  // Shared by the item and the spell seed, so the same three effects are read from two different
  // containers.
  std::vector<Fixture::Effect> effects = {{12, 2, 5, 0}, {139, 1, 1000, 2}, {319, 0, 0, 0}};
  // The target looks at the lowest bit of the first byte: the two seeds starting with 0 go to
  // list_effects, the one starting with 1 to read_eff. Swapping a prefix would send a file to the
  // reader of the other format.
  return {std::string(1, '\0') + Fixture::item("ITM V1  ", 3, effects),
          std::string(1, '\0') + Fixture::item("SPL V1  ", 4, effects, 0x72, std::string(40, '\x01')),
          std::string(1, '\1') + Fixture::eff_v2({101, 2, 3, 4})};
}

// ---- scripts

Seeds ids_seeds() {
  Seeds out;
  // Becomes the first byte of the seed and must follow the order of the names in the IDS target,
  // which picks its table name by that byte modulo 4. The values 0 to 3 leave bit 4 clear, so
  // these four run with the IWD2 rules off.
  std::uint8_t index = 0;
  for (const char* name : {"ACTION", "TRIGGER", "OBJECT", "SPELL"}) {
    // The OBJECT slot is filled with the text of the EA table, while the target still reads it
    // under the name OBJECT. The std::string makes this a comparison of characters; two plain
    // literals would compare as pointers.
    std::string text = name == std::string("OBJECT") ? Fixture::ids_text("EA") : Fixture::ids_text(name);
    out.push_back(std::string(1, static_cast<char>(index)) + text);
    ++index;
  }
  // The prefix 6 has bit 4 set, which turns the IWD2 rules on, and 6 % 4 = 2, so every one of
  // these tables is read under the name OBJECT.
  for (const Fixture::IdsFile& f : Fixture::iwd2_script_ids()) out.push_back(std::string(1, '\6') + f.text);
  return out;
}

// One full table and one very short text, both passed through the encoder so that the decoder
// starts from well-formed input.
Seeds decoder_seeds() { return {Fixture::encode_text(Fixture::ids_text("SPELL")), Fixture::encode_text("IDS\n")}; }

Seeds bcs_seeds() {
  using namespace Fixture;
  // One named object is reused in a trigger and in an action below, so both places hold an object
  // that isn't the default one.
  std::string obj = bcs_object({2, 0, 0, 0, 0, 0, 0, 17, 0, 0, 0, 0}, "Imoen");
  // The block has two triggers and two responses, of weights 100 and 50, and the second response
  // has no actions. Each action passes three objects, with default ones in the unused places. The
  // last seed is a script without blocks.
  return {bcs_script({bcs_block({bcs_trigger(0x4023, 0, false), bcs_trigger(0x400F, 1, true, "GLOBALmet", obj)},
                                {bcs_response(100, {bcs_action(112, {bcs_object(), obj, bcs_object()}, {4, 0, 0, 0, 0}),
                                                    bcs_action(30, {bcs_object(), bcs_object(), bcs_object()},
                                                               {1, 0, 0, 0, 0}, "GLOBALmet")}),
                                 bcs_response(50, {})})}),
          bcs_script({})};
}

// OR(2) takes in the two triggers after it, one of them negated, and the weights 60 and 40 show
// two responses in one block. The names have to be known to the fixture IDS tables: the BAF target
// returns as soon as a source fails to compile, so a seed with an unknown name would never reach
// its round trip.
const char* const baf_text =
    "IF\n  True()\n  OR(2)\n    Global(\"a\",\"GLOBAL\",1)\n    !See([ENEMY.0.0.MAGE])\nTHEN\n"
    "  RESPONSE #60\n    SetGlobal(\"a\",\"GLOBAL\",2)\n    DisplayStringHead(Myself,~Hi~)\n"
    "  RESPONSE #40\n    ActionOverride(\"Imoen\",MoveToPoint([100.200]))\nEND\n";

// ---- dialogue and installer languages

const char* const d_text =
    "BEGIN ~FUZZ~\n"
    "IF WEIGHT #2 ~True()~ THEN BEGIN start SAY ~Hello~ [HELLO] ~Hallo~\n"
    "  IF ~~ THEN REPLY #1 DO ~SetGlobal(\"x\",\"GLOBAL\",1)~ GOTO next\n"
    "  IF ~Global(\"x\",\"GLOBAL\",1)~ THEN REPLY @1 JOURNAL ~note~ EXIT\n"
    "  + ~~ + ~Plus~ EXTERN ~GUARD~ 1\n"
    "  COPY_TRANS GUARD 0\n"
    "END\n"
    "IF ~~ THEN BEGIN next SAY #2 = ~Second text~ IF ~~ THEN EXIT END\n"
    "APPEND GUARD IF ~~ THEN BEGIN more SAY ~More~ IF ~~ THEN SOLVED_JOURNAL #3 EXIT END END\n"
    "EXTEND_TOP GUARD 0 #1 IF ~~ THEN REPLY ~Top~ EXIT END\n"
    "ADD_STATE_TRIGGER GUARD 2 ~True()~\n"
    "ADD_TRANS_TRIGGER GUARD 0 ~False()~ DO 0\n"
    "REPLACE_STATE_TRIGGER GUARD 1 ~See(Player1)~\n"
    "SET_WEIGHT GUARD 1 #5\n"
    "REPLACE_SAY GUARD 0 ~Replaced~\n"
    "REPLACE_TRIGGER_TEXT GUARD ~True~ ~False~\n"
    "REPLACE_ACTION_TEXT GUARD ~a~ ~b~\n"
    "CHAIN ~FUZZ~ chained ~One~ == GUARD ~Two~ END GUARD 1\n"
    "CHAIN3 IF ~True()~ THEN FUZZ c3 ~Three~ DO ~SetGlobal(\"y\",\"GLOBAL\",1)~ == GUARD IF ~True()~ THEN ~Four~ EXIT\n"
    "INTERJECT GUARD 1 var == FUZZ ~Five~ END FUZZ next\n"
    "INTERJECT_COPY_TRANS GUARD 0 var2 == FUZZ ~Six~ END\n"
    "APPENDI OTHER IF ~~ THEN BEGIN o SAY ~O~ IF ~~ THEN EXIT END END\n"
    "CHAIN2 GUARD 0 ~Seven~ == FUZZ ~Eight~ END GUARD 1\n"
    "REPLACE GUARD IF ~~ THEN BEGIN 2 SAY ~New two~ IF ~~ THEN EXIT END END\n";

// The actions on chosen transitions, the early appends, the interjection forms
// and branches, five-tilde strings and negative references.
const char* const d_later_text =
    "BEGIN ~FUZZ2~\n"
    "IF ~~ THEN BEGIN s0 SAY ~~~~~a ~tilde~ \"text\"~~~~~ IF ~~ THEN REPLY @-1 EXIT END\n"
    "APPEND_EARLY GUARD IF ~~ THEN BEGIN early SAY ~Early~ IF ~~ THEN REPLY ~r~ GOTO 0 END END\n"
    "I_C_T2 GUARD early v1 == FUZZ2 ~Two~ END\n"
    "I_C_T3 SAFE GUARD 1 v2 == FUZZ2 ~Three~ END\n"
    "INTERJECT_COPY_TRANS SAFE OTHER 2 v0 == FUZZ2 ~Zero~ END\n"
    "INTERJECT GUARD 2 v3 == OTHER ~Four~ BRANCH ~True()~ THEN BEGIN == FUZZ2 ~Five~ BRANCH ~False()~ BEGIN == OTHER "
    "~Five b~ END END == OTHER ~Six~ COPY_TRANS GUARD 0\n"
    "INTERJECT OTHER 0 v4 == FUZZ2 ~Seven~ EXIT\n"
    "INTERJECT OTHER 1 v5 == FUZZ2 ~Eight~ EXTERN GUARD 1\n"
    "INTERJECT OTHER 2 v6 == FUZZ2 ~Nine~ END IF ~~ THEN REPLY ~Ten~ EXIT\n"
    "CHAIN FUZZ2 c1 ~Eleven~ BRANCH ~True()~ BEGIN == OTHER ~Twelve~ END EXIT\n"
    "ADD_TRANS_TRIGGER GUARD 0 ~False()~ DO 0\n"
    "ADD_TRANS_ACTION GUARD BEGIN 0 1 END BEGIN END ~SetGlobal(\"x\",\"GLOBAL\",1)~\n"
    "REPLACE_TRANS_ACTION GUARD BEGIN 0 END BEGIN 0 END ~\"x\"~ ~\"y\"~\n"
    "REPLACE_TRANS_TRIGGER GUARD BEGIN 0 END BEGIN 0 END ~False~ ~True~\n"
    "ALTER_TRANS GUARD BEGIN 2 END BEGIN 0 END BEGIN ~REPLY~ ~#3~ ~JOURNAL~ ~@-2~ ~EPILOGUE~ ~GOTO 1~ ~FLAGS~ ~0~ END\n"
    "ALTER_TRANS OTHER BEGIN 0 END BEGIN 0 END BEGIN ~EPILOGUE~ ~EXTERN GUARD 2~ ~TRIGGER~ ~True()~ ~ACTION~ ~~ END\n";

// Loaded together with d_later_text, which uses @-1 as a reply and @-2 as a journal text. Removing
// a line here leaves a reference there without its translation.
const char* const d_later_tra = "@-1 = ~minus one~\n@-2 = ~minus two~ [M2]\n";

// Covers the ways to give a translation: one text, a text with a sound, two texts, a # reference,
// a forced number with !, and quotes in place of tildes. The closing comment is nested, so it
// needs both of its end marks.
const char* const tra_text =
    "// translations\n@1 = ~One~\n@2 = ~Two~ [SND2]\n@3 = ~He~ ~She~\n@4 = #5\n"
    "@5 = !2 ~forced~\n@6 = \"quoted\" [S] \"female\" [F]\n/* block /* nested */ */\n";

// A header, a LANGUAGE line and two components, the second without actions. Patches belong to the
// COPY they follow, so moving a line can attach it to another action. The string is never used as
// a format, so %s and %x% reach the seed as written, while \t becomes a real tab.
const char* const tp2_text =
    "BACKUP ~mymod/backup~ AUTHOR ~me@example.org~\n"
    "AUTO_TRA ~mymod/%s~\n"
    "ALWAYS PRINT ~first~ END\n"
    "ASK_EVERY_COMPONENT MENU_STYLE ~1~\n"
    "ALLOW_MISSING sword.itm\n"
    "LANGUAGE ~English~ ~english~ ~mymod/english/setup.tra~\n"
    "BEGIN @1 REQUIRE_COMPONENT ~other.tp2~ ~0x2~ ~needs other~ DEPRECATED #4\n"
    "  COPY ~a.itm~ ~override~ ~b.itm~ ~override/c.itm~\n"
    "    WRITE_BYTE 0 1 WRITE_SHORT 2 (3 + 4) * 5 WRITE_LONG 4 ~%x%~ SAY NAME1 ~name~\n"
    "    READ_LONG 0 x READ_BYTE 1 y READ_SHORT 2 z SET x = x / 0 WHILE x > 0 BEGIN SET x = x - 1 END\n"
    "    INSERT_BYTES 0 4 DELETE_BYTES 0 2 WRITE_ASCII 0 ~ab~ REPLACE ~a~ ~b~ REPLACE_TEXTUALLY ~a~ ~b~\n"
    "    SET_2DA_ENTRY 0 1 2 ~v~ REPLACE_BCS_BLOCK ~o.bcs~ ~n.bcs~ APPLY_BCS_PATCH ~p.diff~\n"
    "    IF ~text~ UNLESS ~other~ IF_SIZE_IS 0x10 IF_EVAL ~%x%~ > 2 AND NOT 1 OR 0 ? 1 : 2\n"
    "  COPY_EXISTING_REGEXP + ~a.*~ ~override~\n"
    "  COPY_RANDOM ~a.itm~ ~b.itm~ WRITE_LONG 0 5\n"
    "  RANDOM_SEED ~-3~ COMPILE ~x.d~ ~y.baf~ USING ~t.tra~ MKDIR ~one~ ~two~\n"
    "  REQUIRE_FILE ~f~ ~missing~ FORBID_FILE ~g~ @3\n"
    "  APPEND ~t.2da~ ~row 1~ IF ~row~ APPEND_COL ~t.2da~ ~a  $\tc~ UNLESS ~z~\n"
    "  EXTEND_TOP ~s.bcs~ ~top.baf~ REPLACE_TEXTUALLY ~a~ ~b~ USING ~u.tra~\n"
    "  EXTEND_BOTTOM_REGEXP ~s.*~ ~b.baf~\n"
    "  AT_EXIT ~VIEW readme~ AT_INTERACTIVE_EXIT ~b~ AT_UNINSTALL ~c~ AT_INTERACTIVE_UNINSTALL ~d~\n"
    "  ADD_MUSIC ~song~ ~music/song.mus~ STRING_SET ~7~ ~new~ UNINSTALL ~other.tp2~ ~3~\n"
    "  ACTION_IF FILE_EXISTS ~a~ AND FILE_SIZE ~b~ ~3~ OR NOT FILE_MD5 ~c~ ~d~ THEN BEGIN PRINT #2 END\n"
    "  ELSE BEGIN FAIL ~bad~ END\n"
    "  ADD_KIT ~MYKIT~ ~clasweap~ ~weapprof~ ~abclasrq~ ~abclsmod~ ~abdcdsrq~ ~abdcscrq~\n"
    "    ~alignmnt~ ~dualclas~ ~mymod/kit/clab.2da~ ~K_F_H  K_F_E~ ~0x00004000 2~ ~Fi0~ ~$ ITEM1  $~\n"
    "    SAY ~mykit~ SAY ~My Kit~ SAY @7\n"
    "BEGIN ~Second~ [SND] ~Zweite~\n";

// The later language: assignments, values, blocks and the later patches.
const char* const tp2_later_text =
    "BACKUP ~mymod/backup~ AUTHOR ~me~\n"
    "BEGIN ~values~\n"
    "  OUTER_SET x = 3 OUTER_SET x += 2 OUTER_SET $a(k 1) = x ** 2 BAND 0xff OUTER_SPRINT s ~%x%~\n"
    "  OUTER_SPRINT t EVAL ~%s%~ OUTER_SPRINT u @1 OUTER_TEXT_SPRINT v ~%x%~ OUTER_SPRINT w $a(k 1)\n"
    "  ACTION_IF ~%s%~ STRING_EQUAL_CASE ~5~ && VARIABLE_IS_SET x || NOT IS_AN_INT v BEGIN PRINT ~a~ END\n"
    "  ELSE ACTION_IF GAME_IS ~bg2 tob~ OR ENGINE_IS ~bg1~ AND MOD_IS_INSTALLED ~m.tp2~ ~0~ THEN BEGIN END\n"
    "  ELSE BEGIN ACTION_IF FILE_EXISTS_IN_GAME ~x.itm~ BEGIN END END\n"
    "  OUTER_FOR (i = 0; i < 3 && i != 7; i += 1) BEGIN OUTER_SET y = -i MODULO 2 BLSHIFT 1 BOR BNOT 0 END\n"
    "  OUTER_WHILE x > 0 BEGIN OUTER_SET x -= 1 END\n"
    "  ACTION_FOR_EACH f IN ~a~ b %x% BEGIN PRINT ~%f%~ END\n"
    "  ACTION_MATCH ~%x%~ WITH ~1~ ~01~ WHEN x = 1 BEGIN END ~b~ BEGIN END DEFAULT PRINT ~d~ END\n"
    "  DEFINE_ACTION_FUNCTION fn INT_VAR a = 1 b STR_VAR s = ~x~ t RET r RET_ARRAY arr BEGIN\n"
    "    OUTER_SET r = a + b OUTER_SET $arr(~k~) = b ACTION_IF b < 3 BEGIN LAF fn INT_VAR b = b + 1 RET r END END END\n"
    "  LAF fn INT_VAR b = 2 STR_VAR s = ~%x%~ RET got = r RET_ARRAY copy = arr END LAF missing END\n"
    "  DEFINE_ACTION_MACRO mac BEGIN OUTER_SET mm += 1 END LAM mac LAUNCH_ACTION_MACRO mac\n"
    "  DEFINE_PATCH_FUNCTION pf INT_VAR at = 0 RET v BEGIN READ_BYTE at v END DEFINE_PATCH_MACRO pm BEGIN SET pmv = 1 END\n"
    "  COPY_EXISTING ~sw1h01.itm~ ~override~\n"
    "    LPF pf INT_VAR at = 1 RET v END LPM pm\n"
    "    SET z = 1 z *= 2 $b(z) = 4 $b(z) /= 2 SPRINT q ~%SOURCE_RES%~ TEXT_SPRINT r ~%q%~\n"
    "    READ_LONG 0 l ELSE 0 READ_SBYTE 1 sb READ_SSHORT 2 ss READ_SLONG 4 sl\n"
    "    READ_ASCII 8 n ELSE ~none~ (4) NULL WRITE_ASCIIE 0 ~%q%~ #8 WRITE_ASCII 8 ~ab~ #4\n"
    "    PATCH_IF BUFFER_LENGTH > 10 THEN BEGIN PATCH_PRINT ~long~ END ELSE PATCH_IF 1 BEGIN END ELSE BEGIN END\n"
    "    FOR (i = 0; i < 4; i += 1) BEGIN WRITE_BYTE i i END\n"
    "    PATCH_FOR_EACH o IN ~0~ ~1~ BEGIN WRITE_BYTE o 0 END\n"
    "    PATCH_MATCH ~%SOURCE_EXT%~ WITH ~itm~ BEGIN PATCH_WARN ~w~ END DEFAULT PATCH_FAIL ~f~ END\n"
    "    INNER_PATCH ~a b c~ BEGIN READ_2DA_ENTRY 0 1 2 e COUNT_2DA_ROWS 2 rows COUNT_2DA_COLS cols END\n"
    "    INNER_PATCH ~abc~ BEGIN READ_BYTE 0 c END INNER_PATCH_SAVE saved ~x~ BEGIN EVALUATE_BUFFER END\n"
    "    INNER_PATCH_FILE ~sw1h01.itm~ BEGIN END INNER_ACTION BEGIN PRINT ~inner~ END\n"
    "    PATCH_SILENT PATCH_VERBOSE REPLACE_EVALUATE ~\\([0-9]\\)~ BEGIN SET m = MATCH1 + 1 END ~%m%~\n"
    "    IF_EVAL x >= 0\n";

// The header's and components' later flags, and the later actions: INCLUDE
// and translations, messages, the COPY variants, DELETE and MOVE, outer
// patching, arrays, macros and COMPILE EVALUATE_BUFFER.
const char* const tp2_flags_text =
    "BACKUP ~mymod/backup~ SUPPORT ~https://example.org/forum~\n"
    "VERSION ~v1~ VERSION ~v2~ README ~%MOD_FOLDER%/readme-%LANGUAGE%.txt~ ~readme.txt~ NO_IF_EVAL_BUG\n"
    "AUTO_TRA ~%MOD_FOLDER%/tra/%s~\n"
    "ALWAYS INCLUDE ~%MOD_FOLDER%/lib/a.tph~ ~b.tpa~ LOAD_TRA ~%MOD_FOLDER%/tra/%LANGUAGE%/more.tra~ END\n"
    "LANGUAGE ~English~ ~english~ ~mymod/english/setup.tra~\n"
    "BEGIN @1 DESIGNATED ~10~ LABEL ~my-first~ INSTALL_BY_DEFAULT GROUP @2 GROUP ~Other~\n"
    "  ACTION_DEFINE_ARRAY list BEGIN ~a~ %x% _y END\n"
    "  ACTION_DEFINE_ASSOCIATIVE_ARRAY map BEGIN ~k~ => ~v~ ~k~, ~2~ => ~w~ b => %x% END\n"
    "  ACTION_PHP_EACH map AS key => value BEGIN PRINT ~%key% %key_0% %key_1% %value%~ END ACTION_CLEAR_ARRAY list\n"
    "  OUTER_SPRINT s $map(~k~ ~2~) WARN @3 SILENT PRINT ~quiet~ VERBOSE\n"
    "  COPY - ~a.itm~ ~override~ READ_LONG 0 x COPY_EXISTING ~b.itm~ ~override~ WRITE_BYTE 0 0 BUT_ONLY IF_EXISTS\n"
    "  COPY_EXISTING_REGEXP - GLOB ~^SW.*\\.ITM$~ ~override~ BUT_ONLY_IF_IT_CHANGES\n"
    "  COPY_LARGE ~big.mus~ ~music~ IF_EXISTS COPY_LARGE + ~c.mos~ ~override~\n"
    "  DELETE ~override/old.itm~ ~%x%.spl~ DELETE + ~override/gone.2da~\n"
    "  MOVE ~override/a.bcs~ ~override/b.bcs~ ~x~ ~dir~ MOVE + ~c~ ~d~\n"
    "  OUTER_INNER_PATCH ~abc~ BEGIN WRITE_BYTE 0 65 END OUTER_PATCH_SAVE t ~%s%~ BEGIN REPLACE_TEXTUALLY ~a~ ~b~ END\n"
    "  OUTER_INNER_PATCH_SAVE $map(~k~) ~x~ BEGIN END OUTER_PATCH ~~ BEGIN END\n"
    "  COMPILE EVALUATE_BUFFER ~%MOD_FOLDER%/dlg/a.d~ ~b.baf~ USING ~t.tra~ COMPILE ~c.d~ EVALUATE_BUFFER\n"
    "  EXTEND_TOP ~ar0100.bcs~ ~x.baf~ EVALUATE_BUFFER\n"
    "  DEFINE_PATCH_MACRO pm BEGIN SET n += 1 DEFINE_ARRAY a BEGIN 1 2 END CLEAR_ARRAY a END\n"
    "  DEFINE_ACTION_MACRO am BEGIN LAM am END LAUNCH_ACTION_MACRO am\n"
    "  DEFINE_ACTION_FUNCTION f STR_VAR s = ~%x%~ t = EVAL ~%s%~ RET_ARRAY a BEGIN END\n"
    "  LAUNCH_ACTION_FUNCTION f STR_VAR s = @4 t = $map(b) RET_ARRAY a b = a END\n"
    "  COPY_EXISTING ~c.itm~ ~override~ LPM pm LAUNCH_PATCH_MACRO pm DEFINE_ASSOCIATIVE_ARRAY m BEGIN 1, 2 => 3 END\n"
    "    PHP_EACH m AS k => v BEGIN WRITE_BYTE k_0 v END LAUNCH_PATCH_FUNCTION g INT_VAR i = 1 RET r = s END\n"
    "BEGIN @5 SUBCOMPONENT @6 BEGIN @7 SUBCOMPONENT @6 (VARIABLE_IS_SET x) DEPRECATED ~gone~\n"
    "BEGIN ~forced~ [SND] FORCED_SUBCOMPONENT ~one of two~ FORCED_SUBCOMPONENT ~one of two~ (1 + 1)\n"
    "  REQUIRE_PREDICATE (GAME_IS ~bg2~ OR MOD_IS_INSTALLED ~%TP2_FILE_NAME%~ ~10~) ~needs~\n"
    "  FORBID_COMPONENT ~other.tp2~ ~0x3~ @8 REQUIRE_PREDICATE 1 ~always~ DESIGNATED ~5~ LABEL ~x~\n"
    "BEGIN ~after five~\n";

// One entry without a component name, a comment line that holds an uninstalled entry, and one
// entry with a name at its end.
const char* const log_text =
    "// Log of Currently Installed Tarko Mods\n"
    "~MYMOD/SETUP-MYMOD.TP2~ #0 #3\n"
    "// Recently Uninstalled: ~OTHER.TP2~ #1 #2 ~Gone~\n"
    "~OTHER.TP2~ #1 #0 ~Named component~\n";

// Each seed is a patch list, a NUL and the buffer it works on. The lists contain no NUL, so the
// first one in the seed is the separator, even though the shared buffer ends in NULs of its own.
// File names must be plain ones such as OLD.BCS, because the patch target skips a list that names
// a file in any other way.
Seeds patch_seeds() {
  // The table takes 32 bytes and the NULs 16, 48 in all. That leaves offset 100 out of bounds, so
  // READ_LONG 100 in a later seed takes its ELSE value, -1.
  std::string buffer = "2DA V1.0\n0\n   A B\nR1 1 2\nR2 3 4\n" + std::string(16, '\0');
  // The same text that the patch target writes to OLD.BCS, so the block to be replaced is really
  // present in the buffer.
  std::string script = Fuzz::old_script();
  // The third list makes four one-byte insertions, from 48 to 52 bytes, and then deletes three,
  // which leaves 49. The last list has a buffer of its own: it reads SW1H01 and SW2H01 from column
  // 1, takes the character at offset 2 of each and writes it to column 2, so the prices 0 and 0
  // become 1 and 2.
  return {
      nul({"WRITE_BYTE 0 1 WRITE_SHORT 2 ~%x%~ + 1 WRITE_LONG 4 (3 * 4) READ_LONG 0 x", buffer}),
      nul({"SET_2DA_ENTRY 1 1 2 ~z~ REPLACE_TEXTUALLY ~R\\([0-9]\\)~ ~S\\1~ REPLACE ~A~ ~5~", buffer}),
      nul({"SET i = 0 WHILE i < 4 BEGIN INSERT_BYTES i 1 WRITE_ASCII i ~q~ SET i = i + 1 END DELETE_BYTES 0 3",
           buffer}),
      nul({"SAY 4 ~Hello~ SAY 8 @1 IF_SIZE_IS 40", buffer}),
      nul({"REPLACE_BCS_BLOCK ~OLD.BCS~ ~NEW.BCS~ APPLY_BCS_PATCH ~PATCH.DIFF~", script}),
      nul({"REPLACE_BCS_BLOCK_REGEXP ~OLD.BCS~ ~NEW.BCS~", script}),
      nul({"SET x = 2 x += 1 SPRINT s ~%x%~ TEXT_SPRINT t ~%s%~ SET $a(1) = x ** 2 MODULO 5 BAND 0xff\n"
           "READ_LONG 100 l ELSE -1 READ_SSHORT 0 ss READ_ASCII 0 sig (8) NULL WRITE_ASCIIE 0 ~%s%~ #3\n"
           "PATCH_IF ~%sig%~ STRING_CONTAINS_REGEXP ~2DA~ = 0 BEGIN WRITE_ASCII 0 ~2DA~ #3 END ELSE BEGIN END\n"
           "COUNT_2DA_ROWS 2 n FOR (i = 0; i < n; i += 1) BEGIN READ_2DA_ENTRY i 0 2 e END COUNT_2DA_COLS c",
           buffer}),
      nul({"PATCH_FOR_EACH v IN ~A~ ~B~ BEGIN REPLACE_TEXTUALLY ~%v%~ ~x~ END\n"
           "PATCH_MATCH ~%BUFFER_LENGTH%~ WITH ~0x2a~ WHEN 1 BEGIN PATCH_PRINT ~42~ END DEFAULT PATCH_SILENT END\n"
           "INNER_PATCH_SAVE s ~ab~ BEGIN INSERT_BYTES 0 1 EVALUATE_BUFFER END INNER_PATCH ~%s%~ BEGIN END\n"
           "INNER_PATCH_FILE ~OLD.BCS~ BEGIN READ_ASCII 0 h (2) END PATCH_VERBOSE\n"
           "REPLACE_EVALUATE ~R\\([0-9]\\)~ BEGIN SET n = MATCH1 * 2 END ~R%n%~ PATCH_WARN ~w~",
           buffer}),
      nul({"DEFINE_ARRAY cols BEGIN A B END DEFINE_ASSOCIATIVE_ARRAY at BEGIN R1, 1 => 7 R2, 2 => ~%x%~ END\n"
           "PHP_EACH at AS row => v BEGIN SET_2DA_ENTRY (row_1 - 1) 1 3 ~%v%~ END\n"
           "PHP_EACH cols AS i => c BEGIN REPLACE_TEXTUALLY ~%c%~ ~$cols(%i%)~ END CLEAR_ARRAY at\n"
           "SPRINT s $cols(0) SET $cols(~2~) = 3 PHP_EACH at AS k => v BEGIN PATCH_FAIL ~cleared~ END\n"
           "LPF no_such_function INT_VAR a = 1 STR_VAR b = ~b~ RET c RET_ARRAY d END LPM no_such_macro",
           buffer}),
      // The smith's price list: rows counted, each read and its price written.
      nul({"COUNT_2DA_ROWS 3 rows FOR (row = 0; row < rows; row += 1) BEGIN READ_2DA_ENTRY row 1 3 item\n"
           "INNER_PATCH ~%item%~ BEGIN READ_ASCII 2 price (1) END PATCH_IF price = 0 BEGIN PATCH_WARN ~%item%~ END\n"
           "SET_2DA_ENTRY row 2 3 ~%price%~ END",
           "2DA V1.0\r\n0\r\n        ITEM     PRICE\r\nSWORD   SW1H01   0\r\nGREAT   SW2H01   0\r\n"})};
}

Seeds regex_seeds() {
  // The first byte chooses case folding and is removed before the target splits at NULs, so a
  // leading NUL there is not a separator. The last pattern needs its length of 13 spelled out, as
  // a plain literal would end at that NUL; on its empty subject it matches nothing but the empty
  // text. In the first seed, \1 stands for the b's, so "xabbbc abc" becomes "x[bbb] [b]".
  return {nul({"\1a\\(b*\\)c", "xabbbc abc", "[\\1]"}),
          nul({std::string(1, '\0') + "^[A-Z_]+\\.\\(ITM\\|SPL\\)$", "SW1H01.ITM\nfoo.spl", "\\0\\\\"}),
          nul({"\1\\bword\\b.\\{2,3\\}", "a word then words", "x"}), nul({std::string("\0[[:alpha:]]*", 13), "", ""})};
}

Seeds glob_seeds() {
  // The patterns fit the small tree the target creates: sub\*\? uses backslashes as separators and
  // can reach sub/deep/e. None contains "..", which would make the target stop before it expands
  // the pattern. Several differ in case from the name or file they are meant for.
  return {nul({"*.txt", "a.TXT"}), nul({"**/*.bcs", "d.bcs"}), nul({"sub\\*\\?", "e"}),
          nul({"Other/**/g.DLG", "g.dlg"})};
}

Seeds diff_seeds() {
  // The second text changes line two and adds a last line without a newline, so diffs between the
  // two must also record the missing line end.
  std::string a = "one\ntwo\nthree\nfour\nfive\nsix\n";
  std::string b = "one\n2\nthree\nfour\nfive\nsix\nseven";
  // The pair is used in both directions, with 3 and with 1 lines of context. The third diff is
  // written by hand and doesn't lead to the empty new text beside it; the target makes its own
  // diff between the texts, so the parts need not agree.
  return {nul({a, b, Xdiff::create(a, b, 3)}), nul({b, a, Xdiff::create(b, a, 1)}),
          nul({a, "", "@@ -1,2 +1 @@\n-one\n-two\n+x\n\\ No newline at end of file\n"})};
}

// ---- dictionaries

std::string quoted(const std::string& word) {
  // Builds one entry in libFuzzer's dictionary syntax. A line feed comes out as the four
  // characters \x0A, so no word can break its line.
  std::string out = "\"";
  // Read as unsigned, so a byte such as 0xFF compares as 255 and prints as two hex digits.
  for (unsigned char c : word) {
    // These two are printable, but they would end the entry or begin an escape, so they get a
    // backslash before the range check lets them through unchanged.
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 32 || c > 126) {
      // Room for the backslash, the x, two digits and the terminating zero.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::vector<std::string> dlexer_words() {
  std::vector<std::string> words;
  // Both keyword tables are read from the lexer, so a new keyword reaches the dictionary without a
  // change here. The symbols below are listed by hand and do need one.
  for (const auto& [spelling, tok] : Dlexer::keywords()) words.emplace_back(spelling);
  for (const auto& [spelling, tok] : Dlexer::tp2_keywords()) words.emplace_back(spelling);
  for (const char* s : {"~",  "\"", "~~~~~", "@",  "@-", "#",  "!",  "[",  "]",  "//", "/*", "*/", "%",  "_",
                        "=",  "==", ">",     ">=", "<",  "<=", "(",  ")",  "?",  ":",  "+",  "-",  "*",  "/",
                        "\n", "0x", ";",     ",",  "$",  "=>", "!=", "**", "+=", "-=", "*=", "/=", "&&", "||"})
    words.emplace_back(s);
  return words;
}

// The names of an IDS table's lines, the words after the number up to "(".
std::vector<std::string> ids_names(const std::string& table) {
  std::vector<std::string> names;
  std::istringstream in(Fixture::ids_text(table));
  std::string line;
  // The first line is read and dropped, as it is taken for the table's header; a table without one
  // would lose its first name.
  std::getline(in, line);
  while (std::getline(in, line)) {
    // The number ends at the first space. A line without a space has no name and is passed over,
    // which includes blank lines.
    std::size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    std::string name = line.substr(space + 1);
    // Cuts off the parameter list and the carriage return that getline leaves on a CR LF line.
    // From "16 Name(I:A*)\r" this keeps "Name"; when neither character occurs, the whole rest is
    // kept.
    name = name.substr(0, name.find_first_of("(\r"));
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

std::vector<std::string> baf_words() {
  std::vector<std::string> words = {
      "IF", "THEN", "END", "RESPONSE", "#",  "ANYONE", "ActionOverride", "!", "OR(", "(", ")", ",", "[", "]",
      ".",  "\"",   "~",   "//",       "/*", "*/",     "Myself",         "\n"};
  // The BAF target compiles against the fixture tables, so names taken from them resolve there,
  // while invented names would mostly lead to early failures.
  for (const char* t : {"ACTION", "TRIGGER", "OBJECT", "EA", "GENERAL", "RACE", "CLASS", "SPECIFIC", "GENDER"})
    for (std::string& n : ids_names(t)) words.push_back(std::move(n));
  return words;
}

std::vector<std::string> bcs_words() {
  // The markers include their line feed, so that a mutation inserts a complete line.
  return {"SC\n", "CR\n", "CO\n", "TR\n", "RS\n", "RE\n", "AC\n", "OB\n", "\"\"", " "};
}

std::vector<std::string> ids_words() {
  // Fragments of a table's header, numbers and parameter lists; CR LF is a single word, so both
  // characters are inserted together.
  return {"IDS", "V1.0", "\r\n", "0x", "(", ")", "*", ":", "O:", "I:", "S:", "P:", "A:", " ", "-"};
}

std::vector<std::string> regex_words() {
  // In this dialect, groups, alternatives and counts are written with a backslash, hence \( and
  // not a bare parenthesis. Each pair of backslashes here is a single one in the word, which
  // quoted() doubles again for the file.
  return {"\\(", "\\)", "\\|", "\\{", "\\}", "\\{1,2\\}",   "*",           "+",           "?",   ".",
          "^",   "$",   "[",   "]",   "[^",  "[[:alpha:]]", "[[:digit:]]", "[[:space:]]", "\\b", "\\B",
          "\\w", "\\W", "\\<", "\\>", "\\`", "\\'",         "\\1",         "\\9",         "\\0", "\\\\"};
}

std::vector<std::string> binary_words() {
  // File signatures keep their padding spaces, as they are eight bytes long. The word of NULs
  // needs its explicit length, since it would otherwise be an empty string.
  return {"KEY V1  ",
          "BIFFV1  ",
          "BIFCV1.0",
          "BIFCV1.0",
          "TLK V1  ",
          "DLG V1.0",
          "ITM V1  ",
          "SPL V1  ",
          "EFF V2.0",
          std::string("\xFF\xFF", 2),
          std::string("\xFF\xFF\xFF\x7F", 4),
          std::string("\0\0\0\0", 4),
          std::string("\x78\x9C", 2)};
}

void write(const std::string& path, const std::string& bytes) {
  // Replaces a file of the same name, so the program can be run again over an existing corpus.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream in its error state and the write then does nothing, so this
  // one check covers both.
  if (!out) throw std::runtime_error("cannot write " + path);
}

void write_dict(const std::string& path, const std::vector<std::string>& words) {
  // The set drops words that occur in more than one source, such as a name found in two IDS
  // tables, and sorts them, so equal input gives an equal file.
  std::set<std::string> unique(words.begin(), words.end());
  std::string text;
  for (const std::string& w : unique) text += quoted(w) + "\n";
  write(path, text);
}

}  // namespace

// Collects the seeds in memory first and writes them afterwards. Exit code 2 means wrong
// arguments, 1 a file that couldn't be read or written.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fuzz_seeds OUT_FOLDER EXAMPLES_FOLDER\n");
    return 2;
  }
  std::string out = argv[1], examples = argv[2];
  try {
    // All examples are read before the output folder is made, so a missing example stops the run
    // with nothing written.
    std::string guard = read(examples + "/dialogue-mod/guard.d"), priest = read(examples + "/dialogue-mod/priest.d"),
                priest_tra = read(examples + "/dialogue-mod/priest.tra"), greet = read(examples + "/scripts/greet.baf");
    // The library mod: its TP2 file, its library (as a component's actions),
    // its dialogue before substitution and a translation.
    std::string smithy = examples + "/library-mod/smithy";
    // The library holds bare actions, which aren't a TP2 file by themselves; the header and the
    // BEGIN line put in front make them the actions of a component.
    std::string smithy_tp2 = read(smithy + "/setup-smithy.tp2"),
                smithy_lib = "BACKUP ~b~ AUTHOR ~a~\nBEGIN ~library~\n" + read(smithy + "/lib/smithy.tph"),
                smith_d = read(smithy + "/dlg/smith.d"), smith_tra = read(smithy + "/tra/english/smith.tra"),
                smithy_tra = read(smithy + "/tra/german/setup.tra");
    // The key is the name of the target's corpus folder. Seeds for "d" that use translations put
    // the translation file before a NUL, as that target expects; those without a NUL are D source
    // alone.
    std::map<std::string, Seeds> seeds = {
        {"key", key_seeds()},
        {"biff", biff_seeds()},
        {"bifc", bifc_seeds()},
        {"tlk", tlk_seeds()},
        {"dlg", dlg_seeds()},
        {"effects", effect_seeds()},
        {"text_decoder", decoder_seeds()},
        {"ids", ids_seeds()},
        {"bcs", bcs_seeds()},
        {"baf", {baf_text, greet, "IF\nTrue()\nTHEN\nRESPONSE #100\nNoAction()\nEND\n"}},
        {"d",
         {d_text, nul({priest_tra, priest + guard}), "BEGIN ~EMPTY~\n", nul({d_later_tra, d_later_text}),
          nul({smith_tra, smith_d})}},
        {"tra",
         {tra_text, priest_tra, "@-5 = ~~~~~a ~b~ c~~~~~ [S]\n@-6 = @-5\n@7 = @-6 @8 = %v% _w EVAL\n", smithy_tra}},
        {"tp2", {tp2_text, tp2_later_text, "BACKUP ~b~ AUTHOR ~a~\n", tp2_flags_text, smithy_tp2, smithy_lib}},
        {"install_log", {log_text}},
        {"patch", patch_seeds()},
        {"regex", regex_seeds()},
        {"glob", glob_seeds()},
        {"diff", diff_seeds()},
    };
    ::mkdir(out.c_str(), 0777);
    for (const auto& [target, list] : seeds) {
      // The result of mkdir isn't looked at, since the folder may exist from an earlier run. If it
      // really couldn't be made, the first write into it throws.
      std::string folder = out + "/" + target;
      ::mkdir(folder.c_str(), 0777);
      // Files are named by their position, so inserting a seed in the middle of a list renames
      // those after it. Files left from a longer list are not removed.
      for (std::size_t i = 0; i < list.size(); ++i) write(folder + "/seed" + std::to_string(i), list[i]);
    }
    // The dictionaries lie beside the target folders and not in them, so replaying a target's
    // folder doesn't take them for inputs.
    write_dict(out + "/tarko_languages.dict", dlexer_words());
    write_dict(out + "/baf.dict", baf_words());
    write_dict(out + "/bcs.dict", bcs_words());
    write_dict(out + "/ids.dict", ids_words());
    write_dict(out + "/regex.dict", regex_words());
    write_dict(out + "/binary.dict", binary_words());
  } catch (const std::exception& e) {
    // Reports the failed path from read or write. Files written before the failure stay in place.
    std::fprintf(stderr, "fuzz_seeds: %s\n", e.what());
    return 1;
  }
  return 0;
}
