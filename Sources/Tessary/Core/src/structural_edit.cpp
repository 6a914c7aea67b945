// The structural edit of two element lists: only the stretch between their common start and end
// is compared; the containment chains of the elements (frame, then groups from the outside in)
// tell which items must be placed anew and after which sibling.
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "tessary_core/core_shadow.hpp"
#include "tessary_core/element_json.hpp"

namespace tessary_core {

using Json = nlohmann::json;

namespace {

using Edge = std::pair<std::string, std::string>;

struct EdgeHash {
  std::size_t operator()(const Edge& e) const {
    const std::hash<std::string> h;
    return h(e.first) * 31 + h(e.second);
  }
};

using EdgeSet = std::unordered_set<Edge, EdgeHash>;

bool sameParents(const CanvasElement& a, const CanvasElement& b) {
  return a.frameId() == b.frameId() && a.groupIds() == b.groupIds();
}

bool samePlace(const CanvasElement& a, const CanvasElement& b) {
  return a.id() == b.id() && sameParents(a, b);
}

std::optional<std::string> unprefixed(const std::optional<std::string>& key) {
  if (key && key->rfind("g:", 0) == 0) return key->substr(2);
  return key;
}

std::string withoutGroupMark(const std::string& key) {
  return key.rfind("g:", 0) == 0 ? key.substr(2) : key;
}

Json orNull(const std::optional<std::string>& v) {
  return v ? Json(*v) : Json(nullptr);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> CoreShadow::items(const CanvasElement& e) {
  std::vector<Edge> out;
  const std::string top = "f:" + e.frameId().value_or("");
  const auto& g = e.groupIds();
  if (g.empty()) {
    out.emplace_back(top, e.id());
    return out;
  }
  out.emplace_back(top, "g:" + g.back());
  for (std::size_t k = g.size() - 1; k >= 1; --k) out.emplace_back("g:" + g[k], "g:" + g[k - 1]);
  out.emplace_back("g:" + g.front(), e.id());
  return out;
}

StructuralEdit CoreShadow::structuralEdit(const std::vector<CanvasElement>& old,
                                          const std::vector<CanvasElement>& now) {
  StructuralEdit edit;
  const std::size_t m = old.size();
  const std::size_t n = now.size();
  std::size_t l = 0;
  while (l < m && l < n && samePlace(old[l], now[l])) ++l;
  std::size_t s = 0;
  while (s < std::min(m, n) - l && samePlace(old[m - 1 - s], now[n - 1 - s])) ++s;
  if (timing()) {
    std::printf("    edit stretch: %zu same at the start, %zu at the end, %zu → %zu between\n", l,
                s, m - s - l, n - s - l);
  }

  for (std::size_t i = 0; i < l; ++i) {
    if (!(old[i] == now[i])) edit.changed.push_back(now[i]);
  }

  EdgeSet seenOld;
  EdgeSet seenNew;
  std::unordered_map<std::string, std::string> lastOld;
  std::unordered_map<std::string, std::string> lastNew;
  for (std::size_t i = 0; i < l; ++i) {
    for (Edge& e : items(old[i])) {
      if (seenOld.count(e)) continue;
      lastOld[e.first] = e.second;
      lastNew[e.first] = e.second;
      seenNew.insert(e);
      seenOld.insert(std::move(e));
    }
  }

  std::unordered_map<std::string, const CanvasElement*> oldMiddle;
  for (std::size_t i = l; i < m - s; ++i) oldMiddle.emplace(old[i].id(), &old[i]);
  std::unordered_set<std::string> newIds;
  for (std::size_t i = l; i < n - s; ++i) newIds.insert(now[i].id());

  for (std::size_t i = l; i < m - s; ++i) {
    if (!newIds.count(old[i].id())) edit.removed.push_back(old[i].id());
  }

  const auto last = [](const std::unordered_map<std::string, std::string>& table,
                       const std::string& c) -> std::optional<std::string> {
    const auto it = table.find(c);
    return it == table.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
  std::unordered_map<Edge, std::optional<std::string>, EdgeHash> oldAfter;
  for (std::size_t i = l; i < m - s; ++i) {
    if (!newIds.count(old[i].id())) continue;
    for (Edge& e : items(old[i])) {
      if (seenOld.count(e)) continue;
      oldAfter[e] = last(lastOld, e.first);
      lastOld[e.first] = e.second;
      seenOld.insert(std::move(e));
    }
  }

  for (std::size_t i = l; i < n - s; ++i) {
    const CanvasElement& el = now[i];
    bool placedHere = false;
    for (Edge& e : items(el)) {
      if (seenNew.count(e)) continue;
      const std::optional<std::string> prev = last(lastNew, e.first);
      lastNew[e.first] = e.second;
      const auto before = oldAfter.find(e);
      const bool stays = before != oldAfter.end() && before->second == prev;
      const auto& [c, k] = e;
      if (!stays) {
        if (k.rfind("g:", 0) != 0) {
          edit.placed.emplace_back(StructuralEdit::PlacedElement{el, unprefixed(prev)});
          placedHere = true;
        } else {
          StructuralEdit::PlacedGroup g{k.substr(2), std::nullopt, std::nullopt, unprefixed(prev)};
          if (c.rfind("g:", 0) == 0) g.parentGroup = c.substr(2);
          else if (c.rfind("f:", 0) == 0 && c.size() > 2) g.parentFrame = c.substr(2);
          edit.placed.emplace_back(std::move(g));
        }
      }
      seenNew.insert(std::move(e));
    }
    if (placedHere) continue;
    if (const auto was = oldMiddle.find(el.id()); was != oldMiddle.end() && !(*was->second == el)) {
      edit.changed.push_back(el);
    }
  }

  for (std::size_t j = s; j > 0; --j) {
    if (!(old[m - j] == now[n - j])) edit.changed.push_back(now[n - j]);
  }

  std::unordered_set<std::string> touched;
  for (const StructuralEdit::Placed& p : edit.placed) {
    if (const auto* g = std::get_if<StructuralEdit::PlacedGroup>(&p)) {
      if (g->parentGroup) touched.insert("g:" + *g->parentGroup);
      else if (g->parentFrame) touched.insert("f:" + *g->parentFrame);
    } else {
      const std::string c = items(std::get<StructuralEdit::PlacedElement>(p).element).back().first;
      if (c != "f:") touched.insert(c);
    }
  }
  if (touched.empty()) return edit;
  std::unordered_set<std::string> frames;
  std::unordered_set<std::string> groups;
  for (const std::string& c : touched) (c[0] == 'f' ? frames : groups).insert(c.substr(2));
  EdgeSet met;
  for (const CanvasElement& el : now) {
    bool take = el.frameId() && frames.count(*el.frameId());
    for (std::size_t g = 0; !take && g < el.groupIds().size(); ++g) take = groups.count(el.groupIds()[g]);
    if (!take) continue;
    for (Edge& e : items(el)) {
      if (!touched.count(e.first) || met.count(e)) continue;
      edit.orders[e.first].push_back(withoutGroupMark(e.second));
      met.insert(std::move(e));
    }
  }
  return edit;
}

std::optional<std::string> StructuralEdit::json() const {
  // Element records are written by the record writer, the rest by the general JSON writer.
  try {
    std::string out = "{\"removed\":" + Json(removed).dump() + ",\"placed\":[";
    for (std::size_t i = 0; i < placed.size(); ++i) {
      if (i > 0) out += ',';
      if (const auto* e = std::get_if<PlacedElement>(&placed[i])) {
        Result<std::string> record = elementJson(e->element);
        if (!record) return std::nullopt;
        out += '[' + record.value() + ',' + orNull(e->after).dump() + ']';
      } else {
        const auto& g = std::get<PlacedGroup>(placed[i]);
        out += Json{{"group", g.group},
                    {"parentGroup", orNull(g.parentGroup)},
                    {"parentFrame", orNull(g.parentFrame)},
                    {"after", orNull(g.after)}}
                   .dump();
      }
    }
    Result<std::string> changedList = elementsJson(changed);
    if (!changedList) return std::nullopt;
    Json orderTree = Json::object();
    for (const auto& [key, ids] : orders) orderTree[key] = ids;
    out += "],\"changed\":" + changedList.value() + ",\"orders\":" + orderTree.dump() + '}';
    return out;
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

}  // namespace tessary_core
