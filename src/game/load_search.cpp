// Searching the contents of archived resources for patterns.
#include "game/load.h"

#include <algorithm>

#include "base/bytes.h"
#include "base/output.h"
#include "base/regex.h"

namespace Load {

namespace {

// Lists the resources of the wanted types whose contents match a pattern. Extensions become type
// codes and patterns are compiled once, then the key's resources are walked in order, each loaded
// and tried. Nothing is kept between calls, and output comes as matches are found.
std::string archive_of(const game& g, const Key::resource_entry& r) {
  return r.biff_index < g.key.biffs.size() ? g.key.biffs[r.biff_index].filename : std::string();
}

bool any_matches(std::vector<Regex::Pattern>& patterns, std::string_view contents) {
  for (Regex::Pattern& p : patterns)
    if (p.find_forward(contents, 0)) return true;
  // An empty pattern list ends here too, so it lists nothing.
  return false;
}

}  // namespace

void search_resources(const game& g, Util::Out& out, const std::vector<std::string>& exts,
                      const std::vector<std::string>& patterns) {
  std::vector<std::uint16_t> codes;
  for (const std::string& ext : exts) codes.push_back(Key::type_of_ext(ext));
  std::vector<Regex::Pattern> compiled;
  for (const std::string& p : patterns) compiled.push_back(Regex::compile_case_fold(p));
  for (const Key::resource_entry& r : g.key.resources) {
    if (std::find(codes.begin(), codes.end(), r.res_type) == codes.end()) continue;
    try {
      std::string ext = Key::ext_of_type(r.res_type);
      loaded found = load_resource(g, true, r.res_name, ext);
      if (!any_matches(compiled, found.contents)) continue;
      long long offset = state.biff_name_offset.value_or(-1);
      // All four bytes of the reference must lie inside the contents: an offset of 8 needs at
      // least 12 bytes. Otherwise the plain line is printed.
      if (state.biff_name_offset && offset >= 0 && static_cast<std::size_t>(offset) + 4 <= found.contents.size()) {
        long long ref = Util::get_int(found.contents, offset);
        // The archive named comes from the key entry, not from found.path.
        out.print("%8s.%3s in [%s] matches [%s]\n", r.res_name, ext, archive_of(g, r),
                  Tlk::pretty_print(g.dialog, ref));
      } else {
        out.print("%8s.%3s in [%s] matches\n", r.res_name, ext, archive_of(g, r));
      }
    } catch (const std::exception&) {
      // a resource that cannot be read or searched is passed over
    }
  }
}

}  // namespace Load
