// Processor-time accounting: the tree of timed steps and its report in the log.
#include "base/stats.h"

#include <algorithm>
#include <ctime>
#include <functional>

#include "base/output.h"

namespace Stats {

// Keeps a tree of labelled steps and charges processor time to them. Entering a step moves the
// current node down to a child, and leaving or abandoning it moves back up, so frames must be
// closed in the reverse order of entry. A step's time includes that of the steps nested in it.
State state;

Node& root() { return state.root; }

double processor_time() {
  timespec ts{};
  if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts) != 0) return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

Frame enter(std::string_view label) {
  ++state.scopes_entered;
  Node*& current = state.current;
  Node* previous = current;
  for (auto& child : previous->children) {
    if (child->name == label) {
      current = child.get();
      return {previous, current, false};
    }
  }
  auto node = std::make_unique<Node>();
  node->name = std::string(label);
  // Taken before the move empties node. The address stays valid when the vector grows, because
  // children are held by pointer.
  current = node.get();
  previous->children.insert(previous->children.begin(), std::move(node));
  return {previous, current, true};
}

void leave(const Frame& frame, double elapsed) {
  frame.node->time += elapsed;
  state.current = frame.previous;
}

// A node that existed before keeps its earlier time; a new one goes together with its subtree.
void abandon(const Frame& frame) {
  state.current = frame.previous;
  if (!frame.created) return;
  auto& kids = frame.previous->children;
  kids.erase(std::remove_if(kids.begin(), kids.end(), [&](const auto& k) { return k.get() == frame.node; }),
             kids.end());
}

namespace {
void print_node(Util::Out& out, Node& node, int depth) {
  std::string name(static_cast<std::size_t>(depth) * 2, ' ');
  name += node.name;
  out.print("%-30s          %6.3f s\n", name, node.time);
  std::vector<Node*> kids;
  kids.reserve(node.children.size());
  for (auto& c : node.children) kids.push_back(c.get());
  // Slowest first; equal times stay newest first.
  std::stable_sort(kids.begin(), kids.end(), [](const Node* a, const Node* b) { return a->time > b->time; });
  for (Node* k : kids) print_node(out, *k, depth + 1);
}
}  // namespace

void print_report(Util::Out& out, std::string_view title) {
  double sum = 0;
  // The root is never timed itself, so its total is summed here.
  for (auto& c : state.root.children) sum += c->time;
  state.root.time = sum;
  out.write(title);
  print_node(out, state.root, 0);
}

}  // namespace Stats
