#include "tessary_core/connectors.hpp"

#include <nlohmann/json.hpp>

#include "tessary_core/element_json.hpp"

namespace tessary_core::connectors {

namespace {

using Json = nlohmann::json;

Json point(Point p) { return Json::array({p.x, p.y}); }

// "connector" and "targets", the part the route and bend requests share.
std::optional<Json> boundRequest(const CanvasElement& connector, const Lookup& lookup) {
  Result<Json> self = elementTree(connector);
  if (!self) return std::nullopt;
  Json targets = Json::object();
  for (const auto& id : {connector.startBinding(), connector.endBinding()}) {
    if (!id || targets.contains(*id)) continue;
    if (std::optional<CanvasElement> target = lookup(*id)) {
      if (Result<Json> t = elementTree(*target)) targets[*id] = std::move(*t);
    }
  }
  return Json{{"connector", std::move(*self)}, {"targets", std::move(targets)}};
}

std::optional<std::string> compact(const Json& request) {
  try {
    return request.dump();
  } catch (const Json::exception&) {  // text that is not UTF-8
    return std::nullopt;
  }
}

std::optional<CanvasElement> answer(const std::optional<std::string>& request, const Export& call) {
  if (!request) return std::nullopt;
  std::optional<std::string> text = call(*request);
  if (!text) return std::nullopt;
  Result<CanvasElement> e = readElement(*text);
  if (!e) return std::nullopt;
  return std::move(*e);
}

}  // namespace

std::optional<std::pair<Point, Point>> ends(const CanvasElement& connector) {
  const std::vector<Point>& p = connector.points();
  if (p.size() < 2) return std::nullopt;
  const double x = connector.x(), y = connector.y();
  return std::pair{Point{p.front().x + x, p.front().y + y}, Point{p.back().x + x, p.back().y + y}};
}

std::optional<std::string> routeRequest(const CanvasElement& connector,
                                        const std::optional<std::pair<Point, Point>>& ends,
                                        const Lookup& lookup) {
  std::optional<Json> request = boundRequest(connector, lookup);
  if (!request) return std::nullopt;
  if (ends) (*request)["ends"] = Json::array({point(ends->first), point(ends->second)});
  return compact(*request);
}

std::optional<std::string> bendRequest(const CanvasElement& connector, Point to, const Lookup& lookup) {
  std::optional<Json> request = boundRequest(connector, lookup);
  if (!request) return std::nullopt;
  (*request)["bendTo"] = point(to);
  return compact(*request);
}

std::optional<std::string> fitRequest(const CanvasElement& element, const std::vector<Point>& points) {
  Result<Json> self = elementTree(element);
  if (!self) return std::nullopt;
  Json list = Json::array();
  for (Point p : points) list.push_back(point(p));
  return compact(Json{{"element", std::move(*self)}, {"points", std::move(list)}});
}

std::optional<CanvasElement> route(const CanvasElement& connector,
                                   const std::optional<std::pair<Point, Point>>& ends,
                                   const Lookup& lookup, const Export& routeExport) {
  return answer(routeRequest(connector, ends, lookup), routeExport);
}

std::optional<CanvasElement> bend(const CanvasElement& connector, Point to, const Lookup& lookup,
                                  const Export& routeExport) {
  return answer(bendRequest(connector, to, lookup), routeExport);
}

void boxAround(CanvasElement& element, const std::vector<Point>& points, const Export& boxExport) {
  if (points.empty()) return;
  if (std::optional<CanvasElement> fitted = answer(fitRequest(element, points), boxExport)) {
    element = std::move(*fitted);
  }
}

void remapBindings(std::vector<CanvasElement>& elements, const std::map<std::string, std::string>& idMap) {
  const auto remapped = [&](const std::optional<std::string>& id) -> std::optional<std::string> {
    if (!id) return std::nullopt;
    auto it = idMap.find(*id);
    if (it == idMap.end()) return std::nullopt;
    return it->second;
  };
  for (CanvasElement& e : elements) {
    if (e.kind() != CanvasElement::Kind::line && e.kind() != CanvasElement::Kind::arrow) continue;
    if (!e.startBinding() && !e.endBinding()) continue;  // leaves the storage shared
    e.set_startBinding(remapped(e.startBinding()));
    e.set_endBinding(remapped(e.endBinding()));
  }
}

}  // namespace tessary_core::connectors
