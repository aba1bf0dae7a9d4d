// The patch interpreter: the input is a TP2 patch list, a NUL, and a buffer,
// parsed as the patches of one COPY and applied to the buffer with the READ
// step first, as an installation does. The script patches read their files
// from the private folder (the process's working folder): OLD.BCS, NEW.BCS,
// and PATCH.DIFF turning the one into the other. Patch lists naming a file by
// anything but a plain name (which could lead out of it) are skipped.
#include <unistd.h>

#include "base/parse_file.h"
#include "diff/xdiff.h"
#include "game/load.h"
#include "install/dparser_tp.h"
#include "install/tp_patch.h"
#include "support.h"

namespace {

void enter_folder() {
  static bool entered = [] {
    std::string old_script = Fuzz::old_script(), new_script = Fuzz::new_script();
    Fuzz::write_private("OLD.BCS", old_script);
    Fuzz::write_private("NEW.BCS", new_script);
    Fuzz::write_private("PATCH.DIFF", Xdiff::create(old_script, new_script, 3));
    if (::chdir(Fuzz::private_folder().c_str()) != 0) Fuzz::fault("cannot enter the private folder");
    return true;
  }();
  (void)entered;
}

std::vector<Tp::tp_patch> patches_of(std::string_view list) {
  std::string text = "BACKUP ~backup~ AUTHOR ~fuzz~\nBEGIN ~c~\nCOPY ~a~ ~b~ " + std::string(list) + "\n";
  Tp::tp_file file = Util::parse_text_with("fuzz.tp2", text, "parsing .tp2 files", Dparser::tp_file);
  if (file.components.size() != 1 || file.components[0].comp_actions.size() != 1) return {};
  const auto* copy = std::get_if<Tp::Copy>(&file.components[0].comp_actions[0].node);
  return copy ? copy->copy.copy_patches : std::vector<Tp::tp_patch>{};
}

bool plain_name(const std::string& name) {
  return !name.empty() && name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_%-.") ==
                              std::string::npos && name.find("..") == std::string::npos;
}

bool names_plain_files(const std::vector<Tp::tp_patch>& patches) {
  for (const Tp::tp_patch& p : patches) {
    if (const auto* r = std::get_if<Tp::Replace_Bcs_Block>(&p.node)) {
      if (!plain_name(r->old_file) || !plain_name(r->new_file)) return false;
    } else if (const auto* x = std::get_if<Tp::Replace_Bcs_Block_Regexp>(&p.node)) {
      if (!plain_name(x->pattern_file) || !plain_name(x->replacement_file)) return false;
    } else if (const auto* a = std::get_if<Tp::Apply_Bcs_Patch>(&p.node)) {
      if (!plain_name(a->patch_file)) return false;
    } else if (const auto* w = std::get_if<Tp::While>(&p.node)) {
      if (!names_plain_files(w->patches)) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Fuzz::begin_compiler_input();
  enter_folder();
  Fuzz::use_fixture_game();
  std::vector<std::string_view> part = Fuzz::parts(Fuzz::bytes(data, size), 2);
  std::vector<Tp::tp_patch> patches;
  if (!Fuzz::reported([&] { patches = patches_of(part[0]); }) || !names_plain_files(patches)) return 0;
  std::string buffer(part[1]);
  Fuzz::reported([&] {
    Tp::read_patches(buffer, patches);
    Tp::apply_patches(*Load::state.current_game, buffer, patches);
  });
  if (buffer.size() > Tp::max_patched_size) Fuzz::fault("a patched buffer grew past its bound");
  return 0;
}
