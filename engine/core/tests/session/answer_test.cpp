#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "session_fixtures.hpp"
#include "zefra_core/session.hpp"

namespace zefra_core::session {
namespace {

namespace qd = quadrel_doc;

const char* kAnswerBoard = R"({"elements":[
  {"id":"a","kind":"rectangle","x":0,"y":0,"width":10,"height":10},
  {"id":"b","kind":"rectangle","x":20,"y":0,"width":10,"height":10},
  {"id":"c","kind":"rectangle","x":40,"y":0,"width":10,"height":10},
  {"id":"f","kind":"frame","x":0,"y":100,"width":200,"height":100},
  {"id":"p","kind":"rectangle","x":10,"y":110,"width":10,"height":10,"frameId":"f"},
  {"id":"q","kind":"ellipse","x":30,"y":110,"width":10,"height":10,"frameId":"f"},
  {"id":"g1","kind":"rectangle","x":300,"y":0,"width":10,"height":10,"groupIds":["G"]},
  {"id":"g2","kind":"rectangle","x":320,"y":0,"width":10,"height":10,"groupIds":["G"]}
]})";

Session open_answer_board() {
  return fixtures::open_board(kAnswerBoard);
}

std::set<std::string> ids_in(const Json& records) {
  std::set<std::string> out;
  for (const Json& r : records) out.insert(r["id"].get<std::string>());
  return out;
}

qd::node::Node& edit(Session& s, const std::string& id) {
  return *s.doc.get_mut(*s.node(id));
}

// Runs `change` inside a journal, the way an operation does, and answers it.
template <class Change>
Json answered(Session& s, Change&& change) {
  const std::uint64_t since = s.doc.dirty.revision;
  s.doc.begin_journal();
  change();
  Json answer = s.answer(since);
  s.doc.journal.reset();
  return answer;
}

// Records the change as an undo step without answering it through an operation.
template <class Change>
std::uint64_t as_step(Session& s, Change&& change) {
  const std::uint64_t since = s.doc.dirty.revision;
  s.doc.begin_journal();
  change();
  (void)s.answer(since);
  const std::uint64_t id = s.add_step(std::move(*s.doc.journal));
  s.doc.journal.reset();
  return id;
}

TEST(SessionAnswer, NothingChangedAnswersTwoEmptyLists) {
  Session s = open_answer_board();
  EXPECT_EQ(s.answer(s.doc.dirty.revision), Json::parse(R"({"changed":[],"removed":[]})"));
}

TEST(SessionAnswer, AChangedContainerBringsItsElementsAndThePageBringsNothing) {
  Session s = open_answer_board();
  const Json moved = answered(s, [&] { edit(s, "f").transform.tx += 5; });
  EXPECT_EQ(ids_in(moved["changed"]), (std::set<std::string>{"f", "p", "q"}));
  EXPECT_FALSE(moved.contains("order"));
  EXPECT_FALSE(moved.contains("place"));

  const Json renamed_page = answered(s, [&] { s.doc.get_mut(s.root)->name = "Other"; });
  EXPECT_EQ(renamed_page, Json::parse(R"({"changed":[],"removed":[]})"));
}

TEST(SessionAnswer, ALogThatNoLongerReachesBackAnswersTheWholeBoard) {
  Session s = open_answer_board();
  const std::uint64_t since = s.doc.dirty.revision;
  s.doc.structural_reset();
  const Json plain = s.delta(since, {}, true);
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain["full"]["elements"].size(), 8u);

  s.set_compact();
  const Json compact = s.delta(since, {}, true);
  EXPECT_EQ(compact["exact"], true);
  EXPECT_EQ(compact["order"].size(), 8u);
  EXPECT_TRUE(compact["changed"].empty());
}

TEST(SessionAnswer, NewNodesWithoutIdAreNamedAndPlaced) {
  Session s = open_answer_board();
  const NodeId next{s.doc.next_id + 1};
  // Another element already carries the name the new node would get.
  const std::string taken = "n" + std::to_string(next.value);
  edit(s, "c").source_id = taken;
  s.index();
  const Json answer = answered(s, [&] {
    qd::node::Node n = qd::node::Node::make(next, qd::node::NodeKind::Rectangle{});
    n.size = {5, 5};
    ASSERT_TRUE(s.doc.insert(s.root, std::move(n)).ok());
  });
  const std::string named = taken + "-1";
  EXPECT_EQ(ids_in(answer["changed"]), (std::set<std::string>{named}));
  EXPECT_EQ(s.node(named), next);
  EXPECT_EQ(answer["place"], Json::parse(R"([[")" + named + R"(","g2"]])"));
  EXPECT_FALSE(s.tree_problem());
}

TEST(SessionAnswer, AReorderingHandlerGetsTheWholeOrderInsteadOfPlacement) {
  Session s = open_answer_board();
  const std::uint64_t since = s.doc.dirty.revision;
  s.doc.begin_journal();
  ASSERT_TRUE(s.doc.reparent_at(*s.node("c"), s.root, 0, std::nullopt).ok());
  s.mark_order_changed();
  const Json answer = s.answer(since);
  EXPECT_FALSE(answer.contains("place"));
  EXPECT_EQ(answer["order"], Json::parse(R"(["c","a","b","f","p","q","g1","g2"])"));
  EXPECT_FALSE(s.order_changed());
}

