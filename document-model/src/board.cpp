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

template <class E, std::size_t N>
E read_enum(const Value& v, const std::string_view (&names)[N]) {
  return static_cast<E>(json_io::read_unit_enum(v, names));
}

}  // namespace

void read_into(const Value& v, ShapeKind& out) {
  out = read_enum<ShapeKind>(v, kShapeKindNames);
}
void read_into(const Value& v, ConnectorLine& out) {
  out = read_enum<ConnectorLine>(v, kConnectorLineNames);
}
void read_into(const Value& v, ConnectorCap& out) {
  out = read_enum<ConnectorCap>(v, kConnectorCapNames);
}
void read_into(const Value& v, Magnet& out) {
  out = read_enum<Magnet>(v, kMagnetNames);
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
  w.begin_object();
  json_io::write_member(w, "color", v.color);
  json_io::write_member(w, "author", v.author);
  json_io::write_member(w, "text", v.text);
  json_io::write_member(w, "show_author", v.show_author);
  w.end_object();
}

void write_text(TextWriter& w, const ShapeWithTextProps& v) {
  w.begin_object();
  json_io::write_member(w, "shape", v.shape);
  json_io::write_member(w, "text", v.text);
  w.end_object();
}

void write_text(TextWriter& w, const ConnectorEnd& v) {
  w.begin_object();
  json_io::write_member(w, "node", v.node);
  json_io::write_member(w, "magnet", v.magnet);
  json_io::write_member(w, "point", v.point);
  w.end_object();
}

void write_text(TextWriter& w, const ConnectorProps& v) {
  w.begin_object();
  json_io::write_member(w, "start", v.start);
  json_io::write_member(w, "end", v.end);
  json_io::write_member(w, "line", v.line);
  json_io::write_member(w, "start_cap", v.start_cap);
  json_io::write_member(w, "end_cap", v.end_cap);
  json_io::write_member(w, "label", v.label);
  w.end_object();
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
  Value o = Value::object();
  o["color"] = to_tree(v.color);
  o["author"] = to_tree(v.author);
  o["text"] = to_tree(v.text);
  o["show_author"] = v.show_author;
  return o;
}

Value to_tree(const ShapeWithTextProps& v) {
  return Value::object({{"shape", to_tree(v.shape)}, {"text", to_tree(v.text)}});
}

Value to_tree(const ConnectorEnd& v) {
  Value o = Value::object();
  o["node"] = to_tree(v.node);
  o["magnet"] = to_tree(v.magnet);
  o["point"] = to_tree(v.point);
  return o;
}

Value to_tree(const ConnectorProps& v) {
  Value o = Value::object();
  o["start"] = to_tree(v.start);
  o["end"] = to_tree(v.end);
  o["line"] = to_tree(v.line);
  o["start_cap"] = to_tree(v.start_cap);
  o["end_cap"] = to_tree(v.end_cap);
  o["label"] = to_tree(v.label);
  return o;
}

}  // namespace quadrel_doc::board
