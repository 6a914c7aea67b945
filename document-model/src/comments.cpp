#include "quadrel_doc/comments.hpp"

#include <cmath>
#include <cstdint>
#include <string_view>

#include "quadrel_doc/json_io.hpp"

namespace quadrel_doc::comments {

using json_io::read_into;
using json_io::TextWriter;
using json_io::to_tree;
using json_io::Value;
using json_io::write_text;

namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The code point that starts at `i` and its length in bytes; a broken sequence decodes as a
// non-space so that trimming stops there.
char32_t decode_at(std::string_view s, std::size_t i, std::size_t& len) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  len = 1;
  if (b0 < 0x80) return b0;
  std::size_t n = 0;
  char32_t cp = 0;
  if ((b0 & 0xE0) == 0xC0) {
    n = 2;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    n = 3;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    n = 4;
    cp = b0 & 0x07;
  } else {
    return 0xFFFD;
  }
  if (i + n > s.size()) return 0xFFFD;
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (b & 0x3F);
  }
  len = n;
  return cp;
}

// `text` without leading and trailing Unicode white space.
std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t len = 0;
    if (!is_white_space(decode_at(text, begin, len))) break;
    begin += len;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t len = 0;
    const char32_t cp = decode_at(text, start, len);
    if (start + len != end || !is_white_space(cp)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

bool all_finite(const paint::Color& c) {
  return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a);
}

// The author object: every key optional, other keys ignored.
struct AuthorObject {
  std::optional<std::string> id;
  std::optional<std::string> display_name;
  std::optional<std::string> name;
  std::optional<paint::Color> color;
};

constexpr json_io::Field<AuthorObject> kAuthorObjectFields[] = {
    json_io::field<&AuthorObject::id>("id", json_io::Optional),
    json_io::field<&AuthorObject::display_name>("display_name", json_io::Optional),
    json_io::field<&AuthorObject::name>("name", json_io::Optional),
    json_io::field<&AuthorObject::color>("color", json_io::Optional),
};

// "author": a plain name, or else an author object.
struct RawAuthor {
  std::optional<std::string> plain;
  AuthorObject object;
};

void read_raw_author(const Value& v, RawAuthor& out) {
  if (v.is_string()) {
    out.plain = v.get_ref<const std::string&>();
    return;
  }
  try {
    json_io::read_struct(v, "AuthorObject", kAuthorObjectFields, out.object);
  } catch (const json_io::ReadError&) {
    json_io::fail("data did not match any variant of untagged enum RawAuthor");
  }
}

// A comment as it may be stored, before its author is normalised.
struct RawComment {
  std::string id;
  RawAuthor author;
  std::optional<std::string> author_id;
  std::optional<paint::Color> author_color;
  std::string text;
  std::string created;
  std::optional<std::string> edited;
};

constexpr json_io::Field<RawComment> kRawCommentFields[] = {
    json_io::field<&RawComment::id>("id"),
    {"author", json_io::Required,
     [](const Value& v, RawComment& o) { read_raw_author(v, o.author); }},
    json_io::field<&RawComment::author_id>("author_id", json_io::Optional),
    json_io::field<&RawComment::author_color>("author_color", json_io::Optional),
    json_io::field<&RawComment::text>("text"),
    json_io::field<&RawComment::created>("created"),
    json_io::field<&RawComment::edited>("edited", json_io::Optional),
};

constexpr json_io::Field<CommentAnchor> kAnchorFields[] = {
    json_io::field<&CommentAnchor::page>("page"),
    json_io::field<&CommentAnchor::node>("node", json_io::Optional),
    json_io::field<&CommentAnchor::offset>("offset"),
};

constexpr json_io::Field<CommentThread> kThreadFields[] = {
    json_io::field<&CommentThread::id>("id"),
    json_io::field<&CommentThread::anchor>("anchor"),
    json_io::field<&CommentThread::messages>("messages"),
    json_io::field<&CommentThread::resolved>("resolved"),
};

std::optional<std::string> non_blank(const std::optional<std::string>& s) {
  if (!s) return std::nullopt;
  const std::string_view t = trim_white_space(*s);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

}  // namespace

void read_into(const Value& v, CommentAnchor& out) {
  json_io::read_struct(v, "CommentAnchor", kAnchorFields, out);
}

void read_into(const Value& v, Comment& out) {
  RawComment raw;
  json_io::read_struct(v, "RawComment", kRawCommentFields, raw);

  out.id = std::move(raw.id);
  out.text = std::move(raw.text);
  out.created = std::move(raw.created);
  out.edited = std::move(raw.edited);

  const AuthorObject& obj = raw.author.object;
  std::string name;
  if (raw.author.plain) {
    name = *raw.author.plain;
  } else if (obj.display_name) {
    // A present display name wins even when blank.
    name = *obj.display_name;
  } else if (obj.name) {
    name = *obj.name;
  }
  const std::string_view trimmed = trim_white_space(name);
  out.author = trimmed.empty() ? std::string("Anonymous") : std::string(trimmed);

  out.author_id = raw.author.plain ? std::nullopt : non_blank(obj.id);
  if (!out.author_id) out.author_id = non_blank(raw.author_id);

  out.author_color.reset();
  if (!raw.author.plain && obj.color && all_finite(*obj.color)) {
    out.author_color = obj.color;
  } else if (raw.author_color && all_finite(*raw.author_color)) {
    out.author_color = raw.author_color;
  }
}

void read_into(const Value& v, CommentThread& out) {
  json_io::read_struct(v, "CommentThread", kThreadFields, out);
}

// Each record's members, in the order both writers give them.
template <class Sink>
void members(Sink& s, const CommentAnchor& v) {
  s.member("page", v.page);
  s.member("node", v.node);
  s.member("offset", v.offset);
}

template <class Sink>
void members(Sink& s, const Comment& v) {
  s.member("id", v.id);
  s.member("author", v.author);
  if (v.author_id) s.member("author_id", *v.author_id);
  if (v.author_color) s.member("author_color", *v.author_color);
  s.member("text", v.text);
  s.member("created", v.created);
  s.member("edited", v.edited);
}

template <class Sink>
void members(Sink& s, const CommentThread& v) {
  s.member("id", v.id);
  s.member("anchor", v.anchor);
  s.member("messages", v.messages);
  s.member("resolved", v.resolved);
}

void write_text(TextWriter& w, const CommentAnchor& v) {
  json_io::write_record(w, v);
}

void write_text(TextWriter& w, const Comment& v) {
  json_io::write_record(w, v);
}

void write_text(TextWriter& w, const CommentThread& v) {
  json_io::write_record(w, v);
}

Value to_tree(const CommentAnchor& v) {
  return json_io::record_tree(v);
}

Value to_tree(const Comment& v) {
  return json_io::record_tree(v);
}

Value to_tree(const CommentThread& v) {
  return json_io::record_tree(v);
}

}  // namespace quadrel_doc::comments
