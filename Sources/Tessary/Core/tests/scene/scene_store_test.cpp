#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include "core_ffi/plugin.hpp"
#include "scene/scene_fixtures.hpp"
#include "tessary_core/scene_store.hpp"

namespace tessary_core {
namespace scene_store_test {
namespace {

using Json = nlohmann::json;
using scene_fixtures::app;
using scene_fixtures::idsOf;
using scene_fixtures::rect;
using scene_fixtures::rowBoard;

// A store in core mode on the real board library; after every test the shell's board and the
// session's must agree.
class SceneStoreCore : public ::testing::Test {
 protected:
  void SetUp() override {
    app();
    store.load(rowBoard(4));
    store.setCoreMode({true, verify});
    ASSERT_TRUE(store.coreShadow());
    store.onChange = [this] { ++changes; };
  }
  void TearDown() override {
    MainPump::flush();
    if (store.coreShadow()) {
      EXPECT_EQ(mirrorMismatches(), 0) << store.coreShadow()->lastMismatch.value_or("");
    }
  }
  std::int64_t mirrorMismatches() {
    store.runShadow();
    return store.coreShadow()->audit(store.doc).first;
  }
  double xOf(const std::string& id) {
    for (const CanvasElement& e : store.doc.elements) {
      if (e.id() == id) return e.x();
    }
    return -1;
  }
  double coreX(const std::string& id) {
    const std::optional<BoardDocument> core = store.coreShadow()->coreBoard();
    for (const CanvasElement& e : core->elements) {
      if (e.id() == id) return e.x();
    }
    return -1;
  }
  bool verify = false;
  SceneStore store;
  int changes = 0;
};

TEST_F(SceneStoreCore, OneFieldEditIsOneNamedCoreStepThatUndoAndRedoRunInTheCore) {
  store.setSelection({"e1"});
  store.edit("Opacity", {"e1"}, [](CanvasElement& e) { e.set_opacity(0.5); });
  EXPECT_EQ(store.viaCoreCount, 1);
  EXPECT_EQ(store.doc.elements[1].opacity(), 0.5);
  EXPECT_EQ(store.selection(), IdSet{"e1"});
  EXPECT_EQ(store.undo().undoCount(), 1u);
  EXPECT_EQ(store.undo().undoActionName(), "Opacity");
  EXPECT_TRUE(store.coreInStep());

  store.undo().undo();
  EXPECT_EQ(store.doc.elements[1].opacity(), 1);
  EXPECT_TRUE(store.lastUndoByCore);
  EXPECT_EQ(store.coreUndos, 1);
  EXPECT_EQ(mirrorMismatches(), 0);
  store.undo().redo();
  EXPECT_EQ(store.doc.elements[1].opacity(), 0.5);
  EXPECT_EQ(store.coreUndos, 2);
  EXPECT_GT(changes, 0);
}

TEST_F(SceneStoreCore, AnEditStepTheCoreCanNoLongerRunIsUndoneByTheShell) {
  store.edit("Opacity", {"e1"}, [](CanvasElement& e) { e.set_opacity(0.5); });
  store.edit("Opacity", {"e3"}, [](CanvasElement& e) { e.set_opacity(0.25); });
  ASSERT_EQ(store.viaCoreCount, 2);
  // A rebuild renumbers the session's steps: the store puts the elements back itself.
  store.coreShadow()->rebuildLater(store.doc);
  ASSERT_TRUE(store.coreShadow()->coreBoard());
  store.undo().undo();
  EXPECT_FALSE(store.lastUndoByCore);
  EXPECT_EQ(store.doc.elements[3].opacity(), 1);
  EXPECT_EQ(store.doc.elements[1].opacity(), 0.5);
  EXPECT_EQ(mirrorMismatches(), 0);
  store.undo().undo();
  EXPECT_EQ(store.doc.elements[1].opacity(), 1);
  store.undo().redo();
  store.undo().redo();
  EXPECT_EQ(store.doc.elements[1].opacity(), 0.5);
  EXPECT_EQ(store.doc.elements[3].opacity(), 0.25);
  EXPECT_EQ(idsOf(store.doc.elements), (std::vector<std::string>{"e0", "e1", "e2", "e3"}));
}

TEST_F(SceneStoreCore, AnEditAfterAShiftTheStoreAppliedKeepsTheMirror) {
  store.setSelection({"e3"});
  ASSERT_TRUE(store.applyCore("Nudge", Json{{"op", "drag"}, {"offset", {0, 2}}, {"shift", true}}, std::nullopt,
                              false, IdSet{"e3"}));
  ASSERT_TRUE(store.lastMove);
  EXPECT_EQ(store.doc.elements[3].y(), 2);
  store.edit("Opacity", {"e2"}, [](CanvasElement& e) { e.set_opacity(0.5); });
  EXPECT_EQ(store.viaCoreCount, 1);
  // The shell's own change back to the old place must still reach the session.
  store.quietEdit({"e3"}, [](CanvasElement& e) { e.set_y(0); });
  EXPECT_EQ(mirrorMismatches(), 0);
}

class SceneStoreVerified : public SceneStoreCore {
 protected:
  SceneStoreVerified() { verify = true; }
};

TEST_F(SceneStoreVerified, EditsAppliedInPlaceAgreeWithTheSession) {
  for (int i = 0; i < 3; ++i) {
    store.edit("Opacity", {"e" + std::to_string(i)}, [i](CanvasElement& e) { e.set_opacity(0.1 * i); });
  }
  store.undo().undo();
  EXPECT_EQ(store.coreShadow()->mismatches, 0) << store.coreShadow()->lastMismatch.value_or("");
  EXPECT_EQ(store.viaCoreCount, 3);
}

TEST_F(SceneStoreCore, EditsTheCoreCannotExpressAreKeptByTheShell) {
  BoardDocument framed = rowBoard(3);
  CanvasElement frame("f", CanvasElement::Kind::frame);
  frame.edit().width = 1000;
  frame.edit().height = 1000;
  framed.elements.insert(framed.elements.begin(), frame);
  store.load(framed);
  // Frame membership may not travel in a "set"; the shell keeps it and sends it as a change.
  store.edit("Into frame", {"e2"}, [](CanvasElement& e) { e.set_frameId(std::string("f")); });
  EXPECT_EQ(store.viaShellCount, 1);
  EXPECT_EQ(store.undo().undoCount(), 1u);
  EXPECT_EQ(mirrorMismatches(), 0);
  // The session keeps a frame's children right behind it, so the element is found by id.
  const auto frameOf = [this](const std::string& id) {
    for (const CanvasElement& e : store.doc.elements) {
      if (e.id() == id) return e.frameId();
    }
    return std::optional<std::string>("missing");
  };
  store.undo().undo();
  EXPECT_FALSE(frameOf("e2"));
  EXPECT_EQ(mirrorMismatches(), 0);
  store.undo().redo();
  EXPECT_EQ(frameOf("e2"), std::optional<std::string>("f"));
}

TEST_F(SceneStoreCore, SetLimitIsFiveHundredChanges) {
  store.load(rowBoard(501));
  for (const int n : {500, 501}) {
    SCOPED_TRACE(n);
    const std::int64_t viaCore = store.viaCoreCount;
    IdSet ids;
    for (int i = 0; i < n; ++i) ids.insert("e" + std::to_string(i));
    store.edit("Rate", ids, [n](CanvasElement& e) { e.set_rating(std::int64_t{n % 5 + 1}); });
    EXPECT_EQ(store.viaCoreCount - viaCore, n == 500 ? 1 : 0);
  }
  EXPECT_EQ(store.undo().undoCount(), 2u);
}

TEST_F(SceneStoreCore, AddAndRemoveBecomeOneStepEach) {
  store.setSelection({"e3", "n1"});
  store.add("Add", {rect("n1", 500)});
  store.add("Add below", {rect("n2", 600)}, true);
  EXPECT_EQ(idsOf(store.doc.elements),
            (std::vector<std::string>{"n2", "e0", "e1", "e2", "e3", "n1"}));
  store.remove("Delete", {"e3", "n1"});
  EXPECT_EQ(store.selection(), IdSet{});
  EXPECT_EQ(store.undo().undoCount(), 3u);
  EXPECT_EQ(mirrorMismatches(), 0);
  store.undo().undo();
  store.undo().undo();
  store.undo().undo();
  EXPECT_EQ(idsOf(store.doc.elements), (std::vector<std::string>{"e0", "e1", "e2", "e3"}));
}

TEST_F(SceneStoreCore, AMoveIsAKeptCoreStepAndAHugeOneAMoveStep) {
  store.move({"e0", "e1"}, 10, 5);
  EXPECT_EQ(xOf("e1"), 60);
  EXPECT_EQ(store.lastMove->dx, 10);
  EXPECT_EQ(store.shellChangesKept, 1);
  EXPECT_EQ(store.undo().undoActionName(), "Move");
  EXPECT_EQ(coreX("e1"), 60);
  store.undo().undo();
  EXPECT_EQ(xOf("e1"), 50);
  EXPECT_TRUE(store.lastUndoByCore);

  store.load(rowBoard(1001));
  IdSet all;
  for (const CanvasElement& e : store.doc.elements) all.insert(e.id());
  store.move(all, 1, 0);
  EXPECT_EQ(store.shellChangesKept, 1);
  EXPECT_EQ(store.undo().undoActionName(), "Move");
  store.undo().undo();
  EXPECT_EQ(xOf("e1000"), 50000);
  store.undo().redo();
  EXPECT_EQ(xOf("e1000"), 50001);
}

TEST_F(SceneStoreCore, AFailedCoreCallLeavesBothBoardsAsTheyWere) {
  const std::vector<CanvasElement> before = store.doc.elements;
  const std::int64_t rev = store.revision;
  // A request that cannot be written as JSON never reaches the core.
  EXPECT_FALSE(store.applyCore("Bad", Json{{"op", "set"}, {"changes", {{{"id", "e0"}, {"x", std::nan("")}}}}}));
  // A "set" the core refuses changes nothing.
  EXPECT_FALSE(store.applyCore("Bad", Json{{"op", "set"}, {"changes", "none"}}));
  EXPECT_EQ(store.doc.elements, before);
  EXPECT_EQ(store.revision, rev);
  EXPECT_EQ(store.undo().undoCount(), 0u);
}

Json setX(const std::string& id, double x) {
  return Json{{"op", "set"}, {"changes", {{{"id", id}, {"x", x}}}}};
}

TEST_F(SceneStoreCore, JoinedOperationsLeaveOneUndoStep) {
  ASSERT_TRUE(store.applyCore("Resize", setX("e0", 5)));
  ASSERT_TRUE(store.coreShadow()->lastStep);
  store.joinNext = {{*store.coreShadow()->lastStep, "Resize"}};
  ASSERT_TRUE(store.applyCore("Resize", setX("e0", 10)));
  EXPECT_EQ(xOf("e0"), 10);
  EXPECT_EQ(store.undo().undoCount(), 1u);
  store.undo().undo();
  EXPECT_EQ(xOf("e0"), 0);
  store.undo().redo();
  EXPECT_EQ(xOf("e0"), 10);
  // With a redo waiting, the next operation is not joined.
  store.undo().undo();
  store.joinNext = {{*store.coreShadow()->lastStep, "Resize"}};
  ASSERT_TRUE(store.applyCore("Resize", setX("e0", 20)));
  EXPECT_EQ(store.undo().undoCount(), 1u);
  EXPECT_FALSE(store.undo().canRedo());
}

TEST_F(SceneStoreCore, ALiveCoreGestureIsOneStepOrNone) {
  const BoardMark mark = store.mark();
  for (int i = 1; i <= 30; ++i) ASSERT_TRUE(store.liveCore(setX("e2", 100 + i)));
  EXPECT_EQ(xOf("e2"), 130);
  EXPECT_FALSE(store.live.broken);
  EXPECT_EQ(store.live.steps.size(), 1u);
  EXPECT_EQ(store.undo().undoCount(), 0u);
  store.commitCore("Drag", mark);
  EXPECT_EQ(store.undo().undoCount(), 1u);
  store.undo().undo();
  EXPECT_EQ(xOf("e2"), 100);
  EXPECT_EQ(mirrorMismatches(), 0);

  // Dropped: the core steps are undone newest first and nothing is registered.
  store.undo().redo();
  const std::size_t steps = store.undo().undoCount();
  for (int i = 0; i < 3; ++i) store.liveCore(setX("e1", 7 + i));
  store.dropLive(store.mark());
  EXPECT_EQ(xOf("e1"), 50);
  EXPECT_EQ(store.undo().undoCount(), steps);

  // Offset moves each make a step of their own: the gesture is broken and kept as lists.
  store.setSelection({"e3"});
  for (int i = 0; i < 3; ++i) store.liveCore(Json{{"op", "drag"}, {"offset", {0, 2}}});
  EXPECT_TRUE(store.live.broken);
  store.commitCore("Drag", store.mark());
  store.undo().undo();
  EXPECT_EQ(store.doc.elements[3].y(), 0);
}

TEST_F(SceneStoreCore, ADraftStaysProvisionalUntilCommitted) {
  const BoardMark mark = store.mark();
  store.liveAdd({rect("n1", 300)});
  store.liveEdit({"e1"}, [](CanvasElement& e) { e.set_x(77.0); });
  store.liveRemove({"e3"});
  EXPECT_TRUE(store.gestureLive);
  EXPECT_EQ(store.undo().undoCount(), 0u);
  EXPECT_EQ(store.currentElement("e1")->x(), 77);
  EXPECT_FALSE(store.currentElement("e3"));
  store.commit("Draw", mark);
  EXPECT_FALSE(store.gestureLive);
  EXPECT_EQ(idsOf(store.doc.elements), (std::vector<std::string>{"e0", "e1", "e2", "n1"}));
  EXPECT_EQ(store.undo().undoCount(), 1u);
  EXPECT_EQ(store.undo().undoActionName(), "Draw");
  EXPECT_EQ(mirrorMismatches(), 0);
  store.undo().undo();
  EXPECT_EQ(idsOf(store.doc.elements), (std::vector<std::string>{"e0", "e1", "e2", "e3"}));
  EXPECT_EQ(xOf("e1"), 50);
}

TEST_F(SceneStoreCore, DroppingOrRestoringADraftRestoresTheListExactly) {
  const std::vector<CanvasElement> start = store.doc.elements;
  store.liveAdd({rect("n1", 300)});
  store.liveRemove({"n1"});  // added and removed in the same draft: no trace
  EXPECT_TRUE(store.draft->removed.empty());
  store.liveRemove({"e1"});
  store.liveEdit({"e2"}, [](CanvasElement& e) { e.set_y(9.0); });
  store.restoreLive(store.mark());
  EXPECT_TRUE(store.gestureLive);
  EXPECT_EQ(store.doc.elements, start);
  store.liveEdit({"e0"}, [](CanvasElement& e) { e.set_y(4.0); });
  EXPECT_EQ(store.draft->els.size(), 1u);
  store.dropLive(store.mark());
  EXPECT_EQ(store.doc.elements, start);
  EXPECT_EQ(store.undo().undoCount(), 0u);
}

TEST_F(SceneStoreCore, MadeElementsMoveOnlyWhenTheDraftAddedThem) {
  store.liveAdd({rect("n1", 1), rect("n2", 2)});
  store.liveMoveMade("e0", std::nullopt);
  EXPECT_EQ(store.doc.elements[0].id(), "e0");
  store.liveMoveMade("n2", std::string("e1"));
  EXPECT_EQ(idsOf(store.doc.elements),
            (std::vector<std::string>{"e0", "n2", "e1", "e2", "e3", "n1"}));
  store.commitMade("Place", store.mark(), {"e1"});
  EXPECT_EQ(store.undo().undoCount(), 1u);
}

TEST_F(SceneStoreCore, AVectorKeepsItsNetworkWhenTheAnswerLeavesItOut) {
  CanvasElement v("v", CanvasElement::Kind::vector);
  v.edit().width = 10;
  v.edit().height = 10;
  VectorNet net;
  for (const double x : {0.0, 10.0, 10.0}) {
    VectorNet::Vertex vertex;
    vertex.pos = {x, x == 10.0 && net.vertices.size() == 2 ? 10.0 : 0.0};
    net.vertices.push_back(vertex);
  }
  for (const std::int64_t a : {0, 1}) {
    VectorNet::Segment segment;
    segment.a = a;
    segment.b = a + 1;
    net.segments.push_back(segment);
  }
  v.set_vector(net);
  BoardDocument b = rowBoard(2);
  b.elements.push_back(v);
  store.load(b);
  store.runShadow();
  const std::optional<VectorNet> held = store.coreShadow()->coreBoard()->elements[2].vector();
  ASSERT_TRUE(held);
  // The session answers with the network left out, as the shell holds it.
  store.edit("Opacity", {"v"}, [](CanvasElement& e) { e.set_opacity(0.5); });
  EXPECT_EQ(store.viaCoreCount, 1);
  EXPECT_EQ(store.doc.elements[2].opacity(), 0.5);
  EXPECT_EQ(store.doc.elements[2].vector(), held);
}

TEST_F(SceneStoreCore, LoadStartsOverInStep) {
  store.edit("Rate", {"e0"}, [](CanvasElement& e) { e.set_rating(std::int64_t{2}); });
  BoardDocument next = rowBoard(2);
  CeSession* opened = ce_core_open(CoreShadow::coreForm(next)->c_str());
  store.load(next, opened);
  EXPECT_TRUE(store.coreInStep());
  const std::optional<std::string> stored = store.coreShadow()->document(store.doc, true);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->front(), '{');
  EXPECT_EQ(store.undo().undoCount(), 0u);
  EXPECT_TRUE(store.selection().empty());
}

TEST(SceneStoreShell, WithoutTheCoreEditsAreShellSteps) {
  app();
  SceneStore store;
  store.load(rowBoard(3));
  // A session handed over without a mirror is closed, never leaked.
  store.load(rowBoard(3), ce_core_open(CoreShadow::coreForm(rowBoard(3))->c_str()));
  store.setSelection({"e2"});
  store.remove("Delete", {"e2"});
  EXPECT_EQ(store.selection(), IdSet{});
  store.edit("Move", {"e0"}, [](CanvasElement& e) { e.set_x(9.0); });
  store.undo().undo();
  store.undo().undo();
  EXPECT_EQ(idsOf(store.doc.elements), (std::vector<std::string>{"e0", "e1", "e2"}));
  EXPECT_EQ(store.doc.elements[0].x(), 0);
  store.setGroupName("g", std::string("Pals"));
  store.setGroupName("g", std::string("Pals"));
  EXPECT_EQ(store.undo().undoActionName(), "Rename");
  store.undo().undo();
  EXPECT_FALSE(store.doc.groupNames.count("g"));
  store.undo().redo();
  EXPECT_EQ(store.doc.groupNames.at("g"), "Pals");
  const std::int64_t rev = store.revision;
  store.setStyles(store.doc.styles);
  EXPECT_EQ(store.revision, rev);
}

TEST(SceneStoreState, SelectionChangedSinceAndPlace) {
  app();
  SceneStore store;
  int calls = 0;
  store.willChangeSelection = [&] { ++calls; };
  store.setSelection({"a"});
  store.setSelection({"a"});
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(store.selectionVersion, 2);

  for (int i = 0; i < 70; ++i) {
    store.bump();
    store.setLastChanged(store.revision, {"x" + std::to_string(i)});
  }
  EXPECT_EQ(store.changedSince(store.revision), IdSet{});
  EXPECT_EQ(store.changedSince(store.revision - 2)->size(), 2u);
  EXPECT_FALSE(store.changedSince(store.revision - 33));
  EXPECT_FALSE(store.changedSince(-1));
  EXPECT_LE(store.changedLog.size(), 64u);
  store.bump();  // a revision without a log entry
  EXPECT_FALSE(store.changedSince(store.revision - 2));

  store.doc = rowBoard(80);
  IdSet many;
  for (int i = 79; i >= 15; --i) many.insert("e" + std::to_string(i));
  store.indexHint = [](const std::string&) { return std::optional<std::int64_t>(0); };  // stale
  const std::vector<std::int64_t> at = store.indices(many);
  ASSERT_EQ(at.size(), 65u);
  EXPECT_EQ(at.front(), 15);
  EXPECT_EQ(store.indices({"e7", "e3"}), (std::vector<std::int64_t>{3, 7}));
  EXPECT_EQ(store.place("e70", store.doc.elements), 70);
  EXPECT_FALSE(store.place("nobody", store.doc.elements));
}

TEST_F(SceneStoreCore, APluginPumpWithoutEditsHandsBackItsAnswerAndKeepsTheBoard) {
  store.setSelection({"e1"});
  const std::vector<CanvasElement> before = store.doc.elements;
  const std::int64_t queries = store.queryRevision;
  CePluginRun* run = ce_plugin_run("/no/such/plugin", "{}");
  const std::optional<Json> answer = store.pumpPlugin(run, Rect{0, 0, 800, 600});
  ASSERT_TRUE(answer);
  EXPECT_EQ((*answer)["done"], true);
  EXPECT_FALSE(answer->contains("delta"));
  EXPECT_GT(store.queryRevision, queries);
  EXPECT_EQ(store.doc.elements, before);
  EXPECT_EQ(store.undo().undoCount(), 0u);
  EXPECT_FALSE(store.coreShadow()->lastChangedIds);
  EXPECT_EQ((*store.pumpPlugin(run, std::nullopt))["done"], false);
  ce_plugin_free(run);
}

TEST_F(SceneStoreCore, APluginsQueuedEditReachesTheBoardAsOneNamedUndoStep) {
  // Stands in for the plug-in runtime's thread, which queues requests on the run.
  CePluginRun run;
  const auto queue = [&run](std::string label, Json op) {
    std::lock_guard<std::mutex> g(run.lock);
    run.requests.push_back({std::move(label), std::move(op)});
  };
  queue("Look", Json{{"op", "elements"}, {"ids", {"e1"}}});
  queue("Shift right", Json{{"op", "set"}, {"changes", {{{"id", "e2"}, {"x", 777}}}}});
  queue("Tidy", Json{{"op", "set"}, {"changes", {{{"id", "e3"}, {"x", 5}}}}});

  const std::optional<Json> first = store.pumpPlugin(&run, std::nullopt);
  ASSERT_TRUE(first);
  EXPECT_EQ((*first)["label"], "Shift right");
  EXPECT_EQ(xOf("e2"), 777);
  EXPECT_EQ(coreX("e2"), 777);
  EXPECT_EQ(store.undo().undoCount(), 1u);
  EXPECT_EQ(store.undo().undoActionName(), "Shift right");

  // The next pump takes the request left behind, as a step of its own.
  ASSERT_TRUE(store.pumpPlugin(&run, std::nullopt));
  EXPECT_EQ(xOf("e3"), 5);
  EXPECT_EQ(store.undo().undoCount(), 2u);
  EXPECT_EQ(store.undo().undoActionName(), "Tidy");

  store.undo().undo();
  store.undo().undo();
  EXPECT_NE(xOf("e2"), 777);
  EXPECT_NE(xOf("e3"), 5);
  EXPECT_EQ(coreX("e2"), xOf("e2"));
}

}  // namespace
}  // namespace scene_store_test
}  // namespace tessary_core
