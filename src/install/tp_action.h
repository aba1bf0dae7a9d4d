// The actions of a mod component, each one step that changes the game folder
// (or the string tables in memory), and the conditions of ACTION_IF.
#pragma once

#include "install/tp.h"
#include "install/tp_context.h"

namespace Tp {

// Performs one action of the TP2 file the context names. A failure ends the
// action with its error text, its messages printed first; the driver then
// rolls the component back.
void process_action(context& ctx, const tp_action& action);

bool eval_condition(context& ctx, const tp_condition& condition);

}  // namespace Tp
