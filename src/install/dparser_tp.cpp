// The TP2 grammar's file structure and actions, and the install-log grammar.
#include "install/dparser_tp.h"

#include <climits>
#include <optional>

#include "base/error.h"
#include "base/format.h"
#include "base/parse_context.h"
#include "dialog/dlexer.h"
#include "install/dparser_tp_grammar.h"

namespace Dparser {

using Dlexer::Tok;

tp_grammar::nest::nest(int& depth) : depth_(depth) {
  if (++depth_ > max_nesting) {
    --depth_;
    throw Util::Stack_overflow();
  }
}

// ---------------------------------------------------------------------------
// Small pieces

// string_list: (empty) | STRING string_list
std::vector<std::string> tp_grammar::string_list() {
  std::vector<std::string> out;
  while (r_.at(Tok::STRING)) out.push_back(r_.next().text);
  return out;
}

// using: (empty) | USING string_list
std::vector<std::string> tp_grammar::using_list() {
  if (!r_.accept(Tok::USING)) return {};
  return string_list();
}

// A STRING converted at parse time ("Not An Integer" otherwise).
long long tp_grammar::long_word() { return Util::checked_int(r_.expect_string()); }

int tp_grammar::int_word() {
  long long v = long_word();
  if (v < INT_MIN || v > INT_MAX) Util::report_grammar_problem("Not An Integer");
  return static_cast<int>(v);
}

// A STRING split at runs of spaces and tabs; with dollar_is_empty a word that
// is exactly "$" stands for the empty string.
std::vector<std::string> tp_grammar::words(bool dollar_is_empty) {
  std::string text = r_.expect_string();
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ' || text[i] == '\t') {
      ++i;
      continue;
    }
    std::size_t end = text.find_first_of(" \t", i);
    if (end == std::string::npos) end = text.size();
    std::string w = text.substr(i, end - i);
    if (dollar_is_empty && w == "$") w.clear();
    out.push_back(std::move(w));
    i = end;
  }
  return out;
}

// ---------------------------------------------------------------------------
// The file

// tp_file: BACKUP STRING author_kw STRING tp_flags allow_missing languages components
// author_kw: AUTHOR | SUPPORT
Tp::tp_file tp_grammar::file() {
  Tp::tp_file f;
  r_.expect(Tok::BACKUP);
  f.backup = r_.expect_string();
  f.support = r_.accept(Tok::SUPPORT);
  if (!f.support) r_.expect(Tok::AUTHOR);
  f.author = r_.expect_string();
  tp_flags(f);
  f.allow_missing = allow_missing();
  f.languages = languages();
  f.components = components();
  r_.expect(Tok::END_OF_INPUT);
  return f;
}

// tpa_file: actions
std::vector<Tp::tp_action> tp_grammar::tpa() {
  std::vector<Tp::tp_action> a = actions();
  r_.expect(Tok::END_OF_INPUT);
  return a;
}

// tp_flags: (empty) | AUTO_TRA STRING tp_flags | MENU_STYLE STRING tp_flags
//         | ASK_EVERY_COMPONENT tp_flags | ALWAYS actions END tp_flags
//         | VERSION STRING tp_flags | README readme_files tp_flags | NO_IF_EVAL_BUG tp_flags
// readme_files: STRING | STRING readme_files
void tp_grammar::tp_flags(Tp::tp_file& f) {
  for (;;) {
    switch (r_.peek().kind) {
      case Tok::AUTO_TRA:
        r_.next();
        f.flags.push_back(Tp::Auto_Tra{r_.expect_string()});
        break;
      case Tok::MENU_STYLE:
        r_.next();
        f.flags.push_back(Tp::Menu_Style{r_.expect_string()});
        break;
      case Tok::ASK_EVERY_COMPONENT:
        r_.next();
        f.flags.push_back(Tp::Ask_Every_Component{});
        break;
      case Tok::ALWAYS: {
        r_.next();
        std::vector<Tp::tp_action> a = actions();
        r_.expect(Tok::END);
        f.flags.push_back(Tp::Always{std::move(a)});
        break;
      }
      case Tok::VERSION:
        r_.next();
        f.flags.push_back(Tp::Version{r_.expect_string()});
        break;
      case Tok::README: {
        r_.next();
        std::vector<std::string> files{r_.expect_string()};
        while (r_.at(Tok::STRING)) files.push_back(r_.next().text);
        f.flags.push_back(Tp::Readme{std::move(files)});
        break;
      }
      case Tok::NO_IF_EVAL_BUG:
        r_.next();
        f.flags.push_back(Tp::No_If_Eval_Bug{});
        break;
      default: return;
    }
  }
}

