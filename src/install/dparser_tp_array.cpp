// The TP2 grammar's arrays: their definitions, clearing and PHP_EACH, as
// actions (ACTION_...) and as patches.
#include "install/dparser_tp_grammar.h"

namespace Dparser {

using Dlexer::Tok;

// assoc_entries: (empty) | assoc_key ARROW STRING assoc_entries
// assoc_key: STRING | STRING COMMA assoc_key
std::vector<Tp::Array_Entry> tp_grammar::assoc_entries() {
  std::vector<Tp::Array_Entry> out;
  while (r_.at(Tok::STRING)) {
    Tp::Array_Entry e;
    e.key.push_back(r_.next().text);
    while (r_.accept(Tok::COMMA)) e.key.push_back(r_.expect_string());
    r_.expect(Tok::ARROW);
    e.value = r_.expect_string();
    out.push_back(std::move(e));
  }
  return out;
}

// STRING AS STRING ARROW STRING, the head of PHP_EACH and ACTION_PHP_EACH.
tp_grammar::each_head tp_grammar::php_each_head() {
  each_head h;
  h.array = r_.expect_string();
  r_.expect(Tok::AS);
  h.key = r_.expect_string();
  r_.expect(Tok::ARROW);
  h.value = r_.expect_string();
  return h;
}

std::span<const keyword_rule<tp_grammar::action_rule>> tp_grammar::array_actions() {
  static constexpr keyword_rule<action_rule> rules[] = {
      // ACTION_DEFINE_ARRAY STRING BEGIN string_list END
      {Tok::ACTION_DEFINE_ARRAY,
       [](tp_grammar& g, Tok) -> Tp::tp_action {
         std::string array = g.r_.expect_string();
         g.r_.expect(Tok::BEGIN);
         Tp::Action_Define_Array a{std::move(array), g.string_list()};
         g.r_.expect(Tok::END);
         return {std::move(a)};
       }},
      // ACTION_DEFINE_ASSOCIATIVE_ARRAY STRING BEGIN assoc_entries END
      {Tok::ACTION_DEFINE_ASSOCIATIVE_ARRAY,
       [](tp_grammar& g, Tok) -> Tp::tp_action {
         std::string array = g.r_.expect_string();
         g.r_.expect(Tok::BEGIN);
         Tp::Action_Define_Associative_Array a{std::move(array), g.assoc_entries()};
         g.r_.expect(Tok::END);
         return {std::move(a)};
       }},
      // ACTION_CLEAR_ARRAY STRING
      {Tok::ACTION_CLEAR_ARRAY,
       [](tp_grammar& g, Tok) -> Tp::tp_action { return {Tp::Action_Clear_Array{g.r_.expect_string()}}; }},
      // ACTION_PHP_EACH STRING AS STRING ARROW STRING BEGIN actions END
      {Tok::ACTION_PHP_EACH,
       [](tp_grammar& g, Tok) -> Tp::tp_action {
         nest guard(g.depth_);
         each_head h = g.php_each_head();
         return {Tp::Action_Php_Each{std::move(h.array), std::move(h.key), std::move(h.value), g.action_block()}};
       }},
  };
  return rules;
}

// DEFINE_ARRAY, DEFINE_ASSOCIATIVE_ARRAY, CLEAR_ARRAY and PHP_EACH with the
// operands of the actions, PHP_EACH with a patch body.
std::span<const keyword_rule<tp_grammar::patch_rule>> tp_grammar::array_patches() {
  static constexpr keyword_rule<patch_rule> rules[] = {
      {Tok::DEFINE_ARRAY,
       [](tp_grammar& g, Tok) -> Tp::tp_patch {
         std::string array = g.r_.expect_string();
         g.r_.expect(Tok::BEGIN);
         Tp::Define_Array a{std::move(array), g.string_list()};
         g.r_.expect(Tok::END);
         return {std::move(a)};
       }},
      {Tok::DEFINE_ASSOCIATIVE_ARRAY,
       [](tp_grammar& g, Tok) -> Tp::tp_patch {
         std::string array = g.r_.expect_string();
         g.r_.expect(Tok::BEGIN);
         Tp::Define_Associative_Array a{std::move(array), g.assoc_entries()};
         g.r_.expect(Tok::END);
         return {std::move(a)};
       }},
      {Tok::CLEAR_ARRAY, [](tp_grammar& g, Tok) -> Tp::tp_patch { return {Tp::Clear_Array{g.r_.expect_string()}}; }},
      {Tok::PHP_EACH,
       [](tp_grammar& g, Tok) -> Tp::tp_patch {
         nest guard(g.depth_);
         each_head h = g.php_each_head();
         return {Tp::Php_Each{std::move(h.array), std::move(h.key), std::move(h.value), g.patch_block()}};
       }},
  };
  return rules;
}

}  // namespace Dparser
