// Script patching with unified diffs: applying a diff to a compiled script and
// telling hunks already there from hunks that do not fit, creating a diff
// file, and the three script patches of the installer.
#pragma once

#include <string>
#include <string_view>

namespace Diff {

struct patch_result {
  std::string text;  // the patched text
  int bad = 0;       // hunks that fit neither way
  int applied = 0;   // hunks already present in the source
};

// Applies the patch; each hunk that does not apply is tried in reverse on the
// source: when it undoes cleanly it is there already, otherwise it is bad. The
// rejected hunks are printed, with their text when verbose. Rejected text that
// is not a sequence of hunks fails with Not_found; a malformed patch fails.
patch_result do_patch(std::string_view source, std::string_view patch, bool verbose);

// Writes the diff turning old_text into new_text, with `context` lines of
// context, to the file (with backup). A failure is reported and becomes Not_found.
void create_patch(std::string_view old_text, std::string_view new_text, const std::string& out_name, int context);

// The installer's script patches on a file's contents.
// REPLACE_BCS_BLOCK: every occurrence of the old script's block replaced by the new one's.
std::string replace_bcs_block(std::string_view contents, const std::string& old_file, const std::string& new_file);
// REPLACE_BCS_BLOCK_REGEXP: every match of the pattern file's text replaced by the replacement file's text.
std::string replace_bcs_block_regexp(std::string_view contents, const std::string& pattern_file,
                                     const std::string& replacement_file);
// APPLY_BCS_PATCH: the diff file applied; hunks already applied only warn.
std::string apply_bcs_patch(std::string_view contents, const std::string& patch_file);

// The block of a compiled script: its text without the opening "SC" line and
// without the last line feed and the closing "SC" line. Fails for a text that
// is not a compiled script.
std::string block_text(std::string_view script);

}  // namespace Diff
