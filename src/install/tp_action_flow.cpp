// The loops and matches of actions: OUTER_FOR, OUTER_WHILE, ACTION_FOR_EACH
// and ACTION_MATCH.
#include "install/tp_action_common.h"

#include "base/error.h"
#include "base/format.h"
#include "install/tp_action.h"
#include "install/tp_value.h"
#include "install/var.h"

namespace Tp {

namespace {

void run_all(context& ctx, const std::vector<tp_action>& actions) {
  for (const tp_action& a : actions) process_action(ctx, a);
}

// One more pass of a loop of the top-level action; fails past its budget.
void count_pass(context& ctx, const char* loop) {
  if (--ctx.passes_left < 0)
    throw Util::Failure(Util::format("%s: more than %d passes; the loop does not end", loop, ctx.loop_passes));
}

// Patches run for their variables: the buffer they change is thrown away.
void run_on_scratch(context& ctx, const std::vector<tp_patch>& patches) {
  std::string scratch;
  apply_patches(patches_of(ctx), scratch, patches);
}

}  // namespace

void run_outer_for(context& ctx, const Outer_For& action) {
  run_on_scratch(ctx, action.init);
  while (eval_expr(action.condition, {&ctx.game}) != 0) {
    count_pass(ctx, "OUTER_FOR");
    run_all(ctx, action.body);
    run_on_scratch(ctx, action.step);
  }
}

void run_outer_while(context& ctx, const Outer_While& action) {
  while (eval_expr(action.condition, {&ctx.game}) != 0) {
    count_pass(ctx, "OUTER_WHILE");
    run_all(ctx, action.body);
  }
}

void run_for_each(context& ctx, const Action_For_Each& action) {
  std::vector<std::string> items;
  for (const std::string& item : action.items) items.push_back(Var::substitute_vars(item));
  for (const std::string& item : items) {
    Var::set_string(Var::substitute_vars(action.variable), item);
    run_all(ctx, action.body);
  }
}

void run_match(context& ctx, const Action_Match& action) {
  run_all(ctx, *matching_body(action.subject, action.arms, action.otherwise, {&ctx.game}));
}

}  // namespace Tp
