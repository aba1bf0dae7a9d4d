// The patch interpreter: the patches that change a file's bytes on its way
// into the game, and read them into variables. Their values are tp_value's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "install/tp.h"
#include "install/tp_value.h"

namespace Load {
struct game;
}

namespace Tp {

// A patched file may not grow past this (the bound of in-memory archives).
constexpr std::size_t max_patched_size = std::size_t{256} << 20;

// How much one top-level patch may do, so that a loop that never ends fails
// instead of hanging the installation. WHILE and FOR passes together: one per
// byte of the largest file the program reads. The bytes the patches inside loops go over
// (a whole-buffer patch the buffer, an insert or delete the buffer it moves,
// WRITE_ASCII its text): some seconds of work for the slowest of them.
struct patch_limits {
  long long while_passes = 1LL << 24;
  long long while_bytes = 1LL << 32;
};

// The patch's keyword, as used in messages ("WRITE_BYTE").
std::string_view patch_name(const tp_patch& patch);

// What patches reach beyond their buffer: the game, and the installation that
// runs the actions of INNER_ACTION (without one, INNER_ACTION fails).
struct patch_env {
  Load::game& game;
  std::function<void(const std::vector<tp_action>&)> run_actions = {};
  patch_limits limits = {};
};

// The READ step a copy runs before its conditions: a READ patch sets its
// variable from the buffer as loaded, when it can already (its value known,
// its bytes inside, its target no element); other patches do nothing.
void read_patch(std::string_view buffer, const tp_patch& patch);
// The READ step over every patch, in order.
void read_patches(std::string_view buffer, const std::vector<tp_patch>& patches);

// Applies one patch to the buffer (a READ reads it again, at its place).
// On failure the buffer is left as it was. Each call has its own budget of
// loop passes and bytes.
void apply_patch(const patch_env& env, std::string& buffer, const tp_patch& patch);
void apply_patch(Load::game& game, std::string& buffer, const tp_patch& patch, patch_limits limits = {});
// Every patch in order; on failure the buffer holds the patches before the failing one.
void apply_patches(const patch_env& env, std::string& buffer, const std::vector<tp_patch>& patches);
void apply_patches(Load::game& game, std::string& buffer, const std::vector<tp_patch>& patches);

}  // namespace Tp
