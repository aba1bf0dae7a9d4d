/*
 * Keeps function and macro definitions in run-wide tables and runs them by name. A function launch
 * turns its arguments into text, copies the caller's variables, sets the parameters and runs the
 * body on the live environment; the returned values are collected before the copy goes back and
 * are written into it afterwards. An action macro gets no such frame: its actions work directly on
 * the caller's variables, and what they set stays. Both action launches hold the definition and
 * one call level until the body ends.
 */
#include "install/tp_function.h"

#include <optional>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/output.h"
#include "install/tp_action.h"
#include "install/var.h"

namespace Tp {

namespace {

template <class Table, class Definition>
void store(Table& table, const Definition& d) {
  // A redefinition replaces only the table's pointer; a launch still holding the earlier object
  // keeps it alive.
  table.insert_or_assign(d.name, std::make_shared<const Definition>(d));
}

template <class Table>
auto find_in(const Table& table, const std::string& name, const char* kind) {
  auto it = table.find(name);
  if (it == table.end()) {
    Util::to_console_and_log("ERROR: no %s named [%s]\n", kind, name);
    throw Util::Failure("unknown function");
  }
  return it->second;
}

// A parameter's value as passed, the last one given for the name; none when not passed.
std::optional<std::string> passed_value(const std::vector<std::pair<std::string, std::string>>& passed,
                                        const std::string& name) {
  std::optional<std::string> found;
  for (const auto& [n, v] : passed)
    if (n == name) found = v;
  return found;
}

template <class Params>
bool declares(const Params& params, const std::string& name) {
  for (const auto& p : params)
    if (p.name == name) return true;
  return false;
}

bool listed(const std::vector<std::string>& names, const std::string& name) {
  for (const std::string& n : names)
    if (n == name) return true;
  return false;
}

void check_ret(const std::string& function, const std::vector<std::string>& declared, const std::string& name) {
  if (listed(declared, name)) return;
  Util::to_console_and_log("ERROR: function [%s] has no RET [%s]\n", function, name);
  throw Util::Failure("bad RET");
}

[[noreturn]] void unset_ret(const std::string& function, const std::string& name) {
  Util::to_console_and_log("ERROR: function [%s] did not set RET [%s]\n", function, name);
  throw Util::Failure("bad RET");
}

// An array as a function returns it: its keys, each with its element's value.
using array_copy = std::vector<std::pair<std::vector<std::string>, std::string>>;

// An array that is not there fails the launch, while a key without a set element is merely
// skipped.
array_copy copy_of_array(const std::string& function, const std::string& name) {
  const Var::Array* a = Var::environment().array(name);
  if (!a) unset_ret(function, name);
  array_copy out;
  for (const std::vector<std::string>& key : a->keys)
    if (const std::string* v = Var::find(Var::element_name(name, key))) out.emplace_back(key, *v);
  return out;
}

// What flows back to the caller.
struct returned {
  std::vector<std::pair<std::string, std::string>> variables;
  std::vector<std::pair<std::string, array_copy>> arrays;
};

// Must run while the function's environment is still the live one. Everything is copied out, since
// that environment is replaced before the caller's names are set.
returned take_returns(const std::string& function, const fn_params& declared, const fn_args& passed) {
  returned r;
  for (const Ret_Bind& b : passed.rets) {
    // The declaration is checked first, so a variable the body did set still fails when the
    // function does not declare it as returned.
    check_ret(function, declared.rets, b.returned);
    const std::string* v = Var::find(b.returned);
    if (!v) unset_ret(function, b.returned);
    r.variables.emplace_back(b.caller, *v);
  }
  for (const Ret_Bind& b : passed.ret_arrays) {
    check_ret(function, declared.ret_arrays, b.returned);
    r.arrays.emplace_back(b.caller, copy_of_array(function, b.returned));
  }
  return r;
}

// Parameters are set one at a time, integers before strings, and a default is evaluated only when
// its turn comes, so it can use the parameters before it. With a = 2 and b = a + 1 declared in
// that order, passing a = 5 gives b = 6. A parameter neither passed nor given a default becomes 0
// or the empty string.
void set_parameters(const fn_params& declared, const std::vector<std::pair<std::string, std::string>>& passed,
                    const value_scope& values) {
  for (const Int_Param& p : declared.int_vars) {
    std::optional<std::string> v = passed_value(passed, p.name);
    if (!v) v = p.default_value ? std::to_string(eval_expr(*p.default_value, values)) : "0";
    Var::set_string(p.name, *v);
  }
  for (const Str_Param& p : declared.str_vars) {
    std::optional<std::string> v = passed_value(passed, p.name);
    if (!v) v = p.default_value ? str_value_text(*p.default_value, values) : "";
    Var::set_string(p.name, *v);
  }
  // Arguments the function does not declare are set as well, in the order passed, so the last of a
  // repeated name wins.
  for (const auto& [name, v] : passed)
    if (!declares(declared.int_vars, name) && !declares(declared.str_vars, name)) Var::set_string(name, v);
}

// The caller's variables, kept for as long as a launch runs. The copies that
// launches in progress keep together may hold what the variables themselves
// may, so that a recursion over big values fails instead of taking memory
// without limit.
class saved_variables {
 public:
  explicit saved_variables(const std::string& name) : bytes_(Var::environment().bytes()) {
    std::size_t limit = Var::state.limits.total_bytes;
    // Reaching the limit exactly is allowed. With a limit of 100 and 80 bytes already held, an
    // environment of 20 passes and one of 21 fails. The throw comes before the addition, so a
    // refused launch leaves the total unchanged.
    if (state.saved_variable_bytes + bytes_ > limit) {
      Util::to_console_and_log("ERROR: the launches in progress hold more than %d bytes of saved variables at [%s]\n",
                               limit, name);
      throw Util::Failure("nesting too deep");
    }
    state.saved_variable_bytes += bytes_;
  }
  // Gives back the size measured at the start, as the live environment may have grown or shrunk
  // since.
  ~saved_variables() { state.saved_variable_bytes -= bytes_; }
  // A copy would subtract the same bytes a second time.
  saved_variables(const saved_variables&) = delete;
  saved_variables& operator=(const saved_variables&) = delete;

