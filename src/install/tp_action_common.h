// What the families of actions share: loading and writing files the way every
// action does, resources picked by pattern, folder walks, and the scopes of
// translation tables. Internal to the action interpreter.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "install/tp.h"
#include "install/tp_context.h"
#include "install/tp_patch.h"

namespace Load {
struct game;
}

namespace Tp {

// ---- the families
void run_copy(context& ctx, const tp_copy& copy);
void run_copy_large(context& ctx, const Copy_Large& action);
void run_copy_random(context& ctx, const Copy_Random& action);
void run_random_seed(const Random_Seed& action);
void run_compile(context& ctx, const Compile& action);
template <bool Top>
void run_extend(context& ctx, const Extend<Top>& action);
void run_append(context& ctx, const Append& action);
void run_append_col(context& ctx, const Append_Col& action);
// Files removed and moved (tp_action_file.cpp).
void run_delete(const Delete& action);
void run_move(const Move& action);

// The loops and matches of actions.
void run_outer_for(context& ctx, const Outer_For& action);
void run_outer_while(context& ctx, const Outer_While& action);
void run_for_each(context& ctx, const Action_For_Each& action);
void run_match(context& ctx, const Action_Match& action);

// Kits, music and the column edit ADD_KIT makes.
void run_add_kit(context& ctx, const Add_Kit& action);
void run_add_music(context& ctx, const Add_Music& action);
void run_set_col(context& ctx, const Set_Col& action);

// ---- shared helpers

// The resource NAME.EXT as actions load it: upper-cased, split at the last
// dot, the search folders and override before the index.
std::string load_named_resource(context& ctx, const std::string& name);
// The resource split as written, without upper-casing.
std::string load_resource_as_written(context& ctx, const std::string& name);

// The index's resources, written NAME.EXT, that the pattern (case ignored)
// matches from their first character, in the reverse of the index order.
std::vector<std::string> matching_resources(const Load::game& game, const std::string& pattern);

// The copy conditions (IF, UNLESS, IF_SIZE_IS, IF_EVAL) against the contents,
// in order up to the first that does not hold; `say` hears each one checked,
// whether it holds, and the value IF_EVAL found, for the family's log line.
using condition_report = std::function<void(const tp_copy_condition&, bool holds, std::int32_t value)>;
bool copy_conditions_hold(const std::vector<tp_copy_condition>& conditions, std::string_view contents,
                          const condition_report& say);

// Writes a result file whole in binary mode, recorded in the backup list and
// copied first when backup is set. A name whose last component is empty, "."
// or ".." names no file and is refused before anything is recorded.
void write_result(const std::string& path, std::string_view contents, bool backup);

// The entries of a folder that are not folders themselves, in listing order.
std::vector<std::string> plain_files_of(const std::string& folder);

// Every "%s" of a path replaced by the chosen language's folder (no language: unchanged).
std::string language_path(const context& ctx, const std::string& path);

// The text of a message or name (a number's entry, a literal, a translation).
std::string display(context& ctx, const Dlg::tlk_string& text);

// A copy of the top translation table pushed for the scope's life; popped at
// its end, also when the scope ends by a failure, so the stack never leaks.
class translation_scope {
 public:
  translation_scope();
  ~translation_scope();
  translation_scope(const translation_scope&) = delete;
  translation_scope& operator=(const translation_scope&) = delete;

 private:
  std::size_t depth_;
};

// The game that resolves translation references while parsing, set for the
// scope's life and cleared at its end.
class parse_game_scope {
 public:
  explicit parse_game_scope(Load::game& game);
  ~parse_game_scope();
  parse_game_scope(const parse_game_scope&) = delete;
  parse_game_scope& operator=(const parse_game_scope&) = delete;
};

// Loads the USING translation files (with "%s" as the language folder).
void load_using_files(context& ctx, const std::vector<std::string>& files);

// What the patches of an action reach: the game, and the action interpreter
// for INNER_ACTION.
patch_env patches_of(context& ctx);

}  // namespace Tp
