// Comparisons of the recursive tree types, defined where every type is complete.
#include "install/tp.h"

namespace Tp {

bool tp_expr::operator==(const tp_expr& other) const { return node == other.node; }
bool tp_patch::operator==(const tp_patch& other) const { return node == other.node; }
bool While::operator==(const While& other) const {
  return condition == other.condition && patches == other.patches;
}
bool tp_action::operator==(const tp_action& other) const { return node == other.node; }
bool Action_If::operator==(const Action_If& other) const {
  return condition == other.condition && then_actions == other.then_actions && else_actions == other.else_actions;
}

const tp_component* find_component(const tp_file& tp, int number) {
  for (const tp_component& c : tp.components)
    if (c.comp_number == number) return &c;
  return nullptr;
}

}  // namespace Tp