// allow_missing: (empty) | ALLOW_MISSING name_list
// name_list: (empty) | STRING name_list
std::vector<std::string> tp_grammar::allow_missing() {
  std::vector<std::string> out;
  if (!r_.accept(Tok::ALLOW_MISSING)) return out;
  while (r_.at(Tok::STRING)) out.push_back(Util::upper(r_.next().text));
  return out;
}

// languages: (empty) | LANGUAGE STRING STRING string_list languages
std::vector<Tp::tp_language> tp_grammar::languages() {
  std::vector<Tp::tp_language> out;
  while (r_.accept(Tok::LANGUAGE)) {
    Tp::tp_language l;
    l.lang_name = r_.expect_string();
    l.lang_dir = r_.expect_string();
    l.lang_tra_files = string_list();
    out.push_back(std::move(l));
  }
  return out;
}

// components: (empty) | BEGIN text component_flags actions components
std::vector<Tp::tp_component> tp_grammar::components() {
  std::vector<Tp::tp_component> out;
  int next_number = 0;
  while (r_.accept(Tok::BEGIN)) {
    Tp::tp_component c;
    c.comp_name = text(r_);
    c.comp_flags = component_flags();
    c.comp_number = next_number;
    for (const Tp::tp_component_flag& flag : c.comp_flags) {
      if (const auto* d = std::get_if<Tp::Designated>(&flag)) c.comp_number = d->number;
      if (const auto* l = std::get_if<Tp::Label>(&flag)) c.comp_label = l->label;
    }
    // Wraps instead of overflowing; a number used twice is refused before installing.
    next_number = static_cast<int>(static_cast<unsigned>(c.comp_number) + 1u);
    c.comp_actions = actions();
    out.push_back(std::move(c));
  }
  return out;
}

// Whether a value follows a choice-group question: anything but what may come
// after the flag (another flag, an action, the next component, the end).
bool tp_grammar::at_optional_value() {
  switch (r_.peek().kind) {
    case Tok::BEGIN: case Tok::END_OF_INPUT: case Tok::DEPRECATED: case Tok::REQUIRE_COMPONENT: case Tok::LABEL:
    case Tok::DESIGNATED: case Tok::INSTALL_BY_DEFAULT: case Tok::SUBCOMPONENT: case Tok::FORCED_SUBCOMPONENT:
    case Tok::GROUP: case Tok::REQUIRE_PREDICATE: case Tok::FORBID_COMPONENT:
      return false;
    default:
      return !at_action();
  }
}

// component_flags: (empty) | DEPRECATED text component_flags
//                | REQUIRE_COMPONENT STRING STRING text component_flags
//                | LABEL STRING component_flags | DESIGNATED STRING component_flags
//                | INSTALL_BY_DEFAULT component_flags
//                | SUBCOMPONENT text component_flags | SUBCOMPONENT text value component_flags
//                | FORCED_SUBCOMPONENT text component_flags | FORCED_SUBCOMPONENT text value component_flags
//                | GROUP text component_flags | REQUIRE_PREDICATE value text component_flags
//                | FORBID_COMPONENT STRING STRING text component_flags
std::vector<Tp::tp_component_flag> tp_grammar::component_flags() {
  std::vector<Tp::tp_component_flag> out;
  for (;;) {
    if (r_.accept(Tok::LABEL)) {
      out.push_back(Tp::Label{r_.expect_string()});
    } else if (r_.accept(Tok::DESIGNATED)) {
      out.push_back(Tp::Designated{int_word()});
    } else if (r_.accept(Tok::INSTALL_BY_DEFAULT)) {
      out.push_back(Tp::Install_By_Default{});
    } else if (r_.at(Tok::SUBCOMPONENT) || r_.at(Tok::FORCED_SUBCOMPONENT)) {
      bool forced = r_.next().kind == Tok::FORCED_SUBCOMPONENT;
      Dlg::tlk_string question = text(r_);
      std::optional<Tp::tp_expr> predicate;
      if (at_optional_value()) predicate = value();
      if (forced)
        out.push_back(Tp::Forced_Subcomponent{std::move(question), std::move(predicate)});
      else
        out.push_back(Tp::Subcomponent{std::move(question), std::move(predicate)});
    } else if (r_.accept(Tok::GROUP)) {
      out.push_back(Tp::Group{text(r_)});
    } else if (r_.accept(Tok::REQUIRE_PREDICATE)) {
      Tp::tp_expr predicate = value();
      out.push_back(Tp::Require_Predicate{std::move(predicate), text(r_)});
    } else if (r_.accept(Tok::FORBID_COMPONENT)) {
      Tp::Forbid_Component fc;
      fc.file = r_.expect_string();
      fc.component = int_word();
      fc.message = text(r_);
      out.push_back(std::move(fc));
    } else if (r_.accept(Tok::DEPRECATED)) {
      out.push_back(Tp::Deprecated{text(r_)});
    } else if (r_.accept(Tok::REQUIRE_COMPONENT)) {
      Tp::Require_Component rc;
      rc.file = r_.expect_string();
      rc.component = int_word();
      rc.message = text(r_);
      out.push_back(std::move(rc));
    } else {
      return out;
    }
  }
}

