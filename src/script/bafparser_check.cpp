// The BAF compiler's checking step: actual arguments against the parameter
// lists of the IDS entries, object specifiers, scoped strings.
#include "script/bafparser.h"

#include "game/load.h"
#include "base/error.h"
#include "base/format.h"
#include "base/parse_context.h"
#include "script/ids.h"

namespace Bafparser {

namespace {

// A report that is printed and then recovered from.
void report_and_go_on(const std::string& message) {
  // The call ends in a Parse_error, and swallowing it here is what lets the caller carry on after
  // the report. Other exceptions still pass through.
  try {
    Util::report_grammar_problem(message);
  } catch (const Util::Parse_error&) {
  }
}

// Kept apart from mismatch() so that convert_symbol can use the same wording, add its own ending
// and recover.
std::string mismatch_text(const Ids::arg& formal, const std::string& call) {
  return Util::format("Type mismatch in \"%s\" argument of [%s].\n\tExpecting type \"%s\".", formal.arg_name, call,
                      Ids::string_of_type(formal.arg_type));
}

// Relies on report_grammar_problem throwing. The converters below lean on that: after a mismatch
// call they have no return, and some cases would otherwise run on into the next one.
[[noreturn]] void mismatch(const Ids::arg& formal, const std::string& call) {
  Util::report_grammar_problem(mismatch_text(formal, call));
}

// Each of these four builders sets the kind together with the one field that belongs to it. The
// taker selects by kind alone, so the two must agree.
value integer_value(std::int32_t n) {
  value v;
  v.kind = Ids::arg_kind::Integer;
  v.number = n;
  return v;
}

value string_value(std::string s) {
  value v;
  v.kind = Ids::arg_kind::String;
  v.text = std::move(s);
  return v;
}

value object_value(Bcs::object o) {
  value v;
  v.kind = Ids::arg_kind::Object;
  v.object = std::move(o);
  return v;
}

value point_value(Bcs::point p) {
  value v;
  v.kind = Ids::arg_kind::Point;
  v.point = p;
  return v;
}

// The number a word stands for in the formal's IDS table; a number as
// written when the table lacks it; else 0 after a report.
std::int32_t ids_value(const Load::game& game, const std::string& call, const std::string& word,
                       const Ids::arg& formal) {
  // The table is asked first, so a word that is both an entry and readable as a number takes the
  // entry's value. Any standard exception from the lookup counts as "not there".
  try {
    return Bcs::int_of_sym(game, formal.arg_file, word);
  } catch (const std::exception&) {
  }
  if (auto n = Ids::int32_of_text(word)) return *n;
  report_and_go_on(Util::format("[%s] argument [%s] not found in [%s.IDS]", call, word, formal.arg_file));
  // The 0 still fills this argument's place, so a later integer does not slide into an earlier
  // field of the compiled call.
  return 0;
}

std::size_t number_items(const Specifier& s) {
  std::size_t n = 0;
  for (const spec_item& i : s.items)
    if (i.number) ++n;
  return n;
}

// A bare word fits an object, or an integer whose parameter names an IDS table to look it up in.
// For a string parameter it is reported but kept as text; the remaining kinds end the parse.
value convert_symbol(const Load::game& game, const std::string& call, const actual& a, const Symbol& s,
                     const Ids::arg& formal) {
  switch (formal.arg_type) {
    case Ids::arg_kind::Object: return object_value(build_object(game, a));
    case Ids::arg_kind::String:
      report_and_go_on(mismatch_text(formal, call) + " Recovering.");
      return string_value(s.word);
    case Ids::arg_kind::Integer:
      if (formal.arg_file.empty()) mismatch(formal, call);
      return integer_value(ids_value(game, call, s.word, formal));
    default: mismatch(formal, call);
  }
}

value convert_string(const Load::game& game, const std::string& call, const String& s, const Ids::arg& formal) {
  switch (formal.arg_type) {
    case Ids::arg_kind::Object: {
      // The text becomes the object's name and the specifiers and identifiers stay 0, the same
      // result apply_base gives for a string.
      Bcs::object o;
      o.name = s.text;
      return object_value(std::move(o));
    }
    case Ids::arg_kind::String: return string_value(s.text);
    case Ids::arg_kind::Integer:
      if (!formal.arg_file.empty()) return integer_value(ids_value(game, call, s.text, formal));
      // Without a table the text itself has to read as a number: "12" gives 12, and text that does
      // not convert gives 0 with no report.
      return integer_value(Ids::int32_of_text(s.text).value_or(0));
    default: mismatch(formal, call);
  }
}

value convert_specifier(const Load::game& game, const std::string& call, const actual& a, const Specifier& s,
                        const Ids::arg& formal) {
  switch (formal.arg_type) {
    case Ids::arg_kind::Object: return object_value(build_object(game, a));
    case Ids::arg_kind::Point:
      // A point needs exactly two items, both numbers: [100.250] gives x 100 and y 250. The count
      // check is also what makes it valid to dereference both optionals.
      if (s.items.size() == 2 && number_items(s) == 2) return point_value({*s.items[0].number, *s.items[1].number});
      mismatch(formal, call);
    case Ids::arg_kind::Integer:
      // A single bracketed word is looked up like a bare one, provided the parameter has a table.
      // A bracketed number such as [5] is a mismatch.
      if (s.items.size() == 1 && !s.items[0].number && !formal.arg_file.empty())
        return integer_value(ids_value(game, call, s.items[0].word, formal));
      mismatch(formal, call);
    default: mismatch(formal, call);
  }
}

// Dispatches on how the argument was written. Action parameters are refused before that, and once
// the four alternatives are tested only a Call remains.
value convert(const Load::game& game, const std::string& call, const actual& a, const Ids::arg& formal) {
  if (formal.arg_type == Ids::arg_kind::Action) mismatch(formal, call);
  if (const auto* s = std::get_if<Symbol>(&a.value)) return convert_symbol(game, call, a, *s, formal);
  if (const auto* s = std::get_if<String>(&a.value)) return convert_string(game, call, *s, formal);
  if (const auto* s = std::get_if<Specifier>(&a.value)) return convert_specifier(game, call, a, *s, formal);
  if (const auto* n = std::get_if<Integer>(&a.value)) {
    // A plain number fits only an integer parameter and is taken as written, without checking that
    // the parameter's table contains it.
    if (formal.arg_type != Ids::arg_kind::Integer) mismatch(formal, call);
    return integer_value(n->value);
  }
  // A call names an object and nothing else.
  if (formal.arg_type != Ids::arg_kind::Object) mismatch(formal, call);
  return object_value(build_object(game, a));
}

// Takes checked values out of a list by kind, the first of the kind each time.
class taker {
 public:
  // Holds a reference to the list and sizes its flags once, so the list must outlive the taker and
  // keep its size meanwhile.
  explicit taker(value_list& values) : values_(values), used_(values.size(), false) {}

