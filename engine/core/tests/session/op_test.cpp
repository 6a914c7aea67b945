#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "session_fixtures.hpp"
#include "zefra_core/session.hpp"

namespace zefra_core::session {
namespace {

const char* kOpBoard = R"({"elements":[
  {"id":"a","kind":"rectangle","x":0,"y":0,"width":10,"height":10},
  {"id":"b","kind":"rectangle","x":20,"y":0,"width":10,"height":10},
  {"id":"c","kind":"ellipse","x":40,"y":0,"width":10,"height":10},
  {"id":"f","kind":"frame","x":0.4,"y":100,"width":200,"height":100},
  {"id":"p","kind":"rectangle","x":10,"y":110,"width":10,"height":10,"frameId":"f"}
]})";

using fixtures::record;

Session open_op_board() {
  return fixtures::open_board(kOpBoard);
}

Json run(Session& s, const char* request) {
  return s.op(Json::parse(request));
}

std::string board_text(const Session& s) {
  return s.document().dump();
}

std::vector<std::uint64_t> ids(const std::vector<Step>& steps) {
  std::vector<std::uint64_t> out;
  for (const Step& step : steps) out.push_back(step.first);
  return out;
}

// ---- steps ------------------------------------------------------------------------------------

TEST(SessionOp, RecordsOneStepPerChangeAndNoneForNothing) {
  Session s = open_op_board();
  const Json nothing = run(s, R"({"op":"noSuchOp"})");
  EXPECT_EQ(nothing, Json::parse(R"({"changed":[],"removed":[],"selection":[]})"));
  EXPECT_TRUE(s.undo_steps().empty());

  const Json renamed = run(s, R"({"op":"set","changes":[{"id":"a","name":"Alpha"}],
                                  "selection":["a"]})");
  EXPECT_EQ(renamed["step"], 1);
  ASSERT_EQ(renamed["changed"].size(), 1u);
  EXPECT_EQ(renamed["changed"][0]["name"], "Alpha");
  EXPECT_EQ(renamed["selection"], Json::parse(R"(["a"])"));

  // Set to what it already is: the journal holds images equal to the board, so no step.
  const Json same = run(s, R"({"op":"set","changes":[{"id":"a","name":"Alpha"}]})");
  EXPECT_FALSE(same.contains("step"));
  EXPECT_EQ(ids(s.undo_steps()), (std::vector<std::uint64_t>{1}));

  // Changed and put back within one request: nothing to undo.
  const Json back =
      run(s, R"({"op":"set","changes":[{"id":"b","name":"x"},{"id":"b","name":null}]})");
  EXPECT_FALSE(back.contains("step"));
  EXPECT_EQ(ids(s.undo_steps()), (std::vector<std::uint64_t>{1}));
}

