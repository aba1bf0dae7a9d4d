// The installation driver: one TP2 file's language and the questions about
// its components, and the installation of a component under a fresh backup
// set, committed with the string tables or rolled back.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "install/tp.h"
#include "install/tp_context.h"

namespace Load {
struct game;
}

namespace Tp {

enum class component_choice { Install, Uninstall, Skip, Ask };

// One TP2 file being handled: what its actions see, and what is to be done
// with each component, by number.
struct tp_run {
  context ctx;
  std::vector<component_choice> choices;
};

// How the list changes when an installation is finished: the entry added at
// its end, and the place of the entry it takes over (a component that was
// removed for the time being).
struct log_change {
  installed_component added;
  std::optional<std::size_t> replaces;
};

// What the questions, messages and the log call a component: the display
// form of its name, followed by ": " and the file's VERSION when it has one.
std::string display_name(Load::game& game, const tp_file& tp, const tp_component& component);

// Announces the chosen language and loads its translation files.
void use_language(context& ctx);

// The whole handling of one parsed TP2 file: language, questions, the
// components in order, re-installation of the components removed for the time
// being, and the install log saved.
void handle_tp(Load::game& game, const hooks& driver, const std::string& tp2_name, const tp_file& tp);

// One answer for component number `component`: N, Q, U, or Y and R (install,
// after removing an installed copy). Other letters do nothing. `change`
// replaces the list entry an installation adds by default.
void handle_letter(tp_run& run, const std::string& letter, bool installed, const std::string& name, bool& finished,
                   int component, const std::optional<log_change>& change = std::nullopt);

}  // namespace Tp
