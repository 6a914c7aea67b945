// Shared styles of the board: "styles" (fill, stroke, effect and grid styles), "textStyle"
// (shared text styles and their links on text layers) and "replaceFonts" (missing faces swapped
// on every text). Every change of the two style maps goes through `Document::set_styles`, so
// that it is journalled and undone with the request.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "quadrel_doc/json_io.hpp"
#include "quadrel_doc/style_apply.hpp"
#include "session/ops/ops.hpp"
#include "session/text_fit.hpp"
#include "zefra_core/session.hpp"
#include "zefra_core/session/styles.hpp"
#include "zefra_core/zefra/board_json.hpp"
#include "zefra_core/zefra/paint.hpp"
#include "zefra_core/zefra/text.hpp"

namespace zefra_core::session {

namespace qd = quadrel_doc;
namespace qp = quadrel_doc::paint;
namespace zf = zefra_core::zefra;
using qd::Style;
using qd::StyleMeta;
using qd::StyleProperty;
using qd::node::Node;
using qd::node::NodeKind;

namespace text_styles {

qp::TextStyle styled(const qp::TextStyle& text, const qp::TextStyle& shared) {
  qp::TextStyle out = shared;
  out.fills = text.fills;
  out.align_h = text.align_h;
  out.align_v = text.align_v;
  return out;
}

}  // namespace text_styles

namespace ops {

namespace {

std::string trimmed_name(const Json& request) {
  std::string name = zf::text_or(request, "name", "");
  const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!name.empty() && space(name.back())) name.pop_back();
  const auto first = std::find_if_not(name.begin(), name.end(), space);
  return std::string(first, name.end());
}

// The first "<prefix> N" from 1 on that names no style.
std::string free_name(const qd::StyleMetaMap& metas, const std::string& prefix) {
  std::unordered_set<std::string> taken;
  for (const auto& [id, meta] : metas) taken.insert(meta.name);
  for (std::size_t n = 1;; ++n) {
    std::string name = prefix + " " + std::to_string(n);
    if (!taken.count(name)) return name;
  }
}

std::vector<NodeId> selected_nodes(const Session& s, const std::vector<std::string>& ids) {
  std::vector<NodeId> out;
  for (const std::string& id : ids) {
    if (const auto n = s.node(id)) out.push_back(*n);
  }
  return out;
}

const std::vector<qp::LayoutGrid>* grids_of(const NodeKind& kind) {
  if (const auto* f = kind.get_if<NodeKind::Frame>()) return &f->props.grids;
  if (const auto* c = kind.get_if<NodeKind::Component>()) return &c->props.grids;
  if (const auto* c = kind.get_if<NodeKind::ComponentSet>()) return &c->props.grids;
  if (const auto* i = kind.get_if<NodeKind::Instance>()) return &i->frame.grids;
  return nullptr;
}

std::vector<qp::Paint> fills_of(const Node& node) {
  if (const auto* text = node.kind.get_if<NodeKind::Text>()) return text->props.style.fills;
  return node.fills;
}

// The style a node's values make for a property word; none for a node without grids.
std::optional<Style> style_from(const Node& node, const std::string& prop) {
  if (prop == "grid") {
    const auto* grids = grids_of(node.kind);
    if (!grids) return std::nullopt;
    return Style{*grids};
  }
  if (prop == "effect") return Style{node.effects};
  if (prop == "stroke") return Style{node.stroke.paints};
  return Style{fills_of(node)};
}

StyleProperty property_for(const std::string& prop) {
  if (prop == "stroke") return StyleProperty::Stroke;
  if (prop == "effect") return StyleProperty::Effect;
  if (prop == "grid") return StyleProperty::Grid;
  if (prop == "text") return StyleProperty::Text;
  return StyleProperty::Fill;
}

std::string prefix_for(const std::string& prop) {
  if (prop == "effect") return "Effect";
  if (prop == "grid") return "Grid";
  return "Color";
}

std::vector<qp::Effect> effects_of(const Json& list) {
  std::vector<qp::Effect> out;
  for (const Json& e : list) {
    if (auto effect = zf::effect_of(e)) out.push_back(std::move(*effect));
  }
  return out;
}

std::optional<std::vector<qp::LayoutGrid>> grids_in(const Json& request) {
  const Json* list = zf::member(request, "grids");
  if (!list) return std::nullopt;
  auto grids = qd::json_io::read<std::vector<qp::LayoutGrid>>(*list);
  if (!grids) return std::nullopt;
  return std::move(grids.value());
}

bool is_media(const Node& node) {
  const auto kind = node.plugin_data.find("zefra.kind");
  if (kind == node.plugin_data.end()) return false;
  for (const char* media : {"image", "gif", "video", "audio", "model", "file", "web"}) {
    if (kind->second == media) return true;
  }
  return false;
}

bool takes(const Node& node, const Style& style, const std::string& word) {
  const bool frame_like = node.kind.is<NodeKind::Frame>();
  const bool shape = frame_like || node.kind.is<NodeKind::Rectangle>() ||
                     node.kind.is<NodeKind::Ellipse>() || node.kind.is<NodeKind::Polygon>();
  const auto* vector = node.kind.get_if<NodeKind::Vector>();
  const bool network = vector && vector->network.has_value();
  bool ok = false;
  switch (style.kind()) {
    case Style::Kind::Effect: ok = word == "effect"; break;
    case Style::Kind::Grid: ok = word == "grid" && grids_of(node.kind); break;
    case Style::Kind::Fill:
      ok = (word == "fill" && (shape || network || node.kind.is<NodeKind::Text>())) ||
           (word == "stroke" && (shape || network));
      break;
    case Style::Kind::Text: ok = false; break;
  }
  if (ok && is_media(node)) ok = style.kind() == Style::Kind::Effect && word == "effect";
  return ok;
}

}  // namespace

void link_style(Session& s, NodeId node, const std::string& word, const std::string& style_id) {
  const auto found = s.doc.styles.find(style_id);
  if (found == s.doc.styles.end()) return;
  const Style style = found->second;
  const Node* n = s.doc.get(node);
  if (!n || !takes(*n, style, word)) return;
  Node* edit = s.doc.get_mut(node);
  edit->style_refs[word] = style_id;
  qd::library_ops::apply_style_values(*edit, style, style_id);
  if (word == "stroke" && !(edit->stroke.weight > 0)) edit->stroke.weight = 1;
}

void settle_styled(Session& s, const std::vector<NodeId>& nodes) {
  std::vector<NodeId> parents;
  for (const NodeId id : nodes) {
    const Node* n = s.doc.get(id);
    if (n && n->parent) parents.push_back(*n->parent);
  }
  if (!parents.empty()) s.settle(parents, {});
}

Json styles_op(Session& s, const Json& request) {
  const std::uint64_t rev = s.doc.dirty.revision;
  const std::string action = zf::text_or(request, "action", "list");
  const std::vector<std::string> selection = zf::id_list(request, "selection");
  const std::vector<NodeId> nodes = selected_nodes(s, selection);
  const std::string prop = zf::text_or(request, "prop", "fill");
  const std::string id = zf::text_or(request, "id", "");
  std::optional<std::string> error;
  std::optional<std::string> made;

  if (action == "list") {
  } else if (action == "set") {
    // Replaces every style but the text styles; journalled, so the request can be undone.
    qd::StyleMap styles;
    qd::StyleMetaMap metas;
    for (const auto& [sid, style] : s.doc.styles) {
      if (style.kind() != Style::Kind::Text) continue;
      styles.emplace(sid, style);
      if (const auto meta = s.doc.style_meta.find(sid); meta != s.doc.style_meta.end()) {
        metas.emplace(sid, meta->second);
      }
    }
    if (const Json* list = zf::member(request, "styles"); list && list->is_array()) {
      for (const Json& entry : *list) {
        auto rec = styles::style_of(entry);
        if (!rec || rec->style.kind() == Style::Kind::Text) continue;
        styles[rec->id] = std::move(rec->style);
        metas[rec->id] = std::move(rec->meta);
      }
    }
    if (styles != s.doc.styles || metas != s.doc.style_meta) {
      s.doc.set_styles(std::move(styles), std::move(metas));
    }
  } else if (action == "create") {
    std::optional<Style> style;
    const Json* paints = zf::member(request, "paints");
    const Json* effects = zf::member(request, "effects");
    if (prop == "effect" && effects && effects->is_array()) {
      style = Style{effects_of(*effects)};
    } else if (auto grids = prop == "grid" ? grids_in(request) : std::nullopt) {
      style = Style{std::move(*grids)};
    } else if (prop != "effect" && prop != "grid" && paints && paints->is_array()) {
      style = Style{zf::paints_of(*paints)};
    } else if (!nodes.empty()) {
      if (const Node* first = s.doc.get(nodes.front())) style = style_from(*first, prop);
    }
    if (!style) {
      error = "nothing to make a style of";
    } else {
      std::string new_id;
      for (std::size_t n = 1;; ++n) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "S%05zu", n);
        if (!s.doc.styles.count(buffer)) {
          new_id = buffer;
          break;
        }
      }
      std::string name = trimmed_name(request);
      if (name.empty()) name = free_name(s.doc.style_meta, prefix_for(prop));
      qd::StyleMap styles = s.doc.styles;
      qd::StyleMetaMap metas = s.doc.style_meta;
      styles[new_id] = *style;
      metas[new_id] = StyleMeta{name, std::nullopt, zf::text_or(request, "description", ""),
                                property_for(prop)};
      s.doc.set_styles(std::move(styles), std::move(metas));
      const auto wanted = styles::style_values_json(*style);
      for (const NodeId n : nodes) {
        const Node* node = s.doc.get(n);
        if (!node) continue;
        const auto shown = styles::values_json(*node, prop);
        if (shown && wanted && *shown == *wanted) link_style(s, n, prop, new_id);
      }
      made = new_id;
    }
  } else if (action == "apply") {
    const auto found = s.doc.styles.find(id);
    if (found == s.doc.styles.end()) {
      error = "no style " + id;
    } else {
      const Style::Kind kind = found->second.kind();
      const std::string word = kind == Style::Kind::Effect ? "effect"
                               : kind == Style::Kind::Grid ? "grid"
                               : prop == "stroke"          ? "stroke"
                                                           : "fill";
      for (const NodeId n : nodes) link_style(s, n, word, id);
    }
  } else if (action == "detach") {
    for (const NodeId n : nodes) {
      const Node* node = s.doc.get(n);
      if (node && node->style_refs.count(prop)) s.doc.get_mut(n)->style_refs.erase(prop);
    }
  } else if (action == "update") {
    const auto found = s.doc.styles.find(id);
    if (found == s.doc.styles.end()) {
      error = "no style " + id;
    } else {
      std::optional<Style> values;
      const Json* paints = zf::member(request, "paints");
      const Json* effects = zf::member(request, "effects");
      switch (found->second.kind()) {
        case Style::Kind::Fill:
          if (paints && paints->is_array()) values = Style{zf::paints_of(*paints)};
          break;
        case Style::Kind::Effect:
          if (effects && effects->is_array()) values = Style{effects_of(*effects)};
          break;
        case Style::Kind::Grid:
          if (auto grids = grids_in(request)) values = Style{std::move(*grids)};
          break;
        case Style::Kind::Text: break;
      }
      qd::StyleMap styles = s.doc.styles;
      qd::StyleMetaMap metas = s.doc.style_meta;
      if (const auto meta = metas.find(id); meta != metas.end()) {
        const std::string name = trimmed_name(request);
        if (!name.empty()) meta->second.name = name;
        if (const auto text = zf::text(request, "description")) meta->second.description = *text;
      }
      if (values) styles[id] = *values;
      if (styles != s.doc.styles || metas != s.doc.style_meta) {
        s.doc.set_styles(std::move(styles), std::move(metas));
      }
      if (values) {
        const std::vector<NodeId> linked = qd::styles_ops::linked_style_nodes(s.doc, id);
        for (const NodeId n : linked) {
          if (Node* node = s.doc.get(n) ? s.doc.get_mut(n) : nullptr) {
            qd::library_ops::apply_style_values(*node, *values, id);
          }
        }
        settle_styled(s, linked);
      }
    }
  } else if (action == "delete") {
    for (const NodeId n : qd::styles_ops::linked_style_nodes(s.doc, id)) {
      Node* node = s.doc.get_mut(n);
      if (!node) continue;
      erase_if(node->style_refs, [&](const auto& ref) { return ref.second == id; });
    }
    if (s.doc.styles.count(id) || s.doc.style_meta.count(id)) {
      qd::StyleMap styles = s.doc.styles;
      qd::StyleMetaMap metas = s.doc.style_meta;
      styles.erase(id);
      metas.erase(id);
      s.doc.set_styles(std::move(styles), std::move(metas));
    }
  } else {
    error = "unknown styles action " + action;
  }

  Json out = s.answer(rev);
  out["styles"] = styles::styles_list(s.doc);
  out["selection"] = selection;
  if (made) out["made"] = *made;
  if (error) out["error"] = *error;
  return out;
}

