// The installer's own variables.
#include "install/tp_variables.h"

#include "base/files.h"
#include "base/format.h"
#include "install/var.h"

namespace Tp {

namespace {

// The last part of a path without its extension, and the extension without its dot.
std::pair<std::string, std::string> name_and_extension(const std::string& path) {
  return Util::split_name_ext(Util::base_name(path));
}

}  // namespace

std::string directory_part(const std::string& path) {
  std::size_t cut = path.find_last_of("/\\");
  if (cut == std::string::npos) return ".";
  // A separator in first place is the root and is kept: "/a" gives "/", where the general cut
  // below would give an empty text.
  if (cut == 0) return path.substr(0, 1);
  return path.substr(0, cut);
}

void set_file_variables(const std::string& tp2_name) {
  std::string file = Util::base_name(tp2_name);
  std::string base = Util::split_name_ext(file).first;
  // The prefix is tested on an upper-case copy, so any letter case of it is dropped while the rest
  // keeps its own: "Setup-Foo" becomes "Foo".
  if (Util::upper(base).rfind("SETUP-", 0) == 0) base = base.substr(6);
  std::size_t cut = tp2_name.find_last_of("/\\");
  Var::set_string("TARKO_OS", "unix");
  Var::set_string("TP2_FILE_NAME", file);
  Var::set_string("TP2_BASE_NAME", base);
  // Relies on the prefix being gone already: a bare "setup-foo.tp2" gives the folder "foo", while
  // "mods/foo/setup-foo.tp2" gives "mods/foo".
  Var::set_string("MOD_FOLDER", cut == std::string::npos ? base : tp2_name.substr(0, cut));
}

void set_language_variable(const tp_language& language) { Var::set_string("LANGUAGE", language.lang_dir); }

void set_component_variable(int component) { Var::set_string("COMPONENT_NUMBER", std::to_string(component)); }

void set_source_variables(const std::string& source) {
  // For "a/b.itm" the four variables become "a", the full path, "b" and "itm".
  auto [res, ext] = name_and_extension(source);
  Var::set_string("SOURCE_DIRECTORY", directory_part(source));
  Var::set_string("SOURCE_FILE", source);
  Var::set_string("SOURCE_RES", res);
  Var::set_string("SOURCE_EXT", ext);
}

void set_destination_variables(const std::string& destination) {
  // Same split as for the source, kept under separate names so that setting one group leaves the
  // other unchanged.
  auto [res, ext] = name_and_extension(destination);
  Var::set_string("DEST_DIRECTORY", directory_part(destination));
  Var::set_string("DEST_FILE", destination);
  Var::set_string("DEST_RES", res);
  Var::set_string("DEST_EXT", ext);
}

}  // namespace Tp
