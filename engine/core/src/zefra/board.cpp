#include "zefra_core/zefra/board.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "quadrel_doc/json_io.hpp"
#include "quadrel_doc/node.hpp"
#include "zefra_core/session/styles.hpp"
#include "zefra_core/zefra/board_json.hpp"
#include "zefra_core/zefra/element.hpp"
#include "zefra_core/zefra/geometry.hpp"
#include "zefra_core/zefra/node_walk.hpp"
#include "zefra_core/zefra/paint.hpp"
#include "zefra_core/zefra/text.hpp"

namespace zefra_core::zefra {
namespace {

using quadrel_doc::DocError;
using quadrel_doc::Error;
using quadrel_doc::NodeId;
using quadrel_doc::Result;
using quadrel_doc::geom::Affine;
using quadrel_doc::node::Node;
using quadrel_doc::node::NodeKind;

// Frames nest along "frameId" at most this deep; deeper frames go onto the page, which also ends
// any cycle of frames naming each other.
constexpr int kMaxFrameDepth = 64;

// The document store's message for a refused insertion.
std::string insert_error(DocError e) {
  const std::string id = quadrel_doc::to_string(e.id);
  switch (e.kind) {
    case DocError::Kind::Cycle:
      return "cannot move node " + id + " into its own subtree";
    case DocError::Kind::NotContainer:
      return "node " + id + " cannot have children";
    default:
      return "node " + id + " not found";
  }
}

// A new node id as the element record takes one: `next_id` + 1 (stored back) while the counter
// is set and that id is free, else the first free id.
NodeId new_node_id(quadrel_doc::Document& doc) {
  if (doc.next_id != std::numeric_limits<std::uint64_t>::max()) {
    const NodeId id{doc.next_id + 1};
    if (!doc.nodes().count(id)) {
      doc.next_id = id.value;
      return id;
    }
  }
  return doc.next_gap_id();
}

Result<NodeId> insert(BoardBuild& b, NodeId parent, Node node) {
  auto r = b.doc.insert(parent, std::move(node));
  if (!r) return Error{insert_error(r.error())};
  return r.value();
}

Affine box_affine(const Fields& record) {
  return world_affine(box_number(record, "x", 0), box_number(record, "y", 0),
                      box_number(record, "width", 0), box_number(record, "height", 0),
                      f(record, "angle", 0));
}

bool is_frame_record(const Json& record) {
  return s(record, "kind") == std::optional<std::string>("frame");
}

// The indexed frame record named by the record's "frameId", with that id.
std::optional<std::pair<std::string, const Json*>> enclosing_frame(const BoardBuild& b,
                                                                   const Fields& record) {
  auto frame_id = s(record, "frameId");
  if (!frame_id) return std::nullopt;
  auto it = b.index.find(*frame_id);
  if (it == b.index.end() || !is_frame_record(*it->second)) return std::nullopt;
  return std::make_pair(*frame_id, it->second);
}

Node layout_group_node(NodeId id, const std::string& group_id, const Json& group) {
  Node n = Node::make(id, NodeKind::Frame{});
  n.fills.clear();
  n.source_id = group_id;
  n.name = text_or(group, "name", "Auto layout");
  n.plugin_data["zefra.role"] = "layoutGroup";
  n.plugin_data["zefra.layoutGroup"] = compact_text(group);
  return n;
}

// The layout group takes the appearance and box of the record that names it in "layoutFrameOf".
void take_frame_element(BoardBuild& b, NodeId layout_group, const Fields& record) {
  Node& n = *b.doc.get_mut(layout_group);
  n.fills = solid_fill(record);
  n.stroke = stroke(record);
  n.corner_radii.fill(f32_or(record, "cornerRadius", 0));
  n.size = box_size(record);
  n.plugin_data["zefra.frameElement"] = compact_text(record.record());
  b.world[layout_group] = box_affine(record);
}

// Local transforms from world transforms, and the sizes of groups fitted to their children.
void settle_transforms(BoardBuild& b) {
  for (const auto& [id, world] : b.world) {
    Node* n = b.doc.get_mut(id);
    if (!n) continue;
    Affine parent_world;
    if (n->parent && *n->parent != b.page) {
      if (auto p = b.world.find(*n->parent); p != b.world.end()) parent_world = p->second;
    }
    n->transform = parent_world.invert().value_or(Affine::identity()) * world;

    auto role = n->plugin_data.find("zefra.role");
    const bool fitted = n->kind.is<NodeKind::Group>() ||
                        (role != n->plugin_data.end() && role->second == "layoutGroup" &&
                         !n->plugin_data.count("zefra.frameElement"));
    if (!fitted) continue;
    const Affine to_local = world.invert().value_or(Affine::identity());
    bool any = false;
    float w = 0;
    float h = 0;
    for (NodeId child : n->children) {
      auto cw = b.world.find(child);
      const Node* c = b.doc.get(child);
      if (cw == b.world.end() || !c) continue;
      const Affine m = to_local * cw->second;
      const quadrel_doc::geom::Vec2 corners[] = {
          {0, 0}, {c->size.x, 0}, {c->size.x, c->size.y}, {0, c->size.y}};
      for (const auto& corner : corners) {
        const auto p = m.apply(corner);
        if (!any || p.x > w) w = p.x;
        if (!any || p.y > h) h = p.y;
        any = true;
      }
    }
    if (any) n->size = {std::max(w, 0.0f), std::max(h, 0.0f)};
  }
}

void write_page_data(BoardBuild& b, const Json& board) {
  Node& page = *b.doc.get_mut(b.page);
  const Json* version = member(board, "version");
  page.plugin_data["zefra.version"] = version ? compact_text(*version) : "1";
  if (const Json* camera = member(board, "camera")) {
    page.plugin_data["zefra.camera"] = compact_text(*camera);
  }
  if (const Json* guides = member(board, "guides")) {
    page.plugin_data["zefra.guides"] = compact_text(*guides);
  }
}

void read_text_styles(BoardBuild& b, const Json& board) {
  const Json* list = member(board, "textStyles");
  if (!list || !list->is_array()) return;
  for (const Json& rec : *list) {
    auto id = s(rec, "id");
    if (!id || !rec.is_object()) continue;
    b.doc.styles[*id] = quadrel_doc::Style{text_style_of(rec)};
    quadrel_doc::StyleMeta meta;
    meta.name = text_or(rec, "name", *id);
    meta.description = text_or(rec, "description", "");
    meta.property = quadrel_doc::StyleProperty::Text;
    b.doc.style_meta[*id] = std::move(meta);
  }
}

Result<bool> place_node(BoardBuild& b, NodeId parent, const Fields& record, const std::string& id,
                        const std::string& kind);

// Places one non-frame element record: into its frame, its layout group and its groups.
Result<bool> place_element(BoardBuild& b, const Json& element, const Json& groups,
                           std::vector<std::string>& used_layout_groups) {
  const Fields record(element);
  const std::string id = s(record, "id").value_or("");
  const std::string kind = s(record, "kind").value_or("image");

  NodeId parent = b.page;
  if (auto frame = enclosing_frame(b, record)) {
    if (auto it = b.frames.find(frame->first); it != b.frames.end()) {
      parent = it->second;
    } else {
      auto made = frame_node_at(b, *frame->second, frame->first);
      if (!made) return Error{made.error()};
      parent = *made;
    }
  }

  auto layout_group = s(record, "autoLayoutGroupId");
  if (!layout_group) layout_group = s(record, "layoutFrameOf");
  const Json* group = layout_group ? member(groups, *layout_group) : nullptr;
  if (group) {
    if (auto it = b.layout_groups.find(*layout_group); it != b.layout_groups.end()) {
      parent = it->second;
    } else {
      auto made = insert(b, parent, layout_group_node(new_node_id(b.doc), *layout_group, *group));
      if (!made) return Error{made.error()};
      b.layout_groups.emplace(*layout_group, *made);
      used_layout_groups.push_back(*layout_group);
      parent = *made;
    }
    if (s(record, "layoutFrameOf")) {
      take_frame_element(b, parent, record);
      return true;
    }
  }

  auto inner = group_chain(b, parent, record);
  if (!inner) return Error{inner.error()};
  // A "layoutFrameOf" that lost to an "autoLayoutGroupId" naming no group would make the
  // written record, which no longer carries that id, a layout frame on the next reading.
  const auto frame_of = s(record, "layoutFrameOf");
  if (frame_of && member(groups, *frame_of) && !group) {
    Json plain = element;
    plain.erase("layoutFrameOf");
    return place_node(b, *inner, plain, id, kind);
  }
  return place_node(b, *inner, record, id, kind);
}

Result<bool> place_node(BoardBuild& b, NodeId parent, const Fields& record, const std::string& id,
                        const std::string& kind) {
  Node node = element_node_with(new_node_id(b.doc), record, id, kind);
  const NodeId node_id = node.id;
  b.world[node_id] = box_affine(record);
  auto placed = insert(b, parent, std::move(node));
  if (!placed) return Error{placed.error()};
  return true;
}

}  // namespace

Result<NodeId> group_chain(BoardBuild& b, NodeId parent, const Fields& record) {
  std::vector<std::string> ids = id_list(record, "groupIds");
  for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
    auto key = std::make_pair(parent, *it);
    if (auto found = b.groups.find(key); found != b.groups.end()) {
      parent = found->second;
      continue;
    }
    Node g = Node::make(new_node_id(b.doc), NodeKind::Group{});
    g.name = "Group";
    g.source_id = *it;
    g.plugin_data["zefra.role"] = "group";
    auto made = insert(b, parent, std::move(g));
    if (!made) return Error{made.error()};
    b.groups.emplace(std::move(key), *made);
    parent = *made;
  }
  return parent;
}

