// Rest hashes, packed geometry records and base64 for compact answers, the compact whole-board
// answer and the seeding of the sent-record maps, the vector-key step of compact deltas, and the
// quick extractor of two top-level keys from a JSON text.
#include "zefra_core/session/compact.hpp"

#include <bit>
#include <cstring>
#include <unordered_set>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <nlohmann/json.hpp>

#include "quadrel_doc/json_io.hpp"
#include "zefra_core/session.hpp"
#include "zefra_core/zefra/board_json.hpp"

namespace zefra_core::session {

namespace zf = zefra_core::zefra;

namespace {

// Records are built on the worker pool from this many elements on.
constexpr std::size_t kParallelCompactRecords = 512;
constexpr std::uint32_t kAbsent = 0xFFFFFFFFu;

std::uint64_t load_le(const char* p, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) {
    v |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  }
  return v;
}

// Length, then 8-byte little-endian chunks, the last one padded with zero bytes.
void mix_text(Mix& m, std::string_view s) {
  m.step(s.size());
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) m.step(load_le(s.data() + i, 8));
  if (i < s.size()) m.step(load_le(s.data() + i, s.size() - i));
}

void put_u32(std::string& buf, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) buf.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void put_f64(std::string& buf, double v) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
  for (int i = 0; i < 8; ++i) buf.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
}

// A text no 32-bit length can describe is packed as absent rather than with a wrapped length
// that would shift every field after it.
void put_text(std::string& buf, std::string_view s) {
  if (s.size() >= kAbsent) {
    put_u32(buf, kAbsent);
    return;
  }
  put_u32(buf, static_cast<std::uint32_t>(s.size()));
  buf.append(s);
}

void put_optional_text(std::string& buf, const Json* v) {
  if (v && v->is_string()) {
    put_text(buf, v->get_ref<const std::string&>());
  } else {
    put_u32(buf, kAbsent);
  }
}

std::string hex16(std::uint64_t v) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(16, '0');
  for (int i = 15; i >= 0; --i, v >>= 4) out[static_cast<std::size_t>(i)] = kDigits[v & 0xF];
  return out;
}

}  // namespace

std::string vector_key_text(std::uint64_t key) { return hex16(key); }

// ---- mix ------------------------------------------------------------------------------------

void Mix::step(std::uint64_t v) {
  h = std::rotl((h ^ v) * 0x9E3779B97F4A7C15ULL, 23);
}

namespace {

// Mixes a value that holds no other values.
void mix_scalar(Mix& m, const Json& v) {
  switch (v.type()) {
    case Json::value_t::boolean:
      m.step(2 | (v.get<bool>() ? 1 : 0));
      break;
    case Json::value_t::number_integer:
      m.step(4);
      m.step(static_cast<std::uint64_t>(v.get<std::int64_t>()));
      break;
    case Json::value_t::number_unsigned:
      m.step(4);
      m.step(v.get<std::uint64_t>());
      break;
    case Json::value_t::number_float:
      m.step(4);
      m.step(std::bit_cast<std::uint64_t>(v.get<double>()));
      break;
    case Json::value_t::string:
      m.step(5);
      mix_text(m, v.get_ref<const std::string&>());
      break;
    default:
      // null, and the binary and discarded kinds that never come from JSON text.
      m.step(1);
      break;
  }
}

}  // namespace

void Mix::value(const Json& root) {
  if (!root.is_structured()) {
    mix_scalar(*this, root);
    return;
  }
  // Values still to mix, and object keys whose text is mixed before their value; kept on an
  // explicit stack so nesting from a file cannot exhaust the call stack.
  std::vector<std::variant<const Json*, const std::string*>> todo{&root};
  while (!todo.empty()) {
    const auto item = todo.back();
    todo.pop_back();
    if (const auto* key = std::get_if<const std::string*>(&item)) {
      mix_text(*this, **key);
      continue;
    }
    const Json& v = *std::get<const Json*>(item);
    if (v.is_array()) {
      step(6);
      step(v.size());
      for (auto it = v.crbegin(); it != v.crend(); ++it) todo.emplace_back(&*it);
    } else if (v.is_object()) {
      step(7);
      step(v.size());
      // The object map is ordered by key bytes; pushed back to front so the first key pops
      // first, each key before its value.
      const auto& obj = v.get_ref<const Json::object_t&>();
      for (auto it = obj.crbegin(); it != obj.crend(); ++it) {
        todo.emplace_back(&it->second);
        todo.emplace_back(&it->first);
      }
    } else {
      mix_scalar(*this, v);
    }
  }
}

