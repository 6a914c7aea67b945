// The JSON conventions every record of the document model reads and writes by, built once.
// Record modules include this from their .cpp files only; their headers declare
// `read_into`, `write_text` and `to_tree` overloads with <nlohmann/json_fwd.hpp>.
//
// Reading takes a parsed value and throws `ReadError` with the exact message; `json_io::read`
// turns that into a Result. Every `read_into` replaces its output whole: a record reads as if into
// a default-constructed one, whatever the output held before (`read_struct` resets it), so a
// member the text leaves out has its default. Records are read from an object (members visited in byte order of
// their keys, then the first missing required field in declaration order is reported) or from a
// positional array. Enumerations are bare names, {"Name": null} or one-key objects.
//
// Writing: the text writer appends compact JSON in declaration order, f32 in the shortest form that
// reads back as the same f32 and always with a fraction or an exponent; the value-tree writer builds
// an nlohmann value (keys in byte order) holding f32 widened to double.
//
// Non-finite numbers: JSON has none, and readers take only numbers. So that whatever the writers
// produce reads back, both writers write an infinity as ±1e39, which lies beyond the f32 range
// and so rounds back to the same infinity on reading, and a NaN as 0.0 (the one value that
// cannot be kept). An f64 infinity has no such number (the parser refuses numbers beyond the f64
// range), so it is written as the largest finite f64 of its sign, and a NaN as 0.0.
// Text that is not valid UTF-8 is written with U+FFFD in place of each bad sequence.
#pragma once

#include <array>
#include <bitset>
#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "quadrel_doc/boxed.hpp"
#include "quadrel_doc/result.hpp"
#include "quadrel_doc/string_map.hpp"

