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

// After the keyword:
// ACTION_DEFINE_ARRAY STRING BEGIN string_list END
// | ACTION_DEFINE_ASSOCIATIVE_ARRAY STRING BEGIN assoc_entries END
// | ACTION_CLEAR_ARRAY STRING
// | ACTION_PHP_EACH STRING AS STRING ARROW STRING BEGIN actions END
Tp::tp_action tp_grammar::array_action(Tok keyword) {
  switch (keyword) {
    case Tok::ACTION_DEFINE_ARRAY: {
      std::string array = r_.expect_string();
      r_.expect(Tok::BEGIN);
      Tp::Action_Define_Array a{std::move(array), string_list()};
      r_.expect(Tok::END);
      return {std::move(a)};
    }
    case Tok::ACTION_DEFINE_ASSOCIATIVE_ARRAY: {
      std::string array = r_.expect_string();
      r_.expect(Tok::BEGIN);
      Tp::Action_Define_Associative_Array a{std::move(array), assoc_entries()};
      r_.expect(Tok::END);
      return {std::move(a)};
    }
    case Tok::ACTION_CLEAR_ARRAY: return {Tp::Action_Clear_Array{r_.expect_string()}};
    default: {
      nest guard(depth_);
      each_head h = php_each_head();
      return {Tp::Action_Php_Each{std::move(h.array), std::move(h.key), std::move(h.value), action_block()}};
    }
  }
}

// After the keyword: DEFINE_ARRAY, DEFINE_ASSOCIATIVE_ARRAY, CLEAR_ARRAY and
// PHP_EACH with the operands of the actions, PHP_EACH with a patch body.
Tp::tp_patch tp_grammar::array_patch(Tok keyword) {
  switch (keyword) {
    case Tok::DEFINE_ARRAY: {
      std::string array = r_.expect_string();
      r_.expect(Tok::BEGIN);
      Tp::Define_Array a{std::move(array), string_list()};
      r_.expect(Tok::END);
      return {std::move(a)};
    }
    case Tok::DEFINE_ASSOCIATIVE_ARRAY: {
      std::string array = r_.expect_string();
      r_.expect(Tok::BEGIN);
      Tp::Define_Associative_Array a{std::move(array), assoc_entries()};
      r_.expect(Tok::END);
      return {std::move(a)};
    }
    case Tok::CLEAR_ARRAY: return {Tp::Clear_Array{r_.expect_string()}};
    default: {
      nest guard(depth_);
      each_head h = php_each_head();
      return {Tp::Php_Each{std::move(h.array), std::move(h.key), std::move(h.value), patch_block()}};
    }
  }
}

}  // namespace Dparser
