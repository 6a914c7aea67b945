// The scene store's read-only questions to the board session: elements, element facts, search
// and captured views, each asked once the session is level with the shell and kept in a cache
// that holds until the session's board may have changed.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>

#include <nlohmann/json.hpp>

#include "tessary_core/element_json.hpp"
#include "tessary_core/scene_store.hpp"

namespace tessary_core {

using Json = nlohmann::json;

struct SceneStore::QueryCache {
  std::array<std::int64_t, 3> key{-1, -1, -1};
  std::map<std::string, std::optional<CanvasElement>> one;
  std::optional<std::vector<CanvasElement>> all;
  std::map<std::string, std::vector<Json>> facts;
  std::map<std::string, std::vector<CanvasElement>> ofKinds;
};

namespace {

constexpr std::size_t kMaxFacts = 32;

std::string queryJoined(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ",";
    out += items[i];
  }
  return out;
}

// The elements of an answer's "elements" list; none when it is missing, of another shape, or
// one element does not read.
std::optional<std::vector<CanvasElement>> queryElements(const Json& answer) {
  if (!answer.is_object()) return std::nullopt;
  const auto list = answer.find("elements");
  if (list == answer.end() || !list->is_array()) return std::nullopt;
  std::vector<CanvasElement> out;
  out.reserve(list->size());
  for (const Json& item : *list) {
    Result<CanvasElement> e = readElementValue(item);
    if (!e) return std::nullopt;
    out.push_back(std::move(e).value());
  }
  return out;
}

std::optional<BoardView> capturedView(const std::optional<std::string>& bytes) {
  if (!bytes) return std::nullopt;
  const Json answer = Json::parse(*bytes, nullptr, false);
  if (!answer.is_object()) return std::nullopt;
  const auto view = answer.find("view");
  if (view == answer.end()) return std::nullopt;
  Result<BoardView> read = readBoardView(view->dump());
  if (!read) return std::nullopt;
  return std::move(read).value();
}

}  // namespace

void SceneStore::settle() {
  drainCore();
  if (shadowPending && !opBusy && !CoreShadow::pumping) {
    shadowPending = false;
    runShadow();
  }
}

SceneStore::QueryCache& SceneStore::queryCache() {
  if (!queries_) queries_ = std::make_shared<QueryCache>();
  const std::array<std::int64_t, 3> key{
      queryRevision, loadGeneration,
      static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(shadow_.get()))};
  if (queries_->key != key) *queries_ = QueryCache{key, {}, {}, {}, {}};
  return *queries_;
}

std::vector<CanvasElement> SceneStore::elementsAnswer(const Json& request) {
  settle();
  ++queriesAsked;
  const std::optional<std::string> bytes = askCoreData(request);
  if (!bytes) return {};
  return queryElements(Json::parse(*bytes, nullptr, false)).value_or(std::vector<CanvasElement>{});
}

std::optional<CanvasElement> SceneStore::coreElement(const std::string& id) {
  if (!shadow_) {
    if (const auto i = place(id, doc.elements)) return doc.elements[*i];
    return std::nullopt;
  }
  QueryCache& cache = queryCache();
  if (const auto it = cache.one.find(id); it != cache.one.end()) return it->second;
  std::vector<CanvasElement> found = elementsAnswer(Json{{"op", "elements"}, {"ids", {id}}});
  std::optional<CanvasElement> out;
  if (!found.empty()) out = std::move(found.front());
  // The answer may have moved the key on; the entry belongs to the key it is stored under.
  queryCache().one[id] = out;
  return out;
}

std::vector<CanvasElement> SceneStore::coreElements(const std::vector<std::string>& ids,
                                                    bool withChildren) {
  if (ids.empty()) return {};
  if (ids.size() == 1 && !withChildren) {
    std::optional<CanvasElement> e = coreElement(ids.front());
    if (!e) return {};
    return {std::move(*e)};
  }
  return elementsAnswer(Json{{"op", "elements"}, {"ids", ids}, {"withChildren", withChildren}});
}

