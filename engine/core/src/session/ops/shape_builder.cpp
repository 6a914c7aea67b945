// "shapeBuilder": the regions the outlines of the selected shapes cut the plane into, the region
// under the pointer, and merging chosen regions into a new vector or removing them. The
// arrangement is kept in the process-wide store of session/vtools, so pointer queries reuse it.
#include <cmath>
#include <functional>
#include <mutex>

#include <nlohmann/json.hpp>

#include "session/ops/ops.hpp"
#include "zefra_core/boolean.hpp"
#include "zefra_core/session.hpp"
#include "zefra_core/session/vtools.hpp"
#include "zefra_core/vector.hpp"
#include "zefra_core/zefra/board_json.hpp"

namespace zefra_core::session::ops {

namespace zf = zefra_core::zefra;
namespace bl = zefra_core::boolean;
using quadrel_doc::geom::Path;

namespace {

constexpr double kBuilderSliver = 0.001;

// What the arrangement was built from, beyond ids and revision: boards of other sessions may
// share both, and must not share an arrangement.
std::uint64_t records_key(const std::vector<std::optional<Json>>& records) {
  std::uint64_t key = records.size();
  for (const std::optional<Json>& record : records) {
    const std::uint64_t h = std::hash<std::string>{}(record ? record->dump() : std::string());
    key = (key ^ h) * 0x100000001B3ull;
  }
  return key;
}

std::vector<Path> builder_paths(const bl::ShapeSet& set) {
  std::vector<Path> paths;
  for (const bl::Shape& shape : set) {
    if (std::optional<Path> p = bl::paths_of(shape)) paths.push_back(std::move(*p));
  }
  return paths;
}

std::optional<Json> rebuilt(const std::string& id, const bl::ShapeSet& set, const Json& style,
                            const std::string& name) {
  std::optional<Json> out = bl::vector_from(id, builder_paths(set), style, name);
  if (out) {
    for (const char* key : {"booleanOp", "booleanSources", "booleanBox"}) out->erase(key);
  }
  return out;
}

// The listing: the layers with area and every region as SVG path data.
Json builder_listing(const vtools::Arranged& a) {
  Json layers = Json::array();
  for (std::size_t i = 0; i < a.ids.size() && i < a.shapes.size(); ++i) {
    if (!a.shapes[i].empty()) layers.push_back(a.ids[i]);
  }
  Json regions = Json::array();
  for (const bl::Cell& cell : a.cells) {
    Json members = Json::array();
    for (const unsigned m : cell.members) {
      if (m < a.ids.size()) members.push_back(a.ids[m]);
    }
    regions.push_back(Json{{"d", vector::path_svg(builder_paths(cell.shape))},
                           {"members", std::move(members)},
                           {"area", zf::finite_or_null(cell.area)}});
  }
  return Json{{"layers", std::move(layers)}, {"regions", std::move(regions)}};
}

// The usable entries of "regions": whole non-negative numbers below `count`, in order.
std::vector<std::size_t> picked_regions(const Json& request, std::size_t count) {
  std::vector<std::size_t> out;
  const Json* regions = zf::member(request, "regions");
  if (!regions || !regions->is_array()) return out;
  for (const Json& v : *regions) {
    if (v.is_number_unsigned()) {
      if (v.get<std::uint64_t>() < count) out.push_back(static_cast<std::size_t>(v.get<std::uint64_t>()));
    } else if (v.is_number()) {
      const double d = v.get<double>();
      if (d >= 0 && std::floor(d) == d && d < static_cast<double>(count)) {
        out.push_back(static_cast<std::size_t>(d));
      }
    }
  }
  return out;
}

Json apply_builder(Session& s, Request& r, std::unique_lock<std::mutex> held) {
  const vtools::Arranged& a = *vtools::ARRANGED.arranged;
  const std::vector<std::size_t> picked = picked_regions(r.json, a.cells.size());
  if (picked.empty()) return Json{{"error", "no region"}};
  const Json* remove = zf::member(r.json, "remove");
  const bool removing = remove && remove->is_boolean() && remove->get<bool>();
  const bl::Resolved resolved = bl::resolve(a.shapes, a.cells, picked, removing);
  const std::vector<std::string> ids = a.ids;
  held.unlock();

  std::vector<NodeId> nodes;
  std::vector<Json> records;
  for (const std::string& id : ids) {
    const std::optional<NodeId> n = s.node(id);
    std::optional<Json> record = n ? element_of(s, *n) : std::nullopt;
    if (!record) return Json{{"error", "layers changed"}};
    nodes.push_back(*n);
    records.push_back(std::move(*record));
  }

  // The rewritten sources are written first: a record the document refuses leaves the board as
  // it was.
  Json selection = Json::array();
  Json edits = Json::array();
  std::vector<NodeId> deleted;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const std::optional<bl::ShapeSet>& left = resolved.left[i];
    if (!left) {
      selection.push_back(ids[i]);
      continue;
    }
    std::optional<Json> record;
    if (bl::area(*left) > kBuilderSliver) {
      const std::optional<std::string> name = zf::text(records[i], "name");
      record = rebuilt(ids[i], *left, records[i], name.value_or("Vector"));
    }
    if (!record) {
      deleted.push_back(nodes[i]);
      continue;
    }
    edits.push_back(std::move(*record));
    selection.push_back(ids[i]);
  }
  if (!edits.empty()) {
    if (const std::optional<Structural> refused = s.patch(edits)) {
      return Json{{"error", to_string(*refused)}};
    }
  }

