// Reading and writing helpers shared by the records' JSON code. Readers throw
// quadrel_doc::json_io::ReadError with the message (wrapped with the key's name on the way out);
// writers throw WriteError on a number JSON cannot hold. `guard` turns either into a Result.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "quadrel_doc/json_io.hpp"
#include "tessary_core/result.hpp"
#include "tessary_core/rgba.hpp"

namespace tessary_core::detail {

namespace json_io = quadrel_doc::json_io;
using Json = nlohmann::json;
using json_io::ReadError;
using json_io::TextWriter;

// The enumeration value whose name stands at the same index in `names`, else none.
template <class E, std::size_t N>
std::optional<E> named(std::string_view s, const std::array<std::string_view, N>& names) {
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == s) return static_cast<E>(i);
  }
  return std::nullopt;
}

class WriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// ---- reading ----

double num(const Json& v);
// An integer, or a float without fraction inside the 64-bit range.
std::int64_t integer(const Json& v);
bool boolean(const Json& v);
const std::string& str(const Json& v);
// A colour string; its content never fails (RGBA::fromJsonString), another type does.
RGBA color(const Json& v);

// The member's value, or nullptr when it is missing or null.
inline const Json* present(const Json& o, std::string_view key) {
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return nullptr;
  return &*it;
}

// Runs `f`, naming `key` in a failure's message.
template <class F>
decltype(auto) keyed(std::string_view key, F&& f) {
  try {
    return std::forward<F>(f)();
  } catch (const ReadError& e) {
    throw ReadError("\"" + std::string(key) + "\": " + e.what());
  }
}

// A required member read by `f`; missing or null fails.
template <class F>
auto need(const Json& o, std::string_view key, F&& f) {
  const Json* v = present(o, key);
  if (!v) throw ReadError("\"" + std::string(key) + "\": missing");
  return keyed(key, [&] { return f(*v); });
}

// An optional member read by `f` into `out`; missing or null leaves it absent.
template <class T, class F>
void opt(const Json& o, std::string_view key, std::optional<T>& out, F&& f) {
  if (const Json* v = present(o, key)) out = keyed(key, [&] { return f(*v); });
}

inline void expectObject(const Json& v, std::string_view what) {
  if (!v.is_object()) json_io::invalid_type_of(v, what);
}

template <class F>
auto list(const Json& v, F&& item) {
  using T = decltype(item(v));
  if (!v.is_array()) json_io::invalid_type_of(v, "a sequence");
  std::vector<T> out;
  out.reserve(v.size());
  std::size_t i = 0;
  for (const Json& e : v) {
    try {
      out.push_back(item(e));
    } catch (const ReadError& err) {
      throw ReadError("[" + std::to_string(i) + "]: " + err.what());
    }
    ++i;
  }
  return out;
}

template <class F>
auto dict(const Json& v, F&& item) {
  using T = decltype(item(v));
  if (!v.is_object()) json_io::invalid_type_of(v, "a map");
  std::map<std::string, T> out;
  for (auto it = v.begin(); it != v.end(); ++it) {
    out.emplace_hint(out.end(), it.key(), keyed(it.key(), [&] { return item(it.value()); }));
  }
  return out;
}

inline std::vector<double> numbers(const Json& v) { return list(v, num); }
inline std::vector<std::string> strings(const Json& v) {
  return list(v, [](const Json& e) { return str(e); });
}

// Parses with the project's depth limit.
Json parseText(std::string_view text);

// ---- writing ----

// Integral values below 9e15 in magnitude as integers, others in the shortest form; a number
// that is not finite fails.
void number(TextWriter& w, double d);
void writeColor(TextWriter& w, const RGBA& c);
void writeNumbers(TextWriter& w, const std::vector<double>& v);
void writeStrings(TextWriter& w, const std::vector<std::string>& v);

template <class T, class F>
void writeList(TextWriter& w, const std::vector<T>& v, F&& item) {
  w.begin_array();
  for (const T& e : v) item(w, e);
  w.end_array();
}

// `key` and the value written by `body`, only when the optional holds one.
template <class T, class F>
void writeIf(TextWriter& w, std::string_view key, const std::optional<T>& v, F&& body) {
  if (!v) return;
  w.key(key);
  body(*v);
}

// The writer's text, or the failure that stopped it.
template <class F>
Result<std::string> writeText(F&& body) {
  std::string out;
  TextWriter w(out);
  try {
    body(w);
  } catch (const WriteError& e) {
    return Error{e.what()};
  }
  return out;
}

// The reader's value, or its failure message.
template <class F>
auto readText(std::string_view text, F&& reader) -> Result<decltype(reader(std::declval<const Json&>()))> {
  try {
    return reader(parseText(text));
  } catch (const ReadError& e) {
    return Error{e.what()};
  }
}

}  // namespace tessary_core::detail
