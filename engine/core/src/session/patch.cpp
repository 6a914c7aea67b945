// Element patches: element records written back into the nodes that already stand for them,
// without any change of structure. Every record is checked before the first write, so a record
// that needs a structural edit fails the whole patch with the document untouched.
#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "session/roles.hpp"
#include "zefra_core/layout/layout.hpp"
#include "zefra_core/layout/rules.hpp"
#include "zefra_core/session.hpp"
#include "zefra_core/session/styles.hpp"
#include "zefra_core/zefra/board_json.hpp"
#include "zefra_core/zefra/element.hpp"
#include "zefra_core/zefra/geometry.hpp"
#include "zefra_core/zefra/paint.hpp"

namespace zefra_core::session {

namespace qd = quadrel_doc;
namespace zf = zefra_core::zefra;
using qd::geom::Affine;
using qd::node::Node;
using qd::node::NodeKind;

namespace text_styles {

// Whether a text still matches its shared style. Fills, alignments and variation axes are left
// to the text, so they are not compared.
bool holds(const qd::paint::TextStyle& text, const qd::paint::TextStyle& shared) {
  const auto near = [](float l, float r) { return std::fabs(l - r) < 0.001f; };
  using LH = qd::paint::LineHeight;
  const bool lines = text.line_height.kind == shared.line_height.kind &&
                     (text.line_height.kind == LH::Kind::Auto ||
                      near(text.line_height.value, shared.line_height.value));
  auto features = [](std::vector<std::pair<std::string, std::uint32_t>> list) {
    std::stable_sort(list.begin(), list.end());
    return list;
  };
  return text.font_family == shared.font_family && text.font_weight == shared.font_weight &&
         text.italic == shared.italic && near(text.font_size, shared.font_size) && lines &&
         near(text.letter_spacing, shared.letter_spacing) &&
         near(text.paragraph_spacing, shared.paragraph_spacing) && text.case_ == shared.case_ &&
         text.decoration == shared.decoration &&
         features(text.features) == features(shared.features);
}

}  // namespace text_styles

namespace {

// The record's "id", empty when it has none.
std::string id_of(const Json& record) {
  return zf::text_or(record, "id", "");
}

// The element node an id names. Group and layout-group nodes are in the index but are no
// elements: a record written over one would turn the container into a leaf element.
std::optional<NodeId> element_node(const Session& s, const std::string& id) {
  const std::optional<NodeId> found = s.node(id);
  if (!found) return std::nullopt;
  const Node* n = s.doc.get(*found);
  if (!n || n->kind.is<NodeKind::Page>() || has_role(*n, kGroup) || has_role(*n, kLayoutGroup)) {
    return std::nullopt;
  }
  return found;
}

// A container id of a record: only a text that names an element counts.
std::optional<std::string> named(const Session& s, const Json& record, std::string_view key) {
  std::optional<std::string> id = zf::text(record, key);
  if (id && !s.node(*id)) id.reset();
  return id;
}

// A box number beyond the stored range would become infinite or be clamped when the board is
// next read, so the element would drift on every round trip.
bool box_in_range(const Json& record) {
  for (const char* key : {"x", "y", "width", "height"}) {
    const Json* v = zf::member(record, key);
    if (v && v->is_number() && !zf::in_stored_range(v->get<double>())) return false;
  }
  return true;
}

std::optional<Structural> check(const Session& s, const Json& record) {
  if (!box_in_range(record)) return Structural{Structural::Kind::Range, id_of(record)};
  if (const std::optional<std::string> frame_of = zf::text(record, "layoutFrameOf")) {
    const std::optional<NodeId> container = s.node(*frame_of);
    if (!container) return Structural{Structural::Kind::Unknown, *frame_of};
    // The record is stored as the container's frame element, whose id is the container's
    // element id: another id would rename the element behind the index's back.
    const Node* c = s.doc.get(*container);
    const std::optional<std::string> held = c ? frame_element_id(*c) : std::nullopt;
    if (held && zf::text(record, "id") != held) return Structural{Structural::Kind::Moved, id_of(record)};
    return std::nullopt;
  }
  const std::string id = id_of(record);
  const std::optional<NodeId> node = element_node(s, id);
  if (!node) return Structural{Structural::Kind::Unknown, id};
  const Chain chain = chain_of(s, *node);
  const Structural moved{Structural::Kind::Moved, id};
  if (zf::id_list(record, "groupIds") != chain.group_ids) return moved;
  // Only a frame's children are board elements: a frame with children written as another kind
  // would drop them from the board, which only a structural edit may do.
  const Node* n = s.doc.get(*node);
  if (n->kind.is<NodeKind::Frame>() && !n->children.empty() &&
      zf::text_or(record, "kind", "image") != "frame") {
    return moved;
  }
  // A frame record may name another frame: frames are placed on the board, not inside frames.
  if (zf::text(record, "kind") == std::optional<std::string>("frame")) return std::nullopt;
  if (named(s, record, "frameId") != chain.frame_id) return moved;
  if (named(s, record, "autoLayoutGroupId") != chain.layout_group_id) return moved;
  return std::nullopt;
}

// The record's box as a world transform: rotated by its angle about the box centre.
Affine target_of(const Json& record) {
  return zf::world_affine(zf::number_or(record, "x", 0), zf::number_or(record, "y", 0),
                          zf::number_or(record, "width", 0), zf::number_or(record, "height", 0),
                          zf::number_or(record, "angle", 0));
}

// Within 0.001 in all six numbers; false for a NaN anywhere.
bool same_place(const Affine& l, const Affine& r) {
  const auto near = [](float a, float b) { return std::fabs(a - b) < 0.001f; };
  return near(l.a, r.a) && near(l.b, r.b) && near(l.c, r.c) && near(l.d, r.d) && near(l.tx, r.tx) &&
         near(l.ty, r.ty);
}

}  // namespace

PatchStep Session::prepare_patch(const Json& record) const {
  PatchStep step;
  step.failed = check(*this, record);
  if (step.failed || zf::text(record, "layoutFrameOf")) return step;
  const std::string id = id_of(record);
  step.node = *node(id);
  step.fresh.emplace(
      zf::element_node_with(step.node, record, id, zf::text_or(record, "kind", "image")));
  step.target = target_of(record);
  return step;
}

std::optional<Structural> Session::patch(const Json& records) {
  return patch(records, {});
}

std::optional<Structural> Session::patch(const Json& records, std::vector<PatchStep> prepared) {
  if (!records.is_array()) return std::nullopt;
  prepared.reserve(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (i == prepared.size()) prepared.push_back(prepare_patch(records[i]));
    if (prepared[i].failed) return prepared[i].failed;
  }

  std::vector<NodeId> parents;
  std::unordered_set<NodeId> parents_seen;
  std::vector<NodeId> patched;
  patched.reserve(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    const Json& record = records[i];
    if (!prepared[i].fresh) {
      const std::optional<std::string> frame_of = zf::text(record, "layoutFrameOf");
      if (const std::optional<NodeId> id = node(id_of(record))) patched.push_back(*id);
      const NodeId container = *node(*frame_of);
      Node* n = doc.get_mut(container);
      if (!n) continue;
      n->fills = zf::solid_fill(record);
      n->stroke = zf::stroke(record);
      n->corner_radii.fill(static_cast<float>(zf::number_or(record, "cornerRadius", 0)));
      n->size = {static_cast<float>(zf::number_or(record, "width", 0)),
                 static_cast<float>(zf::number_or(record, "height", 0))};
      n->plugin_data[std::string(kFrameElementKey)] =
          record.dump(-1, ' ', false, Json::error_handler_t::replace);
      set_world(container, target_of(record));
      continue;
    }

    const NodeId node_id = prepared[i].node;
    patched.push_back(node_id);
    Node fresh = std::move(*prepared[i].fresh);
    Node* n = doc.get_mut(node_id);
    // A vector record without its network only edits the element around it.
    if (!record.contains("vector") && n->kind.is<NodeKind::Vector>() &&
        zf::text(record, "kind") == std::optional<std::string>("vector")) {
      fresh.kind = std::move(n->kind);
    }
    fresh.parent = n->parent;
    fresh.children = std::move(n->children);
    fresh.transform = n->transform;
    *n = std::move(fresh);
    if (n->parent && parents_seen.insert(*n->parent).second) parents.push_back(*n->parent);

    if (const auto* text = n->kind.get_if<NodeKind::Text>()) {
      if (const auto link = n->style_refs.find("text"); link != n->style_refs.end()) {
        const auto style = doc.styles.find(link->second);
        const auto* shared = style == doc.styles.end()
                                 ? nullptr
                                 : std::get_if<qd::paint::TextStyle>(&style->second.value);
        if (!shared || !text_styles::holds(text->props.style, *shared)) n->style_refs.erase(link);
      }
    }

    // A box that did not move keeps its transform bit for bit.
    const Affine& target = prepared[i].target;
    if (!same_place(doc.world_transform(node_id), target)) set_world(node_id, target);
  }

  styles::drop_stale_links(doc, patched);

  for (const NodeId parent : parents) refit_up(*this, parent);
  return std::nullopt;
}

std::optional<Structural> Session::patch_and_layout(const Json& records, Json& answer) {
  const std::uint64_t since = doc.dirty.revision;
  std::vector<NodeId> named;
  if (records.is_array()) {
    for (const Json& record : records) {
      if (const std::optional<NodeId> id = element_node(*this, id_of(record))) named.push_back(*id);
    }
  }
  const rules::WasMap was = rules::remember(doc, named);
  if (std::optional<Structural> failed = patch(records)) return failed;

  const edit::Edit edit;
  const std::set<NodeId> edited(named.begin(), named.end());
  rules::resized_by_hand(doc, edit, was, false, edited);
  std::vector<NodeId> laid;
  std::unordered_set<NodeId> seen;
  if (records.is_array()) {
    for (const Json& record : records) {
      if (!record.is_object()) continue;
      std::optional<NodeId> id = node(id_of(record));
      if (!id) {
        if (const std::optional<std::string> frame_of = zf::text(record, "layoutFrameOf")) {
          id = node(*frame_of);
        }
      }
      if (!id || !seen.insert(*id).second) continue;
      const Node* n = doc.get(*id);
      if (!n) continue;
      if (layout::auto_layout_of(*n)) layout::layout_node(doc, edit, *id);
      laid.push_back(*id);
    }
  }
  layout::relayout_up_many(doc, edit, laid);
  follow_connectors(since);
  answer = delta(since, {}, false);
  return std::nullopt;
}

namespace {

std::optional<qd::node::LayoutAlign> align_word(const std::string& word) {
  using LA = qd::node::LayoutAlign;
  static const std::pair<const char*, LA> kWords[] = {
      {"start", LA::Start},           {"center", LA::Center},
      {"end", LA::End},               {"spaceBetween", LA::SpaceBetween},
      {"baseline", LA::Baseline},     {"spaceAround", LA::SpaceAround},
      {"spaceEvenly", LA::SpaceEvenly}};
  for (const auto& [w, a] : kWords) {
    if (word == w) return a;
  }
  return std::nullopt;
}

std::optional<qd::node::Sizing> sizing_word(const std::string& word) {
  using S = qd::node::Sizing;
  if (word == "fixed") return S::Fixed;
  if (word == "hug") return S::Hug;
  if (word == "fill") return S::Fill;
  return std::nullopt;
}

std::optional<qd::node::Constraint> constraint_word(const std::string& word, bool horizontal) {
  using C = qd::node::Constraint;
  if (word == (horizontal ? "left" : "top")) return C::Min;
  if (word == (horizontal ? "right" : "bottom")) return C::Max;
  if (word == "center") return C::Center;
  if (word == (horizontal ? "leftRight" : "topBottom")) return C::Stretch;
  if (word == "scale") return C::Scale;
  return std::nullopt;
}

void set_flag(const Json& request, std::string_view key, bool& field) {
  if (const Json* v = zf::member(request, key); v && v->is_boolean()) field = v->get<bool>();
}

void set_number(const Json& request, std::string_view key, float& field) {
  if (const std::optional<double> v = zf::number(request, key)) field = zf::to_f32(*v);
}

}  // namespace

void apply_auto_layout(qd::node::AutoLayout& layout, const Json& request) {
  if (!request.is_object()) return;
  using D = qd::node::LayoutDirection;
  const std::string direction = zf::text_or(request, "direction", "");
  if (direction == "horizontal") layout.direction = D::Horizontal;
  if (direction == "vertical") layout.direction = D::Vertical;
  if (direction == "grid") layout.direction = D::Grid;
  set_flag(request, "wrap", layout.wrap);
  if (const Json* v = zf::member(request, "columns"); v && v->is_number_integer()) {
    if (v->is_number_unsigned() || v->get<std::int64_t>() >= 0) {
      const std::uint64_t n = v->get<std::uint64_t>();
      layout.grid_columns = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(n, 1, 64));
    }
  }
  set_number(request, "gap", layout.item_spacing);
  if (const std::optional<double> v = zf::number(request, "counterGap")) {
    layout.counter_spacing = zf::to_f32(std::max(*v, 0.0));
  }
  if (const Json* pad = zf::member(request, "padding"); pad && pad->is_array()) {
    for (std::size_t i = 0; i < 4 && i < pad->size(); ++i) {
      if (const std::optional<double> v = zf::number_of((*pad)[i])) {
        layout.padding[i] = zf::to_f32(*v);
      }
    }
  }
  if (const auto a = align_word(zf::text_or(request, "primaryAlign", ""))) {
    layout.primary_align = *a;
  }
  if (const auto a = align_word(zf::text_or(request, "counterAlign", ""))) {
    using LA = qd::node::LayoutAlign;
    const bool plain = *a == LA::Start || *a == LA::Center || *a == LA::End;
    const bool baseline = *a == LA::Baseline && layout.direction == D::Horizontal;
    if (plain || baseline) layout.counter_align = *a;
  }
  const std::string content = zf::text_or(request, "counterAlignContent", "");
  if (content == "auto") layout.counter_align_content = qd::node::CounterAlignContent::Auto;
  if (content == "spaceBetween") {
    layout.counter_align_content = qd::node::CounterAlignContent::SpaceBetween;
  }
  if (const auto v = sizing_word(zf::text_or(request, "primarySizing", ""))) {
    layout.primary_sizing = *v;
  }
  if (const auto v = sizing_word(zf::text_or(request, "counterSizing", ""))) {
    layout.counter_sizing = *v;
  }
  set_flag(request, "strokeIncluded", layout.stroke_included);
  set_flag(request, "firstOnTop", layout.reverse_z);
}

void apply_layout_child(Node& node, const Json& request) {
  if (!request.is_object()) return;
  qd::node::LayoutChild& child = node.layout_child;
  const std::pair<const char*, std::optional<float>*> limits[] = {
      {"minW", &child.min_w}, {"maxW", &child.max_w}, {"minH", &child.min_h}, {"maxH", &child.max_h}};
  for (const auto& [key, field] : limits) {
    const Json* v = zf::member(request, key);
    if (!v) continue;
    if (v->is_null()) {
      field->reset();
    } else if (v->is_number()) {
      *field = zf::to_f32(std::max(v->get<double>(), 0.0));
    }
  }
  set_flag(request, "absolute", child.absolute);
  if (const Json* c = zf::member(request, "constraints"); c && c->is_object()) {
    if (const auto h = constraint_word(zf::text_or(*c, "horizontal", ""), true)) {
      node.constraints.horizontal = *h;
    }
    if (const auto v = constraint_word(zf::text_or(*c, "vertical", ""), false)) {
      node.constraints.vertical = *v;
    }
  }
}

}  // namespace zefra_core::session
