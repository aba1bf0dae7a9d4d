// COMPILE of dialogue and script sources, and EXTEND_TOP / EXTEND_BOTTOM of
// the game's scripts.
#include "install/tp_action_common.h"

#include "base/error.h"
#include "base/files.h"
#include "base/format.h"
#include "base/output.h"
#include "game/load.h"
#include "install/tp_patch.h"
#include "install/var.h"
#include "script/bcs.h"
#include "strings/dc.h"

namespace Tp {

namespace {

// One source: its own translations (AUTO_TRA folders) in a table of its own,
// then a BAF file compiles into override, anything else is queued as D.
void compile_source(context& ctx, const std::string& file, bool evaluate) {
  // Sits on top of the USING tables and goes when this source is done, so one file's AUTO_TRA
  // strings do not reach the next.
  translation_scope own_translations;
  // For "dlg/foo.d" the stem is "foo", so each AUTO_TRA folder is asked for foo.TRA.
  std::string stem = Util::split_name_ext(Util::base_name(file)).first;
  for (const tp_flag& flag : ctx.record.flags)
    if (const auto* a = std::get_if<Auto_Tra>(&flag))
      ctx.driver.load_translation_file(Var::substitute_vars(language_path(ctx, a->pattern)) + "/" + stem + ".TRA");
  parse_game_scope resolving(ctx.game);
  bool script = Util::upper(Util::split_name_ext(Util::base_name(file)).second) == "BAF";
  if (evaluate) {
    // Variables are replaced in the whole text before it is parsed. Without evaluation the driver
    // is given only the file name.
    std::string text = Var::substitute_vars(Util::read_whole_file(file));
    if (script)
      ctx.driver.compile_script_text(file, text);
    else
      ctx.driver.queue_dialogue_text(file, text);
  } else if (script) {
    ctx.driver.compile_script(file);
  } else {
    ctx.driver.queue_dialogue_source(file);
  }
}

}  // namespace

void run_compile(context& ctx, const Compile& action) {
  Util::to_console_and_log("Compiling %d dialogues/scripts ...\n", action.files.size());
  // Lives to the end of the function, so the USING tables are still in place when build_dialogues
  // runs; the tables of the single sources are gone by then.
  translation_scope using_translations;
  load_using_files(ctx, action.using_files);
  for (const std::string& written : action.files) {
    std::string file = Var::substitute_vars(written);
    if (!Util::names_a_directory(file)) {
      compile_source(ctx, file, action.evaluate_buffer);
      continue;
    }
    // Only the folder's own files are taken; folders inside it are not entered.
    for (const std::string& entry : plain_files_of(file))
      compile_source(ctx, file + "/" + entry, action.evaluate_buffer);
  }
  Util::to_console_and_log("Processing %d dialogues/scripts ...\n", action.files.size());
  // Runs once, after the loop has queued the D sources of every entry.
  ctx.driver.build_dialogues("override");
}

template <bool Top>
void run_extend(context& ctx, const Extend<Top>& written) {
  Util::to_console_and_log("Extending game scripts ...\n");
  // The action is const, so the substituted names go into a copy, which the rest of the function
  // uses.
  Extend<Top> action = written;
  action.existing = Var::substitute_vars(written.existing);
  action.source_file = Var::substitute_vars(written.source_file);
  std::vector<std::string> targets;
  if (action.regexp) targets = matching_resources(ctx.game, action.existing);
  // Covers both a plain name and a pattern without matches: the text as written, after
  // substitution, becomes the single target.
  if (targets.empty()) targets.push_back(action.existing);

  translation_scope using_translations;
  load_using_files(ctx, action.using_files);

  // The source is read, patched and parsed once, and every target gets the same blocks. A failure
  // in any of these steps comes before the first target is written.
  std::string source = Util::read_whole_file(action.source_file);
  read_patches(source, action.patches);
  try {
    apply_patches(patches_of(ctx), source, action.patches);
  } catch (...) {
    Util::to_console_and_log("ERROR: [%s] -> [%s] Patching Failed (EXTEND_TOP/BOTTOM)\n", action.existing,
                             action.source_file);
    throw;
  }
  Bcs::script added;
  {
    // The inner block ends the scope right after the source is parsed; the targets are read
    // without it.
    parse_game_scope resolving(ctx.game);
    added = ctx.driver.read_script_text(action.source_file, source);
  }

  for (const std::string& target : targets) {
    Bcs::script existing = ctx.driver.read_script_text(target, load_named_resource(ctx, target));
    // With existing blocks A, B and added block X, EXTEND_TOP gives X, A, B and EXTEND_BOTTOM
    // gives A, B, X.
    Bcs::script joined = Top ? added : existing;
    const Bcs::script& rest = Top ? existing : added;
    joined.insert(joined.end(), rest.begin(), rest.end());
    Util::StringOut bcs;
    Bcs::save_bcs(ctx.game, bcs, joined);
    // Each target is written before the next is read, so a failure on a later one comes after
    // earlier ones were handed to write_result.
    write_result("override/" + target, bcs.contents(), true);
    Util::to_log_or_console("Extended script [%s] with [%s]\n", target, action.source_file);
  }
}

// The header only declares the template, so both forms are instantiated here for callers in other
// source files to link against.
template void run_extend<true>(context&, const Extend<true>&);
template void run_extend<false>(context&, const Extend<false>&);

}  // namespace Tp
