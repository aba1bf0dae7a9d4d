// The dialogue model and the DLG V1.0 format.
#include "dialog/dlg.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>

#include "base/bytes.h"
#include "base/error.h"
#include "base/format.h"
#include "base/output.h"
#include "base/stats.h"

namespace Dlg {

// Converts dialogues between the binary DLG V1.0 layout and an in-memory model, and keeps track of
// which transitions lead to which state. load_dlg checks the signature and size, lets dlg_reader
// decode states and their transitions, then adds the gathered links to this shared object, which
// later lookups read. links.record_from has to be set before a dialogue is loaded, or its links
// are not gathered. save_dlg goes the other way: it counts the parts, derives each table's offset
// from the counts, writes the tables, and compares what was written with the counts before a byte
// reaches the output.
Link_state links;


// ---------------------------------------------------------------------------
// Construction helpers

state make_state(tlk_string say, std::string label, std::vector<transition> trans) {
  state s;
  s.say = std::move(say);
  s.trans = std::move(trans);
  s.label = std::move(label);
  return s;
}

// Builds a state whose one transition has no condition, reply or action and leads to a label. The
// target stays Symbolic, and write_next refuses that form, so it must be resolved to a state
// number before saving.
state make_chain_state(tlk_string say, std::string label, std::string target_dialogue, std::string target_label) {
  std::vector<transition> trans{make_transition(Symbolic{std::move(target_dialogue), std::move(target_label)})};
  return make_state(std::move(say), std::move(label), std::move(trans));
}

transition make_transition(Dlg::next target) {
  transition tr;
  tr.next = std::move(target);
  return tr;
}

// Rewrites each run of blanks that follows a closing parenthesis as one CR LF, so "A()  \n\tB()"
// becomes "A()\r\nB()". Blanks elsewhere stay as they are, and a parenthesis that ends the text
// gets no line break. Running it on its own result changes nothing, so repeated loading and saving
// does not make texts grow.
std::string normalize_dlg_code(std::string_view text) {
  auto is_space = [](char c) { return c == '\r' || c == '\n' || c == '\t' || c == ' '; };
  std::string out;
  out.reserve(text.size() + 8);
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i++];
    out += c;
    if (c != ')' || i >= text.size() || !is_space(text[i])) continue;
    while (i < text.size() && is_space(text[i])) ++i;
    out += "\r\n";
  }
  return out;
}

// ---------------------------------------------------------------------------
// Incoming links

std::size_t link_table::key_hash::operator()(const std::pair<std::string, int>& k) const {
  return hash_mix(std::hash<std::string>()(k.first), std::hash<int>()(k.second));
}

void link_table::add(const std::string& target_dialogue, int target_state, from_entry source) {
  links_[{target_dialogue, target_state}].push_back(std::move(source));
}

// Returns copies of the sources, the last one added first, hence the reverse iterators. A target
// without links gives an empty list and creates no entry in the table.
std::vector<from_entry> link_table::find_all(const std::string& target_dialogue, int target_state) const {
  auto it = links_.find({target_dialogue, target_state});
  if (it == links_.end()) return {};
  return std::vector<from_entry>(it->second.rbegin(), it->second.rend());
}

// ---------------------------------------------------------------------------
// Reading

namespace {

constexpr std::string_view signature = "DLG V1.0";
constexpr long long header_size = 52;
constexpr long long state_size = 16;
constexpr long long transition_size = 32;
constexpr long long entry_size = 8;
// A damaged file may point many records at the same bytes; the decoded dialogue
// may not hold more transitions than the file has room for, nor more text than
// this many times its size.
constexpr long long text_sharing_limit = 8;

// A link seen while decoding: the target, then the state and transition numbers it comes from. It
// waits in the reader so that a failure halfway leaves the shared table untouched.
struct pending_link {
  std::string target;
  int target_state;
  int state;
  int transition;
};

class dlg_reader {
 public:
  // Takes the header fields at their fixed positions; the last one ends at byte 52, so the caller
  // must have checked the header size. The entry counts at 16, 28, 36 and 44 are not used: each
  // record is checked against the file's size instead. The reader keeps a view of the data, which
  // must outlive it.
  dlg_reader(std::string_view data, std::string name) : data_(data), name_(std::move(name)) {
    state_count_ = Util::get_int32(data, 8);
    state_offset_ = Util::get_int32(data, 12);
    transition_offset_ = Util::get_int32(data, 20);
    state_trigger_offset_ = Util::get_int32(data, 24);
    transition_trigger_offset_ = Util::get_int32(data, 32);
    action_offset_ = Util::get_int32(data, 40);
    flags_ = Util::get_int32(data, 48);
    transitions_left_ = static_cast<long long>(data.size()) / transition_size;
    text_left_ = static_cast<long long>(data.size()) * text_sharing_limit;
  }

