// The TP2 grammar's functions and macros: definitions, their parameters, and launches.
#include "install/dparser_tp_grammar.h"

namespace Dparser {

using Dlexer::Tok;

std::span<const keyword_rule<tp_grammar::action_rule>> tp_grammar::function_actions() {
  static constexpr keyword_rule<action_rule> rules[] = {
      // DEFINE_ACTION_FUNCTION STRING fn_params BEGIN actions END
      {Tok::DEFINE_ACTION_FUNCTION,
       [](tp_grammar& g, Tok) -> Tp::tp_action {
         std::string name = g.r_.expect_string();
         nest guard(g.depth_);
         Tp::fn_params params = g.fn_params();
         return {Tp::Define_Action_Function{std::move(name), std::move(params), g.action_block()}};
       }},
      // DEFINE_PATCH_FUNCTION STRING fn_params BEGIN patches END
      {Tok::DEFINE_PATCH_FUNCTION,
       [](tp_grammar& g, Tok) -> Tp::tp_action {
         std::string name = g.r_.expect_string();
         nest guard(g.depth_);
         Tp::fn_params params = g.fn_params();
         return {Tp::Define_Patch_Function{std::move(name), std::move(params), g.patch_block()}};
       }},
      // DEFINE_ACTION_MACRO STRING BEGIN actions END
      {Tok::DEFINE_ACTION_MACRO,
       [](tp_grammar& g, Tok) -> Tp::tp_action {
         std::string name = g.r_.expect_string();
         nest guard(g.depth_);
         return {Tp::Define_Action_Macro{std::move(name), g.action_block()}};
       }},
      // DEFINE_PATCH_MACRO STRING BEGIN patches END
      {Tok::DEFINE_PATCH_MACRO,
       [](tp_grammar& g, Tok) -> Tp::tp_action {
         std::string name = g.r_.expect_string();
         nest guard(g.depth_);
         return {Tp::Define_Patch_Macro{std::move(name), g.patch_block()}};
       }},
      // LAUNCH_ACTION_FUNCTION STRING fn_args END
      {Tok::LAUNCH_ACTION_FUNCTION,
       [](tp_grammar& g, Tok) -> Tp::tp_action {
         std::string name = g.r_.expect_string();
         Tp::fn_args args = g.fn_args();
         g.r_.expect(Tok::END);
         return {Tp::Launch_Action_Function{std::move(name), std::move(args)}};
       }},
      // LAUNCH_ACTION_MACRO STRING
      {Tok::LAUNCH_ACTION_MACRO,
       [](tp_grammar& g, Tok) -> Tp::tp_action { return {Tp::Launch_Action_Macro{g.r_.expect_string()}}; }},
  };
  return rules;
}

// fn_params: int_decls str_decls ret_decls retarr_decls, each optional, in this order
// int_decls: INT_VAR decls; str_decls: STR_VAR decls
// decls: (empty) | STRING decls | STRING EQUALS value decls (STR_VAR: STRING EQUALS str_value)
// ret_decls: RET string_list; retarr_decls: RET_ARRAY string_list
Tp::fn_params tp_grammar::fn_params() {
  Tp::fn_params p;
  if (r_.accept(Tok::INT_VAR)) {
    while (r_.at(Tok::STRING)) {
      Tp::Int_Param d{r_.next().text};
      if (r_.accept(Tok::EQUALS)) d.default_value = value();
      p.int_vars.push_back(std::move(d));
    }
  }
  if (r_.accept(Tok::STR_VAR)) {
    while (r_.at(Tok::STRING)) {
      Tp::Str_Param d{r_.next().text};
      if (r_.accept(Tok::EQUALS)) d.default_value = str_value();
      p.str_vars.push_back(std::move(d));
    }
  }
  if (r_.accept(Tok::RET)) p.rets = string_list();
  if (r_.accept(Tok::RET_ARRAY)) p.ret_arrays = string_list();
  return p;
}

// fn_args: int_args str_args ret_args retarr_args, each optional, in this order
// int_args: INT_VAR binds (STRING EQUALS value, repeated)
// str_args: STR_VAR binds (STRING EQUALS str_value, repeated)
// ret_args: RET rets; retarr_args: RET_ARRAY rets
Tp::fn_args tp_grammar::fn_args() {
  Tp::fn_args a;
  if (r_.accept(Tok::INT_VAR)) {
    while (r_.at(Tok::STRING)) {
      std::string name = r_.next().text;
      r_.expect(Tok::EQUALS);
      a.int_vars.push_back({std::move(name), value()});
    }
  }
  if (r_.accept(Tok::STR_VAR)) {
    while (r_.at(Tok::STRING)) {
      std::string name = r_.next().text;
      r_.expect(Tok::EQUALS);
      a.str_vars.push_back({std::move(name), str_value()});
    }
  }
  if (r_.accept(Tok::RET)) a.rets = rets();
  if (r_.accept(Tok::RET_ARRAY)) a.ret_arrays = rets();
  return a;
}

// rets: (empty) | STRING rets | STRING EQUALS STRING rets
std::vector<Tp::Ret_Bind> tp_grammar::rets() {
  std::vector<Tp::Ret_Bind> out;
  while (r_.at(Tok::STRING)) {
    std::string caller = r_.next().text;
    std::string returned = r_.accept(Tok::EQUALS) ? r_.expect_string() : caller;
    out.push_back({std::move(caller), std::move(returned)});
  }
  return out;
}

}  // namespace Dparser
