// The conditions of ACTION_IF: files on disk, their sizes, digests and
// contents, and resources of the game.
#include "base/error.h"
#include "base/files.h"
#include "base/format.h"
#include "base/md5.h"
#include "base/output.h"
#include "base/regex.h"
#include "game/load.h"
#include "install/tp_action.h"

namespace Tp {

namespace {

bool file_md5_matches(const File_MD5& c) {
  // A length of zero or less counts as not found, so an empty file never matches, even against its
  // own digest.
  if (Util::file_length(c.file) <= 0) {
    Util::to_log_only("WARNING: File [%s] not found for MD5 checksum.\n", c.file);
    return false;
  }
  std::string digest = Util::md5_of_file(c.file);
  Util::to_log_only("File [%s] has MD5 checksum [%s]\n", c.file, digest);
  // Both sides are lowered, so the case of the hex digits does not matter.
  return Util::lower(digest) == Util::lower(c.checksum);
}

// Any failure of the lookup means absent; the lookup has printed its own lines.
bool exists_in_game(context& ctx, const File_Exists_In_Game& c) {
  auto [base, ext] = Util::split_name_ext(c.resource);
  try {
    // Loaded only to see whether it throws; the result is dropped. Exceptions other than
    // Util::Error still reach the caller.
    Load::load_resource(ctx.game, true, base, ext);
    return true;
  } catch (const Util::Error&) {
    return false;
  }
}

bool file_contains(const File_Contains& c) {
  // A read failure is not caught here, unlike in exists_in_game.
  std::string contents = Util::read_whole_file(c.file);
  Regex::Pattern p = Regex::compile_case_fold(c.pattern);
  // The pattern may match anywhere in the file, not just at its start.
  return p.find_forward(contents, 0).has_value();
}

struct evaluator {
  context& ctx;

  // The right side is evaluated only when the left holds, so a file test on the left can guard a
  // read on the right.
  bool operator()(const Cond_And& c) const { return eval_condition(ctx, *c.left) && eval_condition(ctx, *c.right); }
  bool operator()(const Cond_Or& c) const { return eval_condition(ctx, *c.left) || eval_condition(ctx, *c.right); }
  bool operator()(const Cond_Not& c) const { return !eval_condition(ctx, *c.operand); }
  bool operator()(const File_MD5& c) const { return file_md5_matches(c); }
  // An empty file counts as absent.
  bool operator()(const File_Exists& c) const { return Util::file_length(c.file) > 0; }
  bool operator()(const File_Exists_In_Game& c) const { return exists_in_game(ctx, c); }
  bool operator()(const File_Size& c) const { return Util::file_length(c.file) == c.size; }
  bool operator()(const File_Contains& c) const { return file_contains(c); }
};

}  // namespace

// And, Or and Not call back into this function, so nested conditions are walked recursively.
bool eval_condition(context& ctx, const tp_condition& condition) { return std::visit(evaluator{ctx}, condition.node); }

}  // namespace Tp
