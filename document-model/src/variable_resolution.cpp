#include "quadrel_doc/variable_resolution.hpp"

#include <charconv>
#include <cmath>

#include "node_parts.hpp"

namespace quadrel_doc {

namespace {

// Aliases are followed through at most this many variables.
constexpr int kMaxVariablesLooked = 16;

// ---- views of the records this module reads ----

const paint::Color* as_color(const variables::VariableValue& v) {
  return std::get_if<paint::Color>(&v);
}
const float* as_number(const variables::VariableValue& v) {
  return std::get_if<float>(&v);
}
const std::string* as_string(const variables::VariableValue& v) {
  return std::get_if<std::string>(&v);
}
const bool* as_boolean(const variables::VariableValue& v) {
  return std::get_if<bool>(&v);
}
const std::string* as_alias(const variables::VariableValue& v) {
  const auto* a = std::get_if<variables::Alias>(&v);
  return a ? &a->id : nullptr;
}
// The auto-layout slot of an auto-layout-capable frame, or null for other kinds.
std::optional<node::AutoLayout>* auto_layout_of(node::Node& n) {
  node::FrameProps* f = node::frame_props(n);
  return f ? &f->auto_layout : nullptr;
}

// Kinds whose cached outlines follow their size and corners.
bool resets_geometry(const node::Node& n) {
  using T = node::NodeKind::Tag;
  switch (n.kind.tag()) {
    case T::Frame:
    case T::Section:
    case T::Rectangle:
    case T::Component:
    case T::ComponentSet:
    case T::Instance:
      return true;
    default:
      return false;
  }
}

}  // namespace

// ---- mode and value of a variable at a node ----

std::optional<std::string> Document::variable_mode(NodeId node_id,
                                                   const std::string& collection) const {
  const auto cit = variable_collections.find(collection);
  if (cit == variable_collections.end()) return std::nullopt;
  const variables::VariableCollection& coll = cit->second;
  if (coll.modes.size() <= 1) return coll.default_mode;
  const node::Node* cur = get(node_id);
  // A repaired document has no parent loops; the bound keeps a damaged one from spinning here.
  for (std::size_t steps = 0; steps <= nodes_.size(); ++steps) {
    if (!cur) return std::nullopt;
    if (const auto m = cur->variables->modes.find(collection); m != cur->variables->modes.end()) {
      return m->second;
    }
    if (!cur->parent) break;
    cur = get(*cur->parent);
  }
  return coll.default_mode;
}

std::optional<variables::VariableValue> Document::resolve_variable(
    NodeId node_id, const std::string& variable) const {
  if (variables.empty()) return std::nullopt;
  std::string key = variable;
  for (int looked = 0; looked < kMaxVariablesLooked; ++looked) {
    const auto vit = variables.find(key);
    if (vit == variables.end()) return std::nullopt;
    const variables::Variable& var = vit->second;
    const std::optional<std::string> mode = variable_mode(node_id, var.collection);
    if (!mode) return std::nullopt;
    const auto cit = variable_collections.find(var.collection);
    if (cit == variable_collections.end()) return std::nullopt;
    auto value = var.values.find(*mode);
    if (value == var.values.end()) value = var.values.find(cit->second.default_mode);
    if (value == var.values.end()) return std::nullopt;
    if (const std::string* target = as_alias(value->second)) {
      key = *target;
      continue;
    }
    return value->second;
  }
  return std::nullopt;
}

namespace variables_apply {

namespace {

// A non-empty run of ASCII digits, optionally after one "+", that fits 64 bits.
std::optional<std::uint64_t> valid_index(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  for (const char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t n = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return n;
}

// Entry `index` of a list, or null when the index lies beyond it.
template <class T>
T* at(std::vector<T>& list, std::uint64_t index) {
  return index < list.size() ? &list[static_cast<std::size_t>(index)] : nullptr;
}

float clamp01(float v) {
  return v < 0 ? 0.0f : (v > 1 ? 1.0f : v);
}
float at_least(float v, float min) {
  return v < min ? min : v;
}

// The fill paints of a node; for a text, those of its base style.
std::vector<paint::Paint>& fill_paints(node::Node& n) {
  if (node::TextProps* t = text_of(n)) return t->style.fills;
  return n.fills.edit();
}

void write_colour(paint::Paint& p, const paint::Color& c) {
  p.kind = paint::Solid{c};
  if (c.a < 1) p.opacity = 1;
}

void reset_geometry(node::Node& n) {
  if (!resets_geometry(n)) return;
  n.fill_geometry.reset();
  n.stroke_geometry.reset();
}

void write_side_weight(node::Node& n, int side, float v) {
  auto& sw = n.stroke.side_weights;
  if (!sw)
    sw = std::array<float, 4>{n.stroke.weight, n.stroke.weight, n.stroke.weight, n.stroke.weight};
  (*sw)[side] = at_least(v, 0);
  n.stroke_geometry.reset();
}

// Writes into the base style and every run's style of a text.
template <class F>
void each_text_style(node::TextProps& t, F&& write) {
  write(t.style);
  for (paint::TextRun& run : t.runs) write(run.style);
}

// The indexed opacity form: "fills/<i>/opacity", "strokes/<i>/opacity", "effects/<i>/opacity".
// Returns false when the name is not of that form.
bool set_indexed_opacity(node::Node& n, std::string_view name,
                         const variables::VariableValue& value) {
  constexpr std::string_view kEnd = "/opacity";
  const std::size_t slash = name.find('/');
  if (slash == std::string_view::npos) return false;
  const std::string_view rest = name.substr(slash + 1);
  if (rest.size() <= kEnd.size() || !rest.ends_with(kEnd)) return false;
  const std::optional<std::uint64_t> index = valid_index(rest.substr(0, rest.size() - kEnd.size()));
  if (!index) return false;
  const std::string_view list = name.substr(0, slash);
  if (list != "fills" && list != "strokes" && list != "effects") return false;

  const float* v = as_number(value);
  if (!v || !std::isfinite(*v)) return true;
  const float o = clamp01(*v / 100.0f);
  if (list == "fills") {
    if (paint::Paint* p = at(fill_paints(n), *index)) p->opacity = o;
  } else if (list == "strokes") {
    if (paint::Paint* p = at(n.stroke.paints.edit(), *index)) p->opacity = o;
  } else if (paint::Effect* e = at(n.effects.edit(), *index)) {
    if (auto* d = std::get_if<paint::DropShadow>(e)) d->color.a = o;
    if (auto* s = std::get_if<paint::InnerShadow>(e)) s->color.a = o;
  }
  return true;
}

void set_fill_colour(node::Node& n, std::uint64_t index, const paint::Color& c) {
  if (node::TextProps* t = text_of(n)) {
    if (const paint::Paint* base = at(t->style.fills, index)) {
      const paint::PaintKind old = base->kind;
      for (paint::TextRun& run : t->runs) {
        if (paint::Paint* p = at(run.style.fills, index); p && p->kind == old) write_colour(*p, c);
      }
    }
  }
  if (paint::Paint* p = at(fill_paints(n), index)) write_colour(*p, c);
}

void set_number(node::Node& n, std::string_view name, float v) {
  static constexpr std::string_view kRadii[] = {"topLeftRadius", "topRightRadius",
                                                "bottomRightRadius", "bottomLeftRadius"};
  static constexpr std::string_view kSideWeights[] = {"strokeTopWeight", "strokeRightWeight",
                                                      "strokeBottomWeight", "strokeLeftWeight"};
  static constexpr std::string_view kPaddings[] = {"paddingTop", "paddingRight", "paddingBottom",
                                                   "paddingLeft"};
  if (name == "opacity") {
    n.opacity = clamp01(v / 100.0f);
    return;
  }
  if (name == "width" || name == "height") {
    (name == "width" ? n.size.x : n.size.y) = at_least(v, 0);
    reset_geometry(n);
    return;
  }
  for (int i = 0; i < 4; ++i) {
    if (name == kRadii[i]) {
      n.corner_radii[i] = at_least(v, 0);
      reset_geometry(n);
      return;
    }
    if (name == kSideWeights[i]) {
      write_side_weight(n, i, v);
      return;
    }
  }
  if (name == "strokeWeight") {
    n.stroke.weight = at_least(v, 0);
    n.stroke_geometry.reset();
    return;
  }
  for (int i = 0; i < 4; ++i) {
    if (name == kPaddings[i]) {
      if (auto* al = auto_layout_of(n); al && *al) (*al)->padding[i] = at_least(v, 0);
      return;
    }
  }
  if (name == "itemSpacing" || name == "counterAxisSpacing") {
    if (auto* al = auto_layout_of(n); al && *al) {
      ((name == "itemSpacing") ? (*al)->item_spacing : (*al)->counter_spacing) = at_least(v, 0);
    }
    return;
  }
  node::TextProps* t = text_of(n);
  if (!t) return;
  if (name == "fontSize") {
    each_text_style(*t, [v](paint::TextStyle& s) { s.font_size = at_least(v, 1); });
  } else if (name == "fontWeight") {
    const float w = std::round(v);  // halves away from zero
    const float clamped = w < 1 ? 1.0f : (w > 1000 ? 1000.0f : w);
    const auto weight = static_cast<std::uint16_t>(clamped);
    each_text_style(*t, [weight](paint::TextStyle& s) { s.font_weight = weight; });
  } else if (name == "lineHeight") {
    each_text_style(*t, [v](paint::TextStyle& s) {
      s.line_height = paint::LineHeight::pixels(at_least(v, 0));
    });
  } else if (name == "letterSpacing") {
    each_text_style(*t, [v](paint::TextStyle& s) { s.letter_spacing = v; });
  }
}

}  // namespace

void set_bound_property(node::Node& n, std::string_view name,
                        const variables::VariableValue& value) {
  if (set_indexed_opacity(n, name, value)) return;
  if (name.starts_with("fills/")) {
    const paint::Color* c = as_color(value);
    const std::optional<std::uint64_t> index = valid_index(name.substr(6));
    if (c && index) set_fill_colour(n, *index, *c);
    return;
  }
  if (name.starts_with("strokes/")) {
    const paint::Color* c = as_color(value);
    const std::optional<std::uint64_t> index = valid_index(name.substr(8));
    if (!c || !index) return;
    if (paint::Paint* p = at(n.stroke.paints.edit(), *index)) write_colour(*p, *c);
    return;
  }
  if (name == "visible") {
    if (const bool* b = as_boolean(value)) n.visible = *b;
    return;
  }
  if (name == "characters") {
    const std::string* s = as_string(value);
    node::TextProps* t = text_of(n);
    if (s && t) {
      t->content = *s;
      t->runs.clear();
    }
    return;
  }
  const float* v = as_number(value);
  if (v && std::isfinite(*v)) set_number(n, name, *v);
}

ResolvedNode resolve_node(const Document& doc, const node::Node& node) {
  if (node.variables->bindings.empty() || doc.variables.empty()) {
    return ResolvedNode::borrowed(node);
  }
  std::optional<node::Node> copy;
  for (const auto& [property, variable] : node.variables->bindings) {
    std::optional<variables::VariableValue> value = doc.resolve_variable(node.id, variable);
    if (!value) continue;
    if (!copy) copy = node;
    set_bound_property(*copy, property, *value);
  }
  return copy ? ResolvedNode::owned(std::move(*copy)) : ResolvedNode::borrowed(node);
}

}  // namespace variables_apply

}  // namespace quadrel_doc
