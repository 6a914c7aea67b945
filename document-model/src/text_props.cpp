#include "quadrel_doc/text_props.hpp"

#include "quadrel_doc/json_io.hpp"

namespace quadrel_doc::node {

using json_io::Value;

bool is_default_paragraph(const textmodel::ParagraphProps& p) {
  return p.indent == 0.0f && p.list_spacing == 0.0f && !p.hanging_punctuation && !p.hanging_list &&
         p.leading_trim == textmodel::LeadingTrim::None;
}

namespace {

constexpr std::string_view kTextWrapNames[] = {"Auto", "Balance", "Pretty"};

constexpr json_io::Field<TextProps> kTextPropsFields[] = {
    json_io::field<&TextProps::content>("content"),
    json_io::field<&TextProps::style>("style"),
    json_io::field<&TextProps::runs>("runs", json_io::Optional),
    json_io::field<&TextProps::auto_resize>("auto_resize"),
    json_io::field<&TextProps::max_lines>("max_lines", json_io::Optional),
    json_io::field<&TextProps::paragraph>("paragraph", json_io::Optional),
    json_io::field<&TextProps::lists>("lists", json_io::Optional),
    json_io::field<&TextProps::direction>("direction", json_io::Optional),
    json_io::field<&TextProps::auto_rename>("auto_rename", json_io::Optional),
    json_io::field<&TextProps::decoration_skip_ink>("decoration_skip_ink", json_io::Optional),
    json_io::field<&TextProps::text_wrap>("text_wrap", json_io::Optional),
};

}  // namespace

// The members both writers put out, in declaration order; both
// writers share it so their omissions cannot drift apart.
template <class Sink>
void members(Sink& s, const TextProps& v) {
  s.member("content", v.content);
  s.member("style", v.style);
  if (!v.runs.empty()) s.member("runs", v.runs);
  s.member("auto_resize", v.auto_resize);
  if (v.max_lines) s.member("max_lines", *v.max_lines);
  if (!is_default_paragraph(v.paragraph)) s.member("paragraph", v.paragraph);
  if (!v.lists.empty()) s.member("lists", v.lists);
  if (v.direction != textmodel::TextDirection::Auto) s.member("direction", v.direction);
  if (!v.auto_rename) s.member("auto_rename", v.auto_rename);
  if (!v.decoration_skip_ink) s.member("decoration_skip_ink", v.decoration_skip_ink);
  if (v.text_wrap != TextWrap::Auto) s.member("text_wrap", v.text_wrap);
}

void read_into(const Value& v, TextWrap& out) {
  out = json_io::read_enum<TextWrap>(v, kTextWrapNames);
}

void read_into(const Value& v, TextProps& out) {
  json_io::read_struct(v, "TextProps", kTextPropsFields, out);
}

void write_text(json_io::TextWriter& w, TextWrap v) {
  w.string(kTextWrapNames[static_cast<int>(v)]);
}

void write_text(json_io::TextWriter& w, const TextProps& v) {
  json_io::write_record(w, v);
}

Value to_tree(TextWrap v) {
  return Value(kTextWrapNames[static_cast<int>(v)]);
}

Value to_tree(const TextProps& v) {
  return json_io::record_tree(v);
}

}  // namespace quadrel_doc::node
