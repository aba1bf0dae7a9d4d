// IDS lookups through the cache: each IDS resource is parsed once per game
// folder, then every lookup is a hash-table lookup.
#include "script/ids.h"

#include "game/load.h"
#include "base/error.h"
#include "base/format.h"

namespace Bcs {

namespace {

// Resolves IDS values and symbols for a game, parsing a table only when the cache does not hold it
// yet. Every lookup goes through get_ids, which tries this function first and otherwise loads,
// parses and stores the table. The references and pointers handed out lead into the cached tables,
// so they must not be used after ids_cache is reset.
const ids_tables* cached(const Load::game& game, const std::string& name) {
  auto per_game = ids_cache.games.find(game.game_path);
  if (per_game == ids_cache.games.end()) return nullptr;
  auto it = per_game->second.find(name);
  return it == per_game->second.end() ? nullptr : it->second.get();
}

}  // namespace

const ids_tables& get_ids(const Load::game& game, std::string_view name) {
  // Cache keys are in capitals, so "action" and "ACTION" share one table; read_ids also relies on
  // this when it compares names.
  std::string upper = Util::upper(name);
  if (const ids_tables* t = cached(game, upper)) return *t;
  std::string contents = Load::load_resource(game, true, upper, "IDS").contents;
  // Parsing finishes before the cache is touched. If the slot were made first, an exception would
  // leave a null pointer stored under the name.
  std::unique_ptr<ids_tables> tables = read_ids(upper, contents, game.is_iwd2);
  auto [per_game, created] = ids_cache.games.try_emplace(game.game_path);
  if (created) per_game->second.reserve(511);
  auto& slot = per_game->second[upper];
  slot = std::move(tables);
  return *slot;
}

const Ids::ids_entry& ids_of_int(const Load::game& game, std::string_view name, std::int32_t value) {
  const Ids::ids_entry* e = get_ids(game, name).last_by_value(value);
  if (!e) throw Util::Not_found();
  return *e;
}

std::vector<const Ids::ids_entry*> all_ids_of_int(const Load::game& game, std::string_view name, std::int32_t value) {
  // A value without entries gives an empty list here, whereas ids_of_int throws Not_found.
  return get_ids(game, name).all_by_value(value);
}

const Ids::ids_entry& ids_of_sym(const Load::game& game, std::string_view name, const std::string& sym) {
  const Ids::ids_entry* e = get_ids(game, name).find_symbol(sym);
  if (!e) throw Util::Not_found();
  return *e;
}

std::int32_t int_of_sym(const Load::game& game, std::string_view name, const std::string& sym) {
  return ids_of_sym(game, name, sym).value;
}

std::string sym_of_int(const Load::game& game, std::string_view name, std::int32_t value) {
  try {
    return ids_of_int(game, name, value).name;
  } catch (const std::exception&) {
    return std::to_string(value);
  }
}

}  // namespace Bcs
