#include "tessary_core/json_value.hpp"

#include <cmath>
#include <limits>
#include <variant>

#include "records_io.hpp"
#include "tessary_core/records_json.hpp"

namespace tessary_core {

struct JSONValue::Rep {
  std::variant<std::monostate, bool, double, std::string, Array, Object> v;
};

namespace {

std::size_t mix(std::size_t h, std::size_t v) {
  return h ^ (v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}

}  // namespace

JSONValue::JSONValue() {
  static const auto null = std::make_shared<const Rep>();
  rep_ = null;
}
JSONValue::JSONValue(bool b) : rep_(std::make_shared<const Rep>(Rep{b})) {}
JSONValue::JSONValue(double d) : rep_(std::make_shared<const Rep>(Rep{d})) {}
JSONValue::JSONValue(std::string s) : rep_(std::make_shared<const Rep>(Rep{std::move(s)})) {}
JSONValue::JSONValue(Array a) : rep_(std::make_shared<const Rep>(Rep{std::move(a)})) {}
JSONValue::JSONValue(Object o) : rep_(std::make_shared<const Rep>(Rep{std::move(o)})) {}

JSONValue::Type JSONValue::type() const { return static_cast<Type>(rep_->v.index()); }

std::optional<bool> JSONValue::boolean() const {
  if (const bool* b = std::get_if<bool>(&rep_->v)) return *b;
  return std::nullopt;
}
std::optional<double> JSONValue::number() const {
  if (const double* d = std::get_if<double>(&rep_->v)) return *d;
  return std::nullopt;
}
const std::string* JSONValue::string() const { return std::get_if<std::string>(&rep_->v); }
const JSONValue::Array* JSONValue::array() const { return std::get_if<Array>(&rep_->v); }
const JSONValue::Object* JSONValue::object() const { return std::get_if<Object>(&rep_->v); }

const JSONValue* JSONValue::find(std::string_view key) const {
  const Object* o = object();
  if (!o) return nullptr;
  auto it = o->find(key);
  return it == o->end() ? nullptr : &it->second;
}

std::optional<std::int64_t> JSONValue::integer() const {
  const std::optional<double> d = number();
  if (!d || std::isnan(*d)) return std::nullopt;
  if (*d >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (*d < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(*d);
}

bool operator==(const JSONValue& a, const JSONValue& b) {
  // Shared storage is not enough: a NaN equals nothing, not even itself.
  return a.rep_->v == b.rep_->v;
}

std::size_t JSONValue::hash() const {
  std::size_t h = static_cast<std::size_t>(type());
  std::visit(
      [&](const auto& p) {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, bool>) {
          h = mix(h, p ? 1 : 0);
        } else if constexpr (std::is_same_v<P, double>) {
          h = mix(h, std::hash<double>{}(p == 0 ? 0.0 : p));
        } else if constexpr (std::is_same_v<P, std::string>) {
          h = mix(h, std::hash<std::string>{}(p));
        } else if constexpr (std::is_same_v<P, Array>) {
          h = mix(h, p.size());
          for (const JSONValue& e : p) h = mix(h, e.hash());
        } else if constexpr (std::is_same_v<P, Object>) {
          std::size_t pairs = 0;  // order-independent: a sum of pair hashes
          for (const auto& [k, e] : p) pairs += mix(std::hash<std::string>{}(k), e.hash());
          h = mix(h, pairs);
        }
      },
      rep_->v);
  return h;
}

JSONValue JSONValue::from(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::boolean:
      return JSONValue(v.get<bool>());
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
      return JSONValue(v.get<double>());
    case nlohmann::json::value_t::string:
      return JSONValue(v.get<std::string>());
    case nlohmann::json::value_t::array: {
      Array a;
      a.reserve(v.size());
      for (const auto& e : v) a.push_back(from(e));
      return JSONValue(std::move(a));
    }
    case nlohmann::json::value_t::object: {
      Object o;
      for (auto it = v.begin(); it != v.end(); ++it) o.emplace_hint(o.end(), it.key(), from(it.value()));
      return JSONValue(std::move(o));
    }
    default:
      return JSONValue();
  }
}

nlohmann::json JSONValue::tree() const {
  Result<std::string> text = jsonValueText(*this);
  if (!text) return nullptr;
  return nlohmann::json::parse(*text);
}

namespace detail {

JSONValue readJsonValue(const Json& v) { return JSONValue::from(v); }

void write(TextWriter& w, const JSONValue& v) {
  switch (v.type()) {
    case JSONValue::Type::null:
      w.null();
      break;
    case JSONValue::Type::boolean:
      w.boolean(*v.boolean());
      break;
    case JSONValue::Type::number:
      number(w, *v.number());
      break;
    case JSONValue::Type::string:
      w.string(*v.string());
      break;
    case JSONValue::Type::array:
      writeList(w, *v.array(), [](TextWriter& o, const JSONValue& e) { write(o, e); });
      break;
    case JSONValue::Type::object:
      w.begin_object();
      for (const auto& [k, e] : *v.object()) {
        w.key(k);
        write(w, e);
      }
      w.end_object();
      break;
  }
}

}  // namespace detail

Result<JSONValue> readJsonValue(std::string_view text) {
  return detail::readText(text, detail::readJsonValue);
}

Result<std::string> jsonValueText(const JSONValue& v) {
  return detail::writeText([&](detail::TextWriter& w) { detail::write(w, v); });
}

}  // namespace tessary_core
