// BCS to BAF: every number of a compiled script printed back as a name through
// the game's IDS tables, with optional comments naming what a line refers to.
#include "script/baf_print.h"

#include <charconv>
#include <span>

#include "base/bytes.h"
#include "base/error.h"
#include "base/format.h"
#include "base/output.h"
#include "base/parse_context.h"
#include "game/load.h"
#include "game/tlk.h"
#include "script/bafparser.h"
#include "script/bcs.h"
#include "script/ids.h"

namespace Bcs {

// One list serves both triggers and actions, so a number added for one table also affects the
// entry with that number in the other. The compiler joins strings by this count and the printer
// splits them by it, so both must keep asking here.
int scope_split_count(std::int32_t ids_value) {
  switch (ids_value) {
    case 30:
    case 109:
    case 115:
    case 246:
    case 256:
    case 268:
    case 335:
    case 16399:
    case 16436:
    case 16437: return 1;
    case 202: return 2;
    default: return 0;
  }
}

// "GLOBALDoor" gives the name "Door" and the scope "GLOBAL"; a string of exactly six bytes gives
// an empty name. Both results are views into the argument, which must outlive them.
scoped_string split_scope(std::string_view s) {
  if (s.size() < 6) return {{}, s};
  return {s.substr(6), s.substr(0, 6)};
}

std::string resource_comment(const Load::game& game, const std::string& name, const std::string& ext,
                             std::size_t offset) {
  // Only plain resource names: a script's string must not make the printer
  // read arbitrary files.
  if (name.find_first_of("/\\:") != std::string::npos) return name;
  try {
    // Has to be set right before the load. A resource that cannot be loaded is an ordinary case
    // here and only means that the comment shows the bare name.
    Load::state.skip_next_load_error = true;
    std::string contents = Load::load_resource(game, true, name, ext).contents;
    // Four bytes are read at the offset, so offset 12 needs at least 16 bytes of contents. Shorter
    // data falls back to the name.
    if (contents.size() < offset + 4) return name;
    return Tlk::one_line_pretty_print(game.dialog, Util::get_int(contents, static_cast<long long>(offset)));
  } catch (const std::exception&) {
    return name;
  }
}

namespace {

// One stored argument, tagged with the kind of parameter it satisfies.
struct arg_value {
  // The text view and the object pointer refer into the trigger or action being printed, so these
  // values must not outlive it.
  Ids::arg_kind kind;
  std::int32_t number = 0;
  std::string_view text;
  const object* obj = nullptr;
  Bcs::point pt;
};

arg_value integer_value(std::int32_t v) { return {Ids::arg_kind::Integer, v, {}, nullptr, {}}; }
arg_value string_value(std::string_view s) { return {Ids::arg_kind::String, 0, s, nullptr, {}}; }
arg_value object_value(const object& o) { return {Ids::arg_kind::Object, 0, {}, &o, {}}; }
arg_value point_value(Bcs::point p) { return {Ids::arg_kind::Point, 0, {}, nullptr, p}; }

// string1 and string2 as values, split by the entry's scope count.
void add_strings(std::vector<arg_value>& values, int split, const std::string& s1, const std::string& s2) {
  // Name comes before scope, the order in which pack_scope expects them as arguments. With split 1
  // the list gets three strings: the name and scope from s1, then s2 whole. With split 2 it gets
  // four.
  if (split >= 1) {
    scoped_string a = split_scope(s1);
    values.push_back(string_value(a.name));
    values.push_back(string_value(a.scope));
  } else {
    values.push_back(string_value(s1));
  }
  if (split >= 2) {
    scoped_string b = split_scope(s2);
    values.push_back(string_value(b.name));
    values.push_back(string_value(b.scope));
  } else {
    values.push_back(string_value(s2));
  }
}

// The order within each kind decides which parameter shows which field: the first integer
// parameter prints param1, the second param2. At most there are three integers, four strings and
// one object, hence the 8 reserved.
std::vector<arg_value> trigger_values(const trigger& t, int split) {
  std::vector<arg_value> v;
  v.reserve(8);
  v.push_back(integer_value(t.param1));
  v.push_back(integer_value(t.param2));
  v.push_back(integer_value(t.param3));
  add_strings(v, split, t.string1, t.string2);
  v.push_back(object_value(t.object));
  return v;
}

// Lists the fields of a kind in the order compile_action fills them: object2 before object3, then
// param1, param2, param3. Two objects, three integers, a point and up to four strings make 10.
std::vector<arg_value> action_values(const action& a, int split) {
  std::vector<arg_value> v;
  v.reserve(10);
  v.push_back(object_value(a.object2));
  v.push_back(object_value(a.object3));
  v.push_back(integer_value(a.param1));
  v.push_back(point_value(a.point));
  v.push_back(integer_value(a.param2));
  v.push_back(integer_value(a.param3));
  add_strings(v, split, a.string1, a.string2);
  return v;
}

// Compares in upper case, so the spelling of the parameter name in the IDS file does not matter.
bool is_strref_name(const std::string& arg_name) {
  std::string u = Util::upper(arg_name);
  return u == "STRREF" || u == "STRINGREF";
}

int string_param_count(const Ids::ids_entry& e) {
  int n = 0;
  for (const Ids::arg& a : e.args)
    if (a.arg_type == Ids::arg_kind::String) ++n;
  return n;
}

// Whether an entry with this many string parameters fits the stored strings.
bool strings_fit(int count, const std::string& s1, const std::string& s2) {
  // An entry without string parameters fits only if nothing is stored, so that no text is lost in
  // printing. With one parameter only s1 is looked at; with more, both strings must be filled.
  if (count == 0) return s1.empty() && s2.empty();
  if (count == 1) return !s1.empty();
  return !s1.empty() && !s2.empty();
}

// Collects the whole text in out_ and writes nothing itself; print_script_text passes it on. It
// keeps references to the game and the string printer, so both must outlive it.
class Printer {
 public:
  Printer(const Load::game& game, bool comments, const string_printer& strings)
      : game_(game), comments_(comments), strings_(strings) {}

