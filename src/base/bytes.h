// Little-endian fields. Program integers are 31 bits wide (bit 31 is dropped on
// reading and written as 0); the *32 accessors use all 32 bits. Every offset
// (and the length of a read string) is a long long: a negative one, as a
// script may compute, is out of bounds like one past the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Util {

std::int32_t get_int32(std::string_view buf, long long off);
long long get_int(std::string_view buf, long long off);
int get_short(std::string_view buf, long long off);
int get_byte(std::string_view buf, long long off);
int signed_byte(int value);
std::string get_cstring(std::string_view buf, long long off, long long length);
std::string int32_bytes(std::int32_t value);
std::string int_bytes(long long value);
std::string short_bytes(long long value);
std::string pad_to(std::string_view text, std::size_t n);
void put_int(std::string& buf, long long off, long long value);
void put_int32(std::string& buf, long long off, std::int32_t value);
void put_short(std::string& buf, long long off, long long value);
void put_byte(std::string& buf, long long off, int value);
void put_resref(std::string& buf, long long off, std::string_view text);
// Unsigned 32-bit field, and appenders for binary writers.
std::uint32_t get_u32(std::string_view buf, long long off);
void append_u16(std::string& out, std::uint32_t v);
void append_u32(std::string& out, std::uint32_t v);

}  // namespace Util
