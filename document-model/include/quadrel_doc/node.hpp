// The node record of a design document (Node) and what only some nodes have: the node kind with
// each kind's own data (NodeKind), frame properties (FrameProps), the arc of an ellipse, the
// operation of a boolean group and slide notes. The document store holds, copies, compares, reads
// and writes nodes; the board session, board conversion and layout code build and edit them.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quadrel_doc/board.hpp"
#include "quadrel_doc/boxed.hpp"
#include "quadrel_doc/dev.hpp"
#include "quadrel_doc/geom.hpp"
#include "quadrel_doc/node_component.hpp"
#include "quadrel_doc/node_id.hpp"
#include "quadrel_doc/node_layout.hpp"
#include "quadrel_doc/paint.hpp"
#include "quadrel_doc/prototype.hpp"
#include "quadrel_doc/settings.hpp"
#include "quadrel_doc/string_map.hpp"
#include "quadrel_doc/text_props.hpp"
#include "quadrel_doc/variables.hpp"
#include "quadrel_doc/vector.hpp"

namespace quadrel_doc::json_io {
class TextWriter;
}

namespace quadrel_doc::node {

// What a frame-like node (frame, component, component set, instance) has beyond other nodes.
struct FrameProps {
  bool clips_content = false;
  std::optional<AutoLayout> auto_layout;
  std::vector<paint::LayoutGrid> grids;
  friend bool operator==(const FrameProps&, const FrameProps&) = default;
};

// Angles in radians. The default is the whole ellipse, the one the board conversion treats as
// having no arc.
struct ArcData {
  float start = 0;
  float end = 6.2831855f;
  float inner_radius = 0;
  friend bool operator==(const ArcData&, const ArcData&) = default;
};

enum class BooleanOp { Union, Subtract, Intersect, Exclude };

struct SlideProps {
  std::string notes;
  friend bool operator==(const SlideProps&, const SlideProps&) = default;
};

// The data of each node kind, one struct per variant of NodeKind (also reachable as
// NodeKind::Page and so on).
namespace kinds {
struct Page {
  paint::Color background;
  friend bool operator==(const Page&, const Page&) = default;
};
struct Frame {
  FrameProps props;
  friend bool operator==(const Frame&, const Frame&) = default;
};
struct Group {
  friend bool operator==(const Group&, const Group&) = default;
};
struct Section {
  friend bool operator==(const Section&, const Section&) = default;
};
struct Rectangle {
  friend bool operator==(const Rectangle&, const Rectangle&) = default;
};
struct Ellipse {
  ArcData arc;
  friend bool operator==(const Ellipse&, const Ellipse&) = default;
};
struct Line {
  friend bool operator==(const Line&, const Line&) = default;
};
struct Polygon {
  std::uint32_t count = 0;
  friend bool operator==(const Polygon&, const Polygon&) = default;
};
struct Star {
  std::uint32_t count = 0;
  float inner_ratio = 0;
  friend bool operator==(const Star&, const Star&) = default;
};
struct Vector {
  std::vector<geom::Path> paths;
  std::optional<vector::VectorNetwork> network;
  friend bool operator==(const Vector&, const Vector&) = default;
};
struct Text {
  TextProps props;
  friend bool operator==(const Text&, const Text&) = default;
};
struct BooleanOp {
  node::BooleanOp op = node::BooleanOp::Union;
  friend bool operator==(const BooleanOp&, const BooleanOp&) = default;
};
struct Component {
  FrameProps props;
  friend bool operator==(const Component&, const Component&) = default;
};
struct ComponentSet {
  FrameProps props;
  friend bool operator==(const ComponentSet&, const ComponentSet&) = default;
};
struct Instance {
  FrameProps frame;
  std::optional<NodeId> component;
  std::optional<std::string> component_key;
  friend bool operator==(const Instance&, const Instance&) = default;
};
struct Sticky {
  board::StickyProps props;
  friend bool operator==(const Sticky&, const Sticky&) = default;
};
struct Connector {
  board::ConnectorProps props;
  friend bool operator==(const Connector&, const Connector&) = default;
};
struct ShapeWithText {
  board::ShapeWithTextProps props;
  friend bool operator==(const ShapeWithText&, const ShapeWithText&) = default;
};
struct Stamp {
  std::string kind;
  friend bool operator==(const Stamp&, const Stamp&) = default;
};
// A kind that has no variant of its own, kept by name.
struct Unknown {
  std::string type_name;
  friend bool operator==(const Unknown&, const Unknown&) = default;
};
}  // namespace kinds

// Kinds whose data is large (any text or list) are kept out of line in the variant, so that a
// shape pays only for the small kinds' room; `get_if`, `is` and the constructor take the kind itself either way.
template <class K>
struct KindStorage {
  using type = K;
};
template <>
struct KindStorage<kinds::Frame> {
  using type = Boxed<kinds::Frame>;
};
template <>
struct KindStorage<kinds::Vector> {
  using type = Boxed<kinds::Vector>;
};
template <>
struct KindStorage<kinds::Text> {
  using type = Boxed<kinds::Text>;
};
template <>
struct KindStorage<kinds::Component> {
  using type = Boxed<kinds::Component>;
};
template <>
struct KindStorage<kinds::ComponentSet> {
  using type = Boxed<kinds::ComponentSet>;
};
template <>
struct KindStorage<kinds::Instance> {
  using type = Boxed<kinds::Instance>;
};
template <>
struct KindStorage<kinds::Sticky> {
  using type = Boxed<kinds::Sticky>;
};
template <>
struct KindStorage<kinds::Connector> {
  using type = Boxed<kinds::Connector>;
};
template <>
struct KindStorage<kinds::ShapeWithText> {
  using type = Boxed<kinds::ShapeWithText>;
};
template <>
struct KindStorage<kinds::Stamp> {
  using type = Boxed<kinds::Stamp>;
};
template <>
struct KindStorage<kinds::Unknown> {
  using type = Boxed<kinds::Unknown>;
};
template <class K>
using kind_storage_t = typename KindStorage<K>::type;

// The kind a variant alternative holds: the boxed value's type or the alternative itself.
template <class S>
struct KindOfStorage {
  using type = S;
};
template <class K>
struct KindOfStorage<Boxed<K>> {
  using type = K;
};

// What a node is, with the kind's own data. Alternatives are in declared order, so `tag()` and
// the variant index agree.
struct NodeKind {
  using Page = kinds::Page;
  using Frame = kinds::Frame;
  using Group = kinds::Group;
  using Section = kinds::Section;
  using Rectangle = kinds::Rectangle;
  using Ellipse = kinds::Ellipse;
  using Line = kinds::Line;
  using Polygon = kinds::Polygon;
  using Star = kinds::Star;
  using Vector = kinds::Vector;
  using Text = kinds::Text;
  using BooleanOp = kinds::BooleanOp;
  using Component = kinds::Component;
  using ComponentSet = kinds::ComponentSet;
  using Instance = kinds::Instance;
  using Sticky = kinds::Sticky;
  using Connector = kinds::Connector;
  using ShapeWithText = kinds::ShapeWithText;
  using Stamp = kinds::Stamp;
  using Unknown = kinds::Unknown;

