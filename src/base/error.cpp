// Failures and their texts.
#include "base/error.h"

#include <cstring>
#include <new>
#include <stdexcept>

namespace Util {

namespace {
// Turns failures into printable text. An Error renders its text once, when constructed, from its
// kind and values, and text() and what() hand that string out; error_text brings other exceptions
// into the same form. A Failure with the message a"b reads Failure("a\"b"), a kind without values
// stands bare, and a value of kind Other shows as an underscore.
std::string render_error(const std::string& kind, const std::vector<ErrValue>& values) {
  std::string out = kind;
  if (values.empty()) return out;
  out += '(';
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += ", ";
    const ErrValue& v = values[i];
    switch (v.kind) {
      case ErrValue::Kind::Text: out += quote_literal(v.text); break;
      case ErrValue::Kind::Int: out += std::to_string(v.number); break;
      case ErrValue::Kind::Other: out += '_'; break;
    }
  }
  out += ')';
  return out;
}
}  // namespace

// text_ is built from the members, not the moved-from parameters, so it must stay declared after
// them.
Error::Error(std::string kind, std::vector<ErrValue> values)
    : kind_(std::move(kind)), values_(std::move(values)), text_(render_error(kind_, values_)) {}

const std::string& Error::message() const {
  // Static, since the returned reference must outlive the call.
  static const std::string empty;
  for (const auto& v : values_)
    if (v.kind == ErrValue::Kind::Text) return v.text;
  return empty;
}

Sys_error sys_error_for(const std::string& name, int err) { return Sys_error(name + ": " + std::strerror(err)); }

std::string quote_literal(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      default:
        // The code is decimal with three digits: byte 7 gives \007 and byte 200 gives \200.
        if (c < 32 || c > 126) {
          char buf[8];
          // NOLINTNEXTLINE(cert-err33-c): four characters and the NUL fit
          std::snprintf(buf, sizeof buf, "\\%03u", static_cast<unsigned>(c));
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

std::string error_text(const std::exception& e) {
  // Tested first, because an Error's what() is already rendered and the last line would wrap it in
  // a second Failure.
  if (auto* err = dynamic_cast<const Error*>(&e)) return err->text();
  if (dynamic_cast<const std::bad_alloc*>(&e)) return "Out of memory";
  if (dynamic_cast<const std::length_error*>(&e)) return "Out of memory";
  if (dynamic_cast<const std::out_of_range*>(&e)) return Invalid_argument(e.what()).text();
  return Failure(e.what()).text();
}

std::string error_text(const std::exception_ptr& e) {
  try {
    // Rethrowing gives access to the exception behind the pointer; a null pointer, or a thrown
    // value not derived from std::exception, gives an underscore.
    if (e) std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return error_text(ex);
  } catch (...) {
    return "_";
  }
  return "_";
}

}  // namespace Util
