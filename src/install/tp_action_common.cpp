// Helpers shared by the families of actions.
#include "install/tp_action_common.h"

#include <algorithm>

#include "base/arch_paths.h"
#include "base/backup.h"
#include "base/error.h"
#include "base/files.h"
#include "base/format.h"
#include "base/output_file.h"
#include "base/regex.h"
#include "base/stats.h"
#include "game/key.h"
#include "game/load.h"
#include "install/tp_action.h"
#include "install/var.h"
#include "strings/dc.h"

namespace Tp {

// Gives the action families their common ways to load a resource, pick names, test conditions,
// write a result and list a folder. Results go out through write_result, which hands them to the
// file layer with the backup flag. The two scope classes change global state in Dc::strings, so
// their objects must live as long as the parsing that relies on them. patches_of closes a circle:
// a patch can call back into process_action and so run further actions.
std::string load_named_resource(context& ctx, const std::string& name) {
  auto [base, ext] = Util::split_name_ext(Util::upper(name));
  return Load::load_resource(ctx.game, true, base, ext).contents;
}

std::string load_resource_as_written(context& ctx, const std::string& name) {
  auto [base, ext] = Util::split_name_ext(name);
  return Load::load_resource(ctx.game, true, base, ext).contents;
}

std::vector<std::string> matching_resources(const Load::game& game, const std::string& pattern) {
  Regex::Pattern p = Regex::compile_case_fold(pattern);
  std::vector<std::string> found;
  for (const std::string& name : Key::all_resource_names(game.key))
    if (p.match_at(name, 0)) found.push_back(name);
  std::reverse(found.begin(), found.end());
  return found;
}

// An empty list holds. Conditions after the first failure are not looked at, so a later IF_EVAL
// expression is never evaluated.
bool copy_conditions_hold(const std::vector<tp_copy_condition>& conditions, std::string_view contents,
                          const condition_report& say) {
  for (const tp_copy_condition& c : conditions) {
    bool holds = true;
    std::int32_t value = 0;
    if (const auto* i = std::get_if<If>(&c))
      holds = contents.find(i->text) != std::string_view::npos;
    else if (const auto* u = std::get_if<Unless>(&c))
      holds = contents.find(u->text) == std::string_view::npos;
    else if (const auto* s = std::get_if<If_Size_Is>(&c))
      holds = static_cast<long long>(contents.size()) == s->size;
    else
      holds = (value = eval_expr(std::get<If_Eval>(c).value)) != 0;
    // Reported before the return, so the listener also hears the condition that fails; the value
    // stays 0 for anything but IF_EVAL.
    say(c, holds, value);
    if (!holds) return false;
  }
  return true;
}

void write_result(const std::string& path, std::string_view contents, bool backup) {
  std::string last = Util::base_name(path);
  if (last.empty() || last == "." || last == "..")
    throw Util::Failure(Util::format("[%s] names no file to write", path));
  Stats::timed("saving files", [&] { Util::write_file(backup, path, contents, true); });
}

// The system's own order: Util::files_in_directory gives its reverse.
std::vector<std::string> plain_files_of(const std::string& folder) {
  std::vector<std::string> files;
  std::optional<std::vector<std::string>> entries = Arch::list_directory(folder);
  // A folder that cannot be listed looks the same to callers as an empty one.
  if (!entries) return files;
  for (const std::string& entry : *entries) {
    std::string path = folder + "/" + entry;
    // A file the component removed can still be on disk until the commit, so the listing has to
    // leave it out here.
    if (!Util::names_a_directory(path) && !Util::staged_removal(path)) files.push_back(entry);
  }
  // The component's own new files are not there until it commits.
  for (const std::string& staged : Util::staged_names_in(folder)) files.push_back(staged);
  return files;
}

std::string language_path(const context& ctx, const std::string& path) {
  if (!ctx.chosen_language) return path;
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    // With the folder "english", "tra/%s/a.tra" becomes "tra/english/a.tra". The inserted text is
    // not scanned again, and a lone % at the end is copied as it is.
    if (path[i] == '%' && i + 1 < path.size() && path[i + 1] == 's') {
      out += ctx.chosen_language->lang_dir;
      ++i;
    } else {
      out += path[i];
    }
  }
  return out;
}

std::string display(context& ctx, const Dlg::tlk_string& text) { return Dc::display_tlk_string(ctx.game, text); }

// The depth is taken before the push, so it is the height to return to: a stack of 2 grows to 3,
// and the destructor brings it back to 2 even if more tables were left on top.
translation_scope::translation_scope() : depth_(Dc::strings.trans_stack.size()) { Dc::push_copy_trans(); }

translation_scope::~translation_scope() {
  while (Dc::strings.trans_stack.size() > depth_) Dc::pop_trans();
}

parse_game_scope::parse_game_scope(Load::game& game) { Dc::strings.parse_game = &game; }

// Clears the pointer instead of restoring an earlier one, so these scopes must not be nested: the
// end of the inner one would leave the outer without a game.
parse_game_scope::~parse_game_scope() { Dc::strings.parse_game = nullptr; }

patch_env patches_of(context& ctx) {
  // The callback holds the context by reference, so the patch_env must not outlive it.
  return patch_env{ctx.game, [&ctx](const std::vector<tp_action>& actions) {
                     for (const tp_action& a : actions) process_action(ctx, a);
                   }};
}

void load_using_files(context& ctx, const std::vector<std::string>& files) {
  // The language folder goes in before variables are substituted, so a "%s" that comes out of a
  // variable's value is left alone.
  for (const std::string& file : files)
    ctx.driver.load_translation_file(Var::substitute_vars(language_path(ctx, file)));
}

}  // namespace Tp
