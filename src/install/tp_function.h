// Functions and macros: their definitions, and their launches with the
// parameters, the returned values and the environment put back around them.
#pragma once

#include <functional>
#include <string>

#include "install/tp.h"
#include "install/tp_context.h"
#include "install/tp_value.h"

namespace Tp {

// Stores the definition under its name, replacing an earlier one.
void define(const Define_Action_Function& d);
void define(const Define_Patch_Function& d);
void define(const Define_Action_Macro& d);
void define(const Define_Patch_Macro& d);

// The definitions by name; an unknown name prints and fails.
std::shared_ptr<const Define_Action_Function> action_function(const std::string& name);
std::shared_ptr<const Define_Patch_Function> patch_function(const std::string& name);
std::shared_ptr<const Define_Action_Macro> action_macro(const std::string& name);
std::shared_ptr<const Define_Patch_Macro> patch_macro(const std::string& name);

// A function's launch: the arguments evaluated in the caller's environment,
// the body run on a copy of it with the parameters set, then the caller's
// environment put back (also on failure) with only the RET and RET_ARRAY
// bindings taken from the function's.
void launch(const std::string& name, const fn_params& declared, const fn_args& passed, const value_scope& values,
            const std::function<void()>& body);

void run_launch_action_function(context& ctx, const Launch_Action_Function& l);
void run_launch_action_macro(context& ctx, const Launch_Action_Macro& l);

}  // namespace Tp
