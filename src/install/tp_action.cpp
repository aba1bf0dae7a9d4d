// The action interpreter: one function per action, the families of the
// bigger ones in files of their own.
#include "install/tp_action.h"

#include <algorithm>

#include "base/arch_files.h"
#include "base/arch_process.h"
#include "base/backup.h"
#include "base/error.h"
#include "base/files.h"
#include "base/format.h"
#include "base/int_text.h"
#include "base/output.h"
#include "base/parse_file.h"
#include "game/load.h"
#include "game/tlk.h"
#include "install/dparser_tp.h"
#include "install/tp_action_common.h"
#include "install/tp_array.h"
#include "install/tp_function.h"
#include "install/tp_log.h"
#include "install/tp_value.h"
#include "install/var.h"
#include "strings/dc.h"

namespace Tp {

namespace {

// Carries out the actions of a component one at a time. process_action picks the handler by
// visiting the action's node with dispatcher, and the handler either does the work here or hands
// it to a function of a larger family, such as run_copy. Handlers that hold further actions, such
// as run_action_if and run_include, call process_action again, so ctx.action_depth tells an
// outermost action from a nested one. Errors raised here travel as Util::Failure exceptions
// through these nested calls, and the scopes in process_action undo their changes on the way out.
void run_mkdir(const Mkdir& action) {
  Util::to_console_and_log("Creating %d directories\n", action.directories.size());
  // A folder that exists already is fine.
  for (const std::string& d : action.directories) Arch::make_directory(Var::substitute_vars(d), 0777);
}

void run_require_file(context& ctx, const Require_File& action) {
  Util::to_console_and_log("Checking for required files ...\n");
  std::string file = Var::substitute_vars(action.file);
  long long size = Util::file_length(file);
  // An empty file counts as missing: 1 byte passes, while 0 bytes falls through to the failure
  // below.
  if (size > 0) {
    Util::to_log_or_console("[%s] %d bytes", file, size);
    return;
  }
  Util::to_console_and_log("[%s] not found\n", file);
  Util::to_console_and_log("\n%s\n", display(ctx, action.message));
  // The exception carries just the file name, because the author's message has already been
  // printed.
  throw Util::Failure(file);
}

void run_forbid_file(context& ctx, const Forbid_File& action) {
  Util::to_console_and_log("Checking for forbidden files ...\n");
  std::string file = Var::substitute_vars(action.file);
  long long size = Util::file_length(file);
  // This mirrors run_require_file, so an empty file passes as absent and the action fails from 1
  // byte up.
  if (size <= 0) {
    Util::to_log_or_console("[%s] not found (as desired)\n", file);
    return;
  }
  Util::to_console_and_log("[%s] found: %d bytes\n", file, size);
  Util::to_console_and_log("\n%s\n", display(ctx, action.message));
  throw Util::Failure(file);
}

// The command at the front of the commands run at the end, once.
void add_exit_command(const std::string& command) {
  // The command is expanded before the search below, so two commands written differently that
  // expand to the same text are kept once.
  std::string c = Arch::view_command(Var::substitute_vars(command));
  std::vector<std::string>& commands = Util::backup_state.exit_commands;
  // Inserting at the front reverses the order: adding A and then B leaves B, A. Adding A again
  // changes nothing, not even its place.
  if (std::find(commands.begin(), commands.end(), c) == commands.end()) commands.insert(commands.begin(), c);
}

// The entries STRING_SET changes: the number, or every entry holding the text,
// the most recently added first.
std::vector<long long> string_set_targets(context& ctx, const std::string& target) {
  // A target that parses as a number is taken as an entry number and never searched as text, so an
  // entry whose whole text is a number has to be named by its index.
  if (std::optional<long long> n = Util::int_of_string(target)) return {*n};
  std::vector<long long> refs;
  for (int ref : Load::text_index(ctx.game).find(target)) {
    // Only entries that still hold the text.
    auto r = static_cast<std::size_t>(ref);
    // The bounds test must come first because it guards the lookup after it. A negative reference
    // has become a huge unsigned value by the cast and fails here too.
    if (r < ctx.game.dialog.size() && ctx.game.dialog[r].text == target) refs.push_back(ref);
  }
  // Finding no entry is a failure, so the caller always gets at least one number.
  if (refs.empty()) {
    Util::to_console_and_log("ERROR: Cannot find string [%s]\n", target);
    throw Util::Failure("ERROR: STRING_SET");
  }
  return refs;
}

void run_string_set(context& ctx, const String_Set& action) {
  // All targets are collected before the first entry changes, so the search never runs over
  // strings this action has already altered.
  std::vector<long long> refs = string_set_targets(ctx, Var::substitute_vars(action.target));
  Dlg::tlk_string text = Dc::follow_translations(action.text);
  // Only a string with text of its own can be stored. A result of another kind is refused here,
  // before any entry is touched.
  const auto* literal = std::get_if<Dlg::Local_string>(&text);
  if (!literal) throw Util::Failure("SET_STRING does not allow #strrefs");
  auto [male, female] = Tlk::make_tlk_strings(literal->entry);
  for (long long r : refs) {
    Util::to_console_and_log("Changing string #%d\n", r);
    Load::set_string(ctx.game, r, male, female);
  }
}

void run_fail(context& ctx, const Fail& action) {
  // Variables are substituted after display has produced the text, so a translated message may
  // contain variables too. The same final text is printed and carried by the exception.
  std::string text = Var::substitute_vars(display(ctx, action.text));
  Util::to_console_and_log("FAILURE:\n%s\n", text);
  throw Util::Failure(text);
}

void run_print(context& ctx, const Print& action) {
  announce(Util::format("\n%s\n", Var::substitute(display(ctx, action.text))));
}

void run_warn(context& ctx, const Warn& action) {
  announce(Util::format("\nWARNING: %s\n", Var::substitute_vars(display(ctx, action.text))));
  state.warned = true;
}

void run_action_if(context& ctx, const Action_If& action) {
  // The condition is evaluated once, so actions in the chosen branch may change the variables it
  // used without affecting the choice. An empty branch does nothing.
  bool holds = eval_condition(ctx, action.condition);
  Util::to_log_or_console("IF evaluates to %b\n", holds);
  for (const tp_action& a : holds ? action.then_actions : action.else_actions) process_action(ctx, a);
}

void run_outer_set(context& ctx, const Outer_Set& action) {
  assign_number(action.target, action.op, action.value, {&ctx.game});
}

void run_outer_sprint(context& ctx, const Outer_Sprint& action) {
  assign(action.target, str_value_text(action.value, {&ctx.game}));
}

void run_uninstall(context& ctx, const Uninstall& action) {
  std::string file = Var::substitute_vars(action.file);
  // A component that is not installed counts as success; only a removal that was tried and did not
  // work ends in a failure.
  if (!already_installed(file, action.component)) {
    Util::to_log_or_console("%s component #%d not present, good.\n", file, action.component);
    return;
  }
  bool removed = uninstall(ctx.driver.parse_tp2, file, action.component, false);
  if (!removed) throw Util::Failure(Util::format("unable to uninstall %s component #%d", file, action.component));
}

// Each file's actions run before the next file is read, so a file may use
// what an earlier one defined.
void run_include(context& ctx, const Include& action) {
  for (const std::string& written : action.files) {
    // The name is substituted inside the loop, so it may use a variable that an earlier file of
    // the same list has set.
    std::string file = Var::substitute_vars(written);
    // This object lives until the end of the pass, so it spans both the parsing of the file and
    // the running of its actions.
    call_level level(file);
    std::vector<tp_action> actions = Util::parse_file_with(file, "parsing .tp2 files", Dparser::tpa_file);
    for (const tp_action& a : actions) process_action(ctx, a);
  }
}

void run_load_tra(context& ctx, const Load_Tra& action) {
  for (const std::string& file : action.files) ctx.driver.load_translation_file(Var::substitute_vars(file));
}

// The buffer of OUTER_INNER_PATCH: the substituted text, patched.
std::string outer_patched(context& ctx, const std::string& text, const std::vector<tp_patch>& patches) {
  std::string buffer = Var::substitute_vars(text);
  apply_patches(patches_of(ctx), buffer, patches);
  return buffer;
}

// Maps each kind of action to its handler. std::visit needs a callable overload for every
// alternative of the node, so a new kind of action without one does not compile. It holds the
// context by reference and keeps nothing else between calls.
struct dispatcher {
  context& ctx;