  // Decodes the states in file order, so a state's position equals its number. A failure is logged
  // with the state number and thrown on, which drops the partly built dialogue. A count of zero or
  // less gives no states.
  t read() {
    t d;
    d.name = name_;
    d.flags = flags_;
    for (int i = 0; i < state_count_; ++i) {
      try {
        d.states.push_back(read_state(i));
      } catch (const std::exception& e) {
        Util::to_console_and_log("ERROR: problem loading state %d: %s\n", i, Util::error_text(e));
        throw;
      }
    }
    return d;
  }

  const std::vector<pending_link>& links() const { return links_; }

 private:
  state read_state(int i) {
    long long at = state_offset_ + state_size * i;
    if (!inside(at, state_size)) throw Util::Failure("the state table reaches past the end of the file");
    state s;
    // Record layout: text reference at 0, first transition at 4, transition count at 8, trigger
    // index at 12.
    s.say = Tlk_index{Util::get_int32(data_, at)};
    long long first = Util::get_int32(data_, at + 4);
    long long count = Util::get_int32(data_, at + 8);
    int trigger_index = Util::get_int32(data_, at + 12);
    s.trigger = text_at(state_trigger_offset_, trigger_index);
    // The position in the trigger table serves as the weight, so that state_trigger_order can
    // restore the same order on saving. A state without trigger text gets no weight.
    if (!s.trigger.empty()) s.weight = trigger_index;
    s.label = std::to_string(i);
    // The budget covers the whole file, not one state: 3200 bytes allow 100 transitions in total,
    // and read_transition takes one off for each it decodes. Without it, many states naming the
    // same records could multiply a small file into a huge dialogue.
    if (count > transitions_left_) throw Util::Failure("more transitions than the file holds");
    if (count > 0 && !inside(transition_offset_ + transition_size * first, transition_size * count))
      throw Util::Failure("its transitions reach past the end of the file");
    for (long long j = 0; j < count; ++j) s.trans.push_back(read_transition(first + j, i, static_cast<int>(j)));
    return s;
  }

  transition read_transition(long long index, int state_number, int j) {
    long long at = transition_offset_ + transition_size * index;
    int f = Util::get_int32(data_, at);
    transition tr;
    journal_kind kind = journal_kind::Normal;
    // The journal kind is taken out of the flags here, since it is kept beside the journal text
    // and write_transition sets the bit again. For flags 81 (64 + 16 + 1) the kind is Unsolved, 17
    // remains, and the transition gets a journal entry and a reply. With both 64 and 256 set, 64
    // decides and 256 stays among the stored flags.
    if (f & 64) {
      kind = journal_kind::Unsolved;
      f &= ~64;
    } else if (f & 256) {
      kind = journal_kind::Solved;
      f &= ~256;
    }
    if (f & 8) {
      tr.next = Exit{};
    } else {
      std::string target = Util::upper(Util::get_cstring(data_, at + 20, 8));
      int target_state = Util::get_int32(data_, at + 28);
      // This must copy the name, because the next line moves it into the pending link.
      tr.next = Absolute{target, target_state};
      if (Dlg::links.record_from) links_.push_back({std::move(target), target_state, state_number, j});
    }
    if (f & 4) tr.action = text_at(action_offset_, Util::get_int32(data_, at + 16));
    if (f & 2) tr.trigger = text_at(transition_trigger_offset_, Util::get_int32(data_, at + 12));
    if (f & 16) tr.journal = std::make_pair(kind, tlk_string(Tlk_index{Util::get_int32(data_, at + 8)}));
    if (f & 1) tr.reply = Tlk_index{Util::get_int32(data_, at + 4)};
    // The low five bits are expressed by the reply, trigger, action, target and journal fields and
    // are set again from those on saving. The other bits are carried through unchanged.
    tr.flags = f & ~31;
    --transitions_left_;
    return tr;
  }

