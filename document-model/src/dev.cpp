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
  out = static_cast<DevStatus>(json_io::read_unit_enum(v, kDevStatusNames));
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

void write_text(json_io::TextWriter& w, DevStatus v) {
  w.string(kDevStatusNames[static_cast<int>(v)]);
}

void write_text(json_io::TextWriter& w, const DevLink& v) {
  w.begin_object();
  json_io::write_member(w, "label", v.label);
  json_io::write_member(w, "url", v.url);
  w.end_object();
}

void write_text(json_io::TextWriter& w, const Annotation& v) {
  w.begin_object();
  json_io::write_member(w, "text", v.text);
  json_io::write_member(w, "properties", v.properties);
  json_io::write_member(w, "category", v.category);
  w.end_object();
}

void write_text(json_io::TextWriter& w, const DevInfo& v) {
  w.begin_object();
  json_io::write_member(w, "status", v.status);
  json_io::write_member(w, "status_updated", v.status_updated);
  json_io::write_member(w, "links", v.links);
  json_io::write_member(w, "annotations", v.annotations);
  if (v.fingerprint) json_io::write_member(w, "fingerprint", *v.fingerprint);
  if (v.snapshot_version) json_io::write_member(w, "snapshot_version", *v.snapshot_version);
  if (v.snapshot) json_io::write_member(w, "snapshot", *v.snapshot);
  w.end_object();
}

Value to_tree(DevStatus v) {
  return Value(kDevStatusNames[static_cast<int>(v)]);
}

Value to_tree(const DevLink& v) {
  Value o = Value::object();
  o["label"] = to_tree(v.label);
  o["url"] = to_tree(v.url);
  return o;
}

Value to_tree(const Annotation& v) {
  Value o = Value::object();
  o["text"] = to_tree(v.text);
  o["properties"] = to_tree(v.properties);
  o["category"] = to_tree(v.category);
  return o;
}

Value to_tree(const DevInfo& v) {
  Value o = Value::object();
  o["status"] = to_tree(v.status);
  o["status_updated"] = to_tree(v.status_updated);
  o["links"] = to_tree(v.links);
  o["annotations"] = to_tree(v.annotations);
  if (v.fingerprint) o["fingerprint"] = to_tree(*v.fingerprint);
  if (v.snapshot_version) o["snapshot_version"] = to_tree(*v.snapshot_version);
  if (v.snapshot) o["snapshot"] = to_tree(*v.snapshot);
  return o;
}

}  // namespace quadrel_doc::dev