  // Kinds are counted independently of each other: from a string, 7, an object and 9, two integer
  // requests give 7 and then 9. When a kind runs out the result is null, which the accessors below
  // turn into 0 or an empty value.
  value* next(Ids::arg_kind kind) {
    for (std::size_t i = 0; i < values_.size(); ++i) {
      if (!used_[i] && values_[i].kind == kind) {
        used_[i] = true;
        return &values_[i];
      }
    }
    return nullptr;
  }
  std::int32_t integer() {
    value* v = next(Ids::arg_kind::Integer);
    return v ? v->number : 0;
  }
  std::string string() {
    value* v = next(Ids::arg_kind::String);
    // The text can be moved out because the used flag keeps this entry from being handed out
    // again.
    return v ? std::move(v->text) : std::string();
  }
  Bcs::object object() {
    value* v = next(Ids::arg_kind::Object);
    return v ? std::move(v->object) : Bcs::object();
  }
  Bcs::point point() {
    value* v = next(Ids::arg_kind::Point);
    return v ? v->point : Bcs::point();
  }

 private:
  value_list& values_;
  std::vector<bool> used_;
};

// ---------------------------------------------------------------------------
// Objects

struct specifier_slot {
  // Pairs a member of the object with the IDS table for its words; the place of a slot in its list
  // is the bracket position it serves.
  std::int32_t Bcs::object::*field;
  const char* table;
};

// The long form puts SUBRACE fourth, so a fourth item fills class_ in the short form and subrace
// in the long one. The order must match the field lists in the printer's object_base, or printed
// brackets would compile into other fields.
const std::vector<specifier_slot>& specifier_slots(bool is_iwd2) {
  using O = Bcs::object;
  static const std::vector<specifier_slot> short_form = {
      {&O::ea, "EA"},          {&O::general, "GENERAL"},   {&O::race, "RACE"},
      {&O::class_, "CLASS"},   {&O::specific, "SPECIFIC"}, {&O::gender, "GENDER"},
      {&O::alignment, "ALIGN"}};
  static const std::vector<specifier_slot> long_form = {
      {&O::ea, "EA"},        {&O::general, "GENERAL"},   {&O::race, "RACE"},     {&O::subrace, "SUBRACE"},
      {&O::class_, "CLASS"}, {&O::specific, "SPECIFIC"}, {&O::gender, "GENDER"}, {&O::alignment, "ALIGNMNT"}};
  return is_iwd2 ? long_form : short_form;
}

void apply_specifier(const Load::game& game, Bcs::object& o, const Specifier& s) {
  const std::vector<specifier_slot>& slots = specifier_slots(game.is_iwd2);
  for (std::size_t pos = 0; pos < s.items.size(); ++pos) {
    // The short form has seven slots and the long one eight; one item more raises Failure. Fewer
    // items are fine, and the fields not reached stay 0.
    if (pos >= slots.size()) throw Util::Failure("assign to unknown bracket position");
    const spec_item& item = s.items[pos];
    std::int32_t v;
    if (item.number) {
      v = *item.number;
    } else {
      try {
        v = Bcs::int_of_sym(game, slots[pos].table, item.word);
      } catch (const Util::Not_found&) {
        // This has to throw, since v has no value yet and is stored right after. Only Not_found is
        // turned into a grammar report.
        Util::report_grammar_problem(Util::format("unknown object %s specifier [%s]", slots[pos].table, item.word));
      }
    }
    o.*(slots[pos].field) = v;
  }
}

// The innermost actual of a chain of calls, applied before the call words.
void apply_base(const Load::game& game, Bcs::object& o, const actual& a, int& counter) {
  // A word occupies the innermost identifier and so uses up one compound position. A string or a
  // bracket fills other fields and leaves all five positions to the call words.
  if (const auto* s = std::get_if<Symbol>(&a.value)) {
    o.identifiers[0] = Bcs::int_of_sym(game, "OBJECT", s->word);
    --counter;
  } else if (const auto* t = std::get_if<String>(&a.value)) {
    o.name = t->text;
  } else if (const auto* n = std::get_if<Integer>(&a.value)) {
    Util::report_grammar_problem(
        Util::format("expecting compound object specifier or [bracket.object.specifier], got integer %ld", n->value));
  } else if (const auto* sp = std::get_if<Specifier>(&a.value)) {
    apply_specifier(game, o, *sp);
  }
}

}  // namespace

Bcs::object build_object(const Load::game& game, const actual& a) {
  // Walk the chain of calls from the outside in, then apply it inside out.
  std::vector<const Call*> calls;
  const actual* inner = &a;
  // Relies on each Call owning an inner actual; a call written with empty parentheses holds a word
  // there for that reason.
  while (const auto* c = std::get_if<Call>(&inner->value)) {
    calls.push_back(c);
    inner = c->inner.get();
  }
  Bcs::object o;
  int counter = 4;  // compound positions 0..4 are id5..id1
  apply_base(game, o, *inner, counter);
  // For A(B(C)) the list holds A, B. The word C has gone to identifiers[0] and lowered the counter
  // to 3, so B lands at index 4 - 3 = 1 and A at index 2. Around a bracket or a string, B would
  // land at 0 and A at 1.
  for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
    // Five calls fit around a bracket or a string but only four around a word, which has already
    // taken a position. One more brings the counter to -1.
    if (counter < 0 || counter > 4) throw Util::Failure("assign to unknown compound position");
    o.identifiers[static_cast<std::size_t>(4 - counter)] = Bcs::int_of_sym(game, "OBJECT", (*it)->word);
    --counter;
  }
  return o;
}

