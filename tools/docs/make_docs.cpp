// Writes the manual page and the bash completion from the program's own option
// table and file kinds, so that neither can drift from the usage listing.
//   make_docs man TEMPLATE README OUT   the manual page, its examples the README's tour
//   make_docs completion TEMPLATE OUT   the bash completion
// A template's @NAME@ markers are replaced by the generated parts.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "driver/arg.h"
#include "driver/main.h"
#include "driver/program.h"

namespace {

// One line of the usage listing.
struct Option_line {
  std::string name;
  std::string argument;  // "" for options without one
  std::string help;
  Arg::Kind kind;
};

// The options under one heading of the listing.
struct Group {
  std::string heading;  // without its colon
  std::vector<Option_line> options;
};

std::string trim_breaks(const std::string& text) {
  std::size_t first = text.find_first_not_of('\n');
  if (first == std::string::npos) return "";
  std::size_t last = text.find_last_not_of('\n');
  return text.substr(first, last - first + 1);
}

std::string heading_of(const std::string& text) {
  std::string h = trim_breaks(text);
  if (!h.empty() && h.back() == ':') h.pop_back();
  return h;
}

// The listing's groups. A help text reads
//   help    := [argument] TAB description [heading]
//   heading := LF+ words ":" LF
// and an entry without a name holds only a heading; the first heading ends
// the usage message.
std::vector<Group> listing() {
  std::string usage = trim_breaks(Main::usage_message());
  std::vector<Group> groups{{heading_of(usage.substr(usage.rfind('\n') + 1)), {}}};
  bool has_help1 = false, has_help2 = false;
  for (const Arg::Entry& e : Main::option_table()) {
    if (e.name.empty()) {
      groups.push_back({heading_of(e.help), {}});
      continue;
    }
    has_help1 = has_help1 || e.name == "-help";
    has_help2 = has_help2 || e.name == "--help";
    std::size_t tab = e.help.find('\t');
    if (tab == std::string::npos) throw std::runtime_error("no tab in the help text of " + e.name);
    std::size_t end = e.help.find('\n', tab);
    groups.back().options.push_back({e.name, e.help.substr(0, tab), e.help.substr(tab + 1, end - tab - 1), e.kind});
    if (end != std::string::npos) groups.push_back({heading_of(e.help.substr(end)), {}});
  }
  if (!has_help1) groups.back().options.push_back({"-help", "", Arg::help_option_text, Arg::Kind::Action});
  if (!has_help2) groups.back().options.push_back({"--help", "", Arg::help_option_text, Arg::Kind::Action});
  return groups;
}

std::vector<Option_line> all_options() {
  std::vector<Option_line> all;
  for (const Group& g : listing()) all.insert(all.end(), g.options.begin(), g.options.end());
  return all;
}

void append(std::string& out, std::initializer_list<std::string_view> parts) {
  for (std::string_view p : parts) out += p;
}

// Text safe for a roff text line: backslashes and dashes printed as such, and
// no control character at the start of a line.
std::string roff(const std::string& text) {
  std::string out;
  bool line_start = true;
  for (char c : text) {
    if (line_start && (c == '.' || c == '\'')) out += "\\&";
    line_start = c == '\n';
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
  }
  return out;
}

std::string man_options() {
  std::string out;
  for (const Group& g : listing()) {
    if (g.options.empty()) continue;
    append(out, {".SS ", roff(g.heading), "\n"});
    for (const Option_line& o : g.options) {
      append(out, {".TP\n\\fB", roff(o.name), "\\fR"});
      if (!o.argument.empty()) append(out, {" \\fI", roff(o.argument), "\\fR"});
      append(out, {"\n", roff(o.help), "\n"});
    }
  }
  return out;
}

// One example of the README's tour.
struct Example {
  std::string command;
  std::string description;
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string trimmed(const std::string& text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The examples of the README's tour:
//   tour         := "## A short tour" LF { line } up to the next "## " line
//   example      := "    tarko " command [ "  " { " " } description ] LF { continuation }
//   continuation := "     " { " " } more of the description LF
// Other lines of the tour are prose for the README alone.
std::vector<Example> tour_examples(const std::string& readme) {
  std::vector<std::string> lines = lines_of(readme);
  auto line = std::find(lines.begin(), lines.end(), "## A short tour");
  if (line == lines.end()) throw std::runtime_error("the README has no section \"## A short tour\"");
  std::vector<Example> examples;
  bool in_example = false;
  for (++line; line != lines.end() && line->rfind("## ", 0) != 0; ++line) {
    if (line->rfind("    tarko ", 0) == 0) {
      std::size_t gap = line->find("  ", 4);
      examples.push_back({trimmed(line->substr(4, gap == std::string::npos ? gap : gap - 4)),
                          gap == std::string::npos ? "" : trimmed(line->substr(gap))});
      in_example = true;
    } else if (in_example && line->rfind("     ", 0) == 0) {
      std::string& d = examples.back().description;
      append(d, {d.empty() ? "" : " ", trimmed(*line)});
    } else {
      in_example = false;
    }
  }
  if (examples.empty()) throw std::runtime_error("the README's tour has no examples");
  for (const Example& e : examples)
    if (e.description.empty())
      throw std::runtime_error("the README's tour does not say what \"" + e.command +
                               "\" does: two spaces part a command from its description");
  return examples;
}

std::string man_examples(const std::string& readme) {
  std::string out;
  for (const Example& e : tour_examples(readme))
    append(out, {".TP\n\\fB", roff(e.command), "\\fR\n", roff(e.description), "\n"});
  return out;
}

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string man_file_kinds() {
  std::string out;
  for (const Main::File_kind& k : Main::file_kinds()) {
    out += ".TP\n";
    for (std::size_t i = 0; i < k.extensions.size(); ++i)
      append(out, {i ? ", " : "", "\\fI.", roff(lower(k.extensions[i])), "\\fR"});
    append(out, {"\n", roff(k.role), "\n"});
  }
  return out;
}

// What the word after an option names, for the completion. Options that take
// a word and are not listed here take a file name; numbers get no completion.
enum class Argument { File, Folder, Text };

const std::map<std::string, Argument>& argument_kinds() {
  static const std::map<std::string, Argument> kinds = {
      {"--game", Argument::Folder},    {"--search", Argument::Folder},    {"--out", Argument::Folder},
      {"--backup", Argument::Folder},  {"--make-biff", Argument::Folder}, {"--automate", Argument::Folder},
      {"--strfind", Argument::Text},   {"--strapp", Argument::Text},      {"--biff", Argument::Text},
      {"--biff-type", Argument::Text}, {"--biff-str", Argument::Text},    {"--biff-get", Argument::Text},
      {"--list-eff", Argument::Text},
  };
  return kinds;
}

// Option names and extensions stand unquoted in the script: they must hold
// nothing the shell would read as more than letters.
const std::string& plain_word(const std::string& word) {
  if (word.empty()) throw std::runtime_error("an empty word for the completion");
  for (char c : word)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '#')
      throw std::runtime_error("the completion cannot hold the word " + word);
  return word;
}

std::string joined(const std::vector<std::string>& words, const std::string& separator) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : separator) + plain_word(w);
  return out;
}

