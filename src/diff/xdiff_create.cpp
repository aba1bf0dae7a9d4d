// Creating a diff: Myers' linear-space algorithm marks the removed and added
// lines, then runs of changes become hunks with their context.
#include "diff/xdiff.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "diff/xdiff_lines.h"

namespace Xdiff {

namespace {

using Index = std::ptrdiff_t;
constexpr Index none = std::numeric_limits<Index>::min();

// The part of both texts still to compare: lines [a0, a1) of the old text and [b0, b1) of the new.
struct Box {
  Index a0, a1, b0, b1;
};

struct Point {
  Index x, y;
};

// One comparison: the line numbers of both texts, the marks of changed lines
// and the furthest-reaching rows of the middle-snake search.
struct Comparison {
  std::vector<std::uint32_t> a, b;
  std::vector<char> removed, added;
  // Indexed by diagonal + centre; forward: the furthest x reached on a
  // diagonal x - y; backward: the least x reached on diagonal delta + c.
  std::vector<Index> forward, backward;
  Index centre = 0;
  Index cost_bound = 0;
};

// Where a forward path on diagonal k starts at edit count d: one step on from
// the better of its neighbours, keeping inside the box.
Index forward_start(const Index* vf, Index k, Index d, Index n, Index m) {
  if (d == 0) return 0;
  Index best = none;
  if (vf[k + 1] != none && vf[k + 1] - k <= m) best = vf[k + 1];                      // a line added
  if (vf[k - 1] != none && vf[k - 1] + 1 <= n) best = std::max(best, vf[k - 1] + 1);  // a line removed
  return best;
}

// The same for a backward path on diagonal k (index c from the end diagonal).
Index backward_start(const Index* vb, Index c, Index k, Index d, Index n) {
  if (d == 0) return n;
  Index best = none;
  if (vb[c + 1] != none && vb[c + 1] - 1 >= 0) best = vb[c + 1] - 1;  // a line removed
  if (vb[c - 1] != none && vb[c - 1] - k >= 0) best = best == none ? vb[c - 1] : std::min(best, vb[c - 1]);
  return best;
}

// Past the cost bound: the point of the last rows that got furthest from its
// own corner, so that the split makes the most progress.
Point furthest(const Comparison& cmp, const Box& box, Index d) {
  const Index n = box.a1 - box.a0, m = box.b1 - box.b0, delta = n - m;
  const Index* vf = cmp.forward.data() + cmp.centre;
  const Index* vb = cmp.backward.data() + cmp.centre;
  Index best_progress = 0;
  Point best{n, 0};
  for (Index k = -d; k <= d; k += 2) {
    if (vf[k] == none) continue;
    Index x = vf[k], y = x - k;
    if (x + y > best_progress && !(x == n && y == m)) best_progress = x + y, best = {x, y};
  }
  for (Index c = -d; c <= d; c += 2) {
    if (vb[c] == none) continue;
    Index x = vb[c], y = x - (c + delta);
    if (n + m - (x + y) > best_progress && !(x == 0 && y == 0)) best_progress = n + m - (x + y), best = {x, y};
  }
  return {box.a0 + best.x, box.b0 + best.y};
}

// A point of a shortest edit path through the box, found by searching from
// both corners until the paths meet (the end of the middle snake). The box's
// first lines differ and so do its last lines.
Point split_point(Comparison& cmp, const Box& box) {
  const Index n = box.a1 - box.a0, m = box.b1 - box.b0, delta = n - m;
  const bool odd = (delta & 1) != 0;
  const std::uint32_t* a = cmp.a.data() + box.a0;
  const std::uint32_t* b = cmp.b.data() + box.b0;
  Index* vf = cmp.forward.data() + cmp.centre;
  Index* vb = cmp.backward.data() + cmp.centre;
  const Index max_d = (n + m + 1) / 2;
  for (Index d = 0; d <= max_d; ++d) {
    if (d > cmp.cost_bound) return furthest(cmp, box, d - 1);
    vf[-d - 1] = vf[d + 1] = none;
    for (Index k = -d; k <= d; k += 2) {
      Index x = forward_start(vf, k, d, n, m);
      vf[k] = x;
      if (x == none) continue;
      Index y = x - k;
      while (x < n && y < m && a[x] == b[y]) ++x, ++y;
      vf[k] = x;
      Index c = k - delta;
      if (odd && d > 0 && c >= -(d - 1) && c <= d - 1 && vb[c] != none && x >= vb[c]) return {box.a0 + x, box.b0 + y};
    }
    vb[-d - 1] = vb[d + 1] = none;
    for (Index c = -d; c <= d; c += 2) {
      Index k = c + delta;
      Index x = backward_start(vb, c, k, d, n);
      vb[c] = x;
      if (x == none) continue;
      Index y = x - k;
      while (x > 0 && y > 0 && a[x - 1] == b[y - 1]) --x, --y;
      vb[c] = x;
      if (!odd && k >= -d && k <= d && vf[k] != none && x <= vf[k]) return {box.a0 + x, box.b0 + y};
    }
  }
  return furthest(cmp, box, max_d);
}

void mark_all(Comparison& cmp, const Box& box) {
  std::fill(cmp.removed.begin() + box.a0, cmp.removed.begin() + box.a1, 1);
  std::fill(cmp.added.begin() + box.b0, cmp.added.begin() + box.b1, 1);
}

// Marks every removed and added line. Boxes wait on a stack of their own, so
// the depth of the division costs no call stack.
void compare(Comparison& cmp) {
  std::vector<Box> work{{0, static_cast<Index>(cmp.a.size()), 0, static_cast<Index>(cmp.b.size())}};
  while (!work.empty()) {
    Box box = work.back();
    work.pop_back();
    while (box.a0 < box.a1 && box.b0 < box.b1 && cmp.a[box.a0] == cmp.b[box.b0]) ++box.a0, ++box.b0;
    while (box.a0 < box.a1 && box.b0 < box.b1 && cmp.a[box.a1 - 1] == cmp.b[box.b1 - 1]) --box.a1, --box.b1;
    if (box.a0 == box.a1 || box.b0 == box.b1) {
      mark_all(cmp, box);
      continue;
    }
    Point p = split_point(cmp, box);
    bool inside = p.x >= box.a0 && p.x <= box.a1 && p.y >= box.b0 && p.y <= box.b1;
    bool corner = (p.x == box.a0 && p.y == box.b0) || (p.x == box.a1 && p.y == box.b1);
    if (!inside || corner) {  // no progress possible: replace the box whole
      mark_all(cmp, box);
      continue;
    }
    work.push_back({p.x, box.a1, p.y, box.b1});
    work.push_back({box.a0, p.x, box.b0, p.y});
  }
}

// Removed lines [a0, a1) of the old text and added lines [b0, b1) of the new, in place of each other.
struct Change {
  Index a0, a1, b0, b1;
};

std::vector<Change> changes_of(const Comparison& cmp) {
  const Index n = static_cast<Index>(cmp.a.size()), m = static_cast<Index>(cmp.b.size());
  std::vector<Change> changes;
  Index i = 0, j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && !cmp.removed[i] && !cmp.added[j]) {
      ++i, ++j;
      continue;
    }
    Change ch{i, i, j, j};
    while (ch.a1 < n && cmp.removed[ch.a1]) ++ch.a1;
    while (ch.b1 < m && cmp.added[ch.b1]) ++ch.b1;
    if (ch.a1 == i && ch.b1 == j) ch.a1 = n, ch.b1 = m;  // unmatched leftovers: cannot happen, never loop
    changes.push_back(ch);
    i = ch.a1, j = ch.b1;
  }
  return changes;
}