  std::string& text() { return out_; }

  void script(const Bcs::script& s) {
    for (const cr& b : s) block(b);
  }

  void triggers(const std::vector<trigger>& ts) {
    for (const trigger& t : ts) trigger_line(t);
  }

  void actions(const std::vector<action>& as) {
    for (const action& a : as) action_line(a);
  }

 private:
  void number(std::int32_t v) {
    // The longest value, -2147483648, takes 11 characters. to_chars adds no terminator, so the end
    // comes from the returned pointer.
    char buf[16];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, res.ptr);
  }

  void block(const cr& b) {
    out_ += "IF\n";
    // Wide enough that any run of OR counts, however hostile, cannot overflow.
    std::int64_t or_count = 0;
    for (const trigger& t : b.condition) {
      // The indent shows which triggers belong to an OR. After OR(2) the next two lines get four
      // spaces and count down to 0, and the one after gets two again. An OR inside such a run adds
      // its own count to what is left.
      if (or_count > 0) {
        out_ += "    ";
        --or_count;
      } else {
        out_ += "  ";
      }
      or_count += trigger_line(t);
    }
    out_ += "THEN\n";
    for (const response& r : b.responses) {
      out_ += "  RESPONSE #";
      number(r.weight);
      out_ += '\n';
      for (const action& a : r.actions) {
        out_ += "    ";
        action_line(a);
      }
    }
    out_ += "END\n\n";
  }

