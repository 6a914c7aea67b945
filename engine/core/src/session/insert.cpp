// Inserting placed elements: a batch of element records is prepared (texts sized to their
// content, the batch centred on a point, a single element placed in free space beside another)
// and handed to the structural "insert" command, which makes the nodes and settles the board.
#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "session/places.hpp"
#include "zefra_core/layout/hooks.hpp"
#include "zefra_core/session.hpp"
#include "zefra_core/session/element_ops.hpp"
#include "zefra_core/session/placement.hpp"
#include "zefra_core/zefra/board_json.hpp"
#include "zefra_core/zefra/text.hpp"

namespace zefra_core::session {

namespace qd = quadrel_doc;
namespace zf = zefra_core::zefra;
using qd::node::Node;

std::optional<std::pair<float, float>> point2(const Json& value) {
  if (!value.is_array() || value.size() < 2 || !value[0].is_number() || !value[1].is_number()) {
    return std::nullopt;
  }
  return std::pair{zf::to_f32(value[0].get<double>()), zf::to_f32(value[1].get<double>())};
}

namespace placement {

Json arr(const std::array<double, 4>& box) {
  Json out = Json::array();
  for (const double v : box) out.push_back(zf::finite_or_null(v));
  return out;
}

}  // namespace placement

namespace assets {

Json eagle_values(const Json& tags, const Json& rating, const Json& note) {
  std::int64_t stars = 0;
  if (rating.is_number_unsigned()) {
    const auto v = rating.get<std::uint64_t>();
    if (v <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      stars = static_cast<std::int64_t>(v);
    }
  } else if (rating.is_number_integer()) {
    stars = rating.get<std::int64_t>();
  }
  return Json{{"tags", tags.is_array() ? tags : Json::array()},
              {"rating", stars},
              {"note", note.is_string() ? note : Json("")}};
}

}  // namespace assets

namespace {

double rounded4(double v) {
  return std::round(v * 10000) / 10000;
}

// Texts take the unwrapped size of their content.
void fit_texts(Json& batch) {
  for (Json& record : batch) {
    if (zf::text(record, "kind") != std::optional<std::string>("text")) continue;
    const qd::geom::Vec2 size = hooks::measure_text(zf::text_props(record), std::nullopt);
    record["width"] = zf::finite_or_null(rounded4(size.x));
    record["height"] = zf::finite_or_null(rounded4(size.y));
  }
}

// The batch moved so that the middle of its bounding box lands on `at`.
void centre_on(Json& batch, const Json& at) {
  const auto coord = [&](std::size_t i) {
    return i < at.size() ? zf::number_of(at[i]).value_or(0) : 0.0;
  };
  const double cx = coord(0);
  const double cy = coord(1);
  constexpr double kBig = std::numeric_limits<double>::max();
  double min_x = kBig;
  double min_y = kBig;
  double max_x = -kBig;
  double max_y = -kBig;
  for (const Json& record : batch) {
    const double x = zf::number_or(record, "x", 0);
    const double y = zf::number_or(record, "y", 0);
    min_x = std::min(min_x, x);
    min_y = std::min(min_y, y);
    max_x = std::max(max_x, x + zf::number_or(record, "width", 0));
    max_y = std::max(max_y, y + zf::number_or(record, "height", 0));
  }
  if (!(min_x <= max_x)) return;
  const double dx = cx - (min_x + max_x) / 2;
  const double dy = cy - (min_y + max_y) / 2;
  for (Json& record : batch) {
    if (!record.is_object()) continue;
    record["x"] = zf::finite_or_null(zf::number_or(record, "x", 0) + dx);
    record["y"] = zf::finite_or_null(zf::number_or(record, "y", 0) + dy);
  }
}

struct Box {
  double x, y, w, h;
};

// The world boxes a placed element must keep clear of: every visible element but the target's
// ancestors (the target itself is one).
std::vector<Box> obstacles(const Session& s, NodeId target) {
  std::unordered_set<NodeId> above;
  for (const Node* n = s.doc.get(target); n && n->parent;) {
    if (!above.insert(*n->parent).second) break;
    n = s.doc.get(*n->parent);
  }
  std::vector<Box> out;
  for (const auto& [id, n] : s.doc.nodes()) {
    if (!n.source_id || !n.visible || above.count(id) > 0) continue;
    const qd::geom::Rect r = world_aabb(s.doc, id);
    if (r.w > 0 || r.h > 0) out.push_back({r.x, r.y, r.w, r.h});
  }
  return out;
}

// The start of the row search: right of the rightmost element of the import batch `tag`, or
// right of the target.
std::array<double, 2> anchor_of(const Session& s, const Json& target,
                                const std::optional<std::string>& tag) {
  if (tag) {
    std::vector<NodeId> ids;
    for (const auto& [id, n] : s.doc.nodes()) {
      if (n.source_id) ids.push_back(id);
    }
    std::sort(ids.begin(), ids.end());
    std::optional<std::array<double, 2>> best;
    double right = 0;
    for (const NodeId id : ids) {
      const std::optional<Json> record = element_of(s, id);
      if (!record || zf::text(*record, "importGroupId") != tag) continue;
      const double x = zf::number_or(*record, "x", 0);
      const double edge = x + zf::number_or(*record, "width", 0);
      if (!best || edge > right) {
        right = edge;
        best = {edge, zf::number_or(*record, "y", 0)};
      }
    }
    if (best) return *best;
  }
  return {zf::number_or(target, "x", 0) + zf::number_or(target, "width", 0),
          zf::number_or(target, "y", 0)};
}

constexpr int kRows = 16;
constexpr int kTriesPerRow = 256;

std::array<double, 2> free_place(const std::vector<Box>& boxes, std::array<double, 2> start,
                                 double w, double h, double gap) {
  const std::array<double, 2> fallback{start[0] + gap, start[1]};
  if (boxes.empty()) return fallback;
  const double margin = std::max(gap - 0.01, 0.0);
  for (int row = 0; row < kRows; ++row) {
    const double y = start[1] + row * (gap + h);
    double x = start[0] + gap;
    for (int attempt = 0; attempt < kTriesPerRow; ++attempt) {
      std::optional<double> push;
      for (const Box& b : boxes) {
        if (b.x < x + w + margin && x - margin < b.x + b.w && b.y < y + h + margin &&
            y - margin < b.y + b.h) {
          push = std::max(push.value_or(b.x + b.w), b.x + b.w);
        }
      }
      if (!push) return {x, y};
      x = *push + gap;
    }
  }
  return fallback;
}

}  // namespace

void Session::free_beside(Json& record, const Json& beside) {
  const std::optional<std::string> target_id = zf::text(beside, "id");
  const std::optional<NodeId> target = target_id ? node(*target_id) : std::nullopt;
  if (!target || !record.is_object()) return;
  const std::optional<Json> of = element_of(*this, *target);
  if (!of) return;
  const double gap = zf::number(beside, "gap").value_or(24);
  const std::optional<std::string> tag = zf::text(beside, "tag");
  const std::array<double, 2> start = anchor_of(*this, *of, tag);
  const double w = zf::number_or(*of, "width", 0);
  const double h = zf::number_or(*of, "height", 0);
  const std::array<double, 2> at = free_place(obstacles(*this, *target), start, w, h, gap);
  record["x"] = zf::finite_or_null(at[0]);
  record["y"] = zf::finite_or_null(at[1]);
  record["width"] = zf::finite_or_null(w);
  record["height"] = zf::finite_or_null(h);
  if (tag) {
    record["importGroupId"] = *tag;
    if (const std::optional<std::string> link = zf::text(*of, "link")) record["source"] = *link;
  }
  if (zf::text(*of, "kind") == std::optional<std::string>("web") && !record.contains("name")) {
    std::string name = "web page";
    if (const std::optional<std::string> given = zf::text(*of, "name")) {
      name = *given;
    } else if (const std::optional<std::string> link = zf::text(*of, "link")) {
      name = element_ops::host_of(*link).value_or(name);
    }
    record["name"] = "Frame of " + name;
  }
}

Json Session::insert_placed(const Json& request, const std::vector<std::string>& selection,
                            std::uint64_t since) {
  const Json* given = zf::member(request, "elements");
  Json batch = given && given->is_array() ? *given : Json::array();
  if (!batch.empty()) {
    if (zf::flag(request, "fit")) fit_texts(batch);
    if (const Json* at = zf::member(request, "centre"); at && at->is_array()) {
      centre_on(batch, *at);
    }
    if (const Json* beside = zf::member(request, "beside"); beside && beside->is_object()) {
      free_beside(batch[0], *beside);
    }
  }

  const Json* above = zf::member(request, "above");
  const Json command_request{{"op", "insert"},
                             {"elements", std::move(batch)},
                             {"place", zf::flag(request, "place")},
                             {"above", above ? *above : Json::array()}};
  const CommandResult result = command("insert", command_request, {});
  const std::vector<std::string> made = result.ids.value_or(std::vector<std::string>{});

  Json out = answer(since);
  const std::string select = zf::text_or(request, "select", "");
  if (select == "keep") {
    out["selection"] = selection;
  } else if (select == "none") {
    out["selection"] = Json::array();
  } else {
    out["selection"] = made;
  }
  out["made"] = made;
  return out;
}

}  // namespace zefra_core::session
