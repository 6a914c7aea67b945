#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "session/ops/ops.hpp"
#include "session_fixtures.hpp"
#include "zefra_core/session.hpp"

namespace zefra_core::session {
namespace board_looks_test {
namespace {

Json el(const std::string& id, const std::string& kind, double x, double y,
        Json extra = Json::object()) {
  Json r{{"id", id}, {"kind", kind}, {"x", x}, {"y", y}, {"width", 200}, {"height", 100}};
  r.update(extra);
  return r;
}

TEST(BoardTags, MostUsedFirstThenByText) {
  Session s = fixtures::open_elements(Json::array({
      el("a", "rectangle", 0, 0, {{"tags", {"red", "blue"}}}),
      el("b", "rectangle", 0, 0, {{"tags", {"red", "green", 4}}}),
      el("c", "image", 0, 0, {{"tags", {"red", "blue", "green"}}, {"file", "c.png"}}),
      el("d", "text", 0, 0, {{"text", "say \"tags\" here"}}),
      el("F", "frame", 0, 0, {{"tags", {"re"}}}),
  }));
  const Json answer = s.op({{"op", "boardTags"}});
  EXPECT_EQ(answer["info"]["tags"], Json::array({"red", "blue", "green", "re"}));
  EXPECT_EQ(answer["changed"], Json::array());
}

TEST(FramesNear, NearestFirstWithinTheLimit) {
  Session s = fixtures::open_elements(Json::array({
      el("far", "frame", 1000, 1000, {{"name", "Far"}}),
      el("near", "frame", 0, 0),
      el("mid", "frame", 300, 0, {{"name", "Mid"}}),
      el("pic", "image", 100, 100, {{"file", "p.png"}}),
  }));
  struct Case {
    Json request;
    Json want;
  };
  const Case cases[] = {
      {{{"op", "framesNear"}}, Json::parse(R"([["near","Frame"],["mid","Mid"],["far","Far"]])")},
      {{{"op", "framesNear"}, {"at", {1100, 1050}}, {"limit", 2}},
       Json::parse(R"([["far","Far"],["mid","Mid"]])")},
      {{{"op", "framesNear"}, {"limit", 0}}, Json::array()},
      {{{"op", "framesNear"}, {"limit", -1}}, Json::parse(R"([["near","Frame"],["mid","Mid"],["far","Far"]])")},
      {{{"op", "framesNear"}, {"limit", 2.5}, {"at", {"x"}}},
       Json::parse(R"([["near","Frame"],["mid","Mid"],["far","Far"]])")},
      // The picture's centre (200, 150) is nearer the frame at 300 than the one at 0? No: both
      // centres lie 100 and 200 away; "near" (centre 100, 50) is 141 away, "mid" (400, 50) 223.
      {{{"op", "framesNear"}, {"of", "pic"}, {"at", {5000, 5000}}, {"limit", 1}},
       Json::parse(R"([["near","Frame"]])")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request.dump());
    EXPECT_EQ(s.op(c.request)["info"]["frames"], c.want);
  }
}

TEST(Looks, PicturesAndVideosWithALook) {
  Session s = fixtures::open_elements(Json::array({
      el("img", "image", 0, 0, {{"file", "a.png"}, {"develop", {{"exposure", 1}}}}),
      el("vid", "video", 0, 0, {{"file", "v.mp4"}, {"poster", "v.jpg"}, {"grade", {{"lut", "x"}}}}),
      el("noposter", "video", 0, 0, {{"file", "w.mp4"}, {"grade", {{"lut", "x"}}}}),
      el("plain", "image", 0, 0, {{"file", "b.png"}}),
      el("nulls", "image", 0, 0, {{"file", "c.png"}, {"develop", nullptr}, {"grade", nullptr}}),
      el("shape", "rectangle", 0, 0, {{"develop", {{"exposure", 1}}}}),
  }));
  const Json list = s.op({{"op", "looks"}})["info"]["list"];
  EXPECT_EQ(list, Json::parse(R"([["a.png",{"exposure":1},null],["v.jpg",null,{"lut":"x"}]])"));
}

TEST(NameCount, CountsNamesByBytePrefix) {
  Json elements = Json::array({
      el("a", "rectangle", 0, 0, {{"name", "Frame"}}),
      el("b", "rectangle", 0, 0, {{"name", "Frame 2"}}),
      el("c", "rectangle", 0, 0, {{"name", "Framed"}}),
      el("d", "rectangle", 0, 0, {{"name", "frame"}}),
      el("F", "frame", 0, 0, {{"name", "Frame 3"}}),
  });
  for (int i = 0; i < 300; ++i) {
    elements.push_back(el("x" + std::to_string(i), "ellipse", i, 0, {{"name", "Dot"}}));
  }
  Session s = fixtures::open_elements(elements);
  EXPECT_EQ(s.op({{"op", "nameCount"}, {"base", "Frame"}}), Json({{"count", 4}}));
  EXPECT_EQ(ops::name_count_op(s, {{"base", 3}}), Json({{"count", 305}}));
  EXPECT_EQ(ops::name_count_op(s, Json::object()), Json({{"count", 305}}));
  EXPECT_EQ(ops::name_count_op(s, {{"base", "Dot"}}), Json({{"count", 300}}));
}

TEST(WithChildren, ListsEachElementOnceInBoardOrder) {
  Session s = fixtures::open_elements(Json::array({
      el("top", "rectangle", 0, 0),
      el("F", "frame", 0, 0, {{"width", 500}, {"height", 500}}),
      el("in1", "rectangle", 10, 10, {{"frameId", "F"}}),
      el("in2", "rectangle", 20, 10, {{"frameId", "F"}}),
  }));
  EXPECT_EQ(s.op({{"op", "withChildren"}, {"ids", {"in2", "F", "nope", 1}}})["info"]["ids"],
            Json::array({"F", "in1", "in2"}));
  EXPECT_EQ(s.op({{"op", "withChildren"}, {"ids", "F"}})["info"]["ids"], Json::array());
}

}  // namespace
}  // namespace board_looks_test
}  // namespace zefra_core::session