  // The arguments are 64-bit, so sums and products of 32-bit file values cannot wrap round and
  // pass the test.
  bool inside(long long offset, long long length) const {
    return offset >= 0 && length >= 0 && offset + length <= static_cast<long long>(data_.size());
  }

  // Looks up entry k of a table of offset and length pairs. A negative index means no text. A
  // range outside the file gives a warning and an empty text, so loading goes on, while exceeding
  // the text budget fails the load: a file of 1000 bytes may yield 8000 bytes of text.
  std::string text_at(long long table, int k) {
    if (k < 0) return std::string();
    long long entry = table + entry_size * k;
    long long offset = Util::get_int32(data_, entry);
    long long length = Util::get_int32(data_, entry + 4);
    if (offset < 0 || length < 0 || offset + length > static_cast<long long>(data_.size())) {
      Util::to_log_or_console("WARNING: %s has an invalid trigger/action (%d), defaulting to \"\"\n", name_, k);
      return std::string();
    }
    if (length > text_left_) throw Util::Failure("more text than the file holds");
    text_left_ -= length;
    return std::string(data_.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(length)));
  }

  std::string_view data_;
  std::string name_;
  int state_count_, flags_;
  long long state_offset_, transition_offset_, state_trigger_offset_, transition_trigger_offset_, action_offset_;
  long long transitions_left_, text_left_;
  std::vector<pending_link> links_;
};

t empty_dialogue(const std::string& upper_name) {
  t d;
  d.name = upper_name;
  return d;
}

// Bytes without the signature give an empty dialogue silently, and a signature with a cut-off
// header gives one with a warning. Past both checks, the reader's header fields lie within the
// data.
t read_dlg(const std::string& name, const std::string& upper_name, std::string_view bytes) {
  if (bytes.size() < signature.size() || bytes.substr(0, signature.size()) != signature)
    return empty_dialogue(upper_name);
  if (bytes.size() < static_cast<std::size_t>(header_size)) {
    Util::Out& out = Util::standard_output();
    out.write(Util::format("WARNING: %s is not a valid DLG file (too small)", name));
    out.flush();
    return empty_dialogue(upper_name);
  }
  dlg_reader reader(bytes, upper_name);
  t d = reader.read();
  // Links are recorded only for a dialogue that read completely.
  for (const pending_link& l : reader.links())
    links.from_table.add(l.target, l.target_state, {upper_name, l.state, l.transition});
  return d;
}

}  // namespace

// The model and the links carry the upper-case name, the messages the name as given. A failure
// while decoding is thrown on as one that names the file.
t load_dlg(const std::string& name, std::string_view bytes) {
  std::string upper_name = Util::upper(name);
  t result;
  try {
    result = Stats::timed("unmarshal DLG", [&] { return read_dlg(name, upper_name, bytes); });
  } catch (const std::exception& e) {
    // An empty dialogue in its place would decompile, or be saved over the file, as if nothing were wrong.
    const auto* error = dynamic_cast<const Util::Error*>(&e);
    std::string reason = error && !error->message().empty() ? error->message() : Util::error_text(e);
    throw Util::Failure(Util::format("[%s.DLG] is damaged: %s", name, reason));
  }
  Util::to_log_or_console("[%s.DLG] loaded\n", name);
  return result;
}

// ---------------------------------------------------------------------------
// Writing

