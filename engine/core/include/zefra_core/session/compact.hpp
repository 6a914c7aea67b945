// Compact element answers: the session remembers a hash of each element record's non-geometric
// part as last sent to the shell, so an element that only moved travels as a packed geometry
// record (many of them as one base64 text under "geo") instead of its whole record. The deltas,
// view switching, drop previews and grade blocks use the hashes, the packing and the base64 here;
// the `Session` methods `compact_full`, `set_compact`, `forget_sent` and `vector_keys` live in
// compact.cpp beside them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>

#include <nlohmann/json_fwd.hpp>

namespace zefra_core::session {

using Json = nlohmann::json;

// Start value of every mix and of the hashes built on it.
inline constexpr std::uint64_t kMixStart = 0x243F6A8885A308D3ULL;

// A 64-bit mix of JSON values: cheap, order-sensitive, and computed without writing any text.
struct Mix {
  std::uint64_t h = kMixStart;

  // One step: rotate-left 23 of ((h ^ v) * golden ratio).
  void step(std::uint64_t v);
  // Mixes a whole JSON value; objects by ascending key. Nesting is walked with an explicit stack.
  void value(const Json& v);
};

// The mixed value of `v` from the start value, folded as m ^ (m >> 29): what rest hashes and
// vector keys take of one value.
std::uint64_t folded_mix(const Json& v);

// A vector key as the answers write it: sixteen lower-case hexadecimal digits.
std::string vector_key_text(std::uint64_t key);

// Streaming SipHash-1-3 with both key halves 0; the result does not depend on how the input is
// split across `write` calls.
class SipHash13 {
 public:
  void write(std::string_view bytes);
  void write_byte(std::uint8_t byte);
  void write_u64_le(std::uint64_t v);
  std::uint64_t finish() const;

 private:
  void block(std::uint64_t m);

  std::uint64_t v0_ = 0x736f6d6570736575ULL;
  std::uint64_t v1_ = 0x646f72616e646f6dULL;
  std::uint64_t v2_ = 0x6c7967656e657261ULL;
  std::uint64_t v3_ = 0x7465646279746573ULL;
  std::uint64_t tail_ = 0;
  std::uint64_t length_ = 0;
};

// True for "x", "y", "width", "height", "angle", "frameId", "groupIds" and "core": the keys the
// packed geometry record carries, which rest hashes leave out.
bool is_geometry_key(std::string_view key);

// Hash of the record's rest keys (every key but the geometry keys, "id" included).
std::uint64_t rest_hash(const Json& record);
// (rest hash, rest hash without "develop" and "grade"), in one pass.
std::pair<std::uint64_t, std::uint64_t> rest_hashes(const Json& record);

// Appends the packed geometry record of an element record to `buf`.
void encode_geo(std::string& buf, const Json& record);
// Appends a packed geometry record from loose parts: `box` is x, y, width, height, angle; no
// group ids.
void encode_geo_raw(std::string& buf, std::string_view id, const std::array<double, 5>& box,
                    const std::optional<std::string>& frame_id,
                    const std::optional<std::string>& core);

// Standard padded base64 (RFC 4648), no line breaks; empty input gives empty text.
std::string base64(std::string_view bytes);

// An element record to be sent whole, with its two rest hashes.
struct Whole {
  std::unique_ptr<Json> record;
  std::uint64_t hash = 0;
  std::uint64_t rest = 0;

  Whole(Json record, std::uint64_t hash, std::uint64_t rest);
  Whole(Whole&&) noexcept;
  Whole& operator=(Whole&&) noexcept;
  ~Whole();
};

// What one element contributes to the compact whole-board answer: its packed geometry record
// (the shell holds the rest) or its whole record.
using Made = std::variant<std::string, Whole>;

// The packed geometry record when `sent_hashes` holds `id` with the record's rest hash, else the
// whole record with both hashes.
Made sent_or_geo(Json record, std::string_view id,
                 const std::unordered_map<std::string, std::uint64_t>& sent_hashes);

namespace pictures {

// The values of two keys at the top level of a JSON object text, found by one forward scan
// without parsing the rest. A later occurrence of a key wins; a value that does not parse leaves
// none; an unterminated string ends the scan with what was found.
std::array<std::optional<Json>, 2> top_level_fields(std::string_view text,
                                                    std::array<std::string_view, 2> names);

}  // namespace pictures

}  // namespace zefra_core::session
