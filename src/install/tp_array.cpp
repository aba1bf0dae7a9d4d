// Array definitions and walks over the variable store.
#include "install/tp_array.h"

#include "install/var.h"

namespace Tp {

namespace {

std::vector<std::string> substituted(const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  out.reserve(texts.size());
  for (const std::string& t : texts) out.push_back(Var::substitute_vars(t));
  return out;
}

}  // namespace

void define_array(const std::string& array, const std::vector<std::string>& values) {
  // Values first, so that a value may refer to the array as it was.
  std::vector<std::string> texts = substituted(values);
  // Without this, redefining a three-element array with two values would leave the old element 2
  // behind.
  Var::environment().clear_array(array);
  for (std::size_t i = 0; i < texts.size(); ++i) Var::set_element(array, {std::to_string(i)}, texts[i]);
}

void define_associative_array(const std::string& array, const std::vector<Array_Entry>& entries) {
  for (const Array_Entry& e : entries) {
    // Each entry is substituted just before it is set, not all up front as in define_array, so a
    // later entry may refer to an element set by an earlier one.
    std::vector<std::string> key = substituted(e.key);
    Var::set_element(array, key, Var::substitute_vars(e.value));
  }
}

void clear_array(const std::string& array) { Var::environment().clear_array(array); }

std::vector<array_element> array_elements(const std::string& array) {
  std::vector<array_element> out;
  const Var::Array* a = Var::environment().array(array);
  if (!a) return out;
  for (const std::vector<std::string>& key : a->keys) {
    // A listed key whose element variable is not set is left out.
    if (const std::string* value = Var::find(Var::element_name(array, key))) out.push_back({key, *value});
  }
  return out;
}

void set_each_variables(const std::string& key, const std::string& value, const array_element& element) {
  std::string key_name = Var::substitute_vars(key);
  Var::set_string(key_name, element.key.empty() ? std::string() : element.key.front());
  // With the name k, the key (a, b) gives k = a, k_0 = a and k_1 = b; the key (a) gives only k =
  // a.
  if (element.key.size() > 1) {
    for (std::size_t i = 0; i < element.key.size(); ++i)
      Var::set_string(key_name + "_" + std::to_string(i), element.key[i]);
  }
  // This name is substituted after the key variables are set, so it may be built from them.
  Var::set_string(Var::substitute_vars(value), element.value);
}

}  // namespace Tp
