// The TP2 grammar's parser object, shared by the files that hold its rules:
// recursive descent with one token of lookahead, precedence climbing for values.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "dialog/dparser.h"
#include "install/tp.h"

namespace Dparser {

class tp_grammar;

// A keyword and the rule that parses what follows it.
template <class Rule>
struct keyword_rule {
  Dlexer::Tok keyword;
  Rule rule;
};

// The rules by keyword, gathered from the lists of the grammar's files: the
// one place a keyword is named, read both to see whether a token starts an
// item and to parse it.
template <class Rule>
class rule_table {
 public:
  rule_table(std::initializer_list<std::span<const keyword_rule<Rule>>> lists) {
    for (std::span<const keyword_rule<Rule>> list : lists)
      for (const keyword_rule<Rule>& k : list) {
        Rule& slot = rules_[static_cast<std::size_t>(k.keyword)];
        if (slot) throw std::logic_error("a TP2 keyword with two rules");
        slot = k.rule;
      }
  }
  // Nothing for a token that starts no item.
  Rule operator[](Dlexer::Tok k) const { return rules_[static_cast<std::size_t>(k)]; }

 private:
  std::array<Rule, static_cast<std::size_t>(Dlexer::Tok::FORCED_STRING_REF) + 1> rules_{};
};

class tp_grammar {
 public:
  explicit tp_grammar(Util::TokenStream& lexbuf) : r_(lexbuf) {}

  Tp::tp_file file();
  std::vector<Tp::tp_action> tpa();
  std::vector<Tp::log_entry> log();

  // Hostile input must not exhaust the stack: nested blocks and parentheses are
  // bounded like the D grammar's, and so is the depth of the trees that long
  // operator chains build (the installer walks them recursively).
  static constexpr int max_nesting = 100;
  static constexpr int max_tree_depth = 1000;

 private:
  // A value with the depth of its tree.
  struct expr_node {
    Tp::tp_expr expr;
    int depth;
  };

  // One level deeper for as long as it lives.
  class nest {
   public:
    explicit nest(int& depth);
    ~nest() { --depth_; }
    nest(const nest&) = delete;
    nest& operator=(const nest&) = delete;

   private:
    int& depth_;
  };

  // The depth of a node over children of the given depths; too deep a tree is refused.
  static int deeper(int a, int b = 0, int c = 0);

  // ---- small pieces (dparser_tp.cpp)
  std::vector<std::string> string_list();
  std::vector<std::string> using_list();
  int int_word();
  long long long_word();
  std::vector<std::string> words(bool dollar_is_empty);

  // The rule of a keyword, called once the keyword is read.
  using action_rule = Tp::tp_action (*)(tp_grammar&, Dlexer::Tok);
  using patch_rule = Tp::tp_patch (*)(tp_grammar&, Dlexer::Tok);
  static const rule_table<action_rule>& action_rules();  // dparser_tp.cpp
  static const rule_table<patch_rule>& patch_rules();    // dparser_tp_patch.cpp
  // Each file's own keywords.
  static std::span<const keyword_rule<action_rule>> main_actions();      // dparser_tp.cpp
  static std::span<const keyword_rule<patch_rule>> main_patches();       // dparser_tp_patch.cpp
  static std::span<const keyword_rule<action_rule>> array_actions();     // dparser_tp_array.cpp
  static std::span<const keyword_rule<patch_rule>> array_patches();      // dparser_tp_array.cpp
  static std::span<const keyword_rule<action_rule>> function_actions();  // dparser_tp_function.cpp

  // ---- file structure and actions (dparser_tp.cpp)
  void tp_flags(Tp::tp_file& f);
  std::vector<std::string> allow_missing();
  std::vector<Tp::tp_language> languages();
  std::vector<Tp::tp_component> components();
  std::vector<Tp::tp_component_flag> component_flags();
  bool at_optional_value();
  bool at_action();
  std::vector<Tp::tp_action> actions();
  Tp::tp_action action();
  Tp::copy_mode_kind copy_mode();
  Tp::tp_action copy_action(bool existing, bool regexp, Tp::copy_mode_kind mode);
  Tp::tp_action extend_action(bool top, bool regexp);
  Tp::tp_action add_kit();
  Tp::tp_action action_if();
  std::vector<Tp::tp_action> action_block();

  // ---- copy conditions and patches (dparser_tp_patch.cpp)
  std::vector<Tp::tp_copy_condition> copy_conditions(Tp::tp_copy* copy = nullptr);
  bool at_patch();
  std::vector<Tp::tp_patch> patches();
  Tp::tp_patch patch();
  Tp::tp_patch patch_if();
  std::vector<Tp::tp_patch> patch_block();
  template <class Read>
  Tp::tp_patch read_int();
  std::optional<int> write_length();

  // ---- arrays (dparser_tp_array.cpp)
  struct each_head {
    std::string array;
    std::string key;
    std::string value;
  };
  std::vector<Tp::Array_Entry> assoc_entries();
  each_head php_each_head();

  // ---- values and assignments (dparser_tp_value.cpp)
  Tp::tp_expr value();
  expr_node value_at(int min_level);
  expr_node value_unary();
  expr_node value_primary();
  std::optional<Tp::str_operand> string_operand();
  Tp::Array_Ref array_ref();
  Tp::tp_target target();
  Tp::assign_op assign_op();
  Tp::str_value str_value();

  // ---- functions and macros (dparser_tp_function.cpp)
  Tp::fn_params fn_params();
  Tp::fn_args fn_args();
  std::vector<Tp::Ret_Bind> rets();

  // The arms and DEFAULT of a MATCH, up to its END, with bodies parsed by body():
  // match_arms: (empty) | STRING string_list when_opt BEGIN body END match_arms
  // when_opt: (empty) | WHEN value; match_default: (empty) | DEFAULT body
  template <class T, class Body>
  void match_arms(std::vector<Tp::Match_Arm<T>>& arms, std::vector<T>& otherwise, Body body) {
    while (r_.at(Dlexer::Tok::STRING)) {
      Tp::Match_Arm<T> arm;
      arm.options = string_list();
      if (r_.accept(Dlexer::Tok::WHEN)) arm.when = value();
      r_.expect(Dlexer::Tok::BEGIN);
      arm.body = body();
      r_.expect(Dlexer::Tok::END);
      arms.push_back(std::move(arm));
    }
    if (r_.accept(Dlexer::Tok::DEFAULT)) otherwise = body();
    r_.expect(Dlexer::Tok::END);
  }

  // The head of FOR and OUTER_FOR: LPAREN patches SEMICOLON value SEMICOLON patches RPAREN
  struct for_head {
    std::vector<Tp::tp_patch> init;
    Tp::tp_expr condition;
    std::vector<Tp::tp_patch> step;
  };
  for_head loop_head();

  // The items one() parses while at() holds, in one vector of their exact size:
  // they gather on a stack shared by the nested lists, so the lists do not
  // grow step by step.
  template <class T, class At, class One>
  std::vector<T> list(std::vector<T>& stack, At at, One one) {
    std::size_t start = stack.size();
    while (at()) stack.push_back(one());
    std::vector<T> out(std::make_move_iterator(stack.begin() + static_cast<std::ptrdiff_t>(start)),
                       std::make_move_iterator(stack.end()));
    stack.erase(stack.begin() + static_cast<std::ptrdiff_t>(start), stack.end());
    return out;
  }

  Reader r_;
  int depth_ = 0;
  std::vector<Tp::tp_action> action_stack_;
  std::vector<Tp::tp_patch> patch_stack_;
};

}  // namespace Dparser