TEST(SessionAnswer, CompactAnswersSendGeometryDevelopEntriesAndWholeRecordsAsNeeded) {
  Session s = open_answer_board();
  s.set_compact();
  const Json moved = answered(s, [&] { edit(s, "a").transform.tx += 3; });
  EXPECT_TRUE(moved["changed"].empty());
  EXPECT_TRUE(moved.contains("geo"));

  const Json renamed = answered(s, [&] { edit(s, "a").name = "Alpha"; });
  EXPECT_EQ(ids_in(renamed["changed"]), (std::set<std::string>{"a"}));
  EXPECT_FALSE(renamed.contains("geo"));

  // A handler may ask for whole records even where geometry would do: a group and everything
  // inside it.
  s.send_whole({*s.doc.get(*s.node("g1"))->parent});
  const Json whole = answered(s, [&] {
    edit(s, "g1").transform.tx += 1;
    edit(s, "g2").transform.tx += 1;
  });
  EXPECT_EQ(ids_in(whole["changed"]), (std::set<std::string>{"g1", "g2"}));
  EXPECT_FALSE(whole.contains("geo"));
}

TEST(SessionAnswer, UndoAnswersOrderOnlyWhereRestoredElementsLandInsideTheList) {
  Session s = open_answer_board();
  const NodeId added{s.doc.next_id + 1};
  const std::uint64_t append = as_step(s, [&] {
    qd::node::Node n = qd::node::Node::make(added, qd::node::NodeKind::Rectangle{});
    n.source_id = "new";
    ASSERT_TRUE(s.doc.insert(s.root, std::move(n)).ok());
  });
  const std::optional<Json> undone = s.undo_step(append, false);
  ASSERT_TRUE(undone);
  EXPECT_EQ((*undone)["removed"], Json::parse(R"(["new"])"));
  EXPECT_FALSE(undone->contains("order"));
  EXPECT_FALSE(s.node("new"));

  const std::uint64_t removal = as_step(s, [&] { ASSERT_TRUE(s.doc.remove(*s.node("b")).ok()); });
  const std::optional<Json> restored = s.undo_step(removal, false);
  ASSERT_TRUE(restored);
  EXPECT_EQ(ids_in((*restored)["changed"]), (std::set<std::string>{"b"}));
  EXPECT_EQ((*restored)["order"], Json::parse(R"(["a","b","c","f","p","q","g1","g2"])"));
  EXPECT_TRUE(s.node("b"));
  EXPECT_FALSE(s.tree_problem());

  // Redo of a step whose restored node names a child that another edit deleted: refused, and
  // the step is gone.
  const std::optional<Json> redone = s.undo_step(removal, true);
  ASSERT_TRUE(redone);
  const std::uint64_t undo_frame = as_step(s, [&] { edit(s, "f").name = "frame"; });
  ASSERT_TRUE(s.undo_step(undo_frame, false));
  s.doc.begin_journal();
  ASSERT_TRUE(s.doc.remove(*s.node("p")).ok());
  s.doc.journal.reset();
  s.index();
  EXPECT_FALSE(s.undo_step(undo_frame, true));
  EXPECT_TRUE(s.redo_steps().empty());
}

TEST(SessionAnswer, UndoOfAStyleStepAnswersTheTextStyles) {
  Session s = fixtures::open_board(
      R"({"elements":[{"id":"a","kind":"rectangle","x":0,"y":0,"width":10,"height":10}],
          "textStyles":[{"id":"h1","name":"Heading"}]})");
  const auto names = [](const Json& answer) {
    std::vector<std::string> out;
    for (const Json& style : answer.at("textStyles")) out.push_back(style.at("name"));
    return out;
  };
  const std::uint64_t renamed = as_step(s, [&] {
    qd::StyleMetaMap meta = s.doc.style_meta;
    meta.at("h1").name = "Heading 2";
    s.doc.set_styles(s.doc.styles, std::move(meta));
  });
  const std::optional<Json> undone = s.undo_step(renamed, false);
  ASSERT_TRUE(undone);
  EXPECT_EQ(names(*undone), std::vector<std::string>{"Heading"});
  const std::optional<Json> redone = s.undo_step(renamed, true);
  ASSERT_TRUE(redone);
  EXPECT_EQ(names(*redone), std::vector<std::string>{"Heading 2"});

  // A step that leaves the styles alone answers none.
  const std::uint64_t moved = as_step(s, [&] { edit(s, "a").transform.tx += 1; });
  const std::optional<Json> plain = s.undo_step(moved, false);
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->contains("textStyles"));
}

// ---- compact answers and develop entries ------------------------------------------------------

