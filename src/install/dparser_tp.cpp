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
    case Tok::BEGIN:
    case Tok::END_OF_INPUT:
    case Tok::DEPRECATED:
    case Tok::REQUIRE_COMPONENT:
    case Tok::LABEL:
    case Tok::DESIGNATED:
    case Tok::INSTALL_BY_DEFAULT:
    case Tok::SUBCOMPONENT:
    case Tok::FORCED_SUBCOMPONENT:
    case Tok::GROUP:
    case Tok::REQUIRE_PREDICATE:
    case Tok::FORBID_COMPONENT: return false;
    default: return !at_action();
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

const rule_table<tp_grammar::action_rule>& tp_grammar::action_rules() {
  static const rule_table<action_rule> table{main_actions(), array_actions(), function_actions()};
  return table;
}

bool tp_grammar::at_action() { return action_rules()[r_.peek().kind] != nullptr; }

// actions: (empty) | action actions
std::vector<Tp::tp_action> tp_grammar::actions() {
  return list(
      action_stack_, [&] { return at_action(); }, [&] { return action(); });
}

// action: one alternative per action keyword (see the rules).
Tp::tp_action tp_grammar::action() {
  Tok k = r_.peek().kind;
  action_rule rule = action_rules()[k];
  if (!rule) r_.syntax_error();
  r_.next();
  return rule(*this, k);
}