value_list check_args(const Load::game& game, const std::string& call, std::span<const actual> actuals,
                      const std::vector<Ids::arg>& formals) {
  value_list values;
  values.reserve(formals.size());
  std::size_t i = 0;
  // Pairs by position and stops at the shorter list. Surplus actuals are never converted, and
  // missing ones leave the list short, to be filled with defaults by the taker.
  for (; i < actuals.size() && i < formals.size(); ++i) values.push_back(convert(game, call, actuals[i], formals[i]));
  if (i < actuals.size()) report_and_go_on(Util::format("Too many arguments to [%s]. Recovering.", call));
  if (i < formals.size()) report_and_go_on(Util::format("Not enough arguments to [%s]. Recovering.", call));
  return values;
}

void pack_scope(value_list& values, int count) {
  if (count <= 0) return;
  std::vector<std::string> parts(static_cast<std::size_t>(2 * count));  // missing strings stay empty
  std::size_t found = 0;
  value_list rest;
  for (value& v : values) {
    // Takes the first 2 * count strings wherever they stand among the other kinds. Later strings
    // and all other values keep their relative order in rest.
    if (v.kind == Ids::arg_kind::String && found < parts.size())
      parts[found++] = std::move(v.text);
    else
      rest.push_back(std::move(v));
  }
  value_list packed;
  // With count 1, "Door" and "GLOBAL" become "GLOBALDoor". split_scope undoes this by cutting
  // after six bytes, so a pair reads back as written only if its scope has six. Each pair yields
  // one string, even when its halves are missing.
  for (std::size_t k = 0; k < parts.size(); k += 2) packed.push_back(string_value(parts[k + 1] + parts[k]));
  for (value& v : rest) packed.push_back(std::move(v));
  values = std::move(packed);
}

