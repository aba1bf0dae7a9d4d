// Helpers for the TP2 tests: parsing texts as TP2 files and install logs, and
// building expression trees to compare with.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error.h"
#include "base/parse_context.h"
#include "base/parse_file.h"
#include "install/dparser_tp.h"
#include "install/tp.h"
#include "test_support.h"

namespace TpTest {

using TestSupport::CaptureStdout;

inline Tp::tp_file parse_tp(const std::string& text, const std::string& name = "test.tp2") {
  CaptureStdout quiet;
  return Util::parse_text_with(name, text, "parsing .tp2 files", Dparser::tp_file);
}

// The printed reports of a TP2 text that does not parse.
inline std::string tp_error(const std::string& text) {
  CaptureStdout out;
  EXPECT_ANY_THROW(Util::parse_text_with("bad.tp2", text, "parsing .tp2 files", Dparser::tp_file)) << text;
  EXPECT_TRUE(Util::parse_state.position_stack.empty());
  return out.finish();
}

inline std::vector<Tp::log_entry> parse_log(const std::string& text) {
  CaptureStdout quiet;
  return Util::parse_text_with("Tarko.log", text, "parsing .log files", Dparser::log_file);
}

// A file whose one component holds the given actions.
inline std::string with_actions(const std::string& actions) {
  return "BACKUP ~backup~ AUTHOR ~me~\nBEGIN ~c~\n" + actions + "\n";
}

inline std::vector<Tp::tp_action> actions_of(const std::string& actions) {
  return parse_tp(with_actions(actions)).components.at(0).comp_actions;
}

// The patches of one COPY.
inline std::vector<Tp::tp_patch> patches_of(const std::string& patches) {
  std::vector<Tp::tp_action> a = actions_of("COPY ~a~ ~b~ " + patches);
  return std::get<Tp::Copy>(a.at(0).node).copy.copy_patches;
}

// The value of one IF_EVAL.
inline Tp::tp_expr value_of(const std::string& value) {
  std::vector<Tp::tp_action> a = actions_of("COPY ~a~ ~b~ IF_EVAL " + value);
  return std::get<Tp::If_Eval>(std::get<Tp::Copy>(a.at(0).node).copy.copy_conditions.at(0)).value;
}

// ---- tree builders
inline Tp::tp_expr v(const std::string& text) { return {Tp::Value{text}}; }
template <class B>
Tp::tp_expr bin(Tp::tp_expr a, Tp::tp_expr b) {
  return {B{std::move(a), std::move(b)}};
}
inline Tp::tp_expr not_(Tp::tp_expr a) { return {Tp::Not{std::move(a)}}; }
inline Tp::tp_expr cond(Tp::tp_expr c, Tp::tp_expr a, Tp::tp_expr b) {
  return {Tp::Cond{std::move(c), std::move(a), std::move(b)}};
}

}  // namespace TpTest
