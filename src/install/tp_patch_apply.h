// The patch interpreter's parts that its files share: one top-level
// application and its budget, and the patches that run patch lists.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "install/tp_patch.h"
#include "install/tp_patch_text.h"

namespace Tp {

// The 2DA rows found in one buffer, kept until a patch that may change a
// buffer runs: a loop that reads every row of a table finds them once.
struct found_tables {
  const std::string* buffer = nullptr;  // the buffer they were found in, as it was then
  const char* data = nullptr;
  std::size_t size = 0;
  std::vector<table_rows> rows;  // one for each number of words asked for, oldest first
  void reset();
};

// One top-level application: what the patches reach, and the loop passes and
// bytes left to it.
struct application {
  const patch_env& env;
  long long passes_left;
  long long bytes_left;
  int loops = 0;               // loops running now: their patches count bytes
  int blocks = 0;              // patch lists running inside a patch: their READs read at their place
  std::string_view loop = "";  // the innermost loop's keyword, for the messages
  found_tables tables = {};
};

// A block of patches for as long as it lives, a loop when named.
class block_scope {
 public:
  explicit block_scope(application& app, std::string_view loop = {});
  ~block_scope();
  block_scope(const block_scope&) = delete;
  block_scope& operator=(const block_scope&) = delete;

 private:
  application& app_;
  std::string_view saved_loop_;
  bool is_loop_;
};

void apply(application& app, std::string& buffer, const tp_patch& patch);
void apply_all(application& app, std::string& buffer, const std::vector<tp_patch>& patches);
// One more pass of the innermost loop; fails past the budget.
void count_pass(application& app);
// Bytes gone over inside a loop, beyond those of the patches themselves.
void count_bytes(application& app, std::size_t bytes);
// The qualifying rows of the buffer, found again only when it has changed
// since (its pass counted as bytes gone over).
const table_rows& rows_of(application& app, const std::string& buffer, std::int32_t required);

// ---- the patches that run patch lists (tp_patch_flow.cpp)
void apply_while(application& app, std::string& buffer, const While& w);
void apply_patch_if(application& app, std::string& buffer, const Patch_If& p);
void apply_for(application& app, std::string& buffer, const For& f);
void apply_for_each(application& app, std::string& buffer, const Patch_For_Each& f);
void apply_match(application& app, std::string& buffer, const Patch_Match& m);
void apply_php_each(application& app, std::string& buffer, const Php_Each& e);
void apply_inner_patch(application& app, const Inner_Patch& i);
void apply_inner_patch_save(application& app, const Inner_Patch_Save& i);
void apply_inner_patch_file(application& app, const Inner_Patch_File& i);
void apply_inner_action(application& app, const Inner_Action& i);
void apply_replace_evaluate(application& app, std::string& buffer, const Replace_Evaluate& r);
// The patch functions and macros, on the caller's buffer.
void apply_launch_function(application& app, std::string& buffer, const Launch_Patch_Function& l);
void apply_launch_macro(application& app, std::string& buffer, const Launch_Patch_Macro& l);

}  // namespace Tp
