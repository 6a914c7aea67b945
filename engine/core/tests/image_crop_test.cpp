#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "session/session_fixtures.hpp"
#include "zefra_core/image_crop.hpp"
#include "zefra_core/session.hpp"

namespace zefra_core::image_crop {
namespace image_crop_test {
namespace {

using session::Session;

// A 100 x 100 element at the origin filled with one picture paint.
Json element(Json paint = Json{{"type", "image"}, {"file", "p.png"}}) {
  return Json{{"id", "E"},   {"kind", "rectangle"}, {"x", 0},
              {"y", 0},      {"width", 100},        {"height", 100},
              {"fills", Json::array({Json{{"type", "solid"}}, std::move(paint)})}};
}

Json cropped(Json crop) {
  return element(Json{{"type", "image"}, {"file", "p.png"}, {"crop", std::move(crop)}});
}

void expect_near(const Json& got, const std::vector<double>& want) {
  ASSERT_TRUE(got.is_array()) << got.dump();
  ASSERT_EQ(got.size(), want.size()) << got.dump();
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i].get<double>(), want[i], 1e-9) << i;
}

struct Case {
  const char* name;
  Json record;
  Json request;
  std::vector<double> crop;
  std::vector<double> picture;
};

TEST(ImageCrop, GesturesGiveTheCropAndThePictureRectangle) {
  const Case cases[] = {
      {"start centres a wide picture", element(),
       {{"action", "start"}, {"natural", {400, 100}}}, {0.375, 0, 0.25, 1}, {-150, 0, 400, 100}},
      {"start on a quarter-turned picture swaps its sides",
       element({{"type", "image"}, {"rotation", 1}}),
       {{"action", "start"}, {"natural", {400, 100}}}, {0, 0.375, 1, 0.25}, {0, -150, 100, 400}},
      {"start keeps a crop the paint has", cropped({0.1, 0.2, 0.3, 0.4}),
       {{"action", "start"}, {"natural", {400, 100}}}, {0.1, 0.2, 0.3, 0.4},
       {-100.0 / 3, -50, 1000.0 / 3, 250}},
      {"a far move stops where the edges meet", cropped({0.375, 0, 0.25, 1}),
       {{"action", "move"}, {"dx", 1000}}, {0, 0, 0.25, 1}, {0, 0, 400, 100}},
      {"a far move back stops at the other edge", cropped({0.375, 0, 0.25, 1}),
       {{"action", "move"}, {"dx", -1000}, {"dy", 5}}, {0.75, 0, 0.25, 1}, {-300, 0, 400, 100}},
      {"a small zoom about the centre is raised until the picture covers",
       cropped({0.25, 0.25, 0.5, 0.5}),
       {{"action", "scale"}, {"anchor", {50, 50}}, {"factor", 0.1}}, {0, 0, 1, 1},
       {0, 0, 100, 100}},
      {"zooming in about the centre", cropped({0.25, 0.25, 0.5, 0.5}),
       {{"action", "scale"}, {"anchor", {50, 50}}, {"factor", 2}}, {0.375, 0.375, 0.25, 0.25},
       {-150, -150, 400, 400}},
      {"the gesture starts from its base", element(),
       {{"action", "move"}, {"base", {{"crop", {0.25, 0.25, 0.5, 0.5}}, {"box", {10, 0, 100, 100}}}}},
       {0.2, 0.25, 0.5, 0.5}, {-40, -50, 200, 200}},
      {"crops are rounded to nine places", cropped({0, 0, 0.5, 1}),
       {{"action", "move"}, {"dx", -100.0 / 3}}, {0.166666667, 0, 0.5, 1},
       {-100.0 / 3, 0, 200, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json record = c.record;
    const quadrel_doc::Result<Json> info = act(record, c.request);
    ASSERT_TRUE(info.ok()) << info.error();
    const Json& paint = record["fills"][1];
    EXPECT_EQ(paint["scale"], "crop");
    expect_near(paint["crop"], c.crop);
    expect_near((*info)["picture"], c.picture);
    EXPECT_EQ(record["width"], 100);
    EXPECT_EQ(record["fills"][0], c.record["fills"][0]);
  }
  Json third = cropped({0, 0, 0.5, 1});
  ASSERT_TRUE(act(third, {{"action", "move"}, {"dx", -100.0 / 3}}).ok());
  EXPECT_EQ(third["fills"][1]["crop"][0], 0.166666667);
}

TEST(ImageCrop, WindowMovesTheBoxOverAFixedPicture) {
  // The picture lies at (-50, -50) with size 200.
  const Json base = cropped({0.25, 0.25, 0.5, 0.5});
  Json wide = base;
  ASSERT_TRUE(act(wide, {{"action", "window"}, {"box", {-100, 0, 500, 50}}}).ok());
  EXPECT_EQ(wide["x"], -50);
  EXPECT_EQ(wide["width"], 200);
  EXPECT_EQ(wide["height"], 50);
  expect_near(wide["fills"][1]["crop"], {0, 0.25, 1, 0.25});

  Json thin = base;
  const auto info = act(thin, {{"action", "window"}, {"box", {10, 10, 0, 0}}});
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(thin["width"], 1);
  EXPECT_EQ(thin["height"], 1);
  expect_near((*info)["picture"], {-50, -50, 200, 200});

  Json reset = base;
  const auto none = act(reset, {{"action", "reset"}});
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(reset["fills"][1].contains("crop"));
  EXPECT_EQ(*none, (Json{{"picture", nullptr}}));
  EXPECT_EQ(reset["x"], 0);
}

TEST(ImageCrop, PaintChoiceFollowsStrokeAndIndex) {
  Json record = element();
  record["strokes"] = Json::array({Json{{"type", "image"}, {"file", "s.png"}}});
  ASSERT_TRUE(act(record, {{"action", "start"}, {"stroke", true}, {"natural", {100, 100}}}).ok());
  expect_near(record["strokes"][0]["crop"], {0, 0, 1, 1});
  EXPECT_FALSE(record["fills"][1].contains("crop"));

  EXPECT_EQ(act(record, {{"action", "reset"}, {"index", 0}}).error(), "no image fill");
  EXPECT_EQ(act(record, {{"action", "reset"}, {"index", 2}}).error(), "no image fill");
  EXPECT_TRUE(act(record, {{"action", "reset"}, {"index", 1}}).ok());
}

TEST(ImageCrop, RefusalsNameTheProblemAndLeaveTheRecord) {
  Json no_size = element();
  no_size["width"] = 0;
  const struct {
    Json record;
    Json request;
    const char* error;
  } cases[] = {
      {Json{{"width", 10}, {"height", 10}}, {{"action", "start"}}, "no image fill"},
      {no_size, {{"action", "start"}, {"natural", {1, 1}}}, "a box of no size"},
      {element(), {{"action", "move"}}, "no crop"},
      {cropped({0, 0, 1, 1}), {{"action", "scale"}}, "anchor?"},
      {cropped({0, 0, 1, 1}), {{"action", "window"}, {"box", {1, 2, 3}}}, "box?"},
      {element(), {{"action", "start"}, {"natural", {400}}}, "natural?"},
      // A picture without area has no aspect: refused rather than divided by.
      {element(), {{"action", "start"}, {"natural", {0, 100}}}, "natural?"},
      {element(), {{"action", "start"}, {"natural", {100, -1}}}, "natural?"},
      // Nor does a starting box without area give the picture a scale.
      {cropped({0, 0, 1, 1}), {{"action", "move"}, {"base", {{"box", {0, 0, 0, 10}}}}},
       "a box of no size"},
      {element(), {{"action", "flip"}}, "imageCrop: flip?"},
      {element(), Json::object(), "imageCrop: ?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request.dump());
    Json record = c.record;
    EXPECT_EQ(act(record, c.request).error(), c.error);
    EXPECT_EQ(record, c.record);
  }
}

TEST(ImageCrop, TheOperationPatchesTheElementAndAnswersTheRectangle) {
  Session s = session::fixtures::open_elements(Json::array({element()}));
  const Json answer = s.op({{"op", "imageCrop"}, {"id", "E"}, {"action", "start"},
                            {"natural", {400, 100}}});
  ASSERT_FALSE(answer.contains("error")) << answer.dump();
  EXPECT_EQ(answer["selection"], Json::array({"E"}));
  expect_near(answer["info"]["picture"], {-150, 0, 400, 100});
  const Json paint = session::fixtures::record(s, "E")["fills"][1];
  EXPECT_EQ(paint["scale"], "crop");
  expect_near(paint["crop"], {0.375, 0, 0.25, 1});
  EXPECT_TRUE(answer.contains("step"));

  const std::string before = s.document().dump();
  EXPECT_EQ(s.op({{"op", "imageCrop"}, {"id", "nope"}, {"action", "reset"}}),
            (Json{{"error", "no such layer"}}));
  EXPECT_EQ(s.op({{"op", "imageCrop"}, {"id", "E"}, {"action", "window"}}),
            (Json{{"error", "box?"}}));
  EXPECT_EQ(s.document().dump(), before);

  ASSERT_TRUE(s.undo_step(answer["step"].get<std::uint64_t>(), false));
  EXPECT_FALSE(session::fixtures::record(s, "E")["fills"][1].contains("crop"));
}

}  // namespace
}  // namespace image_crop_test
}  // namespace zefra_core::image_crop