  const Ids::ids_entry& resolve(const char* table, const char* what, std::int32_t id, const std::string& s1,
                                const std::string& s2) {
    // Several IDS entries can share one number with different parameter lists. The first whose
    // string parameters match the stored strings is chosen, and if none does, the first entry of
    // all.
    std::vector<const Ids::ids_entry*> candidates = all_ids_of_int(game_, table, id);
    if (candidates.empty()) {
      Util::to_console_and_log("Cannot resolve %s 0x%x\n", what, static_cast<std::uint32_t>(id));
      // Printing cannot go on without a name, so this leaves through print_script_text, which
      // still writes what was collected before it.
      throw Util::Not_found();
    }
    for (const Ids::ids_entry* e : candidates)
      if (strings_fit(string_param_count(*e), s1, s2)) return *e;
    return *candidates.front();
  }

  // Returns the OR count of the trigger.
  std::int32_t trigger_line(const trigger& t) {
    const Ids::ids_entry& e = resolve("TRIGGER", "trigger", t.trigger_id, t.string1, t.string2);
    if (t.negated) out_ += '!';
    out_ += e.name;
    out_ += '(';
    // The split count comes from the same entry whose parameters are being filled, so a scoped
    // string appears as the two arguments it was written with.
    args(e, trigger_values(t, scope_split_count(e.value)));
    out_ += ')';
    if (comments_) trigger_comment(e, t);
    out_ += '\n';
    // Only OR affects the indent of the following lines; other triggers add 0, whatever their
    // param1 holds.
    return Util::upper(e.name) == "OR" ? t.param1 : 0;
  }

  void action_line(const action& a) {
    const Ids::ids_entry& e = resolve("ACTION", "action", a.action_id, a.string1, a.string2);
    // An actor that counts as empty means the script's owner acts, and the line is printed without
    // the wrapper. The same flag adds the second closing parenthesis below.
    bool override = !is_empty_object(a.actor);
    if (override) {
      out_ += "ActionOverride(";
      object_text(a.actor);
      out_ += ',';
    }
    out_ += e.name;
    out_ += '(';
    args(e, action_values(a, scope_split_count(e.value)));
    out_ += ')';
    if (override) out_ += ')';
    // Comes after the last parenthesis because a comment runs to the end of the line and would
    // swallow any code behind it.
    if (comments_) action_comment(e, a);
    out_ += '\n';
  }

  void args(const Ids::ids_entry& e, std::vector<arg_value> values) {
    // Mirrors the taker of the compiler: each parameter gets the first unused value of its kind.
    // For parameters integer, string, integer that is param1, the first string, param2. Values
    // left over are not printed.
    std::vector<bool> used(values.size(), false);
    bool first = true;
    for (const Ids::arg& formal : e.args) {
      std::size_t i = 0;
      while (i < values.size() && (used[i] || values[i].kind != formal.arg_type)) ++i;
      // Reached when an entry asks for more values of a kind than the record stores, such as a
      // trigger with two object parameters.
      if (i == values.size()) throw Util::Failure("cannot find an argument of the right type");
      used[i] = true;
      if (!first) out_ += ',';
      first = false;
      value(formal, values[i]);
    }
  }

  void value(const Ids::arg& formal, const arg_value& v) {
    switch (v.kind) {
      case Ids::arg_kind::Integer:
        // A table takes precedence, so the string callback is used only for a string reference
        // parameter without one. When no callback was given, the plain number is printed.
        if (!formal.arg_file.empty())
          out_ += sym_of_int(game_, formal.arg_file, v.number);
        else if (strings_ && is_strref_name(formal.arg_name))
          out_ += strings_(v.number);
        else
          number(v.number);
        break;
      case Ids::arg_kind::String:
        out_ += '"';
        out_ += v.text;
        out_ += '"';
        break;
      case Ids::arg_kind::Point:
        out_ += '[';
        number(v.pt.x);
        out_ += '.';
        number(v.pt.y);
        out_ += ']';
        break;
      case Ids::arg_kind::Object: object_text(*v.obj); break;
      // None of the value builders above makes this kind; the case completes the switch.
      case Ids::arg_kind::Action: break;
    }
  }

