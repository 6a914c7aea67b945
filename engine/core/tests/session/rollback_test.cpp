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
  for (int round = 0; round < 120; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string before = s.document().dump();
    const int what = static_cast<int>(rng() % 10);
    if (what == 0 && !s.undo_steps.empty()) {
      const std::uint64_t id = s.undo_steps.back().first;
      ASSERT_TRUE(s.undo_step(id, false));
      EXPECT_TRUE(s.document().dump() == texts.at(id).first) << "undo of " << id;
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
    const bool light = request["op"] == "set" && request["changes"][0].contains("name");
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
    // Combining removes elements, so a later request may name too few, and "booleanOp" may
    // name no group; such a request is refused whole.
    if (answer.contains("error")) {
      const std::string error = answer["error"].is_string() ? answer["error"].get<std::string>() : "";
      EXPECT_TRUE(error == "nothing to combine" || error == "not a live boolean") << answer.dump();
      EXPECT_TRUE(s.document().dump() == before) << "refusal changed: " << request.dump();
      continue;
    }
    EXPECT_FALSE(s.tree_problem());
    if (answer.contains("step")) {
      texts[answer["step"].get<std::uint64_t>()] = {before, s.document().dump()};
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
