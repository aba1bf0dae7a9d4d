// BAF compilation and BCS decompilation of the files named on the command line.
#include "driver/script_jobs.h"

#include "base/error.h"
#include "base/files.h"
#include "base/format.h"
#include "base/output.h"
#include "base/output_file.h"
#include "base/parse_file.h"
#include "dialog/dlg.h"
#include "driver/main.h"
#include "game/load.h"
#include "script/baf_print.h"
#include "script/bafparser.h"
#include "script/bcsparser.h"

namespace Main {

namespace {

Bcs::script parse_baf_file(const std::string& file) {
  return Util::parse_file_with(file, "parsing .baf files", Bafparser::baf_file);
}

std::string base_without_extension(const std::string& file) {
  return Util::split_name_ext(Util::base_name(file)).first;
}

// Callers parse first, so a script with a syntax error never gets as far as opening its output.
void write_bcs(const std::string& path, bool backup, const Bcs::script& s) {
  std::unique_ptr<Util::Out> out = Util::open_for_output(backup, path, true);
  Bcs::save_bcs(Load::the_game(), *out, s);
  out->close();
}

// The file's own bytes, else the resource of that name from the game.
std::string bcs_contents(const std::string& file, const std::string& base, const std::string& ext) {
  // An empty file counts as absent and falls through to the game's resource.
  if (Util::file_length(file) > 0) return Util::read_whole_file(file);
  return Load::load_resource(Load::the_game(), true, base, Util::upper(ext)).contents;
}

// A script that fails while printing leaves no cut BAF file behind.
std::string bcs_path(const std::string& baf_file) {
  // With output folder out, scripts/foo.baf gives out/foo.bcs: the source's folder is dropped, so
  // equal base names from two folders share one output.
  return this_run.settings.output_dir + "/" + base_without_extension(baf_file) + ".bcs";
}

std::string baf_path(const std::string& bcs_file) {
  return this_run.settings.output_dir + "/" + Util::base_name(Util::split_name_ext(bcs_file).first) + ".BAF";
}

void print_baf(const std::string& file, const Bcs::script& s) {
  std::string path = baf_path(file);
  Util::make_output_folder(this_run.settings.output_dir);
  // Opened outside the try: a failure here goes to the caller's handler, as there is no output to
  // discard yet.
  std::unique_ptr<Util::Output_file> out = Util::open_for_output(false, path, false);
  try {
    Bcs::print_script_text(Load::the_game(), *out, Bcs::Script{s}, this_run.settings.comments);
  } catch (const std::exception& e) {
    // Gives up the partly printed text; commit below is reached only when the whole script was
    // printed.
    out->discard();
    Util::to_console_and_log("ERROR: problem printing script [%s]: %s\n", file, Util::error_text(e));
    this_run.file_failed = true;
    return;
  }
  out->commit();
}

}  // namespace

void compile_baf_files() {
  for (const std::string& file : this_run.baf_files) {
    try {
      Bcs::script s = parse_baf_file(file);
      Util::make_output_folder(this_run.settings.output_dir);
      write_bcs(bcs_path(file), false, s);
    } catch (const std::exception& e) {
      Util::to_console_and_log("ERROR: problem loading [%s]: %s\n", file, Util::error_text(e));
      // Files later in the list are not compiled after a failure.
      throw;
    }
  }
}

void decompile_bcs_files() {
  for (const std::string& file : this_run.bcs_files) {
    auto [base, ext] = Util::split_name_ext(file);
    try {
      Bcs::script s = read_script_text(file, bcs_contents(file, base, ext));
      print_baf(file, s);
    } catch (const std::exception& e) {
      Util::to_console_and_log("ERROR: problem handling [%s]: %s\n", base, Util::error_text(e));
      // Makes the exit code 1 although the remaining files are still handled.
      this_run.file_failed = true;
    }
  }
}

std::vector<std::string> script_outputs() {
  std::vector<std::string> files;
  for (const std::string& file : this_run.baf_files) files.push_back(bcs_path(file));
  for (const std::string& file : this_run.bcs_files) files.push_back(baf_path(file));
  return files;
}

namespace {

// Takes the parse step as a callable so that it runs inside the try, and parse and write errors
// get the same report.
template <class Parse>
void compile_parsed(const std::string& file, Parse parse) {
  try {
    Bcs::script s = parse();
    write_bcs("override/" + base_without_extension(file) + ".bcs", true, s);
  } catch (const std::exception& e) {
    Util::to_console_and_log("ERROR: error compiling [%s]: %s\n", file, Util::error_text(e));
    throw;
  }
}

}  // namespace

void compile_script(const std::string& file) {
  compile_parsed(file, [&] { return parse_baf_file(file); });
}

void compile_script_text(const std::string& file, const std::string& text) {
  compile_parsed(file, [&] { return Util::parse_text_with(file, text, "parsing .baf files", Bafparser::baf_file); });
}

Bcs::script read_script_text(const std::string& file, const std::string& contents) {
  // The extension picks the parser: BAF in any letter case is read as source, everything else, BS
  // included, as compiled script.
  if (Util::upper(Util::split_name_ext(file).second) == "BAF")
    return Util::parse_text_with(file, contents, "parsing .baf files", Bafparser::baf_file);
  return Util::parse_text_with(file, contents, "parsing .bcs files", Bcsparser::bcs_file);
}

}  // namespace Main