  void object_text(const object& o) {
    int opened = 0;
    bool any_identifier = false;
    // Runs from the last identifier to the first because the innermost is stored first, the
    // reverse of build_object. With C, B and A stored at 0, 1 and 2 this prints A(B(C)). Zero
    // positions are skipped, and each identifier after the first opens a parenthesis.
    for (std::size_t k = o.identifiers.size(); k-- > 0;) {
      if (o.identifiers[k] == 0) continue;
      if (any_identifier) {
        out_ += '(';
        ++opened;
      }
      out_ += sym_of_int(game_, "OBJECT", o.identifiers[k]);
      any_identifier = true;
    }
    std::string base = object_base(o);
    // An object with no specifier, name or identifier still needs text to stand as an argument.
    // With identifiers present, an empty base adds nothing and opens no parentheses.
    if (base.empty() && !any_identifier) base = "[ANYONE]";
    if (!base.empty() && any_identifier) {
      out_ += '(';
      ++opened;
    }
    out_ += base;
    out_.append(static_cast<std::size_t>(opened), ')');
  }

  // The specifiers in brackets, else the quoted name, else nothing.
  std::string object_base(const object& o) {
    struct field {
      std::int32_t object::*value;
      const char* table;
    };
    // Position gives a bracket item its meaning, so both lists must stay in step with
    // specifier_slots in the compiler, including the different alignment tables.
    static constexpr field short_form[] = {
        {&object::ea, "EA"},          {&object::general, "GENERAL"},   {&object::race, "RACE"},
        {&object::class_, "CLASS"},   {&object::specific, "SPECIFIC"}, {&object::gender, "GENDER"},
        {&object::alignment, "ALIGN"}};
    static constexpr field long_form[] = {{&object::ea, "EA"},         {&object::general, "GENERAL"},
                                          {&object::race, "RACE"},     {&object::subrace, "SUBRACE"},
                                          {&object::class_, "CLASS"},  {&object::specific, "SPECIFIC"},
                                          {&object::gender, "GENDER"}, {&object::alignment, "ALIGNMNT"}};
    std::span<const field> fields = game_.is_iwd2 ? std::span<const field>(long_form)
                                                  : std::span<const field>(short_form);
    std::size_t count = 0;  // up to the last non-zero field
    // Trailing zeros are dropped, as the compiler leaves unwritten positions at 0, but zeros
    // before the last set field must stay to hold their places. If only race is set, count is 3
    // and the text is [0.0.X], with X the race's name.
    for (std::size_t i = 0; i < fields.size(); ++i)
      if (o.*fields[i].value != 0) count = i + 1;
    if (count == 0) return o.name.empty() ? std::string() : "\"" + o.name + "\"";
    std::string s = "[";
    for (std::size_t i = 0; i < count; ++i) {
      if (i) s += '.';
      std::int32_t v = o.*fields[i].value;
      s += v == 0 ? std::string("0") : sym_of_int(game_, fields[i].table, v);
    }
    s += ']';
    return s;
  }

  // A line break in a comment would make the rest of its text code.
  void comment(const std::string& text) {
    out_ += "  // ";
    for (char c : text)
      if (c != '\r' && c != '\n') out_ += c;
  }

  void trigger_comment(const Ids::ids_entry& e, const trigger& t) {
    // The number passed along is the offset in the resource of the string reference to show: 12
    // for both CRE and ITM. At most one branch applies, and the object's name is used only if the
    // trigger is none of those named.
    if (e.name == "Dead")
      comment(resource_comment(game_, t.string1, "CRE", 12));
    else if (e.name == "HasItem" || e.name == "PartyHasItem")
      comment(resource_comment(game_, t.string1, "ITM", 12));
    else if (!t.object.name.empty())
      comment(resource_comment(game_, t.object.name, "CRE", 12));
  }