// ---------------------------------------------------------------------------
// Actions

bool tp_grammar::at_action() {
  switch (r_.peek().kind) {
    case Tok::COPY: case Tok::COPY_EXISTING: case Tok::COPY_EXISTING_REGEXP: case Tok::COPY_RANDOM:
    case Tok::RANDOM_SEED: case Tok::COMPILE: case Tok::MKDIR: case Tok::REQUIRE_FILE: case Tok::FORBID_FILE:
    case Tok::APPEND: case Tok::APPEND_COL: case Tok::EXTEND_TOP: case Tok::EXTEND_BOTTOM:
    case Tok::EXTEND_TOP_REGEXP: case Tok::EXTEND_BOTTOM_REGEXP: case Tok::AT_EXIT: case Tok::AT_INTERACTIVE_EXIT:
    case Tok::AT_INTERACTIVE_UNINSTALL: case Tok::AT_UNINSTALL: case Tok::ADD_MUSIC: case Tok::STRING_SET:
    case Tok::UNINSTALL: case Tok::ADD_KIT: case Tok::FAIL: case Tok::PRINT: case Tok::ACTION_IF:
    case Tok::OUTER_SET: case Tok::OUTER_SPRINT: case Tok::OUTER_TEXT_SPRINT: case Tok::OUTER_FOR:
    case Tok::OUTER_WHILE: case Tok::ACTION_FOR_EACH: case Tok::ACTION_MATCH:
    case Tok::DEFINE_ACTION_FUNCTION: case Tok::DEFINE_PATCH_FUNCTION: case Tok::DEFINE_ACTION_MACRO:
    case Tok::DEFINE_PATCH_MACRO: case Tok::LAUNCH_ACTION_FUNCTION: case Tok::LAUNCH_ACTION_MACRO:
    case Tok::INCLUDE: case Tok::LOAD_TRA: case Tok::WARN: case Tok::SILENT: case Tok::VERBOSE:
    case Tok::COPY_LARGE:
    case Tok::ACTION_DEFINE_ARRAY: case Tok::ACTION_DEFINE_ASSOCIATIVE_ARRAY: case Tok::ACTION_CLEAR_ARRAY:
    case Tok::ACTION_PHP_EACH: case Tok::OUTER_INNER_PATCH: case Tok::OUTER_INNER_PATCH_SAVE:
    case Tok::DELETE: case Tok::MOVE:
      return true;
    default:
      return false;
  }
}

// actions: (empty) | action actions
std::vector<Tp::tp_action> tp_grammar::actions() {
  return list(action_stack_, [&] { return at_action(); }, [&] { return action(); });
}

