// Comparisons of the recursive tree types, defined where every type is
// complete, and the component of a number.
#include "install/tp.h"

namespace Tp {

// Compares syntax trees by structure, recursing from a wrapper's variant to its alternative,
// through that one's child lists and back to the wrappers. Two nodes of different alternatives are
// unequal before their contents are looked at, and lists must agree in length and order. Nothing
// is evaluated, so a Value "1" differs from a Value "01". The member lists are written by hand: a
// field added to one of these structs but not here still compiles, and differing nodes then
// compare equal.
bool tp_expr::operator==(const tp_expr& other) const { return node == other.node; }
bool tp_patch::operator==(const tp_patch& other) const { return node == other.node; }
bool While::operator==(const While& other) const { return condition == other.condition && patches == other.patches; }
bool tp_action::operator==(const tp_action& other) const { return node == other.node; }
bool Action_If::operator==(const Action_If& other) const {
  return condition == other.condition && then_actions == other.then_actions && else_actions == other.else_actions;
}

// Scans by comp_number, not by position: with components numbered 0, 10 and 11, asking for 1 gives
// null. If a number occurs twice, the first in file order wins. The result points into
// tp.components, so it lasts only while that vector is unchanged.
const tp_component* find_component(const tp_file& tp, int number) {
  for (const tp_component& c : tp.components)
    if (c.comp_number == number) return &c;
  return nullptr;
}

template <class T>
bool Match_Arm<T>::operator==(const Match_Arm& other) const {
  // Two arms without WHEN agree here; one with and one without differ.
  return options == other.options && when == other.when && body == other.body;
}
// The header only declares this operator, so other sources link to these instantiations; another
// body type needs its own line.
template struct Match_Arm<tp_patch>;
template struct Match_Arm<tp_action>;

bool Patch_If::operator==(const Patch_If& other) const {
  return condition == other.condition && then_patches == other.then_patches && else_patches == other.else_patches;
}
bool For::operator==(const For& other) const {
  return init == other.init && condition == other.condition && step == other.step && body == other.body;
}
bool Patch_For_Each::operator==(const Patch_For_Each& other) const {
  return variable == other.variable && items == other.items && body == other.body;
}
bool Patch_Match::operator==(const Patch_Match& other) const {
  return subject == other.subject && arms == other.arms && otherwise == other.otherwise;
}
bool Outer_For::operator==(const Outer_For& other) const {
  return init == other.init && condition == other.condition && step == other.step && body == other.body;
}
bool Outer_While::operator==(const Outer_While& other) const {
  return condition == other.condition && body == other.body;
}
bool Action_For_Each::operator==(const Action_For_Each& other) const {
  return variable == other.variable && items == other.items && body == other.body;
}
bool Action_Match::operator==(const Action_Match& other) const {
  return subject == other.subject && arms == other.arms && otherwise == other.otherwise;
}

bool Inner_Patch::operator==(const Inner_Patch& other) const { return text == other.text && patches == other.patches; }
bool Inner_Patch_Save::operator==(const Inner_Patch_Save& other) const {
  return target == other.target && text == other.text && patches == other.patches;
}
bool Inner_Patch_File::operator==(const Inner_Patch_File& other) const {
  return resource == other.resource && patches == other.patches;
}
// Here a patch comparison crosses into action trees.
bool Inner_Action::operator==(const Inner_Action& other) const { return actions == other.actions; }
bool Replace_Evaluate::operator==(const Replace_Evaluate& other) const {
  return pattern == other.pattern && patches == other.patches && replacement == other.replacement;
}
// Define_Patch_Function can default its comparison in the header, where tp_patch is already
// complete; tp_action is not yet complete there.
bool Define_Action_Function::operator==(const Define_Action_Function& other) const {
  return name == other.name && params == other.params && body == other.body;
}
bool Define_Action_Macro::operator==(const Define_Action_Macro& other) const {
  return name == other.name && body == other.body;
}
template <class T>
bool Each<T>::operator==(const Each& other) const {
  return array == other.array && key == other.key && value == other.value && body == other.body;
}
template struct Each<tp_patch>;
template struct Each<tp_action>;
}  // namespace Tp
