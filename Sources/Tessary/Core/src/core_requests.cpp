// The core mirror's read-only questions, drop plans, stored-document fetch and board views sync.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "json_util.hpp"
#include "tessary_core/core_shadow.hpp"
#include "tessary_core/element_json.hpp"
#include "tessary_core/text_layout.hpp"

namespace tessary_core {

using Json = nlohmann::json;

namespace {

using RequestClock = std::chrono::steady_clock;

double requestMsSince(RequestClock::time_point t) {
  return std::chrono::duration<double, std::milli>(RequestClock::now() - t).count();
}

// The answer text, freed once copied.
std::optional<std::string> answerText(char* text) {
  if (!text) return std::nullopt;
  std::string out(text);
  ce_core_string_free(text);
  return out;
}

// The compact text of a request; none when a number is not finite or a text is not UTF-8.
std::optional<std::string> requestText(const Json& request) {
  try {
    return request.dump();
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

std::optional<Json> answerObject(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  Json v = Json::parse(*text, nullptr, false);
  if (!v.is_object()) return std::nullopt;
  return v;
}

std::optional<double> listNumber(const Json& list, std::size_t i) {
  if (!list.is_array() || i >= list.size() || !list[i].is_number()) return std::nullopt;
  return list[i].get<double>();
}

// ---- the views writer ----

void putViewString(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"') {
      out += "\\\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (b < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", b);
      out += esc;
    } else {
      out += c;
    }
  }
  out += '"';
}

bool putViewNumber(std::string& out, double v) {
  if (!std::isfinite(v)) return false;
  char number[32];
  const auto r = std::to_chars(number, number + sizeof number, v);
  out.append(number, r.ptr);
  return true;
}

// ---- the text callbacks (called by the board library on its own thread) ----

void measureForCore(const char* element, double wrap, double* width, double* height) {
  if (!element || !width || !height) return;
  try {
    Result<CanvasElement> e = readElement(element);
    if (!e) return;
    const TextLayout::Size size =
        TextLayout::measure(e.value(), wrap < 0 ? std::nullopt : std::optional<double>(wrap));
    *width = size.width;
    *height = size.height;
  } catch (...) {
  }
}

void baselineForCore(const char* element, double width, double height, double* baseline) {
  if (!element || !baseline) return;
  try {
    Result<CanvasElement> e = readElement(element);
    if (!e) return;
    *baseline = TextLayout::firstBaseline(e.value(), width, height);
  } catch (...) {
  }
}

}  // namespace

bool CoreShadow::textMeasure() {
  static const bool made = [] {
    ce_core_set_text_measure(&measureForCore);
    ce_core_set_text_baseline(&baselineForCore);
    return true;
  }();
  return made;
}

// ---- questions ----

std::optional<Json> CoreShadow::ask(const Json& request, const BoardDocument& on, bool clean) {
  return onCore<Json>([&](CeSession* s) -> std::optional<Json> {
    if (!clean && !(synced().elements == on.elements)) syncBody(on, std::nullopt, s);
    const std::optional<std::string> text = requestText(request);
    if (!text) return std::nullopt;
    return answerObject(answerText(ce_core_op(s, text->c_str())));
  });
}

std::optional<Json> CoreShadow::smart(const std::vector<std::string>& ids, const BoardDocument& on,
                                      bool clean) {
  return onCore<Json>([&](CeSession* s) -> std::optional<Json> {
    if (!clean && !(synced().elements == on.elements)) syncBody(on, std::nullopt, s);
    const std::optional<std::string> text = requestText(Json(ids));
    if (!text) return std::nullopt;
    return answerObject(answerText(ce_core_smart(s, text->c_str())));
  });
}

void CoreShadow::document(std::function<void(std::optional<std::string>)> done) {
  later([done = std::move(done)](CeSession* s) {
    const auto start = RequestClock::now();
    done(answerText(ce_core_document(s)));
    if (timing()) std::printf("  save: core document %.0f ms\n", requestMsSince(start));
  });
}

// ---- drop plans ----

