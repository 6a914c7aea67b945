#include <map>
#include <random>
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
    // A move of a few elements, in place for exact elements.
    [](Rng& rng, const Ids& ids) {
      Json moved = Json::array();
      for (int i = 0; i < 1 + static_cast<int>(rng() % 3); ++i) moved.push_back(any_of(rng, ids));
      return Json{{"op", "moveBy"},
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
    [](Rng& rng, const Ids& ids) {
      return Json{{"op", "simplify"},
                  {"selection", {"v0", any_of(rng, ids)}},
                  {"amount", std::uniform_real_distribution<double>(0, 1)(rng)}};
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
    if (what == 0 && !s.undo_steps.empty()) {
      const std::uint64_t id = s.undo_steps.back().first;
      ASSERT_TRUE(s.undo_step(id, false));
      EXPECT_TRUE(s.document().dump() == texts.at(id).first) << "undo of " << id << made.at(id)
          << first_difference(s.document().dump(), texts.at(id).first);
      continue;
    }
    if (what == 1 && !s.redo_steps.empty()) {
      const std::uint64_t id = s.redo_steps.back().first;
      ASSERT_TRUE(s.undo_step(id, true));
      EXPECT_TRUE(s.document().dump() == texts.at(id).second) << "redo of " << id;
      continue;
    }
    const Json request = random_request(rng, ids);
    // A light "set" answers from its records without the change answer.
    // So do drafts, and commits with nothing to commit; their fault comes when the step is kept.
    const bool light = (request["op"] == "set" && request["changes"][0].contains("name")) ||
                       request["op"] == "draft" || request["op"] == "commitDraft";
    if (what >= 7) {
      const char* stage = what == 9 || light ? "record" : "answer";
      s.fault_hook = [stage](std::string_view at) {
        if (at == stage) throw Fault();
      };
      const auto undo = step_ids(s.undo_steps);
      const auto redo = step_ids(s.redo_steps);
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
      EXPECT_EQ(step_ids(s.undo_steps), undo);
      EXPECT_EQ(step_ids(s.redo_steps), redo);
      EXPECT_FALSE(s.tree_problem());
      const Json next = s.delta(rev, {}, false);
      EXPECT_TRUE(next.contains(compact ? "exact" : "full"));
      continue;
    }
    const Json answer = s.op(request);
    // Combining and deleting remove elements, so a later request may name too few, "booleanOp"
    // may name no group and "simplify" no vector; such a request is refused whole.
    if (answer.contains("error")) {
      const std::string error = answer["error"].is_string() ? answer["error"].get<std::string>() : "";
      EXPECT_TRUE(error == "nothing to combine" || error == "not a live boolean" ||
                  error == "no vector to simplify")
          << answer.dump();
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
