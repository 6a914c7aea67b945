#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include "scene/scene_fixtures.hpp"
#include "tessary_core/core_shadow.hpp"
#include "tessary_core/element_json.hpp"
#include "tessary_core/main_pump.hpp"
#include "tessary_core/text_layout.hpp"

namespace tessary_core {
namespace core_sync_test {
namespace {

using Json = nlohmann::json;
using scene_fixtures::app;
using scene_fixtures::idsOf;
using scene_fixtures::rect;

CanvasElement in(CanvasElement e, std::optional<std::string> frame,
                 std::vector<std::string> groups = {}) {
  e.set_frameId(std::move(frame));
  e.set_groupIds(std::move(groups));
  return e;
}

CanvasElement frame(const std::string& id, double x, double w = 400) {
  CanvasElement f(id, CanvasElement::Kind::frame);
  f.edit().x = x;
  f.edit().width = w;
  f.edit().height = 300;
  return f;
}

// "id<after" for a placed element, "g:G[parentGroup/parentFrame]<after" for a group; "-" for none.
std::vector<std::string> placedSummary(const StructuralEdit& edit) {
  std::vector<std::string> out;
  for (const StructuralEdit::Placed& p : edit.placed) {
    if (const auto* e = std::get_if<StructuralEdit::PlacedElement>(&p)) {
      out.push_back(e->element.id() + "<" + e->after.value_or("-"));
    } else {
      const auto& g = std::get<StructuralEdit::PlacedGroup>(p);
      out.push_back("g:" + g.group + "[" + g.parentGroup.value_or("-") + "/" +
                    g.parentFrame.value_or("-") + "]<" + g.after.value_or("-"));
    }
  }
  return out;
}

struct EditCase {
  const char* what;
  std::vector<CanvasElement> old;
  std::vector<CanvasElement> now;
  std::vector<std::string> removed;
  std::vector<std::string> placed;
  std::vector<std::string> changed;
  std::map<std::string, std::vector<std::string>> orders;
};

TEST(StructuralEdit, PlacesRemovesAndOrdersByContainment) {
  const CanvasElement a = rect("A", 0), b = rect("B", 50), c = rect("C", 100);
  const CanvasElement f = frame("F", 0);
  const CanvasElement x = in(rect("X", 10), "F"), y = in(rect("Y", 60), "F");
  CanvasElement bMoved = b;
  bMoved.set_x(500.0);
  CanvasElement bRenamed = b;
  bRenamed.set_name(std::string("renamed"));
  const std::vector<EditCase> cases = {
      {"identical lists", {a, b, c}, {a, b, c}, {}, {}, {}, {}},
      {"appended on the board", {a, b}, {a, b, c}, {}, {"C<B"}, {}, {}},
      {"appended in a frame", {f, x}, {f, x, in(c, "F")}, {}, {"C<X"}, {}, {{"f:F", {"X", "C"}}}},
      {"deleted between neighbours", {a, b, c}, {a, c}, {"B"}, {}, {}, {}},
      {"swapped on the board", {a, b}, {b, a}, {}, {"B<-", "A<B"}, {}, {}},
      {"swapped in a frame", {f, x, y}, {f, y, x}, {}, {"Y<-", "X<Y"}, {}, {{"f:F", {"Y", "X"}}}},
      {"grouped inside a frame",
       {f, x, y},
       {f, in(x, "F", {"G"}), in(y, "F", {"G"})},
       {},
       {"g:G[-/F]<-", "X<-", "Y<X"},
       {},
       {{"f:F", {"G"}}, {"g:G", {"X", "Y"}}}},
      {"grouped on the board", {a, b}, {in(a, std::nullopt, {"G"}), in(b, std::nullopt, {"G"})},
       {}, {"g:G[-/-]<-", "A<-", "B<A"}, {}, {{"g:G", {"A", "B"}}}},
      {"moved and changed", {a, b, c}, {bMoved, a, c}, {}, {"B<-", "A<B"}, {}, {}},
      {"changed in place", {a, b, c}, {a, bRenamed, c}, {}, {}, {"B"}, {}},
  };
  for (const EditCase& t : cases) {
    SCOPED_TRACE(t.what);
    const StructuralEdit edit = CoreShadow::structuralEdit(t.old, t.now);
    EXPECT_EQ(edit.removed, t.removed);
    EXPECT_EQ(placedSummary(edit), t.placed);
    EXPECT_EQ(idsOf(edit.changed), t.changed);
    EXPECT_EQ(edit.orders, t.orders);
  }
}

TEST(StructuralEdit, ContainmentEdgesRunFromTheOutsideIn) {
  const CanvasElement e = in(rect("E", 0), "F", {"G1", "G2"});
  EXPECT_EQ(CoreShadow::items(e),
            (std::vector<std::pair<std::string, std::string>>{
                {"f:F", "g:G2"}, {"g:G2", "g:G1"}, {"g:G1", "E"}}));
  EXPECT_EQ(CoreShadow::items(rect("A", 0)),
            (std::vector<std::pair<std::string, std::string>>{{"f:", "A"}}));
}

TEST(StructuralEdit, JsonWritesAbsentValuesAsNullAndFailsOnNonFiniteRecords) {
  const StructuralEdit edit = CoreShadow::structuralEdit(
      {rect("A", 0)}, {in(rect("A", 0), std::nullopt, {"G"}), rect("N", 5)});
  const Json v = Json::parse(*edit.json());
  EXPECT_EQ(v["removed"], Json::array());
  EXPECT_EQ(v["placed"][0],
            (Json{{"group", "G"}, {"parentGroup", nullptr}, {"parentFrame", nullptr},
                  {"after", nullptr}}));
  EXPECT_EQ(v["placed"][1][0]["id"], "A");
  EXPECT_TRUE(v["placed"][1][1].is_null());
  EXPECT_EQ(v["placed"][2][1], "G");
  EXPECT_EQ(v["orders"], (Json{{"g:G", {"A"}}}));

  StructuralEdit bad = edit;
  bad.changed.push_back(rect("Z", std::numeric_limits<double>::infinity()));
  EXPECT_FALSE(bad.json());
}

TEST(DropPreviewRead, TakesWellFormedPartsAndDropsTheRest) {
  struct Case {
    const char* text;
    std::optional<DropPreview> want;
  };
  DropPreview slot{DropPreview::Kind::slot, std::pair<DropPreview::Point, DropPreview::Point>{{1, 2}, {3, 4}},
                   Rect{0, 0, 10, 20}, std::string("frame|")};
  const std::vector<Case> cases = {
      {R"({"kind":"stay"})", DropPreview{}},
      {R"({"kind":"slot","line":[[1,2],[3,4]],"rect":[0,0,10,20],"slot":["frame",2]})", slot},
      {R"({"kind":"into","line":[[1,2],[3,4],[5,6]],"rect":[1,2,3]})",
       DropPreview{DropPreview::Kind::into, std::nullopt, std::nullopt, std::nullopt}},
      {R"({"kind":"stack","slot":"frame"})", DropPreview{DropPreview::Kind::stack, {}, {}, {}}},
      {R"({"kind":"under"})", std::nullopt},
      {R"({"kind":3})", std::nullopt},
      {R"(["stay"])", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DropPreview::read(c.text), c.want);
  }
}

TEST(ViewsJson, WritesPlacesCompactlyWithEscapes) {
  BoardView v;
  v.id = "v1";
  v.name = "line\nand \"quote\" \\";
  v.places["a"] = {1, 2, 3, 4, 0.5, std::nullopt, std::nullopt};
  v.places["b"] = {1, 2, 3, 4, 0, std::nullopt, std::string("c")};
  v.places["c"] = {1, 2, 3, 4, 0, std::string("F"), std::nullopt};
  const std::optional<std::string> text = CoreShadow::viewsJSON({v}, {"v1", "v2"});
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            R"({"upsert":[{"id":"v1","name":"line\u000aand \"quote\" \\","places":{)"
            R"("a":[1,2,3,4,0.5],"b":[1,2,3,4,0,null,"c"],"c":[1,2,3,4,0,"F"]},"frames":[]}],)"
            R"("keep":["v1","v2"]})");
  EXPECT_EQ(*CoreShadow::viewsJSON({}, {}), R"({"upsert":[],"keep":[]})");
  v.places["a"].x = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(CoreShadow::viewsJSON({v}, {"v1"}));
}

// A mirror in verify mode on the real board library: every send ends with the comparison of the
// shell's board and the session's.
class CoreSync : public ::testing::Test {
 protected:
  void SetUp() override { app(); }
  void TearDown() override { MainPump::flush(); }
  static BoardDocument board(std::vector<CanvasElement> elements) {
    BoardDocument b;
    b.elements = std::move(elements);
    return b;
  }
};

TEST_F(CoreSync, StructuralChangesGoAsEditsAndKeepBothBoardsEqual) {
  const CanvasElement f = frame("F", 0);
  const CanvasElement x = in(rect("X", 10, 10), "F"), y = in(rect("Y", 60, 10), "F");
  const CanvasElement a = rect("A", 600), b = rect("B", 700);
  auto shadow = CoreShadow::open(board({f, x, y, a, b}), true);
  ASSERT_TRUE(shadow);
  const std::vector<std::pair<const char*, std::vector<CanvasElement>>> steps = {
      {"append", {f, x, y, a, b, rect("N", 800)}},
      {"delete", {f, x, y, a, rect("N", 800)}},
      {"swap", {f, y, x, a, rect("N", 800)}},
      {"into the frame", {f, y, x, in(rect("N", 100, 10), "F"), a}},
      {"group", {f, in(y, "F", {"G"}), in(x, "F", {"G"}), in(rect("N", 100, 10), "F"), a}},
      {"ungroup and out", {f, y, x, a}},
  };
  std::int64_t edits = 0;
  for (const auto& [what, list] : steps) {
    SCOPED_TRACE(what);
    shadow->sync(board(list), std::nullopt);
    EXPECT_EQ(shadow->lastWay, CoreShadow::Way::edit);
    EXPECT_EQ(shadow->structuralEdits, ++edits);
    EXPECT_EQ(shadow->mismatches, 0) << shadow->lastMismatch.value_or("");
  }
  EXPECT_EQ(shadow->rebuilds, 0);
}

TEST_F(CoreSync, AKeptStructuralEditIsOneCoreStepThatUndoes) {
  const BoardDocument before = board({rect("A", 0), rect("B", 50)});
  auto shadow = CoreShadow::open(before, true);
  ASSERT_TRUE(shadow);
  const BoardDocument after = board({rect("B", 50), rect("A", 0), rect("N", 100)});
  const auto [changed, step] = shadow->syncKept(after, std::nullopt);
  ASSERT_TRUE(step);
  EXPECT_EQ(shadow->lastWay, CoreShadow::Way::edit);
  const std::optional<CoreShadow::UndoResult> undone =
      shadow->undoStep(*step, false, changed.value_or(after), true, std::nullopt);
  ASSERT_TRUE(undone);
  EXPECT_EQ(idsOf(undone->board.elements), (std::vector<std::string>{"A", "B"}));
  const std::optional<CoreShadow::UndoResult> redone =
      shadow->undoStep(*step, true, undone->board, true, std::nullopt);
  ASSERT_TRUE(redone);
  EXPECT_EQ(idsOf(redone->board.elements), (std::vector<std::string>{"B", "A", "N"}));
  EXPECT_EQ(shadow->mismatches, 0) << shadow->lastMismatch.value_or("");
}

TEST_F(CoreSync, DropPlansAndPreviewsLeaveTheBoardAsItWas) {
  const BoardDocument b = board({frame("F", 0), rect("A", 600, 50)});
  auto shadow = CoreShadow::open(b, true);
  ASSERT_TRUE(shadow);
  const std::optional<std::string> start = shadow->document(b, true);
  ASSERT_TRUE(start);

  const std::optional<DropPreview> into =
      shadow->dropPlan({"A"}, {100, 100}, false, b, true, std::nullopt, 0, std::nullopt);
  ASSERT_TRUE(into);
  EXPECT_EQ(into->kind, DropPreview::Kind::into);
  EXPECT_EQ(into->rect, (Rect{0, 0, 400, 300}));
  const std::optional<DropPreview> stay =
      shadow->dropPlan({"A"}, {900, 900}, false, b, true, std::nullopt, 0, std::nullopt);
  ASSERT_TRUE(stay);
  EXPECT_EQ(stay->kind, DropPreview::Kind::stay);
  EXPECT_FALSE(stay->rect);

  const auto boxes =
      shadow->previewDrop({"A"}, {100, 100}, b, true, std::nullopt, 0, false, std::nullopt);
  ASSERT_TRUE(boxes);
  ASSERT_FALSE(boxes->empty());
  EXPECT_EQ(boxes->front().first, "A");
  EXPECT_EQ(shadow->document(b, true), start);
  EXPECT_EQ(shadow->audit(b).first, 0) << shadow->lastMismatch.value_or("");
}

TEST_F(CoreSync, QuestionsSendPendingChangesFirstAndReadOnlyObjects) {
  const BoardDocument b = board({rect("A", 0)});
  auto shadow = CoreShadow::open(b, true);
  ASSERT_TRUE(shadow);
  CanvasElement picture("N", CanvasElement::Kind::image);
  picture.set_file(std::string("assets/n.png"));
  const BoardDocument more = board({rect("A", 0), picture});
  // The question sees the picture the shell added, which reaches the core first.
  const std::optional<Json> answer =
      shadow->ask(Json{{"op", "assets"}, {"names", {"n.png", "m.png"}}}, more, false);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->value("info", Json::object()).value("used", Json()), Json::array({"n.png"}))
      << answer->dump();
  EXPECT_EQ(shadow->structuralEdits, 1);