// action: one alternative per action keyword (see the cases).
Tp::tp_action tp_grammar::action() {
  Tok k = r_.peek().kind;
  switch (k) {
    case Tok::COPY: {
      // COPY copy_mode glob file_pairs patches copy_conditions
      r_.next();
      Tp::copy_mode_kind mode = copy_mode();
      bool glob = r_.accept(Tok::GLOB);
      Tp::tp_action a = copy_action(false, false, mode);
      std::get<Tp::Copy>(a.node).copy.copy_use_glob = glob;
      return a;
    }
    case Tok::COPY_EXISTING:
    case Tok::COPY_EXISTING_REGEXP: {
      // COPY_EXISTING copy_mode file_pairs patches copy_conditions
      // COPY_EXISTING_REGEXP copy_mode glob file_pairs patches copy_conditions
      r_.next();
      Tp::copy_mode_kind mode = copy_mode();
      // GLOB: the pattern also matches the files in the override folder.
      bool glob = k == Tok::COPY_EXISTING_REGEXP && r_.accept(Tok::GLOB);
      Tp::tp_action a = copy_action(true, k == Tok::COPY_EXISTING_REGEXP, mode);
      std::get<Tp::Copy>(a.node).copy.copy_use_glob = glob;
      return a;
    }
    case Tok::COPY_LARGE: {
      // COPY_LARGE no_backup glob file_pairs large_conditions; large_conditions: (empty) | IF_EXISTS
      r_.next();
      Tp::Copy_Large c;
      c.backup = !r_.accept(Tok::PLUS);
      c.glob = r_.accept(Tok::GLOB);
      while (r_.at(Tok::STRING)) {
        std::string source = r_.next().text;
        c.file_list.emplace_back(std::move(source), r_.expect_string());
      }
      c.if_exists = r_.accept(Tok::IF_EXISTS);
      return {std::move(c)};
    }
    case Tok::COPY_RANDOM: {
      // COPY_RANDOM string_list patches
      r_.next();
      Tp::Copy_Random c;
      c.files = string_list();
      c.patches = patches();
      return {std::move(c)};
    }
    case Tok::RANDOM_SEED:
      // RANDOM_SEED STRING
      r_.next();
      return {Tp::Random_Seed{int_word()}};
    case Tok::COMPILE: {
      // COMPILE eval_opt string_list eval_opt using; eval_opt: (empty) | EVALUATE_BUFFER
      r_.next();
      Tp::Compile c;
      c.evaluate_buffer = r_.accept(Tok::EVALUATE_BUFFER);
      c.files = string_list();
      if (r_.accept(Tok::EVALUATE_BUFFER)) c.evaluate_buffer = true;
      c.using_files = using_list();
      return {std::move(c)};
    }
    case Tok::MKDIR:
      // MKDIR string_list
      r_.next();
      return {Tp::Mkdir{string_list()}};
    case Tok::REQUIRE_FILE:
    case Tok::FORBID_FILE: {
      // REQUIRE_FILE STRING text | FORBID_FILE STRING text
      r_.next();
      std::string file = r_.expect_string();
      Dlg::tlk_string message = text(r_);
      if (k == Tok::REQUIRE_FILE) return {Tp::Require_File{std::move(file), std::move(message)}};
      return {Tp::Forbid_File{std::move(file), std::move(message)}};
    }
    case Tok::APPEND: {
      // APPEND STRING STRING copy_conditions
      r_.next();
      Tp::Append a;
      a.resource = r_.expect_string();
      a.text = r_.expect_string();
      a.conditions = copy_conditions();
      return {std::move(a)};
    }
    case Tok::APPEND_COL: {
      // APPEND_COL STRING STRING copy_conditions
      r_.next();
      Tp::Append_Col a;
      a.resource = r_.expect_string();
      a.words = words(true);
      a.conditions = copy_conditions();
      return {std::move(a)};
    }
    case Tok::EXTEND_TOP: r_.next(); return extend_action(true, false);
    case Tok::EXTEND_BOTTOM: r_.next(); return extend_action(false, false);
    case Tok::EXTEND_TOP_REGEXP: r_.next(); return extend_action(true, true);
    case Tok::EXTEND_BOTTOM_REGEXP: r_.next(); return extend_action(false, true);
    // AT_EXIT STRING | AT_INTERACTIVE_EXIT STRING | AT_INTERACTIVE_UNINSTALL STRING | AT_UNINSTALL STRING
    case Tok::AT_EXIT: r_.next(); return {Tp::At_Exit{r_.expect_string()}};
    case Tok::AT_INTERACTIVE_EXIT: r_.next(); return {Tp::At_Interactive_Exit{r_.expect_string()}};
    case Tok::AT_UNINSTALL: r_.next(); return {Tp::At_Uninstall{r_.expect_string()}};
    case Tok::AT_INTERACTIVE_UNINSTALL: r_.next(); return {Tp::At_Interactive_Uninstall{r_.expect_string()}};
    case Tok::ADD_MUSIC: {
      // ADD_MUSIC STRING STRING
      r_.next();
      std::string name = r_.expect_string();
      return {Tp::Add_Music{std::move(name), r_.expect_string()}};
    }
    case Tok::STRING_SET: {
      // STRING_SET STRING text
      r_.next();
      std::string target = r_.expect_string();
      return {Tp::String_Set{std::move(target), text(r_)}};
    }
    case Tok::UNINSTALL: {
      // UNINSTALL STRING STRING
      r_.next();
      std::string file = r_.expect_string();
      return {Tp::Uninstall{std::move(file), int_word()}};
    }
    case Tok::ADD_KIT: return add_kit();
    // FAIL text | PRINT text
    case Tok::FAIL: r_.next(); return {Tp::Fail{text(r_)}};
    case Tok::PRINT: r_.next(); return {Tp::Print{text(r_)}};
    case Tok::ACTION_IF: return action_if();
    case Tok::OUTER_SET: {
      // OUTER_SET target assign_op value
      r_.next();
      Tp::Outer_Set a;
      a.target = target();
      a.op = assign_op();
      a.value = value();
      return {std::move(a)};
    }
    case Tok::OUTER_SPRINT: {
      // OUTER_SPRINT target str_value
      r_.next();
      Tp::tp_target t = target();
      return {Tp::Outer_Sprint{std::move(t), str_value()}};
    }
    case Tok::OUTER_TEXT_SPRINT: {
      // OUTER_TEXT_SPRINT target STRING
      r_.next();
      Tp::tp_target t = target();
      return {Tp::Outer_Text_Sprint{std::move(t), r_.expect_string()}};
    }
    case Tok::OUTER_FOR: {
      // OUTER_FOR LPAREN patches SEMICOLON value SEMICOLON patches RPAREN BEGIN actions END
      r_.next();
      nest guard(depth_);
      for_head head = loop_head();
      Tp::Outer_For a{std::move(head.init), std::move(head.condition), std::move(head.step), action_block()};
      return {std::move(a)};
    }
    case Tok::OUTER_WHILE: {
      // OUTER_WHILE value BEGIN actions END
      r_.next();
      nest guard(depth_);
      Tp::Outer_While a;
      a.condition = value();
      a.body = action_block();
      return {std::move(a)};
    }
    case Tok::ACTION_FOR_EACH: {
      // ACTION_FOR_EACH STRING IN string_list BEGIN actions END
      r_.next();
      nest guard(depth_);
      Tp::Action_For_Each a;
      a.variable = r_.expect_string();
      r_.expect(Tok::IN);
      a.items = string_list();
      a.body = action_block();
      return {std::move(a)};
    }
    case Tok::ACTION_MATCH: {
      // ACTION_MATCH STRING WITH match_arms match_default END
      r_.next();
      nest guard(depth_);
      Tp::Action_Match a;
      a.subject = r_.expect_string();
      r_.expect(Tok::WITH);
      match_arms(a.arms, a.otherwise, [&] { return actions(); });
      return {std::move(a)};
    }
    case Tok::DEFINE_ACTION_FUNCTION: case Tok::DEFINE_PATCH_FUNCTION: case Tok::DEFINE_ACTION_MACRO:
    case Tok::DEFINE_PATCH_MACRO: case Tok::LAUNCH_ACTION_FUNCTION: case Tok::LAUNCH_ACTION_MACRO:
      return define_action();
    // INCLUDE string_list | LOAD_TRA string_list
    case Tok::INCLUDE: r_.next(); return {Tp::Include{string_list()}};
    case Tok::LOAD_TRA: r_.next(); return {Tp::Load_Tra{string_list()}};
    // WARN text | SILENT | VERBOSE
    case Tok::WARN: r_.next(); return {Tp::Warn{text(r_)}};
    case Tok::SILENT: r_.next(); return {Tp::Silent{}};
    case Tok::VERBOSE: r_.next(); return {Tp::Verbose{}};
    case Tok::ACTION_DEFINE_ARRAY: case Tok::ACTION_DEFINE_ASSOCIATIVE_ARRAY: case Tok::ACTION_CLEAR_ARRAY:
    case Tok::ACTION_PHP_EACH:
      r_.next();
      return array_action(k);
    case Tok::DELETE: {
      // DELETE delete_mode string_list; delete_mode: (empty) | PLUS
      r_.next();
      Tp::Delete d;
      d.backup = !r_.accept(Tok::PLUS);
      d.files = string_list();
      return {std::move(d)};
    }
    case Tok::MOVE: {
      // MOVE delete_mode file_pairs
      r_.next();
      Tp::Move m;
      m.backup = !r_.accept(Tok::PLUS);
      while (r_.at(Tok::STRING)) {
        std::string source = r_.next().text;
        m.files.emplace_back(std::move(source), r_.expect_string());
      }
      return {std::move(m)};
    }
    case Tok::OUTER_INNER_PATCH: {
      // OUTER_INNER_PATCH STRING BEGIN patches END
      r_.next();
      nest guard(depth_);
      std::string text = r_.expect_string();
      return {Tp::Outer_Inner_Patch{std::move(text), patch_block()}};
    }
    case Tok::OUTER_INNER_PATCH_SAVE: {
      // OUTER_INNER_PATCH_SAVE target STRING BEGIN patches END
      r_.next();
      nest guard(depth_);
      Tp::tp_target t = target();
      std::string text = r_.expect_string();
      return {Tp::Outer_Inner_Patch_Save{std::move(t), std::move(text), patch_block()}};
    }
    default: r_.syntax_error();
  }
}

