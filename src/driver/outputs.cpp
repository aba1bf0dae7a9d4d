// The refusal of outputs that would overwrite an input of the run.
#include "driver/outputs.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>

#include "base/arch_paths.h"
#include "base/error.h"
#include "base/format.h"
#include "base/output.h"
#include "driver/dlg_jobs.h"
#include "driver/game_jobs.h"
#include "driver/main.h"
#include "driver/script_jobs.h"
#include "game/load.h"

namespace Main {

namespace {

// Names compared as the platform layer maps them: either separator, any
// letter case, without a leading "./".
std::string comparable(const std::string& name) {
  // Worked example: .\Data//Foo.baf becomes ./DATA/FOO.BAF once case, separators and doubled
  // slashes are settled, then DATA/FOO.BAF.
  std::string n = Util::upper(name);
  std::replace(n.begin(), n.end(), '\\', '/');
  std::string out;
  // Doubled slashes go before the leading "./" is cut; in the other order .//x would end as /x, an
  // absolute path.
  for (char c : n)
    if (!(c == '/' && !out.empty() && out.back() == '/')) out += c;
  while (out.size() > 2 && out.compare(0, 2, "./") == 0) out.erase(0, 2);
  return out;
}

// An inode number is unique only within its device, so both have to match.
struct Identity {
  dev_t device;
  ino_t inode;
};

std::optional<Identity> identity(const std::string& name) {
  struct stat st;
  // stat follows symbolic links, so a link yields the identity of its target. Folders, devices and
  // missing files give none, which lets an output such as /dev/null through.
  if (::stat(Arch::disk_path(name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return Identity{st.st_dev, st.st_ino};
}

void add_all(std::vector<Input>& inputs, const std::vector<std::string>& names) {
  for (const std::string& n : names) inputs.push_back({n});
}

void add_optional(std::vector<Input>& inputs, const std::optional<std::string>& name, bool table = false) {
  if (name) inputs.push_back({*name, table});
}

// The files of the game folder the run will load.
void add_game_files(std::vector<Input>& inputs) {
  // Without default game files the key file and the game's own tables are not read, so they need
  // no protection.
  const Load::State& l = Load::state;
  if (this_run.settings.nogame) {
    add_optional(inputs, l.override_dialog_tlk, true);
    return;
  }
  if (std::optional<std::string> dir = game_folder()) {
    inputs.push_back({*dir + "/chitin.key"});
    // A table given by option takes the place of the game's own, which is then not an input.
    inputs.push_back({l.override_dialog_tlk.value_or(*dir + "/dialog.tlk"), true});
    inputs.push_back({l.override_dialogf_tlk.value_or(*dir + "/dialogf.tlk"), true});
  }
}

}  // namespace

// Reads the lists as they stand at the call, so the options and file words must be handled first.
std::vector<Input> run_inputs() {
  const Settings& s = this_run.settings;
  std::vector<Input> inputs;
  for (const auto& list : {this_run.d_files, this_run.baf_files, this_run.bcs_files, this_run.tp2_files,
                           this_run.tra_files, this_run.effect_files, s.tlkmerge, s.make_tlk})
    add_all(inputs, list);
  for (const auto& [base, ext] : this_run.dlg_resources) inputs.push_back({base + "." + ext});
  for (const auto* name :
       {&s.traify, &s.forceify, &s.cmp_from, &s.cmp_to, &s.dcmp_from, &s.dcmp_to, &s.tcmp_from, &s.tcmp_to,
        &s.bcmp_from, &s.bcmp_to, &s.bcmp_orig, &s.bcmp_patch, &s.tlkcmp_from, &s.tlkcmp_to})
    add_optional(inputs, *name);
  add_game_files(inputs);
  return inputs;
}

void refuse_output_over_input(const std::string& output, const std::vector<Input>& inputs, bool string_table) {
  std::optional<Identity> out = identity(output);
  // A matching name alone does not refuse an output: with no regular file there, nothing can be
  // overwritten.
  if (!out) return;  // nothing there to lose
  for (const Input& in : inputs) {
    // Lets --tlkout name the table given to --tlkin. A --tlkmerge file is listed without the mark,
    // so naming that one is still refused.
    if (string_table && in.string_table) continue;
    std::optional<Identity> id = identity(in.name);
    // The name test covers spelling; the identity test finds hard links, symbolic links and paths
    // such as a/../b.
    bool same = comparable(in.name) == comparable(output) ||
                (id && id->device == out->device && id->inode == out->inode);
    if (!same) continue;
    Util::to_console_and_log("ERROR: the output [%s] would overwrite [%s], an input of this run\n", output, in.name);
    throw Util::Failure(Util::format("output [%s] is an input of this run", output));
  }
}

// The first clash throws, so one is reported per run.
void refuse_outputs_over_inputs() {
  std::vector<Input> inputs = run_inputs();
  for (const std::string& log : this_run.logs) refuse_output_over_input(log, inputs);
  for (const auto& stream : this_run.text_streams) refuse_output_over_input(stream->name(), inputs);
  for (const auto* table : {&this_run.settings.tlkout, &this_run.settings.ftlkout})
    if (*table) refuse_output_over_input(**table, inputs, true);
  for (const std::string& file : dialogue_outputs()) refuse_output_over_input(file, inputs);
  for (const std::string& file : script_outputs()) refuse_output_over_input(file, inputs);
}

}  // namespace Main
