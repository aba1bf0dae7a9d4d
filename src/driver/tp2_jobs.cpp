// Parsing TP2 files and the install log, and the installer job.
#include "driver/tp2_jobs.h"

#include "base/error.h"
#include "base/files.h"
#include "base/output.h"
#include "base/parse_file.h"
#include "install/dparser_tp.h"
#include "install/tp_context.h"

namespace Main {

namespace {

// Stands in for the installer until it is part of the build: a script that
// parses is refused clearly rather than reported as installed.
[[noreturn]] void install(Load::game&, const std::string& file, const Tp::tp_file&) {
  throw Util::Failure("[" + file + "] parsed, but installing TP2 files is not supported yet");
}

}  // namespace

Tp::tp_file parse_tp2_file(const std::string& file) {
  return Util::parse_file_with(file, "parsing .tp2 files", Dparser::tp_file);
}

std::vector<Tp::log_entry> read_install_log(const std::string& file) {
  // No log yet is the usual state before the first installation.
  if (Util::file_length(file) <= 0) return {};
  try {
    return Util::parse_file_with(file, "parsing .log files", Dparser::log_file);
  } catch (...) {
    Util::to_log_or_console("WARNING: parsing log [%s]: %s\n", file, Util::error_text(std::current_exception()));
    return {};
  }
}

void install_tp2_files(Load::game& game, const std::vector<std::string>& files) {
  Tp::state.the_log.clear();
  for (Tp::log_entry& e : read_install_log(Tp::log_name))
    Tp::state.the_log.push_back({std::move(e.file), e.language, e.component, std::move(e.name)});
  for (const std::string& file : files) {
    if (Util::file_length(file) <= 0) continue;
    try {
      Tp::tp_file tp = parse_tp2_file(file);
      install(game, file, tp);
    } catch (...) {
      Util::to_console_and_log("ERROR: problem parsing TP file [%s]: %s\n", file,
                               Util::error_text(std::current_exception()));
      throw;
    }
  }
}

}  // namespace Main
