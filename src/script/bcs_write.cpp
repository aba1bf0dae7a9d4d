// The BCS writer. A whole script is built in one buffer and written at once.
#include "script/bcs.h"

#include <charconv>

#include "game/load.h"

namespace Bcs {

// Turns a script held in memory into BCS text, appending to one string that reaches the output in
// a single write. bcs_text makes a Writer, which walks the blocks, their triggers and responses,
// then the actions, with each level ending in the keyword that opened it. Triggers and actions
// both end up in object_, where a flag fixed at construction picks the short or the long layout.
// Field order here has to match the order in which Bcsparser reads.
object empty_object() { return {}; }
trigger empty_trigger() { return {}; }
action empty_action() { return {}; }

bool is_empty_object(const object& o) {
  // The fields tested are the ones short_object writes, so subrace, rect and the two extras have
  // no say in the result.
  if (o.ea || o.general || o.race || o.class_ || o.specific || o.gender || o.alignment) return false;
  for (std::int32_t id : o.identifiers)
    if (id) return false;
  return o.name.empty();
}

namespace {

class Writer {
 public:
  explicit Writer(bool long_objects) : long_objects_(long_objects) {}

  // Moves the buffer out, so this has to be the last call on a Writer.
  std::string take() { return std::move(out_); }

  void script(const Bcs::script& s) {
    out_ += "SC\n";
    for (const cr& b : s) block(b);
    out_ += "SC\n";
  }

 private:
  void number(std::int32_t v) {
    // The longest value, -2147483648, needs 11 characters, so the conversion always fits and its
    // error code needs no check.
    char buf[16];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, res.ptr);
  }
  void number_space(std::int32_t v) {
    number(v);
    out_ += ' ';
  }
  void quoted(const std::string& s) {
    out_ += '"';
    out_ += s;
    out_ += '"';
  }

  void block(const cr& b) {
    out_ += "CR\nCO\n";
    for (const trigger& t : b.condition) trigger_(t);
    out_ += "CO\nRS\n";
    for (const response& r : b.responses) response_(r);
    out_ += "RS\nCR\n";
  }

  void trigger_(const trigger& t) {
    out_ += "TR\n";
    number_space(t.trigger_id);
    number_space(t.param1);
    number_space(t.negated ? 1 : 0);
    number_space(t.param2);
    number_space(t.param3);
    quoted(t.string1);
    out_ += ' ';
    quoted(t.string2);
    out_ += ' ';
    object_(t.object);
    out_ += "TR\n";
  }

  void response_(const response& r) {
    out_ += "RE\n";
    // No space is needed before the next keyword: in "100AC" the lexer ends the number at the
    // first non-digit and starts a word there.
    number(r.weight);
    for (const action& a : r.actions) action_(a);
    out_ += "RE\n";
  }

  void action_(const action& a) {
    out_ += "AC\n";
    number(a.action_id);
    object_(a.actor);
    object_(a.object2);
    object_(a.object3);
    number_space(a.param1);
    number_space(a.point.x);
    number_space(a.point.y);
    number_space(a.param2);
    number(a.param3);
    quoted(a.string1);
    out_ += ' ';
    quoted(a.string2);
    out_ += " AC\n";
  }

  void object_(const object& o) {
    out_ += "OB\n";
    if (long_objects_)
      long_object(o);
    else
      short_object(o);
  }

  void short_object(const object& o) {
    // Seven numbers here and five identifiers make 12, the count by which the parser recognises
    // this form.
    for (std::int32_t v : {o.ea, o.general, o.race, o.class_, o.specific, o.gender, o.alignment}) number_space(v);
    for (std::int32_t id : o.identifiers) number_space(id);
    quoted(o.name);
    out_ += "OB\n";
  }

  void long_object(const object& o) {
    // Subrace takes the fourth place and class_ moves to the end. With five identifiers that makes
    // 13 numbers, which the parser reads as the long form.
    for (std::int32_t v : {o.ea, o.general, o.race, o.subrace, o.specific, o.gender, o.alignment, o.class_})
      number_space(v);
    for (std::int32_t id : o.identifiers) number_space(id);
    out_ += '[';
    for (std::size_t i = 0; i < o.rect.size(); ++i) {
      if (i) out_ += '.';
      number(o.rect[i]);
    }
    out_ += "] ";
    quoted(o.name);
    out_ += ' ';
    // The extras must follow the name: the string ends the parser's first number list, so they are
    // not added to the 13.
    number_space(o.extra1);
    number_space(o.extra2);
    out_ += "OB\n";
  }

  bool long_objects_;
  std::string out_;
};

}  // namespace

void save_bcs(const Load::game& game, output& out, const script& s) { out.write(bcs_text(s, game.is_iwd2)); }

std::string bcs_text(const script& s, bool long_objects) {
  Writer w(long_objects);
  w.script(s);
  return w.take();
}

}  // namespace Bcs
