#include <map>
#include <random>
#include <set>
#include <stdexcept>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "zefra_core/session.hpp"

namespace zefra_core::session {
namespace rollback_test {
namespace {

struct Fault : std::runtime_error {
  Fault() : std::runtime_error("injected") {}
};

Json board(std::size_t n) {
  Json elements = Json::array();
  for (std::size_t i = 0; i < n; ++i) {
    elements.push_back(Json{{"id", "e" + std::to_string(i)},
                            {"kind", i % 3 == 0 ? "ellipse" : "rectangle"},
                            {"x", static_cast<double>(i) * 15.5},
                            {"y", static_cast<double>(i % 4) * 12.25},
                            {"width", 10},
                            {"height", 10}});
  }
  elements.push_back(Json{
      {"id", "f"}, {"kind", "frame"}, {"x", 0.3}, {"y", 300}, {"width", 400}, {"height", 200}});
  for (int i = 0; i < 3; ++i) {
    elements.push_back(Json{{"id", "in" + std::to_string(i)},
                            {"kind", "rectangle"},
                            {"x", 10.0 + i * 30},
                            {"y", 320},
                            {"width", 20},
                            {"height", 20},
                            {"frameId", "f"}});
  }
  for (int i = 0; i < 2; ++i) {
    elements.push_back(Json{{"id", "q" + std::to_string(i)},
                            {"kind", "image"},
                            {"file", "q.png"},
                            {"x", 500.0 + i * 130},
                            {"y", 40},
                            {"width", 120 - i * 60},
                            {"height", 80}});
  }
  elements.push_back(Json{{"id", "d0"},
                          {"kind", "freedraw"},
                          {"x", 40},
                          {"y", 120},
                          {"width", 30},
                          {"height", 10},
                          {"points", {{0, 0}, {10, 10}, {20, 0}, {30, 10}, {40, 0}}}});
  elements.push_back(Json{{"id", "v0"},
                          {"kind", "vector"},
                          {"x", 100},
                          {"y", 120},
                          {"width", 30},
                          {"height", 10},
                          {"vector", Json::parse(R"({
    "vertices": [
      {"pos": {"x": 0, "y": 0}, "corner_radius": 0, "mirror": "None"},
      {"pos": {"x": 10, "y": 10}, "corner_radius": 0, "mirror": "None"},
      {"pos": {"x": 20, "y": 0}, "corner_radius": 0, "mirror": "None"},
      {"pos": {"x": 30, "y": 10}, "corner_radius": 0, "mirror": "None"}],
    "segments": [
      {"a": 0, "b": 1, "ta": {"x": 3, "y": 0}, "tb": {"x": -3, "y": 0}},
      {"a": 1, "b": 2, "ta": {"x": 3, "y": 0}, "tb": {"x": -3, "y": 0}},
      {"a": 2, "b": 3, "ta": {"x": 3, "y": 0}, "tb": {"x": -3, "y": 0}}],
    "regions": []})")}});
  for (const char* id : {"p0", "p1"}) {
    elements.push_back(Json{{"id", id}, {"kind", "image"}, {"file", std::string(id) + ".png"},
                            {"x", 200}, {"y", 40}, {"width", 40}, {"height", 30}});
  }
  elements.push_back(Json{{"id", "c0"}, {"kind", "rectangle"}, {"x", 300}, {"y", 40},
                          {"width", 40}, {"height", 30},
                          {"fills", Json::array({Json{{"type", "image"}, {"file", "c.png"}}})}});
  // Connectors bound to shapes, so that moves, edits and deletes re-route them.
  elements.push_back(Json{{"id", "a0"}, {"kind", "arrow"}, {"route", "elbow"}, {"x", 0},
                          {"y", 0}, {"width", 10}, {"height", 10}, {"points", {{0, 0}, {10, 10}}},
                          {"startBinding", "e1"}, {"endBinding", "e4"}});
  elements.push_back(Json{{"id", "l0"}, {"kind", "line"}, {"x", 0}, {"y", 0}, {"width", 10},
                          {"height", 10}, {"points", {{0, 0}, {10, 10}}},
                          {"startBinding", "e2"}, {"endBinding", "in1"}});
  return Json{{"elements", std::move(elements)}};
}

using Rng = std::mt19937;
using Ids = std::vector<std::string>;

std::string any_of(Rng& rng, const Ids& ids) {
  return ids[std::uniform_int_distribution<std::size_t>(0, ids.size() - 1)(rng)];
}

double any_offset(Rng& rng) { return std::uniform_real_distribution<double>(-40, 40)(rng); }

// The request makers the random mix draws from, one or more per operation family. Every board
// operation joins here, so that failing midway is checked to leave the board as it was.
using Maker = Json (*)(Rng&, const Ids&);
const Maker kMakers[] = {
    // A light change.
    [](Rng& rng, const Ids& ids) {
      return Json{{"op", "set"},
                  {"changes", Json::array({Json{{"id", any_of(rng, ids)},
                                                {"name", "n" + std::to_string(rng() % 1000)}}})}};
    },
    // A change that settles.
    [](Rng& rng, const Ids& ids) {
      return Json{{"op", "set"},
                  {"changes", Json::array({Json{{"id", any_of(rng, ids)},
                                                {"x", any_offset(rng)},
                                                {"width", 5 + rng() % 50}}})}};
    },
    // A move of a few elements by the fallback's offset, in place for exact elements.
    [](Rng& rng, const Ids& ids) {
      Json moved = Json::array();
      for (int i = 0; i < 1 + static_cast<int>(rng() % 3); ++i) moved.push_back(any_of(rng, ids));
      return Json{{"op", "move"},
                  {"moved", std::move(moved)},
                  {"offset", Json::array({any_offset(rng), any_offset(rng)})},
                  {"shift", true}};
    },
    // Element edits: a style over a few elements, sizes, flags, names and files.
    [](Rng& rng, const Ids& ids) {
      Json some = Json::array();
      for (int i = 0; i < 1 + static_cast<int>(rng() % 4); ++i) some.push_back(any_of(rng, ids));
      static const char* const kEdits[] = {
          R"([{"do":"takeColour","colour":"#12AB34"}])",
          R"([{"do":"corner","value":3,"index":2},{"do":"dash","value":4}])",
          R"([{"do":"fills","paints":[{"type":"linear","stops":[{"color":"#FF0000"}]}]}])",
          R"([{"do":"grade","set":{"exposure":0.5}},{"do":"listAdd","key":"tags","item":"t"}])",
      };
      return Json{{"op", "style"},
                  {"ids", std::move(some)},
                  {"withChildren", rng() % 2 == 0},
                  {"edits", Json::parse(kEdits[rng() % 4])}};
    },
    [](Rng& rng, const Ids& ids) {
      return Json{{"op", "setSize"},
                  {"ids", {any_of(rng, ids)}},
                  {"w", 5 + static_cast<double>(rng() % 40)},
                  {"degrees", static_cast<double>(rng() % 360)}};
    },
    [](Rng& rng, const Ids& ids) {
      static const char* const kOps[] = {"setLocked", "setHidden", "unlockAll", "convert"};
      return Json{{"op", kOps[rng() % 4]}, {"ids", {any_of(rng, ids), any_of(rng, ids)}}};
    },
    [](Rng& rng, const Ids& ids) {
      if (rng() % 2 == 0) {
        return Json{{"op", "rename"}, {"ids", {any_of(rng, ids), any_of(rng, ids)}},
                    {"template", "$& $n/$N"}};
      }
      return Json{{"op", "pasteStyle"},
                  {"ids", {any_of(rng, ids)}},
                  {"style", {{"opacity", 0.5}, {"strokeColor", "#00FF00FF"}}}};
    },
    // Shared styles: made from an element, set, detached and deleted; text styles made.
    [](Rng& rng, const Ids& ids) {
      switch (rng() % 5) {
        case 0:
          return Json{{"op", "styles"}, {"action", "create"}, {"selection", {any_of(rng, ids)}}};
        case 1:
          return Json{{"op", "styles"}, {"action", "set"}, {"styles", Json::array()}};
        case 2:
          return Json{{"op", "styles"},
                      {"action", "detach"},
                      {"prop", "fill"},
                      {"selection", {any_of(rng, ids)}}};
        case 3:
          return Json{{"op", "styles"},
                      {"action", "delete"},
                      {"id", "S0000" + std::to_string(1 + rng() % 3)}};
        default:
          return Json{{"op", "textStyle"}, {"action", "create"}, {"style", {{"size", 14}}}};
      }
    },
    // Structural commands on a few elements.
    [](Rng& rng, const Ids& ids) {
      static const char* const kNames[] = {"group",   "ungroup",   "frameSelection", "release",
                                           "reorder", "duplicate", "delete",         "orderAs"};
      const char* name = kNames[rng() % 8];
      Json some = Json::array();
      for (int i = 0; i < 1 + static_cast<int>(rng() % 3); ++i) some.push_back(any_of(rng, ids));
      Json request{{"op", name}, {"selection", some}, {"ids", some}};
      if (rng() % 2 == 0) request.erase("ids");
      if (std::string(name) == "reorder") {
        static const char* const kTo[] = {"front", "back", "forward", "backward"};
        request["to"] = kTo[rng() % 4];
      }
      if (std::string(name) == "duplicate" && rng() % 2 == 0) {
        request["offset"] = Json::array({any_offset(rng), any_offset(rng)});
      }
      if (std::string(name) == "delete") request["keepContents"] = rng() % 2 == 0;
      return request;
    },
    // Inserts, placed or not, some into groups and frames.
    [](Rng& rng, const Ids& ids) {
      Json record{{"id", "new" + std::to_string(rng() % 1000)},
                  {"kind", rng() % 3 == 0 ? "frame" : "rectangle"},
                  {"x", any_offset(rng) * 5},
                  {"y", any_offset(rng) * 5},
                  {"width", 5 + rng() % 300},
                  {"height", 5 + rng() % 300}};
      if (rng() % 3 == 0) record["groupIds"] = Json::array({"g" + std::to_string(rng() % 3)});
      return Json{{"op", "insert"},
                  {"place", rng() % 2 == 0},
                  {"above", Json::array({any_of(rng, ids)})},
                  {"elements", Json::array({record})}};
    },
    // Placed inserts: centred, beside an element, texts fitted; web cards.
    [](Rng& rng, const Ids& ids) {
      Json record{{"id", "ip" + std::to_string(rng() % 1000)},
                  {"kind", rng() % 3 == 0 ? "text" : "rectangle"},
                  {"text", "Hello"},
                  {"width", 5 + rng() % 100},
                  {"height", 5 + rng() % 100}};
      Json request{{"op", "insertPlaced"},
                   {"elements", Json::array({record})},
                   {"fit", rng() % 2 == 0},
                   {"place", rng() % 2 == 0}};
      if (rng() % 2 == 0) request["centre"] = Json::array({any_offset(rng), any_offset(rng)});
      if (rng() % 2 == 0) request["beside"] = Json{{"id", any_of(rng, ids)}, {"gap", 10}};
      return request;
    },
    [](Rng& rng, const Ids&) {
      return Json{{"op", "webCard"},
                  {"id", "w" + std::to_string(rng() % 100)},
                  {"link", "https://example.org/a"},
                  {"at", Json::array({any_offset(rng), any_offset(rng)})}};
    },
    // Layer moves into the frame or onto the page.
    [](Rng& rng, const Ids& ids) {
      Json request{{"op", "moveLayers"},
                   {"rows", Json::array({any_of(rng, ids), any_of(rng, ids)})},
                   {"below", any_of(rng, ids)}};
      if (rng() % 2 == 0) request["into"] = "f";
      if (rng() % 3 == 0) request["top"] = true;
      return request;
    },
    // Paste of two records by mode.
    [](Rng& rng, const Ids& ids) {
      static const char* const kModes[] = {"paste", "here", "over", "replace"};
      return Json{{"op", "paste"},
                  {"mode", kModes[rng() % 4]},
                  {"selection", Json::array({any_of(rng, ids)})},
                  {"point", Json::array({any_offset(rng), 320})},
                  {"elements", Json::array({Json{{"id", "c1"}, {"kind", "rectangle"},
                                                 {"x", 5}, {"y", 5}, {"width", 10},
                                                 {"height", 10}, {"groupIds", {"pg"}}},
                                            Json{{"id", "c2"}, {"kind", "ellipse"},
                                                 {"x", 30}, {"y", 5}, {"width", 10},
                                                 {"height", 10}}})}};
    },
    // A live draft, then its commit.
    [](Rng& rng, const Ids& ids) {
      const std::string id = any_of(rng, ids);
      return Json{{"op", "draft"},
                  {"set", Json::array({Json{{"el", Json{{"id", id}, {"x", any_offset(rng)}}},
                                            {"base", Json{{"id", id}, {"x", 0}}}}})},
                  {"add", Json::array({Json{{"id", "d" + std::to_string(rng() % 100)},
                                            {"kind", "rectangle"}}})}};
    },
    [](Rng& rng, const Ids&) {
      return Json{{"op", "commitDraft"}, {"place", rng() % 2 == 0}};
    },
    // Shapes and strokes turned into vectors; the frame keeps its children.
    [](Rng& rng, const Ids& ids) {
      std::string id = any_of(rng, ids);
      if (id == "f") id = "d0";
      return Json{{"op", "toVector"}, {"selection", {id, "d0"}}};
    },
    [](Rng& rng, const Ids&) {
      return Json{{"op", "vector"},
                  {"id", "v0"},
                  {"action", {{"action", "move"},
                              {"vertices", {rng() % 3}},
                              {"dx", any_offset(rng)},
                              {"dy", 1}}}};
    },
    // Two shapes combined into a group that keeps the first one's id; the vector "v0" stays.
    [](Rng& rng, const Ids& ids) {
      static const char* const kOps[] = {"union", "subtract", "intersect", "exclude"};
      std::string a = any_of(rng, ids), b = any_of(rng, ids);
      if (a == "f" || a == "v0") a = "e1";
      if (b == "f" || b == "v0" || b == a) b = a == "e2" ? "e3" : "e2";
      return Json{{"op", "boolean"},
                  {"selection", {a, b}},
                  {"boolean", kOps[rng() % 4]},
                  {"into", {{"id", a}}}};
    },
    [](Rng& rng, const Ids& ids) {
      return Json{{"op", "booleanOp"}, {"selection", {any_of(rng, ids)}}, {"boolean", "union"}};
    },
    // A group under a known id, taken apart again, and the question which groups to close.
    [](Rng& rng, const Ids& ids) {
      return Json{{"op", "boolean"},
                  {"selection", {any_of(rng, ids), any_of(rng, ids), "e3"}},
                  {"into", {{"id", "B1"}, {"name", "Logo"}}}};
    },
    [](Rng& rng, const Ids& ids) {
      return Json{{"op", "booleanEdit"}, {"id", rng() % 3 == 0 ? any_of(rng, ids) : "B1"}};
    },
    [](Rng& rng, const Ids& ids) {
      return Json{{"op", "booleanClosing"}, {"keep", {any_of(rng, ids)}}};
    },
    // Shape-builder regions merged or removed.
    [](Rng& rng, const Ids& ids) {
      return Json{{"op", "shapeBuilder"},
                  {"action", "apply"},
                  {"selection", {any_of(rng, ids), any_of(rng, ids), "e1", "e2"}},
                  {"regions", {rng() % 4, rng() % 5}},
                  {"remove", rng() % 2 == 0}};
    },
    // Pixel layers added and removed, masks made and typed, cut-outs and masked copies placed.
    [](Rng& rng, const Ids& ids) {
      static const char* const kRoles[] = {"mask", "colour", "retouch"};
      const std::string picture = rng() % 2 == 0 ? "p0" : "p1";
      const char* role = kRoles[rng() % 3];
      Json request{{"op", "mask"}, {"id", picture}, {"role", role}};
      switch (rng() % 8) {
        case 0:
        case 1:
          request["action"] = "setPixels";
          request["file"] = picture + "-" + role + "-" + std::to_string(rng() % 9) + ".png";
          break;
        case 2:
          request["action"] = "removePixels";
          break;
        case 3:
          request["action"] = "useAsMask";
          request["ids"] = Json::array({any_of(rng, ids), any_of(rng, ids)});
          break;
        case 4:
          request["action"] = "newPicture";
          request["beside"] = rng() % 2 == 0;
          request["box"] = Json::array({any_offset(rng), 2, 30, 40});
          break;
        case 5:
          request["action"] = "newMaskedCopy";
          break;
        case 6:
          request["action"] = rng() % 2 == 0 ? "applyMask" : "repairPixels";
          request["file"] = "baked.png";
          break;
        default:
          request["action"] = rng() % 2 == 0 ? "maskType" : "removeMask";
          request["ids"] = Json::array({any_of(rng, ids), picture});
          request["type"] = rng() % 2 == 0 ? "vector" : "alpha";
      }
      return request;
    },
    [](Rng& rng, const Ids&) {
      static const char* const kActions[] = {"start", "move", "scale", "window", "reset"};
      return Json{{"op", "imageCrop"},
                  {"id", "c0"},
                  {"action", kActions[rng() % 5]},
                  {"natural", {400, 100}},
                  {"dx", any_offset(rng)},
                  {"anchor", {320, 50}},
                  {"factor", std::uniform_real_distribution<double>(0.5, 2)(rng)},
                  {"box", {300 + any_offset(rng), 40, 40, 30}}};
    },
    // Positional edits of a few elements.
    [](Rng& rng, const Ids& ids) {
      static const char* const kOps[] = {"nudge", "moveBy", "resizeBy", "straighten",
                                         "setSizing", "resizeToFit", "align", "distribute"};
      static const char* const kTo[] = {"left", "right", "top", "bottom", "centerX", "centerY"};
      Json some = Json::array();
      for (int i = 0; i < 1 + static_cast<int>(rng() % 4); ++i) some.push_back(any_of(rng, ids));
      if (rng() % 4 == 0) some.push_back("in1");
      Json request{{"op", kOps[rng() % 8]}, {"selection", some},
                   {"dx", any_offset(rng)},   {"dy", any_offset(rng)},
                   {"dw", any_offset(rng)},   {"dh", any_offset(rng)},
                   {"to", kTo[rng() % 6]},    {"axis", rng() % 2 == 0 ? "vertical" : "both"},
                   {"sizing", rng() % 2 == 0 ? "hug" : "fill"}};
      if (rng() % 2 == 0) request["each"] = {{any_of(rng, ids), {any_offset(rng)}}};
      return request;
    },
    // Transforms, scales and flips of the selection as one group.
    [](Rng& rng, const Ids& ids) {
      const std::string a = any_of(rng, ids);
      const std::string b = any_of(rng, ids);
      switch (rng() % 3) {
        case 0:
          return Json{{"op", "transform"}, {"selection", {a, b}},
                      {"sx", 0.5 + rng() % 3},  {"sy", 1 + rng() % 2},
                      {"th", 0.3},              {"phi", any_offset(rng) / 40},
                      {"ax", any_offset(rng)},  {"ay", any_offset(rng)},
                      {"base", Json::array({{{"id", a}, {"kind", "rectangle"}, {"x", 3},
                                             {"y", 4}, {"width", 12}, {"height", 8}}})}};
        case 1:
          return Json{{"op", "scale"}, {"selection", {a, b}}, {"factor", 0.5 + rng() % 3}};
        default:
          return Json{{"op", "flip"}, {"selection", {a, b, "f"}},
                      {"axis", rng() % 2 == 0 ? "vertical" : "horizontal"}};
      }
    },
    // Read-only queries, which must leave the board as it is.
    [](Rng& rng, const Ids& ids) {
      static const char* const kOps[] = {"search", "stepFrame", "textInk", "assets",
                                         "filesNotOnBoard", "eyedropTarget"};
      return Json{{"op", kOps[rng() % 6]}, {"query", "e1 rect"}, {"ids", {any_of(rng, ids)}},
                  {"point", {any_offset(rng) + 40, 350}}, {"names", {"a.png"}},
                  {"files", {"b.png"}}};
    },
    // New elements gathered into a masonry wall beside a box.
    [](Rng& rng, const Ids&) {
      const std::string n = std::to_string(rng() % 100);
      return Json{{"op", "newGroup"},
                  {"elements",
                   {Json{{"id", "ng" + n}, {"kind", "rectangle"}, {"x", 0}, {"y", 0},
                         {"width", 30}, {"height", 20}},
                    Json{{"id", "nh" + n}, {"kind", "ellipse"}, {"x", 40}, {"y", 0},
                         {"width", 20}, {"height", 20}}}},
                  {"name", " wall "},
                  {"near", {any_offset(rng), 10, 50, 50}}};
    },
    // Pictures into walls by their shape or the caller's values; columns sometimes out of range.
    [](Rng& rng, const Ids& ids) {
      Json targets = Json::array({"q0", "q1", any_of(rng, ids)});
      Json request{{"op", "groupBy"}, {"targets", targets}, {"gap", rng() % 50}};
      if (rng() % 2 == 0) {
        request["facet"] = "shape";
        request["values"] = {"square", "landscape", "wide", "portrait", "tall"};
      } else {
        request["facet"] = "topic";
        request["categories"] = {"a", "b", "a"};
        request["values"] = {"b", "a"};
      }
      if (rng() % 3 == 0) request["columns"] = static_cast<double>(rng() % 3) - 0.5;
      return request;
    },
    // The questions that change nothing.
    [](Rng& rng, const Ids& ids) {
      static const char* const kNames[] = {"gather",    "withChildren", "nameCount",
                                           "boardTags", "framesNear",   "looks",
                                           "autoNames"};
      return Json{{"op", kNames[rng() % 7]},
                  {"ids", {any_of(rng, ids), "f"}},
                  {"of", any_of(rng, ids)},
                  {"base", "n"},
                  {"known", {{"f", "0"}}}};
    },
    // Width profiles of strokes, outlined strokes and the vector eraser.
    [](Rng& rng, const Ids& ids) {
      static const char* const kEdits[] = {R"({"preset": "eye"})", R"({"add": 0.3})",
                                           R"({"flip": true})", R"({"width": 0, "value": 2})",
                                           R"({"preset": "nope"})"};
      Json request = Json::parse(kEdits[rng() % 5]);
      request["op"] = "widthProfile";
      request["selection"] = {"v0", any_of(rng, ids)};
      return request;
    },
    [](Rng& rng, const Ids& ids) {
      return Json{{"op", "outlineStroke"}, {"selection", {any_of(rng, ids), any_of(rng, ids)}}};
    },
    [](Rng& rng, const Ids&) {
      const double x = static_cast<double>(rng() % 40);
      return Json{{"op", "vector"},
                  {"id", "v0"},
                  {"action",
                   {{"action", "erase"},
                    {"points", {{x, -5}, {x + 5, 15}}},
                    {"width", 2 + static_cast<double>(rng() % 30)},
                    {"shape", rng() % 2 == 0 ? "square" : "round"}}}};
    },
    [](Rng& rng, const Ids& ids) {
      return Json{{"op", "simplify"},
                  {"selection", {"v0", any_of(rng, ids)}},
                  {"amount", std::uniform_real_distribution<double>(0, 1)(rng)}};
    },
    // The next shape of a flow, or an arrow to an existing element.
    [](Rng& rng, const Ids& ids) {
      Json request{{"op", "flowNext"},
                   {"id", any_of(rng, ids)},
                   {"newId", "fn" + std::to_string(rng() % 100)},
                   {"arrowId", "fa" + std::to_string(rng() % 100)},
                   {"side", rng() % 5},
                   {"arrow", {{"route", rng() % 2 == 0 ? "elbow" : "round"}}}};
      if (rng() % 3 == 0) request["to"] = any_of(rng, ids);
      return request;
    },
    // Auto layout: switched on and off, updated, child settings and layout grids.
    [](Rng& rng, const Ids& ids) {
      return Json{{"op", rng() % 2 == 0 ? "toggleAutoLayout" : "removeAutoLayout"},
                  {"selection", {any_of(rng, ids), any_of(rng, ids)}}};
    },
    [](Rng&, const Ids&) {
      return Json{{"op", "toggleAutoLayout"}, {"selection", {"f"}}};
    },
    [](Rng& rng, const Ids&) {
      static const char* const kDirections[] = {"horizontal", "vertical", "masonry"};
      Json set = {{"gap", rng() % 20}, {"padding", {rng() % 9}}};
      if (rng() % 2 == 0) set["direction"] = kDirections[rng() % 3];
      return Json{{"op", "updateAutoLayout"}, {"selection", {"f"}}, {"set", set}};
    },
    [](Rng& rng, const Ids& ids) {
      return Json{{"op", "setLayoutChild"},
                  {"selection", {"in1", any_of(rng, ids)}},
                  {"set", {{"minW", rng() % 30}, {"absolute", rng() % 2 == 0}}}};
    },
    [](Rng& rng, const Ids& ids) {
      return Json{{"op", "layoutGrids"},
                  {"selection", {"f", any_of(rng, ids)}},
                  {"grids", rng() % 3 == 0 ? Json("bad") : Json::array()}};
    },
    // Smart arrangements of a few siblings.
    [](Rng& rng, const Ids& ids) {
      static const char* const kOps[] = {"tidyUp", "smartGap", "smartMove", "smartRemove",
                                         "smartDuplicate"};
      const std::string a = any_of(rng, ids);
      const std::string b = any_of(rng, ids);
      return Json{{"op", kOps[rng() % 5]},
                  {"selection", {"in0", "in1", "in2", a}},
                  {"gap", rng() % 40},
                  {"id", "in0"},
                  {"target", rng() % 2 == 0 ? "in2" : b},
                  {"marked", {"in1", b}}};
    },
    [](Rng& rng, const Ids& ids) {
      return Json{{"op", "smartRelay"},
                  {"rows", {{"e1", "e2"}, Json::array(), {any_of(rng, ids), "e4"}}},
                  {"gapX", rng() % 30},
                  {"gapY", 5}};
    },
    // Arranging many elements: the board, a grid of a few.
    [](Rng&, const Ids&) { return Json{{"op", "tidyBoard"}}; },
    [](Rng& rng, const Ids& ids) {
      return Json{{"op", "arrangeGrid"},
                  {"selection", {any_of(rng, ids), any_of(rng, ids), any_of(rng, ids)}},
                  {"gap", rng() % 50}};
    },
    // Masonry walls, several at once, and drops.
    [](Rng& rng, const Ids& ids) {
      return Json{{"op", "masonry"},
                  {"selection", rng() % 2 == 0 ? Json{"f"} : Json{any_of(rng, ids), "e5"}},
                  {"columns", rng() % 4}};
    },
    [](Rng& rng, const Ids& ids) {
      return Json{{"op", "masonryMany"},
                  {"groups", {{any_of(rng, ids), "e7"}, Json::array(), {"in2"}}},
                  {"columns", {rng() % 3}},
                  {"width", 40},
                  {"place", {any_offset(rng), 500, 10}},
                  {"dropEmpty", {"f"}}};
    },
    [](Rng& rng, const Ids& ids) {
      return Json{{"op", "drop"},
                  {"selection", {any_of(rng, ids)}},
                  {"offset", {any_offset(rng), 0}},
                  {"point", {rng() % 2 == 0 ? 100.0 : 900.0, 350}},
                  {"start", {0, 0}},
                  {"noStack", rng() % 2 == 0},
                  {"absolute", rng() % 3 == 0}};
    },
};

Json random_request(Rng& rng, const Ids& ids) {
  const std::size_t n = sizeof(kMakers) / sizeof(kMakers[0]);
  return kMakers[std::uniform_int_distribution<std::size_t>(0, n - 1)(rng)](rng, ids);
}

// Where two board texts first differ, with some context.
std::string first_difference(const std::string& l, const std::string& r) {
  std::size_t i = 0;
  while (i < l.size() && i < r.size() && l[i] == r[i]) ++i;
  const std::size_t from = i > 200 ? i - 200 : 0;
  return "\n  got:  " + l.substr(from, 300) + "\n  want: " + r.substr(from, 300);
}

std::vector<std::uint64_t> step_ids(const std::vector<Step>& steps) {
  std::vector<std::uint64_t> out;
  for (const Step& s : steps) out.push_back(s.first);
  return out;
}

// Good and failing requests in a random mix: a failure rolls the board back byte for byte
// (in-place moves included), leaves the history alone and makes the next answer whole; undo
// and redo put back exactly the boards before and after each step.
void exercise(unsigned seed, bool compact) {
  SCOPED_TRACE("seed " + std::to_string(seed) + (compact ? " compact" : ""));
  auto opened = Session::open(board(12));
  ASSERT_TRUE(opened.ok());
  Session s = std::move(opened).value();
  if (compact) s.set_compact();
  std::vector<std::string> ids;
  for (const auto& [node, id] : s.element_nodes()) ids.push_back(id);

  std::mt19937 rng(seed);
  std::map<std::uint64_t, std::pair<std::string, std::string>> texts;  // before, after
  std::map<std::uint64_t, std::string> made;
  for (int round = 0; round < 120; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string before = s.document().dump();
    const int what = static_cast<int>(rng() % 10);
    if (what == 0 && !s.undo_steps().empty()) {
      const std::uint64_t id = s.undo_steps().back().first;
      ASSERT_TRUE(s.undo_step(id, false));
      EXPECT_TRUE(s.document().dump() == texts.at(id).first) << "undo of " << id << made.at(id)
          << first_difference(s.document().dump(), texts.at(id).first);
      continue;
    }
    if (what == 1 && !s.redo_steps().empty()) {
      const std::uint64_t id = s.redo_steps().back().first;
      ASSERT_TRUE(s.undo_step(id, true));
      EXPECT_TRUE(s.document().dump() == texts.at(id).second) << "redo of " << id;
      continue;
    }
    const Json request = random_request(rng, ids);
    // A light "set" answers from its records without the change answer.
    // So do drafts, and commits with nothing to commit; their fault comes when the step is kept.
    const bool light = (request["op"] == "set" && request["changes"][0].contains("name")) ||
                       request["op"] == "draft" || request["op"] == "commitDraft";
    // Questions answer without a step and change nothing: no stage to fail at.
    static const std::set<std::string> kReadOnly{
        "search", "stepFrame", "textInk",  "assets",     "filesNotOnBoard", "eyedropTarget",
        "gather", "withChildren", "nameCount", "boardTags", "framesNear",   "looks",
        "autoNames", "booleanClosing"};
    if (kReadOnly.count(request["op"].get<std::string>()) > 0) {
      const Json answer = s.op(request);
      EXPECT_FALSE(answer.contains("step")) << request.dump();
      EXPECT_TRUE(s.document().dump() == before) << "a query changed the board: " << request.dump();
      continue;
    }
    if (what >= 7) {
      const char* stage = what == 9 || light ? "record" : "answer";
      s.fault_hook = [stage](std::string_view at) {
        if (at == stage) throw Fault();
      };
      const auto undo = step_ids(s.undo_steps());
      const auto redo = step_ids(s.redo_steps());
      const std::uint64_t rev = s.doc.dirty.revision;
      // A request refused before the fault's stage must leave the board alone by itself.
      bool thrown = false;
      try {
        EXPECT_TRUE(s.op(request).contains("error")) << "no fault: " << request.dump();
      } catch (const Fault&) {
        thrown = true;
      }
      s.fault_hook = nullptr;
      if (!thrown) {
        EXPECT_TRUE(s.document().dump() == before) << "refusal changed: " << request.dump();
        continue;
      }
      s.recover_from_panic();
      EXPECT_TRUE(s.document().dump() == before) << "not rolled back: " << request.dump();
      EXPECT_EQ(step_ids(s.undo_steps()), undo);
      EXPECT_EQ(step_ids(s.redo_steps()), redo);
      EXPECT_FALSE(s.tree_problem());
      const Json next = s.delta(rev, {}, false);
      EXPECT_TRUE(next.contains(compact ? "exact" : "full"));
      continue;
    }
    const Json answer = s.op(request);
    // Combining removes elements, so a later request may name too few, and "booleanOp" may
    // name no group, "flowNext" may start and "simplify" may name a removed element; such a
    // request is refused whole.
    if (answer.contains("error")) {
      const std::string error = answer["error"].is_string() ? answer["error"].get<std::string>() : "";
      static const std::set<std::string> kExpected{
          "nothing to combine", "not a live boolean", "not a picture", "no picture",
          "nothing selected",   "could not group",    "no such layer", "no image fill",
          "no crop", "grids?", "not a smart selection", "not evenly spaced",
          "nothing marked", "no such vector", "no vector to simplify", "no region",
          "no stroke to vary", "no such preset"};
      EXPECT_TRUE(kExpected.count(error) > 0) << answer.dump();
      EXPECT_TRUE(s.document().dump() == before) << "refusal changed: " << request.dump();
      continue;
    }
    EXPECT_FALSE(s.tree_problem());
    if (answer.contains("step")) {
      texts[answer["step"].get<std::uint64_t>()] = {before, s.document().dump()};
      made[answer["step"].get<std::uint64_t>()] = request.dump();
    }
  }
}

TEST(SessionRollback, RandomGoodAndFailingRequestsRollBackExactly) {
  for (const unsigned seed : {1u, 7u, 42u}) {
    exercise(seed, false);
    exercise(seed, true);
  }
}

}  // namespace
}  // namespace rollback_test
}  // namespace zefra_core::session
