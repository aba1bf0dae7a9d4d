// Processor-time accounting: a tree of named nodes, printed into the log at the end of a run.
#pragma once

#include <memory>
#include <type_traits>
#include <string>
#include <string_view>
#include <vector>

#include "base/output.h"


namespace Stats {

struct Node {
  std::string name;
  double time = 0;
  std::vector<std::unique_ptr<Node>> children;  // newest first
};

// The module's state: the tree and the node being charged.
struct State {
  Node root{"TOTAL", 0, {}};
  Node* current = &root;
  // Timing scopes entered, each reading the clock twice: jobs time their
  // phases, never each item of a loop.
  long long scopes_entered = 0;
  void reset() {
    root.children.clear();
    root.time = 0;
    current = &root;
    scopes_entered = 0;
  }
};
extern State state;

Node& root();
double processor_time();

struct Frame {
  Node* previous;  // the current node before entering
  Node* node;      // the node being charged
  bool created;    // the node is new: a failure removes it again
};

// Makes the child of the current node named label current.
Frame enter(std::string_view label);
void leave(const Frame& frame, double elapsed);
void abandon(const Frame& frame);

// Runs f, charging its processor time to the node named label under the current node.
// A failing f adds nothing and restores the current node.
template <class F>
decltype(auto) timed(std::string_view label, F&& f) {
  Frame frame = enter(label);
  double start = processor_time();
  try {
    if constexpr (std::is_void_v<decltype(f())>) {
      f();
      leave(frame, processor_time() - start);
    } else {
      decltype(auto) r = f();
      leave(frame, processor_time() - start);
      return r;
    }
  } catch (...) {
    abandon(frame);
    throw;
  }
}

void print_report(Util::Out& out, std::string_view title);

}  // namespace Stats
