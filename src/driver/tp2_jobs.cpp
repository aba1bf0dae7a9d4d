// Parsing TP2 files and the install log, and the installer job.
#include "driver/tp2_jobs.h"

#include "base/error.h"
#include "base/files.h"
#include "base/format.h"
#include "base/output.h"
#include "base/parse_file.h"
#include "dialog/dc_tra.h"
#include "driver/d_jobs.h"
#include "driver/game_jobs.h"
#include "driver/main.h"
#include "driver/script_jobs.h"
#include "install/dparser_tp.h"
#include "install/tp_context.h"
#include "install/tp_install.h"
#include "install/tp_journal.h"
#include "install/tp_strings.h"

namespace Main {

namespace {

// The driver's functions the installer reaches the other languages through.
Tp::hooks installer_hooks() {
  Tp::hooks h;
  h.parse_tp2 = parse_tp2_file;
  h.load_translation_file = Dc::load_tra_file;
  h.queue_dialogue_source = queue_dialogue_source;
  h.compile_script = compile_script;
  h.queue_dialogue_text = queue_dialogue_text;
  h.compile_script_text = compile_script_text;
  h.read_script_text = read_script_text;
  h.build_dialogues = build_dialogues;
  h.string_outputs = [] { return std::make_pair(this_run.settings.tlkout, this_run.settings.ftlkout); };
  return h;
}

// Where a file stops parsing and what was expected there; the error text
// when that is not known.
std::string where_it_stops(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const Util::Parse_error& e) {
    if (e.line > 0) {
      std::string near = e.near.empty() ? "" : Util::format(" ([%s])", e.near);
      return Util::format("line %d, column %d%s: %s", e.line, e.column, near, e.problem);
    }
  } catch (...) {
  }
  return Util::error_text(failure);
}

}  // namespace

Tp::tp_file parse_tp2_file(const std::string& file) {
  return Util::parse_file_with(file, "parsing .tp2 files", Dparser::tp_file);
}

std::optional<std::vector<Tp::log_entry>> read_install_log(const std::string& file, std::string* damage) {
  // No log yet is the usual state before the first installation.
  if (Util::file_length(file) <= 0) return std::vector<Tp::log_entry>{};
  try {
    return Util::parse_file_with(file, "parsing .log files", Dparser::log_file);
  } catch (...) {
    Util::to_log_or_console("WARNING: parsing log [%s]: %s\n", file, Util::error_text(std::current_exception()));
    if (damage) *damage = where_it_stops(std::current_exception());
    return std::nullopt;
  }
}

void install_tp2_files(Load::game& game, const std::vector<std::string>& files) {
  Tp::state.answer_yes = this_run.settings.answer_yes;
  Tp::state.answer_uninstall = this_run.settings.answer_uninstall;
  Tp::hooks hooks = installer_hooks();
  // A killed run's unfinished work is finished or undone before anything is asked.
  Tp::finish_interrupted(game, hooks);
  Tp::begin_strings_log(game, hooks);
  Tp::state.the_log.clear();
  std::string damage;
  std::optional<std::vector<Tp::log_entry>> logged = read_install_log(Tp::log_name, &damage);
  // Installing saves the log from the list: an empty list would write it anew
  // without the components it names, which could then never be uninstalled.
  if (!logged) {
    Util::to_console_and_log(
        "ERROR: [%s] does not parse: %s\nNothing is installed until it is mended, for its "
        "entries would be lost when it is saved\n",
        Tp::log_name, damage);
    throw Util::Failure(Util::format("[%s] does not parse", Tp::log_name));
  }
  for (Tp::log_entry& e : *logged)
    Tp::state.the_log.push_back({std::move(e.file), e.language, e.component, std::move(e.name)});
  for (const std::string& file : files) {
    if (Util::file_length(file) <= 0) continue;
    try {
      Tp::tp_file tp = parse_tp2_file(file);
      Tp::handle_tp(game, hooks, file, tp);
      if (Tp::state.unasked_failure) this_run.file_failed = true;
    } catch (...) {
      Util::to_console_and_log("ERROR: problem parsing TP file [%s]: %s\n", file,
                               Util::error_text(std::current_exception()));
      throw;
    }
  }
  if (Tp::state.removal_failed) this_run.file_failed = true;
}

}  // namespace Main