  std::optional<std::string> stored;
  PumpSignal done;
  shadow->document([&](std::optional<std::string> text) {
    stored = std::move(text);
    done.finish();
  });
  done.wait();
  ASSERT_TRUE(stored);
  EXPECT_TRUE(Json::parse(*stored).is_object());
}

TEST_F(CoreSync, TheBoardLibraryMeasuresTextWithTheShellsLayout) {
  const BoardDocument b = board({rect("A", 0)});
  auto shadow = CoreShadow::open(b, true);
  ASSERT_TRUE(shadow);
  CanvasElement text("T", CanvasElement::Kind::text);
  text.set_text(std::string("Measured by the shell"));
  text.set_fontSize(31.0);
  const Json request{{"op", "insertPlaced"},
                     {"elements", {Json::parse(*elementJson(text))}},
                     {"fit", true}};
  const std::optional<CoreShadow::OpResult> done =
      shadow->op(request, b, std::nullopt, true, std::nullopt);
  ASSERT_TRUE(done);
  const TextLayout::Size want = TextLayout::measure(text, std::nullopt);
  bool found = false;
  for (const CanvasElement& e : done->board.elements) {
    if (e.id() != "T") continue;
    found = true;
    EXPECT_NEAR(e.width(), want.width, 1e-3);
    EXPECT_NEAR(e.height(), want.height, 1e-3);
  }
  EXPECT_TRUE(found);
  EXPECT_EQ(shadow->mismatches, 0) << shadow->lastMismatch.value_or("");
}

TEST_F(CoreSync, HandedViewsReadBackAsTheViews) {
  auto shadow = CoreShadow::open(board({frame("F", 0), rect("A", 0)}), false);
  ASSERT_TRUE(shadow);
  BoardView v;
  v.id = "v";
  v.name = "Wall \"one\"\n";
  v.places["A"] = {1.5, 2, 3, 4, 0.25, std::nullopt, std::string("core")};
  v.places["F"] = {0, 0, 400, 300, 0, std::string("F"), std::nullopt};
  v.frames = {frame("F", 0)};
  setenv("ZEFRA_CMD_DEBUG", "1", 1);
  ::testing::internal::CaptureStdout();
  shadow->setViews({v});
  shadow->setViews({v});
  shadow->setViews({});
  PumpSignal done;
  shadow->afterQueued([&] { done.finish(); });
  done.wait();
  const std::string printed = ::testing::internal::GetCapturedStdout();
  unsetenv("ZEFRA_CMD_DEBUG");
  EXPECT_EQ(printed.find("VIEWS JSON"), std::string::npos) << printed;
}

}  // namespace
}  // namespace core_sync_test
}  // namespace tessary_core
