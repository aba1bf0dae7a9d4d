// The atoms of values that look beyond the variables: files on disk, their
// sizes, digests and contents, resources of the game, and which game it is.
#include "install/tp_value.h"

#include <algorithm>

#include "base/arch_paths.h"
#include "base/error.h"
#include "base/files.h"
#include "base/format.h"
#include "base/md5.h"
#include "base/output.h"
#include "base/regex.h"
#include "game/key.h"
#include "game/load.h"
#include "install/tp_action.h"
#include "install/var.h"

namespace Tp {

bool file_exists(const std::string& file) { return Util::file_length(file) > 0; }

bool file_size_is(const std::string& file, long long size) { return Util::file_length(file) == size; }

bool file_md5_matches(const std::string& file, const std::string& checksum) {
  if (Util::file_length(file) <= 0) {
    Util::to_log_only("WARNING: File [%s] not found for MD5 checksum.\n", file);
    return false;
  }
  std::string digest = Util::md5_of_file(file);
  Util::to_log_only("File [%s] has MD5 checksum [%s]\n", file, digest);
  return Util::lower(digest) == Util::lower(checksum);
}

bool file_contains(const std::string& file, const std::string& pattern) {
  std::string contents = Util::read_whole_file(file);
  Regex::Pattern p = Regex::compile_case_fold(pattern);
  return p.find_forward(contents, 0).has_value();
}

// A lookup that fails means absent, and says nothing: the question is no error.
bool exists_in_game(const Load::game& game, const std::string& resource) {
  auto [base, ext] = Util::split_name_ext(resource);
  try {
    Load::state.skip_next_load_error = true;
    Load::load_resource(game, true, base, ext);
    return true;
  } catch (const Util::Error&) {
    Load::state.skip_next_load_error = false;
    return false;
  }
}

namespace {

// The index lists the resource (the override folder does not count, so that
// mods' own files do not change the answer).
bool lists(const Load::game& game, std::string_view name, std::string_view ext) {
  return Key::find_resource(game.key, name, ext) != nullptr;
}

// The game folder has an entry of that name, in any letter case.
bool holds(const std::vector<std::string>& entries, std::string_view name) {
  return std::any_of(entries.begin(), entries.end(), [&](const std::string& e) { return Util::upper(e) == name; });
}

std::optional<std::string> detect(const Load::game& game) {
  std::vector<std::string> entries = Arch::list_directory(game.game_path).value_or(std::vector<std::string>{});
  bool lang = holds(entries, "LANG");
  if (lists(game, "SUBRACE", "IDS")) return "iwd2";
  if (lang && lists(game, "DMORTE", "DLG")) return "pstee";
  if (lists(game, "DMORTE", "DLG")) return "pst";
  if (lang && lists(game, "AERIE", "DLG")) return "bg2ee";
  if (lang && lists(game, "AR2600", "ARE")) return "bgee";
  if (lang) return "iwdee";
  if (lists(game, "AERIE", "DLG") && lists(game, "25STWEAP", "2DA")) return "tob";
  if (lists(game, "AERIE", "DLG")) return "soa";
  if (holds(entries, "ICEWIND.INI")) return "iwd";
  if (holds(entries, "BALDUR.INI")) return "bg1";
  return std::nullopt;
}

std::string engine_of(const std::string& id) {
  if (id == "soa" || id == "tob") return "bg2";
  return id;
}

}  // namespace

std::optional<std::string> detected_game(const Load::game& game) {
  if (!state.detected_game) state.detected_game = detect(game);
  return *state.detected_game;
}

bool game_is(const Load::game* game, const std::string& words, bool engine) {
  if (!game) return false;
  std::optional<std::string> id = detected_game(*game);
  if (!id) return false;
  std::string wanted = engine ? engine_of(*id) : *id;
  std::string list = Util::lower(Var::substitute_vars(words));
  std::size_t i = 0;
  while (i < list.size()) {
    std::size_t end = list.find_first_of(" \t\r\n", i);
    if (end == std::string::npos) end = list.size();
    std::string word = list.substr(i, end - i);
    if (!word.empty() && (word == wanted || (word == "bg2" && (wanted == "soa" || wanted == "tob")))) return true;
    i = end + 1;
  }
  return false;
}

bool eval_condition(context& ctx, const tp_condition& condition) {
  return eval_expr(condition, value_scope{&ctx.game}) != 0;
}

}  // namespace Tp
