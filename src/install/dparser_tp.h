// The TP2 and install-log entries of the shared parser.
#pragma once

#include <vector>

#include "base/parse_context.h"
#include "install/tp.h"

namespace Dparser {

// tp_file: BACKUP STRING AUTHOR STRING tp_flags allow_missing languages components
Tp::tp_file tp_file(Util::TokenStream& lexbuf);

// tpa_file: actions (a TPA or TPH file, read with the TP2 keywords)
std::vector<Tp::tp_action> tpa_file(Util::TokenStream& lexbuf);

// log_file: log_entries
std::vector<Tp::log_entry> log_file(Util::TokenStream& lexbuf);

}  // namespace Dparser