const char* kPictureBoard = R"({"elements":[
  {"id":"i","kind":"image","x":0,"y":0,"width":40,"height":30,"file":"p.png",
   "grade":{"exposure":0.1}},
  {"id":"a","kind":"rectangle","x":50,"y":0,"width":10,"height":10}]})";

Json run(Session& s, const Json& request) {
  return s.op(request);
}

Json grade_of(double exposure) {
  return Json{{"op", "set"}, {"changes", {{{"id", "i"}, {"grade", {{"exposure", exposure}}}}}}};
}

Json set_of(const char* id, const char* key, const Json& value) {
  return Json{{"op", "set"}, {"changes", {{{"id", id}, {key, value}}}}};
}

TEST(SessionCompact, AGradeOnlyChangeOfAnElementSentWholeTravelsAsADevelopEntry) {
  Session s = fixtures::open_board(kPictureBoard);
  s.set_compact();
  // A change of the rest sends the record whole, so the shell holds it apart from its development.
  const Json whole = run(s, set_of("i", "file", "q.png"));
  EXPECT_EQ(ids_in(whole["changed"]), (std::set<std::string>{"i"}));

  const Json graded = run(s, grade_of(0.2));
  EXPECT_TRUE(graded["changed"].empty());
  EXPECT_TRUE(graded.contains("geo"));
  EXPECT_EQ(graded["dev"], Json::parse(R"([["i",null,"{\"exposure\":0.2}"]])"));

  // The shell now holds that development: moving the element sends geometry only.
  const Json moved = answered(s, [&] { edit(s, "i").transform.tx += 3; });
  EXPECT_TRUE(moved["changed"].empty());
  EXPECT_TRUE(moved.contains("geo"));
  EXPECT_FALSE(moved.contains("dev"));
}

TEST(SessionCompact, RightAfterSetCompactAGradeOnlyChangeIsSentWhole) {
  // Turning compact answers on records what the shell holds, but not its parts, so the shell's
  // copy cannot be told apart from its development yet.
  Session s = fixtures::open_board(kPictureBoard);
  s.set_compact();
  const Json graded = run(s, grade_of(0.3));
  ASSERT_EQ(ids_in(graded["changed"]), (std::set<std::string>{"i"}));
  EXPECT_EQ(graded["changed"][0]["grade"], Json::parse(R"({"exposure":0.3})"));
  EXPECT_FALSE(graded.contains("dev"));
}

TEST(SessionCompact, ALightSetRewritesWhatTheShellHolds) {
  Session s = fixtures::open_board(kPictureBoard);
  s.set_compact();
  const Json faded = run(s, Json::parse(R"({"op":"set","changes":[{"id":"a","opacity":0.5}]})"));
  ASSERT_EQ(ids_in(faded["changed"]), (std::set<std::string>{"a"}));
  EXPECT_EQ(faded["changed"][0]["opacity"], 0.5);
  // The light answer sent the record whole and remembered it: a move now sends geometry only.
  const Json moved = answered(s, [&] { edit(s, "a").transform.tx += 3; });
  EXPECT_TRUE(moved["changed"].empty());
  EXPECT_TRUE(moved.contains("geo"));
}

TEST(SessionAnswer, ManyChangedElementsAnswerInTheOrderTheyWereReported) {
  // Past 512 nodes the records are built on the worker pool; the answer must not change.
  Json elements = Json::array(
      {Json{{"id", "F"}, {"kind", "frame"}, {"x", 0}, {"y", 0}, {"width", 9000}, {"height", 90}}});
  for (int i = 0; i < 600; ++i) {
    elements.push_back(Json{{"id", "m" + std::to_string(i)},
                            {"kind", "rectangle"},
                            {"x", i * 15},
                            {"y", 10},
                            {"width", 10},
                            {"height", 10},
                            {"frameId", "F"}});
  }
  auto opened = Session::open(Json{{"elements", elements}});
  ASSERT_TRUE(opened.ok());
  Session s = std::move(opened).value();
  const Json answer = answered(s, [&] { edit(s, "F").transform.ty += 2; });
  ASSERT_EQ(answer["changed"].size(), 601u);
  // The report walks the frame first, then its members from the last pushed.
  EXPECT_EQ(answer["changed"][0]["id"], "F");
  EXPECT_EQ(answer["changed"][1]["id"], "m599");
  EXPECT_EQ(answer["changed"][600]["id"], "m0");
  EXPECT_EQ(answer["changed"][600]["y"], 12);
}

TEST(SessionAnswer, ShiftRecordsAreAddedOnceBesideWhatTheHandlerListed) {
  Session s = open_answer_board();
  Shift shift;
  shift.dx = 10;
  for (const char* id : {"a", "b"}) {
    Placed p;
    p.node = *s.node(id);
    shift.placed.push_back(p);
  }
  Json answer = Json::parse(R"({"changed":[{"id":"a"}],"removed":[]})");
  s.answer_shift(answer, shift, true);
  EXPECT_EQ(answer["changed"].size(), 2u);
  EXPECT_EQ(answer["changed"][1]["id"], "b");
  EXPECT_FALSE(answer.contains("shift"));
}

}  // namespace
}  // namespace zefra_core::session