  void action_comment(const Ids::ids_entry& e, const action& a) {
    for (const Ids::arg& formal : e.args) {
      if (is_strref_name(formal.arg_name)) {
        comment(Tlk::one_line_pretty_print(game_.dialog, a.param1));
        // One string reference comment is enough, so later parameters are not looked at. A
        // resource comment from the tests below can still follow on the same line.
        break;
      }
    }
    static const char* const spells[] = {"AddSpecialAbility", "ApplySpellRES", "ForceSpellRES", "ReallyForceSpellRES",
                                         "SpellRES"};
    static const char* const creatures[] = {"CreateCreature",           "CreateCreatureObject",
                                            "CreateCreatureObjectDoor", "CreateCreatureObjectOffScreen",
                                            "CreateCreatureOffScreen",  "CutSceneId"};
    static const char* const items[] = {"CreateItem", "DestroyItem", "GiveItem", "GiveItemCreate", "UseItem"};
    auto named = [&e](const auto& names) {
      for (const char* n : names)
        if (e.name == n) return true;
      return false;
    };
    if (named(spells))
      comment(resource_comment(game_, a.string1, "SPL", 8));
    else if (named(creatures))
      comment(resource_comment(game_, a.string1, "CRE", 12));
    else if (named(items))
      comment(resource_comment(game_, a.string1, "ITM", 12));
    else if (e.name == "MarkSpellAndObject")
      spell_list_comment(a.string1);
  }

  // MarkSpellAndObject stores its spells as 4-character numbers.
  void spell_list_comment(const std::string& spells) {
    // Steps through whole groups: "12342345" gives 1234 and 2345, and a rest shorter than four
    // characters is ignored. Each spell gets a comment line of its own, and action_line ends the
    // last one.
    for (std::size_t at = 0; at + 4 <= spells.size(); at += 4) {
      out_ += "\n      // ";
      out_ += spell_name(std::string_view(spells).substr(at, 4));
    }
  }

  std::string spell_name(std::string_view group) {
    auto v = Ids::int32_of_text(group);
    // An unreadable group or an unknown number becomes a placeholder, so a comment cannot stop the
    // printing of the script itself.
    if (!v) return "???";
    try {
      return ids_of_int(game_, "SPELL", *v).name;
    } catch (const std::exception&) {
      return "???";
    }
  }

  const Load::game& game_;
  bool comments_;
  const string_printer& strings_;
  std::string out_;
};

}  // namespace

void print_script_text(const Load::game& game, output& out, const print_what& what, bool comments,
                       const string_printer& strings) {
  Printer p(game, comments, strings);
  try {
    std::visit(
        [&p](const auto& w) {
          using W = std::decay_t<decltype(w)>;
          if constexpr (std::is_same_v<W, Script>)
            p.script(w.value);
          else if constexpr (std::is_same_v<W, Actions>)
            p.actions(w.value);
          else
            p.triggers(w.value);
        },
        what);
  } catch (...) {
    // Hands over the text collected before the failure and then lets the exception go on, so the
    // caller gets both the partial output and the error.
    out.write(p.text());
    throw;
  }
  out.write(p.text());
}

std::string rewrite_action_text(const std::string& action, const std::function<std::string(int)>& print_reference) {
  // Taken before the new input is opened, so that both exits below can return the parser's
  // position stack to the depth the caller had.
  std::size_t depth = Util::parse_state.position_stack.size();
  try {
    Util::TokenStream& ts = Util::tokens_from_text("printing DLG", action);
    // The text is compiled to the script model and printed again, which sends each string
    // reference the printer recognises through print_reference. Output goes to a local buffer, so
    // a failure halfway leaves no partial text in the result.
    std::vector<Bcs::action> actions = Bafparser::action_list(ts);
    Util::StringOut out;
    Bcs::print_script_text(Load::the_game(), out, Bcs::Actions{actions}, false,
                           [&print_reference](std::int32_t n) { return print_reference(n); });
    Util::unwind_inputs(depth);
    return out.take();
  } catch (const std::exception&) {
    // The parser has reported what it could not read; the text stays as written.
    Util::unwind_inputs(depth);
    return action;
  }
}

}  // namespace Bcs