std::optional<std::string> CoreShadow::dropRequest(
    const IdSet& dragged, const std::optional<std::vector<std::string>>& near, double tol,
    const std::optional<Point>& start, std::optional<bool> stack) const {
  Json request{{"selection", Json(std::vector<std::string>(dragged.begin(), dragged.end()))},
               {"tol", tol}};
  if (near) request["near"] = *near;
  if (start) request["start"] = Json::array({start->first, start->second});
  if (stack) request["stack"] = *stack;
  if (!std::isfinite(tol) || (start && !(std::isfinite(start->first) && std::isfinite(start->second)))) {
    return std::nullopt;
  }
  return requestText(request);
}

std::optional<DropPreview> DropPreview::read(std::string_view text) {
  const Json v = Json::parse(text, nullptr, false);
  if (!v.is_object()) return std::nullopt;
  const auto kind = v.find("kind");
  if (kind == v.end() || !kind->is_string()) return std::nullopt;
  static const std::unordered_map<std::string, Kind> kKinds{
      {"slot", Kind::slot}, {"into", Kind::into}, {"stack", Kind::stack}, {"stay", Kind::stay}};
  const auto k = kKinds.find(kind->get<std::string>());
  if (k == kKinds.end()) return std::nullopt;
  DropPreview out;
  out.kind = k->second;
  if (const auto line = v.find("line"); line != v.end() && line->is_array() && line->size() == 2) {
    const auto a = listNumber((*line)[0], 0), b = listNumber((*line)[0], 1);
    const auto c = listNumber((*line)[1], 0), d = listNumber((*line)[1], 1);
    if (a && b && c && d) out.line = std::pair<Point, Point>{{*a, *b}, {*c, *d}};
  }
  if (const auto rect = v.find("rect"); rect != v.end() && rect->is_array() && rect->size() == 4) {
    const auto x = listNumber(*rect, 0), y = listNumber(*rect, 1);
    const auto w = listNumber(*rect, 2), h = listNumber(*rect, 3);
    if (x && y && w && h) out.rect = Rect{*x, *y, *w, *h};
  }
  if (const auto slot = v.find("slot"); slot != v.end() && slot->is_array()) {
    std::string joined;
    for (std::size_t i = 0; i < slot->size(); ++i) {
      if (i > 0) joined += '|';
      if ((*slot)[i].is_string()) joined += (*slot)[i].get<std::string>();
    }
    out.slot = std::move(joined);
  }
  return out;
}

std::optional<DropPreview> CoreShadow::dropPlan(const IdSet& dragged, Point at, bool stack,
                                                const BoardDocument& on, bool clean,
                                                const std::optional<std::vector<std::string>>& near,
                                                double tol, const std::optional<Point>& start) {
  return onCore<DropPreview>([&](CeSession* s) -> std::optional<DropPreview> {
    if (!clean && !(synced().elements == on.elements)) syncBody(on, std::nullopt, s);
    const std::optional<std::string> request = dropRequest(dragged, near, tol, start, std::nullopt);
    if (!request) return std::nullopt;
    const std::optional<std::string> answer =
        answerText(ce_core_drop_plan(s, request->c_str(), stack, at.first, at.second));
    return answer ? DropPreview::read(*answer) : std::nullopt;
  });
}

std::optional<std::vector<std::pair<std::string, Rect>>> CoreShadow::previewDrop(
    const IdSet& dragged, Point at, const BoardDocument& on, bool clean,
    const std::optional<std::vector<std::string>>& near, double tol, bool stack,
    const std::optional<Point>& start) {
  using Boxes = std::vector<std::pair<std::string, Rect>>;
  return onCore<Boxes>([&](CeSession* s) -> std::optional<Boxes> {
    if (!clean && !(synced().elements == on.elements)) syncBody(on, std::nullopt, s);
    const std::optional<std::string> request = dropRequest(dragged, near, tol, start, stack);
    if (!request) return std::nullopt;
    const std::optional<std::string> answer =
        answerText(ce_core_preview_drop(s, request->c_str(), at.first, at.second));
    if (!answer) return std::nullopt;
    Result<CoreDelta> d = readCoreDelta(*answer);
    if (!d) return std::nullopt;
    Boxes out;
    for (const CoreDelta::Geo& g : d.value().geoList) {
      out.emplace_back(g.id, Rect{g.x, g.y, g.width, g.height});
    }
    return out;
  });
}

// ---- board views ----