// ---- text styles ----

namespace {

const qp::TextStyle* text_style_at(const Session& s, const std::string& key) {
  const auto found = s.doc.styles.find(key);
  if (found == s.doc.styles.end()) return nullptr;
  return std::get_if<qp::TextStyle>(&found->second.value);
}

// The selected text layers in board order, each once.
std::vector<NodeId> selected_texts(const Session& s, const std::vector<std::string>& ids) {
  std::unordered_set<NodeId> wanted;
  for (const NodeId n : selected_nodes(s, ids)) {
    const Node* node = s.doc.get(n);
    if (node && node->kind.is<NodeKind::Text>()) wanted.insert(n);
  }
  std::vector<NodeId> out;
  for (const NodeId n : s.tree_ids()) {
    if (wanted.count(n)) out.push_back(n);
  }
  return out;
}

// The nodes whose "text" reference names the key, in node-id order.
std::vector<NodeId> linked_texts(const Session& s, const std::string& key) {
  std::vector<NodeId> out;
  for (const auto& [id, node] : s.doc.nodes()) {
    const auto ref = node.style_refs.find("text");
    if (ref != node.style_refs.end() && ref->second == key) out.push_back(id);
  }
  return out;
}

Json styles_answer(Session& s, std::uint64_t rev, const std::vector<std::string>& selection,
                   const std::optional<std::string>& key) {
  Json out = s.answer(rev);
  out["selection"] = selection;
  out["textStyles"] = zf::text_styles_json(s.doc);
  if (key) out["key"] = *key;
  return out;
}

Json fail(const char* message) { return Json{{"error", message}}; }

}  // namespace

