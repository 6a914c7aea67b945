#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "session/containers.hpp"
#include "session_fixtures.hpp"
#include "zefra_core/session.hpp"
#include "zefra_core/session/mask.hpp"

namespace zefra_core::session {
namespace mask_test {
namespace {

using fixtures::record;
using mask::PixelLayers;

Json picture(const std::string& id, double x, const std::string& name = "") {
  Json p{{"id", id}, {"kind", "image"}, {"file", "assets/" + id + ".png"},
         {"x", x},   {"y", 10},         {"width", 100},
         {"height", 50}};
  if (!name.empty()) p["name"] = name;
  return p;
}

Json rect(const std::string& id, Json extra = Json::object()) {
  Json r{{"id", id}, {"kind", "rectangle"}, {"x", 0}, {"y", 0}, {"width", 10}, {"height", 10}};
  r.update(extra);
  return r;
}

// "P1" (Beach) and "P2" on the board, with a rectangle "R" between them.
Session pictures() {
  return fixtures::open_elements(
      Json::array({picture("P1", 0, "Beach"), rect("R"), picture("P2", 300)}));
}

// The ids of a node's children, bottom first: element ids, or the source ids of groups.
std::vector<std::string> children(const Session& s, NodeId node) {
  std::vector<std::string> out;
  for (const NodeId k : s.doc.get(node)->children) {
    out.push_back(s.element_id(k).value_or(s.doc.get(k)->source_id.value_or("?")));
  }
  return out;
}

std::vector<std::string> on_board(const Session& s) { return children(s, s.root); }

Json mask_op(Session& s, Json request) {
  request["op"] = "mask";
  return s.op(request);
}

// The first layer of a role on "P1", its group and everything the answer says.
struct Layer {
  std::string layer;
  std::string group;
  Json answer;
};

Layer add_layer(Session& s, const std::string& role, const std::string& file,
                const std::string& id = "P1") {
  const Json answer =
      mask_op(s, {{"action", "setPixels"}, {"id", id}, {"role", role}, {"file", file}});
  EXPECT_FALSE(answer.contains("error")) << answer.dump();
  return {answer["info"].value("layer", ""), answer["info"].value("group", ""), answer};
}

TEST(PixelLayers, TheFirstLayerMakesTheGroupAndTheLastDissolvesIt) {
  Session s = pictures();
  const Json p1 = record(s, "P1");

  const Layer mask = add_layer(s, "mask", "assets/P1-mask-1.png");
  EXPECT_EQ(mask.answer["selection"], Json::array({"P1"}));
  EXPECT_EQ(mask.answer["info"]["picture"], "P1");
  const NodeId group = *s.node(mask.group);
  EXPECT_EQ(s.doc.get(group)->name, "Beach");
  EXPECT_EQ(s.doc.get(group)->plugin_data.at("zefra.pixelOf"), "P1");
  EXPECT_EQ(on_board(s), (std::vector<std::string>{mask.group, "R", "P2"}));
  EXPECT_EQ(children(s, group), (std::vector<std::string>{mask.layer, "P1"}));
  const Json layer = record(s, mask.layer);
  EXPECT_EQ(layer["pixelRole"], "mask");
  EXPECT_EQ(layer["name"], "Mask");
  EXPECT_EQ(layer["isMask"], true);
  for (const char* key : {"x", "y", "width", "height"}) EXPECT_EQ(layer[key], p1[key]) << key;
  EXPECT_EQ(record(s, "P1")["x"], p1["x"]);

  // Every member of the family finds it; the group itself is no picture.
  const PixelLayers family{"P1", mask.group, mask.layer, std::nullopt};
  EXPECT_EQ(mask::pixel_layers(s, "P1"), family);
  EXPECT_EQ(mask::pixel_layers(s, mask.layer), family);
  EXPECT_EQ(mask::pixel_layers(s, mask.group), std::nullopt);
  EXPECT_EQ(mask::pixel_layers(s, "R"), std::nullopt);

  // A second mask only points the layer at the new file.
  const Layer again = add_layer(s, "mask", "assets/P1-mask-2.png");
  EXPECT_EQ(again.layer, mask.layer);
  EXPECT_EQ(record(s, mask.layer)["file"], "assets/P1-mask-2.png");

  const Layer colour = add_layer(s, "colour", "assets/P1-colour-1.png");
  EXPECT_EQ(children(s, group), (std::vector<std::string>{mask.layer, "P1", colour.layer}));
  EXPECT_EQ(record(s, colour.layer)["name"], "Edge colours");
  EXPECT_FALSE(record(s, colour.layer).contains("isMask"));

  const Json removed = mask_op(s, {{"action", "removePixels"}, {"id", "P1"}, {"role", "colour"}});
  ASSERT_FALSE(removed.contains("error")) << removed.dump();
  EXPECT_FALSE(s.node(colour.layer));
  EXPECT_EQ(children(s, group), (std::vector<std::string>{mask.layer, "P1"}));

  // No retouch layer: nothing to do, and no refusal.
  const std::string before = s.document().dump();
  EXPECT_FALSE(mask_op(s, {{"action", "removePixels"}, {"id", "P1"}, {"role", "retouch"}})
                   .contains("error"));
  EXPECT_EQ(s.document().dump(), before);

  // Named by the layer, the removal selects the picture; the picture takes the group's place.
  const Json last = mask_op(s, {{"action", "removePixels"}, {"id", mask.layer}});
  ASSERT_FALSE(last.contains("error")) << last.dump();
  EXPECT_EQ(last["selection"], Json::array({"P1"}));
  EXPECT_FALSE(s.node(mask.group));
  EXPECT_FALSE(s.node(mask.layer));
  EXPECT_EQ(on_board(s), (std::vector<std::string>{"P1", "R", "P2"}));
  EXPECT_EQ(record(s, "P1"), p1);
  EXPECT_FALSE(s.tree_problem());

  // Undo puts the layer and its group back.
  ASSERT_TRUE(s.undo_step(last["step"].get<std::uint64_t>(), false));
  EXPECT_EQ(children(s, group), (std::vector<std::string>{mask.layer, "P1"}));
}

TEST(PixelLayers, InfoDescribesTheFamily) {
  Session s = pictures();
  EXPECT_EQ(mask::pixel_info(s, "P2"),
            Json::parse(R"({"picture": "P2", "group": null, "mask": null, "retouch": null,
              "colour": null, "pictureFile": "assets/P2.png", "locked": false,
              "box": [300, 10, 100, 50, 0], "maskFile": null, "maskSource": null,
              "refine": null, "retouchFile": null})"));
  EXPECT_EQ(mask::pixel_info(s, "R"), Json(nullptr));

  const Json answer = mask_op(s, {{"action", "setPixels"},
                                  {"id", "P1"},
                                  {"file", "m.png"},
                                  {"source", {{"brush", 3}}},
                                  {"refine", true}});
  ASSERT_FALSE(answer.contains("error")) << answer.dump();
  const Layer retouch = add_layer(s, "retouch", "r.png");
  const Json info = mask_op(s, {{"action", "pixelLayers"}, {"id", "P1"}});
  EXPECT_EQ(info["changed"], Json::array());
  EXPECT_EQ(info["removed"], Json::array());
  EXPECT_EQ(info["info"]["mask"], answer["info"]["layer"]);
  EXPECT_EQ(info["info"]["retouch"], retouch.layer);
  EXPECT_EQ(info["info"]["maskFile"], "m.png");
  EXPECT_EQ(info["info"]["maskSource"], (Json{{"brush", 3}}));
  EXPECT_EQ(info["info"]["refine"], true);
  EXPECT_EQ(info["info"]["retouchFile"], "r.png");
  EXPECT_EQ(children(s, *s.node(retouch.group)),
            (std::vector<std::string>{answer["info"]["layer"], "P1", retouch.layer}));
}

TEST(PixelLayers, LayersJoinThePicturesContainers) {
  Session s = fixtures::open_elements(Json::parse(R"([
    {"id": "F", "kind": "frame", "x": 0, "y": 0, "width": 500, "height": 500},
    {"id": "P", "kind": "image", "file": "p.png", "x": 20, "y": 30, "width": 100,
     "height": 50, "frameId": "F", "groupIds": ["G1"]},
    {"id": "Q", "kind": "rectangle", "x": 200, "y": 30, "width": 10, "height": 10,
     "frameId": "F", "groupIds": ["G1"]}])"));
  const Layer mask = add_layer(s, "mask", "p-mask-1.png", "P");
  const Json layer = record(s, mask.layer);
  EXPECT_EQ(layer["frameId"], "F");
  EXPECT_EQ(layer["groupIds"], Json::array({mask.group, "G1"}));
  EXPECT_EQ(layer["x"], 20);
  EXPECT_EQ(record(s, "P")["groupIds"], Json::array({mask.group, "G1"}));

  // A cut-out beside the pixel group joins the groups that hold the group, above it.
  const Json cut = mask_op(s, {{"action", "newPicture"}, {"id", mask.layer}, {"beside", true},
                               {"box", {1, 2, 30, 40}}, {"file", "cut.png"}});
  ASSERT_FALSE(cut.contains("error")) << cut.dump();
  const std::string id = cut["selection"][0];
  const Json made = record(s, id);
  EXPECT_EQ(made["groupIds"], Json::array({"G1"}));
  EXPECT_EQ(made["frameId"], "F");
  EXPECT_EQ(made["x"], 144);
  EXPECT_EQ(made["y"], 30);
  EXPECT_EQ(made["width"], 30);
  EXPECT_EQ(made["name"], "Cut out");
  EXPECT_EQ(children(s, *s.doc.get(*s.node(mask.group))->parent),
            (std::vector<std::string>{mask.group, id, "Q"}));
}

TEST(PixelLayers, RefusalsLeaveTheBoard) {
  Session s = pictures();
  const std::string before = s.document().dump();
  const struct {
    Json request;
    const char* error;
  } cases[] = {
      {{{"action", "setPixels"}, {"id", "P1"}, {"role", "paint"}}, "role?"},
      {{{"action", "setPixels"}, {"id", "R"}}, "not a picture"},
      {{{"action", "setPixels"}}, "not a picture"},
      {{{"action", "removePixels"}, {"id", "R"}}, "not a picture"},
      {{{"action", "applyMask"}, {"id", "R"}}, "no picture"},
      {{{"action", "newPicture"}, {"id", "nope"}}, "no picture"},
      {{{"action", "newMaskedCopy"}}, "no picture"},
      {{{"action", "maskType"}, {"ids", {"R"}}, {"type", "sepia"}}, "type?"},
      {{{"action", "useAsMask"}, {"ids", {"nope"}}}, "nothing selected"},
      {{{"action", "MaskType"}}, "mask: MaskType?"},
      {{{"action", 3}}, "mask: ?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request.dump());
    EXPECT_EQ(mask_op(s, c.request), (Json{{"error", c.error}}));
    EXPECT_EQ(s.document().dump(), before);
  }
}

TEST(PixelLayers, ManyItemsAnswerOneResultEachAndAFailureLeavesNothing) {
  Session s = pictures();
  const Json answer = mask_op(
      s, {{"action", "setPixelsMany"},
          {"items", Json::array({Json{{"id", "P1"}, {"file", "a.png"}},
                                 Json{{"id", "P2"}, {"role", "bad"}, {"file", "b.png"}},
                                 Json{{"id", "P2"}, {"role", "colour"}, {"file", "c.png"}},
                                 Json("not an item")})}});
  ASSERT_FALSE(answer.contains("error")) << answer.dump();
  EXPECT_EQ(answer["selection"], Json::array({"P1", "P2", "P2"}));
  ASSERT_EQ(answer["info"].size(), 4u);
  EXPECT_EQ(answer["info"][0]["picture"], "P1");
  EXPECT_EQ(answer["info"][1], (Json{{"error", "role?"}, {"id", "P2"}}));
  EXPECT_EQ(answer["info"][2]["picture"], "P2");
  EXPECT_EQ(answer["info"][3], (Json{{"error", "not a picture"}, {"id", ""}}));
  EXPECT_EQ(mask::pixel_info(s, "P2")["colour"], answer["info"][2]["layer"]);
}

TEST(PixelLayers, BakingAMaskDropsItsLayers) {
  Session s = pictures();
  const Layer mask = add_layer(s, "mask", "m.png");
  add_layer(s, "colour", "c.png");
  const Json answer = mask_op(s, {{"action", "applyMask"}, {"id", mask.layer}, {"file", "baked.png"}});
  ASSERT_FALSE(answer.contains("error")) << answer.dump();
  EXPECT_EQ(answer["selection"], Json::array({"P1"}));
  EXPECT_EQ(record(s, "P1")["file"], "baked.png");
  EXPECT_EQ(on_board(s), (std::vector<std::string>{"P1", "R", "P2"}));
}

TEST(PixelLayers, AMaskedCopyGetsAnEmptyMaskInItsOwnGroup) {
  Session s = fixtures::open_elements(Json::array({picture("P", 0, ""), rect("R")}));
  const Json answer = mask_op(s, {{"action", "newMaskedCopy"}, {"id", "P"}, {"maskFile", "m.png"}});
  ASSERT_FALSE(answer.contains("error")) << answer.dump();
  const std::string copy = answer["selection"][0];
  const std::optional<PixelLayers> family = mask::pixel_layers(s, copy);
  ASSERT_TRUE(family && family->group && family->mask);
  EXPECT_EQ(s.doc.get(*s.node(*family->group))->name, "Picture masked");
  EXPECT_EQ(on_board(s), (std::vector<std::string>{"P", *family->group, "R"}));
  EXPECT_EQ(record(s, *family->mask)["file"], "m.png");
  EXPECT_EQ(record(s, copy)["file"], "assets/P.png");
}

TEST(PixelLayers, RepairFindsThePictureFromTheLayerFile) {
  Json mask_layer{{"id", "L"},        {"kind", "image"}, {"file", "assets/P1-mask-2.png"},
                  {"pixelRole", "mask"}, {"isMask", true}, {"x", 500},
                  {"y", 500},         {"width", 10},     {"height", 10}};
  Json second = mask_layer;
  second["id"] = "L2";
  second["file"] = "P1-mask-3.png";
  Json unnamed = mask_layer;
  unnamed["id"] = "L3";
  unnamed["file"] = "assets/stray.png";
  Session s = fixtures::open_elements(
      Json::array({picture("P1", 0, "Beach"), mask_layer, second, unnamed}));
  const Json answer = mask_op(s, {{"action", "repairPixels"}});
  ASSERT_FALSE(answer.contains("error")) << answer.dump();
  EXPECT_EQ(answer["info"], (Json{{"repaired", 1}}));
  EXPECT_FALSE(answer.contains("selection"));
  const std::optional<PixelLayers> family = mask::pixel_layers(s, "P1");
  ASSERT_TRUE(family && family->group);
  EXPECT_EQ(family->mask, "L");
  EXPECT_EQ(children(s, *s.node(*family->group)), (std::vector<std::string>{"L", "P1"}));
  const Json layer = record(s, "L");
  EXPECT_EQ(layer["x"], 0);
  EXPECT_EQ(layer["y"], 10);
  EXPECT_EQ(layer["width"], 100);
  // The group already has a mask, and a file without the pattern names no picture.
  EXPECT_EQ(on_board(s), (std::vector<std::string>{*family->group, "L2", "L3"}));
  EXPECT_FALSE(s.tree_problem());
}

TEST(PixelLayers, NewRecordsTakeTheContainersOfTheirSource) {
  Session s = fixtures::open_elements(Json::parse(R"([
    {"id": "F", "kind": "frame", "x": 0, "y": 0, "width": 500, "height": 500},
    {"id": "P", "kind": "image", "x": 20, "y": 30, "width": 100, "height": 50,
     "frameId": "F", "groupIds": ["G1", "G2"]},
    {"id": "Q", "kind": "image", "x": 600, "y": 0, "width": 10, "height": 10}])"));
  const Json set{{"groupIds", {"X"}}, {"frameId", "Y"}};
  Json from_picture = set;
  copy_container(s, from_picture, *s.node("P"));
  EXPECT_EQ(from_picture, (Json{{"groupIds", {"G1", "G2"}}, {"frameId", "F"}}));
  // A group source gives the groups that hold it, not itself.
  Json from_group = set;
  copy_container(s, from_group, *s.node("G1"));
  EXPECT_EQ(from_group, (Json{{"groupIds", {"G2"}}, {"frameId", "F"}}));
  Json loose = set;
  copy_container(s, loose, *s.node("Q"));
  EXPECT_EQ(loose, Json::object());
}

// ---- masks ----

TEST(Masks, TypeAndToggle) {
  Session s = fixtures::open_elements(Json::array(
      {rect("M", {{"isMask", true}, {"maskType", "vector"}}), rect("A"), rect("B"), rect("C")}));
  Json answer = mask_op(s, {{"action", "maskType"}, {"ids", {"M", "A", "nope"}}, {"type", "alpha"}});
  EXPECT_EQ(answer["selection"], Json::array({"M", "A", "nope"}));
  EXPECT_FALSE(record(s, "M").contains("maskType"));
  EXPECT_FALSE(record(s, "A").contains("maskType"));
  mask_op(s, {{"action", "maskType"}, {"ids", {"M"}}, {"type", "luminance"}});
  EXPECT_EQ(record(s, "M")["maskType"], "luminance");

  answer = mask_op(s, {{"action", "useAsMask"}, {"ids", {"M"}}});
  EXPECT_FALSE(record(s, "M").contains("isMask"));
  EXPECT_EQ(answer["selection"], Json::array({"M"}));
  mask_op(s, {{"action", "useAsMask"}, {"ids", {"M"}}});
  EXPECT_EQ(record(s, "M")["isMask"], true);

  // Two elements become a mask group whose bottom child masks.
  answer = mask_op(s, {{"action", "useAsMask"}, {"ids", {"C", "B"}}});
  ASSERT_FALSE(answer.contains("error")) << answer.dump();
  const std::string group = answer["selection"][0];
  const NodeId g = *s.node(group);
  EXPECT_EQ(s.doc.get(g)->name, "Mask group");
  EXPECT_EQ(children(s, g), (std::vector<std::string>{"B", "C"}));
  EXPECT_EQ(record(s, "B")["isMask"], true);
  EXPECT_FALSE(record(s, "C").contains("isMask"));

  // All children of the group count as the group.
  mask_op(s, {{"action", "useAsMask"}, {"ids", {"B", "C"}}});
  EXPECT_TRUE(s.doc.get(g)->is_mask);

  // Releasing by the group clears the group and its children.
  answer = mask_op(s, {{"action", "removeMask"}, {"ids", {group}}});
  EXPECT_EQ(answer["selection"], Json::array({group}));
  EXPECT_FALSE(s.doc.get(g)->is_mask);
  EXPECT_FALSE(record(s, "B").contains("isMask"));
}

TEST(Masks, AGroupThatCannotBeMadeIsRefused) {
  Session s = fixtures::open_elements(Json::array(
      {rect("X", {{"groupIds", {"G"}}}), rect("Y", {{"groupIds", {"G"}}}), rect("Z")}));
  const std::string before = s.document().dump();
  // The group holds the other target, so no group can hold both.
  EXPECT_EQ(mask_op(s, {{"action", "useAsMask"}, {"ids", {"G", "X"}}}),
            (Json{{"error", "could not group"}}));
  EXPECT_EQ(s.document().dump(), before);
}

TEST(Masks, RemoveMaskReachesDirectChildrenOnly) {
  Session s = fixtures::open_elements(Json::array(
      {rect("A", {{"groupIds", {"G"}}, {"isMask", true}}),
       rect("D", {{"groupIds", {"H", "G"}}, {"isMask", true}})}));
  mask_op(s, {{"action", "removeMask"}, {"ids", {"A", "G"}}});
  EXPECT_FALSE(record(s, "A").contains("isMask"));
  EXPECT_EQ(record(s, "D")["isMask"], true);
}

TEST(Masks, CutOutsTakeTheirBoxFromTheRequest) {
  Session s = pictures();
  Json answer = mask_op(s, {{"action", "newPicture"}, {"id", "P1"}, {"box", {10}}, {"file", "c.png"}});
  const std::string id = answer["selection"][0];
  const Json made = record(s, id);
  EXPECT_EQ(made["x"], 10);
  EXPECT_EQ(made["y"], 0);
  EXPECT_EQ(made["width"], 0);
  EXPECT_EQ(made["name"], "Cut out");
  EXPECT_EQ(made["file"], "c.png");
  EXPECT_EQ(on_board(s), (std::vector<std::string>{"P1", id, "R", "P2"}));

  answer = mask_op(s, {{"action", "newPicture"}, {"id", "P2"}, {"name", "Sky"}});
  const Json sky = record(s, answer["selection"][0]);
  EXPECT_EQ(sky["name"], "Sky");
  EXPECT_EQ(sky["x"], 300);
  EXPECT_EQ(sky["width"], 100);
}

struct RelationsCase {
  const char* name;
  Json elements;
  Json mask_of;
  Json kind;
};

TEST(MaskRelations, MasksClipLaterSiblingsUpToTheNextMask) {
  const Json mask = {{"isMask", true}};
  const RelationsCase cases[] = {
      {"a mask inside a group",
       Json::array({rect("M", {{"isMask", true}, {"groupIds", {"G"}}}),
                    rect("A", {{"groupIds", {"G"}}}), rect("B", {{"groupIds", {"G"}}})}),
       {{"A", "M"}, {"B", "M"}}, {{"M", 1}}},
      {"a second mask is clipped by the first",
       Json::array({rect("M1", mask), rect("A"), rect("M2", {{"isMask", true}, {"maskType", "luminance"}}),
                    rect("B")}),
       {{"A", "M1"}, {"M2", "M1"}, {"B", "M2"}}, {{"M1", 1}, {"M2", 2}}},
      {"an invisible mask clips nothing",
       Json::array({rect("M1", mask), rect("H", {{"isMask", true}, {"hidden", true}}), rect("A")}),
       {{"H", "M1"}, {"A", "M1"}}, {{"M1", 1}}},
      {"mask kinds", Json::array({rect("V", {{"isMask", true}, {"maskType", "vector"}}),
                                  rect("W", {{"isMask", true}, {"maskType", "sepia"}})}),
       {{"W", "V"}}, {{"V", 3}, {"W", 1}}},
      {"a pixel mask outside its group",
       Json::array({rect("L", {{"isMask", true}, {"pixelRole", "mask"}}), rect("A")}),
       Json::object(), {{"L", 1}}},
      {"a clipped group clips what it holds",
       Json::array({rect("M", mask), rect("X", {{"groupIds", {"G"}}}), rect("Y")}),
       {{"X", "M"}, {"Y", "M"}}, {{"M", 1}}},
  };
  for (const RelationsCase& c : cases) {
    SCOPED_TRACE(c.name);
    Session s = fixtures::open_elements(c.elements);
    const Json relations = mask::mask_relations(s);
    EXPECT_EQ(relations["maskOf"], c.mask_of);
    EXPECT_EQ(relations["kind"], c.kind);
  }
}

TEST(MaskRelations, LayerBlursCoverWhatTheyHold) {
  const Json blur8 = Json::array({Json{{"type", "layerBlur"}, {"blur", 8}}});
  Session s = fixtures::open_elements(Json::array({
      Json{{"id", "F"}, {"kind", "frame"}, {"x", 0}, {"y", 0}, {"width", 100}, {"height", 100},
           {"effects", blur8}},
      rect("C", {{"frameId", "F"}}),
      rect("N", {{"frameId", "F"}, {"effects", blur8}}),
      rect("Z", {{"effects", Json::array({Json{{"type", "layerBlur"}, {"blur", 0}}})}}),
      rect("Off", {{"effects", Json::array({Json{{"type", "layerBlur"}, {"visible", false}}})}}),
      rect("Hid", {{"effects", blur8}, {"hidden", true}}),
      rect("Own", {{"effects", blur8}}),
  }));
  const Json answer = mask_op(s, {{"action", "relations"}});
  EXPECT_EQ(answer["changed"], Json::array());
  const Json& info = answer["info"];
  EXPECT_EQ(info["blurOf"], (Json{{"F", "F"}, {"C", "F"}, {"N", "F"}, {"Own", "Own"}}));
  EXPECT_EQ(info["blurRadius"], (Json{{"F", 8.0}, {"Own", 8.0}}));
}

TEST(Masks, PicturesSummaryListsFamiliesAndMasks) {
  Session s = pictures();
  const Layer mask = add_layer(s, "mask", "m.png");
  Json answer = mask_op(s, {{"action", "pictures"}, {"ids", {mask.layer, "P1", "R"}}, {"masks", true}});
  const Json& info = answer["info"];
  EXPECT_EQ(info["pictures"], Json::array({"P1"}));
  EXPECT_EQ(info["one"], "P1");
  EXPECT_EQ(info["masks"], Json::parse(R"([[")" + mask.layer + R"(", "alpha"]])"));
  EXPECT_EQ(info["allMasks"], false);
  EXPECT_EQ(info["pixel"]["mask"], mask.layer);

  answer = mask_op(s, {{"action", "pictures"}, {"ids", {mask.layer}}, {"masks", true},
                       {"pictures", false}});
  EXPECT_EQ(answer["info"]["pictures"], Json::array());
  EXPECT_EQ(answer["info"]["one"], nullptr);
  EXPECT_EQ(answer["info"]["allMasks"], true);
  EXPECT_FALSE(answer["info"].contains("pixel"));

  answer = mask_op(s, {{"action", "pictures"}, {"ids", {"P2"}}});
  EXPECT_EQ(answer["info"], Json::parse(R"({"pictures": ["P2"], "one": "P2"})"));
}

}  // namespace
}  // namespace mask_test
}  // namespace zefra_core::session
