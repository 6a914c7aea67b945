#include "quadrel_doc/node_component.hpp"

#include "quadrel_doc/json_io.hpp"

namespace quadrel_doc::node {

using json_io::Value;

JsonValue::JsonValue() : v_(std::make_unique<Value>()) {}
JsonValue::JsonValue(const Value& v) : v_(std::make_unique<Value>(v)) {}
JsonValue::JsonValue(const JsonValue& o) : v_(std::make_unique<Value>(*o.v_)) {}
JsonValue::JsonValue(JsonValue&& o) noexcept : v_(std::make_unique<Value>()) {
  v_.swap(o.v_);
}
JsonValue& JsonValue::operator=(const JsonValue& o) {
  *v_ = *o.v_;
  return *this;
}
JsonValue& JsonValue::operator=(JsonValue&& o) noexcept {
  v_.swap(o.v_);
  return *this;
}
JsonValue::~JsonValue() = default;

bool operator==(const JsonValue& l, const JsonValue& r) {
  return *l.v_ == *r.v_;
}

bool ComponentLink::is_empty() const {
  return *this == ComponentLink{};
}

void read_into(const Value&, OverrideField&) {
  json_io::fail("not yet readable");
}
void read_into(const Value&, PropKind&) {
  json_io::fail("not yet readable");
}
void read_into(const Value&, PropValue&) {
  json_io::fail("not yet readable");
}
void read_into(const Value&, ComponentPropDef&) {
  json_io::fail("not yet readable");
}
void read_into(const Value& v, JsonValue& out) {
  out = JsonValue(v);
}
void read_into(const Value&, SlotPropConfig&) {
  json_io::fail("not yet readable");
}
void read_into(const Value&, ComponentLink&) {
  json_io::fail("not yet readable");
}
void write_text(json_io::TextWriter& w, OverrideField) {
  w.null();
}
void write_text(json_io::TextWriter& w, const PropKind&) {
  w.null();
}
void write_text(json_io::TextWriter& w, const PropValue&) {
  w.null();
}
void write_text(json_io::TextWriter& w, const ComponentPropDef&) {
  w.null();
}
void write_text(json_io::TextWriter& w, const JsonValue& v) {
  w.raw(v.get().dump());
}
void write_text(json_io::TextWriter& w, const SlotPropConfig&) {
  w.null();
}
void write_text(json_io::TextWriter& w, const ComponentLink&) {
  w.raw("{}");
}
Value to_tree(OverrideField) {
  return nullptr;
}
Value to_tree(const PropKind&) {
  return nullptr;
}
Value to_tree(const PropValue&) {
  return nullptr;
}
Value to_tree(const ComponentPropDef&) {
  return nullptr;
}
Value to_tree(const JsonValue& v) {
  return v.get();
}
Value to_tree(const SlotPropConfig&) {
  return nullptr;
}
Value to_tree(const ComponentLink&) {
  return Value::object();
}

}  // namespace quadrel_doc::node
