// Kits, music and the column edit ADD_KIT makes: not part of this build yet.
#include "base/error.h"
#include "install/tp_action_common.h"

namespace Tp {

namespace {

[[noreturn]] void not_supported(const char* what) {
  throw Util::Failure(std::string(what) + " is not supported yet");
}

}  // namespace

void run_add_kit(context&, const Add_Kit&) { not_supported("ADD_KIT"); }
void run_add_music(context&, const Add_Music&) { not_supported("ADD_MUSIC"); }
void run_set_col(context&, const Set_Col&) { not_supported("SET_COL"); }

}  // namespace Tp