  enum class Tag {
    Page,
    Frame,
    Group,
    Section,
    Rectangle,
    Ellipse,
    Line,
    Polygon,
    Star,
    Vector,
    Text,
    BooleanOp,
    Component,
    ComponentSet,
    Instance,
    Sticky,
    Connector,
    ShapeWithText,
    Stamp,
    Unknown,
  };

  // Large kinds are held as Boxed<kind>: visit with `kind_data` to reach the kind itself.
  using Data = std::variant<Page, Boxed<Frame>, Group, Section, Rectangle, Ellipse, Line, Polygon,
                            Star, Boxed<Vector>, Boxed<Text>, BooleanOp, Boxed<Component>,
                            Boxed<ComponentSet>, Boxed<Instance>, Boxed<Sticky>, Boxed<Connector>,
                            Boxed<ShapeWithText>, Boxed<Stamp>, Boxed<Unknown>>;

  Data data;

  NodeKind() = default;
  template <class K>
  requires std::is_constructible_v<Data, kind_storage_t<std::decay_t<K>>&&> &&
      (!std::is_same_v<std::decay_t<K>, NodeKind>)NodeKind(K&& k)
      : data(std::in_place_type<kind_storage_t<std::decay_t<K>>>,
             std::forward<K>(k)) {}  // NOLINT: a kind's data is a NodeKind

