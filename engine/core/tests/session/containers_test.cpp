#include "session/containers.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "session_fixtures.hpp"
#include "zefra_core/session.hpp"

namespace zefra_core::session {
namespace containers_test {
namespace {

namespace qd = quadrel_doc;

Json item(const std::string& id, Json extra = Json::object()) {
  Json r{{"id", id}, {"kind", "image"}, {"file", "a.png"}, {"x", 10}, {"y", 20},
         {"width", 30}, {"height", 40}};
  r.update(extra);
  return r;
}

// "p" in frame F and groups G1 (inner) and G2; "loose" on the page; group "C" of "c1" and "c2"
// inside group "G3"; group "D" of "d1" on the page.
Session container_board() {
  return fixtures::open_elements(Json::array({
      {{"id", "F"}, {"kind", "frame"}, {"x", 0}, {"y", 0}, {"width", 500}, {"height", 500}},
      item("p", {{"frameId", "F"}, {"groupIds", {"G1", "G2"}}}),
      item("loose"),
      item("c1", {{"groupIds", {"C", "G3"}}}),
      item("c2", {{"groupIds", {"C", "G3"}}}),
      item("d1", {{"groupIds", {"D"}}}),
  }));
}

TEST(CopyContainer, TakesTheMembershipOfTheSource) {
  Session s = container_board();
  Json target{{"id", "new"}, {"frameId", "X"}, {"groupIds", {"Y"}}};
  copy_container(s, target, *s.node("p"));
  EXPECT_EQ(target["frameId"], "F");
  EXPECT_EQ(target["groupIds"], Json::array({"G1", "G2"}));

  // No group and no frame: both keys go, even those the caller set.
  copy_container(s, target, *s.node("loose"));
  EXPECT_FALSE(target.contains("frameId"));
  EXPECT_FALSE(target.contains("groupIds"));

  Json not_object = Json::array();
  copy_container(s, not_object, *s.node("p"));
  EXPECT_EQ(not_object, Json::array());
}

TEST(CopyContainer, AContainerGivesTheGroupsAroundIt) {
  Session s = container_board();
  // The topmost element inside "C" lists [C, G3]: the new element joins G3 only.
  Json target{{"groupIds", {"old"}}, {"frameId", "old"}};
  copy_container(s, target, *s.node("C"));
  EXPECT_EQ(target["groupIds"], Json::array({"G3"}));
  EXPECT_FALSE(target.contains("frameId"));
  // With [D] alone the key is removed.
  copy_container(s, target, *s.node("D"));
  EXPECT_FALSE(target.contains("groupIds"));

  Json untouched{{"groupIds", {"keep"}}};
  copy_container(s, untouched, NodeId{999999});
  EXPECT_EQ(untouched["groupIds"], Json::array({"keep"}));
}

TEST(CopyContainer, SearchesDepthFirstFromTheLastChild) {
  fixtures::Board b;
  const NodeId outer = b.add(b.page, qd::node::NodeKind::Group{}, "O", fixtures::kGroupRole);
  b.add(outer, qd::node::NodeKind::Rectangle{}, "pic",
        {{"zefra.kind", "image"}, {"zefra", "{}"}});
  b.add(outer, qd::node::NodeKind::Group{}, "empty", fixtures::kGroupRole);
  const NodeId lonely = b.add(b.page, qd::node::NodeKind::Group{}, "L", fixtures::kGroupRole);
  Session s = b.bare();
  s.index();
  Json target{{"frameId", "old"}};
  copy_container(s, target, outer);
  EXPECT_FALSE(target.contains("frameId"));  // the picture's membership, not the empty group's

  Json kept{{"frameId", "old"}};
  copy_container(s, kept, lonely);
  EXPECT_EQ(kept["frameId"], "old");
}

TEST(WrapInGroup, KeepsTheWorldPlaceAndTheChildSettings) {
  Session s = container_board();
  const NodeId p = *s.node("p");
  const NodeId parent = *s.doc.get(p)->parent;
  const auto world = s.doc.world_transform(p);
  s.doc.unjournaled(p)->layout_child->grow = 1;
  const std::size_t index = [&] {
    const auto& kids = s.doc.get(parent)->children;
    return static_cast<std::size_t>(std::find(kids.begin(), kids.end(), p) - kids.begin());
  }();

  s.doc.begin_journal();
  const std::optional<NodeId> g = wrap_in_group(s, p, "Wrapped");
  ASSERT_TRUE(g);
  const qd::node::Node& group = *s.doc.get(*g);
  EXPECT_EQ(group.name, "Wrapped");
  EXPECT_EQ(group.plugin_data.at("zefra.role"), "group");
  EXPECT_EQ(group.layout_child->grow, 1);
  EXPECT_EQ(s.doc.get(p)->layout_child->grow, 0);
  EXPECT_EQ(group.parent, parent);
  EXPECT_EQ(s.doc.get(parent)->children[index], *g);
  EXPECT_EQ(group.children, std::vector<NodeId>{p});
  EXPECT_EQ(s.doc.world_transform(p), world);
  ASSERT_TRUE(group.source_id);
  EXPECT_EQ(s.node(*group.source_id), g);
  EXPECT_FALSE(s.tree_problem()) << *s.tree_problem();

  // The page has no parent: nothing to wrap into.
  EXPECT_FALSE(wrap_in_group(s, s.root, "x"));
}

TEST(WrapInGroup, FailsWithoutChangeAndRollsBackInAnOp) {
  Session s = container_board();
  const std::string before = s.document().dump();
  EXPECT_FALSE(wrap_in_group(s, NodeId{424242}, "x"));
  EXPECT_EQ(s.document().dump(), before);
}

}  // namespace
}  // namespace containers_test
}  // namespace zefra_core::session
