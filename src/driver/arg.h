// The program's option parser: an option table, the command-line walk, the paged usage listing.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Arg {

enum class Kind { Action, Set_flag, Clear_flag, String_arg, Int_arg, Rest_args };

struct Entry {
  std::string name;
  Kind kind;
  std::string help;
  std::function<void()> action;                       // Action
  bool* flag = nullptr;                               // Set_flag, Clear_flag
  std::function<void(const std::string&)> on_string;  // String_arg, Rest_args
  std::function<void(long long)> on_int;              // Int_arg
};

Entry action(std::string name, std::function<void()> f, std::string help);
Entry set_flag(std::string name, bool* flag, std::string help);
Entry clear_flag(std::string name, bool* flag, std::string help);
Entry string_arg(std::string name, std::function<void(const std::string&)> f, std::string help);
Entry int_arg(std::string name, std::function<void(long long)> f, std::string help);
Entry rest_args(std::string name, std::function<void(const std::string&)> f, std::string help);

// The program ends with this exit code; thrown so that the entry decides how to stop.
struct Exit {
  int code;
};

// The value of TERM, read once at start-up.
const std::string& term();

void parse(const std::vector<Entry>& table, const std::function<void(const std::string&)>& file_handler,
           const std::string& usage_message, const std::vector<std::string>& argv);

void usage(const std::vector<Entry>& table, const std::string& usage_message);

// What -help and --help do; the listing ends with both unless the table has them.
inline constexpr const char* help_option_text = "display this list of options";

// One line from standard input without its line end; false at end of input.
bool read_line(std::string& line);

}  // namespace Arg
