// Records of whiteboard-style nodes: a sticky note, a shape that carries text, and a connector
// whose ends may be attached to other nodes. The node record holds them as the payloads of its
// kinds `Sticky`, `ShapeWithText` and `Connector`; they are read, written, copied and compared.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "quadrel_doc/geom.hpp"
#include "quadrel_doc/node_id.hpp"
#include "quadrel_doc/paint.hpp"
#include "quadrel_doc/text_props.hpp"

namespace quadrel_doc::json_io {
class TextWriter;
}

namespace quadrel_doc::board {

enum class ShapeKind {
  Square,
  RoundedRect,
  Ellipse,
  Diamond,
  Triangle,
  TriangleDown,
  Parallelogram,
  Star,
  Hexagon,
  Pentagon
};
enum class ConnectorLine { Elbowed, Straight, Curved };
enum class ConnectorCap { None, Arrow, Triangle, Circle, Diamond };
enum class Magnet { Auto, Top, Right, Bottom, Left, Center };

struct StickyProps {
  paint::Color color;
  std::optional<std::string> author;
  node::TextProps text;
  bool show_author = false;
  friend bool operator==(const StickyProps&, const StickyProps&) = default;
};

struct ShapeWithTextProps {
  ShapeKind shape = ShapeKind::Square;
  node::TextProps text;
  friend bool operator==(const ShapeWithTextProps&, const ShapeWithTextProps&) = default;
};

// One end of a connector; without a node it is a free end at `point`.
struct ConnectorEnd {
  std::optional<NodeId> node;
  Magnet magnet = Magnet::Auto;
  geom::Vec2 point;
  friend bool operator==(const ConnectorEnd&, const ConnectorEnd&) = default;
};

struct ConnectorProps {
  ConnectorEnd start;
  ConnectorEnd end;
  ConnectorLine line = ConnectorLine::Elbowed;
  ConnectorCap start_cap = ConnectorCap::None;
  ConnectorCap end_cap = ConnectorCap::None;
  std::optional<node::TextProps> label;
  friend bool operator==(const ConnectorProps&, const ConnectorProps&) = default;
};

// JSON (conventions in json_io.hpp). Every key is always written, absent values as null.
void read_into(const nlohmann::json& v, ShapeKind& out);
void read_into(const nlohmann::json& v, ConnectorLine& out);
void read_into(const nlohmann::json& v, ConnectorCap& out);
void read_into(const nlohmann::json& v, Magnet& out);
void read_into(const nlohmann::json& v, StickyProps& out);
void read_into(const nlohmann::json& v, ShapeWithTextProps& out);
void read_into(const nlohmann::json& v, ConnectorEnd& out);
void read_into(const nlohmann::json& v, ConnectorProps& out);
void write_text(json_io::TextWriter& w, ShapeKind v);
void write_text(json_io::TextWriter& w, ConnectorLine v);
void write_text(json_io::TextWriter& w, ConnectorCap v);
void write_text(json_io::TextWriter& w, Magnet v);
void write_text(json_io::TextWriter& w, const StickyProps& v);
void write_text(json_io::TextWriter& w, const ShapeWithTextProps& v);
void write_text(json_io::TextWriter& w, const ConnectorEnd& v);
void write_text(json_io::TextWriter& w, const ConnectorProps& v);
nlohmann::json to_tree(ShapeKind v);
nlohmann::json to_tree(ConnectorLine v);
nlohmann::json to_tree(ConnectorCap v);
nlohmann::json to_tree(Magnet v);
nlohmann::json to_tree(const StickyProps& v);
nlohmann::json to_tree(const ShapeWithTextProps& v);
nlohmann::json to_tree(const ConnectorEnd& v);
nlohmann::json to_tree(const ConnectorProps& v);

}  // namespace quadrel_doc::board
