// Kits and music: ADD_KIT and ADD_MUSIC measure the game's tables and turn
// the mod's values into ordinary actions (appends, column edits, copies);
// Set_Col is the column edit only ADD_KIT makes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "game/load.h"
#include "install/tp.h"

namespace Tp {

// One more than the row number of the table's last numbered line.
long long next_2da_row(const Load::game& game, const std::string& table);
// The number of values on the table's sixth line (its words less the row label).
long long count_2da_columns(const Load::game& game, const std::string& table);

// What ADD_KIT takes from the game before any of its actions runs.
struct kit_values {
  std::string ability_file;  // the ability table's file name, upper case
  std::string ability_name;  // the same without extension
  long long lower = 0, mixed = 0, help = 0;
  long long row = 0;     // the kit's KITLIST row
  long long column = 0;  // the kit's WEAPPROF column
};
// The actions of ADD_KIT, in their order; the kit tables are measured here.
std::vector<tp_action> kit_actions(const Load::game& game, const tp_kit& kit, const kit_values& values);

// Runs one generated action through the action interpreter.
using action_runner = std::function<void(const tp_action&)>;

// allow_missing: the TP2 file's own names, allowed missing with LUABBR.2DA
// and 25STWEAP.2DA while the generated actions run.
void add_kit(Load::game& game, const tp_kit& kit, const std::vector<std::string>& allow_missing,
             const action_runner& run);
void add_music(const Load::game& game, const Add_Music& music, const action_runner& run);

// The table with value i in column C of line i (after the last word of a line
// that has C words or fewer), every word left-justified in 20 characters.
std::string set_column(const std::vector<std::string>& lines, const std::vector<std::string>& values, int column);
void set_col(const Load::game& game, const Set_Col& action);

}  // namespace Tp
