// "groupBy": sorts pictures into value groups of one facet (ruled facets from measured facts and
// boxes, any other facet from the caller's values) and lays each group out as a masonry wall, the
// walls in a row, through "masonryMany" in the same journal, so the regrouping is one step.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "layout/total_order.hpp"
#include "quadrel_doc/node.hpp"
#include "session/gather.hpp"
#include "session/ops/ops.hpp"
#include "session/roles.hpp"
#include "zefra_core/facets.hpp"
#include "zefra_core/zefra/board_json.hpp"

namespace zefra_core::session::ops {

namespace zf = zefra_core::zefra;
using quadrel_doc::node::NodeKind;

namespace {

constexpr double kDefaultGap = 240;

// The number a "style" value sorts by: the text after its first six bytes as a signed decimal
// integer, 0 when it does not read as one.
std::int64_t style_number(const std::string& value) {
  if (value.size() <= 6) return 0;
  std::string_view rest(value);
  rest.remove_prefix(6);
  bool minus = false;
  if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
    minus = rest.front() == '-';
    rest.remove_prefix(1);
  }
  if (rest.empty() || rest.front() < '0' || rest.front() > '9') return 0;
  std::uint64_t magnitude = 0;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), magnitude);
  if (ec != std::errc() || end != rest.data() + rest.size()) return 0;
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (!minus && magnitude > kMax) return 0;
  if (minus && magnitude > kMax + 1) return 0;
  if (minus) return magnitude == kMax + 1 ? std::numeric_limits<std::int64_t>::min()
                                          : -static_cast<std::int64_t>(magnitude);
  return static_cast<std::int64_t>(magnitude);
}

Json finite_or_null(double v) { return std::isfinite(v) ? Json(v) : Json(); }

// The wall that now holds a unit: its parent, when that is a frame-like element of the board
// and not a role node.
Json wall_of(const Session& s, const std::string& unit) {
  const std::optional<NodeId> node = s.node(unit);
  const auto* n = node ? s.doc.get(*node) : nullptr;
  if (!n || !n->parent || *n->parent == s.root) return Json();
  const auto* p = s.doc.get(*n->parent);
  if (!p) return Json();
  const bool frame_like = p->kind.is<NodeKind::Frame>() || p->kind.is<NodeKind::Component>() ||
                          p->kind.is<NodeKind::ComponentSet>() ||
                          p->kind.is<NodeKind::Instance>();
  if (!frame_like || data_of(*p, kRoleKey)) return Json();
  const std::optional<std::string> id = s.element_id(p->id);
  return id ? Json(*id) : Json();
}

}  // namespace

