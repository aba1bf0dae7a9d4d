// The resource index: read, listed, looked up, and written back to read the same.
#include "base/output.h"
#include "game/key.h"
#include "support.h"

namespace {

// Only a failure to save ends the check early. The read-back runs outside Fuzz::reported, so an
// error thrown while loading bytes that save_key has just accepted is not absorbed here.
void round_trip(const Key::key& k) {
  Util::StringOut out;
  if (!Fuzz::reported([&] { Key::save_key(k, out); })) return;  // a name too long to store
  Key::key again = Key::load_key("again.key", out.contents());
  if (again.biffs != k.biffs || again.resources != k.resources) Fuzz::fault("KEY written and read again differs");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Fuzz::begin_input();
  Key::key k;
  if (!Fuzz::reported([&] { k = Key::load_key("chitin.key", Fuzz::bytes(data, size)); })) return 0;
  Util::StringOut listing;
  Key::list_biffs(k, listing);
  Key::list_files(k, listing);
  std::vector<std::string> names;
  for (const Key::biff_entry& b : k.biffs) names.push_back(b.filename);
  Key::list_biff_contents(k, listing, names);
  for (const Key::resource_entry& r : k.resources) {
    Fuzz::reported([&] { Key::resolve_resource(k, r.res_name, Key::ext_of_type(r.res_type)); });
    // The listing no longer grows at this point, so the test has the same outcome on each pass:
    // above 1 MiB only the first resource is looked up, otherwise all of them are.
    if (listing.contents().size() > (1u << 20)) break;
  }
  round_trip(k);
  return 0;
}
