// The stack of translation tables.
#include "strings/dc.h"

#include <algorithm>

namespace Dc {

// The 32767 is a starting bucket count for the hash table, not a limit on queued texts.
Strings::Strings() : trans_stack(1), string_to_add_number(32767) {}

void Strings::reset() { *this = Strings(); }

Strings strings;

// Older bindings are kept below the new one, which find then returns from the back.
void trans_table::add(int number, Dlg::tlk_string value) { bindings_[number].push_back(std::move(value)); }

// The pointer leads into the table: adding to the same number or popping the table can invalidate
// it.
const Dlg::tlk_string* trans_table::find(int number) const {
  auto it = bindings_.find(number);
  return it == bindings_.end() ? nullptr : &it->second.back();
}

// Adding 2 "a", 2 "b" and 1 "c" gives (1, c), (2, b), (2, a).
std::vector<std::pair<int, const Dlg::tlk_string*>> trans_table::all_bindings() const {
  std::vector<int> numbers;
  numbers.reserve(bindings_.size());
  for (const auto& [n, values] : bindings_) numbers.push_back(n);
  std::sort(numbers.begin(), numbers.end());
  std::vector<std::pair<int, const Dlg::tlk_string*>> out;
  for (int n : numbers) {
    const auto& values = bindings_.at(n);
    for (auto v = values.rbegin(); v != values.rend(); ++v) out.emplace_back(n, &*v);
  }
  return out;
}

namespace {
// Gives additions a table even after the last one was popped; lookups make none and just find
// nothing.
trans_table& top() {
  if (strings.trans_stack.empty()) strings.trans_stack.emplace_back();
  return strings.trans_stack.back();
}
}  // namespace

void add_trans_strings(const std::vector<std::pair<int, Dlg::tlk_string>>& pairs) {
  trans_table& t = top();
  for (const auto& [n, value] : pairs) t.add(n, value);
}

// The new empty table hides the bindings below it until pop_trans, since lookups read the top
// table alone.
void push_trans() { strings.trans_stack.emplace_back(); }

// Bindings added after this go to the copy, so pop_trans brings back the table as it was.
void push_copy_trans() {
  if (strings.trans_stack.empty()) {
    strings.trans_stack.emplace_back();
    return;
  }
  trans_table copy = strings.trans_stack.back();
  strings.trans_stack.push_back(std::move(copy));
}

void pop_trans() {
  if (!strings.trans_stack.empty()) strings.trans_stack.pop_back();
}

const Dlg::tlk_string* find_translation(int number) {
  if (strings.trans_stack.empty()) return nullptr;
  return strings.trans_stack.back().find(number);
}

}  // namespace Dc
