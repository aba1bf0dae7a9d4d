// Variables, arrays and named offsets. The variables substitute in one scan
// of the text, a hash look-up per percent-sign pair. A table of patterns runs
// its entries in order, but only those that match: one scan of the text finds
// the first entry with a match (a hash look-up per percent-sign pair or per
// word), that entry is applied, and the scan resumes after it on the new
// text. So a text without variables or offsets costs one scan, and the result
// is the entry-by-entry one.
#include "install/var.h"

#include "base/error.h"
#include "base/format.h"
#include "base/output.h"

namespace Var {

namespace {

constexpr std::size_t initial_room = 255;

// Bytes from 128 up are not word bytes, so an accented letter splits a word in two. The Word scan
// replaces a search for "\b" key "\b", so this set must stay the same as the regex engine's own
// idea of a word character.
bool word_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Calls f(begin, end) for every maximal run of word bytes in the text.
template <class F>
void for_each_word(const std::string& text, F&& f) {
  // For "NAME1+4", f gets (0, 5) and then (6, 7). Since a run is extended as far as it goes, f is
  // not called for part of a word.
  std::size_t i = 0;
  while (i < text.size()) {
    if (!word_byte(text[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && word_byte(text[end])) ++end;
    f(i, end);
    i = end;
  }
}

// An empty text is refused because for_each_word calls f with at least one byte, so an empty key
// could not be found that way.
bool all_word_bytes(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!word_byte(c)) return false;
  return true;
}

// "%" then no "%" then "%": found among consecutive percent signs.
bool percent_pair_shape(std::string_view key) {
  // The search from position 1 must land on the last byte: "%a%" and "%%" pass, while "%a%b%"
  // fails because it finds position 2 and not 4. A key with an inner percent sign needs a search
  // of its own, as first_match cuts its candidates at consecutive signs.
  return key.size() >= 2 && key.front() == '%' && key.back() == '%' && key.find('%', 1) == key.size() - 1;
}

}  // namespace

Table::Table(Kind kind) : kind_(kind) {
  slots_.reserve(initial_room);
  index_.reserve(initial_room);
}

// Chooses the cheapest way that still finds the same matches as the pattern. A key of word bytes
// between two "\b" can match only a complete run, so a hash look-up of the runs is enough; a key
// such as "a.c" is a real expression and goes to the engine.
Table::Scan Table::scan_for(const std::string& key) const {
  if (kind_ == Kind::Literal) return percent_pair_shape(key) ? Scan::Percent_pair : Scan::Literal_search;
  return all_word_bytes(key) ? Scan::Word : Scan::Pattern_search;
}

Table::Slot Table::make_slot(const std::string& key, const std::string& value) const {
  // A Literal key is quoted so that its bytes stand for themselves. A Whole_word key goes in as it
  // is, so special characters in it keep their regex meaning.
  std::string pattern = kind_ == Kind::Literal ? Regex::quote(key) : "\\b" + key + "\\b";
  Scan scan = scan_for(key);
  // The empty key matches between any two bytes: left to the engine.
  if (key.empty()) scan = Scan::Pattern_search;
  // The entry keeps its template even when that is invalid: the error is left for apply, so a bad
  // value does no harm until its key matches a text.
  Slot slot{{key, pattern, value}, scan, Regex::Template(value), {}, std::nullopt};
  // Outside Pattern_search the matched text is the key itself, so the replacement is the same for
  // all matches and can be worked out once here.
  if (slot.replacement.valid()) slot.expanded = slot.replacement.expand_whole(key);
  // first_match and apply dereference this regex without a test, so a Pattern_search slot must
  // have it from the start.
  if (scan == Scan::Pattern_search) slot.regex.emplace(Regex::compile(pattern));
  return slot;
}

// The slot is built before the table is touched, so a failure while building it leaves the table
// as it was.
void Table::set(const std::string& key, const std::string& value) {
  Slot slot = make_slot(key, value);
  auto found = index_.find(key);
  if (found != index_.end()) {
    // The old index is reused, so the entry keeps its turn in the order. The scan depends on the
    // key and the table's kind alone, hence searched_ needs no change here.
    slots_[found->second] = std::move(slot);
    return;
  }
  bool searched = slot.scan == Scan::Literal_search || slot.scan == Scan::Pattern_search;
  slots_.push_back(std::move(slot));
  index_.emplace(key, slots_.size() - 1);
  // Slots are appended and not removed, so searched_ stays in ascending order, which the early
  // exit in first_match relies on.
  if (searched) searched_.push_back(slots_.size() - 1);
}

// The first entry at or after from with a match in the text, or npos.
std::size_t Table::first_match(const std::string& text, std::size_t from) const {
  std::size_t best = std::string::npos;
  auto consider = [&](std::string_view candidate, Scan scan) {
    auto found = index_.find(candidate);
    if (found == index_.end()) return;
    std::size_t i = found->second;
    // Entries before from have had their turn and must not run again, even if a later replacement
    // brought their key back into the text. Among the rest the lowest index wins, wherever in the
    // text its match lies.
    if (i >= from && i < best && slots_[i].scan == scan) best = i;
  };
  if (kind_ == Kind::Literal) {
    std::size_t open = text.find('%');
    while (open != std::string::npos) {
      std::size_t close = text.find('%', open + 1);
      if (close == std::string::npos) break;
      consider(std::string_view(text).substr(open, close - open + 1), Scan::Percent_pair);
      // The closing sign may also open the next candidate: "%a%b%" offers "%a%" and then "%b%".
      open = close;
    }
  } else {
    for_each_word(
        text, [&](std::size_t i, std::size_t end) { consider(std::string_view(text).substr(i, end - i), Scan::Word); });
  }
  for (std::size_t i : searched_) {
    if (i < from) continue;
    // An entry at or past best cannot win, so the remaining searches, which read the whole text,
    // are skipped. With no candidate, best is npos, the largest value, and the loop goes on.
    if (i >= best) break;
    const Slot& slot = slots_[i];
    bool found = slot.scan == Scan::Literal_search ? text.find(slot.entry.key) != std::string::npos
                                                   : slot.regex->find_forward(text, 0).has_value();
    if (found) return i;
  }
  return best;
}

// Every match of one entry replaced; the entry is known to match.
std::string Table::apply(const Slot& slot, const std::string& text) const {
  // What the pattern matched can differ from the key, so the ready-made expansion does not serve
  // and the template is filled in for each match.
  if (slot.scan == Scan::Pattern_search) return Regex::replace_all(*slot.regex, slot.entry.value, text);
  if (!slot.replacement.valid()) slot.replacement.expand_whole(slot.entry.key);  // fails as a used template does
  const std::string& key = slot.entry.key;
  std::string out;
  // Everything in text before this position is already in out, either copied or replaced.
  std::size_t copied = 0;
  if (slot.scan == Scan::Word) {
    for_each_word(text, [&](std::size_t i, std::size_t end) {
      // The complete run is compared, so the key BIO leaves BIO2 alone.
      if (text.compare(i, end - i, key) != 0) return;
      out.append(text, copied, i - copied);
      out += slot.expanded;
      copied = end;
    });
  } else {
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
      out.append(text, copied, at - copied);
      out += slot.expanded;
      // Going on after the match keeps matches from overlapping: the key "%a%" in "%a%a%" is
      // replaced once and "a%" remains. An empty key would stop the loop from advancing, but
      // make_slot sends it to Pattern_search.
      at += key.size();
      copied = at;
    }
  }
  out.append(text, copied, std::string::npos);
  return out;
}

// Later entries see what earlier ones wrote, but not the reverse. With A to B set before B to C,
// the text "A" ends as "C"; set the other way round, it ends as "B".
std::string Table::substitute(std::string_view text) const {
  std::string current(text);
  std::size_t next = 0;
  while (next < slots_.size()) {
    std::size_t k = first_match(current, next);
    if (k == std::string::npos) break;
    current = apply(slots_[k], current);
    // Moving past k gives an entry one turn at most, so the loop ends even when a value contains
    // its own key.
    next = k + 1;
  }
  return current;
}

// ---------------------------------------------------------------------------
// The run's two tables.

namespace {

struct Named_offset {
  const char* name;
  int value;
};

// String-reference slots of creature, item, store and area files.
constexpr Named_offset predefined[] = {
    {"AREA_CITY", 252},
    {"AREA_DAY", 260},
    {"AREA_DUNGEON", 256},
    {"AREA_FOREST", 248},
    {"AREA_NIGHT", 264},
    {"ATTACK1", 220},
    {"ATTACK2", 224},
    {"ATTACK3", 228},
    {"ATTACK4", 232},
    {"BATTLE_CRY1", 200},
    {"BATTLE_CRY2", 204},
    {"BATTLE_CRY3", 208},
    {"BATTLE_CRY4", 212},
    {"BATTLE_CRY5", 216},
    {"BIO", 460},
    {"BORED", 196},
    {"COMPLIMENT1", 352},
    {"COMPLIMENT2", 356},
    {"COMPLIMENT3", 360},
    {"CRITICAL_HIT", 424},
    {"CRITICAL_MISS", 428},
    {"DAMAGE", 236},
    {"DESC", 84},
    {"DIALOGUE_DEFAULT", 412},
    {"DIALOGUE_HOSTILE", 408},
    {"DYING", 240},
    {"EXISTANCE1", 444},
    {"EXISTANCE2", 448},
    {"EXISTANCE3", 452},
    {"EXISTANCE4", 456},
    {"EXISTANCE5", 460},
    {"HAPPY", 172},
    {"HURT", 244},
    {"IDENTIFIED_DESC", 84},
    {"INITIAL_MEETING", 164},
    {"INSULT", 340},
    {"INTERACTION1", 320},
    {"INTERACTION2", 324},
    {"INTERACTION3", 328},
    {"INTERACTION4", 332},
    {"INTERACTION5", 336},
    {"INVENTORY_FULL", 436},
    {"LEADER", 188},
    {"MISCELLANEOUS", 384},
    {"MORALE", 168},
    {"NAME1", 8},
    {"NAME2", 12},
    {"PICKED_POCKET", 440},
    {"REACT_TO_DIE_GENERAL", 376},
    {"REACT_TO_DIE_SPECIFIC", 380},
    {"RESPONSE_TO_COMPLIMENT2", 388},
    {"RESPONSE_TO_COMPLIMENT3", 392},
    {"RESPONSE_TO_INSULT1", 396},
    {"RESPONSE_TO_INSULT2", 400},
    {"RESPONSE_TO_INSULT3", 404},
    {"SELECT_ACTION1", 292},
    {"SELECT_ACTION2", 296},
    {"SELECT_ACTION3", 300},
    {"SELECT_ACTION4", 304},
    {"SELECT_ACTION5", 308},
    {"SELECT_ACTION6", 312},
    {"SELECT_ACTION7", 316},
    {"SELECT_COMMON1", 268},
    {"SELECT_COMMON2", 272},
    {"SELECT_COMMON3", 276},
    {"SELECT_COMMON4", 280},
    {"SELECT_COMMON5", 284},
    {"SELECT_COMMON6", 288},
    {"SELECT_RARE1", 416},
    {"SELECT_RARE2", 420},
    {"SPECIAL1", 364},
    {"SPECIAL2", 368},
    {"SPECIAL3", 372},
    {"TARGET_IMMUNE", 432},
    {"TIRED", 192},
    {"UNHAPPY_ANNOYED", 176},
    {"UNHAPPY_BREAKING", 184},
    {"UNHAPPY_SERIOUS", 180},
    {"UNIDENTIFIED_DESC", 80},
    {"HIDDEN_IN_SHADOWS", 444},
    {"SPELL_DISRUPTED", 448},
    {"SET_A_TRAP", 452},
    {"STORE_NAME", 12},
};

}  // namespace

// The numbers are stored as decimal text, so the whole word DESC becomes 84. An offset added later
// under a new name runs after these.
State::State() : named_offsets(Table::Kind::Whole_word) {
  for (const Named_offset& o : predefined) named_offsets.set(o.name, std::to_string(o.value));
}

// reset assigns a fresh State and so destroys the old variables: a pointer obtained from find must
// not be kept across it.
State state;

// ---------------------------------------------------------------------------
// The environment

const std::string* Environment::find(std::string_view name) const {
  // The pointer leads into the map. It stays good while other variables are added, shows the new
  // text after the same variable is set again, and dangles once that variable is unset.
  auto it = variables_.find(name);
  return it == variables_.end() ? nullptr : &it->second;
}

void Environment::set(const std::string& name, std::string value, const Limits& limits) {
  if (value.size() > limits.value_bytes)
    throw Util::Failure(Util::format("the value of variable [%s] would be %d bytes long, past %d bytes", name,
                                     value.size(), limits.value_bytes));
  auto it = variables_.find(name);
  // A variable counts with its name, so x = "abc" takes 4 bytes. Setting x to "hello" takes those
  // 4 off and adds 6; without the deduction, repeated assignments would use up the limit.
  std::size_t old = it == variables_.end() ? 0 : name.size() + it->second.size();
  std::size_t total = bytes_ - old + name.size() + value.size();
  if (total > limits.total_bytes)
    throw Util::Failure(Util::format("setting variable [%s] would make the variables hold %d bytes, past %d bytes",
                                     name, total, limits.total_bytes));
  if (it == variables_.end())
    variables_.emplace(name, std::move(value));
  else
    it->second = std::move(value);
  bytes_ = total;
}

void Environment::unset(std::string_view name) {
  auto it = variables_.find(name);
  if (it == variables_.end()) return;
  // Must come before the erase, which destroys the strings measured here.
  bytes_ -= it->first.size() + it->second.size();
  variables_.erase(it);
}

const Array* Environment::array(std::string_view name) const {
  auto it = arrays_.find(name);
  return it == arrays_.end() ? nullptr : &it->second;
}

void Environment::add_key(const std::string& array, const std::vector<std::string>& key) {
  auto it = arrays_.find(array);
  if (it == arrays_.end()) it = arrays_.emplace(array, Array{}).first;
  // The set tells whether the key is new, and the vector keeps the order. Setting an element again
  // therefore neither repeats its key nor moves it.
  if (it->second.known.insert(key).second) it->second.keys.push_back(key);
}

void Environment::clear_array(std::string_view name) {
  auto it = arrays_.find(name);
  if (it == arrays_.end()) return;
  // Two keys may name one variable, as ("a", "b") and ("a_b") do; the second unset then finds
  // nothing and leaves the byte count alone. The array itself goes last because this loop reads
  // its keys.
  for (const std::vector<std::string>& key : it->second.keys) unset(element_name(it->first, key));
  arrays_.erase(it);
}

Environment& environment() { return state.env; }
Table& named_offsets() { return state.named_offsets; }

void set_string(const std::string& name, const std::string& text) {
  // Printed before the limits are checked, so an assignment that fails still shows in the trace.
  if (state.debug_assign) Util::to_console_and_log("Processing SET ~%s~ = ~%s~\n", name, text);
  state.env.set(name, text, state.limits);
}

void set_quietly(const std::string& name, const std::string& text) { state.env.set(name, text, state.limits); }

const std::string* find(std::string_view name) { return state.env.find(name); }

// A variable holding an empty text counts as set.
bool is_set(std::string_view name) { return state.env.find(name) != nullptr; }

std::string element_name(std::string_view array, const std::vector<std::string>& key) {
  std::string name(array);
  for (const std::string& k : key) {
    name += '_';
    name += k;
  }
  return name;
}

void set_element(const std::string& array, const std::vector<std::string>& key, const std::string& text) {
  // The variable is set first: if that fails at a limit, the array does not gain a key without an
  // element.
  set_string(element_name(array, key), text);
  state.env.add_key(array, key);
}

void add_named_offset(const std::string& name, long long value) { named_offsets().set(name, std::to_string(value)); }

std::string substitute_vars(std::string_view text) {
  std::size_t open = text.find('%');
  if (open == std::string_view::npos) return std::string(text);
  std::string out(text.substr(0, open));
  while (open != std::string_view::npos) {
    std::size_t close = text.find('%', open + 1);
    if (close == std::string_view::npos) {
      out.append(text.substr(open));
      break;
    }
    std::size_t next = open + 1;
    // When the name is not set, just the opening sign is passed over, so the closing one can open
    // the next name. With b alone set to 7, "%a%b%" gives "%a7".
    if (const std::string* value = state.env.find(text.substr(open + 1, close - open - 1))) {
      out += *value;
      next = close + 1;
    } else {
      out += '%';
    }
    // Tested at each pair and not once at the end, so a text that repeats a large variable stops
    // early.
    if (out.size() > state.limits.value_bytes)
      throw Util::Failure(Util::format("substituting the variables of a text of %d bytes gives more than %d bytes",
                                       text.size(), state.limits.value_bytes));
    open = text.find('%', next);
    out.append(text.substr(next, (open == std::string_view::npos ? text.size() : open) - next));
  }
  return out;
}

// Variables go first, so an offset name inside a variable's value is replaced too: with v set to
// NAME1, "%v%" becomes 8. The other order would turn "%BIO%" into "%460%" before the variable BIO
// was looked up.
std::string substitute(std::string_view text) { return named_offsets().substitute(substitute_vars(text)); }

}  // namespace Var
