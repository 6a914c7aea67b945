#include "quadrel_doc/node.hpp"

#include <iterator>
#include <utility>

#include "quadrel_doc/json_io.hpp"

namespace quadrel_doc::node {

using json_io::Value;

namespace {

// In the order of NodeKind::Tag.
constexpr std::string_view kDefaultNames[] = {
    "Page",     "Frame",       "Group",     "Section", "Rectangle", "Ellipse",   "Line",
    "Polygon",  "Star",        "Vector",    "Text",    "Union",     "Component", "Component set",
    "Instance", "Sticky note", "Connector", "Shape",   "Stamp",     "Layer",
};
static_assert(std::size(kDefaultNames) == std::variant_size_v<NodeKind::Data>);

constexpr json_io::Field<Node> kNodeFields[] = {
    json_io::field<&Node::id>("id"),
    json_io::field<&Node::source_id>("source_id", json_io::Optional),
    json_io::field<&Node::name>("name"),
    json_io::field<&Node::kind>("kind"),
    json_io::field<&Node::parent>("parent", json_io::Optional),
    json_io::field<&Node::children>("children", json_io::Optional),
    json_io::field<&Node::visible>("visible", json_io::Optional),
    json_io::field<&Node::locked>("locked", json_io::Optional),
    json_io::field<&Node::opacity>("opacity", json_io::Optional),
    json_io::field<&Node::blend>("blend", json_io::Optional),
    json_io::field<&Node::transform>("transform"),
    json_io::field<&Node::size>("size"),
    json_io::field<&Node::fills>("fills", json_io::Optional),
    json_io::field<&Node::stroke>("stroke", json_io::Optional),
    json_io::field<&Node::effects>("effects", json_io::Optional),
    json_io::field<&Node::corner_radii>("corner_radii", json_io::Optional),
    json_io::field<&Node::corner_smoothing>("corner_smoothing", json_io::Optional),
    json_io::field<&Node::constraints>("constraints", json_io::Optional),
    json_io::field<&Node::layout_child>("layout_child", json_io::Optional),
    json_io::field<&Node::is_mask>("is_mask", json_io::Optional),
    json_io::field<&Node::style_refs>("style_refs", json_io::Optional),
    json_io::field<&Node::fill_geometry>("fill_geometry", json_io::Optional),
    json_io::field<&Node::stroke_geometry>("stroke_geometry", json_io::Optional),
    json_io::field<&Node::component>("component", json_io::Optional),
    json_io::field<&Node::prototype>("prototype", json_io::Optional),
    json_io::field<&Node::variables>("variables", json_io::Optional),
    json_io::field<&Node::export_settings>("export_settings", json_io::Optional),
    json_io::field<&Node::dev>("dev", json_io::Optional),
    json_io::field<&Node::slide>("slide", json_io::Optional),
    json_io::field<&Node::lock_aspect>("lock_aspect", json_io::Optional),
    json_io::field<&Node::hyperlink>("hyperlink", json_io::Optional),
    json_io::field<&Node::plugin_data>("plugin_data", json_io::Optional),
    json_io::field<&Node::detached_symbol_id>("detached_symbol_id", json_io::Optional),
    json_io::field<&Node::fig_metadata>("fig_metadata", json_io::Optional),
};

}  // namespace

// Writing access: a kind shared with a copy of the node is copied first (see boxed.hpp).
FrameProps* frame_props(Node& n) {
  if (auto* f = n.kind.get_if<NodeKind::Frame>()) return &f->props;
  if (auto* c = n.kind.get_if<NodeKind::Component>()) return &c->props;
  if (auto* s = n.kind.get_if<NodeKind::ComponentSet>()) return &s->props;
  if (auto* i = n.kind.get_if<NodeKind::Instance>()) return &i->frame;
  return nullptr;
}

const FrameProps* frame_props(const Node& n) {
  if (const auto* f = n.kind.get_if<NodeKind::Frame>()) return &f->props;
  if (const auto* c = n.kind.get_if<NodeKind::Component>()) return &c->props;
  if (const auto* s = n.kind.get_if<NodeKind::ComponentSet>()) return &s->props;
  if (const auto* i = n.kind.get_if<NodeKind::Instance>()) return &i->frame;
  return nullptr;
}

// The members both writers put out, in declaration order; both
// writers share it so their omissions cannot drift apart. Number tests are IEEE comparisons, so
// -0.0 counts as 0 and a NaN is written.
template <class Sink>
void members(Sink& s, const Node& n) {
  s.member("id", n.id);
  if (n.source_id) s.member("source_id", *n.source_id);
  s.member("name", n.name);
  s.member("kind", n.kind);
  if (n.parent) s.member("parent", *n.parent);
  if (!n.children.empty()) s.member("children", n.children);
  if (!n.visible) s.member("visible", n.visible);
  if (n.locked) s.member("locked", n.locked);
  if (n.opacity != 1.0f) s.member("opacity", n.opacity);
  if (n.blend != paint::BlendMode::PassThrough) s.member("blend", n.blend);
  s.member("transform", n.transform);
  s.member("size", n.size);
  if (!n.fills.empty()) s.member("fills", n.fills);
  if (!is_default_node_stroke(n.stroke)) s.member("stroke", n.stroke);
  if (!n.effects.empty()) s.member("effects", n.effects);
  if (n.corner_radii[0] != 0.0f || n.corner_radii[1] != 0.0f || n.corner_radii[2] != 0.0f ||
      n.corner_radii[3] != 0.0f) {
    s.member("corner_radii", n.corner_radii);
  }
  if (n.corner_smoothing != 0.0f) s.member("corner_smoothing", n.corner_smoothing);
  if (n.constraints != Constraints{}) s.member("constraints", n.constraints);
  if (!is_default_layout_child(*n.layout_child)) s.member("layout_child", *n.layout_child);
  if (n.is_mask) s.member("is_mask", n.is_mask);
  if (!n.style_refs.empty()) s.member("style_refs", n.style_refs);
  if (n.fill_geometry) s.member("fill_geometry", *n.fill_geometry);
  if (n.stroke_geometry) s.member("stroke_geometry", *n.stroke_geometry);
  if (!n.component->is_empty()) s.member("component", *n.component);
  if (!n.prototype->is_empty()) s.member("prototype", *n.prototype);
  if (!n.variables->is_empty()) s.member("variables", *n.variables);
  if (!n.export_settings.empty()) s.member("export_settings", n.export_settings);
  if (!n.dev->is_empty()) s.member("dev", *n.dev);
  if (n.slide) s.member("slide", *n.slide);
  if (n.lock_aspect) s.member("lock_aspect", n.lock_aspect);
  if (n.hyperlink) s.member("hyperlink", *n.hyperlink);
  if (!n.plugin_data.empty()) s.member("plugin_data", n.plugin_data);
  if (n.detached_symbol_id) s.member("detached_symbol_id", *n.detached_symbol_id);
  if (!n.fig_metadata.empty()) s.member("fig_metadata", n.fig_metadata);
}

Node Node::make(NodeId id, NodeKind kind) {
  Node n;
  n.id = id;
  n.name = std::string(kDefaultNames[kind.data.index()]);
  n.kind = std::move(kind);
  return n;
}

Node Node::frame(NodeId id, float x, float y, float width, float height) {
  Node n = make(id, NodeKind::Frame{});
  n.transform = geom::Affine::translate(x, y);
  n.size = {width, height};
  n.fills = {
      paint::Paint{paint::Solid{paint::Color{1, 1, 1, 1}}, 1, true, paint::BlendMode::Normal}};
  return n;
}

void read_into(const Value& v, Node& out) {
  json_io::read_struct(v, "Node", kNodeFields, out);
}

void write_text(json_io::TextWriter& w, const Node& v) {
  json_io::write_record(w, v);
}

Value to_tree(const Node& v) {
  return json_io::record_tree(v);
}

}  // namespace quadrel_doc::node