namespace quadrel_doc::json_io {

using Value = nlohmann::json;

class ReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// ---- messages -------------------------------------------------------------------------------

// How a message names the value met: "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"a\"", "sequence", "map".
std::string describe(const Value& v);

[[noreturn]] void fail(std::string message);
[[noreturn]] void invalid_type(std::string_view found, std::string_view expected);
[[noreturn]] void invalid_type_of(const Value& found, std::string_view expected);
[[noreturn]] void invalid_value(std::string_view found, std::string_view expected);
[[noreturn]] void invalid_value_of(const Value& found, std::string_view expected);
[[noreturn]] void invalid_length(std::size_t n, std::string_view expected);
[[noreturn]] void missing_field(std::string_view key);
[[noreturn]] void unknown_variant(std::string_view name, std::span<const std::string_view> names);

// Shortest decimal text that reads back as the same number, always with a fraction or an
// exponent: 2.0, 0.1, 1e-7, 1e39. Finite values only.
std::string format_f32(float f);
std::string format_f64(double d);

// ---- scalars --------------------------------------------------------------------------------

// Nearest f32 of a double; beyond the f32 range this is an infinity, as IEEE rounding says.
float narrow_to_f32(double d);

float read_f32(const Value& v);
double read_f64(const Value& v);
bool read_bool(const Value& v);
const std::string& read_string(const Value& v);
std::uint64_t read_u64(const Value& v, std::string_view type_name, std::uint64_t max);
std::int64_t read_i64(const Value& v, std::string_view type_name, std::int64_t min, std::int64_t max);

template <class I>
concept Integer = std::integral<I> && !std::same_as<I, bool> && !std::same_as<I, char>;

template <Integer I>
constexpr std::string_view int_type_name() {
  if constexpr (std::is_signed_v<I>) {
    if constexpr (sizeof(I) == 1) return "i8";
    else if constexpr (sizeof(I) == 2) return "i16";
    else if constexpr (sizeof(I) == 4) return "i32";
    else return "i64";
  } else {
    if constexpr (sizeof(I) == 1) return "u8";
    else if constexpr (sizeof(I) == 2) return "u16";
    else if constexpr (sizeof(I) == 4) return "u32";
    else return "u64";
  }
}

template <Integer I>
I read_int(const Value& v) {
  if constexpr (std::is_signed_v<I>) {
    return static_cast<I>(read_i64(v, int_type_name<I>(), std::numeric_limits<I>::min(),
                                   std::numeric_limits<I>::max()));
  } else {
    return static_cast<I>(read_u64(v, int_type_name<I>(), std::numeric_limits<I>::max()));
  }
}

inline void read_into(const Value& v, float& out) { out = read_f32(v); }
inline void read_into(const Value& v, double& out) { out = read_f64(v); }
inline void read_into(const Value& v, std::string& out) { out = read_string(v); }
// As a map of text.
void read_into(const Value& v, StringMap& out);
template <std::same_as<bool> B>
void read_into(const Value& v, B& out) { out = read_bool(v); }
template <Integer I>
void read_into(const Value& v, I& out) { out = read_int<I>(v); }

// ---- containers -----------------------------------------------------------------------------

template <class T>
void read_into(const Value& v, std::vector<T>& out);
template <class T>
void read_into(const Value& v, std::optional<T>& out);
template <class T>
void read_into(const Value& v, std::map<std::string, T>& out);
template <class T, std::size_t N>
void read_into(const Value& v, std::array<T, N>& out);
template <class T>
void read_into(const Value& v, BoxedOptional<T>& out);
template <class T>
void read_into(const Value& v, Boxed<T>& out);
template <class T>
void read_into(const Value& v, CowVector<T>& out);

template <class T>
void read_into(const Value& v, std::vector<T>& out) {
  if (!v.is_array()) invalid_type_of(v, "a sequence");
  out.clear();
  out.reserve(v.size());
  for (const Value& e : v) {
    T item{};
    read_into(e, item);
    out.push_back(std::move(item));
  }
}

// null reads as absent.
template <class T>
void read_into(const Value& v, std::optional<T>& out) {
  if (v.is_null()) {
    out.reset();
    return;
  }
  T item{};
  read_into(v, item);
  out = std::move(item);
}

// As std::optional.
template <class T>
void read_into(const Value& v, BoxedOptional<T>& out) {
  if (v.is_null()) {
    out.reset();
    return;
  }
  T item{};
  read_into(v, item);
  out = std::move(item);
}

template <class T>
void read_into(const Value& v, Boxed<T>& out) {
  T item{};
  read_into(v, item);
  out = std::move(item);
}

template <class T>
void read_into(const Value& v, CowVector<T>& out) {
  std::vector<T> items;
  read_into(v, items);
  out = std::move(items);
}

template <class T>
void read_into(const Value& v, std::map<std::string, T>& out) {
  if (!v.is_object()) invalid_type_of(v, "a map");
  out.clear();
  for (auto it = v.begin(); it != v.end(); ++it) {
    T item{};
    read_into(it.value(), item);
    out.emplace_hint(out.end(), it.key(), std::move(item));
  }
}

// A fixed-size array: exactly N elements.
template <class T, std::size_t N>
void read_into(const Value& v, std::array<T, N>& out) {
  static const std::string expected = "an array of length " + std::to_string(N);
  if (!v.is_array()) invalid_type_of(v, expected);
  std::size_t i = 0;
  for (const Value& e : v) {
    if (i == N) invalid_length(v.size(), "fewer elements in array");
    read_into(e, out[i++]);
  }
  if (i < N) invalid_length(i, expected);
}

// ---- records --------------------------------------------------------------------------------

enum Presence : bool { Optional = false, Required = true };

// One field of a record: its JSON key, whether a read must find it, and how to read its value
// into the record.
template <class T>
struct Field {
  std::string_view key;
  Presence presence;
  void (*read)(const Value&, T&);
};

template <class M>
struct MemberTraits;
template <class C, class F>
struct MemberTraits<F C::*> {
  using Class = C;
  using Type = F;
};

// Field bound to a data member: json_io::field<&Vec2::x>("x").
template <auto M>
constexpr Field<typename MemberTraits<decltype(M)>::Class> field(std::string_view key,
                                                                 Presence presence = Required) {
  using C = typename MemberTraits<decltype(M)>::Class;
  return {key, presence, [](const Value& v, C& o) { read_into(v, o.*M); }};
}

// Reads a record into `out`, first reset to `T{}`, which holds the defaults of the optional
// fields. `name` is the record's name in messages ("Node" gives "struct Node").
template <class T, std::size_t N>
void read_struct(const Value& v, std::string_view name, const Field<T> (&fields)[N], T& out) {
  static_assert(N <= 64);
  out = T{};
  if (v.is_object()) {
    std::bitset<N> seen;
    for (auto it = v.begin(); it != v.end(); ++it) {
      const std::string& key = it.key();
      for (std::size_t i = 0; i < N; ++i) {
        if (fields[i].key == key) {
          fields[i].read(it.value(), out);
          seen.set(i);
          break;
        }
      }
    }
    for (std::size_t i = 0; i < N; ++i) {
      if (fields[i].presence == Required && !seen.test(i)) missing_field(fields[i].key);
    }
  } else if (v.is_array()) {
    const std::size_t n = v.size();
    for (std::size_t i = 0; i < N; ++i) {
      if (i < n) {
        fields[i].read(v[i], out);
      } else if (fields[i].presence == Required) {
        invalid_length(n, "struct " + std::string(name) + " with " + std::to_string(N) +
                              " elements");
      }
    }
    if (n > N) invalid_length(n, "fewer elements in array");
  } else {
    invalid_type_of(v, "struct " + std::string(name));
  }
}

// As above, but the array form needs only its first `array_min` fields, although the object form
// may lack some of them (an optional value is absent when its key is missing, but a position in
// the array form cannot be skipped).
template <class T, std::size_t N>
void read_struct(const Value& v, std::string_view name, const Field<T> (&fields)[N],
                 std::size_t array_min, T& out) {
  if (!v.is_array()) {
    read_struct(v, name, fields, out);
    return;
  }
  Field<T> positional[N];
  for (std::size_t i = 0; i < N; ++i) {
    positional[i] = fields[i];
    positional[i].presence = i < array_min ? Required : Optional;
  }
  read_struct(v, name, positional, out);
}

// ---- enumerations ---------------------------------------------------------------------------

using Names = std::span<const std::string_view>;

// Index of `name` in `names`, or the "unknown variant" failure.
std::size_t variant_index(std::string_view name, Names names);

// The variant a value names: a bare string (data == nullptr) or a one-key object (data points at
// the member's value, which may be null).
struct Variant {
  std::size_t index;
  const Value* data;
};
Variant read_variant(const Value& v, Names names);

// An enumeration whose variants carry no data.
std::size_t read_unit_enum(const Value& v, Names names);

// An enumeration whose variants carry no data, named by `names` in declaration order.
template <class E>
E read_enum(const Value& v, Names names) {
  return static_cast<E>(read_unit_enum(v, names));
}

// The data a variant needs, or the failure its form calls for.
void expect_unit(const Variant& var);
const Value& expect_newtype(const Variant& var);
// `tuple_name` as in messages, "PathCmd::QuadTo"; `read` gets each element in order.
template <class F>
void read_tuple_variant(const Variant& var, std::string_view tuple_name, std::size_t n, F&& read) {
  if (var.data == nullptr) invalid_type("unit variant", "tuple variant");
  const Value& d = *var.data;
  if (!d.is_array()) invalid_type_of(d, "tuple variant");
  if (d.empty()) invalid_type("unit value", "tuple variant " + std::string(tuple_name));
  for (std::size_t i = 0; i < n; ++i) {
    if (i >= d.size()) {
      invalid_length(d.size(), "tuple variant " + std::string(tuple_name) + " with " +
                                   std::to_string(n) + " elements");
    }
    read(i, d[i]);
  }
  if (d.size() > n) invalid_length(d.size(), "fewer elements in array");
}
// A variant with named fields: only its object is accepted.
const Value& expect_struct(const Variant& var);

// ---- text writer ----------------------------------------------------------------------------

// Appends compact JSON to a string; commas are placed by the writer.
class TextWriter {
 public:
  explicit TextWriter(std::string& out) : out_(out) {}

