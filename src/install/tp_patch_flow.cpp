// The patches that run patch lists: WHILE, PATCH_IF, FOR, PATCH_FOR_EACH and
// PATCH_MATCH. Their patches work on the buffer in place: a top-level
// application works on a copy of it.
#include "base/error.h"
#include "base/format.h"
#include "install/tp_patch_apply.h"
#include "install/var.h"

namespace Tp {

block_scope::block_scope(application& app, std::string_view loop)
    : app_(app), saved_loop_(app.loop), is_loop_(!loop.empty()) {
  ++app_.blocks;
  if (is_loop_) {
    ++app_.loops;
    app_.loop = loop;
  }
}

block_scope::~block_scope() {
  --app_.blocks;
  if (is_loop_) --app_.loops;
  app_.loop = saved_loop_;
}

namespace {

value_scope values(const application& app) { return {&app.env.game}; }

}  // namespace

void apply_while(application& app, std::string& buffer, const While& w) {
  block_scope loop(app, "WHILE");
  while (eval_expr(w.condition, values(app)) != 0) {
    count_pass(app);
    apply_all(app, buffer, w.patches);
  }
}

void apply_patch_if(application& app, std::string& buffer, const Patch_If& p) {
  block_scope block(app);
  apply_all(app, buffer, eval_expr(p.condition, values(app)) != 0 ? p.then_patches : p.else_patches);
}

void apply_for(application& app, std::string& buffer, const For& f) {
  block_scope loop(app, "FOR");
  apply_all(app, buffer, f.init);
  while (eval_expr(f.condition, values(app)) != 0) {
    count_pass(app);
    apply_all(app, buffer, f.body);
    apply_all(app, buffer, f.step);
  }
}

void apply_for_each(application& app, std::string& buffer, const Patch_For_Each& f) {
  block_scope block(app);
  std::vector<std::string> items;
  for (const std::string& item : f.items) items.push_back(Var::substitute_vars(item));
  for (const std::string& item : items) {
    Var::set_string(Var::substitute_vars(f.variable), item);
    apply_all(app, buffer, f.body);
  }
}

void apply_match(application& app, std::string& buffer, const Patch_Match& m) {
  block_scope block(app);
  apply_all(app, buffer, *matching_body(m.subject, m.arms, m.otherwise, values(app)));
}

}  // namespace Tp
