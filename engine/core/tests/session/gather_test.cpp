#include "session/gather.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "session/ops/ops.hpp"
#include "session_fixtures.hpp"
#include "zefra_core/session.hpp"

namespace zefra_core::session {
namespace gather_test {
namespace {

namespace qd = quadrel_doc;
using fixtures::Board;
using fixtures::Data;
using Pairs = std::vector<std::pair<std::string, std::string>>;

Json pic(const std::string& id, double x, double y, Json extra = Json::object()) {
  Json r{{"id", id}, {"kind", "image"}, {"file", id + ".png"}, {"x", x}, {"y", y},
         {"width", 100}, {"height", 80}};
  r.update(extra);
  return r;
}

// Pictures on the page "P", in a design frame "D", in a masonry wall "W", in a moodboard "M",
// a mask group, a file card "C" and a picture kind spelt with a capital "I".
Session gather_board() {
  return fixtures::open_elements(Json::array({
      pic("P", 0, 0),
      {{"id", "D"}, {"kind", "frame"}, {"x", 500}, {"y", 0}, {"width", 400}, {"height", 400}},
      pic("inD", 510, 10, {{"frameId", "D"}}),
      {{"id", "W"}, {"kind", "frame"}, {"x", 0}, {"y", 600}, {"width", 400}, {"height", 400},
       {"core", R"({"masonry":true})"}},
      pic("inW", 10, 610, {{"frameId", "W"}}),
      {{"id", "M"}, {"kind", "frame"}, {"x", 1000}, {"y", 0}, {"width", 400}, {"height", 400},
       {"moodboard", {{"palette", true}}}},
      pic("inM", 1010, 10, {{"frameId", "M"}}),
      pic("base", 0, 1200, {{"groupIds", {"G"}}}),
      pic("mask", 0, 1200, {{"groupIds", {"G"}}, {"isMask", true}}),
      {{"id", "C"}, {"kind", "file"}, {"file", "a.pdf"}, {"x", 0}, {"y", 1500}, {"width", 50},
       {"height", 50}},
  }));
}

TEST(Gather, SortsPicturesByWhereTheyLie) {
  Session s = gather_board();
  const GatherLists all = gather_list_of(s, std::nullopt, false);
  EXPECT_EQ(all.take, (Pairs{{"P", "P"}, {"inW", "inW"}, {"base", "G"}}));
  EXPECT_EQ(all.skip, (Pairs{{"inD", "design"}, {"inM", "moodboard"}, {"mask", "mask"}}));
  EXPECT_EQ(all.layers, (Pairs{{"mask", "base"}}));

  // Grid mode takes file cards too.
  const GatherLists files = gather_list_of(s, std::nullopt, true);
  EXPECT_EQ(files.take.back(), (std::pair<std::string, std::string>{"C", "C"}));
}

TEST(Gather, ListedIdsAreTheOnlyCandidates) {
  Session s = gather_board();
  // Unknown ids and non-pictures are passed over; a repeat is sorted again; the pictures inside
  // a listed frame are not.
  const GatherLists some = gather_list_of(s, std::vector<std::string>{"nope", "W", "P", "P"}, false);
  EXPECT_EQ(some.take, (Pairs{{"P", "P"}, {"P", "P"}}));
  EXPECT_TRUE(some.skip.empty());
  EXPECT_TRUE(gather_list_of(s, std::vector<std::string>{}, false).take.empty());

  const Json answer = s.op({{"op", "gather"}, {"ids", {1, "inW"}}});
  EXPECT_EQ(answer["info"]["take"], Json::parse(R"([["inW","inW"]])"));
  EXPECT_EQ(answer["changed"], Json::array());
  EXPECT_EQ(answer["removed"], Json::array());
  const Json whole = ops::gather_op(s, Json{{"ids", "all"}});
  EXPECT_EQ(whole["info"]["skip"],
            Json::parse(R"({"inD":"design","inM":"moodboard","mask":"mask"})"));
}

// A pixel container carrying a picture and its pixel layer, built as stored.
TEST(Gather, PixelContainersCarryTheirPictures) {
  Board b;
  const NodeId box = b.add(b.page, qd::node::NodeKind::Group{}, "box",
                           Data{{"zefra.role", "group"}, {"zefra.pixelOf", "pic"}});
  b.add(box, qd::node::NodeKind::Rectangle{}, "pic",
        Data{{"zefra.kind", "image"}, {"zefra", "{}"}});
  b.add(box, qd::node::NodeKind::Rectangle{}, "layer",
        Data{{"zefra.kind", "image"}, {"zefra", R"({"pixelRole":"paint"})"}});
  // A mention of the word alone does not make a pixel layer.
  b.add(b.page, qd::node::NodeKind::Rectangle{}, "said",
        Data{{"zefra.kind", "image"}, {"zefra", R"({"note":"\"pixelRole\""})"}});
  b.add(b.page, qd::node::NodeKind::Rectangle{}, "capital", Data{{"zefra.kind", "Image"}});
  b.add(b.page, qd::node::NodeKind::Rectangle{}, "bare");
  Session s = b.opened();

  const GatherLists all = gather_list_of(s, std::nullopt, false);
  EXPECT_EQ(all.take, (Pairs{{"pic", "box"}, {"said", "said"}}));
  EXPECT_EQ(all.skip, (Pairs{{"layer", "pixelLayer"}}));
  EXPECT_EQ(all.layers, (Pairs{{"layer", "pic"}}));
}

TEST(Gather, TopFramesNumberOuterFramesOnce) {
  Session s = fixtures::open_elements(Json::array({
      {{"id", "F"}, {"kind", "frame"}, {"x", 5}, {"y", 6}, {"width", 400}, {"height", 300},
       {"name", "Outer"}},
      {{"id", "F2"}, {"kind", "frame"}, {"x", 10}, {"y", 10}, {"width", 100}, {"height", 100},
       {"frameId", "F"}},
      pic("a", 20, 20, {{"frameId", "F2"}}),
      pic("b", 200, 20, {{"frameId", "F"}}),
      pic("c", 900, 0),
  }));
  const TopFrames top = top_frames_named(s, {"a", "c", "b", "zz"});
  ASSERT_EQ(top.frame_of.size(), 4u);
  EXPECT_EQ(top.frame_of[0], 0u);
  EXPECT_FALSE(top.frame_of[1]);
  EXPECT_EQ(top.frame_of[2], 0u);
  EXPECT_FALSE(top.frame_of[3]);
  ASSERT_EQ(top.frame_rects.size(), 1u);
  EXPECT_EQ(top.frame_rects[0], (std::array<double, 4>{5, 6, 400, 300}));
  EXPECT_EQ(top.frame_names, std::vector<std::string>{"Outer"});
}

}  // namespace
}  // namespace gather_test
}  // namespace zefra_core::session
