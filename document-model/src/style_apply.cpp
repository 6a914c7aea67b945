#include "quadrel_doc/style_apply.hpp"

#include "node_parts.hpp"

namespace quadrel_doc {

namespace {

bool refers(const node::Node& n, std::string_view key, std::string_view style_id) {
  const auto it = n.style_refs.find(std::string(key));
  return it != n.style_refs.end() && it->second == style_id;
}

}  // namespace

namespace library_ops {

void apply_style_values(node::Node& n, const Style& style, std::string_view style_id) {
  switch (style.kind()) {
    case Style::Kind::Fill: {
      const auto& paints = std::get<std::vector<paint::Paint>>(style.value);
      if (refers(n, "stroke", style_id)) n.stroke.paints = paints;
      if (refers(n, "fill", style_id)) {
        if (node::TextProps* t = text_of(n)) {
          t->style.fills = paints;
          for (paint::TextRun& run : t->runs) run.style.fills = paints;
        } else {
          n.fills = paints;
        }
      }
      break;
    }
    case Style::Kind::Text: {
      node::TextProps* t = text_of(n);
      if (!t || !refers(n, "text", style_id)) break;
      const auto& text_style = std::get<paint::TextStyle>(style.value);
      // Every character attribute follows the style; the colours stay the text's own.
      const auto restyle = [&text_style](paint::TextStyle& s) {
        std::vector<paint::Paint> fills = std::move(s.fills);
        s = text_style;
        s.fills = std::move(fills);
      };
      restyle(t->style);
      for (paint::TextRun& run : t->runs) restyle(run.style);
      break;
    }
    case Style::Kind::Effect:
      if (refers(n, "effect", style_id)) {
        n.effects = std::get<std::vector<paint::Effect>>(style.value);
      }
      break;
    case Style::Kind::Grid:
      if (refers(n, "grid", style_id)) {
        if (node::FrameProps* f = node::frame_props(n)) {
          f->grids = std::get<std::vector<paint::LayoutGrid>>(style.value);
        }
      }
      break;
  }
}

}  // namespace library_ops

namespace styles_ops {

std::vector<NodeId> linked_style_nodes(const Document& doc, std::string_view style_id) {
  std::vector<NodeId> out;
  const auto sit = doc.styles.find(std::string(style_id));
  if (sit == doc.styles.end()) return out;
  std::vector<std::string_view> keys;
  switch (sit->second.kind()) {
    case Style::Kind::Fill:
      keys = {"fill", "stroke"};
      break;
    case Style::Kind::Text:
      keys = {"text"};
      break;
    case Style::Kind::Effect:
      keys = {"effect"};
      break;
    case Style::Kind::Grid:
      keys = {"grid"};
      break;
  }
  // True when the node is the library page or lies below it. A parent loop (possible only in a
  // document that was not repaired) ends the walk after as many steps as there are nodes.
  const auto on_library_page = [&doc](NodeId id, const node::Node& n) {
    if (!doc.library_page) return false;
    const node::Node* cur = &n;
    for (std::size_t steps = 0; steps <= doc.nodes().size(); ++steps) {
      if (id == *doc.library_page) return true;
      if (!cur->parent) return false;
      id = *cur->parent;
      cur = doc.get(id);
      if (!cur) return false;
    }
    return false;
  };
  for (const auto& [id, n] : doc.nodes()) {
    bool candidate = false;
    for (const std::string_view k : keys) candidate = candidate || refers(n, k, style_id);
    if (candidate && !on_library_page(id, n)) out.push_back(id);
  }
  return out;
}

}  // namespace styles_ops

}  // namespace quadrel_doc
