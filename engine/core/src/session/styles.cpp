#include "zefra_core/session/styles.hpp"

#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "quadrel_doc/json_io.hpp"
#include "quadrel_doc/paint.hpp"
#include "zefra_core/zefra/board_json.hpp"
#include "zefra_core/zefra/paint.hpp"

namespace zefra_core::session::styles {
namespace {

using Json = nlohmann::json;
using quadrel_doc::Style;
using quadrel_doc::StyleMeta;
using quadrel_doc::StyleProperty;
using quadrel_doc::node::Node;
using quadrel_doc::node::NodeKind;
namespace qp = quadrel_doc::paint;

std::string_view property_word(StyleProperty p) {
  switch (p) {
    case StyleProperty::Fill: return "fill";
    case StyleProperty::Stroke: return "stroke";
    case StyleProperty::Text: return "text";
    case StyleProperty::Effect: return "effect";
    case StyleProperty::Grid: return "grid";
  }
  return "fill";
}

std::optional<StyleProperty> property_of(std::string_view word) {
  for (StyleProperty p : {StyleProperty::Fill, StyleProperty::Stroke, StyleProperty::Text,
                          StyleProperty::Effect, StyleProperty::Grid}) {
    if (property_word(p) == word) return p;
  }
  return std::nullopt;
}

Json paints_json(const std::vector<qp::Paint>& paints) {
  Json out = Json::array();
  for (const qp::Paint& p : paints) out.push_back(zefra::paint_json(p));
  return out;
}

// Effects the board record cannot express are left out rather than failing the whole list.
Json effects_json(const std::vector<qp::Effect>& effects) {
  Json out = Json::array();
  for (const qp::Effect& e : effects) {
    if (auto rec = zefra::effect_json(e)) out.push_back(std::move(*rec));
  }
  return out;
}

Json grids_json(const std::vector<qp::LayoutGrid>& grids) {
  return quadrel_doc::json_io::to_tree(grids);
}

const std::vector<qp::LayoutGrid>* node_grids(const NodeKind& kind) {
  if (const auto* f = kind.get_if<NodeKind::Frame>()) return &f->props.grids;
  if (const auto* c = kind.get_if<NodeKind::Component>()) return &c->props.grids;
  if (const auto* s = kind.get_if<NodeKind::ComponentSet>()) return &s->props.grids;
  if (const auto* i = kind.get_if<NodeKind::Instance>()) return &i->frame.grids;
  return nullptr;
}

// JSON equality that, unlike nlohmann's, tells an integer from a floating-point number of the
// same value: values of one writer never mix the two forms, so a mix means a different value.
bool same_json(const Json& a, const Json& b) {
  if (a.is_number() && b.is_number()) {
    if (a.is_number_float() != b.is_number_float()) return false;
    return a == b;
  }
  if (a.type() != b.type()) return false;
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!same_json(a[i], b[i])) return false;
    }
    return true;
  }
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
      if (ia.key() != ib.key() || !same_json(ia.value(), ib.value())) return false;
    }
    return true;
  }
  return a == b;
}

bool link_is_stale(const quadrel_doc::Document& doc, const Node& node, const std::string& word,
                   const std::string& style_id) {
  auto style = doc.styles.find(style_id);
  if (style == doc.styles.end()) return true;
  auto shown = values_json(node, word);
  if (!shown) return false;
  auto wanted = style_values_json(style->second);
  if (!wanted) return false;
  return !same_json(*shown, *wanted);
}

}  // namespace

Json style_json(const std::string& id, const Style& style,
                const std::optional<StyleMeta>& description) {
  Json rec = Json::object();
  rec["id"] = id;
  switch (style.kind()) {
    case Style::Kind::Fill: rec["type"] = "fill"; break;
    case Style::Kind::Text: rec["type"] = "text"; break;
    case Style::Kind::Effect: rec["type"] = "effect"; break;
    case Style::Kind::Grid: rec["type"] = "grid"; break;
  }
  rec["name"] = description && !description->name.empty() ? description->name : id;
  if (description) {
    if (!description->description.empty()) rec["description"] = description->description;
    rec["property"] = property_word(description->property);
  }
  if (auto values = style_values_json(style)) {
    switch (style.kind()) {
      case Style::Kind::Fill: rec["paints"] = std::move(*values); break;
      case Style::Kind::Effect: rec["effects"] = std::move(*values); break;
      case Style::Kind::Grid: rec["grids"] = std::move(*values); break;
      case Style::Kind::Text: break;
    }
  }
  return rec;
}

