#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "session/places.hpp"
#include "session/structural.hpp"
#include "session_fixtures.hpp"
#include "zefra_core/layout/layout.hpp"
#include "zefra_core/layout/masonry.hpp"
#include "zefra_core/session.hpp"

namespace zefra_core::session {
namespace structural_test {
namespace {

namespace qd = quadrel_doc;
using edit::Ops;
using fixtures::open_elements;
using qd::geom::Affine;
using qd::node::AutoLayout;
using qd::node::LayoutDirection;
using qd::node::Node;
using qd::node::Sizing;

using fixtures::rect;
using fixtures::frame;
using fixtures::in;
using fixtures::id;
using fixtures::node;

const Node& node(const Session& s, NodeId n) { return *s.doc.get(n); }

std::vector<NodeId> ids(const Session& s, std::initializer_list<const char*> elements) {
  std::vector<NodeId> out;
  for (const char* e : elements) out.push_back(id(s, e));
  return out;
}

AutoLayout& give_layout(Session& s, const std::string& element, AutoLayout a) {
  auto& al = qd::node::frame_props(*s.doc.get_mut(id(s, element)))->auto_layout;
  al = a;
  return *al;
}

void expect_world_at(const Session& s, NodeId n, float x, float y) {
  const Affine w = s.doc.world_transform(n);
  EXPECT_NEAR(w.tx, x, 0.01);
  EXPECT_NEAR(w.ty, y, 0.01);
}

std::vector<std::string> child_ids(const Session& s, NodeId parent) {
  std::vector<std::string> out;
  for (const NodeId k : node(s, parent).children) out.push_back(s.element_id(k).value_or("?"));
  return out;
}

// ---- selections and wraps ----

TEST(StructuralSelection, KeepsTopElementsAndTheFirstParentsChildrenInChildOrder) {
  Session s = open_elements(Json::array({frame("f", 0, 0, 200, 200), in(rect("a", 10, 10), "f"),
                                         in(rect("b", 30, 10), "f"), rect("c", 300, 0)}));
  Ops o{ids(s, {"a", "f"}), s.doc};
  EXPECT_EQ(edit::top_selection(o), ids(s, {"f"}));
  o.ids = ids(s, {"b", "c", "a"});
  EXPECT_EQ(edit::same_parent_tops(o), ids(s, {"a", "b"}));
}

TEST(StructuralWrap, ToggleWrapsSpreadElementsIntoAHorizontalFrameLeftToRight) {
  Session s = open_elements(Json::array({rect("c", 200, 0, 40, 40), rect("a", 0, 5, 40, 40),
                                         rect("b", 100, 0, 40, 40)}));
  Ops o{ids(s, {"c", "a", "b"}), s.doc};
  edit::toggle_auto_layout(o);
  ASSERT_EQ(o.ids.size(), 1u);
  const Node& f = node(s, o.ids.front());
  EXPECT_EQ(f.name.rfind("Frame ", 0), 0u) << f.name;
  EXPECT_TRUE(f.fills.empty());
  const AutoLayout* a = layout::auto_layout_of(f);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->direction, LayoutDirection::Horizontal);
  EXPECT_EQ(a->item_spacing, 10);
  EXPECT_EQ(a->padding, (std::array<float, 4>{10, 10, 10, 10}));
  EXPECT_EQ(a->primary_sizing, Sizing::Hug);
  EXPECT_EQ(child_ids(s, f.id), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(f.parent, s.root);
}

TEST(StructuralWrap, ToggleOnAFrameSwitchesItsLayoutOnAndOff) {
  Session s = open_elements(Json::array({frame("f", 0, 0, 300, 100), in(rect("a", 50, 50), "f"),
                                         in(rect("b", 100, 50), "f")}));
  Ops o{ids(s, {"f"}), s.doc};
  edit::toggle_auto_layout(o);
  EXPECT_EQ(o.ids, ids(s, {"f"}));
  ASSERT_TRUE(layout::auto_layout_of(node(s, "f")));
  // The layout placed the children after the padding.
  expect_world_at(s, id(s, "a"), 10, 10);
  edit::toggle_auto_layout(o);
  EXPECT_FALSE(layout::auto_layout_of(node(s, "f")));
  expect_world_at(s, id(s, "a"), 10, 10);
}

TEST(StructuralWrap, SingleNonFrameElementIsWrapped) {
  Session s = open_elements(Json::array({rect("a", 40, 40, 20, 20)}));
  Ops o{ids(s, {"a"}), s.doc};
  edit::toggle_auto_layout(o);
  ASSERT_EQ(o.ids.size(), 1u);
  EXPECT_NE(o.ids.front(), id(s, "a"));
  EXPECT_EQ(node(s, "a").parent, o.ids.front());
}

TEST(StructuralWrap, WrapInsideAnAutoLayoutFrameGoesAfterTheLastWrappedChild) {
  Session s = open_elements(Json::array({frame("f", 0, 0, 300, 100), in(rect("a", 0, 0), "f"),
                                         in(rect("b", 20, 0), "f"), in(rect("c", 40, 0), "f")}));
  give_layout(s, "f", edit::wrap_layout(true, 5, 0));
  Ops o{ids(s, {"a", "b"}), s.doc};
  const auto made = edit::wrap_auto_layout(o, o.ids, false, 4, 2);
  ASSERT_TRUE(made);
  EXPECT_EQ(o.ids, ids(s, {"a", "b"}));
  const std::vector<NodeId> kids = node(s, "f").children;
  ASSERT_EQ(kids.size(), 2u);
  EXPECT_EQ(kids[0], *made);
  EXPECT_EQ(kids[1], id(s, "c"));
}

TEST(StructuralWrap, RotatedElementKeepsItsPlaceAndTheFrameHoldsItsCorners) {
  Session s = open_elements(Json::array({rect("a", 100, 100, 100, 50)}));
  const NodeId a = id(s, "a");
  // A quarter turn about the origin, then moved.
  s.doc.get_mut(a)->transform = Affine{0, 1, -1, 0, 200, 100};
  const Affine before = s.doc.world_transform(a);
  Ops o{{a}, s.doc};
  edit::Tx tx;
  const auto made = edit::wrap_in_kind(o, tx, {a}, qd::node::NodeKind::Frame{});
  ASSERT_TRUE(made);
  const Affine after = s.doc.world_transform(a);
  for (const auto& [l, r] : {std::pair{before.a, after.a}, {before.b, after.b},
                             {before.tx, after.tx}, {before.ty, after.ty}}) {
    EXPECT_NEAR(l, r, 1e-3);
  }
  const qd::geom::Rect box = world_aabb(s.doc, *made);
  EXPECT_NEAR(box.x, 150, 1e-3);
  EXPECT_NEAR(box.y, 100, 1e-3);
  EXPECT_NEAR(box.w, 50, 1e-3);
  EXPECT_NEAR(box.h, 100, 1e-3);
}

TEST(StructuralRow, PlacesSideBySideAndSkipsUnknownIds) {
  Session s = open_elements(Json::array({rect("a", 5, 5, 100, 10), rect("b", 7, 7, 50, 10),
                                         rect("c", 9, 9, 80, 10)}));
  Ops o{{}, s.doc};
  edit::place_row(o, {id(s, "a"), NodeId{999999}, id(s, "b"), id(s, "c")}, 0, 3, 20);
  expect_world_at(s, id(s, "a"), 0, 3);
  expect_world_at(s, id(s, "b"), 120, 3);
  expect_world_at(s, id(s, "c"), 190, 3);
}

TEST(StructuralRow, RemoveEmptyLeavesContainersWithChildren) {
  Session s = open_elements(Json::array({frame("e", 0, 0, 50, 50), frame("f", 100, 0, 50, 50),
                                         in(rect("a", 110, 10), "f")}));
  Ops o{{}, s.doc};
  edit::remove_empty(o, ids(s, {"e", "f"}));
  EXPECT_FALSE(s.doc.get(id(s, "e")));
  EXPECT_TRUE(s.doc.get(id(s, "f")));
}

// ---- masonry walls ----

bool natural_wall(const Node& n) {
  const auto it = n.plugin_data.find("zefra.masonry");
  return it != n.plugin_data.end() && it->second == "natural";
}

TEST(StructuralMasonry, FrameOfColumnFramesBecomesOneWallWithPinnedItems) {
  Json elements = Json::array({frame("w", 0, 0, 600, 600)});
  for (int c = 0; c < 3; ++c) {
    const std::string col = "col" + std::to_string(c);
    elements.push_back(in(frame(col, c * 200, 0, 200, 600), "w"));
    for (int k = 0; k < 2; ++k) {
      elements.push_back(in(rect("p" + std::to_string(c) + std::to_string(k), c * 200 + 10,
                                 k * 100 + 10, 50, 50),
                            col));
    }
  }
  Session s = open_elements(elements);
  for (int c = 0; c < 3; ++c) {
    const std::string col = "col" + std::to_string(c);
    s.doc.get_mut(id(s, col))->fills.clear();
    give_layout(s, col, edit::wrap_layout(false, 0, 0));
  }
  Ops o{ids(s, {"w"}), s.doc};
  edit::masonry_core(o, std::nullopt, std::nullopt, false);
  EXPECT_EQ(o.ids, ids(s, {"w"}));
  const Node& w = node(s, "w");
  EXPECT_EQ(layout::auto_layout_of(w)->grid_columns, 3u);
  EXPECT_EQ(child_ids(s, w.id), (std::vector<std::string>{"p00", "p01", "p10", "p11", "p20",
                                                          "p21"}));
  for (int c = 0; c < 3; ++c) {
    EXPECT_FALSE(s.node("col" + std::to_string(c)) && s.doc.get(id(s, "col" + std::to_string(c))));
    for (int k = 0; k < 2; ++k) {
      EXPECT_EQ(node(s, "p" + std::to_string(c) + std::to_string(k)).layout_child->grid_column,
                c);
    }
  }
}

TEST(StructuralMasonry, DefaultColumnCountsFromWidths) {
  struct Case {
    float frame_width;
    float child_width;  // 0: no children
    std::uint32_t columns;
  };
  for (const Case c : {Case{540, 0, 5}, Case{1000, 200, 5}, Case{100000, 10, 12},
                       Case{1, 0, 1}, Case{1300, 100, 12}, Case{1188, 100, 11}}) {
    SCOPED_TRACE(::testing::Message() << c.frame_width << " / " << c.child_width);
    Json elements = Json::array({frame("f", 0, 0, c.frame_width, 400)});
    if (c.child_width > 0) elements.push_back(in(rect("a", 0, 0, c.child_width, 50), "f"));
    Session s = open_elements(elements);
    Ops o{ids(s, {"f"}), s.doc};
    edit::masonry_core(o, std::nullopt, std::nullopt, false);
    EXPECT_EQ(layout::auto_layout_of(node(s, "f"))->grid_columns, c.columns);
  }
}

TEST(StructuralMasonry, AlreadyAWallKeepsItsCountNaturalAndPins) {
  Session s = open_elements(Json::array({frame("f", 0, 0, 540, 400), in(rect("a", 0, 0), "f")}));
  Ops o{ids(s, {"f"}), s.doc};
  edit::masonry_core(o, 4, false, false);
  s.doc.get_mut(id(s, "a"))->layout_child->grid_column = 2;
  edit::masonry_core(o, std::nullopt, std::nullopt, false);
  const Node& f = node(s, "f");
  EXPECT_EQ(layout::auto_layout_of(f)->grid_columns, 4u);
  EXPECT_EQ(f.plugin_data.at("zefra.masonry"), "1");
  EXPECT_EQ(layout::auto_layout_of(f)->primary_sizing, Sizing::Fixed);
  EXPECT_EQ(node(s, "a").layout_child->grid_column, 2);
}

TEST(StructuralMasonry, NewWallAroundPicturesIsNamedAndSpaced) {
  for (const int walls : {0, 2}) {
    SCOPED_TRACE(walls);
    Json elements = Json::array({rect("a", 0, 0, 300, 200), rect("b", 340, 0, 300, 200)});
    for (int k = 1; k <= walls; ++k) {
      Json wall = frame("m" + std::to_string(k), 0, 1000 * k, 10, 10);
      wall["name"] = "Masonry " + std::to_string(k);
      elements.push_back(wall);
    }
    Session s = open_elements(elements);
    Ops o{ids(s, {"b", "a"}), s.doc};
    edit::masonry_core(o, std::nullopt, std::nullopt, false);
    ASSERT_EQ(o.ids.size(), 1u);
    const Node& w = node(s, o.ids.front());
    EXPECT_EQ(w.name, "Masonry " + std::to_string(walls + 1));
    const AutoLayout* a = layout::auto_layout_of(w);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->grid_columns, 2u);
    EXPECT_EQ(a->item_spacing, 8);
    EXPECT_EQ(a->counter_spacing, 8);
    EXPECT_EQ(a->padding, (std::array<float, 4>{0, 0, 0, 0}));
    EXPECT_TRUE(natural_wall(w));
    EXPECT_EQ(a->primary_sizing, Sizing::Hug);
    EXPECT_EQ(child_ids(s, w.id), (std::vector<std::string>{"a", "b"}));
  }
}

TEST(StructuralMasonry, FrameWithLayoutKeepsPaddingAndTakesTheItemGapAcross) {
  Session s = open_elements(Json::array({frame("f", 0, 0, 540, 400), in(rect("a", 0, 0), "f")}));
  AutoLayout had;
  had.item_spacing = 12;
  had.counter_spacing = 0;
  had.padding = {20, 20, 20, 20};
  give_layout(s, "f", had);
  Ops o{ids(s, {"f"}), s.doc};
  edit::masonry_core(o, 3, true, false);
  const AutoLayout* a = layout::auto_layout_of(node(s, "f"));
  EXPECT_EQ(a->item_spacing, 12);
  EXPECT_EQ(a->counter_spacing, 12);
  EXPECT_EQ(a->padding, had.padding);
  EXPECT_EQ(a->direction, LayoutDirection::Grid);
  EXPECT_TRUE(natural_wall(node(s, "f")));
}

TEST(StructuralMasonry, GroupFitsWidthsKeepingTheAspect) {
  Session s = open_elements(Json::array({frame("home", 0, 0, 2000, 2000),
                                         rect("a", 0, 0, 480, 320), rect("b", 600, 0, 240.4f, 100)}));
  Ops o{{}, s.doc};
  edit::masonry_group(o, ids(s, {"a", "b"}), id(s, "home"), std::nullopt, true, true, 240);
  EXPECT_NEAR(node(s, "a").size.x, 240, 1e-3);
  EXPECT_NEAR(node(s, "a").size.y, 160, 1e-3);
  EXPECT_NEAR(node(s, "b").size.x, 240.4, 1e-3);
  ASSERT_EQ(o.ids.size(), 1u);
  EXPECT_EQ(node(s, o.ids.front()).parent, id(s, "home"));
  EXPECT_EQ(node(s, "a").parent, o.ids.front());
}

// ---- drops ----

TEST(StructuralDrop, IntoTheFrameUnderThePointKeepingTheBoardPlaceAndBack) {
  Session s = open_elements(Json::array({frame("f", 100, 100, 200, 200), rect("a", 0, 0, 20, 20),
                                         rect("z", 150, 150, 5, 5)}));
  Ops o{ids(s, {"a"}), s.doc};
  EXPECT_EQ(edit::plan_drop(o, s.root, {}, 150, 150).kind, edit::DropPlan::Kind::Into);
  edit::drop_at(o, s.root, {}, 150, 150);
  EXPECT_EQ(node(s, "a").parent, id(s, "f"));
  EXPECT_EQ(node(s, "f").children.back(), id(s, "a"));
  expect_world_at(s, id(s, "a"), 0, 0);
  EXPECT_EQ(o.ids, ids(s, {"a"}));
  edit::drop_at(o, s.root, {}, 600, 600);
  EXPECT_EQ(node(s, "a").parent, s.root);
  expect_world_at(s, id(s, "a"), 0, 0);
}

TEST(StructuralDrop, TargetsThatCannotHoldTheElements) {
  struct Case {
    const char* name;
    float picture;
    bool hidden;
    bool locked;
    bool lands;
  };
  for (const Case c : {Case{"fits", 100, false, false, true},
                       Case{"0.4 too big still fits", 100.4f, false, false, true},
                       Case{"too big", 101, false, false, false},
                       Case{"hidden", 10, true, false, false},
                       Case{"locked", 10, false, true, false}}) {
    SCOPED_TRACE(c.name);
    Json f = frame("f", 100, 100, 100, 100);
    f["hidden"] = c.hidden;
    f["locked"] = c.locked;
    Session s = open_elements(Json::array({f, rect("a", 500, 500, c.picture, c.picture)}));
    Ops o{ids(s, {"a"}), s.doc};
    edit::drop_at(o, s.root, {}, 150, 150);
    EXPECT_EQ(node(s, "a").parent, c.lands ? id(s, "f") : s.root);
  }
}

TEST(StructuralDrop, NeverIntoItselfOrItsDescendants) {
  Session s = open_elements(Json::array({frame("f", 0, 0, 400, 400),
                                         in(frame("g", 10, 10, 300, 300), "f")}));
  Ops o{ids(s, {"f"}), s.doc};
  edit::drop_at(o, s.root, {}, 50, 50);
  EXPECT_EQ(node(s, "f").parent, s.root);
  EXPECT_EQ(node(s, "g").parent, id(s, "f"));
}

TEST(StructuralDrop, StartPointDecidesWhetherSiblingsEnterAFrame) {
  // a sits in p beside the frame t; both lie in p.
  for (const bool start_inside : {true, false}) {
    SCOPED_TRACE(start_inside);
    Session s = open_elements(Json::array({frame("p", 0, 0, 1000, 1000),
                                           in(frame("t", 100, 100, 300, 300), "p"),
                                           in(rect("a", 150, 150, 20, 20), "p")}));
    Ops o{ids(s, {"a"}), s.doc};
    edit::DropContext context;
    context.start = start_inside ? qd::geom::Vec2{160, 160} : qd::geom::Vec2{600, 600};
    edit::drop_at(o, s.root, context, 200, 200);
    EXPECT_EQ(node(s, "a").parent, start_inside ? id(s, "p") : id(s, "t"));
  }
}

TEST(StructuralDrop, AutoLayoutSlotsAndAbsoluteDrops) {
  for (const bool absolute : {false, true}) {
    SCOPED_TRACE(absolute);
    Session s = open_elements(Json::array({frame("f", 0, 0, 300, 100), in(rect("b", 0, 0), "f"),
                                           in(rect("c", 0, 0), "f"), rect("a", 500, 500, 10, 10)}));
    give_layout(s, "f", edit::wrap_layout(true, 10, 10));
    layout::layout_node(s.doc, edit::Edit{}, id(s, "f"));
    Ops o{ids(s, {"a"}), s.doc};
    edit::DropContext context;
    context.absolute = absolute;
    const edit::DropPlan plan = edit::plan_drop(o, s.root, context, 12, 15);
    EXPECT_EQ(plan.kind, edit::DropPlan::Kind::Slot);
    EXPECT_EQ(plan.before, id(s, "b"));
    edit::drop_at(o, s.root, context, 12, 15);
    EXPECT_EQ(node(s, "a").parent, id(s, "f"));
    EXPECT_EQ(node(s, "a").layout_child->absolute, absolute);
    if (absolute) {
      expect_world_at(s, id(s, "a"), 500, 500);
    } else {
      EXPECT_EQ(child_ids(s, id(s, "f")), (std::vector<std::string>{"a", "b", "c"}));
    }
  }
}

TEST(StructuralDrop, IntoAWallPinsItemsAndBalancesColumns) {
  Json elements = Json::array({frame("w", 0, 0, 220, 100), rect("d", 900, 900, 100, 100)});
  for (int k = 0; k < 6; ++k) {
    elements.push_back(in(rect("i" + std::to_string(k), 0, 0, 100, 100), "w"));
  }
  Session s = open_elements(elements);
  Ops o{ids(s, {"w"}), s.doc};
  // Two columns sharing the fixed width: 106 wide each, so every item is 106 high.
  edit::masonry_core(o, 2, false, false);
  // Every item in the first column, so the wall is lopsided before the drop.
  for (int k = 0; k < 6; ++k) {
    s.doc.get_mut(id(s, "i" + std::to_string(k)))->layout_child->grid_column = 0;
  }
  layout::layout_node(s.doc, edit::Edit{}, id(s, "w"));
  o.ids = ids(s, {"d"});
  const edit::DropPlan plan = edit::plan_drop(o, s.root, {}, 170, 20);
  ASSERT_EQ(plan.kind, edit::DropPlan::Kind::Slot);
  ASSERT_EQ(plan.column, 1);
  edit::drop_at(o, s.root, {}, 170, 20);
  EXPECT_EQ(node(s, "d").parent, id(s, "w"));
  EXPECT_EQ(node(s, "d").layout_child->grid_column, 1);
  // 676 against 106 high: the last two items of the tall column move over, then a third
  // would no longer shorten it.
  for (const auto& [item, column] : {std::pair{"i5", 1}, {"i4", 1}, {"i3", 0}, {"i0", 0}}) {
    EXPECT_EQ(node(s, item).layout_child->grid_column, column) << item;
  }
  const auto now = layout::masonry_now(s.doc, id(s, "w"));
  ASSERT_TRUE(now);
  EXPECT_NEAR(now->bottoms[0] - now->bottoms[1], 114, 0.5);
}

}  // namespace
}  // namespace structural_test
}  // namespace zefra_core::session