std::span<const keyword_rule<tp_grammar::action_rule>> tp_grammar::main_actions() {
  // COPY_EXISTING copy_mode file_pairs patches copy_conditions
  // COPY_EXISTING_REGEXP copy_mode glob file_pairs patches copy_conditions
  static constexpr action_rule copy_existing = [](tp_grammar& g, Tok k) -> Tp::tp_action {
    Tp::copy_mode_kind mode = g.copy_mode();
    // GLOB: the pattern also matches the files in the override folder.
    bool glob = k == Tok::COPY_EXISTING_REGEXP && g.r_.accept(Tok::GLOB);
    Tp::tp_action a = g.copy_action(true, k == Tok::COPY_EXISTING_REGEXP, mode);
    std::get<Tp::Copy>(a.node).copy.copy_use_glob = glob;
    return a;
  };
  // REQUIRE_FILE STRING text | FORBID_FILE STRING text
  static constexpr action_rule require_file = [](tp_grammar& g, Tok k) -> Tp::tp_action {
    std::string file = g.r_.expect_string();
    Dlg::tlk_string message = text(g.r_);
    if (k == Tok::REQUIRE_FILE) return {Tp::Require_File{std::move(file), std::move(message)}};
    return {Tp::Forbid_File{std::move(file), std::move(message)}};
  };
  static constexpr keyword_rule<action_rule> rules[] = {
      // COPY copy_mode glob file_pairs patches copy_conditions
      {Tok::COPY,
       [](tp_grammar& g, Tok) -> Tp::tp_action {
         Tp::copy_mode_kind mode = g.copy_mode();
         bool glob = g.r_.accept(Tok::GLOB);
         Tp::tp_action a = g.copy_action(false, false, mode);
         std::get<Tp::Copy>(a.node).copy.copy_use_glob = glob;
         return a;
       }},
      {Tok::COPY_EXISTING, copy_existing},
      {Tok::COPY_EXISTING_REGEXP, copy_existing},
      // COPY_LARGE no_backup glob file_pairs large_conditions; large_conditions: (empty) | IF_EXISTS
      {Tok::COPY_LARGE,
       [](tp_grammar& g, Tok) -> Tp::tp_action {
         Tp::Copy_Large c;
         c.backup = !g.r_.accept(Tok::PLUS);
         c.glob = g.r_.accept(Tok::GLOB);
         while (g.r_.at(Tok::STRING)) {
           std::string source = g.r_.next().text;
           c.file_list.emplace_back(std::move(source), g.r_.expect_string());
         }
         c.if_exists = g.r_.accept(Tok::IF_EXISTS);
         return {std::move(c)};
       }},
      // COPY_RANDOM string_list patches
      {Tok::COPY_RANDOM,
       [](tp_grammar& g, Tok) -> Tp::tp_action {
         Tp::Copy_Random c;
         c.files = g.string_list();
         c.patches = g.patches();
         return {std::move(c)};
       }},
      // RANDOM_SEED STRING
      {Tok::RANDOM_SEED, [](tp_grammar& g, Tok) -> Tp::tp_action { return {Tp::Random_Seed{g.int_word()}}; }},
      // COMPILE eval_opt string_list eval_opt using; eval_opt: (empty) | EVALUATE_BUFFER
      {Tok::COMPILE,
       [](tp_grammar& g, Tok) -> Tp::tp_action {
         Tp::Compile c;
         c.evaluate_buffer = g.r_.accept(Tok::EVALUATE_BUFFER);
         c.files = g.string_list();
         if (g.r_.accept(Tok::EVALUATE_BUFFER)) c.evaluate_buffer = true;
         c.using_files = g.using_list();
         return {std::move(c)};
       }},
      // MKDIR string_list
      {Tok::MKDIR, [](tp_grammar& g, Tok) -> Tp::tp_action { return {Tp::Mkdir{g.string_list()}}; }},
      {Tok::REQUIRE_FILE, require_file},
      {Tok::FORBID_FILE, require_file},
      // APPEND STRING STRING copy_conditions
      {Tok::APPEND,
       [](tp_grammar& g, Tok) -> Tp::tp_action {
         Tp::Append a;
         a.resource = g.r_.expect_string();
         a.text = g.r_.expect_string();
         a.conditions = g.copy_conditions();
         return {std::move(a)};
       }},
      // APPEND_COL STRING STRING copy_conditions
      {Tok::APPEND_COL,
       [](tp_grammar& g, Tok) -> Tp::tp_action {
         Tp::Append_Col a;
         a.resource = g.r_.expect_string();
         a.words = g.words(true);
         a.conditions = g.copy_conditions();
         return {std::move(a)};
       }},
      {Tok::EXTEND_TOP, [](tp_grammar& g, Tok) { return g.extend_action(true, false); }},
      {Tok::EXTEND_BOTTOM, [](tp_grammar& g, Tok) { return g.extend_action(false, false); }},
      {Tok::EXTEND_TOP_REGEXP, [](tp_grammar& g, Tok) { return g.extend_action(true, true); }},
      {Tok::EXTEND_BOTTOM_REGEXP, [](tp_grammar& g, Tok) { return g.extend_action(false, true); }},
      // AT_EXIT STRING | AT_INTERACTIVE_EXIT STRING | AT_INTERACTIVE_UNINSTALL STRING | AT_UNINSTALL STRING
      {Tok::AT_EXIT, [](tp_grammar& g, Tok) -> Tp::tp_action { return {Tp::At_Exit{g.r_.expect_string()}}; }},
      {Tok::AT_INTERACTIVE_EXIT,
       [](tp_grammar& g, Tok) -> Tp::tp_action { return {Tp::At_Interactive_Exit{g.r_.expect_string()}}; }},
      {Tok::AT_UNINSTALL, [](tp_grammar& g, Tok) -> Tp::tp_action { return {Tp::At_Uninstall{g.r_.expect_string()}}; }},
      {Tok::AT_INTERACTIVE_UNINSTALL,
       [](tp_grammar& g, Tok) -> Tp::tp_action { return {Tp::At_Interactive_Uninstall{g.r_.expect_string()}}; }},
      // ADD_MUSIC STRING STRING
      {Tok::ADD_MUSIC,
       [](tp_grammar& g, Tok) -> Tp::tp_action {
         std::string name = g.r_.expect_string();
         return {Tp::Add_Music{std::move(name), g.r_.expect_string()}};
       }},
      // STRING_SET STRING text
      {Tok::STRING_SET,
       [](tp_grammar& g, Tok) -> Tp::tp_action {
         std::string target = g.r_.expect_string();
         return {Tp::String_Set{std::move(target), text(g.r_)}};
       }},
      // UNINSTALL STRING STRING
      {Tok::UNINSTALL,
       [](tp_grammar& g, Tok) -> Tp::tp_action {
         std::string file = g.r_.expect_string();
         return {Tp::Uninstall{std::move(file), g.int_word()}};
       }},
      {Tok::ADD_KIT, [](tp_grammar& g, Tok) { return g.add_kit(); }},
      // FAIL text | PRINT text
      {Tok::FAIL, [](tp_grammar& g, Tok) -> Tp::tp_action { return {Tp::Fail{text(g.r_)}}; }},
      {Tok::PRINT, [](tp_grammar& g, Tok) -> Tp::tp_action { return {Tp::Print{text(g.r_)}}; }},
      {Tok::ACTION_IF, [](tp_grammar& g, Tok) { return g.action_if(); }},
      // OUTER_SET target assign_op value
      {Tok::OUTER_SET,
       [](tp_grammar& g, Tok) -> Tp::tp_action {
         Tp::Outer_Set a;
         a.target = g.target();
         a.op = g.assign_op();
         a.value = g.value();
         return {std::move(a)};
       }},
      // OUTER_SPRINT target str_value
      {Tok::OUTER_SPRINT,
       [](tp_grammar& g, Tok) -> Tp::tp_action {
         Tp::tp_target t = g.target();
         return {Tp::Outer_Sprint{std::move(t), g.str_value()}};
       }},
      // OUTER_TEXT_SPRINT target STRING
      {Tok::OUTER_TEXT_SPRINT,
       [](tp_grammar& g, Tok) -> Tp::tp_action {
         Tp::tp_target t = g.target();
         return {Tp::Outer_Text_Sprint{std::move(t), g.r_.expect_string()}};
       }},
      // OUTER_FOR LPAREN patches SEMICOLON value SEMICOLON patches RPAREN BEGIN actions END
      {Tok::OUTER_FOR,
       [](tp_grammar& g, Tok) -> Tp::tp_action {
         nest guard(g.depth_);
         for_head head = g.loop_head();
         Tp::Outer_For a{std::move(head.init), std::move(head.condition), std::move(head.step), g.action_block()};
         return {std::move(a)};
       }},
      // OUTER_WHILE value BEGIN actions END
      {Tok::OUTER_WHILE,
       [](tp_grammar& g, Tok) -> Tp::tp_action {
         nest guard(g.depth_);
         Tp::Outer_While a;
         a.condition = g.value();
         a.body = g.action_block();
         return {std::move(a)};
       }},
      // ACTION_FOR_EACH STRING IN string_list BEGIN actions END
      {Tok::ACTION_FOR_EACH,
       [](tp_grammar& g, Tok) -> Tp::tp_action {
         nest guard(g.depth_);
         Tp::Action_For_Each a;
         a.variable = g.r_.expect_string();
         g.r_.expect(Tok::IN);
         a.items = g.string_list();
         a.body = g.action_block();
         return {std::move(a)};
       }},
      // ACTION_MATCH STRING WITH match_arms match_default END
      {Tok::ACTION_MATCH,
       [](tp_grammar& g, Tok) -> Tp::tp_action {
         nest guard(g.depth_);
         Tp::Action_Match a;
         a.subject = g.r_.expect_string();
         g.r_.expect(Tok::WITH);
         g.match_arms(a.arms, a.otherwise, [&] { return g.actions(); });
         return {std::move(a)};
       }},
      // INCLUDE string_list | LOAD_TRA string_list
      {Tok::INCLUDE, [](tp_grammar& g, Tok) -> Tp::tp_action { return {Tp::Include{g.string_list()}}; }},
      {Tok::LOAD_TRA, [](tp_grammar& g, Tok) -> Tp::tp_action { return {Tp::Load_Tra{g.string_list()}}; }},
      // WARN text | SILENT | VERBOSE
      {Tok::WARN, [](tp_grammar& g, Tok) -> Tp::tp_action { return {Tp::Warn{text(g.r_)}}; }},
      {Tok::SILENT, [](tp_grammar&, Tok) -> Tp::tp_action { return {Tp::Silent{}}; }},
      {Tok::VERBOSE, [](tp_grammar&, Tok) -> Tp::tp_action { return {Tp::Verbose{}}; }},
      // DELETE delete_mode string_list; delete_mode: (empty) | PLUS
      {Tok::DELETE,
       [](tp_grammar& g, Tok) -> Tp::
                                  tp_action {
                                    Tp::Delete d;
                                    d.backup = !g.r_.accept(Tok::PLUS);
                                    d.files = g.string_list();
                                    return {std::move(d)};
                                  }},
      // MOVE delete_mode file_pairs
      {Tok::MOVE,
       [](tp_grammar& g, Tok) -> Tp::
                                  tp_action {
                                    Tp::Move m;
                                    m.backup = !g.r_.accept(Tok::PLUS);
                                    while (g.r_.at(Tok::STRING)) {
                                      std::string source = g.r_.next().text;
                                      m.files.emplace_back(std::move(source), g.r_.expect_string());
                                    }
                                    return {std::move(m)};
                                  }},
      // OUTER_INNER_PATCH STRING BEGIN patches END
      {Tok::OUTER_INNER_PATCH,
       [](tp_grammar& g, Tok) -> Tp::
                                  tp_action {
                                    nest guard(g.depth_);
                                    std::string text = g.r_.expect_string();
                                    return {Tp::Outer_Inner_Patch{std::move(text), g.patch_block()}};
                                  }},
      // OUTER_INNER_PATCH_SAVE target STRING BEGIN patches END
      {Tok::OUTER_INNER_PATCH_SAVE,
       [](tp_grammar& g, Tok) -> Tp::
                                  tp_action {
                                    nest guard(g.depth_);
                                    Tp::tp_target t = g.target();
                                    std::string text = g.r_.expect_string();
                                    return {Tp::Outer_Inner_Patch_Save{std::move(t), std::move(text), g.patch_block()}};
                                  }},
  };
  return rules;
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

// ADD_KIT STRING x14 SAY text SAY text SAY text, after the keyword; the strings fill, in source
// order, the name, the CLASWEAP, WEAPPROF, ABCLASRQ, ABCLSMOD, ABDCDSRQ,
// ABDCSCRQ, ALIGNMNT and DUALCLAS lines, the ability table, the kit tables,
// the last KITLIST values, the abbreviation and the 25STWEAP items.
Tp::tp_action tp_grammar::add_kit() {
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

// action_if: ACTION_IF value then_kw BEGIN actions END action_else, after the keyword; then_kw: (empty) | THEN
// action_else: (empty) | ELSE BEGIN actions END | ELSE action_if
Tp::tp_action tp_grammar::action_if() {
  nest guard(depth_);
  Tp::Action_If a;
  a.condition = value();
  r_.accept(Tok::THEN);
  a.then_actions = action_block();
  if (r_.accept(Tok::ELSE)) {
    if (r_.accept(Tok::ACTION_IF))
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
    e.component =
        expect(Tok::STRING_REF, Util::format("the component number, as #0, after ~%s~ #%d", e.file, e.language)).number;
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