std::vector<CanvasElement> SceneStore::coreElementsOfKinds(const std::vector<std::string>& kinds,
                                                           bool withText) {
  const std::string text = queryJoined(kinds) + (withText ? "|text" : "");
  if (const auto it = queryCache().ofKinds.find(text); it != queryCache().ofKinds.end()) {
    return it->second;
  }
  std::vector<CanvasElement> out = elementsAnswer(
      Json{{"op", "elements"}, {"all", true}, {"kinds", kinds}, {"withText", withText}});
  queryCache().ofKinds[text] = out;
  return out;
}

std::vector<CanvasElement> SceneStore::coreElementsAnyOrder(const std::vector<std::string>& ids) {
  if (!shadow_) {
    std::vector<CanvasElement> out;
    for (const std::string& id : ids) {
      if (std::optional<CanvasElement> e = coreElement(id)) out.push_back(std::move(*e));
    }
    return out;
  }
  std::vector<std::string> missing;
  {
    QueryCache& cache = queryCache();
    IdSet seen;
    for (const std::string& id : ids) {
      if (!cache.one.count(id) && seen.insert(id).second) missing.push_back(id);
    }
  }
  if (!missing.empty()) {
    std::vector<CanvasElement> found = elementsAnswer(Json{{"op", "elements"}, {"ids", missing}});
    if (missing.size() == 1 && found.size() > 1) found.erase(found.begin() + 1, found.end());
    QueryCache& cache = queryCache();
    for (CanvasElement& e : found) {
      const std::string id = e.id();
      cache.one[id] = std::move(e);
    }
    for (const std::string& id : missing) cache.one.try_emplace(id, std::nullopt);
  }
  QueryCache& cache = queryCache();
  std::vector<CanvasElement> out;
  for (const std::string& id : ids) {
    const auto it = cache.one.find(id);
    if (it != cache.one.end() && it->second) out.push_back(*it->second);
  }
  return out;
}

std::vector<CanvasElement> SceneStore::coreElementsAsGiven(const std::vector<std::string>& ids) {
  const std::vector<CanvasElement> found = coreElements(ids, false);
  std::map<std::string, const CanvasElement*> byId;
  for (const CanvasElement& e : found) byId.emplace(e.id(), &e);
  std::vector<CanvasElement> out;
  for (const std::string& id : ids) {
    if (const auto it = byId.find(id); it != byId.end()) out.push_back(*it->second);
  }
  return out;
}

std::vector<CanvasElement> SceneStore::coreBoard() {
  if (queryCache().all) return *queryCache().all;
  std::vector<CanvasElement> out = elementsAnswer(Json{{"op", "elements"}, {"all", true}});
  queryCache().all = out;
  return out;
}

std::vector<Json> SceneStore::coreFacts(const std::vector<std::string>& fields,
                                        const std::optional<std::vector<std::string>>& ids,
                                        const std::optional<std::vector<std::string>>& kinds,
                                        const std::optional<std::vector<std::string>>& notKinds) {
  if (ids && ids->empty()) return {};
  Json request{{"op", "elements"}, {"fields", fields}};
  if (ids) request["ids"] = *ids;
  else request["all"] = true;
  if (kinds) request["kinds"] = *kinds;
  if (notKinds) request["notKinds"] = *notKinds;
  const std::string text = (ids ? queryJoined(*ids) : std::string("*")) + "|" +
                           queryJoined(fields) + "|" + queryJoined(kinds.value_or(std::vector<std::string>{})) +
                           "|" + queryJoined(notKinds.value_or(std::vector<std::string>{}));
  if (const auto it = queryCache().facts.find(text); it != queryCache().facts.end()) {
    return it->second;
  }
  settle();
  ++queriesAsked;
  std::vector<Json> out;
  Json answer;
  if (askCore(request, true, answer)) {
    const auto list = answer.find("elements");
    if (list != answer.end() && list->is_array() &&
        std::all_of(list->begin(), list->end(), [](const Json& v) { return v.is_object(); })) {
      out.assign(list->begin(), list->end());
    }
  }
  QueryCache& cache = queryCache();
  if (cache.facts.size() > kMaxFacts) cache.facts.clear();
  cache.facts[text] = out;
  return out;
}

