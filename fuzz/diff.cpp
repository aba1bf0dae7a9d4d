// Unified diffs: the input is an old text, a NUL, a new text, a NUL and a
// diff. The diff is applied forwards and in reverse to the old text; the diff
// the library creates between the two texts turns the old into the new and
// back; and the installer's script patch runs the diff on the old text.
#include "diff/xdiff.h"
#include "install/diff.h"
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Fuzz::begin_input();
  std::vector<std::string_view> part = Fuzz::parts(Fuzz::bytes(data, size), 3);
  std::string_view old_text = part[0], new_text = part[1], diff = part[2];
  Fuzz::reported([&] { Xdiff::apply(old_text, diff); });
  Fuzz::reported([&] { Xdiff::apply_reverse(old_text, diff); });
  Fuzz::reported([&] { Diff::do_patch(old_text, diff, true); });
  for (std::size_t context : {0, 3}) {
    std::string made = Xdiff::create(old_text, new_text, context);
    Xdiff::Result forward = Xdiff::apply(old_text, made);
    if (forward.text != new_text || !forward.rejects.empty()) Fuzz::fault("a created diff does not give the new text");
    Xdiff::Result back = Xdiff::apply_reverse(new_text, made);
    if (back.text != old_text || !back.rejects.empty()) Fuzz::fault("a created diff does not undo to the old text");
  }
  return 0;
}
