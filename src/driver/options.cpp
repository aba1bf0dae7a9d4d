// The option table and the sorting of file names into work lists.
#include "driver/main.h"

#include <algorithm>

#include "base/backup.h"
#include "base/files.h"
#include "base/format.h"
#include "base/output.h"
#include "base/output_file.h"
#include "dialog/dlg.h"
#include "driver/program.h"
#include "game/load.h"
#include "install/var.h"

namespace Main {

// Holds the state of the run and fills it from the command line. Option callbacks built by
// option_table write into this_run, Load::state and a few settings of other modules, while
// handle_file_name sorts plain words by extension into the same lists and slots, so an option and
// a file word can feed one job. The text output functions keep each opened file in this_run until
// commit_text_output replaces the targets. Since callbacks write through references, pointers and
// the global name, this_run must stay one object at one address; reset assigns into it and keeps
// that true.
Run this_run;

namespace {


// Turns the command-line order round: adding A, then B, then C leaves C, B, A. The jobs that use
// these lists expect that order, so changing a call to push_back changes the order of their work.
template <class T>
void push_front(std::vector<T>& v, T x) {
  // x is this function's own copy, so moving from it leaves the caller's string or pair intact,
  // even if that was an element of v.
  v.insert(v.begin(), std::move(x));
}

// For options that hold one value: a repeated option replaces the earlier value. An empty slot
// afterwards means the option was not given. The callback keeps a reference to the slot, so the
// slot has to outlive the table.
auto to(std::optional<std::string>& slot) {
  return [&slot](const std::string& x) { slot = x; };
}
// The cumulative form for lists kept last first; like the slot in to, the list is held by
// reference and has to outlive the callback.
auto front_of(std::vector<std::string>& list) {
  return [&list](const std::string& x) { push_front(list, x); };
}
// The cumulative form for lists kept in the order given. Choosing between this and front_of
// decides the order in which a job sees its words.
auto end_of(std::vector<std::string>& list) {
  return [&list](const std::string& x) { list.push_back(x); };
}

}  // namespace

// Looks the stream up on each call, so text written before a --textout option is handled goes to
// standard output and later text goes to the file.
Util::Out& text_out() { return this_run.text_stream ? *this_run.text_stream : Util::standard_output(); }

// Given --textout a and then --textapp b, text goes to b from then on, yet a stays in the list and
// is committed too.
void set_text_out(std::unique_ptr<Util::Output_file> out) {
  // The plain pointer has to be taken before the move empties out. It stays good when text_streams
  // grows, because the vector then moves the owning pointers and not the files they own.
  this_run.text_stream = out.get();
  this_run.text_streams.push_back(std::move(out));
}

// Commits every stream in the list, not just the current one. Until this runs the targets are not
// replaced, so a run that ends early must not reach it.
void commit_text_output() {
  Util::standard_output().flush();
  for (auto& stream : this_run.text_streams) stream->commit();
}

namespace {

// The two text options differ only in append: with it the file's present contents are kept and new
// text follows them, without it the file starts empty.
std::unique_ptr<Util::Output_file> text_file(const std::string& name, bool append) {
  Util::Write_options o;
  o.text_mode = true;
  o.keep_contents = append;
  return std::make_unique<Util::Output_file>(name, o);
}

}  // namespace

// Gives just the heading of the help text, ending with the title of the first group of options.
// The option lines come from the table, which is why Arg::usage takes both.
std::string usage_message() {
  return Util::format(
      "\t\tTarko (version %s: \"%s\")\n\nusage: Tarko [options] BAF,BCS,D,DLG,TRA,TP,TP2-files\n\nGeneral Input "
      "Options:\n",
      Util::version, Util::version_nickname);
}

// Each call builds a fresh table, but the callbacks of all of them write to the same run. Building
// it changes no setting; values change when an entry's callback is run.
std::vector<Arg::Entry> option_table() {
  using namespace Arg;
  // Lambdas below that capture s by reference refer to the settings object it is bound to, not to
  // this local name, so they stay usable after the function returns.
  Settings& s = this_run.settings;
  // The callback for entries that exist just to print a group title in the help text.
  auto nothing = [] {};
  // The order of entries is the order of the help text. Some group titles hang on the end of the
  // previous entry's help, as "General Output Options" does on --uninstall, so an option added
  // after such an entry shows up under the next title. Flags carry the address of their bool:
  // set_flag is used for those that start false, clear_flag for those that start true, such as
  // --noheader with d_header.
  return {
      string_arg("--game", front_of(Load::state.game_paths), "X\tset main game directory to X"),
      set_flag("--nogame", &s.nogame, "\tdo not load any default game files"),
      string_arg("--search", end_of(Load::state.search_path_list), "X\tlook in X for input files (cumulative)"),
      string_arg("--tlkin", to(Load::state.override_dialog_tlk), "X\tuse X as DIALOG.TLK"),
      string_arg("--ftlkin", to(Load::state.override_dialogf_tlk), "X\tuse X as DIALOGF.TLK"),
      string_arg("--tlkmerge", end_of(s.tlkmerge), "X\tmerge X into loaded DIALOG.TLK"),
      set_flag("--yes", &s.answer_yes, "\tanswer all TP2 questions with 'Yes'"),
      set_flag("--uninstall", &s.answer_uninstall,
               std::string("\tanswer all TP2 questions with 'Uninstall'") + "\n\nGeneral Output Options:\n"),
      string_arg(
          "--out", [&](const std::string& x) { s.output_dir = x; }, "X\temit all output files in directory X"),
      string_arg(
          "--backup", [](const std::string& x) { Util::backup_state.copy_folder = x; },
          "X\tbackup files to directory X before overwriting"),
      string_arg("--tlkout", to(s.tlkout), "X\temit X as new DIALOG.TLK"),
      string_arg("--ftlkout", to(s.ftlkout), "X\temit X as new DIALOGF.TLK\n\nD Options:\n"),
      string_arg("--transin", end_of(this_run.tra_files), "X\tuse translation file X (cumulative)"),
      set_flag("--testtrans", &s.testtrans, "\ttest all translations files"),
      clear_flag("--noheader", &s.d_header, "\tdo not emit .D header comments"),
      clear_flag("--nofrom", &Dlg::links.record_from, "\tdo not emit .D \"// from:\" comments"),
      clear_flag("--nocom", &s.comments, "\tdo not emit ANY .D / .BAF comments"),
      set_flag("--text", &s.emit_text, "\temit string text with refs in comments"),
      string_arg("--dout", end_of(s.dout), "X\tname of output .D file to emit (cumulative)"),
      string_arg("--traify", to(s.traify), "X\tconvert .D file X to use TRAs (use with --dout)"),
      int_arg(
          "--traify#", [&](long long x) { s.traify_num = x; }, "X\tstart --traify .TRA file at @X"),
      int_arg(
          "--extract-kits", [&](long long x) { s.extract_kits = x; }, "X\textract all kits starting with kit #X"),
      string_arg("--forceify", to(s.forceify), "X\tconvert .D file X to use forced strrefs (use with --dout)"),
      set_flag("--transref", &s.emit_transref, "\temit string reference numbers in TRA files"),
      set_flag("--trans", &s.trans, "\temit coupled .D and .TRA files\n\nTLK String Options:\n"),
      set_flag("--traify-tlk", &s.traify_tlk,
               "\temit a .TRA file for the given .TLK file (see --textout, --min, --strfind)"),
      string_arg("--make-tlk", front_of(s.make_tlk), "X\tmake a .TLK file from .TRA file X (cumulative, see --tlkout)"),
      int_arg(
          "--string", [&](long long x) { push_front(s.strings, x); }, "X\tdisplay string reference #X (cumulative)"),
      string_arg("--strfind", front_of(s.strfind), "X\tdisplay strings that contain X (cumulative, regexp allowed)"),
      string_arg("--strapp", front_of(s.strapp), "X\tappend string X to DIALOG.TLK (cumulative)\n\nBIFF Options:\n"),
      string_arg(
          "--textout", [](const std::string& x) { set_text_out(text_file(x, false)); }, "X\tput text output in file X"),
      string_arg(
          "--textapp", [](const std::string& x) { set_text_out(text_file(x, true)); },
          "X\tappend text output to end of file X"),
      set_flag("--list-biffs", &s.list_biffs, "\tenumerate all BIFF files in CHITIN.KEY"),
      set_flag("--list-files", &s.list_files, "\tenumerate all resource files in CHITIN.KEY"),
      string_arg(
          "--biff", [&](const std::string& x) { push_front(s.biffs, Util::upper(x)); },
          "X\tenumerate contents of BIFF file X (cumulative)"),
      string_arg("--biff-type", front_of(s.biff_types),
                 "X\texamine all BIFF resources of extension X ... (cumulative)"),
      string_arg("--biff-str", front_of(s.biff_strs),
                 "X\t... and list those containing X (cumulative, regexp allowed)"),
      int_arg(
          "--biff-name", [](long long x) { Load::state.biff_name_offset = x; },
          "X\tassume matching items have a strref name at offset X"),
      string_arg("--biff-get", front_of(s.biff_gets),
                 "X\textract resource X from game BIFFs (cumulative, regexp allowed)"),
      rest_args("--biff-get-rest", front_of(s.biff_gets),
                "X, Y, ...\textract resources X, Y, ... from game BIFFs (regexp allowed)"),
      string_arg("--make-biff", to(s.make_biff), "X\tmake data\\X.bif from all files in folder X, update CHITIN.KEY"),
      action("", nothing, "\nARE/ITM/SPL/CRE Options:\n"),
      string_arg("--automate", front_of(s.automate), "X\tautomatically make a TP2 file for ARE/ITM/SPL/CRE files in X"),
      int_arg(
          "--automate-min", [&](long long x) { s.automate_min = x; },
          "X\tminimum strref # for --automate (default is SoA)"),
      string_arg("--list-eff", front_of(this_run.effect_files), "X\tlist effects in resource X"),
      action("", nothing, "\nComparison Options:\n"),
      string_arg("--cmp-from", to(s.cmp_from), "X\temit WRITE_BYTEs to turn this file ..."),
      string_arg("--cmp-to", to(s.cmp_to), "X\t... into this one"),
      string_arg("--dcmp-from", to(s.dcmp_from), "X\temit REPLACEs to turn this DLG file ..."),
      string_arg("--dcmp-to", to(s.dcmp_to), "X\t... into this one"),
      string_arg("--tcmp-from", to(s.tcmp_from), "X\tcompare this TRA file (or directory of TRA files)..."),
      string_arg("--tcmp-to", to(s.tcmp_to), "X\t... with this one (or this directory)"),
      string_arg("--bcmp-from", to(s.bcmp_from), "X\temit APPLY_BCS_PATCH to turn this BCS file..."),
      string_arg("--bcmp-to", to(s.bcmp_to), "X\t... into this one"),
      string_arg("--bcmp-orig", to(s.bcmp_orig), "X\toriginal file to apply ..."),
      string_arg("--bcmp-patch", to(s.bcmp_patch), "X\t... this patch to"),
      string_arg("--tlkcmp-from", to(s.tlkcmp_from), "X\temit STRING_SETs to convert this TLK file ..."),
      string_arg("--tlkcmp-to", to(s.tlkcmp_to), "X\t... into this one"),
      int_arg(
          "--min", [&](long long x) { s.min = x; }, "X\tlower range for some commands (like --tlkcmp)"),
      int_arg(
          "--max", [&](long long x) { s.max = x; }, "X\tupper range for some commands (like --string)"),
      action("", nothing, "\nLog Options:\n"),
      string_arg("--log", end_of(this_run.logs), "X\tlog output and details to X"),
      action(
          "--autolog", [] { this_run.logs.push_back("TSETUP.DEBUG"); }, "\tlog output and details to TSETUP.DEBUG"),
      set_flag("--debug-assign", &Var::state.debug_assign, "\tPrint out all values assigned to TP2 variables"),
      action("", nothing, "\nHelp Options:\n"),
  };
}

// The lambdas capture nothing, which lets them convert to the plain function pointer in File_kind;
// they reach the run through the global this_run.
const std::vector<File_kind>& file_kinds() {
  // Built on the first call and shared after that. Each extension stands in one kind only, so the
  // order of kinds does not affect sorting. Where a word joins its list matters: effect words go
  // to the end but --list-eff goes to the front, so a.itm, then --list-eff b, then c.itm gives b,
  // a.itm, c.itm. A TLK word fills the same slot as --tlkin, and the later of the two wins.
  static const std::vector<File_kind> kinds = {
      {{"BAF"},
       "script source, compiled into a BCS file in the output folder",
       [](const std::string& word, const std::string&) { this_run.baf_files.push_back(word); }},
      {{"BCS", "BS"},
       "compiled script (the file, or else the game's resource), decompiled into a BAF file",
       [](const std::string& word, const std::string&) { this_run.bcs_files.push_back(word); }},
      {{"D"},
       "dialogue source; all D files are compiled together into DLG files in the output folder",
       [](const std::string& word, const std::string&) { push_front(this_run.d_files, word); }},
      {{"DLG"},
       "the game's dialogue of that name, decompiled into a D file",
       [](const std::string&, const std::string& base) {
         // Drops the typed word and keeps the upper-case base name, since a dialogue is looked up
         // as a game resource: foo.dlg becomes the pair FOO and DLG.
         push_front(this_run.dlg_resources, std::make_pair(base, std::string("DLG")));
       }},
      {{"EFF", "ITM", "SPL"},
       "effect, item or spell whose effects are listed, as with --list-eff",
       [](const std::string& word, const std::string&) { this_run.effect_files.push_back(word); }},
      {{"TLK"},
       "the string table to read, as with --tlkin",
       [](const std::string& word, const std::string&) { Load::state.override_dialog_tlk = word; }},
      {{"TP", "TP2"},
       "a mod's installer script, whose components are offered for installation",
       [](const std::string& word, const std::string&) { this_run.tp2_files.push_back(word); }},
      {{"TRA"},
       "translation file whose texts the D files refer to, as with --transin",
       [](const std::string& word, const std::string&) { this_run.tra_files.push_back(word); }},
  };
  return kinds;
}

void handle_file_name(const std::string& word, const std::vector<Arg::Entry>& table, const std::string& usage) {
  // Upper case is used for matching, so foo.Baf and FOO.BAF are the same kind.
  auto [base, ext] = Util::split_name_ext(Util::upper(word));
  for (const File_kind& kind : file_kinds())
    if (std::find(kind.extensions.begin(), kind.extensions.end(), ext) != kind.extensions.end()) {
      // Passes the word as typed, keeping its letter case for opening the file; base is the
      // upper-case form.
      kind.add(word, base);
      return;
    }
  // Reached when no kind has the extension, which includes a word without one.
  Util::to_console_and_log("Unknown argument: [%s]\n\n", word);
  Arg::usage(table, usage);
  // Leaves by exception with exit code 1, so no later word is handled after an unknown one.
  throw Arg::Exit{1};
}

}  // namespace Main