// The case branches on the word before the cursor, one per kind of argument.
std::string completion_cases(const std::vector<Option_line>& options) {
  std::vector<std::string> files, folders, others;
  for (const auto& [name, kind] : argument_kinds()) {
    bool known = false;
    for (const Option_line& o : options) known = known || o.name == name;
    if (!known) throw std::runtime_error("the completion names an option the table lacks: " + name);
  }
  for (const Option_line& o : options) {
    if (o.kind == Arg::Kind::Int_arg) {
      others.push_back(o.name);
    } else if (o.kind == Arg::Kind::String_arg) {
      auto k = argument_kinds().find(o.name);
      Argument a = k == argument_kinds().end() ? Argument::File : k->second;
      (a == Argument::File ? files : a == Argument::Folder ? folders : others).push_back(o.name);
    }
  }
  std::string out;
  auto branch = [&out](const std::vector<std::string>& names, const std::string& body) {
    if (names.empty()) return;
    append(out, {"        ", joined(names, "|"), ")\n            ", body, "\n            return ;;\n"});
  };
  branch(folders, "_tarko_folders");
  branch(files, "_tarko_files");
  branch(others, ":  # a number or a text");
  return out;
}

std::string names_of(const std::vector<Option_line>& options, bool (*wanted)(const Option_line&)) {
  std::vector<std::string> names;
  for (const Option_line& o : options)
    if (wanted(o)) names.push_back(o.name);
  return joined(names, " ");
}

std::string extension_pattern() {
  std::vector<std::string> all;
  for (const Main::File_kind& k : Main::file_kinds())
    for (const std::string& e : k.extensions) all.push_back(lower(e));
  if (all.empty()) throw std::runtime_error("no file kinds");
  return joined(all, "|");
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The template with each @NAME@ marker replaced by its part, in one pass so
// that no part is searched for markers; every part must have its marker.
std::string fill(const std::string& text, const std::map<std::string, std::string>& parts) {
  std::string out;
  std::set<std::string> used;
  std::size_t at = 0;
  for (std::size_t open; (open = text.find('@', at)) != std::string::npos;) {
    std::size_t close = text.find('@', open + 1);
    auto part = close == std::string::npos ? parts.end() : parts.find(text.substr(open + 1, close - open - 1));
    if (part == parts.end()) {
      out.append(text, at, open + 1 - at);
      at = open + 1;
      continue;
    }
    out.append(text, at, open - at);
    out += part->second;
    used.insert(part->first);
    at = close + 1;
  }
  out.append(text, at, std::string::npos);
  for (const auto& [name, value] : parts)
    if (!used.count(name)) throw std::runtime_error("the template lacks @" + name + "@");
  return out;
}

// Written beside the target and renamed over it, so a build never sees half a file.
void write_whole(const std::string& path, const std::string& text) {
  std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) throw std::runtime_error("cannot write " + temp);
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) throw std::runtime_error("cannot replace " + path);
}

std::string manual_page(const std::string& template_text, const std::string& readme) {
  return fill(template_text, {{"VERSION", Util::version},
                              {"FILE_KINDS", man_file_kinds()},
                              {"OPTIONS", man_options()},
                              {"EXAMPLES", man_examples(readme)}});
}

std::string completion_script(const std::string& template_text) {
  std::vector<Option_line> options = all_options();
  return fill(template_text,
              {{"OPTIONS", names_of(options, [](const Option_line&) { return true; })},
               {"ARGUMENT_CASES", completion_cases(options)},
               {"REST_OPTIONS", names_of(options, [](const Option_line& o) { return o.kind == Arg::Kind::Rest_args; })},
               {"EXTENSIONS", extension_pattern()}});
}

}  // namespace

int main(int argc, char** argv) {
  bool man = argc == 5 && std::strcmp(argv[1], "man") == 0;
  if (!man && !(argc == 4 && std::strcmp(argv[1], "completion") == 0)) {
    std::cerr << "usage: make_docs man TEMPLATE README OUT | make_docs completion TEMPLATE OUT\n";
    return 2;
  }
  try {
    if (man)
      write_whole(argv[4], manual_page(read_file(argv[2]), read_file(argv[3])));
    else
      write_whole(argv[3], completion_script(read_file(argv[2])));
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "make_docs: " << e.what() << "\n";
    return 1;
  }
}