  std::optional<std::string> made;
  if (resolved.merged && resolved.merged->second < records.size()) {
    const unsigned top = resolved.merged->second;
    if (std::optional<Json> merged =
            rebuilt(fresh_id(), resolved.merged->first, records[top], "Vector")) {
      const std::optional<NodeId> parent = s.doc.get(nodes[top])->parent;
      insert_above(s, nodes[top], *merged);
      if (parent && *parent != s.root) s.settle({*parent}, {});
      if (parent && *parent == s.root) s.mark_order_changed();
      made = zf::text_or(*merged, "id", "");
    }
  }

  for (const NodeId n : deleted) {
    const quadrel_doc::node::Node* node = s.doc.get(n);
    if (!node) continue;
    const std::optional<NodeId> parent = node->parent;
    remove_element(s, n);
    if (parent && *parent != s.root) s.settle({*parent}, {});
    if (parent && *parent == s.root) s.mark_order_changed();
  }

  Json answer = s.answer(r.rev0);
  if (made) selection.push_back(*made);
  answer["selection"] = std::move(selection);
  answer["made"] = made ? Json(*made) : Json(nullptr);
  return answer;
}

Json shape_builder_op(Session& s, Request& r) {
  std::vector<std::string> ids;
  std::vector<std::optional<Json>> records;
  for (const NodeId node : shape_sources(s, r.selection_ids, true)) {
    ids.push_back(s.element_id(node).value_or(""));
    records.push_back(element_of(s, node));
  }
  const std::uint64_t key = records_key(records);
  const std::uint64_t revision = s.doc.dirty.revision;

  std::unique_lock<std::mutex> held(vtools::ARRANGED.lock);
  std::optional<vtools::Arranged>& cached = vtools::ARRANGED.arranged;
  if (!cached || cached->revision != revision || cached->ids != ids || cached->source_key != key) {
    vtools::Arranged a;
    a.ids = ids;
    a.revision = revision;
    a.source_key = key;
    // An unreadable source keeps its place with no area, so member indices stay source indices.
    for (const std::optional<Json>& record : records) {
      a.shapes.push_back(record ? bl::area_shapes(*record) : bl::ShapeSet{});
    }
    a.cells = bl::arrange(a.shapes);
    cached = std::move(a);
  }

  const std::string action = zf::text_or(r.json, "action", "");
  if (action == "hit") {
    const Json* at = zf::member(r.json, "at");
    const auto coordinate = [&](std::size_t i) {
      if (!at || !at->is_array() || i >= at->size()) return 0.0;
      return zf::number_of((*at)[i]).value_or(0);
    };
    const std::optional<std::size_t> region =
        bl::cell_at(cached->cells, {coordinate(0), coordinate(1)});
    return Json{{"region", region ? Json(*region) : Json(nullptr)}};
  }
  if (action == "apply") return apply_builder(s, r, std::move(held));
  return builder_listing(*cached);
}

}  // namespace

void add_shape_builder_ops(Table& table) { table.named.emplace("shapeBuilder", &shape_builder_op); }

}  // namespace zefra_core::session::ops