void put_hunk(std::string& out, const std::vector<std::string_view>& old_lines,
              const std::vector<std::string_view>& new_lines, const Change* first, const Change* last, Index context) {
  const Index lead = std::min(context, first->a0);
  const Index trail = std::min(context, static_cast<Index>(old_lines.size()) - last->a1);
  const Index old_first = first->a0 - lead, old_end = last->a1 + trail;
  const Index new_first = first->b0 - lead, new_end = last->b1 + trail;
  Lines::put_header(out, Lines::written_start(old_first, old_end - old_first), old_end - old_first,
                    Lines::written_start(new_first, new_end - new_first), new_end - new_first);
  for (Index i = old_first; i < first->a0; ++i) Lines::put_line(out, ' ', old_lines[i]);
  for (const Change* ch = first; ch <= last; ++ch) {
    for (Index i = ch->a0; i < ch->a1; ++i) Lines::put_line(out, '-', old_lines[i]);
    for (Index j = ch->b0; j < ch->b1; ++j) Lines::put_line(out, '+', new_lines[j]);
    Index context_end = ch == last ? old_end : (ch + 1)->a0;
    for (Index i = ch->a1; i < context_end; ++i) Lines::put_line(out, ' ', old_lines[i]);
  }
}

Index cost_bound_for(std::size_t lines) {
  Index root = static_cast<Index>(std::sqrt(static_cast<double>(lines)));
  return std::max<Index>(1024, 4 * root);
}

}  // namespace

std::string create(std::string_view old_text, std::string_view new_text, std::size_t context) {
  const std::vector<std::string_view> old_lines = Lines::split(old_text), new_lines = Lines::split(new_text);
  Comparison cmp;
  Lines::Numbering numbering(old_lines.size() + new_lines.size());
  cmp.a.reserve(old_lines.size());
  cmp.b.reserve(new_lines.size());
  for (auto line : old_lines) cmp.a.push_back(numbering.number(line));
  for (auto line : new_lines) cmp.b.push_back(numbering.number(line));
  cmp.removed.assign(old_lines.size(), 0);
  cmp.added.assign(new_lines.size(), 0);
  const std::size_t total = old_lines.size() + new_lines.size();
  cmp.centre = static_cast<Index>((total + 1) / 2 + 2);
  cmp.forward.assign(2 * cmp.centre + 1, none);
  cmp.backward.assign(2 * cmp.centre + 1, none);
  cmp.cost_bound = cost_bound_for(total);
  compare(cmp);

  const std::vector<Change> changes = changes_of(cmp);
  const Index ctx = static_cast<Index>(std::min<std::size_t>(context, total + 1));
  std::string out;
  for (std::size_t i = 0; i < changes.size();) {
    std::size_t j = i;
    while (j + 1 < changes.size() && changes[j + 1].a0 - changes[j].a1 <= 2 * ctx) ++j;
    put_hunk(out, old_lines, new_lines, &changes[i], &changes[j], ctx);
    i = j + 1;
  }
  return out;
}

}  // namespace Xdiff