void link_text_style(Session& s, const std::vector<NodeId>& nodes, const std::string& style_id,
                     const qp::TextStyle& shared) {
  std::vector<NodeId> parents;
  for (const NodeId id : nodes) {
    const Node* node = s.doc.get(id);
    const auto* text = node ? node->kind.get_if<NodeKind::Text>() : nullptr;
    if (!text) continue;
    qd::node::TextProps props = text->props;
    props.style = text_styles::styled(props.style, shared);
    for (qp::TextRun& run : props.runs) run.style = text_styles::styled(run.style, shared);

    std::optional<Json> extras;
    Json links = Json::array();
    if (const auto stored = node->plugin_data.find("zefra"); stored != node->plugin_data.end()) {
      extras = zf::stored_json(&stored->second);
      if (extras && extras->is_object()) {
        if (const auto list = extras->find("runLinks"); list != extras->end() && list->is_array()) {
          links = *list;
        }
      }
    }
    std::vector<qp::TextRun> kept;
    Json kept_links = Json::array();
    bool any_link = false;
    for (std::size_t i = 0; i < props.runs.size(); ++i) {
      const bool linked = i < links.size() && !links[i].is_null();
      if (!(props.runs[i].style == props.style) || linked) {
        kept.push_back(std::move(props.runs[i]));
        kept_links.push_back(i < links.size() ? links[i] : Json());
        any_link = any_link || linked;
      }
    }
    props.runs = std::move(kept);

    Node* edit = s.doc.get_mut(id);
    edit->kind.get_if<NodeKind::Text>()->props = std::move(props);
    edit->style_refs["text"] = style_id;
    if (extras) {
      if (extras->is_object()) {
        if (any_link) {
          (*extras)["runLinks"] = std::move(kept_links);
        } else {
          extras->erase("runLinks");
        }
      }
      edit->plugin_data["zefra"] = zf::compact_text(*extras);
    }
    fit_text_node(s, id);
    if (edit->parent) parents.push_back(*edit->parent);
  }
  if (!parents.empty()) s.settle(parents, {});
}

