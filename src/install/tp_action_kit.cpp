// ADD_KIT, ADD_MUSIC and the column edit ADD_KIT makes: their generated
// actions go back through the interpreter.
#include "install/tp_action_common.h"

#include "install/tp_action.h"
#include "install/tp_kit.h"

namespace Tp {

void run_add_kit(context& ctx, const Add_Kit& action) {
  add_kit(ctx, *action.kit, [&](const tp_action& a) { process_action(ctx, a); });
}

void run_add_music(context& ctx, const Add_Music& action) {
  add_music(ctx, action, [&](const tp_action& a) { process_action(ctx, a); });
}

void run_set_col(context& ctx, const Set_Col& action) { set_col(ctx, action); }

}  // namespace Tp
