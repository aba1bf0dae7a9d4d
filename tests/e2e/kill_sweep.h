// The kill sweep: a run of an installer killed right after its k-th change to
// a file (or by a power cut then), for every k, must be finished or undone by
// the next run into a folder that some uninterrupted run leaves, listing no
// component whose texts the string tables lack; so must the next run when it
// is killed in turn. A scenario says which runs; the machinery here is shared
// by every sweep.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "test_support.h"

namespace Sweep {

using TestSupport::differences;
using TestSupport::Tree;
using TestSupport::tree_of;

// The mod game with its mod archive compressed, and files of its own in
// override and in a second folder.
void write_game(const std::string& dir);

// The arguments of a run installing the TP2 file, both string tables written.
std::vector<std::string> args_for(const std::string& tp2);

// What a kill leaves: everything written (the page cache survives), or only
// what syncs made durable (a power cut).
enum class Cut { kill, power };

// The environment of a run under the preloaded library: killed after the
// given change (none when empty), its changes counted in a file, and the
// folder a power cut reaches.
std::vector<std::string> shim_env(const std::string& kill, const std::string& count_file,
                                  const std::string& power_cut_folder = "");

struct Scenario {
  std::string name;  // of its scratch folder
  std::function<void(const std::string& dir)> write_folder;
  // The installations before the interrupted run.
  std::function<void(const std::string& dir)> install_start;
  std::string tp2;  // the interrupted run's
  std::string answers;
  // Where an uninterrupted run of it may stop (an ended input answers
  // [Q]uit); the last is `answers`.
  std::vector<std::string> stopping_answers;
  // The next run, one that installs and changes nothing.
  std::string next_tp2;
  std::string next_answers;
  // The texts each component adds or sets, by its line in the install log.
  std::map<std::string, std::vector<std::string>> component_texts;
  // What is wrong with the folder the whole uninterrupted run leaves, if
  // anything: the sweep's states must be right, not only alike.
  std::function<std::string(const std::string& dir)> check_finished;
};

// The components the install log lists whose texts a string table lacks.
std::string listed_without_texts(const Scenario& s, const std::string& dir);

// Runs the shard's part of the sweep (every shards-th kill point from the
// shard's) as GoogleTest failures.
void sweep(const Scenario& s, Cut cut, int shard, int shards);

// The name of a shard of a sweep parametrised by cut and shard.
std::string sweep_name(const ::testing::TestParamInfo<std::tuple<Cut, int>>& info);

}  // namespace Sweep
