// Kits and music: ADD_KIT and ADD_MUSIC measure the game's tables and turn
// the mod's values into ordinary actions (appends, column edits, copies);
// Set_Col is the column edit only ADD_KIT makes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "install/tp.h"
#include "install/tp_context.h"

namespace Tp {

// One more than the row number of the table's last numbered line.
long long next_2da_row(context& ctx, const std::string& table);
// The number of values on the table's sixth line (its words less the row label).
long long count_2da_columns(context& ctx, const std::string& table);

// What ADD_KIT takes from the game before any of its actions runs.
struct kit_values {
  std::string ability_file;  // the ability table's file name, upper case
  std::string ability_name;  // the same without extension
  long long lower = 0, mixed = 0, help = 0;
  long long row = 0;       // the kit's KITLIST row
  long long column = 0;    // the kit's WEAPPROF column
  bool has_luabbr = true;  // the game has a LUABBR table to add the abbreviation to
};
// The actions of ADD_KIT, in their order; the kit tables are measured here.
std::vector<tp_action> kit_actions(context& ctx, const tp_kit& kit, const kit_values& values);

// Runs one generated action (the interpreter's own process_action).
using action_runner = std::function<void(const tp_action&)>;

// The generated actions run with LUABBR.2DA, 25STWEAP.2DA and the TP2 file's
// own ALLOW_MISSING names allowed missing.
void add_kit(context& ctx, const tp_kit& kit, const action_runner& run);
void add_music(context& ctx, const Add_Music& music, const action_runner& run);

// The table with value i in column C of line i (after the last word of a line
// that has C words or fewer), every word left-justified in 20 characters (a
// longer one followed by a blank).
std::string set_column(const std::vector<std::string>& lines, const std::vector<std::string>& values, int column);
void set_col(context& ctx, const Set_Col& action);

}  // namespace Tp
