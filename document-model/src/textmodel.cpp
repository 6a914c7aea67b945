#include "quadrel_doc/textmodel.hpp"

#include "quadrel_doc/json_io.hpp"

namespace quadrel_doc::textmodel {

using json_io::Value;

namespace {

constexpr std::string_view kListKindNames[] = {"Bullet", "Numbered"};
constexpr std::string_view kTextDirectionNames[] = {"Auto", "Ltr", "Rtl"};
constexpr std::string_view kLeadingTrimNames[] = {"None", "CapHeight"};

constexpr json_io::Field<ParagraphProps> kParagraphFields[] = {
    json_io::field<&ParagraphProps::indent>("indent", json_io::Optional),
    json_io::field<&ParagraphProps::list_spacing>("list_spacing", json_io::Optional),
    json_io::field<&ParagraphProps::hanging_punctuation>("hanging_punctuation", json_io::Optional),
    json_io::field<&ParagraphProps::hanging_list>("hanging_list", json_io::Optional),
    json_io::field<&ParagraphProps::leading_trim>("leading_trim", json_io::Optional),
};
constexpr json_io::Field<ListRange> kListRangeFields[] = {
    json_io::field<&ListRange::start>("start"),
    json_io::field<&ListRange::end>("end"),
    json_io::field<&ListRange::kind>("kind"),
    json_io::field<&ListRange::level>("level"),
};

// Both writers visit a record's members through one function, so their keys and order agree.
struct TextSink {
  json_io::TextWriter& w;
  template <class T>
  void member(std::string_view key, const T& value) {
    json_io::write_member(w, key, value);
  }
};
struct TreeSink {
  Value& o;
  template <class T>
  void member(std::string_view key, const T& value) {
    using json_io::to_tree;
    o[std::string(key)] = to_tree(value);
  }
};

template <class Sink>
void members(Sink& s, const ParagraphProps& v) {
  s.member("indent", v.indent);
  s.member("list_spacing", v.list_spacing);
  s.member("hanging_punctuation", v.hanging_punctuation);
  s.member("hanging_list", v.hanging_list);
  s.member("leading_trim", v.leading_trim);
}

template <class Sink>
void members(Sink& s, const ListRange& v) {
  s.member("start", v.start);
  s.member("end", v.end);
  s.member("kind", v.kind);
  s.member("level", v.level);
}

template <class T>
void write_object(json_io::TextWriter& w, const T& v) {
  w.begin_object();
  TextSink s{w};
  members(s, v);
  w.end_object();
}

template <class T>
Value tree_object(const T& v) {
  Value o = Value::object();
  TreeSink s{o};
  members(s, v);
  return o;
}

}  // namespace

void read_into(const Value& v, ListKind& out) {
  out = static_cast<ListKind>(json_io::read_unit_enum(v, kListKindNames));
}
void read_into(const Value& v, TextDirection& out) {
  out = static_cast<TextDirection>(json_io::read_unit_enum(v, kTextDirectionNames));
}
void read_into(const Value& v, LeadingTrim& out) {
  out = static_cast<LeadingTrim>(json_io::read_unit_enum(v, kLeadingTrimNames));
}
void read_into(const Value& v, ParagraphProps& out) {
  out = ParagraphProps{};
  json_io::read_struct(v, "ParagraphProps", kParagraphFields, out);
}
void read_into(const Value& v, ListRange& out) {
  json_io::read_struct(v, "ListRange", kListRangeFields, out);
}

void write_text(json_io::TextWriter& w, ListKind v) {
  w.string(kListKindNames[static_cast<int>(v)]);
}
void write_text(json_io::TextWriter& w, TextDirection v) {
  w.string(kTextDirectionNames[static_cast<int>(v)]);
}
void write_text(json_io::TextWriter& w, LeadingTrim v) {
  w.string(kLeadingTrimNames[static_cast<int>(v)]);
}
void write_text(json_io::TextWriter& w, const ParagraphProps& v) {
  write_object(w, v);
}
void write_text(json_io::TextWriter& w, const ListRange& v) {
  write_object(w, v);
}

Value to_tree(ListKind v) {
  return Value(kListKindNames[static_cast<int>(v)]);
}
Value to_tree(TextDirection v) {
  return Value(kTextDirectionNames[static_cast<int>(v)]);
}
Value to_tree(LeadingTrim v) {
  return Value(kLeadingTrimNames[static_cast<int>(v)]);
}
Value to_tree(const ParagraphProps& v) {
  return tree_object(v);
}
Value to_tree(const ListRange& v) {
  return tree_object(v);
}

}  // namespace quadrel_doc::textmodel
