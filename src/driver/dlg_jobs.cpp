// Decompilation of the dialogues named on the command line.
#include "driver/dlg_jobs.h"

#include <memory>
#include <vector>

#include "base/error.h"
#include "base/files.h"
#include "base/output.h"
#include "base/output_file.h"
#include "dialog/dlg.h"
#include "dialog/dlg_emit.h"
#include "driver/main.h"
#include "driver/outputs.h"
#include "driver/program.h"
#include "install/var.h"
#include "script/baf_print.h"

namespace Main {

Dlg::emit_options emit_options() {
  Dlg::emit_options o;
  o.comments = this_run.settings.comments;
  o.from_comments = Dlg::links.record_from;
  o.emit_text = this_run.settings.emit_text;
  o.emit_transref = this_run.settings.emit_transref;
  o.rewrite = Bcs::rewrite_action_text;
  // Variables only: IDS names such as DESC or MORALE are also named offsets.
  o.substitute = [](std::string_view text) { return Var::substitute_vars(text); };
  return o;
}

namespace {

struct Prepared {
  std::string base;  // as named on the command line, upper case
  std::string ext;
  std::string source;  // where the resource was found
  Dlg::t dialogue;
  std::string d_file;
  std::string tra_file;
  bool in_output_folder = true;  // not a --dout name given with its whole path
};

bool is_absolute(const std::string& name) {
  return !name.empty() && (name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':'));
}

// The D file of the dialogue name: the first --dout name left, else NAME.D.
std::string d_file_of(const std::string& name, const std::vector<std::string>& dout) {
  if (dout.empty()) return this_run.settings.output_dir + "/" + name + ".D";
  const std::string& d = dout.front();
  return is_absolute(d) ? d : this_run.settings.output_dir + "/" + d;
}

std::string next_d_file(const std::string& name) {
  std::string d = d_file_of(name, this_run.settings.dout);
  if (!this_run.settings.dout.empty()) this_run.settings.dout.erase(this_run.settings.dout.begin());
  return d;
}

// The path without the extension of its last component: a dot in a folder name is not one.
std::string without_extension(const std::string& path) {
  std::string name = Util::base_name(path);
  std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? path : path.substr(0, path.size() - name.size() + dot);
}

Prepared prepare(Load::game& g, const std::string& base, const std::string& ext) {
  Prepared p{base, ext, "", {}, "", ""};
  try {
    Load::loaded found = Load::load_resource(g, true, base, ext);
    p.source = found.path;
    std::string name = Util::base_name(base);
    try {
      p.dialogue = Dlg::load_dlg(name, found.contents);
    } catch (const std::exception& e) {
      Util::to_console_and_log("ERROR: problem loading [%s]: %s\n", base, Util::error_text(e));
      throw;
    }
    const std::vector<std::string>& dout = this_run.settings.dout;
    p.in_output_folder = dout.empty() || !is_absolute(dout.front());
    p.d_file = next_d_file(name);
    p.tra_file = without_extension(p.d_file) + ".TRA";
  } catch (const std::exception& e) {
    Util::to_console_and_log("ERROR: problem handling [%s]: %s\n", base, Util::error_text(e));
    throw;
  }
  return p;
}

void write_header(Util::Out& out, const Load::game& g, const Prepared& p) {
  out.print("// creator  : %s (version %s)\n",
            Main::this_run.command_line.empty() ? "" : Main::this_run.command_line[0], Util::version);
  out.print("// argument : %s.%s\n", p.base, p.ext);
  out.print("// game     : %s\n", g.game_path);
  out.print("// source   : %s\n", p.source);
  out.print("// dialog   : %s\n", g.dialog_path);
  out.print("// dialogF  : %s\n\n", g.dialogf_path);
}

// The D text and its TRA file are made in memory, then written; the TRA file
// the D file refers to replaces its file first.
void write_dialogue(Load::game& g, const Prepared& p) {
  try {
    Util::StringOut d_text, tra_text;  // line ends become CR LF in the files
    if (p.in_output_folder) Util::make_output_folder(this_run.settings.output_dir);
    std::unique_ptr<Util::Output_file> d_out = Util::open_output_with_backup(p.d_file, false);
    std::unique_ptr<Util::Output_file> tra_out;
    if (this_run.settings.trans) {
      Util::to_console_and_log("[%s] created as translation file\n", p.tra_file);
      tra_out = Util::open_output_with_backup(p.tra_file, false);
    }
    if (this_run.settings.d_header && this_run.settings.comments) write_header(d_text, g, p);
    const Tlk::tlk* female = g.dialogf ? &*g.dialogf : nullptr;
    Dlg::emit_d(p.dialogue, p.d_file, g.dialog, female, d_text, tra_out ? &tra_text : nullptr, std::nullopt,
                emit_options());
    d_out->write(d_text.contents());
    d_out->prepare();
    if (tra_out) {
      tra_out->write(tra_text.contents());
      tra_out->commit();
    }
    d_out->commit();
  } catch (const std::exception& e) {
    Util::to_console_and_log("ERROR: problem creating [%s] from [%s]: %s\n", p.d_file, p.base, Util::error_text(e));
    throw;
  }
}

}  // namespace

void decompile_dialogues(Load::game& g) {
  std::vector<Prepared> prepared;
  for (const auto& [base, ext] : this_run.dlg_resources) prepared.push_back(prepare(g, base, ext));
  // Where each dialogue was found is known now: no output may replace one.
  std::vector<Input> sources = run_inputs();
  for (const Prepared& p : prepared) sources.push_back({p.source});
  for (const Prepared& p : prepared) {
    refuse_output_over_input(p.d_file, sources);
    if (this_run.settings.trans) refuse_output_over_input(p.tra_file, sources);
  }
  for (const Prepared& p : prepared) write_dialogue(g, p);
}

std::vector<std::string> dialogue_outputs() {
  std::vector<std::string> files, dout = this_run.settings.dout;
  for (const auto& [base, ext] : this_run.dlg_resources) {
    std::string d = d_file_of(Util::base_name(base), dout);
    if (!dout.empty()) dout.erase(dout.begin());
    files.push_back(d);
    if (this_run.settings.trans) files.push_back(without_extension(d) + ".TRA");
  }
  return files;
}

}  // namespace Main