Json text_style_op(Session& s, const Json& request) {
  const std::uint64_t rev = s.doc.dirty.revision;
  const std::string action = zf::text_or(request, "action", "");
  const std::optional<std::string> key = zf::text(request, "key");
  const std::vector<std::string> selection = zf::id_list(request, "selection");
  const std::vector<NodeId> texts = selected_texts(s, selection);
  const bool keyed = action == "apply" || action == "update" || action == "rename" ||
                     action == "delete";
  if (keyed && !key) return fail("no key");

  if (action == "apply" || action == "update") {
    const qp::TextStyle* present = text_style_at(s, *key);
    if (!present) return fail("no such text style");
    if (action == "apply") {
      const qp::TextStyle shared = *present;
      link_text_style(s, texts, *key, shared);
      return styles_answer(s, rev, selection, key);
    }
    const qp::TextStyle shared = zf::text_style_of(request);
    qd::StyleMap styles = s.doc.styles;
    styles[*key] = Style{shared};
    s.doc.set_styles(std::move(styles), s.doc.style_meta);
    link_text_style(s, linked_texts(s, *key), *key, shared);
    return styles_answer(s, rev, selection, key);
  }
  if (action == "create") {
    qp::TextStyle shared;
    if (!texts.empty()) {
      const auto& props = s.doc.get(texts.front())->kind.get_if<NodeKind::Text>()->props;
      shared = props.style;
      for (const qp::TextRun& run : props.runs) {
        if (run.start == 0 && run.end > run.start) {
          shared = run.style;
          break;
        }
      }
      shared.paragraph_spacing = props.style.paragraph_spacing;
    } else if (zf::member(request, "style")) {
      shared = zf::text_style_of(request);
    } else {
      return fail("no text layer selected and no values given");
    }
    std::string name = trimmed_name(request);
    if (name.empty()) name = free_name(s.doc.style_meta, "Text style");
    const std::string id = "text:" + fresh_id();
    qd::StyleMap styles = s.doc.styles;
    qd::StyleMetaMap metas = s.doc.style_meta;
    styles[id] = Style{shared};
    metas[id] = StyleMeta{name, std::nullopt, zf::text_or(request, "description", ""),
                          StyleProperty::Text};
    s.doc.set_styles(std::move(styles), std::move(metas));
    link_text_style(s, texts, id, shared);
    return styles_answer(s, rev, selection, id);
  }
  if (action == "detach") {
    for (const NodeId n : texts) {
      if (s.doc.get(n)->style_refs.count("text")) s.doc.get_mut(n)->style_refs.erase("text");
    }
    return styles_answer(s, rev, selection, std::nullopt);
  }
  if (action == "rename") {
    const std::string name = trimmed_name(request);
    if (name.empty() || !s.doc.style_meta.count(*key)) return fail("no name or no such style");
    qd::StyleMetaMap metas = s.doc.style_meta;
    metas[*key].name = name;
    if (const auto text = zf::text(request, "description")) metas[*key].description = *text;
    s.doc.set_styles(s.doc.styles, std::move(metas));
    return styles_answer(s, rev, selection, key);
  }
  if (action == "delete") {
    qd::StyleMap styles = s.doc.styles;
    qd::StyleMetaMap metas = s.doc.style_meta;
    styles.erase(*key);
    metas.erase(*key);
    s.doc.set_styles(std::move(styles), std::move(metas));
    for (const NodeId n : linked_texts(s, *key)) s.doc.get_mut(n)->style_refs.erase("text");
    return styles_answer(s, rev, selection, std::nullopt);
  }
  return fail("unknown text style action");
}