// copy_mode: (empty) | PLUS | MINUS
Tp::copy_mode_kind tp_grammar::copy_mode() {
  if (r_.accept(Tok::PLUS)) return Tp::copy_mode_kind::Plus;
  if (r_.accept(Tok::MINUS)) return Tp::copy_mode_kind::Minus;
  return Tp::copy_mode_kind::Backup;
}

// file_pairs patches copy_conditions, after the COPY keyword and its switches;
// file_pairs: (empty) | STRING STRING file_pairs
// copy_conditions also takes BUT_ONLY_IF_IT_CHANGES and IF_EXISTS here.
Tp::tp_action tp_grammar::copy_action(bool existing, bool regexp, Tp::copy_mode_kind mode) {
  Tp::tp_copy c;
  c.copy_get_existing = existing;
  c.copy_use_regexp = regexp;
  c.copy_mode = mode;
  while (r_.at(Tok::STRING)) {
    std::string source = r_.next().text;
    c.copy_file_list.emplace_back(std::move(source), r_.expect_string());
  }
  c.copy_patches = patches();
  c.copy_conditions = copy_conditions(&c);
  return {Tp::Copy{std::move(c)}};
}

// EXTEND_TOP STRING STRING patches using (and EXTEND_BOTTOM, and the _REGEXP forms)
Tp::tp_action tp_grammar::extend_action(bool top, bool regexp) {
  std::string existing = r_.expect_string();
  std::string source = r_.expect_string();
  std::vector<Tp::tp_patch> p = patches();
  std::vector<std::string> u = using_list();
  if (top) return {Tp::Extend_Top{regexp, std::move(existing), std::move(source), std::move(p), std::move(u)}};
  return {Tp::Extend_Bottom{regexp, std::move(existing), std::move(source), std::move(p), std::move(u)}};
}

