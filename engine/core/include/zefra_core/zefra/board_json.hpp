// The conventions of the board JSON (element records, board files, operation answers), built once
// for every conversion of the board library: numbers rounded half away from zero, non-finite
// numbers as null, lenient readers that never fail (each key has a default) and colour text.
//
// Objects built here and by callers are nlohmann values, whose object type is a map ordered by
// key, so answers keep their keys in ascending byte order without further work.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quadrel_doc/paint.hpp"

namespace zefra_core::zefra {

using Json = nlohmann::json;

// ---- numbers written ------------------------------------------------------------------------

// v rounded half away from zero to `places` decimals, in double precision (multiply, round,
// divide). Non-finite values pass through unchanged.
double round_to(double v, int places);

// A JSON number rounded to `places` decimals, or null when the result is not finite.
Json rounded(double v, int places);
// A single-precision field, widened and rounded to 4 places (the default for board numbers).
Json num4(float v);
// Angles and crop rectangles: 6 places.
Json num6(float v);
// A double-precision value written as it is, or null when not finite.
Json finite_or_null(double v);

// ---- lenient readers ------------------------------------------------------------------------
// All take any JSON value as `obj`; a value that is not an object reads as if the key were
// missing. None of them throws.

// The key's value when `obj` is an object holding it, else nullptr.
const Json* member(const Json& obj, std::string_view key);

// Any JSON number (unsigned, signed or floating), else `def`.
double number_or(const Json& obj, std::string_view key, double def);
// The same, narrowed with `to_f32`.
float f32_or(const Json& obj, std::string_view key, float def);

// v in single precision, a value beyond the single-precision range as the largest finite one of
// its sign: the board writes non-finite numbers as null, so an infinity read here would not come
// back on the next reading.
float to_f32(double v);
// v clamped to the single-precision range without narrowing it (NaN stays NaN).
double in_f32_range(double v);
// Any JSON number narrowed with `to_f32`, else none.
std::optional<float> f32_of(const Json& v);
// The number when present, else none.
std::optional<double> number(const Json& obj, std::string_view key);

// True only when the key holds JSON true.
bool flag(const Json& obj, std::string_view key);
// The boolean the key holds, else `def`.
bool bool_or(const Json& obj, std::string_view key, bool def);

// Counts, seeds and indices: only JSON unsigned integers (a non-negative integer) count.
std::optional<std::uint64_t> count(const Json& obj, std::string_view key);
// The same test on a value itself.
std::optional<std::uint64_t> count_of(const Json& v);
// Any JSON number as a double, else none.
std::optional<double> number_of(const Json& v);

// The key's text, else none.
std::optional<std::string> text(const Json& obj, std::string_view key);
// The key's text, else `def`.
std::string text_or(const Json& obj, std::string_view key, std::string_view def);

// A stored JSON text (element blobs, layout records) parsed with the document's rules and depth
// limit; none when there is no text or it does not parse.
std::optional<Json> stored_json(const std::string* text);
// Compact JSON text of a record; text that is not valid UTF-8 (possible in records built in code)
// is written with replacement characters instead of failing.
std::string compact_text(const Json& v);

// The strings of an id array in order, skipping items that are not strings; empty when the key
// is not an array.
std::vector<std::string> id_list(const Json& obj, std::string_view key);

// ---- fields of an element record ------------------------------------------------------------

// The members of one record, found in one pass over its keys. The readers of element records take
// it instead of the record, since they look up dozens of keys in each: a key of the element
// records' table (`key_index`) is one hashed slot, any other key is looked up in the record. Every
// reader above has an overload for it that answers as for the record itself.
class Fields {
 public:
  static constexpr std::size_t kKeys = 64;

  Fields(const Json& record);  // NOLINT: a record reads as its fields
  Fields(const Fields&) = delete;
  Fields& operator=(const Fields&) = delete;

  const Json& record() const { return *record_; }
  bool is_object() const { return is_object_; }
  // The key's value, else nullptr (as `member` on the record).
  const Json* find(std::string_view key) const;
  // The key's place in the table of element record keys, or -1 for a key not in it.
  static int key_index(std::string_view key);

 private:
  const Json* record_;
  bool is_object_;
  std::array<const Json*, kKeys> slots_{};
};

const Json* member(const Fields& obj, std::string_view key);
double number_or(const Fields& obj, std::string_view key, double def);
float f32_or(const Fields& obj, std::string_view key, float def);
std::optional<double> number(const Fields& obj, std::string_view key);
bool flag(const Fields& obj, std::string_view key);
bool bool_or(const Fields& obj, std::string_view key, bool def);
std::optional<std::uint64_t> count(const Fields& obj, std::string_view key);
std::optional<std::string> text(const Fields& obj, std::string_view key);
std::string text_or(const Fields& obj, std::string_view key, std::string_view def);
std::vector<std::string> id_list(const Fields& obj, std::string_view key);

// ---- colour text ----------------------------------------------------------------------------

// "#RRGGBBAA" in upper-case hexadecimal: each component clamped to 0 ... 1 (NaN as 0), scaled by
// 255 and rounded half away from zero.
std::string color_hex(const quadrel_doc::paint::Color& c);

// Strips every leading "#" and reads the rest as a colour name or hexadecimal form; none when it
// does not parse.
std::optional<quadrel_doc::paint::Color> parse_color(std::string_view text);

// Opaque black: what most colour keys read when their text does not parse.
inline constexpr quadrel_doc::paint::Color kOpaqueBlack{0, 0, 0, 1};

// The colour of a key: `def` (a colour text) when the key is missing or not a text, and
// `unreadable` when its text (or `def`) does not parse.
quadrel_doc::paint::Color color_or(const Json& obj, std::string_view key, std::string_view def,
                                   quadrel_doc::paint::Color unreadable = kOpaqueBlack);
quadrel_doc::paint::Color color_or(const Fields& obj, std::string_view key, std::string_view def,
                                   quadrel_doc::paint::Color unreadable = kOpaqueBlack);

}  // namespace zefra_core::zefra
