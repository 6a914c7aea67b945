#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include "scene/scene_fixtures.hpp"
#include "tessary_core/scene_store.hpp"

namespace tessary_core {
namespace scene_queries_test {
namespace {

using Json = nlohmann::json;
using scene_fixtures::app;
using scene_fixtures::idsOf;
using scene_fixtures::rowBoard;

// Board queries against the real board library; the mirrors agree after every test.
class SceneQueries : public ::testing::Test {
 protected:
  void SetUp() override {
    app();
    BoardDocument b = rowBoard(4);
    b.elements[1].set_name(std::string("Blue poster"));
    store.load(b);
    store.setCoreMode({true, false});
    ASSERT_TRUE(store.coreShadow());
  }
  void TearDown() override {
    MainPump::flush();
    store.runShadow();
    EXPECT_EQ(store.coreShadow()->audit(store.doc).first, 0)
        << store.coreShadow()->lastMismatch.value_or("");
  }
  // The requests a call sent.
  std::int64_t asked(const std::function<void()>& body) {
    const std::int64_t before = store.queriesAsked;
    body();
    return store.queriesAsked - before;
  }
  SceneStore store;
};

TEST_F(SceneQueries, FactsAreAskedOnceUntilTheBoardMayHaveChanged) {
  EXPECT_EQ(asked([&] { EXPECT_TRUE(store.coreFacts({"x"}, std::vector<std::string>{}).empty()); }), 0);
  std::vector<Json> facts;
  EXPECT_EQ(asked([&] { facts = store.coreFacts({"id", "x"}); }), 1);
  ASSERT_EQ(facts.size(), 4u);
  EXPECT_EQ(facts[2]["x"], 100);
  EXPECT_EQ(asked([&] { store.coreFacts({"id", "x"}); }), 0);
  EXPECT_EQ(store.coreIds(), (std::vector<std::string>{"e0", "e1", "e2", "e3"}));

  store.edit("Move", {"e2"}, [](CanvasElement& e) { e.set_x(7); });
  EXPECT_EQ(asked([&] { facts = store.coreFacts({"id", "x"}); }), 1);
  EXPECT_EQ(facts[2]["x"], 7);

  // More than 32 entries: the next new query empties the cache before storing itself.
  for (int i = 0; i < 33; ++i) store.coreFacts({"x"}, std::vector<std::string>{"q" + std::to_string(i)});
  EXPECT_EQ(asked([&] { store.coreFacts({"y"}); }), 1);
  EXPECT_EQ(asked([&] { store.coreFacts({"id", "x"}); }), 1);
}

TEST_F(SceneQueries, ElementsComeInTheAskedOrderAndAbsentIdsAreRemembered) {
  std::optional<CanvasElement> none;
  EXPECT_EQ(asked([&] { none = store.coreElement("nobody"); }), 1);
  EXPECT_FALSE(none);
  EXPECT_EQ(asked([&] { store.coreElement("nobody"); }), 0);

  std::vector<CanvasElement> got;
  EXPECT_EQ(asked([&] { got = store.coreElementsAnyOrder({"e3", "e1", "e3", "gone"}); }), 1);
  EXPECT_EQ(idsOf(got), (std::vector<std::string>{"e3", "e1", "e3"}));
  EXPECT_EQ(asked([&] { store.coreElementsAnyOrder({"e1", "gone"}); }), 0);
  EXPECT_EQ(got[1].name(), std::optional<std::string>("Blue poster"));

  EXPECT_EQ(idsOf(store.coreElementsAsGiven({"e2", "e0"})), (std::vector<std::string>{"e2", "e0"}));
  EXPECT_EQ(idsOf(store.coreBoard()), (std::vector<std::string>{"e0", "e1", "e2", "e3"}));
  EXPECT_EQ(asked([&] { store.coreBoard(); }), 0);
  EXPECT_EQ(store.coreElementsOfKinds({"rectangle"}, false).size(), 4u);
  EXPECT_TRUE(store.coreElementsOfKinds({"note"}, false).empty());
  EXPECT_TRUE(store.coreElements({}, true).empty());
}

TEST_F(SceneQueries, ThinElementsHoldOnlyTheAskedFields) {
  const std::vector<CanvasElement> thin = store.coreThin({"name"}, std::vector<std::string>{"e1"});
  ASSERT_EQ(thin.size(), 1u);
  EXPECT_EQ(thin[0].name(), std::optional<std::string>("Blue poster"));
  EXPECT_EQ(thin[0].kind(), CanvasElement::Kind::rectangle);
  EXPECT_EQ(thin[0].x(), 0);
  EXPECT_EQ(thin[0].width(), 0);
}

TEST_F(SceneQueries, SearchFindsNamedElementsAndAFailedCaptureYieldsNoView) {
  const std::vector<Search::Hit> hits = store.coreSearch("poster");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].id, "e1");
  EXPECT_EQ(hits[0].kind, CanvasElement::Kind::rectangle);
  EXPECT_TRUE(store.coreSearch("").empty());
  // A capture the session does not answer lands as no view; the waiter does not hang.
  const auto waiter = store.captureViewLater("v1", "First");
  EXPECT_FALSE(waiter());
  EXPECT_FALSE(waiter());
}

}  // namespace
}  // namespace scene_queries_test
}  // namespace tessary_core