// ADD_KIT STRING x14 SAY text SAY text SAY text; the strings fill, in source
// order, the name, the CLASWEAP, WEAPPROF, ABCLASRQ, ABCLSMOD, ABDCDSRQ,
// ABDCSCRQ, ALIGNMNT and DUALCLAS lines, the ability table, the kit tables,
// the last KITLIST values, the abbreviation and the 25STWEAP items.
Tp::tp_action tp_grammar::add_kit() {
  r_.expect(Tok::ADD_KIT);
  Tp::tp_kit k;
  k.kit_name = r_.expect_string();
  k.clasweap = r_.expect_string();
  k.weapprof = r_.expect_string();
  k.abclasrq = r_.expect_string();
  k.abclsmod = r_.expect_string();
  k.abdcdsrq = r_.expect_string();
  k.abdcscrq = r_.expect_string();
  k.alignmnt = r_.expect_string();
  k.dualclas = r_.expect_string();
  k.clab_file = r_.expect_string();
  k.kit_table_names = words(false);
  k.kitlist_last = r_.expect_string();
  k.luabbr = r_.expect_string();
  k.stweap25_items = words(true);
  r_.expect(Tok::SAY);
  k.lower = text(r_);
  r_.expect(Tok::SAY);
  k.mixed = text(r_);
  r_.expect(Tok::SAY);
  k.help = text(r_);
  return {Tp::Add_Kit{std::move(k)}};
}

