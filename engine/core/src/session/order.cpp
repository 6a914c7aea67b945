// The element order of answers: the whole order, the node order after a few insertions, the
// kept-order flags and the placement pairs that tell the shell where changed elements now sit.
// Every walk and climb uses an explicit stack or a bounded loop, so neither a deep board nor a
// damaged child list can exhaust the call stack or loop forever.
#include "zefra_core/session/order.hpp"

#include <algorithm>
#include <iterator>
#include <limits>
#include <string>
#include <tuple>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "session/roles.hpp"
#include "zefra_core/session.hpp"

namespace zefra_core::session {

namespace qd = quadrel_doc;

namespace {

// More changed elements than this are answered with the whole order.
constexpr std::size_t kMaxPlaced = 500;
// Precise placement climbs the tree for at most this many nodes; tree_inserting places at most
// this many.
constexpr std::size_t kMaxPrecise = 64;

bool is_frame(const qd::node::Node& n) {
  return n.kind.is<qd::node::NodeKind::Frame>();
}

// Frames, layout groups and groups stack their children as board elements.
bool holds_elements(const qd::node::Node& n) {
  return is_frame(n) || has_role(n, kLayoutGroup) || has_role(n, kGroup);
}

}  // namespace

KeptFlags kept_in_order_pinned(const std::vector<NodeId>& old_order,
                               const std::vector<NodeId>& new_order,
                               const std::function<bool(NodeId)>& pinned) {
  KeptFlags flags;
  const std::size_t shorter = std::min(old_order.size(), new_order.size());
  std::size_t prefix = 0;
  while (prefix < shorter && old_order[prefix] == new_order[prefix]) ++prefix;
  std::size_t suffix = 0;
  while (suffix < shorter - prefix &&
         old_order[old_order.size() - 1 - suffix] == new_order[new_order.size() - 1 - suffix]) {
    ++suffix;
  }
  for (std::size_t i = 0; i < prefix; ++i) flags.keep(new_order[i]);
  for (std::size_t i = new_order.size() - suffix; i < new_order.size(); ++i) {
    flags.keep(new_order[i]);
  }

  const std::size_t old_end = old_order.size() - suffix;
  const std::size_t new_end = new_order.size() - suffix;
  std::unordered_map<NodeId, std::size_t> old_position;
  old_position.reserve(old_end - prefix);
  for (std::size_t i = prefix; i < old_end; ++i) old_position.emplace(old_order[i], i - prefix);

  struct Pair {
    std::size_t old_pos;
    NodeId node;
    bool pinned;
  };
  std::vector<Pair> pairs;
  for (std::size_t i = prefix; i < new_end; ++i) {
    const auto it = old_position.find(new_order[i]);
    if (it != old_position.end()) pairs.push_back({it->second, new_order[i], pinned(new_order[i])});
  }

  // Pins bound the run only while they kept their own order; crossed pins say nothing.
  bool pins_increasing = true;
  bool any_pin = false;
  std::size_t last_pin_pos = 0;
  for (const Pair& p : pairs) {
    if (!p.pinned) continue;
    if (any_pin && p.old_pos <= last_pin_pos) pins_increasing = false;
    any_pin = true;
    last_pin_pos = p.old_pos;
  }
  if (any_pin && pins_increasing) {
    constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();
    std::vector<std::size_t> limit(pairs.size(), kUnbounded);
    std::size_t next_pin = kUnbounded;
    for (std::size_t j = pairs.size(); j-- > 0;) {
      limit[j] = next_pin;
      if (pairs[j].pinned) next_pin = pairs[j].old_pos;
    }
    std::vector<Pair> kept;
    kept.reserve(pairs.size());
    std::optional<std::size_t> last_pin;
    for (std::size_t j = 0; j < pairs.size(); ++j) {
      const Pair& p = pairs[j];
      if (p.pinned) {
        kept.push_back(p);
        last_pin = p.old_pos;
      } else if (p.old_pos < limit[j] && (!last_pin || p.old_pos > *last_pin)) {
        kept.push_back(p);
      }
    }
    pairs = std::move(kept);
  }

  // Longest run increasing in old position (patience method).
  constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t> ends;  // indexes into pairs
  std::vector<std::size_t> predecessor(pairs.size(), kNone);
  for (std::size_t j = 0; j < pairs.size(); ++j) {
    const auto at =
        std::lower_bound(ends.begin(), ends.end(), pairs[j].old_pos,
                         [&](std::size_t e, std::size_t pos) { return pairs[e].old_pos < pos; });
    const std::size_t k = static_cast<std::size_t>(at - ends.begin());
    if (k > 0) predecessor[j] = ends[k - 1];
    if (at == ends.end()) {
      ends.push_back(j);
    } else {
      *at = j;
    }
  }
  for (std::size_t j = ends.empty() ? kNone : ends.back(); j != kNone; j = predecessor[j]) {
    flags.keep(pairs[j].node);
  }
  return flags;
}

namespace place_fresh {

std::optional<NodeId> last_in(const Session& session, NodeId node) {
  // Children last first, each subtree before the node itself: the first element met wins.
  std::vector<std::pair<NodeId, bool>> stack{{node, false}};
  std::unordered_set<NodeId> seen;
  while (!stack.empty()) {
    const auto [id, children_done] = stack.back();
    stack.pop_back();
    const qd::node::Node* n = session.doc.get(id);
    if (!n) continue;
    if (!children_done && holds_elements(*n)) {
      // A node met twice in a damaged tree is walked once.
      if (!seen.insert(id).second) continue;
      stack.emplace_back(id, true);
      for (const NodeId child : n->children) stack.emplace_back(child, false);
      continue;
    }
    if (!has_role(*n, kGroup) && session.element_id(id)) return id;
  }
  return std::nullopt;
}

}  // namespace place_fresh

std::vector<std::string> Session::order() const {
  std::vector<std::string> out;
  walk_elements([&](NodeId, const std::string& eid) { out.push_back(eid); });
  return out;
}

std::optional<std::vector<NodeId>> Session::tree_inserting(
    const std::unordered_set<NodeId>& inserted) const {
  std::vector<NodeId> out = sent_order_;
  if (!place_inserted(inserted, out)) return std::nullopt;
  return out;
}

bool Session::place_inserted(const std::unordered_set<NodeId>& inserted,
                             std::vector<NodeId>& order) const {
  if (inserted.size() > kMaxPrecise) return false;
  std::vector<std::pair<std::vector<std::size_t>, NodeId>> placed;
  placed.reserve(inserted.size());
  for (const NodeId id : inserted) {
    auto path = path_of(id);
    if (!path) return false;
    placed.emplace_back(std::move(*path), id);
  }
  std::stable_sort(placed.begin(), placed.end(),
                   [](const auto& l, const auto& r) { return l.first < r.first; });

  std::size_t done = 0;
  const auto undo = [&] {
    for (std::size_t k = 0; k < done; ++k) {
      const auto it = std::find(order.rbegin(), order.rend(), placed[k].second);
      if (it != order.rend()) order.erase(std::next(it).base());
    }
    return false;
  };
  for (const auto& [path, id] : placed) {
    const auto at = parent_and_index(doc, id);
    if (!at) return undo();
    const auto [parent, index] = *at;
    NodeId anchor = parent;
    if (index > 0) {
      anchor = doc.get(parent)->children[index - 1];
      // The previous sibling's deepest last descendant; bounded against a child-list loop.
      for (std::size_t steps = 0; steps <= doc.nodes().size(); ++steps) {
        const qd::node::Node* a = doc.get(anchor);
        if (!a || a->children.empty()) break;
        anchor = a->children.back();
      }
    }
    // From the back, where new elements mostly land.
    const auto it = std::find(order.rbegin(), order.rend(), anchor);
    if (it == order.rend()) return undo();
    order.insert(it.base(), id);
    ++done;
  }
  return true;
}

void Session::order_step(Json& answer, const std::vector<std::string>& changed,
                         const std::optional<std::unordered_set<std::string>>& pending,
                         const std::unordered_set<NodeId>& reported,
                         const std::optional<std::unordered_set<NodeId>>& placed,
                         const std::vector<NodeId>* now) {
  if (order_whole_) {
    answer["order"] = order();
    return;
  }
  std::unordered_set<std::string> wanted;
  if (pending) {
    std::size_t count = 0;
    for (const std::string& id : changed) {
      if (pending->count(id) == 0) continue;
      ++count;
      wanted.insert(id);
    }
    if (count == 0) return;
    if (count > kMaxPlaced) {
      answer["order"] = order();
      return;
    }
  } else {
    if (changed.size() > kMaxPlaced) {
      answer["order"] = order();
      return;
    }
    wanted.insert(changed.begin(), changed.end());
  }
  // Nothing to place: neither walk nor climb the tree for it.
  if (wanted.empty()) {
    answer["place"] = Json::array();
    return;
  }

  std::optional<std::vector<NodeId>> precise;
  if (pending) {
    if (wanted.size() <= kMaxPrecise) {
      precise.emplace();
      for (const std::string& id : wanted) {
        const std::optional<NodeId> n = node(id);
        if (!n || element_id(*n) != id) {
          precise.reset();
          break;
        }
        precise->push_back(*n);
      }
    }
  } else if (placed && placed->size() <= kMaxPrecise) {
    precise.emplace(placed->begin(), placed->end());
  }

  Json pairs = Json::array();
  if (precise) {
    struct Kept {
      std::vector<std::size_t> path;
      std::string id;
      std::optional<NodeId> anchor;
    };
    std::vector<Kept> kept;
    const std::size_t max_steps = doc.nodes().size();
    for (const NodeId n : *precise) {
      const qd::node::Node* node_n = doc.get(n);
      if (!node_n || !node_n->parent || has_role(*node_n, kGroup)) continue;
      // Only nodes under frames, groups and layout groups stack as board elements.
      bool qualifies = false;
      NodeId up = *node_n->parent;
      for (std::size_t steps = 0; steps <= max_steps; ++steps) {
        if (up == root) {
          qualifies = true;
          break;
        }
        const qd::node::Node* a = doc.get(up);
        if (!a || !holds_elements(*a) || !a->parent) break;
        up = *a->parent;
      }
      if (!qualifies) continue;
      std::optional<std::string> eid = element_id(n);
      if (!eid || wanted.count(*eid) == 0) continue;
      std::optional<std::vector<std::size_t>> path = path_of(n);
      if (!path) continue;

      std::optional<NodeId> anchor;
      NodeId m = n;
      for (std::size_t steps = 0; steps <= max_steps; ++steps) {
        const auto at = parent_and_index(doc, m);
        if (!at) break;
        const auto [p, index] = *at;
        const qd::node::Node* pn = doc.get(p);
        for (std::size_t i = index; i-- > 0 && !anchor;) {
          anchor = place_fresh::last_in(*this, pn->children[i]);
        }
        if (anchor || p == root) break;
        // An element first in its group follows whatever precedes the group.
        if (!has_role(*pn, kGroup) && element_id(p)) {
          anchor = p;
          break;
        }
        m = p;
      }
      kept.push_back({std::move(*path), std::move(*eid), anchor});
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Kept& l, const Kept& r) {
      return std::tie(l.path, l.id, l.anchor) < std::tie(r.path, r.id, r.anchor);
    });
    for (const Kept& k : kept) {
      Json after = nullptr;
      if (k.anchor) {
        if (auto aid = element_id(*k.anchor)) after = std::move(*aid);
      }
      pairs.push_back(Json::array({k.id, std::move(after)}));
    }
  } else {
    KeptFlags flags;
    if (!pending) {
      std::vector<NodeId> walked;
      if (!now) walked = tree_ids();
      flags = kept_in_order_pinned(sent_order_, now ? *now : walked,
                                   [&](NodeId id) { return reported.count(id) == 0; });
    }
    Json previous = nullptr;
    walk_elements([&](NodeId id, const std::string& eid) {
      if (!flags[id] && wanted.count(eid) > 0) pairs.push_back(Json::array({eid, previous}));
      previous = eid;
    });
  }
  answer["place"] = std::move(pairs);
}

}  // namespace zefra_core::session
