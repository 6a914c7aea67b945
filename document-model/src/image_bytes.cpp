#include "quadrel_doc/image_bytes.hpp"

#include "quadrel_doc/json_io.hpp"

namespace quadrel_doc::image_bytes {

using json_io::Value;

namespace {

constexpr std::string_view kPrefix = "hex:";
constexpr char kDigits[] = "0123456789abcdef";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string to_hex_prefixed(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(kPrefix.size() + 2 * bytes.size());
  out += kPrefix;
  for (std::uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
  }
  return out;
}

Result<Bytes> from_hex_str(std::string_view text) {
  if (text.starts_with(kPrefix)) text.remove_prefix(kPrefix.size());
  if (text.size() % 2 != 0) return Error{"odd-length hex image payload"};
  Bytes out(text.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int hi = hex_value(text[2 * i]);
    const int lo = hex_value(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return Error{"invalid hex digit"};
    out[i] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  return out;
}

Bytes read_image_bytes(const Value& v) {
  if (v.is_string()) {
    Result<Bytes> bytes = from_hex_str(v.get_ref<const std::string&>());
    if (!bytes) json_io::fail(bytes.error());
    return std::move(*bytes);
  }
  if (v.is_array()) {
    Bytes out;
    out.reserve(v.size());
    for (const Value& e : v) out.push_back(json_io::read_int<std::uint8_t>(e));
    return out;
  }
  json_io::invalid_type_of(v, "a hex string or byte array");
}

ImageMap read_images(const Value& v) {
  if (!v.is_object()) {
    json_io::invalid_type_of(v, "a map of image hash to hex string or byte array");
  }
  ImageMap out;
  for (auto it = v.begin(); it != v.end(); ++it) {
    out.emplace_hint(out.end(), it.key(), read_image_bytes(it.value()));
  }
  return out;
}

void serialize(json_io::TextWriter& w, const ImageMap& images) {
  w.begin_object();
  for (const auto& [hash, bytes] : images) {
    w.key(hash);
    w.string(to_hex_prefixed(bytes));
  }
  w.end_object();
}

Value serialize(const ImageMap& images) {
  Value o = Value::object();
  for (const auto& [hash, bytes] : images) o[hash] = to_hex_prefixed(bytes);
  return o;
}

Result<ImageMap> deserialize(const Value& v) {
  try {
    return read_images(v);
  } catch (const json_io::ReadError& e) {
    return Error{e.what()};
  }
}

}  // namespace quadrel_doc::image_bytes
