#include "tessary_core/library_store.hpp"

#include <algorithm>
#include <chrono>
#include <map>

#include <nlohmann/json.hpp>

#include "tessary_core/board.hpp"
#include "tessary_core/connectors.hpp"
#include "tessary_core/element_json.hpp"
#include "tessary_core/files.hpp"

namespace tessary_core {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Seconds from 1970-01-01 to 2001-01-01.
constexpr double kReferenceEpoch = 978307200.0;

struct GroupFile {
  std::string name;
  double created = 0;
  std::vector<CanvasElement> elements;
};

std::optional<GroupFile> readGroup(const fs::path& file) {
  Result<std::string> text = files::read(file);
  if (!text) return std::nullopt;
  const Json v = Json::parse(*text, nullptr, false);
  if (!v.is_object()) return std::nullopt;
  auto name = v.find("name");
  auto created = v.find("created");
  auto elements = v.find("elements");
  if (name == v.end() || !name->is_string() || created == v.end() || !created->is_number() ||
      elements == v.end() || !elements->is_array()) {
    return std::nullopt;
  }
  GroupFile g{name->get<std::string>(), created->get<double>(), {}};
  for (const Json& e : *elements) {
    Result<CanvasElement> el = readElementValue(e);
    if (!el) return std::nullopt;
    g.elements.push_back(std::move(*el));
  }
  return g;
}

}  // namespace

LibraryStore::LibraryStore(Path dir) : dir_(std::move(dir)) {
  std::error_code ec;
  fs::create_directories(dir_, ec);
  reload();
}

void LibraryStore::reload() {
  std::vector<Item> items;
  std::error_code ec;
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
    entries.push_back(it->path());
  }
  std::sort(entries.begin(), entries.end());
  for (const fs::path& p : entries) {
    if (p.extension() != ".json") continue;
    std::optional<GroupFile> g = readGroup(p);
    if (!g) continue;
    const std::string id = p.stem().string();
    items.push_back({id, g->name, g->created, dir_ / (id + ".png")});
  }
  std::stable_sort(items.begin(), items.end(),
                   [](const Item& a, const Item& b) { return a.created > b.created; });
  items_ = std::move(items);
  if (changed) changed();
}

Result<std::string> LibraryStore::add(std::vector<CanvasElement> elements, const std::string& name,
                                      const std::optional<std::string>& png) {
  const std::string id = newUuid();
  if (!elements.empty()) {
    Rect box = elements.front().frame();
    for (const CanvasElement& e : elements) box = unite(box, e.frame());
    for (CanvasElement& e : elements) {
      e.set_x(e.x() - box.x);
      e.set_y(e.y() - box.y);
    }
  }
  Result<std::string> list = elementsJson(elements);
  if (!list) return Error{list.error()};
  const double now =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() -
      kReferenceEpoch;
  Json file{{"name", name}, {"created", now}, {"elements", Json::parse(*list)}};
  std::string text;
  try {
    text = file.dump();
  } catch (const Json::exception& e) {
    return Error{e.what()};
  }
  if (Result<void> w = files::writeAtomic(dir_ / (id + ".json"), text); !w) return Error{w.error()};
  if (png) {
    if (Result<void> w = files::writeAtomic(dir_ / (id + ".png"), *png); !w) {
      return Error{w.error()};
    }
  }
  reload();
  return id;
}

void LibraryStore::remove(const std::string& id) {
  for (const char* ext : {".json", ".png"}) (void)files::moveToTrash(dir_ / (id + ext));
  reload();
}

std::vector<CanvasElement> LibraryStore::instantiate(const std::string& id) const {
  std::optional<GroupFile> g = readGroup(dir_ / (id + ".json"));
  if (!g) return {};
  std::map<std::string, std::string> ids;
  std::map<std::string, std::string> groups;
  for (CanvasElement& e : g->elements) {
    const std::string fresh = newUuid();
    ids[e.id()] = fresh;
    e.set_id(fresh);
    std::vector<std::string> gids = e.groupIds();
    for (std::string& gid : gids) {
      auto [it, added] = groups.try_emplace(gid);
      if (added) it->second = newUuid();
      gid = it->second;
    }
    e.set_groupIds(std::move(gids));
  }
  connectors::remapBindings(g->elements, ids);
  return std::move(g->elements);
}

}  // namespace tessary_core
