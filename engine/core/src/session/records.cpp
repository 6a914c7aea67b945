// Element records of nodes: the one way the session turns a node into the board record the
// shell and plug-ins see, and the cheap id-and-geometry form used by packed answers.
#include <cmath>

#include <nlohmann/json.hpp>

#include "session/roles.hpp"
#include "zefra_core/session.hpp"
#include "zefra_core/zefra/board_json.hpp"
#include "zefra_core/zefra/element.hpp"
#include "zefra_core/zefra/geometry.hpp"
#include "zefra_core/zefra/paint.hpp"

namespace zefra_core::session {

namespace qd = quadrel_doc;
namespace zf = zefra_core::zefra;

namespace {

// The geometry computed from the node's world transform and size: x, y, width, height, angle.
std::array<double, 5> computed_box(const qd::Document& doc, const qd::node::Node& n) {
  const qd::geom::Affine world = doc.world_transform(n.id);
  const zf::BoxPlace p = zf::zefra_geometry(world, n.size.x, n.size.y);
  return {p.x, p.y, zf::round_to(n.size.x, 4), zf::round_to(n.size.y, 4), p.angle};
}

Json layout_group_record(const qd::Document& doc, const qd::node::Node& n) {
  std::optional<Json> read = zf::stored_json(data_of(n, kFrameElementKey));
  if (!read || !read->is_object()) return nullptr;
  Json rec = std::move(*read);

  const auto box = computed_box(doc, n);
  const double opacity = zf::number_or(rec, "opacity", 1);
  Json stored = Json::array();
  for (const char* key : {"x", "y", "width", "height", "angle"}) {
    stored.push_back(zf::finite_or_null(zf::number_or(rec, key, 0)));
  }
  stored.push_back(zf::finite_or_null(opacity));
  const zf::ExactGeometry g =
      zf::exact_geometry(stored, box[0], box[1], box[2], box[3], box[4], opacity);
  rec["x"] = zf::finite_or_null(g[0]);
  rec["y"] = zf::finite_or_null(g[1]);
  rec["width"] = zf::finite_or_null(g[2]);
  rec["height"] = zf::finite_or_null(g[3]);
  rec["angle"] = zf::finite_or_null(g[4]);
  rec["fillColor"] = zf::fill_hex(n.fills);
  rec["cornerRadius"] = zf::num4(n.corner_radii[0]);
  zf::write_stroke(rec, n.stroke);
  return rec;
}

}  // namespace

std::optional<Json> element_of(const Session& session, NodeId id) {
  const qd::node::Node* n = session.doc.get(id);
  if (!n || n->kind.is<qd::node::NodeKind::Page>()) return std::nullopt;
  if (has_role(*n, kGroup)) return std::nullopt;
  if (has_role(*n, kLayoutGroup)) {
    Json rec = layout_group_record(session.doc, *n);
    if (rec.is_null()) return std::nullopt;
    return rec;
  }
  const Chain chain = chain_of(session, id);
  return zf::element_json(*n, session.doc.world_transform(id), chain.frame_id,
                          chain.layout_group_id, chain.group_ids);
}

std::optional<Place> Session::place(NodeId id) const {
  const qd::node::Node* n = doc.get(id);
  if (!n || n->kind.is<qd::node::NodeKind::Page>()) return std::nullopt;
  if (has_role(*n, kGroup)) return std::nullopt;
  if (!data_of(*n, kRoleKey)) {
    const std::string* text = data_of(*n, kGeometryKey);
    if (const auto stored = text ? zf::parse_geometry(*text) : std::nullopt) {
      const auto box = computed_box(doc, *n);
      const Json stored_json = *stored;
      const zf::ExactGeometry g = zf::exact_geometry(stored_json, box[0], box[1], box[2], box[3],
                                                     box[4], zf::round_to(n->opacity, 4));
      return Place{plain_id(*n), {g[0], g[1], g[2], g[3], g[4]}};
    }
  }
  const std::optional<Json> rec = element_of(*this, id);
  if (!rec || !rec->is_object()) return std::nullopt;
  const auto rid = rec->find("id");
  if (rid == rec->end() || !rid->is_string()) return std::nullopt;
  return Place{
      rid->get<std::string>(),
      {zf::number_or(*rec, "x", 0), zf::number_or(*rec, "y", 0), zf::number_or(*rec, "width", 0),
       zf::number_or(*rec, "height", 0), zf::number_or(*rec, "angle", 0)}};
}

}  // namespace zefra_core::session
