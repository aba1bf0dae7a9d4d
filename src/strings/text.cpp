// Text values and the literal collector.
#include "strings/text.h"

#include <functional>

#include "base/error.h"

namespace Dlg {

// Gives literals a hash over both texts and both sounds, builds one-text literals, reads the
// number from a resolved value, and collects distinct literals using that hash.
std::size_t local_string_entry_hash::operator()(const local_string_entry& e) const {
  std::hash<std::string> h;
  std::size_t seed = h(e.male);
  seed = hash_mix(seed, h(e.male_sound));
  seed = hash_mix(seed, h(e.female));
  return hash_mix(seed, h(e.female_sound));
}

tlk_string local_string(const std::string& text, const std::string& sound) {
  local_string_entry e{text, sound, text, sound};
  return Local_string{std::move(e)};
}

int tlk_ify(const tlk_string& s) {
  if (const auto* i = std::get_if<Tlk_index>(&s)) return i->index;
  if (std::holds_alternative<Local_string>(s)) throw Util::Failure("tlk_ify: ls");
  throw Util::Failure("tlk_ify: ts");
}

void string_collector::add(const local_string_entry& e) {
  // The set decides whether a value is new; the vector keeps the order, which the set does not.
  if (seen.insert(e).second) items.push_back(e);
}

}  // namespace Dlg