// ---- missing fonts ----

namespace {

struct Face {
  std::string family;
  std::uint64_t weight = 400;
  bool italic = false;
};

struct Rep {
  Face from;
  Face to;
};

Face face_of(const Json& obj, std::string family) {
  Face f{std::move(family), zf::count(obj, "weight").value_or(400), false};
  if (const Json* italic = zf::member(obj, "italic"); italic && italic->is_boolean()) {
    f.italic = italic->get<bool>();
  }
  return f;
}

Face element_face(const Json& record) {
  std::string family;
  if (auto name = zf::text(record, "fontName")) {
    family = *name;
  } else {
    const std::string generic = zf::text_or(record, "fontFamily", "");
    family = generic == "rounded" ? "SF Pro Rounded"
             : generic == "serif" ? "New York"
             : generic == "mono"  ? "SF Mono"
                                  : "SF Pro";
  }
  Face f{family, zf::count(record, "fontWeight").value_or(400), false};
  if (const Json* italic = zf::member(record, "italic"); italic && italic->is_boolean()) {
    f.italic = italic->get<bool>();
  }
  return f;
}

const Rep* match(const std::vector<Rep>& reps, const Face& face) {
  for (const Rep& rep : reps) {
    if (rep.from.family == face.family && rep.from.weight == face.weight &&
        rep.from.italic == face.italic) {
      return &rep;
    }
  }
  return nullptr;
}

}  // namespace