std::optional<StyleRecord> style_of(const Json& record) {
  if (!record.is_object()) return std::nullopt;
  auto id = zefra::text(record, "id");
  if (!id) return std::nullopt;
  const std::string type = zefra::text_or(record, "type", "");

  StyleRecord out;
  StyleProperty own;
  if (type == "fill") {
    own = StyleProperty::Fill;
    const Json* paints = zefra::member(record, "paints");
    out.style.value = paints ? zefra::paints_of(*paints) : std::vector<qp::Paint>{};
  } else if (type == "effect") {
    own = StyleProperty::Effect;
    std::vector<qp::Effect> effects;
    if (const Json* list = zefra::member(record, "effects"); list && list->is_array()) {
      for (const Json& e : *list) {
        if (auto effect = zefra::effect_of(e)) effects.push_back(std::move(*effect));
      }
    }
    out.style.value = std::move(effects);
  } else if (type == "grid") {
    own = StyleProperty::Grid;
    const Json* list = zefra::member(record, "grids");
    if (!list) return std::nullopt;
    auto grids = quadrel_doc::json_io::read<std::vector<qp::LayoutGrid>>(*list);
    if (!grids) return std::nullopt;
    out.style.value = std::move(grids.value());
  } else {
    return std::nullopt;
  }

  out.id = *id;
  out.meta.name = zefra::text_or(record, "name", *id);
  out.meta.description = zefra::text_or(record, "description", "");
  auto word = zefra::text(record, "property");
  out.meta.property = (word ? property_of(*word) : std::nullopt).value_or(own);
  return out;
}

void read_board_styles(const Json& board, quadrel_doc::Document& doc) {
  const Json* list = zefra::member(board, "styles");
  if (!list || !list->is_array()) return;
  for (const Json& entry : *list) {
    auto rec = style_of(entry);
    if (!rec || rec->style.kind() == Style::Kind::Text) continue;
    doc.styles[rec->id] = std::move(rec->style);
    doc.style_meta[rec->id] = std::move(rec->meta);
  }
}

Json styles_list(const quadrel_doc::Document& doc) {
  Json out = Json::array();
  for (const auto& [id, style] : doc.styles) {
    if (style.kind() == Style::Kind::Text) continue;
    auto meta = doc.style_meta.find(id);
    out.push_back(style_json(id, style,
                             meta == doc.style_meta.end() ? std::nullopt
                                                          : std::optional<StyleMeta>(meta->second)));
  }
  return out;
}

std::optional<Json> values_json(const Node& node, std::string_view property) {
  if (property == "fill") {
    if (const auto* text = node.kind.get_if<NodeKind::Text>()) {
      return paints_json(text->props.style.fills);
    }
    return paints_json(node.fills);
  }
  if (property == "stroke") return paints_json(node.stroke.paints);
  if (property == "effect") return effects_json(node.effects);
  if (property == "grid") {
    if (const auto* grids = node_grids(node.kind)) return grids_json(*grids);
  }
  return std::nullopt;
}

std::optional<Json> style_values_json(const Style& style) {
  return std::visit(
      [](const auto& v) -> std::optional<Json> {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::vector<qp::Paint>>) {
          return paints_json(v);
        } else if constexpr (std::is_same_v<V, std::vector<qp::Effect>>) {
          return effects_json(v);
        } else if constexpr (std::is_same_v<V, std::vector<qp::LayoutGrid>>) {
          return grids_json(v);
        } else {
          return std::nullopt;
        }
      },
      style.value);
}

void drop_stale_links(quadrel_doc::Document& doc, std::span<const quadrel_doc::NodeId> ids) {
  for (quadrel_doc::NodeId id : ids) {
    const Node* node = doc.get(id);
    if (!node || node->style_refs.empty()) continue;
    std::vector<std::string> stale;
    for (const auto& [word, style_id] : node->style_refs) {
      if (link_is_stale(doc, *node, word, style_id)) stale.push_back(word);
    }
    if (stale.empty()) continue;
    Node* editable = doc.get_mut(id);
    for (const std::string& word : stale) editable->style_refs.erase(word);
  }
}

}  // namespace zefra_core::session::styles
