// The patch interpreter: the input is a TP2 patch list, a NUL, and a buffer,
// parsed as the patches of one COPY and applied to the buffer with the READ
// step first, as an installation does. The script patches read their files
// from the private folder (the process's working folder): OLD.BCS, NEW.BCS,
// and PATCH.DIFF turning the one into the other. Patch lists naming a file by
// anything but a plain name (which could lead out of it, a variable too) are
// skipped; INNER_ACTION fails, for no installation runs actions here.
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

// A name that stays in the private folder, whatever the variables hold.
bool plain_name(const std::string& name) {
  return !name.empty() &&
         name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-.") ==
             std::string::npos &&
         name.find("..") == std::string::npos;
}

bool names_plain_files(const std::vector<Tp::tp_patch>& patches);

template <class T>
bool arms_name_plain_files(const std::vector<Tp::Match_Arm<T>>& arms) {
  for (const Tp::Match_Arm<T>& arm : arms)
    if (!names_plain_files(arm.body)) return false;
  return true;
}

// The files a patch names, and those of the patches it holds.
bool names_plain_files(const Tp::tp_patch& p) {
  if (const auto* r = std::get_if<Tp::Replace_Bcs_Block>(&p.node))
    return plain_name(r->old_file) && plain_name(r->new_file);
  if (const auto* x = std::get_if<Tp::Replace_Bcs_Block_Regexp>(&p.node))
    return plain_name(x->pattern_file) && plain_name(x->replacement_file);
  if (const auto* a = std::get_if<Tp::Apply_Bcs_Patch>(&p.node)) return plain_name(a->patch_file);
  if (const auto* f = std::get_if<Tp::Inner_Patch_File>(&p.node))
    return plain_name(f->resource) && names_plain_files(f->patches);
  if (const auto* w = std::get_if<Tp::While>(&p.node)) return names_plain_files(w->patches);
  if (const auto* i = std::get_if<Tp::Patch_If>(&p.node))
    return names_plain_files(i->then_patches) && names_plain_files(i->else_patches);
  if (const auto* f = std::get_if<Tp::For>(&p.node))
    return names_plain_files(f->init) && names_plain_files(f->step) && names_plain_files(f->body);
  if (const auto* e = std::get_if<Tp::Patch_For_Each>(&p.node)) return names_plain_files(e->body);
  if (const auto* m = std::get_if<Tp::Patch_Match>(&p.node))
    return arms_name_plain_files(m->arms) && names_plain_files(m->otherwise);
  if (const auto* i = std::get_if<Tp::Inner_Patch>(&p.node)) return names_plain_files(i->patches);
  if (const auto* i = std::get_if<Tp::Inner_Patch_Save>(&p.node)) return names_plain_files(i->patches);
  if (const auto* r = std::get_if<Tp::Replace_Evaluate>(&p.node)) return names_plain_files(r->patches);
  return true;  // INNER_ACTION fails here: no installation runs actions
}

bool names_plain_files(const std::vector<Tp::tp_patch>& patches) {
  for (const Tp::tp_patch& p : patches)
    if (!names_plain_files(p)) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Fuzz::begin_input();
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
