#include "quadrel_doc/dev.hpp"

#include "quadrel_doc/json_io.hpp"

namespace quadrel_doc::dev {

using json_io::read_into;
using json_io::to_tree;
using json_io::Value;
using json_io::write_text;

bool DevInfo::is_empty() const {
  return !status && !status_updated && links.empty() && annotations.empty() && !fingerprint &&
         !snapshot_version && !snapshot;
}

namespace {
constexpr std::string_view kDevStatusNames[] = {"ReadyForDev", "Completed", "Changed"};

constexpr json_io::Field<DevLink> kDevLinkFields[] = {
    json_io::field<&DevLink::label>("label"),
    json_io::field<&DevLink::url>("url"),
};
constexpr json_io::Field<Annotation> kAnnotationFields[] = {
    json_io::field<&Annotation::text>("text"),
    json_io::field<&Annotation::properties>("properties"),
    json_io::field<&Annotation::category>("category", json_io::Optional),
};
constexpr json_io::Field<DevInfo> kDevInfoFields[] = {
    json_io::field<&DevInfo::status>("status", json_io::Optional),
    json_io::field<&DevInfo::status_updated>("status_updated", json_io::Optional),
    json_io::field<&DevInfo::links>("links"),
    json_io::field<&DevInfo::annotations>("annotations"),
    json_io::field<&DevInfo::fingerprint>("fingerprint", json_io::Optional),
    json_io::field<&DevInfo::snapshot_version>("snapshot_version", json_io::Optional),
    json_io::field<&DevInfo::snapshot>("snapshot", json_io::Optional),
};
}  // namespace

void read_into(const Value& v, DevStatus& out) {
  out = json_io::read_enum<DevStatus>(v, kDevStatusNames);
}
void read_into(const Value& v, DevLink& out) {
  json_io::read_struct(v, "DevLink", kDevLinkFields, out);
}
void read_into(const Value& v, Annotation& out) {
  json_io::read_struct(v, "Annotation", kAnnotationFields, out);
}
void read_into(const Value& v, DevInfo& out) {
  json_io::read_struct(v, "DevInfo", kDevInfoFields, out);
}

// Each record's members, in the order both writers give them.
template <class Sink>
void members(Sink& s, const DevLink& v) {
  s.member("label", v.label);
  s.member("url", v.url);
}

template <class Sink>
void members(Sink& s, const Annotation& v) {
  s.member("text", v.text);
  s.member("properties", v.properties);
  s.member("category", v.category);
}

template <class Sink>
void members(Sink& s, const DevInfo& v) {
  s.member("status", v.status);
  s.member("status_updated", v.status_updated);
  s.member("links", v.links);
  s.member("annotations", v.annotations);
  if (v.fingerprint) s.member("fingerprint", *v.fingerprint);
  if (v.snapshot_version) s.member("snapshot_version", *v.snapshot_version);
  if (v.snapshot) s.member("snapshot", *v.snapshot);
}

void write_text(json_io::TextWriter& w, DevStatus v) {
  w.string(kDevStatusNames[static_cast<int>(v)]);
}

void write_text(json_io::TextWriter& w, const DevLink& v) {
  json_io::write_record(w, v);
}

void write_text(json_io::TextWriter& w, const Annotation& v) {
  json_io::write_record(w, v);
}

void write_text(json_io::TextWriter& w, const DevInfo& v) {
  json_io::write_record(w, v);
}

Value to_tree(DevStatus v) {
  return Value(kDevStatusNames[static_cast<int>(v)]);
}

Value to_tree(const DevLink& v) {
  return json_io::record_tree(v);
}

Value to_tree(const Annotation& v) {
  return json_io::record_tree(v);
}

Value to_tree(const DevInfo& v) {
  return json_io::record_tree(v);
}

}  // namespace quadrel_doc::dev