  void begin_object() { sep(); out_ += '{'; comma_ = false; }
  void end_object() { out_ += '}'; comma_ = true; }
  void begin_array() { sep(); out_ += '['; comma_ = false; }
  void end_array() { out_ += ']'; comma_ = true; }
  void key(std::string_view k) {
    sep();
    write_escaped(k);
    out_ += ':';
    comma_ = false;
  }
  void null() { sep(); out_ += "null"; comma_ = true; }
  void boolean(bool b) { sep(); out_ += b ? "true" : "false"; comma_ = true; }
  void f32(float f);
  void f64(double d);
  void u64(std::uint64_t n);
  void i64(std::int64_t n);
  void string(std::string_view s) { sep(); write_escaped(s); comma_ = true; }
  // A value already in JSON text form.
  void raw(std::string_view json) { sep(); out_ += json; comma_ = true; }

  std::string& out() { return out_; }

 private:
  void sep() {
    if (comma_) out_ += ',';
  }
  void write_escaped(std::string_view s);

  std::string& out_;
  bool comma_ = false;
};

inline void write_text(TextWriter& w, float f) { w.f32(f); }
inline void write_text(TextWriter& w, double d) { w.f64(d); }
inline void write_text(TextWriter& w, std::string_view s) { w.string(s); }
inline void write_text(TextWriter& w, const std::string& s) { w.string(s); }
void write_text(TextWriter& w, const StringMap& map);
template <std::same_as<bool> B>
void write_text(TextWriter& w, B b) { w.boolean(b); }
template <Integer I>
void write_text(TextWriter& w, I n) {
  if constexpr (std::is_signed_v<I>) w.i64(n);
  else w.u64(n);
}

template <class T>
void write_text(TextWriter& w, const std::vector<T>& list);
template <class T>
void write_text(TextWriter& w, const std::optional<T>& opt);
template <class T>
void write_text(TextWriter& w, const std::map<std::string, T>& map);
template <class T, std::size_t N>
void write_text(TextWriter& w, const std::array<T, N>& list);
template <class T>
void write_text(TextWriter& w, const BoxedOptional<T>& opt);
template <class T>
void write_text(TextWriter& w, const Boxed<T>& box);
template <class T>
void write_text(TextWriter& w, const CowVector<T>& list);

template <class T>
void write_text(TextWriter& w, const std::vector<T>& list) {
  w.begin_array();
  for (const T& e : list) write_text(w, e);
  w.end_array();
}
template <class T>
void write_text(TextWriter& w, const std::optional<T>& opt) {
  if (opt) write_text(w, *opt);
  else w.null();
}
template <class T>
void write_text(TextWriter& w, const BoxedOptional<T>& opt) {
  if (opt) write_text(w, *opt);
  else w.null();
}
template <class T>
void write_text(TextWriter& w, const Boxed<T>& box) {
  write_text(w, *box);
}
template <class T>
void write_text(TextWriter& w, const CowVector<T>& list) {
  write_text(w, list.vec());
}
template <class T>
void write_text(TextWriter& w, const std::map<std::string, T>& map) {
  w.begin_object();
  for (const auto& [k, e] : map) {
    w.key(k);
    write_text(w, e);
  }
  w.end_object();
}
template <class T, std::size_t N>
void write_text(TextWriter& w, const std::array<T, N>& list) {
  w.begin_array();
  for (const T& e : list) write_text(w, e);
  w.end_array();
}

// A member: key then value.
template <class T>
void write_member(TextWriter& w, std::string_view key, const T& value) {
  w.key(key);
  write_text(w, value);
}

// A variant with data: {"Name": data}, the data written by `body`.
template <class F>
void write_variant(TextWriter& w, std::string_view name, F&& body) {
  w.begin_object();
  w.key(name);
  body();
  w.end_object();
}

// ---- value-tree writer ----------------------------------------------------------------------

Value tree_f32(float f);
Value tree_f64(double d);
// Text, with each invalid UTF-8 sequence replaced by U+FFFD (a value tree must hold valid text).
Value tree_string(std::string_view s);

inline Value to_tree(float f) { return tree_f32(f); }
inline Value to_tree(double d) { return tree_f64(d); }
inline Value to_tree(const std::string& s) { return tree_string(s); }
inline Value to_tree(std::string_view s) { return tree_string(s); }
Value to_tree(const StringMap& map);
template <std::same_as<bool> B>
Value to_tree(B b) { return Value(static_cast<bool>(b)); }
template <Integer I>
Value to_tree(I n) { return Value(n); }

template <class T>
Value to_tree(const std::vector<T>& list);
template <class T>
Value to_tree(const std::optional<T>& opt);
template <class T>
Value to_tree(const std::map<std::string, T>& map);
template <class T, std::size_t N>
Value to_tree(const std::array<T, N>& list);
template <class T>
Value to_tree(const BoxedOptional<T>& opt);
template <class T>
Value to_tree(const Boxed<T>& box);
template <class T>
Value to_tree(const CowVector<T>& list);

template <class T>
Value to_tree(const std::vector<T>& list) {
  Value a = Value::array();
  a.get_ref<Value::array_t&>().reserve(list.size());
  for (const T& e : list) a.push_back(to_tree(e));
  return a;
}
template <class T>
Value to_tree(const std::optional<T>& opt) {
  return opt ? to_tree(*opt) : Value(nullptr);
}
template <class T>
Value to_tree(const BoxedOptional<T>& opt) {
  return opt ? to_tree(*opt) : Value(nullptr);
}
template <class T>
Value to_tree(const Boxed<T>& box) {
  return to_tree(*box);
}
template <class T>
Value to_tree(const CowVector<T>& list) {
  return to_tree(list.vec());
}
template <class T>
Value to_tree(const std::map<std::string, T>& map) {
  Value o = Value::object();
  for (const auto& [k, e] : map) o[k] = to_tree(e);
  return o;
}
template <class T, std::size_t N>
Value to_tree(const std::array<T, N>& list) {
  Value a = Value::array();
  for (const T& e : list) a.push_back(to_tree(e));
  return a;
}

// {"Name": data}
inline Value tree_variant(std::string_view name, Value data) {
  Value o = Value::object();
  o[std::string(name)] = std::move(data);
  return o;
}

// ---- records written from one member list -------------------------------------------------

// A record lists its members once, in `members(sink, record)` beside the record (found by
// argument-dependent lookup), calling `sink.member(key, value)` for each member it writes. Both
// writers run that list, so their keys, order and omissions agree.
struct TextSink {
  TextWriter& w;
  template <class T>
  void member(std::string_view key, const T& value) {
    write_member(w, key, value);
  }
};

struct TreeSink {
  Value& o;
  template <class T>
  void member(std::string_view key, const T& value) {
    o[std::string(key)] = to_tree(value);
  }
};

// {members}
template <class T>
void write_record(TextWriter& w, const T& v) {
  w.begin_object();
  TextSink s{w};
  members(s, v);
  w.end_object();
}

// The object of the members.
template <class T>
Value record_tree(const T& v) {
  Value o = Value::object();
  TreeSink s{o};
  members(s, v);
  return o;
}

// ---- entry points ---------------------------------------------------------------------------

// Parses JSON text; a repeated key keeps its last value. Nesting 128 levels deep or more fails with
// "recursion limit exceeded".
Result<Value> parse(std::string_view text);

// Which repeated keys a parse refuses with "duplicate field `<key>`", as a reader refuses a field
// given twice: keys of objects `depth` containers deep (1: the top-level object; 0: every
// object) that are among `keys` (empty: every key). Other repeats keep their last value.
struct RejectDuplicates {
  int depth = 0;
  std::span<const std::string_view> keys;
};
Result<Value> parse(std::string_view text, const RejectDuplicates& reject);

template <class T>
Result<T> read(const Value& v) {
  T out{};
  try {
    read_into(v, out);
  } catch (const ReadError& e) {
    return Error{e.what()};
  }
  return out;
}

template <class T>
Result<T> read_text(std::string_view text) {
  Result<Value> v = parse(text);
  if (!v) return Error{v.error()};
  return read<T>(*v);
}

template <class T>
std::string to_text(const T& value) {
  std::string out;
  TextWriter w(out);
  write_text(w, value);
  return out;
}

}  // namespace quadrel_doc::json_io