std::uint64_t folded_mix(const Json& v) {
  Mix m;
  m.value(v);
  return m.h ^ (m.h >> 29);
}

// ---- SipHash-1-3 ----------------------------------------------------------------------------

namespace {

inline void sip_round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
  v0 += v1;
  v1 = std::rotl(v1, 13);
  v1 ^= v0;
  v0 = std::rotl(v0, 32);
  v2 += v3;
  v3 = std::rotl(v3, 16);
  v3 ^= v2;
  v0 += v3;
  v3 = std::rotl(v3, 21);
  v3 ^= v0;
  v2 += v1;
  v1 = std::rotl(v1, 17);
  v1 ^= v2;
  v2 = std::rotl(v2, 32);
}

}  // namespace

void SipHash13::block(std::uint64_t m) {
  v3_ ^= m;
  sip_round(v0_, v1_, v2_, v3_);
  v0_ ^= m;
}

void SipHash13::write_byte(std::uint8_t byte) {
  tail_ |= static_cast<std::uint64_t>(byte) << (8 * (length_ & 7));
  ++length_;
  if ((length_ & 7) == 0) {
    block(tail_);
    tail_ = 0;
  }
}

void SipHash13::write(std::string_view bytes) {
  std::size_t i = 0;
  // Fill a partial block byte by byte, then take whole blocks straight from the input.
  while (i < bytes.size() && (length_ & 7) != 0) write_byte(static_cast<std::uint8_t>(bytes[i++]));
  for (; i + 8 <= bytes.size(); i += 8) {
    block(load_le(bytes.data() + i, 8));
    length_ += 8;
  }
  while (i < bytes.size()) write_byte(static_cast<std::uint8_t>(bytes[i++]));
}