Json replace_fonts_op(Session& s, const Json& request) {
  const std::uint64_t rev = s.doc.dirty.revision;
  const std::vector<std::string> selection = zf::id_list(request, "selection");
  std::vector<Rep> reps;
  if (const Json* list = zf::member(request, "replacements"); list && list->is_array()) {
    for (const Json& entry : *list) {
      const auto family = zf::text(entry, "family");
      const Json* to = zf::member(entry, "to");
      const auto to_family = to ? zf::text(*to, "family") : std::nullopt;
      if (!family || !to_family) continue;
      reps.push_back(Rep{face_of(entry, *family), face_of(*to, *to_family)});
    }
  }
  if (reps.empty()) {
    Json out = s.answer(rev);
    out["selection"] = selection;
    return out;
  }

  Json records = Json::array();
  std::vector<NodeId> texts;
  for (const auto& [id, node] : s.doc.nodes()) {
    const auto extras = node.plugin_data.find("zefra");
    const bool candidate = node.kind.is<NodeKind::Text>() || node.kind.is<NodeKind::Sticky>() ||
                           (extras != node.plugin_data.end() &&
                            extras->second.find("\"text\"") != std::string::npos);
    if (!candidate) continue;
    const std::optional<Json> old = element_of(s, id);
    if (!old) continue;
    const Json* text = zf::member(*old, "text");
    if (!text || !text->is_string() || text->get_ref<const std::string&>().empty()) continue;
    Json record = *old;
    if (const Rep* rep = match(reps, element_face(record))) {
      static const std::pair<const char*, const char*> kGeneric[] = {
          {"New York", "serif"}, {"SF Pro Rounded", "rounded"}, {"SF Pro", "sans"},
          {"SF Mono", "mono"}};
      const auto generic =
          std::find_if(std::begin(kGeneric), std::end(kGeneric),
                       [&](const auto& g) { return rep->to.family == g.first; });
      if (generic != std::end(kGeneric)) {
        record["fontFamily"] = generic->second;
        record.erase("fontName");
      } else {
        record["fontName"] = rep->to.family;
      }
      record["fontWeight"] = rep->to.weight;
      // Upright reads the same as a missing "italic" or false; keep the record's own form so
      // that a face replaced by itself compares equal.
      if (rep->to.italic) {
        record["italic"] = true;
      } else if (record.contains("italic")) {
        record["italic"] = false;
      }
    }
    if (const auto runs = record.find("textRuns"); runs != record.end() && runs->is_array()) {
      for (Json& run : *runs) {
        if (!run.is_object()) continue;
        const Json* style = zf::member(run, "style");
        const Json empty = Json::object();
        const Json& st = style ? *style : empty;
        const Face face = face_of(st, zf::text_or(st, "family", ""));
        if (const Rep* rep = match(reps, face)) {
          Json& out = run["style"];
          if (!out.is_object()) out = Json::object();
          out["family"] = rep->to.family;
          out["weight"] = rep->to.weight;
          out["italic"] = rep->to.italic;
        }
      }
    }
    // Only elements whose record really changed count as replaced.
    if (record == *old) continue;
    if (node.kind.is<NodeKind::Text>()) texts.push_back(id);
    records.push_back(std::move(record));
  }

  const std::size_t replaced = records.size();
  if (!records.empty() && !s.patch(records)) {
    std::vector<NodeId> parents;
    std::unordered_set<NodeId> seen;
    for (const NodeId id : texts) {
      fit_text_node(s, id);
      const Node* node = s.doc.get(id);
      if (node && node->parent && seen.insert(*node->parent).second) {
        parents.push_back(*node->parent);
      }
    }
    if (!parents.empty()) s.settle(parents, {});
  }
  Json out = s.answer(rev);
  out["selection"] = selection;
  out["replaced"] = replaced;
  return out;
}

void add_style_ops(Table& table) {
  table.early.emplace("styles", &styles_op);
  table.early.emplace("textStyle", &text_style_op);
  table.early.emplace("replaceFonts", &replace_fonts_op);
}

}  // namespace ops
}  // namespace zefra_core::session