// action_if: ACTION_IF value then_kw BEGIN actions END action_else; then_kw: (empty) | THEN
// action_else: (empty) | ELSE BEGIN actions END | ELSE action_if
Tp::tp_action tp_grammar::action_if() {
  r_.expect(Tok::ACTION_IF);
  nest guard(depth_);
  Tp::Action_If a;
  a.condition = value();
  r_.accept(Tok::THEN);
  a.then_actions = action_block();
  if (r_.accept(Tok::ELSE)) {
    if (r_.at(Tok::ACTION_IF))
      a.else_actions.push_back(action_if());
    else
      a.else_actions = action_block();
  }
  return {std::move(a)};
}

// BEGIN actions END
std::vector<Tp::tp_action> tp_grammar::action_block() {
  r_.expect(Tok::BEGIN);
  std::vector<Tp::tp_action> a = actions();
  r_.expect(Tok::END);
  return a;
}

// ---------------------------------------------------------------------------
// The install log

namespace {

// The line comment that follows an entry's numbers on their line, which is
// where the log keeps a component's name; the lexer skips it as any comment.
std::optional<std::string> name_comment(const Util::TokenStream& lexbuf) {
  const std::string& text = lexbuf.text();
  std::size_t at = text.find_first_not_of(" \t", lexbuf.pos());
  if (at == std::string::npos || text.compare(at, 2, "//") != 0) return std::nullopt;
  at += 2;
  if (at < text.size() && text[at] == ' ') ++at;
  std::size_t end = text.find_first_of("\r\n", at);
  return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

}  // namespace

// log_entries: (empty) | STRING STRING_REF STRING_REF log_entries
//            | STRING STRING_REF STRING_REF STRING log_entries
// A STRING after the two numbers is the component name unless a STRING_REF
// follows it: then it is the next entry's file, so lines without names read
// as separate entries. Without one, a line comment after the numbers is the
// name. A log that does not parse is reported with what was expected where it
// stops, for the user who mends it by hand.
std::vector<Tp::log_entry> tp_grammar::log() {
  auto expect = [&](Tok kind, const std::string& what) {
    if (!r_.at(kind)) Util::report_grammar_problem("expected " + what);
    return r_.next();
  };
  std::vector<Tp::log_entry> out;
  std::optional<std::string> next_file;
  for (;;) {
    Tp::log_entry e;
    if (next_file) {
      e.file = std::move(*next_file);
      next_file.reset();
    } else if (r_.accept(Tok::END_OF_INPUT)) {
      return out;
    } else {
      e.file = expect(Tok::STRING, "the TP2 file of an entry, as ~MYMOD.TP2~, or the end of the log").text;
    }
    e.language = expect(Tok::STRING_REF, "the language number, as #0, after ~" + e.file + "~").number;
    e.component = expect(Tok::STRING_REF, Util::format("the component number, as #0, after ~%s~ #%d", e.file,
                                                       e.language)).number;
    e.name = name_comment(r_.lexbuf());
    if (r_.at(Tok::STRING)) {
      std::string s = r_.next().text;
      if (r_.at(Tok::STRING_REF))
        next_file = std::move(s);
      else
        e.name = std::move(s);
    }
    out.push_back(std::move(e));
  }
}

// Every road to a TP2 file (the installer, the conversions) comes here, so the
// installer's later keywords are keywords for this file and no other.
Tp::tp_file tp_file(Util::TokenStream& lexbuf) {
  Dlexer::tp2_mode_scope tp2_mode;
  return tp_grammar(lexbuf).file();
}

std::vector<Tp::tp_action> tpa_file(Util::TokenStream& lexbuf) {
  Dlexer::tp2_mode_scope tp2_mode;
  return tp_grammar(lexbuf).tpa();
}

std::vector<Tp::log_entry> log_file(Util::TokenStream& lexbuf) { return tp_grammar(lexbuf).log(); }

}  // namespace Dparser