void SipHash13::write_u64_le(std::uint64_t v) {
  char le[8];
  for (int i = 0; i < 8; ++i) le[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  write(std::string_view(le, 8));
}

std::uint64_t SipHash13::finish() const {
  std::uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
  const std::uint64_t b = (length_ << 56) | tail_;
  v3 ^= b;
  sip_round(v0, v1, v2, v3);
  v0 ^= b;
  v2 ^= 0xFF;
  for (int i = 0; i < 3; ++i) sip_round(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

// ---- rest hashes ----------------------------------------------------------------------------

bool is_geometry_key(std::string_view key) {
  return key == "x" || key == "y" || key == "width" || key == "height" || key == "angle" ||
         key == "frameId" || key == "groupIds" || key == "core";
}

std::pair<std::uint64_t, std::uint64_t> rest_hashes(const Json& record) {
  SipHash13 all;
  SipHash13 rest;
  if (record.is_object()) {
    for (const auto& [key, value] : record.get_ref<const Json::object_t&>()) {
      if (is_geometry_key(key)) continue;
      const std::uint64_t folded = folded_mix(value);
      const bool develop = key == "develop" || key == "grade";
      for (SipHash13* h : {&all, &rest}) {
        if (develop && h == &rest) continue;
        h->write(key);
        h->write_byte(0xFF);
        h->write_u64_le(folded);
      }
    }
  }
  return {all.finish(), rest.finish()};
}

std::uint64_t rest_hash(const Json& record) {
  return rest_hashes(record).first;
}

// ---- packed geometry and base64 -------------------------------------------------------------

void encode_geo(std::string& buf, const Json& record) {
  put_optional_text(buf, zf::member(record, "id"));
  for (const char* key : {"x", "y", "width", "height", "angle"}) {
    put_f64(buf, zf::number_or(record, key, 0));
  }
  put_optional_text(buf, zf::member(record, "frameId"));
  const Json* groups = zf::member(record, "groupIds");
  if (groups && groups->is_array()) {
    std::uint32_t count = 0;
    for (const Json& g : *groups) count += g.is_string() ? 1 : 0;
    put_u32(buf, count);
    for (const Json& g : *groups) {
      if (g.is_string()) put_text(buf, g.get_ref<const std::string&>());
    }
  } else {
    put_u32(buf, 0);
  }
  put_optional_text(buf, zf::member(record, "core"));
}

void encode_geo_raw(std::string& buf, std::string_view id, const std::array<double, 5>& box,
                    const std::optional<std::string>& frame_id,
                    const std::optional<std::string>& core) {
  put_text(buf, id);
  for (const double v : box) put_f64(buf, v);
  if (frame_id) {
    put_text(buf, *frame_id);
  } else {
    put_u32(buf, kAbsent);
  }
  put_u32(buf, 0);
  if (core) {
    put_text(buf, *core);
  } else {
    put_u32(buf, kAbsent);
  }
}

std::string base64(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  const auto at = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]));
  };
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(kAlphabet[(n >> 6) & 63]);
    out.push_back(kAlphabet[n & 63]);
  }
  const std::size_t left = bytes.size() - i;
  if (left > 0) {
    const std::uint32_t n = (at(i) << 16) | (left == 2 ? at(i + 1) << 8 : 0);
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(left == 2 ? kAlphabet[(n >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

// ---- per-element choice ---------------------------------------------------------------------

Whole::Whole(Json r, std::uint64_t h, std::uint64_t rh)
    : record(std::make_unique<Json>(std::move(r))), hash(h), rest(rh) {}
Whole::Whole(Whole&&) noexcept = default;
Whole& Whole::operator=(Whole&&) noexcept = default;
Whole::~Whole() = default;

Made sent_or_geo(Json record, std::string_view id,
                 const std::unordered_map<std::string, std::uint64_t>& sent) {
  const auto [hash, rest] = rest_hashes(record);
  const auto it = sent.find(std::string(id));
  if (it != sent.end() && it->second == hash) {
    std::string buf;
    buf.reserve(96);
    encode_geo(buf, record);
    return buf;
  }
  return Whole(std::move(record), hash, rest);
}

// ---- session methods ------------------------------------------------------------------------

Json Session::compact_full() {
  const std::vector<std::pair<NodeId, std::string>> walked = element_nodes();

  // Workers only read the document and `sent_hashes`; the maps are written below, on this thread.
  std::vector<std::optional<Made>> made(walked.size());
  const auto build = [&](std::size_t i) {
    if (std::optional<Json> record = element_of(*this, walked[i].first)) {
      made[i] = sent_or_geo(std::move(*record), walked[i].second, sent_hashes_);
    }
  };
  if (walked.size() >= kParallelCompactRecords) {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, walked.size()),
                      [&](const tbb::blocked_range<std::size_t>& r) {
                        for (std::size_t i = r.begin(); i != r.end(); ++i) build(i);
                      });
  } else {
    for (std::size_t i = 0; i < walked.size(); ++i) build(i);
  }

  Json changed = Json::array();
  std::string geo;
  for (std::size_t i = 0; i < walked.size(); ++i) {
    if (!made[i]) continue;
    if (auto* packed = std::get_if<std::string>(&*made[i])) {
      geo += *packed;
      continue;
    }
    Whole& whole = std::get<Whole>(*made[i]);
    const std::string& id = walked[i].second;
    sent_hashes_[id] = whole.hash;
    sent_parts_[id] = {whole.hash, whole.rest};
    changed.push_back(std::move(*whole.record));
  }

  std::unordered_set<std::string> on_board;
  on_board.reserve(walked.size());
  Json order = Json::array();
  for (const auto& [node, id] : walked) {
    on_board.insert(id);
    order.push_back(id);
  }
  std::erase_if(sent_hashes_, [&](const auto& entry) { return on_board.count(entry.first) == 0; });

  Json answer = Json::object();
  answer["changed"] = std::move(changed);
  answer["removed"] = Json::array();
  answer["order"] = std::move(order);
  answer["exact"] = true;
  if (!geo.empty()) answer["geo"] = base64(geo);
  return answer;
}

void Session::set_compact() {
  compact_ = true;
  const std::vector<std::pair<NodeId, std::string>> walked = element_nodes();
  std::unordered_map<std::string, std::uint64_t> seeded;
  seeded.reserve(walked.size());
  for (const auto& [node, id] : walked) {
    if (const std::optional<Json> record = element_of(*this, node)) {
      seeded[id] = rest_hash(*record);
    }
  }
  sent_hashes_ = std::move(seeded);
}

void Session::forget_sent(const std::vector<std::string>& ids) {
  for (const std::string& id : ids) {
    sent_hashes_.erase(id);
    sent_parts_.erase(id);
  }
}

std::pair<Json, Json> Session::vector_keys(Json& records) {
  Json keys = Json::object();
  Json kept = Json::object();
  if (!records.is_array()) return {std::move(keys), std::move(kept)};
  for (Json& record : records) {
    if (!record.is_object()) continue;
    const auto id_it = record.find("id");
    const auto vector_it = record.find("vector");
    if (id_it == record.end() || !id_it->is_string() || vector_it == record.end() ||
        vector_it->is_null()) {
      continue;
    }
    const std::string id = id_it->get<std::string>();
    const std::uint64_t key = folded_mix(*vector_it);
    const auto sent = sent_vector_keys_.find(id);
    if (sent != sent_vector_keys_.end() && sent->second == key) {
      record.erase(vector_it);
      kept[id] = hex16(key);
    } else {
      sent_vector_keys_[id] = key;
      keys[id] = hex16(key);
    }
  }
  return {std::move(keys), std::move(kept)};
}

// ---- top-level fields -----------------------------------------------------------------------

namespace pictures {

namespace {

bool json_space(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// Where the JSON value at the start of `text` (after whitespace) ends, found by matching brackets
// outside strings; none when it runs past the end of the text. Brackets of the wrong kind are
// left for the parse to refuse.
std::optional<std::size_t> value_end(std::string_view text) {
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n && json_space(text[i])) ++i;
  std::size_t depth = 0;
  while (i < n) {
    const char c = text[i];
    if (c == '"') {
      std::size_t j = i + 1;
      while (j < n && text[j] != '"') j += text[j] == '\\' ? 2 : 1;
      if (j >= n) return std::nullopt;
      i = j + 1;
      if (depth == 0) return i;
      continue;
    }
    if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      if (depth == 0) return i;
      if (--depth == 0) return i + 1;
    } else if (depth == 0 && (c == ',' || json_space(c))) {
      return i;
    }
    ++i;
  }
  if (depth > 0) return std::nullopt;
  return n;
}

// One JSON value parsed from the start of `text`, with the document's depth limit; what follows
// it is not looked at.
std::optional<Json> value_at(std::string_view text) {
  const std::optional<std::size_t> end = value_end(text);
  if (!end) return std::nullopt;
  quadrel_doc::Result<Json> v = quadrel_doc::json_io::parse(text.substr(0, *end));
  if (!v) return std::nullopt;
  return std::move(v).value();
}

}  // namespace

std::array<std::optional<Json>, 2> top_level_fields(std::string_view text,
                                                    std::array<std::string_view, 2> names) {
  std::array<std::optional<Json>, 2> found;
  long depth = 0;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const char c = text[i];
    if (c == '{' || c == '[') {
      ++depth;
      ++i;
      continue;
    }
    if (c == '}' || c == ']') {
      --depth;
      ++i;
      continue;
    }
    if (c != '"') {
      ++i;
      continue;
    }
    const std::size_t start = i + 1;
    std::size_t j = start;
    while (j < n && text[j] != '"') j += text[j] == '\\' ? 2 : 1;
    // Unterminated: what was found so far stands.
    if (j >= n) break;
    i = j + 1;
    if (depth != 1) continue;
    std::size_t k = i;
    while (k < n && json_space(text[k])) ++k;
    if (k >= n || text[k] != ':') continue;
    const std::string_view key = text.substr(start, j - start);
    const std::size_t after = k + 1;
    for (std::size_t slot = 0; slot < 2; ++slot) {
      if (key == names[slot]) {
        found[slot] = value_at(text.substr(after));
        break;
      }
    }
    i = after;
  }
  return found;
}

}  // namespace pictures

}  // namespace zefra_core::session
