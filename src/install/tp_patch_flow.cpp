// The patches that run patch lists: WHILE, PATCH_IF, FOR, PATCH_FOR_EACH and
// PATCH_MATCH, whose patches work on the buffer in place (a top-level
// application works on a copy of it); the nested buffers of INNER_PATCH,
// INNER_PATCH_SAVE and INNER_PATCH_FILE; INNER_ACTION; REPLACE_EVALUATE; and the
// launches of patch functions and macros.
#include "install/tp_patch_apply.h"

#include <optional>

#include "base/error.h"
#include "base/files.h"
#include "base/format.h"
#include "base/regex.h"
#include "game/load.h"
#include "install/tp_array.h"
#include "install/tp_function.h"
#include "install/var.h"

namespace Tp {

// A block without a name leaves the enclosing loop's keyword in place and does not raise the loop
// count. The old keyword is saved in the initialiser list, before the body overwrites it, so
// nested loops unwind to the right name.
block_scope::block_scope(application& app, std::string_view loop)
    : app_(app), saved_loop_(app.loop), is_loop_(!loop.empty()) {
  ++app_.blocks;
  if (is_loop_) {
    ++app_.loops;
    app_.loop = loop;
  }
}

// Runs on exceptions too, so a failing patch cannot leave the counters raised.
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
    // Charged before the patches run, so even a loop with an empty body uses up its budget and
    // fails in the end.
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
  // The init patches already run inside the loop's scope, so they count as loop patches although
  // they run once.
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
  // Every item is expanded before the first pass, so a body that changes a variable used in a
  // later item does not alter that item. The loop variable's own name is expanded anew on each
  // pass.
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

void apply_php_each(application& app, std::string& buffer, const Php_Each& e) {
  block_scope block(app);
  for (const array_element& element : array_elements(e.array)) {
    set_each_variables(e.key, e.value, element);
    apply_all(app, buffer, e.body);
  }
}

namespace {

// The patches on a buffer of their own; BUFFER_LENGTH follows it.
std::string patched_alone(application& app, std::string buffer, const std::vector<tp_patch>& patches) {
  count_bytes(app, buffer.size());
  block_scope block(app);
  // Found rows are recognised by buffer address, data pointer and size; a new string could match
  // all three and be given stale rows.
  app.tables.reset();  // a buffer of its own may take the place of an earlier one
  apply_all(app, buffer, patches);
  return buffer;
}

// The variables that name the file being copied and its buffer, put back as
// they were when the scope ends.
class copy_variables_scope {
 public:
  copy_variables_scope() {
    for (const char* name : names) {
      const std::string* v = Var::find(name);
      // An unset variable is kept as nullopt, distinct from one set to an empty string, so the
      // destructor can unset it again.
      saved_.emplace_back(v ? std::optional<std::string>(*v) : std::nullopt);
    }
  }
  ~copy_variables_scope() {
    for (std::size_t i = 0; i < std::size(names); ++i) {
      if (saved_[i])
        Var::set_quietly(names[i], *saved_[i]);
      else
        Var::environment().unset(names[i]);
    }
  }
  copy_variables_scope(const copy_variables_scope&) = delete;
  copy_variables_scope& operator=(const copy_variables_scope&) = delete;

 private:
  static constexpr const char* names[] = {"SOURCE_DIRECTORY", "SOURCE_FILE",  "SOURCE_RES", "SOURCE_EXT",
                                          "SOURCE_SIZE",      "DEST_FILE",    "DEST_RES",   "DEST_EXT",
                                          "DEST_DIRECTORY",   "BUFFER_LENGTH"};
  // One entry for each of names, in the same order; the destructor pairs them by index.
  std::vector<std::optional<std::string>> saved_;
};

}  // namespace

void apply_inner_patch(application& app, const Inner_Patch& i) {
  // The patched text is dropped; what lasts is what the patches did elsewhere, such as the
  // variables they set.
  patched_alone(app, Var::substitute_vars(i.text), i.patches);
}

void apply_inner_patch_save(application& app, const Inner_Patch_Save& i) {
  // The target is assigned only once all patches have succeeded.
  assign(i.target, patched_alone(app, Var::substitute_vars(i.text), i.patches));
}

void apply_inner_patch_file(application& app, const Inner_Patch_File& i) {
  auto [base, ext] = Util::split_name_ext(Var::substitute_vars(i.resource));
  // The patches work on the loaded contents, which are then dropped; nothing is written back here.
  patched_alone(app, Load::load_resource(app.env.game, true, base, ext).contents, i.patches);
}

void apply_inner_action(application& app, const Inner_Action& i) {
  if (!app.env.run_actions) throw Util::Failure("INNER_ACTION: no installation runs the actions here");
  // Only the listed variables are put back, also when an action throws; others that the actions
  // set stay set.
  copy_variables_scope kept;
  app.env.run_actions(i.actions);
}

void apply_replace_evaluate(application& app, std::string& buffer, const Replace_Evaluate& r) {
  Regex::Pattern pattern = Regex::compile(Var::substitute_vars(r.pattern));
  block_scope loop(app, "REPLACE_EVALUATE");
  // An upper bound on the result: replacements are added but matched text is never subtracted.
  // With 100 bytes and three replacements of 10, it reaches 130 whatever the matches' length.
  std::size_t size = buffer.size();
  // The buffer is assigned only after the last match, so a failure midway leaves it unchanged.
  buffer = Regex::substitute_all(
      pattern,
      [&](std::string_view text) {
        count_pass(app);
        for (int g = 0; g <= 9; ++g) {
          std::optional<std::string_view> group = pattern.group_view(g, text);
          // A group that took no part becomes empty, so no value from the previous match lingers.
          Var::set_string("MATCH" + std::to_string(g), group ? std::string(*group) : std::string());
        }
        // The patches get an empty buffer for each match, not the text being replaced; they shape
        // the replacement through variables, which is why it is expanded after them.
        std::string scratch;
        app.tables.reset();
        apply_all(app, scratch, r.patches);
        std::string replacement = Var::substitute_vars(r.replacement);
        size += replacement.size();
        if (size > max_patched_size)
          throw Util::Failure(Util::format("REPLACE_EVALUATE: the buffer would grow past %d bytes", max_patched_size));
        return replacement;
      },
      buffer);
}

void apply_launch_function(application& app, std::string& buffer, const Launch_Patch_Function& l) {
  // The shared pointer keeps the body alive while it runs, whatever happens to the definition
  // meanwhile.
  std::shared_ptr<const Define_Patch_Function> f = patch_function(l.name);
  call_level level(l.name);
  launch(l.name, f->params, l.args, values(app), [&] {
    block_scope block(app);
    apply_all(app, buffer, f->body);
  });
}

void apply_launch_macro(application& app, std::string& buffer, const Launch_Patch_Macro& l) {
  std::shared_ptr<const Define_Patch_Macro> m = patch_macro(l.name);
  call_level level(l.name);
  block_scope block(app);
  // Unlike a function, a macro takes no arguments and skips launch, so its body runs directly
  // among the caller's variables.
  apply_all(app, buffer, m->body);
}

}  // namespace Tp
