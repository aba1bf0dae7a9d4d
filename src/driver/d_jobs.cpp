// Queueing and compiling D files, and writing the compiled dialogues.
#include "driver/d_jobs.h"

#include "base/error.h"
#include "base/format.h"
#include "base/output.h"
#include "base/output_file.h"
#include "base/parse_file.h"
#include "base/stats.h"
#include "dialog/dc_compile.h"
#include "dialog/dparser_d.h"
#include "driver/outputs.h"
#include "game/load.h"
#include "strings/dc.h"

namespace Main {

namespace {

template <class Parse>
void queue_parsed(Parse parse) {
  try {
    std::vector<Dc::action> actions = parse();
    Dc::state.pending_actions.insert(Dc::state.pending_actions.end(), std::make_move_iterator(actions.begin()),
                                     std::make_move_iterator(actions.end()));
  } catch (...) {
    Dc::clear_compilation();
    throw;
  }
}

}  // namespace

void queue_dialogue_source(const std::string& file) {
  queue_parsed([&] { return Util::parse_file_with(file, "parsing .d files", Dparser::d_file); });
}

void queue_dialogue_text(const std::string& file, const std::string& text) {
  queue_parsed([&] { return Util::parse_text_with(file, text, "parsing .d files", Dparser::d_file); });
}

namespace {

// A dialogue name becomes a file name in the output folder: it may not lead out of it.
// DLG files name other dialogues in 8 bytes, so a longer name could not be referred to.
void check_file_name(const std::string& name) {
  if (name.empty() || name.find_first_of(std::string_view("/\\:\0", 4)) != std::string::npos)
    throw Util::Failure(Util::format("[%s] cannot be the name of a DLG file", name));
  if (name.size() > 8)
    throw Util::Failure(Util::format("[%s] cannot be the name of a DLG file: it is longer than 8 characters", name));
}

[[noreturn]] void saving_failed(const std::string& path) {
  std::string err = Util::error_text(std::current_exception());
  Dc::clear_compilation();
  Util::to_console_and_log("ERROR: problem saving [%s]: %s\n", path, err);
  throw;
}

std::string dlg_path(const std::string& output_dir, const Dlg::t& d) { return output_dir + "/" + d.name + ".DLG"; }

void write_dialogues(const std::string& output_dir, bool make_folder) {
  // Every name is checked before any file is written.
  std::vector<Input> inputs = run_inputs();
  for (const Dlg::t& d : Dc::state.dialogues) {
    try {
      check_file_name(d.name);
      refuse_output_over_input(dlg_path(output_dir, d), inputs);
    } catch (...) {
      saving_failed(dlg_path(output_dir, d));
    }
  }
  // Every dialogue is made and written out before any replaces its file, so
  // that one failing leaves all files of the run as they were.
  std::vector<std::unique_ptr<Util::Output_file>> files;
  for (Dlg::t& d : Dc::state.dialogues) {
    std::string path = dlg_path(output_dir, d);
    try {
      if (make_folder && files.empty()) Util::make_output_folder(output_dir);
      Util::StringOut bytes;
      Dlg::save_dlg(d, bytes);
      files.push_back(Util::open_output_with_backup(path, true));
      files.back()->write(bytes.contents());
      files.back()->prepare();
    } catch (...) {
      saving_failed(path);
    }
  }
  for (auto& file : files) {
    try {
      file->commit();
    } catch (...) {
      saving_failed(file->name());
    }
  }
}

void build(const std::string& output_dir, bool make_folder) {
  if (Dc::state.pending_actions.empty()) {
    Dc::clear_compilation();
    return;
  }
  try {
    Stats::timed("process .D files", [] { Dc::compile(Load::the_game()); });
  } catch (...) {
    std::string err = Util::error_text(std::current_exception());
    Dc::clear_compilation();
    Util::to_console_and_log("ERROR: problem processing D files: %s\n", err);
    throw;
  }
  write_dialogues(output_dir, make_folder);
  Dc::clear_compilation();
}

}  // namespace

// The installer's hook: its dialogues go into the game's own folder.
void build_dialogues(const std::string& output_dir) { build(output_dir, false); }

void compile_d_files(const std::vector<std::string>& files, const std::string& output_dir) {
  for (const std::string& file : files) queue_dialogue_source(file);
  Dc::strings.parse_game = nullptr;
  build(output_dir, true);
}

}  // namespace Main