std::vector<std::string> SceneStore::coreIds() {
  std::vector<std::string> out;
  for (const Json& fact : coreFacts({"id"})) {
    const auto id = fact.find("id");
    if (id != fact.end() && id->is_string()) out.push_back(id->get<std::string>());
  }
  return out;
}

std::vector<CanvasElement> SceneStore::coreThin(
    const std::vector<std::string>& fields, const std::optional<std::vector<std::string>>& ids,
    const std::optional<std::vector<std::string>>& kinds,
    const std::optional<std::vector<std::string>>& notKinds) {
  std::vector<std::string> asked = fields;
  asked.push_back("kind");
  std::sort(asked.begin(), asked.end());
  asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
  std::vector<Json> facts = coreFacts(asked, ids, kinds, notKinds);
  if (facts.empty()) return {};
  for (Json& fact : facts) {
    for (const char* key : {"x", "y", "width", "height"}) {
      if (!fact.contains(key)) fact[key] = 0;
    }
  }
  return queryElements(Json{{"elements", std::move(facts)}}).value_or(std::vector<CanvasElement>{});
}

std::vector<Search::Hit> SceneStore::coreSearch(const std::string& query) {
  settle();
  ++queriesAsked;
  Json answer;
  if (!askCore(Json{{"op", "search"}, {"query", query}}, true, answer)) return {};
  const auto hits = answer.find("hits");
  if (hits == answer.end() || !hits->is_array()) return {};
  std::vector<Search::Hit> out;
  for (const Json& row : *hits) {
    if (!row.is_array() || row.size() != 4 || !row[0].is_number() || !row[1].is_string() ||
        !row[2].is_string() || !row[3].is_string()) {
      continue;
    }
    const std::optional<CanvasElement::Kind> kind = kindNamed(row[2].get<std::string>());
    if (!kind) continue;
    const double index = row[0].get<double>();
    if (!std::isfinite(index)) continue;
    out.push_back(Search::Hit{static_cast<std::int64_t>(index), row[1].get<std::string>(), *kind,
                              row[3].get<std::string>()});
  }
  return out;
}

std::optional<std::string> SceneStore::captureViewData(const std::string& id,
                                                       const std::string& name) {
  settle();
  ++queriesAsked;
  return askCoreData(Json{{"op", "captureView"}, {"id", id}, {"name", name}});
}

std::function<std::optional<BoardView>()> SceneStore::captureViewLater(const std::string& id,
                                                                       const std::string& name) {
  if (!coreInStep() || !shadow_) {
    std::optional<BoardView> now = capturedView(captureViewData(id, name));
    return [now] { return now; };
  }
  const std::string request = Json{{"op", "captureView"}, {"id", id}, {"name", name}}.dump();
  auto box = std::make_shared<PumpBox<BoardView>>();
  ++queriesAsked;
  CoreShadow* shadow = shadow_.get();
  // The box is filled whether or not the session still exists when the job runs.
  shadow->afterQueued([shadow, box, request] {
    const std::optional<std::string> bytes =
        shadow->onCore<std::string>([&](CeSession* s) -> std::optional<std::string> {
          char* text = ce_core_op(s, request.c_str());
          if (!text) return std::nullopt;
          std::string out(text);
          ce_core_string_free(text);
          return out;
        });
    box->put(capturedView(bytes));
  });
  return [box]() -> std::optional<BoardView> {
    if (!box->done()) {
      if (MainPump::isMainThread()) MainPump::pump(*box);
      else box->wait();
    }
    return box->peek();
  };
}

}  // namespace tessary_core