namespace {

struct counts {
  long long transitions = 0, state_triggers = 0, transition_triggers = 0, actions = 0;
  bool operator==(const counts&) const = default;
};

// Has to apply the same tests as the writer: a state trigger counts when its text is not empty, a
// transition's trigger or action when it is present, even if empty.
counts count_parts(const t& d) {
  counts c;
  for (const state& s : d.states) {
    c.transitions += static_cast<long long>(s.trans.size());
    if (!s.trigger.empty()) ++c.state_triggers;
    for (const transition& tr : s.trans) {
      if (tr.trigger) ++c.transition_triggers;
      if (tr.action) ++c.actions;
    }
  }
  return c;
}

// States with a weight first (ascending, stable), then the other triggered ones, then the rest.
std::vector<std::size_t> state_trigger_order(const t& d) {
  std::vector<std::size_t> order(d.states.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  auto rank = [&](std::size_t i) {
    const state& s = d.states[i];
    if (s.weight) return 0;
    return s.trigger.empty() ? 2 : 1;
  };
  // Stability keeps equal weights in state order. If state 0 has a trigger but no weight, state 1
  // weight 5, state 2 neither and state 3 weight 2, the order is 3, 1, 0, 2.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    int ra = rank(a), rb = rank(b);
    if (ra != rb) return ra < rb;
    if (ra == 0) return *d.states[a].weight < *d.states[b].weight;
    return false;
  });
  return order;
}

void append_int(std::string& buf, long long v) { buf += Util::int32_bytes(static_cast<std::int32_t>(v)); }

// The file being built: the tables and the text area, with the text area's file offset.
class dlg_writer {
 public:
  // Lays the tables end to end, with the texts last. For 2 states, 3 transitions, 1 state trigger,
  // 2 transition triggers and 1 action, they start at 52, 84, 180, 188 and 204, and the texts at
  // 212. Text offsets are written while the tables still grow, so the counts must be right from
  // the start.
  dlg_writer(const t& d, const counts& c) {
    long long n = static_cast<long long>(d.states.size());
    transition_offset_ = header_size + state_size * n;
    state_trigger_offset_ = transition_offset_ + transition_size * c.transitions;
    transition_trigger_offset_ = state_trigger_offset_ + entry_size * c.state_triggers;
    action_offset_ = transition_trigger_offset_ + entry_size * c.transition_triggers;
    text_offset_ = action_offset_ + entry_size * c.actions;
    states_.reserve(static_cast<std::size_t>(state_size * n));
    transitions_.reserve(static_cast<std::size_t>(transition_size * c.transitions));
  }

  // Two passes: triggers are stored in weight order but states in their own order, so each state's
  // trigger index has to be known before its record is written. States without a trigger keep -1,
  // which reads back as no text.
  void write_all(t& d) {
    std::vector<int> trigger_index(d.states.size(), -1);
    for (std::size_t i : state_trigger_order(d)) {
      if (d.states[i].trigger.empty()) continue;
      trigger_index[i] = static_cast<int>(written_.state_triggers++);
      add_text(state_triggers_, d.states[i].trigger);
    }
    for (std::size_t i = 0; i < d.states.size(); ++i) write_state(d.states[i], trigger_index[i]);
  }

  const counts& written() const { return written_; }

  // Call after write_all, since the header takes its counts from what was written. The signature
  // and eleven integers make up the 52 header bytes, and the parts must follow in the order the
  // constructor assumed.
  std::string file(const t& d) const {
    std::string header(signature);
    append_int(header, static_cast<long long>(d.states.size()));
    append_int(header, header_size);
    append_int(header, written_.transitions);
    append_int(header, transition_offset_);
    append_int(header, state_trigger_offset_);
    append_int(header, written_.state_triggers);
    append_int(header, transition_trigger_offset_);
    append_int(header, written_.transition_triggers);
    append_int(header, action_offset_);
    append_int(header, written_.actions);
    append_int(header, d.flags);
    std::string out;
    out.reserve(static_cast<std::size_t>(text_offset_) + texts_.size());
    const std::string* parts[] = {&header,   &states_, &transitions_, &state_triggers_, &transition_triggers_,
                                  &actions_, &texts_};
    for (const std::string* part : parts) out += *part;
    return out;
  }

 private:
  void write_state(const state& s, int trigger_index) {
    append_int(states_, tlk_ify(s.say));
    // The running total is the index of this state's first transition, so it must be stored before
    // the loop below raises it.
    append_int(states_, written_.transitions);
    append_int(states_, static_cast<long long>(s.trans.size()));
    append_int(states_, trigger_index);
    for (const transition& tr : s.trans) write_transition(tr);
  }