std::optional<std::string> CoreShadow::viewsJSON(const std::vector<BoardView>& views,
                                                 const std::vector<std::string>& keep) {
  std::size_t places = 0;
  for (const BoardView& v : views) places += v.places.size();
  std::string out;
  out.reserve(256 + 96 * places);
  out += "{\"upsert\":[";
  for (std::size_t i = 0; i < views.size(); ++i) {
    const BoardView& v = views[i];
    Result<std::string> frames = elementsJson(v.frames);
    if (!frames) return std::nullopt;
    if (i > 0) out += ',';
    out += "{\"id\":";
    putViewString(out, v.id);
    out += ",\"name\":";
    putViewString(out, v.name);
    out += ",\"places\":{";
    bool first = true;
    for (const auto& [id, p] : v.places) {
      if (!first) out += ',';
      first = false;
      putViewString(out, id);
      out += ":[";
      const double numbers[5] = {p.x, p.y, p.width, p.height, p.angle};
      for (std::size_t k = 0; k < 5; ++k) {
        if (k > 0) out += ',';
        if (!putViewNumber(out, numbers[k])) return std::nullopt;
      }
      if (p.frameId || p.core) {
        out += ',';
        if (p.frameId) putViewString(out, *p.frameId);
        else out += "null";
      }
      if (p.core) {
        out += ',';
        putViewString(out, *p.core);
      }
      out += ']';
    }
    out += "},\"frames\":" + frames.value() + '}';
  }
  out += "],\"keep\":[";
  for (std::size_t i = 0; i < keep.size(); ++i) {
    if (i > 0) out += ',';
    putViewString(out, keep[i]);
  }
  out += "]}";
  return out;
}

namespace {

// The views update by the general writer: the views as the board JSON writes them.
std::optional<std::string> viewsUpdateByBoard(const std::vector<BoardView>& views,
                                              const std::vector<std::string>& keep) {
  BoardDocument holder;
  holder.views = views;
  Result<std::string> text = boardJson(holder);
  if (!text) return std::nullopt;
  const Json board = Json::parse(text.value(), nullptr, false);
  if (!board.is_object()) return std::nullopt;
  const auto written = board.find("views");
  return requestText(Json{{"upsert", written != board.end() ? *written : Json::array()},
                          {"keep", keep}});
}

// Whether the text reads back as these views and ids.
bool viewsReadBack(const std::string& text, const std::vector<BoardView>& views,
                   const std::vector<std::string>& keep) {
  const Json update = Json::parse(text, nullptr, false);
  if (!update.is_object() || !update.contains("upsert") || !update.contains("keep")) return false;
  const Json& ids = update["keep"];
  if (!ids.is_array() || ids.size() != keep.size()) return false;
  for (std::size_t i = 0; i < keep.size(); ++i) {
    if (!ids[i].is_string() || ids[i].get<std::string>() != keep[i]) return false;
  }
  const std::optional<std::string> board = requestText(Json{{"views", update["upsert"]}});
  if (!board) return false;
  Result<BoardRead> back = readBoard(*board);
  return back && back.value().board.views == views;
}

}  // namespace

void CoreShadow::setViews(std::vector<BoardView> views) {
  std::vector<BoardView> old = std::exchange(viewsGiven_, views);
  later([old = std::move(old), views = std::move(views)](CeSession* s) {
    const auto start = RequestClock::now();
    std::unordered_map<std::string, const BoardView*> before;
    for (const BoardView& v : old) before.emplace(v.id, &v);
    std::vector<BoardView> upsert;
    std::vector<std::string> keep;
    for (const BoardView& v : views) {
      keep.push_back(v.id);
      const auto was = before.find(v.id);
      if (was == before.end() || !(*was->second == v)) upsert.push_back(v);
    }
    std::optional<std::string> text = viewsJSON(upsert, keep);
    if (!text) text = viewsUpdateByBoard(upsert, keep);
    if (timing()) {
      std::printf("  views to core: encoded %d views in %.0f ms (%d KB)\n",
                  static_cast<int>(upsert.size()), requestMsSince(start),
                  static_cast<int>(text ? text->size() / 1024 : 0));
    }
    if (text && std::getenv("ZEFRA_CMD_DEBUG") && !viewsReadBack(*text, upsert, keep)) {
      std::printf("VIEWS JSON: does not read back as the views\n");
    }
    if (text) ce_core_set_views(s, text->c_str());
    if (timing()) std::printf("  views to core: %.0f ms\n", requestMsSince(start));
  });
}

}  // namespace tessary_core
