// Loading a translation file into the top translation table.
#include "dialog/dc_tra.h"

#include "base/files.h"
#include "base/output.h"
#include "base/parse_file.h"
#include "dialog/dparser.h"
#include "strings/dc.h"

namespace Dc {

void load_tra_file(const std::string& file) {
  if (Util::file_length(file) <= 0) return;
  Dparser::tra_pairs pairs = Util::parse_file_with(file, "parsing .tra files", Dparser::tra_file);
  Util::to_log_or_console("[%s] has %d translation strings\n", file, static_cast<long long>(pairs.size()));
  add_trans_strings(pairs);
}

}  // namespace Dc