  void operator()(const Copy& a) const { run_copy(ctx, a.copy); }
  void operator()(const Copy_Random& a) const { run_copy_random(ctx, a); }
  void operator()(const Random_Seed& a) const { run_random_seed(a); }
  void operator()(const Compile& a) const { run_compile(ctx, a); }
  void operator()(const Mkdir& a) const { run_mkdir(a); }
  void operator()(const Require_File& a) const { run_require_file(ctx, a); }
  void operator()(const Forbid_File& a) const { run_forbid_file(ctx, a); }
  void operator()(const Append& a) const { run_append(ctx, a); }
  void operator()(const Append_Col& a) const { run_append_col(ctx, a); }
  void operator()(const Set_Col& a) const { run_set_col(ctx, a); }
  void operator()(const Extend_Top& a) const { run_extend(ctx, a); }
  void operator()(const Extend_Bottom& a) const { run_extend(ctx, a); }
  void operator()(const At_Exit& a) const { add_exit_command(a.command); }
  void operator()(const At_Interactive_Exit& a) const {
    // In a run that is not interactive the command is dropped, not kept for later.
    if (ctx.interactive) add_exit_command(a.command);
  }
  // These run when the component is uninstalled.
  void operator()(const At_Uninstall&) const {}
  void operator()(const At_Interactive_Uninstall&) const {}
  void operator()(const Add_Kit& a) const { run_add_kit(ctx, a); }
  void operator()(const Add_Music& a) const { run_add_music(ctx, a); }
  void operator()(const String_Set& a) const { run_string_set(ctx, a); }
  void operator()(const Fail& a) const { run_fail(ctx, a); }
  void operator()(const Print& a) const { run_print(ctx, a); }
  void operator()(const Action_If& a) const { run_action_if(ctx, a); }
  void operator()(const Uninstall& a) const { run_uninstall(ctx, a); }
  void operator()(const Outer_Set& a) const { run_outer_set(ctx, a); }
  void operator()(const Outer_Sprint& a) const { run_outer_sprint(ctx, a); }
  void operator()(const Outer_Text_Sprint& a) const { assign(a.target, a.text); }
  void operator()(const Outer_For& a) const { run_outer_for(ctx, a); }
  void operator()(const Outer_While& a) const { run_outer_while(ctx, a); }
  void operator()(const Action_For_Each& a) const { run_for_each(ctx, a); }
  void operator()(const Action_Match& a) const { run_match(ctx, a); }
  void operator()(const Define_Action_Function& a) const { define(a); }
  void operator()(const Define_Patch_Function& a) const { define(a); }
  void operator()(const Define_Action_Macro& a) const { define(a); }
  void operator()(const Define_Patch_Macro& a) const { define(a); }
  void operator()(const Launch_Action_Function& a) const { run_launch_action_function(ctx, a); }
  void operator()(const Launch_Action_Macro& a) const { run_launch_action_macro(ctx, a); }
  void operator()(const Include& a) const { run_include(ctx, a); }
  void operator()(const Load_Tra& a) const { run_load_tra(ctx, a); }
  void operator()(const Warn& a) const { run_warn(ctx, a); }
  // The console reads this flag through the pointer set in process_action, so the switch works at
  // once, even in the middle of a list of nested actions, and stays until VERBOSE.
  void operator()(const Silent&) const { state.silent = true; }
  void operator()(const Verbose&) const { state.silent = false; }
  void operator()(const Copy_Large& a) const { run_copy_large(ctx, a); }
  void operator()(const Action_Define_Array& a) const { define_array(a.array, a.values); }
  void operator()(const Action_Define_Associative_Array& a) const { define_associative_array(a.array, a.entries); }
  void operator()(const Action_Clear_Array& a) const { clear_array(a.array); }
  void operator()(const Delete& a) const { run_delete(a); }
  void operator()(const Move& a) const { run_move(a); }
  // The patched text is thrown away; the patches are run for what else they do, such as setting
  // variables.
  void operator()(const Outer_Inner_Patch& a) const { outer_patched(ctx, a.text, a.patches); }
  void operator()(const Outer_Inner_Patch_Save& a) const { assign(a.target, outer_patched(ctx, a.text, a.patches)); }
  void operator()(const Action_Php_Each& a) const {
    for (const array_element& e : array_elements(a.array)) {
      // The key and value variables are set before the body runs, so each pass sees its own
      // element.
      set_each_variables(a.key, a.value, e);
      for (const tp_action& body : a.body) process_action(ctx, body);
    }
  }
};

}  // namespace

void process_action(context& ctx, const tp_action& action) {
  // Only an outermost action refills the passes; a nested one finds a depth of 1 or more and
  // leaves the rest as it is, so an action in a loop body cannot renew the allowance. The test has
  // to come before the depth is raised below.
  if (ctx.action_depth == 0) ctx.passes_left = ctx.loop_passes;
  // The destructor lowers the depth even when a handler throws. Otherwise the depth would stay
  // above zero after a failure, and later outermost actions would not refill their passes.
  struct depth_scope {
    int& depth;
    explicit depth_scope(int& d) : depth(d) { ++depth; }
    ~depth_scope() { --depth; }
    depth_scope(const depth_scope&) = delete;
    depth_scope& operator=(const depth_scope&) = delete;
  } nested(ctx.action_depth);
  // The silent switch holds for every message printed while actions run.
  struct quiet_scope {
    // The previous pointer is saved and put back, so a nested action returns to the setting of the
    // one around it and the outermost restores what held before. The address of the flag is
    // stored, not its value, so that later changes to it are seen.
    const bool* saved = Util::console_state.quiet;
    quiet_scope() { Util::console_state.quiet = &state.silent; }
    ~quiet_scope() { Util::console_state.quiet = saved; }
    quiet_scope(const quiet_scope&) = delete;
    quiet_scope& operator=(const quiet_scope&) = delete;
  } quiet;
  std::visit(dispatcher{ctx}, action.node);
}

}  // namespace Tp