namespace {

// `keyed` false makes a frame that no "frameId" can name (its record has no text id): it gets a
// node of its own instead of taking over the node of an earlier frame without id.
Result<NodeId> frame_chain(BoardBuild& b, const Json& record, const std::string& id, bool keyed) {
  // The chain of frames from this one outward, walked without recursion: each level is made
  // inside the one after it.
  struct Level {
    const Json* record;
    std::string id;
  };
  std::vector<Level> chain{{&record, id}};
  NodeId outer = b.page;
  bool outer_found = false;
  for (int depth = 0;; ++depth) {
    const Level& level = chain.back();
    if (keyed || depth > 0) {
      if (auto it = b.frames.find(level.id); it != b.frames.end()) {
        outer = it->second;
        outer_found = true;
        break;
      }
    }
    auto enclosing = enclosing_frame(b, *level.record);
    if (!enclosing || enclosing->first == level.id || depth >= kMaxFrameDepth) break;
    chain.push_back({enclosing->second, enclosing->first});
  }
  if (outer_found) chain.pop_back();

  for (std::size_t i = chain.size(); i-- > 0;) {
    const Level& level = chain[i];
    const bool key_this = keyed || i > 0;
    auto inner = group_chain(b, outer, *level.record);
    if (!inner) return Error{inner.error()};
    if (key_this) {
      if (auto it = b.frames.find(level.id); it != b.frames.end()) {
        outer = it->second;
        continue;
      }
    }
    Node node = element_node_with(new_node_id(b.doc), *level.record, level.id, "frame");
    const NodeId node_id = node.id;
    b.world[node_id] = box_affine(*level.record);
    auto made = insert(b, *inner, std::move(node));
    if (!made) return Error{made.error()};
    if (key_this) b.frames.emplace(level.id, node_id);
    outer = node_id;
  }
  return outer;
}

}  // namespace

