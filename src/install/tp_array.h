// The arrays of the TP2 language as the actions and patches change and walk
// them: a definition from values or entries, clearing, and the elements of
// one array for PHP_EACH.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "install/tp.h"

namespace Tp {

// Empties the array, then sets elements 0, 1, ... to the substituted values.
void define_array(const std::string& array, const std::vector<std::string>& values);
// Sets each entry's element (keys and value substituted), in order; the other
// elements stay.
void define_associative_array(const std::string& array, const std::vector<Array_Entry>& entries);
void clear_array(const std::string& array);

// An element as PHP_EACH sees it.
struct array_element {
  std::vector<std::string> key;
  std::string value;
};
// The set elements of the array in key order, taken now: a body that changes
// the array does not change the walk.
std::vector<array_element> array_elements(const std::string& array);
// The variables of one pass: key (the first part), key_0, key_1, ... when
// the key has several parts, and value. The names are substituted.
void set_each_variables(const std::string& key, const std::string& value, const array_element& element);

}  // namespace Tp