Json group_by_request(const Session& s, const Json& request, GroupByPlan& plan) {
  plan = {};
  const std::string facet = zf::text_or(request, "facet", "");
  const std::vector<std::string> targets = zf::id_list(request, "targets");
  std::unordered_map<std::string, std::size_t> position;
  for (std::size_t i = 0; i < targets.size(); ++i) position[targets[i]] = i;

  const GatherLists lists = gather_list_of(s, targets, false);
  plan.pictures = lists.take.size();
  if (lists.take.empty()) return Json::object();

  const std::optional<std::string> facts_text = zf::text(request, "facts");
  const std::vector<std::optional<facets::Facts>> rows =
      facts_text ? facets::rows(*facts_text) : std::vector<std::optional<facets::Facts>>{};
  const Json* categories = zf::member(request, "categories");

  struct Taken {
    const facets::Facts* facts = nullptr;
    std::optional<std::array<double, 5>> box;
    std::optional<std::string> value;
    std::optional<std::size_t> target;
  };
  std::vector<Taken> taken(lists.take.size());
  std::vector<double> busyness;
  for (std::size_t i = 0; i < lists.take.size(); ++i) {
    Taken& t = taken[i];
    const std::string& picture = lists.take[i].first;
    if (const auto it = position.find(picture); it != position.end()) {
      t.target = it->second;
      if (it->second < rows.size() && rows[it->second]) t.facts = &*rows[it->second];
    }
    if (const std::optional<NodeId> node = s.node(picture)) {
      if (const std::optional<Place> place = s.place(*node)) t.box = place->second;
    }
    if (t.facts) busyness.push_back(t.facts->busyness);
  }
  const facets::Cuts cuts = facets::busy_cuts(std::move(busyness));

  const bool ruled = facets::ruled(facet);
  for (Taken& t : taken) {
    if (ruled) {
      if (t.box) {
        t.value = facets::category(facet, t.facts, (*t.box)[2], (*t.box)[3], cuts.low, cuts.high);
      }
    } else if (t.target && categories && categories->is_array() &&
               *t.target < categories->size() && (*categories)[*t.target].is_string()) {
      t.value = (*categories)[*t.target].get<std::string>();
    }
  }

  // Wall order of the values.
  std::vector<std::string> order;
  if (facet == "style") {
    std::unordered_set<std::string> seen;
    for (const Taken& t : taken) {
      if (t.value && seen.insert(*t.value).second) order.push_back(*t.value);
    }
    std::stable_sort(order.begin(), order.end(), [](const std::string& a, const std::string& b) {
      return style_number(a) < style_number(b);
    });
  } else {
    order = zf::id_list(request, "values");
  }

  std::map<std::string, std::vector<std::pair<facets::Key, std::size_t>>> buckets;
  for (std::size_t i = 0; i < taken.size(); ++i) {
    if (taken[i].value) {
      buckets[*taken[i].value].emplace_back(facets::key_of(taken[i].facts), i);
    }
  }

  Json groups = Json::array();
  Json columns = Json::array();
  const std::optional<double> given_columns = zf::number(request, "columns");
  for (const std::string& value : order) {
    const auto found = buckets.find(value);
    if (found == buckets.end() || found->second.empty()) continue;
    auto members = found->second;
    std::stable_sort(members.begin(), members.end(),
                     [](const auto& a, const auto& b) { return facets::key_less(a.first, b.first); });
    Json units = Json::array();
    std::unordered_set<std::string> unit_seen;
    for (const auto& [key, i] : members) {
      const std::string& unit = lists.take[i].second;
      if (unit_seen.insert(unit).second) units.push_back(unit);
    }
    plan.walls.push_back({value, units.front().get<std::string>(), members.size()});
    groups.push_back(std::move(units));
    columns.push_back(wall_columns(given_columns, members.size()));
    // A repeated value in "values" gives no second wall.
    buckets.erase(found);
  }

  // Anchor: the source's box, else the top-left of the pictures' bounds.
  double x = std::numeric_limits<double>::infinity();
  double y = x;
  const std::optional<std::string> source = zf::text(request, "source");
  const std::optional<NodeId> source_node = source ? s.node(*source) : std::nullopt;
  if (const std::optional<Place> at = source_node ? s.place(*source_node) : std::nullopt) {
    x = at->second[0];
    y = at->second[1];
  } else {
    for (const Taken& t : taken) {
      if (!t.box) continue;
      const auto [bx, by, bw, bh, r] = *t.box;
      double left = bx;
      double top = by;
      if (r != 0) {
        const double c = std::fabs(std::cos(r));
        const double sn = std::fabs(std::sin(r));
        left = bx + bw / 2 - (c * bw + sn * bh) / 2;
        top = by + bh / 2 - (sn * bw + c * bh) / 2;
      }
      x = std::min(x, left);
      y = std::min(y, top);
    }
  }

  double width = 0;
  if (const std::optional<double> given = zf::number(request, "width")) {
    width = *given;
  } else {
    std::vector<double> widths;
    widths.reserve(taken.size());
    for (const Taken& t : taken) widths.push_back(t.box ? (*t.box)[2] : 0.0);
    width = layout::upper_median(std::move(widths));
  }

  const Json* natural = zf::member(request, "natural");
  const Json* drop_empty = zf::member(request, "dropEmpty");
  return Json{
      {"op", "masonryMany"},
      {"groups", std::move(groups)},
      {"columns", std::move(columns)},
      {"natural", natural && natural->is_boolean() ? *natural : Json(true)},
      {"width", finite_or_null(width)},
      {"place", Json::array({finite_or_null(x), finite_or_null(y),
                             zf::number_or(request, "gap", kDefaultGap)})},
      {"dropEmpty", drop_empty ? *drop_empty : Json::array()},
      {"quiet", true},
      {"selection", Json::array()}};
}

std::int64_t wall_columns(std::optional<double> given, std::size_t pictures) {
  if (given && !std::isnan(*given)) {
    // Bounded: a count of 0 would divide the wall by zero and a huge one would allocate without
    // bound.
    return static_cast<std::int64_t>(
        std::clamp(std::trunc(*given), 1.0, static_cast<double>(kMaxWallColumns)));
  }
  const double n = static_cast<double>(pictures);
  const auto computed = static_cast<std::int64_t>(std::trunc(0.9 * std::sqrt(n) + 0.5));
  return std::clamp<std::int64_t>(computed, 2, 8);
}

Json group_by_op(Session& s, const Json& request) {
  GroupByPlan plan;
  const Json many = group_by_request(s, request, plan);
  if (plan.pictures == 0) return Json{{"error", "no pictures there"}};
  Json answer = s.op_inner(many);
  if (!answer.is_object()) answer = Json::object();
  Json walls = Json::array();
  for (const GroupByPlan::Wall& w : plan.walls) {
    walls.push_back(Json{{"cat", w.value}, {"wall", wall_of(s, w.first_unit)}, {"count", w.count}});
  }
  answer["walls"] = std::move(walls);
  return answer;
}

namespace {

Json group_by_named(Session& s, Request& r) { return group_by_op(s, r.json); }

}  // namespace

void add_facet_ops(Table& table) { table.named.emplace("groupBy", &group_by_named); }

}  // namespace zefra_core::session::ops
