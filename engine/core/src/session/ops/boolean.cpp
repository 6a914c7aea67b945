// The boolean operations: combining the selected shapes into a live boolean group ("boolean"),
// flattening them into one vector ("flatten"), turning their strokes into filled vectors
// ("outlineStroke"), changing a group's operation ("booleanOp"), taking a group apart for editing
// ("booleanEdit") and naming the groups to close again ("booleanClosing").
#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "session/ops/ops.hpp"
#include "zefra_core/boolean.hpp"
#include "zefra_core/session.hpp"
#include "zefra_core/zefra/board_json.hpp"
#include "zefra_core/zefra/element.hpp"
#include "zefra_core/zefra/geometry.hpp"

namespace zefra_core::session::ops {

namespace zf = zefra_core::zefra;
using quadrel_doc::geom::Path;

void insert_above(Session& s, NodeId below, const Json& record) {
  const quadrel_doc::node::Node* anchor = s.doc.get(below);
  if (!anchor || !anchor->parent) throw std::runtime_error("element without a parent");
  const NodeId parent = *anchor->parent;
  const std::vector<NodeId>& siblings = s.doc.get(parent)->children;
  const std::size_t at =
      static_cast<std::size_t>(std::find(siblings.begin(), siblings.end(), below) - siblings.begin());
  const std::string id = zf::text_or(record, "id", "");
  const NodeId fresh = s.doc.next_gap_id();
  auto inserted = s.doc.insert(parent, zf::element_node_with(fresh, record, id, "vector"));
  if (!inserted) throw std::runtime_error("cannot insert the result");
  if (!s.doc.reparent_at(fresh, parent, at + 1, std::nullopt)) {
    throw std::runtime_error("cannot place the result");
  }
  s.set_world(fresh, zf::world_affine(zf::number_or(record, "x", 0), zf::number_or(record, "y", 0),
                                      zf::number_or(record, "width", 0),
                                      zf::number_or(record, "height", 0),
                                      zf::number_or(record, "angle", 0)));
  s.index_source(id, fresh);
}

void remove_element(Session& s, NodeId node) {
  const std::optional<std::string> id = s.element_id(node);
  if (!s.doc.get(node) || !s.doc.remove(node)) return;
  if (id) {
    s.unindex_source(*id, node);
  }
}

std::vector<NodeId> shape_sources(const Session& s, const std::vector<std::string>& ids,
                                  bool plain_shapes) {
  using quadrel_doc::node::NodeKind;
  std::vector<NodeId> nodes;
  std::unordered_set<NodeId> seen;
  for (const std::string& id : ids) {
    const std::optional<NodeId> n = s.node(id);
    const quadrel_doc::node::Node* node = n ? s.doc.get(*n) : nullptr;
    if (!node || node->locked) continue;
    const NodeKind& kind = node->kind;
    if (kind.is<NodeKind::Frame>() || kind.is<NodeKind::Group>()) continue;
    if (plain_shapes && (kind.is<NodeKind::BooleanOp>() || kind.is<NodeKind::Sticky>())) continue;
    if (seen.insert(*n).second) nodes.push_back(*n);
  }
  return s.in_tree_order(std::move(nodes));
}

namespace {

struct Selected {
  NodeId node;
  Json record;
};

// The selected shapes with records, each once, bottom first.
std::vector<Selected> selected_records(const Session& s, const Request& r) {
  std::vector<Selected> out;
  for (const NodeId n : shape_sources(s, r.selection_ids, false)) {
    if (std::optional<Json> record = element_of(s, n)) out.push_back({n, std::move(*record)});
  }
  return out;
}

// The result takes the place of the selection: above the topmost, the others removed.
Json replace_selection(Session& s, Request& r, const std::vector<Selected>& selected,
                       const Json& result) {
  const NodeId top = selected.back().node;
  const std::optional<NodeId> parent = s.doc.get(top)->parent;
  insert_above(s, top, result);
  for (const Selected& e : selected) remove_element(s, e.node);
  s.mark_order_changed();
  if (parent && *parent != s.root) s.settle({*parent}, {});
  Json answer = s.answer(r.rev0);
  answer["selection"] = Json::array({zf::text_or(result, "id", "")});
  return answer;
}

Json combine_op(Session& s, Request& r) {
  const std::vector<Selected> selected = selected_records(s, r);
  if (selected.size() < 2) return Json{{"error", "nothing to combine"}};
  const std::string op = zf::text_or(r.json, "boolean", "union");
  std::vector<std::vector<Path>> operands;
  for (const Selected& e : selected) operands.push_back(boolean::world_paths(e.record));
  const std::vector<Path> paths = boolean::combine(op, operands);

  const Json* into = zf::member(r.json, "into");
  if (into && !into->is_object()) into = nullptr;
  std::optional<std::string> into_id = into ? zf::text(*into, "id") : std::nullopt;
  // An id still on the board stays with its element: two elements never share one, and an undo
  // could not put the old element back under it.
  if (into_id && s.node(*into_id)) into_id.reset();
  const std::optional<std::string> into_name = into ? zf::text(*into, "name") : std::nullopt;
  const std::string name =
      into_name && !boolean::is_title(*into_name) ? *into_name : boolean::title(op);
  const Json& style = into ? *into : op == "subtract" ? selected.front().record
                                                      : selected.back().record;
  std::optional<Json> result = boolean::vector_from(into_id.value_or(fresh_id()), paths, style, name);
  if (!result) {
    Json answer = s.answer(r.rev0);
    answer["selection"] = Json::array();
    return answer;
  }
  std::vector<Json> sources;
  for (const Selected& e : selected) sources.push_back(e.record);
  boolean::keep_sources(*result, op, sources);
  return replace_selection(s, r, selected, *result);
}

Json flatten_op(Session& s, Request& r) {
  const std::vector<Selected> selected = selected_records(s, r);
  if (selected.empty()) return Json{{"error", "nothing to combine"}};
  std::vector<Path> paths;
  for (const Selected& e : selected) {
    for (Path& p : boolean::world_paths(e.record)) paths.push_back(std::move(p));
  }
  const Json& top = selected.back().record;
  std::string name = zf::text_or(top, "name", "");
  if (name.empty()) name = "Vector";
  const std::optional<Json> result = boolean::vector_from(fresh_id(), paths, top, name);
  if (!result) {
    Json answer = s.answer(r.rev0);
    answer["selection"] = Json::array();
    return answer;
  }
  return replace_selection(s, r, selected, *result);
}

// An eight-digit colour whose alpha digits are "00" is not seen; every other text is.
bool visible_colour(std::string_view text) {
  return !(text.size() == 9 && text[0] == '#' && text.substr(7) == "00");
}

bool has_fill(const Json& record) {
  if (const std::optional<std::string> fill = zf::text(record, "fillColor");
      fill && visible_colour(*fill)) {
    return true;
  }
  const Json* fills = zf::member(record, "fills");
  return fills && fills->is_array() && !fills->empty();
}

// The style of a stroke's outline: the stroke's paint becomes the fill.
Json outline_style(const Json& source) {
  Json style = source;
  style["fillColor"] = zf::text_or(source, "strokeColor", "#1E1E1EFF");
  if (const Json* strokes = zf::member(source, "strokes")) {
    style["fills"] = *strokes;
  } else {
    style.erase("fills");
  }
  style.erase("strokes");
  style["strokeColor"] = "#00000000";
  style["strokeWidth"] = 0;
  for (const char* key : {"strokeAlign", "strokeDashes", "strokeCap", "strokeJoin"}) style.erase(key);
  return style;
}

// "<name> stroke" ("Outline stroke" without a name), without white space at either end.
std::string outline_name(const Json& source) {
  const std::string text = zf::text(source, "name").value_or("Outline") + " stroke";
  const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  const auto first = std::find_if_not(text.begin(), text.end(), space);
  const auto last = std::find_if_not(text.rbegin(), text.rend(), space).base();
  return first < last ? std::string(first, last) : std::string();
}

Json outline_stroke_op(Session& s, Request& r) {
  std::vector<Selected> selected;
  for (Selected& e : selected_records(s, r)) {
    const quadrel_doc::node::Node* n = s.doc.get(e.node);
    if (n->locked || n->kind.is<quadrel_doc::node::NodeKind::Frame>() ||
        n->kind.is<quadrel_doc::node::NodeKind::Group>()) {
      continue;
    }
    selected.push_back(std::move(e));
  }
  if (selected.empty()) return Json{{"error", "nothing to combine"}};
  struct Entry {
    Json record;
    std::optional<NodeId> removed;
    NodeId anchor;
  };
  std::vector<Entry> entries;
  for (const Selected& e : selected) {
    const std::vector<Path> paths = boolean::outline(e.record);
    if (paths.empty()) continue;
    std::optional<Json> record =
        boolean::vector_from(fresh_id(), paths, outline_style(e.record), outline_name(e.record));
    if (!record) continue;
    const bool filled = has_fill(e.record);
    entries.push_back({std::move(*record), filled ? std::nullopt : std::optional(e.node), e.node});
    if (filled) {
      // The filled shape stays, without its stroke.
      Json plain = e.record;
      plain["strokeWidth"] = 0;
      plain["strokeColor"] = "#00000000";
      plain.erase("strokes");
      (void)s.patch(Json::array({std::move(plain)}));
    }
  }
  Json ids = Json::array();
  for (const Entry& entry : entries) {
    const quadrel_doc::node::Node* anchor = s.doc.get(entry.anchor);
    if (!anchor || !anchor->parent) continue;
    const NodeId parent = *anchor->parent;
    insert_above(s, entry.anchor, entry.record);
    if (entry.removed) {
      const std::optional<std::string> id = s.element_id(*entry.removed);
      if (s.doc.remove(*entry.removed) && id) {
        s.unindex_source(*id, *entry.removed);
      }
    }
    if (parent == s.root) {
      s.mark_order_changed();
    } else {
      s.settle({parent}, {});
    }
    ids.push_back(zf::text_or(entry.record, "id", ""));
  }
  Json answer = s.answer(r.rev0);
  answer["selection"] = std::move(ids);
  return answer;
}

Json boolean_op_op(Session& s, Request& r) {
  const std::string op = zf::text_or(r.json, "boolean", "union");
  Json rebuilt = Json::array();
  for (const Selected& e : selected_records(s, r)) {
    if (std::optional<Json> record = boolean::recompute(e.record, op)) {
      rebuilt.push_back(std::move(*record));
    }
  }
  if (rebuilt.empty()) return Json{{"error", "not a live boolean"}};
  (void)s.patch(rebuilt);
  Json answer = s.answer(r.rev0);
  answer["selection"] = r.selection_ids;
  return answer;
}

// Takes a live boolean apart: its sources come back in its place, each marked with "booleanOf".
Json boolean_edit_op(Session& s, Request& r) {
  const std::optional<NodeId> node = s.node(zf::text_or(r.json, "id", ""));
  const std::optional<Json> record = node ? element_of(s, *node) : std::nullopt;
  if (!record) return Json{{"error", "no such layer"}};
  std::vector<Json> sources = boolean::sources_now(*record);
  if (sources.size() < 2) return Json{{"error", "not a live boolean"}};
  Json marker = *record;
  for (const char* key :
       {"vector", "booleanSources", "booleanBox", "x", "y", "width", "height", "angle"}) {
    marker.erase(key);
  }
  const std::optional<NodeId> parent = s.doc.get(*node)->parent;
  if (!parent) return Json{{"error", "no parent"}};
  const std::vector<NodeId>& siblings = s.doc.get(*parent)->children;
  const auto found = std::find(siblings.begin(), siblings.end(), *node);
  std::size_t pos = found == siblings.end() ? 0 : static_cast<std::size_t>(found - siblings.begin());

  Json selection = Json::array();
  for (Json& source : sources) {
    const std::string id = fresh_id();
    const std::string kind = zf::text_or(source, "kind", "rectangle");
    if (source.is_object()) {
      source["id"] = id;
      source["booleanOf"] = marker;
      for (const char* key : {"frameId", "groupIds"}) {
        if (const Json* v = zf::member(*record, key)) source[key] = *v;
      }
    }
    const NodeId fresh = s.doc.next_gap_id();
    // The sources keep their order in the boolean's place, also past one the document refuses.
    const std::size_t at = pos++;
    if (!s.doc.insert(*parent, zf::element_node_with(fresh, source, id, kind))) continue;
    const std::size_t count = s.doc.get(*parent)->children.size();
    if (!s.doc.reparent_at(fresh, *parent, std::min(at, count), std::nullopt)) {
      throw std::runtime_error("cannot place a source");
    }
    s.index_source(id, fresh);
    s.set_world(fresh, zf::world_affine(zf::number_or(source, "x", 0), zf::number_or(source, "y", 0),
                                        zf::number_or(source, "width", 0),
                                        zf::number_or(source, "height", 0),
                                        zf::number_or(source, "angle", 0)));
    selection.push_back(id);
  }
  remove_element(s, *node);
  if (*parent == s.root) {
    s.mark_order_changed();
  } else {
    s.settle({*parent}, {});
  }
  Json answer = s.answer(r.rev0);
  answer["selection"] = std::move(selection);
  return answer;
}

// Which live booleans are taken apart, and the "boolean" requests that close those not in "keep".
Json boolean_closing_op(Session& s, Request& r) {
  const std::vector<std::string> kept = zf::id_list(r.json, "keep");
  const std::unordered_set<std::string> keep(kept.begin(), kept.end());
  struct Open {
    std::string id;
    Json of;
    std::vector<std::string> members;
  };
  std::vector<Open> groups;
  std::unordered_map<std::string, std::size_t> group_of;
  s.walk_elements([&](NodeId node, const std::string&) {
    const quadrel_doc::node::Node* n = s.doc.get(node);
    if (!n) return;
    const auto extras = n->plugin_data.find("zefra");
    if (extras == n->plugin_data.end() || extras->second.find("\"booleanOf\"") == std::string::npos) {
      return;
    }
    const std::optional<Json> record = element_of(s, node);
    if (!record) return;
    const Json* of = zf::member(*record, "booleanOf");
    const std::optional<std::string> member = zf::text(*record, "id");
    const std::optional<std::string> boolean_id = of && of->is_object() ? zf::text(*of, "id") : std::nullopt;
    if (!member || !boolean_id) return;
    const auto [it, first] = group_of.emplace(*boolean_id, groups.size());
    if (first) groups.push_back({*boolean_id, *of, {}});
    groups[it->second].members.push_back(*member);
  });
  Json close = Json::array();
  Json open = Json::object();
  for (const Open& g : groups) {
    open[g.id] = g.members;
    const bool kept_open = std::any_of(g.members.begin(), g.members.end(),
                                       [&](const std::string& id) { return keep.count(id) > 0; });
    if (kept_open) continue;
    close.push_back(Json{{"boolean", zf::text_or(g.of, "booleanOp", "union")},
                         {"selection", g.members},
                         {"into", g.of}});
  }
  return Json{{"open", std::move(open)}, {"close", std::move(close)}};
}

}  // namespace

void add_boolean_ops(Table& table) {
  table.named.emplace("outlineStroke", &outline_stroke_op);
  table.named.emplace("boolean", &combine_op);
  table.named.emplace("flatten", &flatten_op);
  table.named.emplace("booleanOp", &boolean_op_op);
  table.named.emplace("booleanEdit", &boolean_edit_op);
  table.named.emplace("booleanClosing", &boolean_closing_op);
}

}  // namespace zefra_core::session::ops
