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

}  // namespace

// Each record's members, in the order both writers give them.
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

void read_into(const Value& v, ListKind& out) {
  out = json_io::read_enum<ListKind>(v, kListKindNames);
}
void read_into(const Value& v, TextDirection& out) {
  out = json_io::read_enum<TextDirection>(v, kTextDirectionNames);
}
void read_into(const Value& v, LeadingTrim& out) {
  out = json_io::read_enum<LeadingTrim>(v, kLeadingTrimNames);
}
void read_into(const Value& v, ParagraphProps& out) {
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
  json_io::write_record(w, v);
}
void write_text(json_io::TextWriter& w, const ListRange& v) {
  json_io::write_record(w, v);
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
  return json_io::record_tree(v);
}
Value to_tree(const ListRange& v) {
  return json_io::record_tree(v);
}

}  // namespace quadrel_doc::textmodel
