// The option table, the command-line walk and the usage listing.
#include "driver/arg.h"

#include <climits>

#include "base/arch_process.h"
#include "base/format.h"
#include "base/input.h"
#include "base/int_text.h"
#include "base/output.h"

namespace Arg {


// Builds option entries, walks the command line against a table of them and prints the usage
// listing. Each builder fills only the callback or flag pointer that belongs to its kind, and
// parse picks the member to use by that kind, so the two must agree. Words are handled strictly
// from left to right, so earlier options have already taken effect when a later word fails. Errors
// and the built-in help both print the listing and leave by throwing Exit.
Entry action(std::string name, std::function<void()> f, std::string help) {
  Entry s{std::move(name), Kind::Action, std::move(help), std::move(f), nullptr, {}, {}};
  return s;
}
Entry set_flag(std::string name, bool* flag, std::string help) {
  return Entry{std::move(name), Kind::Set_flag, std::move(help), {}, flag, {}, {}};
}
Entry clear_flag(std::string name, bool* flag, std::string help) {
  return Entry{std::move(name), Kind::Clear_flag, std::move(help), {}, flag, {}, {}};
}
Entry string_arg(std::string name, std::function<void(const std::string&)> f, std::string help) {
  return Entry{std::move(name), Kind::String_arg, std::move(help), {}, nullptr, std::move(f), {}};
}
Entry int_arg(std::string name, std::function<void(long long)> f, std::string help) {
  return Entry{std::move(name), Kind::Int_arg, std::move(help), {}, nullptr, {}, std::move(f)};
}
Entry rest_args(std::string name, std::function<void(const std::string&)> f, std::string help) {
  return Entry{std::move(name), Kind::Rest_args, std::move(help), {}, nullptr, std::move(f), {}};
}

const std::string& term() {
  // Filled on the first call and kept, so a later change of the variable goes unseen.
  static const std::string value = Arch::getenv_or_empty("TERM");
  return value;
}

bool read_line(std::string& line) { return Util::read_console_line(line); }

void usage(const std::vector<Entry>& table, const std::string& usage_message) {
  Util::Out& err = Util::standard_error();
  err.write(usage_message);
  err.write("\n");
  err.flush();
  int counter = 0;
  bool has_help1 = false, has_help2 = false;
  for (const Entry& s : table) {
    if (s.name == "-help") has_help1 = true;
    if (s.name == "--help") has_help2 = true;
    ++counter;
    // Pauses before entries 11, 22, 33 and so on: the entry after a pause is printed without being
    // counted.
    if (counter > 10 && term() != "xterm") {
      err.write("\n\t\tPress Enter For More Options\n");
      err.flush();
      Util::standard_output().flush();
      if (Util::log_state.current_log) Util::log_state.current_log->flush();
      std::string ignored;
      // The result is ignored, so at end of input the listing simply goes on.
      read_line(ignored);
      counter = 0;
    }
    err.print("  %s %s\n", s.name, s.help);
    err.flush();
  }
  if (!has_help1) err.print("  -help\t\t%s\n", help_option_text);
  if (!has_help2) err.print("  --help\t%s\n", help_option_text);
  err.flush();
}

namespace {
// The message comes before the listing, which may itself pause for Enter before Exit is thrown.
[[noreturn]] void stop(const std::vector<Entry>& table, const std::string& usage_message, int code,
                       const std::string& message) {
  Util::Out& err = Util::standard_error();
  err.write(message);
  err.flush();
  usage(table, usage_message);
  throw Exit{code};
}
}  // namespace

void parse(const std::vector<Entry>& table, const std::function<void(const std::string&)>& file_handler,
           const std::string& usage_message, const std::vector<std::string>& argv) {
  const std::string prog = argv.empty() ? std::string() : argv[0];
  std::size_t current = 1;
  while (current < argv.size()) {
    const std::string& word = argv[current];
    if (!word.empty() && word[0] == '-') {
      const Entry* entry = nullptr;
      // Names must match exactly and the first match wins. The table is searched before the
      // built-in help, so an entry named -help or --help replaces it.
      for (const Entry& s : table)
        if (s.name == word) {
          entry = &s;
          break;
        }
      if (!entry) {
        if (word == "-help" || word == "--help") {
          usage(table, usage_message);
          throw Exit{0};
        }
        stop(table, usage_message, 2, Util::format("%s: unknown option `%s'.\n", prog, word));
      }
      // Moves `current` onto the argument, so the increment at the end of the loop steps past it.
      // The argument is taken as it stands, even if it begins with a dash.
      auto next_word = [&]() -> const std::string& {
        if (current + 1 >= argv.size())
          stop(table, usage_message, 2, Util::format("%s: option `%s' needs an argument.\n", prog, word));
        return argv[++current];
      };
      switch (entry->kind) {
        case Kind::Action: entry->action(); break;
        case Kind::Set_flag: *entry->flag = true; break;
        case Kind::Clear_flag: *entry->flag = false; break;
        case Kind::String_arg: entry->on_string(next_word()); break;
        case Kind::Int_arg: {
          const std::string& arg = next_word();
          auto v = Util::int_of_string(arg);
          if (!v)
            stop(table, usage_message, 2,
                 Util::format("%s: wrong argument `%s'; option `%s' expects %s.\n", prog, arg, word, "an integer"));
          entry->on_int(*v);
          break;
        }
        case Kind::Rest_args:
          while (current + 1 < argv.size()) entry->on_string(argv[++current]);
          break;
      }
    } else {
      // An empty word lands here too, while a lone "-" is looked up as an option.
      file_handler(word);
    }
    ++current;
  }
}

}  // namespace Arg