  void write_transition(const transition& tr) {
    // The stored bits may overlap the represented ones (FLAGS in a D file): combine, never add.
    int f = tr.flags;
    if (tr.reply) f |= 1;
    if (tr.trigger) f |= 2;
    if (tr.action) f |= 4;
    if (std::holds_alternative<Exit>(tr.next)) f |= 8;
    if (tr.journal) {
      f |= 16;
      if (tr.journal->first == journal_kind::Solved) f |= 256;
      if (tr.journal->first == journal_kind::Unsolved) f |= 64;
    }
    std::string rec;
    append_int(rec, f);
    append_int(rec, tr.reply ? tlk_ify(*tr.reply) : 0);
    append_int(rec, tr.journal ? tlk_ify(tr.journal->second) : 0);
    // The index is the count before this entry is added; the same holds for actions below. Zero
    // stands in when there is no trigger, and the flag bit tells the two cases apart.
    append_int(rec, tr.trigger ? written_.transition_triggers : 0);
    if (tr.trigger) {
      ++written_.transition_triggers;
      add_text(transition_triggers_, *tr.trigger);
    }
    append_int(rec, tr.action ? written_.actions : 0);
    if (tr.action) {
      ++written_.actions;
      add_text(actions_, *tr.action);
    }
    std::visit([&](const auto& n) { write_next(rec, n); }, tr.next);
    transitions_ += rec;
    ++written_.transitions;
  }

  // Twelve zero bytes fill the place of the 8-byte name and the 4-byte state number, keeping the
  // record at 32 bytes.
  static void write_next(std::string& rec, const Exit&) { rec.append(12, '\0'); }
  static void write_next(std::string& rec, const Absolute& a) {
    rec += Util::pad_to(a.dialogue, 8);
    append_int(rec, a.state);
  }
  static void write_next(std::string&, const Symbolic&) { throw Util::Failure("emit_dlg symbolic transition"); }
  static void write_next(std::string&, const Copy_trans&) { throw Util::Failure("unresolved COPY_TRANS"); }

  // The text is normalized first because the stored length must match the bytes written. Offsets
  // count from the start of the file and must fit a signed 32-bit field, so a text that would end
  // beyond that fails the save.
  void add_text(std::string& table, const std::string& text) {
    std::string code = normalize_dlg_code(text);
    long long at = text_offset_ + static_cast<long long>(texts_.size());
    if (at + static_cast<long long>(code.size()) > std::numeric_limits<std::int32_t>::max())
      throw Util::Failure("DLG too large");
    append_int(table, at);
    append_int(table, static_cast<long long>(code.size()));
    texts_ += code;
  }

  long long transition_offset_, state_trigger_offset_, transition_trigger_offset_, action_offset_, text_offset_;
  std::string states_, transitions_, state_triggers_, transition_triggers_, actions_, texts_;
  counts written_;
};

// A mismatch means the offsets computed from the expected counts no longer match the tables, so
// the save fails rather than produce a file whose records point to wrong places.
void check_counts(const counts& expected, const counts& written) {
  if (expected.transitions != written.transitions) throw Util::Failure("trans count mismatch");
  if (expected.state_triggers != written.state_triggers) throw Util::Failure("strig count mismatch");
  if (expected.transition_triggers != written.transition_triggers) throw Util::Failure("ttrig count mismatch");
  if (expected.actions != written.actions) throw Util::Failure("action count mismatch");
}

}  // namespace

// Relabels the caller's states by position, as the reader does. The file is built fully in memory
// first, so a failure there leaves the output unwritten. On success the output is closed and
// cannot be written further by the caller.
void save_dlg(t& dialogue, Util::Out& out) {
  counts expected = count_parts(dialogue);
  for (std::size_t i = 0; i < dialogue.states.size(); ++i) dialogue.states[i].label = std::to_string(i);
  std::string bytes;
  counts written;
  Stats::timed("marshal DLG", [&] {
    dlg_writer writer(dialogue, expected);
    writer.write_all(dialogue);
    written = writer.written();
    check_counts(expected, written);
    bytes = writer.file(dialogue);
  });
  Stats::timed("saving files", [&] {
    out.write(bytes);
    out.close();
  });
  Util::to_log_or_console("[%s.DLG] saved\t%d states, %d trans, %d strig, %d ttrig, %d actions\n", dialogue.name,
                          static_cast<long long>(dialogue.states.size()), written.transitions, written.state_triggers,
                          written.transition_triggers, written.actions);
}

}  // namespace Dlg
