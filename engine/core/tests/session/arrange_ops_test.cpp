#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "session/ops/ops.hpp"
#include "session/structural.hpp"
#include "session_fixtures.hpp"
#include "zefra_core/layout/layout.hpp"
#include "zefra_core/session.hpp"

namespace zefra_core::session {
namespace arrange_ops_test {
namespace {

namespace qd = quadrel_doc;
using fixtures::open_elements;
using fixtures::record;
using qd::node::AutoLayout;
using qd::node::LayoutDirection;
using qd::node::Node;

using fixtures::rect;
using fixtures::frame;
using fixtures::in;
using fixtures::id;
using fixtures::node;


bool exists(const Session& s, const std::string& element) {
  const auto n = s.node(element);
  return n && s.doc.get(*n);
}

double x_of(const Session& s, const std::string& element) {
  return record(s, element).value("x", 0.0);
}
double y_of(const Session& s, const std::string& element) {
  return record(s, element).value("y", 0.0);
}

std::vector<std::string> changed_ids(const Json& answer) {
  std::vector<std::string> out;
  for (const Json& r : answer.value("changed", Json::array())) out.push_back(r.value("id", ""));
  return out;
}

// Elements left to right by x.
std::string order_by_x(const Session& s, const std::vector<std::string>& elements) {
  std::vector<std::string> sorted = elements;
  std::stable_sort(sorted.begin(), sorted.end(), [&](const std::string& l, const std::string& r) {
    return x_of(s, l) < x_of(s, r);
  });
  std::string out;
  for (const std::string& e : sorted) out += e;
  return out;
}

// A row of four 100-wide elements 20 apart.
Json row_of_four() {
  return Json::array({rect("A", 0, 0, 100, 50), rect("B", 120, 0, 100, 50),
                      rect("C", 240, 0, 100, 50), rect("D", 360, 0, 100, 50)});
}

Json op(Session& s, Json request) { return s.op(request); }

AutoLayout& give_layout(Session& s, const std::string& element, AutoLayout a) {
  auto& al = qd::node::frame_props(*s.doc.get_mut(id(s, element)))->auto_layout;
  al = a;
  return *al;
}

// ---- auto layout ----

TEST(AutoLayoutOps, ToggleAnswersTheNewFrameAsSelection) {
  Session s = open_elements(Json::array({rect("a", 0, 0), rect("b", 100, 0)}));
  const Json answer = op(s, {{"op", "toggleAutoLayout"}, {"selection", {"a", "b"}}});
  ASSERT_EQ(answer["selection"].size(), 1u);
  const std::string made = answer["selection"][0];
  EXPECT_NE(made, "a");
  EXPECT_EQ(node(s, "a").parent, id(s, made));
  EXPECT_TRUE(layout::auto_layout_of(node(s, made)));
}

TEST(AutoLayoutOps, UpdateLeavesUnchangedFramesAndFramesWithoutLayoutAlone) {
  Session s = open_elements(Json::array({frame("f", 0, 0, 300, 100), in(rect("a", 0, 0), "f"),
                                         frame("g", 500, 0, 100, 100)}));
  AutoLayout a = edit::wrap_layout(true, 12, 0);
  give_layout(s, "f", a);
  const std::uint64_t rev = s.doc.dirty.revision;
  Json answer = op(s, {{"op", "updateAutoLayout"}, {"selection", {"f"}}, {"set", {{"gap", 12}}}});
  EXPECT_TRUE(changed_ids(answer).empty());
  EXPECT_EQ(s.doc.dirty.revision, rev);
  answer = op(s, {{"op", "updateAutoLayout"}, {"selection", {"g"}}, {"set", {{"gap", 3}}}});
  EXPECT_FALSE(layout::auto_layout_of(node(s, "g")));
  answer = op(s, {{"op", "updateAutoLayout"}, {"selection", {"f", "g"}}});
  EXPECT_TRUE(changed_ids(answer).empty());
  answer = op(s, {{"op", "updateAutoLayout"}, {"selection", {"f"}},
                  {"set", {{"gap", 4}, {"counterAlign", "baseline"}, {"padding", {1, "x", 3}}}}});
  const AutoLayout* now = layout::auto_layout_of(node(s, "f"));
  EXPECT_EQ(now->item_spacing, 4);
  EXPECT_EQ(now->counter_align, qd::node::LayoutAlign::Baseline);
  EXPECT_EQ(now->padding, (std::array<float, 4>{1, 0, 3, 0}));
}

TEST(AutoLayoutOps, UpdateOnAWall) {
  struct Case {
    const char* name;
    Json set;
    bool pins_kept;
    bool still_wall;
    LayoutDirection direction;
  };
  const Case cases[] = {
      {"same column count", {{"columns", 3}}, false, true, LayoutDirection::Grid},
      {"other direction", {{"direction", "vertical"}}, false, false, LayoutDirection::Vertical},
      {"masonry again", {{"direction", "masonry"}, {"gap", 40}}, true, true, LayoutDirection::Grid},
      {"gap only", {{"gap", 40}}, true, true, LayoutDirection::Grid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s = open_elements(Json::array({frame("w", 0, 0, 600, 400), in(rect("a", 0, 0), "w"),
                                           in(rect("b", 0, 0), "w")}));
    op(s, {{"op", "masonry"}, {"selection", {"w"}}, {"columns", 3}});
    s.doc.get_mut(id(s, "a"))->layout_child->grid_column = 2;
    const Json answer = op(s, {{"op", "updateAutoLayout"}, {"selection", {"w"}}, {"set", c.set}});
    EXPECT_EQ(answer["selection"], Json::array({"w"}));
    EXPECT_EQ(node(s, "a").layout_child->grid_column.has_value(), c.pins_kept);
    EXPECT_EQ(layout::is_masonry(node(s, "w")), c.still_wall);
    EXPECT_EQ(layout::auto_layout_of(node(s, "w"))->direction, c.direction);
    EXPECT_EQ(layout::auto_layout_of(node(s, "w"))->item_spacing,
              std::string(c.name) == "gap only" ? 40 : 8);
  }
}

TEST(AutoLayoutOps, SetLayoutChildChangesLimitsAndRelaysTheParent) {
  Session s = open_elements(Json::array({frame("f", 0, 0, 300, 100), in(rect("a", 0, 0), "f"),
                                         in(rect("b", 0, 0), "f"), rect("c", 500, 0)}));
  give_layout(s, "f", edit::wrap_layout(true, 10, 10));
  const Json answer = op(s, {{"op", "setLayoutChild"}, {"selection", {"a", "c", "zz"}},
                             {"set", {{"minW", -5}, {"absolute", true},
                                      {"constraints", {{"horizontal", "right"}}}}}});
  EXPECT_EQ(answer["selection"], Json::array({"a", "c", "zz"}));
  EXPECT_EQ(node(s, "a").layout_child->min_w, 0.0f);
  EXPECT_TRUE(node(s, "c").layout_child->absolute);
  EXPECT_EQ(node(s, "c").constraints.horizontal, qd::node::Constraint::Max);
  // a left the flow, so b now comes first after the padding.
  EXPECT_NEAR(s.doc.world_transform(id(s, "b")).tx, 10, 1e-3);
}

TEST(AutoLayoutOps, LayoutGrids) {
  Session s = open_elements(Json::array({frame("f", 0, 0, 300, 100), frame("g", 400, 0, 50, 50),
                                         rect("r", 600, 0)}));
  s.doc.get_mut(id(s, "g"))->plugin_data["zefra.role"] = "layoutGroup";
  const Json grids = Json::array({qd::paint::to_tree(qd::paint::LayoutGrid{qd::paint::Grid{}})});
  qd::node::frame_props(*s.doc.get_mut(id(s, "g")))->grids.resize(1);
  Json answer = op(s, {{"op", "layoutGrids"}, {"selection", {"f", "g", "r"}}});
  EXPECT_EQ(answer, Json({{"error", "grids?"}}));
  answer = op(s, {{"op", "layoutGrids"}, {"selection", {"f", "g", "r"}}, {"grids", grids}});
  ASSERT_FALSE(answer.contains("error")) << answer;
  EXPECT_EQ(qd::node::frame_props(node(s, "f"))->grids.size(), 1u);
  EXPECT_EQ(qd::node::frame_props(node(s, "g"))->grids.size(), 1u);
  op(s, {{"op", "layoutGrids"}, {"selection", {"f"}}, {"grids", Json::array()}});
  EXPECT_TRUE(qd::node::frame_props(node(s, "f"))->grids.empty());
}

// ---- smart arrangements ----

TEST(SmartOps, GapIsRoundedAndNeverNegative) {
  struct Case {
    Json gap;
    const char* axis;
    double b_x;
  };
  for (const Case& c : {Case{12.5, "x", 113}, Case{-4, "x", 100}, Case{30, "Y", 130},
                        Case{"wide", "x", 100}}) {
    SCOPED_TRACE(c.gap.dump() + c.axis);
    Session s = open_elements(Json::array({rect("a", 0, 0, 100, 50), rect("b", 120, 0, 100, 50),
                                           rect("c", 240, 0, 100, 50)}));
    op(s, {{"op", "smartGap"}, {"selection", {"a", "b", "c"}}, {"gap", c.gap}, {"axis", c.axis}});
    EXPECT_NEAR(x_of(s, "b"), c.b_x, 1e-6);
  }
}

TEST(SmartOps, MoveReordersARowOrSwaps) {
  struct Case {
    const char* id;
    const char* target;
    Json swap;
    const char* order;
  };
  for (const Case& c : {Case{"A", "C", nullptr, "BCAD"}, Case{"D", "B", nullptr, "ADBC"},
                        Case{"A", "C", true, "CBAD"}, Case{"A", "C", "yes", "BCAD"},
                        Case{"X", "C", nullptr, "ABCD"}}) {
    SCOPED_TRACE(std::string(c.id) + ">" + c.target);
    Session s = open_elements(row_of_four());
    Json request = {{"op", "smartMove"}, {"selection", {"A", "B", "C", "D"}},
                    {"id", c.id}, {"target", c.target}};
    if (!c.swap.is_null()) request["swap"] = c.swap;
    op(s, request);
    EXPECT_EQ(order_by_x(s, {"A", "B", "C", "D"}), c.order);
    EXPECT_NEAR(x_of(s, "A") + x_of(s, "B") + x_of(s, "C") + x_of(s, "D"), 720, 1e-6);
  }
}

TEST(SmartOps, MoveInAGridExchanges) {
  Session s = open_elements(Json::array({rect("a", 0, 0, 50, 50), rect("b", 70, 0, 50, 50),
                                         rect("c", 0, 70, 50, 50), rect("d", 70, 70, 50, 50)}));
  op(s, {{"op", "smartMove"}, {"selection", {"a", "b", "c", "d"}}, {"id", "a"},
         {"target", "d"}, {"swap", false}});
  // The grid stays whole: each of the two takes the other's cell.
  const std::pair<const char*, std::pair<double, double>> cells[] = {
      {"a", {70, 70}}, {"b", {70, 0}}, {"c", {0, 70}}, {"d", {0, 0}}};
  for (const auto& [element, at] : cells) {
    EXPECT_NEAR(x_of(s, element), at.first, 1e-6) << element;
    EXPECT_NEAR(y_of(s, element), at.second, 1e-6) << element;
  }
}

TEST(SmartOps, RemoveClosesTheGapAndDeletesOnlyMarkedItems) {
  // "Z" is marked but lies outside the selection: it is no part of the row and must stay.
  Json board = row_of_four();
  board.push_back(rect("Z", 0, 500));
  Session s = open_elements(board);
  const Json answer = op(s, {{"op", "smartRemove"}, {"selection", {"A", "B", "C", "D"}},
                             {"marked", {"B", "Z", "nope"}}});
  EXPECT_FALSE(exists(s, "B"));
  EXPECT_TRUE(exists(s, "Z"));
  EXPECT_NEAR(x_of(s, "C"), 120, 1e-6);
  EXPECT_NEAR(x_of(s, "D"), 240, 1e-6);
  EXPECT_NE(std::find(answer["removed"].begin(), answer["removed"].end(), "B"),
            answer["removed"].end())
      << answer["removed"];
  const std::vector<std::string> changed = changed_ids(answer);
  EXPECT_NE(std::find(changed.begin(), changed.end(), "C"), changed.end());
}

TEST(SmartOps, SelectionsThatAreNotSmartChangeNothing) {
  const Json boards[] = {
      Json::array({rect("a", 0, 0), rect("b", 20, 0)}),
      Json::array({frame("f", 0, 0, 300, 300), in(rect("a", 0, 0), "f"), rect("b", 400, 0)}),
  };
  for (const Json& board : boards) {
    for (const char* name : {"tidyUp", "smartGap", "smartRemove", "smartDuplicate"}) {
      SCOPED_TRACE(name);
      Session s = open_elements(board);
      const std::uint64_t rev = s.doc.dirty.revision;
      const Json selection = board.size() == 2 ? Json::array({"a"}) : Json::array({"a", "b"});
      const Json answer =
          op(s, {{"op", name}, {"selection", selection}, {"gap", 50}, {"marked", {"a"}}});
      EXPECT_EQ(s.doc.dirty.revision, rev);
      if (std::string(name) == "smartDuplicate") {
        EXPECT_EQ(answer, Json({{"error", "not a smart selection"}}));
      }
      EXPECT_TRUE(exists(s, "a"));
    }
  }
}

TEST(SmartOps, ChildrenOfAnAutoLayoutFrameAreNoSmartSelection) {
  Session s = open_elements(Json::array({frame("f", 0, 0, 300, 100), in(rect("a", 0, 0), "f"),
                                         in(rect("b", 50, 0), "f")}));
  give_layout(s, "f", edit::wrap_layout(true, 10, 0));
  EXPECT_FALSE(ops::smart_items(s, {"a", "b"}));
}

TEST(SmartOps, RelayLaysOutTheGivenRowsSkippingEmptyOnes) {
  Session s = open_elements(Json::array({rect("a", 5, 3, 100, 50), rect("b", 300, 9, 100, 50),
                                         rect("c", 17, 200, 100, 40), rect("d", 500, 260, 100, 40)}));
  op(s, {{"op", "smartRelay"}, {"rows", Json::parse(R"([["a","b"],[],["c","d"],7])")},
         {"gapX", 10}, {"gapY", 20}});
  EXPECT_NEAR(x_of(s, "a"), 5, 1e-6);
  EXPECT_NEAR(x_of(s, "b"), 115, 1e-6);
  EXPECT_NEAR(x_of(s, "c"), 5, 1e-6);
  EXPECT_NEAR(x_of(s, "d"), 115, 1e-6);
  EXPECT_NEAR(y_of(s, "c"), y_of(s, "a") + 56 + 20, 1e-6);
}

TEST(SmartOps, DuplicateErrorsAndMakesRoomForTheCopy) {
  Session s = open_elements(Json::array({rect("a", 0, 0, 100, 50), rect("b", 120, 0, 100, 50),
                                         rect("c", 240, 0, 100, 50)}));
  const Json selection = {"a", "b", "c"};
  EXPECT_EQ(op(s, {{"op", "smartDuplicate"}, {"selection", selection}, {"marked", Json::array()}}),
            Json({{"error", "nothing marked"}}));
  EXPECT_EQ(op(s, {{"op", "smartDuplicate"}, {"selection", selection}}),
            Json({{"error", "nothing marked"}}));
  const Json answer =
      op(s, {{"op", "smartDuplicate"}, {"selection", selection}, {"marked", {"a"}}});
  ASSERT_EQ(answer["marked"].size(), 1u);
  const std::string copy = answer["marked"][0];
  EXPECT_EQ(answer["selection"], Json({"a", "b", "c", copy}));
  EXPECT_NEAR(x_of(s, copy), 120, 1e-6);
  EXPECT_NEAR(x_of(s, "b"), 240, 1e-6);
  EXPECT_NEAR(x_of(s, "c"), 360, 1e-6);

  Session uneven = open_elements(Json::array({rect("a", 0, 0, 100, 50), rect("b", 120, 0, 100, 50),
                                              rect("c", 400, 300, 100, 50)}));
  EXPECT_EQ(op(uneven, {{"op", "smartDuplicate"}, {"selection", selection}, {"marked", {"a"}}}),
            Json({{"error", "not evenly spaced"}}));
}

// ---- board tidying and grids ----

TEST(TidyOps, LoneElementsGoIntoOneWallNamedOthers) {
  Session two = open_elements(Json::array({rect("p", 0, 0, 100, 100),
                                           frame("f", 5000, 0, 400, 400)}));
  Json answer = op(two, {{"op", "tidyBoard"}});
  EXPECT_EQ(answer["selection"], Json::array());
  EXPECT_EQ(two.doc.get(two.root)->children.size(), 2u);

  Session s = open_elements(Json::array({rect("p", 0, 0, 100, 100), rect("q", 3000, 0, 100, 100),
                                         rect("r", 0, 4000, 100, 100)}));
  op(s, {{"op", "tidyBoard"}});
  const auto& top = s.doc.get(s.root)->children;
  ASSERT_EQ(top.size(), 1u);
  const Node& wall = *s.doc.get(top.front());
  EXPECT_EQ(wall.name, "Others");
  EXPECT_TRUE(layout::is_masonry(wall));
  EXPECT_EQ(wall.children.size(), 3u);
}

TEST(TidyOps, ClustersMoveTogetherAndHiddenOrLockedStay) {
  Json hidden = rect("h", 9000, 9000, 100, 100);
  hidden["hidden"] = true;
  Json locked = rect("l", -9000, 9000, 100, 100);
  locked["locked"] = true;
  Session s = open_elements(Json::array({frame("f", 0, 0, 400, 400), frame("g", 7000, 7000, 400, 400),
                                         rect("a", 7500, 0, 100, 100), rect("b", 7610, 0, 100, 100),
                                         hidden, locked}));
  op(s, {{"op", "tidyBoard"}});
  EXPECT_NEAR(x_of(s, "b") - x_of(s, "a"), 110, 1e-6);
  EXPECT_NEAR(y_of(s, "b") - y_of(s, "a"), 0, 1e-6);
  EXPECT_NEAR(x_of(s, "h"), 9000, 1e-6);
  EXPECT_NEAR(x_of(s, "l"), -9000, 1e-6);
  // Frames and the pair now sit on one line.
  EXPECT_NEAR(y_of(s, "g"), y_of(s, "f"), 1e-6);
}

TEST(TidyOps, ArrangeGridMakesANearSquareGridInReadingOrder) {
  struct Case {
    int count;
    Json gap;
    double second_x;  // of the second element in reading order
    double last_y;
  };
  for (const Case& c : {Case{4, nullptr, 132, 132}, Case{5, nullptr, 132, 132},
                        Case{5, 0, 100, 100}, Case{9, 10, 110, 220}}) {
    SCOPED_TRACE(c.count);
    Json elements = Json::array();
    Json selection = Json::array();
    for (int k = 0; k < c.count; ++k) {
      // Scattered, in reading order by their tops.
      elements.push_back(rect("e" + std::to_string(k), 1000 - k * 37, k * 300, k == 0 ? 100 : 60,
                              100));
      selection.push_back("e" + std::to_string(k));
    }
    Session s = open_elements(elements);
    Json request = {{"op", "arrangeGrid"}, {"selection", selection}};
    if (!c.gap.is_null()) request["gap"] = c.gap;
    op(s, request);
    const double ox = 1000 - (c.count - 1) * 37;
    EXPECT_NEAR(x_of(s, "e0"), ox, 1e-3);
    EXPECT_NEAR(y_of(s, "e0"), 0, 1e-3);
    EXPECT_NEAR(x_of(s, "e1") - ox, c.second_x, 1e-3);
    const std::string last = "e" + std::to_string(c.count - 1);
    EXPECT_NEAR(y_of(s, last), c.last_y, 1e-3);
  }
}

TEST(TidyOps, ArrangeGridTellsRowsApartByHalfTheSmallerHeight) {
  Session s = open_elements(Json::array({rect("r", 200, 40, 50, 100), rect("l", 0, 0, 50, 100),
                                         rect("n", 100, 300, 50, 100), rect("o", 0, 290, 50, 10)}));
  op(s, {{"op", "arrangeGrid"}, {"selection", {"r", "l", "n", "o"}}, {"gap", 0}});
  // l and r share the first row (tops 40 apart, under 50), then n and o (10 apart, more than 5).
  EXPECT_NEAR(x_of(s, "l"), 0, 1e-3);
  EXPECT_NEAR(x_of(s, "r"), 50, 1e-3);
  EXPECT_NEAR(y_of(s, "o"), 100, 1e-3);
  EXPECT_NEAR(y_of(s, "n"), 100, 1e-3);
  EXPECT_NEAR(x_of(s, "n"), 50, 1e-3);
}

TEST(TidyOps, ArrangeGridStaysInBoundsWhenReadingOrderIsNotTransitive) {
  // Staircases of mixed heights make "same row" intransitive; the sort must still end well.
  Json elements = Json::array();
  Json selection = Json::array();
  for (int k = 0; k < 300; ++k) {
    elements.push_back(rect("s" + std::to_string(k), (k * 7919) % 1000, (k * 13) % 400, 20,
                            k % 3 == 0 ? 200 : 4));
    selection.push_back("s" + std::to_string(k));
  }
  Session s = open_elements(elements);
  op(s, {{"op", "arrangeGrid"}, {"selection", selection}});
  EXPECT_EQ(s.doc.get(s.root)->children.size(), 300u);
}

TEST(TidyOps, ArrangeGridNeedsTwoUnlockedTargets) {
  Json locked = rect("b", 100, 100);
  locked["locked"] = true;
  Session s = open_elements(Json::array({rect("a", 50, 50), locked}));
  const std::uint64_t rev = s.doc.dirty.revision;
  op(s, {{"op", "arrangeGrid"}, {"selection", {"a", "b"}}});
  EXPECT_EQ(s.doc.dirty.revision, rev);
}

// ---- walls and drops ----

TEST(WallOps, MasonryColumnsCountOnlyAsWholeNumbers) {
  struct Case {
    Json columns;
    std::uint32_t want;
  };
  for (const Case& c : {Case{3, 3}, Case{2.5, 5}, Case{"3", 5}, Case{0, 1},
                        Case{std::uint64_t{1} << 40, 0xFFFFFFFFu}}) {
    SCOPED_TRACE(c.columns.dump());
    Session s = open_elements(Json::array({frame("f", 0, 0, 540, 400)}));
    const Json answer = op(s, {{"op", "masonry"}, {"selection", {"f"}}, {"columns", c.columns}});
    EXPECT_EQ(answer["selection"], Json::array({"f"}));
    EXPECT_EQ(layout::auto_layout_of(node(s, "f"))->grid_columns, c.want);
  }
}

TEST(WallOps, MasonryManyMakesOneWallPerGroupAndLinesThemUp) {
  Session s = open_elements(Json::array({rect("a", 0, 0, 100, 100), rect("b", 200, 0, 100, 100),
                                         rect("c", 400, 0, 100, 100), frame("e", 900, 0, 50, 50),
                                         in(rect("d", 900, 0, 10, 10), "e")}));
  const Json answer = op(s, {{"op", "masonryMany"},
                             {"groups", Json::parse(R"([["a","b"], [], ["c","d"], 5])")},
                             {"columns", {4}},
                             {"place", {100, 200}},
                             {"dropEmpty", {"e"}}});
  const Json walls = answer["selection"];
  ASSERT_EQ(walls.size(), 2u) << answer;
  const Node& first = node(s, walls[0]);
  const Node& second = node(s, walls[1]);
  EXPECT_EQ(layout::auto_layout_of(first)->grid_columns, 4u);
  EXPECT_NE(layout::auto_layout_of(second)->grid_columns, 4u);
  EXPECT_EQ(node(s, "a").parent, first.id);
  EXPECT_EQ(node(s, "d").parent, second.id);
  EXPECT_NEAR(first.transform.tx, 100, 1e-3);
  EXPECT_NEAR(first.transform.ty, 200, 1e-3);
  EXPECT_NEAR(second.transform.tx, 100 + first.size.x, 1e-3);
  EXPECT_FALSE(exists(s, "e"));
}

TEST(WallOps, DropMovesByTheOffsetThenReparents) {
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    Session s = open_elements(Json::array({frame("f", 100, 100, 200, 200), rect("a", 0, 0, 20, 20)}));
    op(s, {{"op", "drop"}, {"selection", {"a"}}, {"offset", {150, 150}}, {"point", {160, 160}},
           {"keepParent", keep}});
    EXPECT_EQ(node(s, "a").parent, keep ? s.root : id(s, "f"));
    EXPECT_NEAR(s.doc.world_transform(id(s, "a")).tx, 150, 1e-3);
  }
}

TEST(WallOps, DropWithoutAPointOnlyMoves) {
  Session s = open_elements(Json::array({frame("f", 100, 100, 200, 200), rect("a", 0, 0, 20, 20)}));
  op(s, {{"op", "drop"}, {"selection", {"a"}}, {"offset", {150, 150}}, {"point", "here"}});
  EXPECT_EQ(node(s, "a").parent, s.root);
}

TEST(WallOps, DropOnThePageStacksOverTheContainerUnderThePointUnlessTold) {
  struct Case {
    const char* name;
    Json no_stack;
    std::vector<std::string> order;
  };
  const std::vector<Case> cases{
      {"absent", nullptr, {"c", "small", "a", "b"}},
      {"true", true, {"a", "b", "c", "small"}},
      {"not a boolean", "yes", {"c", "small", "a", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // "a" and "b" are too big for "small" and lie under it; "c" is not dragged.
    Session s = open_elements(Json::array({rect("a", 0, 0, 100, 100), rect("b", 10, 10, 100, 100),
                                           rect("c", 0, 0, 5, 5), frame("small", 20, 20, 50, 50)}));
    Json request{{"op", "drop"}, {"selection", {"b", "a"}}, {"point", {40, 40}}};
    if (!c.no_stack.is_null()) request["noStack"] = c.no_stack;
    op(s, request);
    std::vector<std::string> order;
    for (const NodeId k : s.doc.get(s.root)->children) order.push_back(*s.element_id(k));
    EXPECT_EQ(order, c.order);
    EXPECT_EQ(node(s, "a").parent, s.root);
  }
  // Out of a frame onto the page over another frame: the dropped element ends on top either way.
  Session s = open_elements(Json::array({frame("f", 0, 0, 100, 100), in(rect("p", 10, 10, 80, 80), "f"),
                                         frame("tiny", 300, 300, 20, 20)}));
  op(s, {{"op", "drop"}, {"selection", {"p"}}, {"offset", {300, 300}}, {"point", {310, 310}}});
  EXPECT_EQ(node(s, "p").parent, s.root);
  EXPECT_EQ(s.doc.get(s.root)->children.back(), id(s, "p"));
}

}  // namespace
}  // namespace arrange_ops_test
}  // namespace zefra_core::session