  Tag tag() const { return static_cast<Tag>(data.index()); }
  template <class K>
  bool is() const {
    return std::holds_alternative<kind_storage_t<K>>(data);
  }
  template <class K>
  K* get_if() {
    auto* stored = std::get_if<kind_storage_t<K>>(&data);
    if constexpr (std::is_same_v<kind_storage_t<K>, K>) return stored;
    else return stored ? &**stored : nullptr;
  }
  template <class K>
  const K* get_if() const {
    const auto* stored = std::get_if<kind_storage_t<K>>(&data);
    if constexpr (std::is_same_v<kind_storage_t<K>, K>) return stored;
    else return stored ? &**stored : nullptr;
  }

  friend bool operator==(const NodeKind&, const NodeKind&) = default;
};

// The kind itself of a variant alternative of NodeKind::Data, for visitors.
template <class S>
const typename KindOfStorage<S>::type& kind_data(const S& stored) {
  if constexpr (std::is_same_v<typename KindOfStorage<S>::type, S>) return stored;
  else return *stored;
}

// One node of a design document. Members are in the order of the JSON form but for two flags.
// Groups that a plain shape leaves empty, and lists, are boxed out of line (see boxed.hpp): a
// copy shares them until it writes them.
struct Node {
  NodeId id;
  std::optional<std::string> source_id;
  std::string name;
  NodeKind kind;
  std::optional<NodeId> parent;
  CowVector<NodeId> children;
  bool visible = true;
  bool locked = false;
  float opacity = 1;
  paint::BlendMode blend = paint::BlendMode::PassThrough;
  // Here rather than in JSON order: beside the other small fields they take no padding.
  bool is_mask = false;
  bool lock_aspect = false;
  geom::Affine transform;
  geom::Vec2 size;
  CowVector<paint::Paint> fills;
  paint::Stroke stroke;
  CowVector<paint::Effect> effects;
  std::array<float, 4> corner_radii{};
  float corner_smoothing = 0;
  Constraints constraints;
  Boxed<LayoutChild> layout_child;
  StringMap style_refs;
  BoxedOptional<std::vector<geom::Path>> fill_geometry;
  BoxedOptional<std::vector<geom::Path>> stroke_geometry;
  Boxed<ComponentLink> component;
  Boxed<quadrel_doc::prototype::PrototypeProps> prototype;
  Boxed<quadrel_doc::variables::NodeVariables> variables;
  CowVector<settings::ExportPreset> export_settings;
  Boxed<quadrel_doc::dev::DevInfo> dev;
  BoxedOptional<SlideProps> slide;
  BoxedOptional<std::string> hyperlink;
  StringMap plugin_data;
  BoxedOptional<std::string> detached_symbol_id;
  StringMap fig_metadata;

  // A fresh node of that kind, named after it ("Rectangle", "Component set", "Layer", ...).
  static Node make(NodeId id, NodeKind kind);
  // A frame placed at (x, y) with that size and one opaque white solid fill; used to wrap a
  // selection, whose bounding box gives the rectangle.
  static Node frame(NodeId id, float x, float y, float width, float height);

  friend bool operator==(const Node&, const Node&) = default;
};

// The frame properties of a frame-like node (Frame, Component, ComponentSet, Instance); null for
// every other kind.
FrameProps* frame_props(Node& n);
const FrameProps* frame_props(const Node& n);

// JSON (conventions in json_io.hpp).
void read_into(const nlohmann::json& v, FrameProps& out);
void read_into(const nlohmann::json& v, ArcData& out);
void read_into(const nlohmann::json& v, BooleanOp& out);
void read_into(const nlohmann::json& v, SlideProps& out);
void read_into(const nlohmann::json& v, NodeKind& out);
void read_into(const nlohmann::json& v, Node& out);
void write_text(json_io::TextWriter& w, const FrameProps& v);
void write_text(json_io::TextWriter& w, const ArcData& v);
void write_text(json_io::TextWriter& w, BooleanOp v);
void write_text(json_io::TextWriter& w, const SlideProps& v);
void write_text(json_io::TextWriter& w, const NodeKind& v);
void write_text(json_io::TextWriter& w, const Node& v);
nlohmann::json to_tree(const FrameProps& v);
nlohmann::json to_tree(const ArcData& v);
nlohmann::json to_tree(BooleanOp v);
nlohmann::json to_tree(const SlideProps& v);
nlohmann::json to_tree(const NodeKind& v);
nlohmann::json to_tree(const Node& v);

}  // namespace quadrel_doc::node