 private:
  std::size_t bytes_;
};

}  // namespace

// These tables lie outside the variable environment, so a definition made inside a function body
// remains after the launch puts the variables back.
void define(const Define_Action_Function& d) { store(state.functions.action_functions, d); }
void define(const Define_Patch_Function& d) { store(state.functions.patch_functions, d); }
void define(const Define_Action_Macro& d) { store(state.functions.action_macros, d); }
void define(const Define_Patch_Macro& d) { store(state.functions.patch_macros, d); }

std::shared_ptr<const Define_Action_Function> action_function(const std::string& name) {
  return find_in(state.functions.action_functions, name, "action function");
}
std::shared_ptr<const Define_Patch_Function> patch_function(const std::string& name) {
  return find_in(state.functions.patch_functions, name, "patch function");
}
std::shared_ptr<const Define_Action_Macro> action_macro(const std::string& name) {
  return find_in(state.functions.action_macros, name, "action macro");
}
std::shared_ptr<const Define_Patch_Macro> patch_macro(const std::string& name) {
  return find_in(state.functions.patch_macros, name, "patch macro");
}

void launch(const std::string& name, const fn_params& declared, const fn_args& passed, const value_scope& values,
            const std::function<void()>& body) {
  // All arguments become text before any parameter is set, so none of them sees a parameter of
  // this launch. Strings follow integers, so a name passed as both takes the string value.
  std::vector<std::pair<std::string, std::string>> arguments;
  for (const Int_Arg& a : passed.int_vars) arguments.emplace_back(a.name, std::to_string(eval_expr(a.value, values)));
  for (const Str_Arg& a : passed.str_vars) arguments.emplace_back(a.name, str_value_text(a.value, values));
  // Comes before the copy below, so that a launch over the limit fails without making it.
  saved_variables saved(name);
  Var::Environment caller = Var::environment();
  returned r;
  try {
    set_parameters(declared, arguments, values);
    body();
    // Inside the try, so that a bad or unset return value also puts the caller's variables back.
    r = take_returns(name, declared, passed);
  } catch (...) {
    Var::environment() = std::move(caller);
    throw;
  }
  Var::environment() = std::move(caller);
  // Set only after the restore, which would otherwise wipe them out.
  for (const auto& [c, v] : r.variables) Var::set_string(c, v);
  for (const auto& [c, elements] : r.arrays) {
    // Elements the caller's array had before must not mix with the returned ones.
    Var::environment().clear_array(c);
    for (const auto& [key, v] : elements) Var::set_element(c, key, v);
  }
}

void run_launch_action_function(context& ctx, const Launch_Action_Function& l) {
  std::shared_ptr<const Define_Action_Function> f = action_function(l.name);
  // Released on every way out, including a throw from the body.
  call_level level(l.name);
  launch(l.name, f->params, l.args, {&ctx.game}, [&] {
    for (const tp_action& a : f->body) process_action(ctx, a);
  });
}

void run_launch_action_macro(context& ctx, const Launch_Action_Macro& l) {
  std::shared_ptr<const Define_Action_Macro> m = action_macro(l.name);
  call_level level(l.name);
  for (const tp_action& a : m->body) process_action(ctx, a);
}

}  // namespace Tp