Result<NodeId> frame_node_at(BoardBuild& b, const Json& record, const std::string& id) {
  return frame_chain(b, record, id, true);
}

namespace {

// The elements with a fresh id for every record whose text id a later record repeats, or none
// when no id repeats. The later record keeps the id, as the element index has it, so frames and
// links resolve the same way on every reading and a written board repeats no id. The fresh id is
// the id followed by "~" and the smallest number from 2 that no record's id takes.
std::optional<Json> with_unique_ids(const Json& elements) {
  std::unordered_map<std::string, std::size_t> last;
  last.reserve(elements.size());
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (auto id = s(elements[i], "id")) last.insert_or_assign(std::move(*id), i);
  }
  if (last.size() == elements.size()) return std::nullopt;
  std::optional<Json> out;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    auto id = s(elements[i], "id");
    if (!id || last[*id] == i) continue;
    if (!out) out = elements;
    for (std::uint64_t n = 2;; ++n) {
      std::string fresh = *id + "~" + std::to_string(n);
      if (last.count(fresh)) continue;
      last.emplace(fresh, i);
      (*out)[i]["id"] = std::move(fresh);
      break;
    }
  }
  return out;
}

}  // namespace

Result<BoardDocument> board_to_document(const Json& board) {
  BoardBuild b;
  b.doc = quadrel_doc::Document::make_new("Board");
  b.page = b.doc.add_page("Page 1");

  static const Json kNone;
  const Json* elements = member(board, "elements");
  if (!elements || !elements->is_array()) elements = nullptr;
  const Json* groups_value = member(board, "groups");
  const Json& groups = groups_value && groups_value->is_object() ? *groups_value : kNone;

  // Kept alive for the whole conversion: the index and frame chains point into it.
  std::optional<Json> renamed;
  if (elements) {
    renamed = with_unique_ids(*elements);
    if (renamed) elements = &*renamed;
    b.index = element_index(*elements);
    b.doc.unjournaled(b.page)->children.reserve(elements->size());
  }

  std::vector<std::string> used_layout_groups;
  if (elements) {
    for (const Json& record : *elements) {
      if (s(record, "kind") == std::optional<std::string>("frame")) {
        const auto id = s(record, "id");
        auto made = frame_chain(b, record, id.value_or(""), id.has_value());
        if (!made) return Error{made.error()};
        continue;
      }
      auto placed = place_element(b, record, groups, used_layout_groups);
      if (!placed) return Error{placed.error()};
    }
  }

  const std::vector<NodeId> top = b.doc.get(b.page)->children;
  for (NodeId child : top) to_document::fit(b.doc, child, b.world);
  settle_transforms(b);

  if (board.is_object()) {
    write_page_data(b, board);
  } else {
    b.doc.get_mut(b.page)->plugin_data["zefra.version"] = "1";
  }
  session::styles::read_board_styles(board, b.doc);
  read_text_styles(b, board);

  if (groups.is_object()) {
    Json orphans = Json::object();
    for (const auto& [gid, rec] : groups.items()) {
      if (!b.layout_groups.count(gid)) orphans[gid] = rec;
    }
    if (!orphans.empty()) {
      b.doc.get_mut(b.page)->plugin_data["zefra.orphanGroups"] = compact_text(orphans);
    }
  }
  return BoardDocument{std::move(b.doc), b.page};
}

