// Wildcards: one component matched against a name in memory, and whole
// patterns expanded over a small tree made once in the private folder (the
// expander only reads the file system). The input is the pattern, a NUL, and
// the name to match. Patterns that could climb out of the tree are skipped.
#include <sys/stat.h>

#include <cctype>
#include <string>

#include "base/arch_glob.h"
#include "support.h"

namespace {

const std::string& tree() {
  static const std::string root = [] {
    for (const char* folder : {"tree", "tree/sub", "tree/sub/deep", "tree/Other", "tree/Other/sub"})
      ::mkdir((Fuzz::private_folder() + "/" + folder).c_str(), 0777);
    for (const char* f :
         {"a.txt", "B.TXT", "sub/c.tp2", "sub/deep/D.bcs", "sub/deep/e", "Other/f.baf", "Other/sub/g.dlg"})
      Fuzz::write_private(std::string("tree/") + f, f);
    return Fuzz::private_folder() + "/tree";
  }();
  return root;
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Fuzz::begin_input();
  std::vector<std::string_view> part = Fuzz::parts(Fuzz::bytes(data, size), 2);
  Arch::wildcard_match(part[0], part[1]);
  if (!Arch::wildcard_match("*", part[1])) Fuzz::fault("a star does not match every name");
  if (part[1].find_first_of("*?") == std::string_view::npos && !Arch::wildcard_match(part[1], upper(part[1])))
    Fuzz::fault("a name does not match itself in capitals");
  if (part[0].find("..") != std::string_view::npos) return 0;
  std::size_t found = 0;
  Fuzz::reported([&] { Arch::glob(tree() + "/" + std::string(part[0]), [&](const std::string&) { ++found; }); });
  return 0;
}
