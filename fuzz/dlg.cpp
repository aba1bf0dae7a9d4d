// Dialogues: read, written, and read again to an equal dialogue. The writer
// numbers the state triggers densely in the order of the weights, so weights
// are compared by that order, and it stores trigger and action texts in their
// normal form, so the texts read are compared in that form.
#include <algorithm>

#include "base/output.h"
#include "dialog/dlg.h"
#include "support.h"

namespace {

// Each weight replaced by its place among the states' weights, ties in state order.
void rank_weights(Dlg::t& d) {
  std::vector<std::size_t> weighted;
  for (std::size_t i = 0; i < d.states.size(); ++i)
    if (d.states[i].weight) weighted.push_back(i);
  std::stable_sort(weighted.begin(), weighted.end(),
                   [&](std::size_t a, std::size_t b) { return *d.states[a].weight < *d.states[b].weight; });
  for (std::size_t rank = 0; rank < weighted.size(); ++rank) d.states[weighted[rank]].weight = static_cast<int>(rank);
}

void normalize(Dlg::t& d) {
  for (Dlg::state& s : d.states) {
    s.trigger = Dlg::normalize_dlg_code(s.trigger);
    for (Dlg::transition& t : s.trans) {
      if (t.trigger) t.trigger = Dlg::normalize_dlg_code(*t.trigger);
      if (t.action) t.action = Dlg::normalize_dlg_code(*t.action);
      if (!t.journal) t.flags &= ~256;
    }
  }
}

// Where two dialogues part, empty when they are equal.
std::string difference(const Dlg::t& a, const Dlg::t& b) {
  if (a.name != b.name || a.flags != b.flags) return "name or flags";
  if (a.states.size() != b.states.size()) return "state count";
  for (std::size_t i = 0; i < a.states.size(); ++i) {
    const Dlg::state &x = a.states[i], &y = b.states[i];
    std::string at = "state " + std::to_string(i) + ": ";
    if (!(x.say == y.say)) return at + "say";
    if (x.trigger != y.trigger) return at + "trigger [" + x.trigger + "] then [" + y.trigger + "]";
    if (x.weight != y.weight)
      return at + "weight " + std::to_string(x.weight.value_or(-1)) + " then " + std::to_string(y.weight.value_or(-1));
    if (x.label != y.label) return at + "label";
    if (x.trans.size() != y.trans.size()) return at + "transition count";
    for (std::size_t j = 0; j < x.trans.size(); ++j) {
      const Dlg::transition &p = x.trans[j], &q = y.trans[j];
      std::string tr = at + "transition " + std::to_string(j) + ": ";
      if (p.flags != q.flags) return tr + "flags " + std::to_string(p.flags) + " then " + std::to_string(q.flags);
      if (p.reply != q.reply) return tr + "reply";
      if (p.journal != q.journal) return tr + "journal";
      if (p.trigger != q.trigger)
        return tr + "trigger [" + p.trigger.value_or("") + "] then [" + q.trigger.value_or("") + "]";
      if (p.action != q.action)
        return tr + "action [" + p.action.value_or("") + "] then [" + q.action.value_or("") + "]";
      if (!(p.next == q.next)) return tr + "next";
    }
  }
  return "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Fuzz::begin_input();
  Dlg::t d;
  if (!Fuzz::reported([&] { d = Dlg::load_dlg("fuzz", Fuzz::bytes(data, size)); })) return 0;
  Util::StringOut out;
  if (!Fuzz::reported([&] { Dlg::save_dlg(d, out); })) return 0;
  Dlg::t again;
  if (!Fuzz::reported([&] { again = Dlg::load_dlg("fuzz", out.contents()); }))
    Fuzz::fault("a written DLG does not read");
  rank_weights(d);
  normalize(d);
  rank_weights(again);
  if (std::string where = difference(d, again); !where.empty())
    Fuzz::fault("DLG written and read again differs: " + where);
  return 0;
}