namespace {

// A page text parsed as JSON, or none when it is missing or does not parse.
std::optional<Json> page_json(const Node& page, const char* key) {
  auto it = page.plugin_data.find(key);
  if (it == page.plugin_data.end()) return std::nullopt;
  auto parsed = quadrel_doc::json_io::parse(it->second);
  if (!parsed) return std::nullopt;
  return std::move(parsed.value());
}

}  // namespace

Json document_to_board(const quadrel_doc::Document& doc, NodeId page_id) {
  Json groups = Json::object();
  Json elements = Json::array();
  Json camera = Json::object();
  Json guides = Json::array();
  Json version = 1;
  if (const Node* page = doc.get(page_id)) {
    if (auto orphans = page_json(*page, "zefra.orphanGroups"); orphans && orphans->is_object()) {
      for (auto& [gid, rec] : orphans->items()) groups[gid] = std::move(rec);
    }
    for (NodeId child : page->children)
      to_board::visit(doc, child, to_board::Ctx{}, elements, groups);
    if (auto v = page_json(*page, "zefra.version")) version = std::move(*v);
    if (auto v = page_json(*page, "zefra.camera")) camera = std::move(*v);
    if (auto v = page_json(*page, "zefra.guides")) guides = std::move(*v);
  }
  Json board = Json::object();
  board["camera"] = std::move(camera);
  board["elements"] = std::move(elements);
  board["groups"] = std::move(groups);
  board["guides"] = std::move(guides);
  board["styles"] = session::styles::styles_list(doc);
  board["textStyles"] = text_styles_json(doc);
  board["version"] = std::move(version);
  return board;
}

}  // namespace zefra_core::zefra
