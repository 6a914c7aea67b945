#include "quadrel_doc/board.hpp"

#include "quadrel_doc/json_io.hpp"

namespace quadrel_doc::board {

using json_io::read_into;
using json_io::TextWriter;
using json_io::to_tree;
using json_io::Value;
using json_io::write_text;

namespace {

constexpr std::string_view kShapeKindNames[] = {
    "Square",       "RoundedRect",   "Ellipse", "Diamond", "Triangle",
    "TriangleDown", "Parallelogram", "Star",    "Hexagon", "Pentagon"};
constexpr std::string_view kConnectorLineNames[] = {"Elbowed", "Straight", "Curved"};
constexpr std::string_view kConnectorCapNames[] = {"None", "Arrow", "Triangle", "Circle",
                                                   "Diamond"};
constexpr std::string_view kMagnetNames[] = {"Auto", "Top", "Right", "Bottom", "Left", "Center"};

constexpr json_io::Field<StickyProps> kStickyFields[] = {
    json_io::field<&StickyProps::color>("color"),
    json_io::field<&StickyProps::author>("author", json_io::Optional),
    json_io::field<&StickyProps::text>("text"),
    json_io::field<&StickyProps::show_author>("show_author"),
};
constexpr json_io::Field<ShapeWithTextProps> kShapeWithTextFields[] = {
    json_io::field<&ShapeWithTextProps::shape>("shape"),
    json_io::field<&ShapeWithTextProps::text>("text"),
};
constexpr json_io::Field<ConnectorEnd> kConnectorEndFields[] = {
    json_io::field<&ConnectorEnd::node>("node", json_io::Optional),
    json_io::field<&ConnectorEnd::magnet>("magnet"),
    json_io::field<&ConnectorEnd::point>("point"),
};
constexpr json_io::Field<ConnectorProps> kConnectorFields[] = {
    json_io::field<&ConnectorProps::start>("start"),
    json_io::field<&ConnectorProps::end>("end"),
    json_io::field<&ConnectorProps::line>("line"),
    json_io::field<&ConnectorProps::start_cap>("start_cap"),
    json_io::field<&ConnectorProps::end_cap>("end_cap"),
    json_io::field<&ConnectorProps::label>("label", json_io::Optional),
};

}  // namespace

void read_into(const Value& v, ShapeKind& out) {
  out = json_io::read_enum<ShapeKind>(v, kShapeKindNames);
}
void read_into(const Value& v, ConnectorLine& out) {
  out = json_io::read_enum<ConnectorLine>(v, kConnectorLineNames);
}
void read_into(const Value& v, ConnectorCap& out) {
  out = json_io::read_enum<ConnectorCap>(v, kConnectorCapNames);
}
void read_into(const Value& v, Magnet& out) {
  out = json_io::read_enum<Magnet>(v, kMagnetNames);
}
void read_into(const Value& v, StickyProps& out) {
  json_io::read_struct(v, "StickyProps", kStickyFields, out);
}
void read_into(const Value& v, ShapeWithTextProps& out) {
  json_io::read_struct(v, "ShapeWithTextProps", kShapeWithTextFields, out);
}
void read_into(const Value& v, ConnectorEnd& out) {
  json_io::read_struct(v, "ConnectorEnd", kConnectorEndFields, out);
}
void read_into(const Value& v, ConnectorProps& out) {
  json_io::read_struct(v, "ConnectorProps", kConnectorFields, out);
}

// Each record's members, in the order both writers give them.
template <class Sink>
void members(Sink& s, const StickyProps& v) {
  s.member("color", v.color);
  s.member("author", v.author);
  s.member("text", v.text);
  s.member("show_author", v.show_author);
}

template <class Sink>
void members(Sink& s, const ShapeWithTextProps& v) {
  s.member("shape", v.shape);
  s.member("text", v.text);
}

template <class Sink>
void members(Sink& s, const ConnectorEnd& v) {
  s.member("node", v.node);
  s.member("magnet", v.magnet);
  s.member("point", v.point);
}

template <class Sink>
void members(Sink& s, const ConnectorProps& v) {
  s.member("start", v.start);
  s.member("end", v.end);
  s.member("line", v.line);
  s.member("start_cap", v.start_cap);
  s.member("end_cap", v.end_cap);
  s.member("label", v.label);
}

void write_text(TextWriter& w, ShapeKind v) {
  w.string(kShapeKindNames[static_cast<int>(v)]);
}
void write_text(TextWriter& w, ConnectorLine v) {
  w.string(kConnectorLineNames[static_cast<int>(v)]);
}
void write_text(TextWriter& w, ConnectorCap v) {
  w.string(kConnectorCapNames[static_cast<int>(v)]);
}
void write_text(TextWriter& w, Magnet v) {
  w.string(kMagnetNames[static_cast<int>(v)]);
}

void write_text(TextWriter& w, const StickyProps& v) {
  json_io::write_record(w, v);
}

void write_text(TextWriter& w, const ShapeWithTextProps& v) {
  json_io::write_record(w, v);
}

void write_text(TextWriter& w, const ConnectorEnd& v) {
  json_io::write_record(w, v);
}

void write_text(TextWriter& w, const ConnectorProps& v) {
  json_io::write_record(w, v);
}

Value to_tree(ShapeKind v) {
  return Value(kShapeKindNames[static_cast<int>(v)]);
}
Value to_tree(ConnectorLine v) {
  return Value(kConnectorLineNames[static_cast<int>(v)]);
}
Value to_tree(ConnectorCap v) {
  return Value(kConnectorCapNames[static_cast<int>(v)]);
}
Value to_tree(Magnet v) {
  return Value(kMagnetNames[static_cast<int>(v)]);
}

Value to_tree(const StickyProps& v) {
  return json_io::record_tree(v);
}

Value to_tree(const ShapeWithTextProps& v) {
  return json_io::record_tree(v);
}

Value to_tree(const ConnectorEnd& v) {
  return json_io::record_tree(v);
}

Value to_tree(const ConnectorProps& v) {
  return json_io::record_tree(v);
}

}  // namespace quadrel_doc::board