namespace {
// Any standard exception from the lookup is reported as an unknown name. The report must throw, as
// the function has nothing to return on that path.
const Ids::ids_entry& lookup_call(const Load::game& game, const char* table, const std::string& name) {
  try {
    return Bcs::ids_of_sym(game, table, name);
  } catch (const std::exception&) {
    Util::report_grammar_problem(Util::format("[%s] not found in %s.IDS", name, table));
  }
}
}  // namespace

Bcs::trigger compile_trigger(const Load::game& game, bool negated, const std::string& name,
                             std::span<const actual> actuals) {
  const Ids::ids_entry& e = lookup_call(game, "TRIGGER", name);
  value_list values = check_args(game, name, actuals, e.args);
  // Must come after the check, which puts the strings in written order, and before the taker,
  // whose flags are sized for the list that packing leaves.
  pack_scope(values, Bcs::scope_split_count(e.value));
  taker take(values);
  Bcs::trigger t;
  t.trigger_id = e.value;
  t.negated = negated;
  // Fields are filled in order within each kind, and a kind that has run out gives 0 or an empty
  // value. The printer's trigger_values lists the fields in the same order, so a printed call
  // compiles back into the same places.
  t.param1 = take.integer();
  t.param2 = take.integer();
  t.string1 = take.string();
  t.string2 = take.string();
  t.object = take.object();
  return t;
}

Bcs::action compile_action(const Load::game& game, const std::string& name, std::span<const actual> actuals) {
  const Ids::ids_entry& e = lookup_call(game, "ACTION", name);
  value_list values = check_args(game, name, actuals, e.args);
  pack_scope(values, Bcs::scope_split_count(e.value));
  taker take(values);
  Bcs::action a;
  a.action_id = e.value;
  // The first object written goes to object2 and the second to object3. The actor stays empty
  // here, since the ActionOverride target is compiled separately by compile_actor.
  a.object2 = take.object();
  a.object3 = take.object();
  // Integers and points do not compete: for the arguments 5, [10.20], 6 this gives param1 5, point
  // 10,20 and param2 6.
  a.param1 = take.integer();
  a.point = take.point();
  a.param2 = take.integer();
  a.param3 = take.integer();
  a.string1 = take.string();
  a.string2 = take.string();
  return a;
}

Bcs::object compile_actor(const Load::game& game, const actual& target) {
  // The parameter list is written out here instead of being read from an IDS entry. Going through
  // check_args gives a bad target the same mismatch message as in other calls.
  static const std::vector<Ids::arg> formals = {{Ids::arg_kind::Object, "Actor", ""}};
  value_list values = check_args(game, "ActionOverride", std::span<const actual>(&target, 1), formals);
  return taker(values).object();
}

}  // namespace Bafparser