TEST(SessionOp, ASetThatNeedsAStructuralEditIsRefusedAndChangesNothing) {
  Session s = open_op_board();
  const std::string before = board_text(s);
  struct Case {
    const char* request;
    const char* error;
  };
  const Case cases[] = {
      {R"({"op":"set","changes":[{"id":"a","name":"x"},{"id":"b","groupIds":["G"]}]})",
       R"(cannot change in place: Moved("b"))"},
      {R"({"op":"set","changes":[{"id":"p","frameId":null,"x":3}]})",
       R"(cannot change in place: Moved("p"))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    const Json answer = run(s, c.request);
    EXPECT_EQ(answer, (Json{{"error", c.error}}));
    EXPECT_EQ(board_text(s), before);
  }
  EXPECT_TRUE(s.undo_steps().empty());
}

TEST(SessionOp, ApplyViewIsNeverAStep) {
  Session s = open_op_board();
  const Json answer = run(s, R"({"op":"applyView","offset":[5,0],"moved":["a"]})");
  EXPECT_FALSE(answer.contains("step"));
  EXPECT_EQ(record(s, "a")["x"], 5);
  EXPECT_TRUE(s.undo_steps().empty());
  EXPECT_FALSE(s.doc.journal);
}

TEST(SessionOp, JoinFoldsIntoTheTopStepOnlyWhenEverythingAgrees) {
  struct Case {
    const char* join;
    bool redo_waiting;
    bool joins;
  };
  const Case cases[] = {
      {"1", false, true},   {"1.0", false, false}, {"\"1\"", false, false},
      {"-1", false, false}, {"7", false, false},   {"1", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("join ") + c.join + (c.redo_waiting ? " with redo" : ""));
    Session s = open_op_board();
    run(s, R"({"op":"set","changes":[{"id":"a","name":"one"}]})");
    if (c.redo_waiting) {
      run(s, R"({"op":"set","changes":[{"id":"c","name":"x"}]})");
      ASSERT_TRUE(s.undo_step(2, false));
    }
    const std::string request =
        std::string(R"({"op":"set","changes":[{"id":"b","name":"two"}],"join":)") + c.join + "}";
    const Json answer = s.op(Json::parse(request));
    if (c.joins) {
      EXPECT_EQ(answer["step"], 1);
      EXPECT_EQ(answer["joined"], true);
      ASSERT_TRUE(s.undo_step(1, false));
      EXPECT_FALSE(record(s, "a").contains("name"));
      EXPECT_FALSE(record(s, "b").contains("name"));
    } else {
      EXPECT_FALSE(answer.contains("joined"));
      EXPECT_EQ(answer["step"], c.redo_waiting ? 3 : 2);
    }
  }
}

TEST(SessionOp, AnOperationThatShiftedElementsNeverJoins) {
  Session s = open_op_board();
  run(s, R"({"op":"set","changes":[{"id":"a","name":"one"}]})");
  const Json moved = run(s, R"({"op":"move","moved":["b"],"offset":[3,4],"join":1})");
  EXPECT_EQ(moved["step"], 2);
  EXPECT_FALSE(moved.contains("joined"));
  // The step holds no before-image, only the shift that undo replays.
  ASSERT_EQ(s.undo_steps().size(), 2u);
  EXPECT_TRUE(s.undo_steps().back().second.before.empty());
  ASSERT_TRUE(s.undo_step(2, false));
  EXPECT_EQ(record(s, "b")["x"], 20);
  EXPECT_EQ(record(s, "b")["y"], 0);
}

TEST(SessionOp, UndoingAnOlderStepDropsTheStepsAboveIt) {
  Session s = open_op_board();
  const std::string before = board_text(s);
  for (const char* name : {"one", "two", "three"}) {
    s.op(Json{{"op", "set"}, {"changes", Json::array({Json{{"id", "a"}, {"name", name}}})}});
  }
  ASSERT_EQ(ids(s.undo_steps()), (std::vector<std::uint64_t>{1, 2, 3}));
  const std::optional<Json> undone = s.undo_step(1, false);
  ASSERT_TRUE(undone);
  EXPECT_TRUE(s.undo_steps().empty());
  EXPECT_EQ(ids(s.redo_steps()), (std::vector<std::uint64_t>{1}));
  EXPECT_EQ(board_text(s), before);
  EXPECT_FALSE(s.undo_step(2, true));
  EXPECT_FALSE(s.undo_step(1, false));

  // The steps above went with it, so redoing it puts back the board as it was before the undo.
  const std::optional<Json> redone = s.undo_step(1, true);
  ASSERT_TRUE(redone);
  ASSERT_EQ((*redone)["changed"].size(), 1u);
  EXPECT_EQ((*redone)["changed"][0]["name"], "three");
  EXPECT_EQ(ids(s.undo_steps()), (std::vector<std::uint64_t>{1}));
}

TEST(SessionOp, UndoOfAStepWhoseIdIsTakenByAnotherNodeAnswersNone) {
  Session s = open_op_board();
  run(s, R"({"op":"set","changes":[{"id":"a","name":"one"}]})");
  // Another node now carries the id the step would restore.
  s.index_source("a", *s.node("b"));
  const std::string before = board_text(s);
  EXPECT_FALSE(s.undo_step(1, false));
  EXPECT_TRUE(s.undo_steps().empty());
  EXPECT_EQ(board_text(s), before);
}

TEST(SessionOp, HistoryKeepsTwentyStepsAndNeverAStepBeyondTheCap) {
  Session s = open_op_board();
  for (int i = 0; i < 21; ++i) {
    s.op(Json{{"op", "set"},
              {"changes", Json::array({Json{{"id", "a"}, {"name", std::to_string(i)}}})}});
  }
  EXPECT_EQ(s.undo_steps().size(), 20u);
  EXPECT_EQ(s.undo_steps().front().first, 2u);
}

// Builds a board of `n` small rectangles "e0" ... and renames all of them in one request.
Json rename_all(std::size_t n, const char* name) {
  Json changes = Json::array();
  for (std::size_t i = 0; i < n; ++i) {
    changes.push_back(Json{{"id", "e" + std::to_string(i)}, {"name", name}});
  }
  return Json{{"op", "set"}, {"changes", std::move(changes)}};
}

Json many_elements(std::size_t n) {
  Json elements = Json::array();
  for (std::size_t i = 0; i < n; ++i) {
    elements.push_back(Json{{"id", "e" + std::to_string(i)},
                            {"kind", "rectangle"},
                            {"x", static_cast<double>(i % 100) * 20},
                            {"y", static_cast<double>(i / 100) * 20},
                            {"width", 10},
                            {"height", 10}});
  }
  return Json{{"elements", std::move(elements)}};
}

TEST(SessionOp, AStepBeyondTheCapIsNotRecordedAndOlderStepsCannotReplayOverIt) {
  auto opened = Session::open(many_elements(20001));
  ASSERT_TRUE(opened.ok());
  Session s = std::move(opened).value();
  s.op(Json{{"op", "set"}, {"changes", Json::array({Json{{"id", "e0"}, {"name", "first"}}})}});
  ASSERT_EQ(s.undo_steps().size(), 1u);

  // One beyond: the change stays without a step, and the older steps, which would put images
  // from before it back over it, are gone.
  const Json beyond = s.op(rename_all(20001, "beyond"));
  EXPECT_FALSE(beyond.contains("step"));
  EXPECT_EQ(record(s, "e20000")["name"], "beyond");
  EXPECT_TRUE(s.undo_steps().empty());
  EXPECT_FALSE(s.undo_step(1, false));
  EXPECT_EQ(record(s, "e0")["name"], "beyond");
}

// ---- dispatch ---------------------------------------------------------------------------------

TEST(SessionDispatch, NamesWithoutHandlerAnswerTheChangeWithTheSelection) {
  Session s = open_op_board();
  const char* requests[] = {"[]", "{}", R"({"op":"Set","selection":["a","zz",3]})",
                            R"({"op":"group","selection":["b"]})", R"({"op":7})"};
  const Json expected[] = {
      Json::parse(R"({"changed":[],"removed":[],"selection":[]})"),
      Json::parse(R"({"changed":[],"removed":[],"selection":[]})"),
      Json::parse(R"({"changed":[],"removed":[],"selection":["a"]})"),
      Json::parse(R"({"changed":[],"removed":[],"selection":["b"]})"),
      Json::parse(R"({"changed":[],"removed":[],"selection":[]})"),
  };
  for (std::size_t i = 0; i < std::size(requests); ++i) {
    SCOPED_TRACE(requests[i]);
    EXPECT_EQ(run(s, requests[i]), expected[i]);
  }
  EXPECT_TRUE(s.undo_steps().empty());
}

TEST(SessionDispatch, FallbackMovesByOffsetAndWithSelectionAppendsTheMovedIds) {
  Session s = open_op_board();
  const Json answer =
      run(s, R"({"op":"move","offset":[10],"withSelection":true,"selection":["a","b"],
                 "moved":["b","c","c"]})");
  ASSERT_EQ(answer["step"], 1);
  const Shift& shift = s.step_shifts().at(1);
  std::vector<std::string> order;
  for (const Placed& p : shift.placed) order.push_back(*s.element_id(p.node));
  // The moved list is a, b, c, c; a node listed twice is moved once, so that replaying the
  // shift backward ends where it started.
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(record(s, "a")["x"], 10);
  EXPECT_EQ(record(s, "c")["x"], 50);
  EXPECT_EQ(answer["selection"], Json::parse(R"(["a","b"])"));
  // Without compact answers the moved elements come back as records, each once.
  std::vector<std::string> changed;
  for (const Json& r : answer["changed"]) changed.push_back(r["id"]);
  std::sort(changed.begin(), changed.end());
  EXPECT_EQ(changed, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(SessionDispatch, ElementsQueryChangesNothing) {
  Session s = open_op_board();
  const Json answer = run(s, R"({"op":"elements","ids":["b","a"],"fields":[]})");
  EXPECT_EQ(answer, Json::parse(R"({"elements":[{"id":"a"},{"id":"b"}]})"));
  EXPECT_TRUE(s.undo_steps().empty());
}

// ---- shifts -----------------------------------------------------------------------------------

TEST(SessionShift, CompactShiftAnswersOneOffsetAndTheExceptionsBothWays) {
  Session s = open_op_board();
  s.set_compact();
  const Json answer =
      run(s, R"({"op":"move","offset":[10,0],"moved":["a","b","f"],"shift":true})");
  const Json unknown = run(s, R"({"op":"move","offset":[1,0],"moved":["zz","c"],"shift":true})");
  EXPECT_EQ(unknown["shift"]["skip"], Json::parse(R"(["zz"])"));
  ASSERT_TRUE(s.undo_step(2, false));
  // The frame lands on whole numbers, so its own move differs from the common offset.
  EXPECT_EQ(answer["shift"], Json::parse(R"({"by":[10.0,0.0],"exact":[["f",10.0,100.0]],
                                            "skip":[]})"));
  // The frame's member moved with it and travels as packed geometry; nothing is sent whole.
  EXPECT_TRUE(answer["changed"].empty());
  EXPECT_TRUE(answer.contains("geo"));
  const std::optional<Json> undone = s.undo_step(1, false);
  ASSERT_TRUE(undone);
  EXPECT_EQ((*undone)["shift"], Json::parse(R"({"by":[-10.0,-0.0],"exact":[["f",0.4,100.0]],
                                              "skip":[]})"));
  EXPECT_EQ(record(s, "f")["x"], 0.4);
  const std::optional<Json> redone = s.undo_step(1, true);
  ASSERT_TRUE(redone);
  EXPECT_EQ((*redone)["shift"]["by"], Json::parse("[10.0,0.0]"));
  EXPECT_EQ(record(s, "f")["x"], 10);
}

TEST(SessionShift, CompactDropThatSelectsWhatTheShellHeldAnswersAnEmptySelection) {
  Session s = open_op_board();
  s.set_compact();
  const Json answer = run(s, R"({"op":"drop","offset":[5,5],"selection":["b","a"],"shift":true})");
  EXPECT_EQ(answer["selection"], Json::array());
  s.clear_compact();
  const Json plain = run(s, R"({"op":"drop","offset":[5,5],"selection":["b","a"],"shift":true})");
  EXPECT_EQ(plain["selection"], Json::parse(R"(["a","b"])"));
}

}  // namespace
}  // namespace zefra_core::session
