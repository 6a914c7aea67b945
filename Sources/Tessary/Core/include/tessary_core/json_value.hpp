// JSONValue: free-form JSON that the board library owns and the shell only carries or reads
// (grades, develop settings, moodboards, boolean sources, 3D model settings, style values).
// Immutable and shared: copies share one representation; numbers are doubles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace tessary_core {

class JSONValue {
 public:
  // The case number is also what hashing mixes in first.
  enum class Type : std::uint8_t { null = 0, boolean = 1, number = 2, string = 3, array = 4, object = 5 };
  using Array = std::vector<JSONValue>;
  using Object = std::map<std::string, JSONValue, std::less<>>;

  JSONValue();  // null
  JSONValue(std::nullptr_t) : JSONValue() {}  // NOLINT: implicit by design
  JSONValue(bool b);                          // NOLINT
  JSONValue(double d);                        // NOLINT
  JSONValue(int n) : JSONValue(static_cast<double>(n)) {}  // NOLINT
  JSONValue(std::string s);                   // NOLINT
  JSONValue(const char* s) : JSONValue(std::string(s)) {}  // NOLINT
  JSONValue(Array a);                         // NOLINT
  JSONValue(Object o);                        // NOLINT

  // From a parsed value: booleans by their type (never from a number), every number as a double.
  static JSONValue from(const nlohmann::json& v);
  // The value as nlohmann JSON, numbers written as JSONValue writes them.
  nlohmann::json tree() const;

  Type type() const;
  bool isNull() const { return type() == Type::null; }
  // The payload of each case; nullptr (or none) for another case.
  std::optional<bool> boolean() const;
  std::optional<double> number() const;
  const std::string* string() const;
  const Array* array() const;
  const Object* object() const;
  // A member of an object, else nullptr.
  const JSONValue* find(std::string_view key) const;
  // A number's integer part (toward zero), saturating at the 64-bit range; none for other cases
  // and for NaN.
  std::optional<std::int64_t> integer() const;

  std::size_t hash() const;
  friend bool operator==(const JSONValue& a, const JSONValue& b);

 private:
  struct Rep;
  std::shared_ptr<const Rep> rep_;
};

}  // namespace tessary_core

template <>
struct std::hash<tessary_core::JSONValue> {
  std::size_t operator()(const tessary_core::JSONValue& v) const noexcept { return v.hash(); }
};
