#include "zefra_core/zefra/records.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zefra_core::zefra {
namespace {

using Json = nlohmann::json;
using quadrel_doc::NodeId;
using quadrel_doc::node::Constraint;
using quadrel_doc::node::Node;
using quadrel_doc::node::NodeKind;
using quadrel_doc::settings::ExportConstraint;
using quadrel_doc::settings::ExportFileFormat;
using quadrel_doc::settings::ExportPreset;

Node rect() {
  return Node::make(NodeId(1), NodeKind::Rectangle{});
}
Node frame() {
  return Node::make(NodeId(2), NodeKind::Frame{});
}

TEST(CoreRecord, DefaultNodesHaveNone) {
  EXPECT_EQ(core_json(rect()), std::nullopt);
  EXPECT_EQ(core_json(frame()), std::nullopt);
}

TEST(CoreRecord, WritesOnlyWhatDiffersFromDefaults) {
  Node f = frame();
  f.plugin_data["zefra.masonry"] = "natural";
  EXPECT_EQ(core_json(f), R"({"masonry":"natural"})");

  f.plugin_data["zefra.masonry"] = "anything";
  f.kind.get_if<NodeKind::Frame>()->props.clips_content = true;
  f.constraints.vertical = Constraint::Max;
  const std::optional<std::string> text = core_json(f);
  ASSERT_TRUE(text);
  const Json rec = Json::parse(*text);
  EXPECT_EQ(rec["masonry"], true);
  EXPECT_TRUE(rec.contains("frame"));
  EXPECT_TRUE(rec.contains("constraints"));
  EXPECT_FALSE(rec.contains("layoutChild"));
  EXPECT_EQ(rec.dump(), *text) << "compact, keys in byte order";
}

TEST(CoreRecord, RoundTripsThroughApply) {
  Node f = frame();
  f.kind.get_if<NodeKind::Frame>()->props.clips_content = true;
  f.layout_child->absolute = true;
  f.layout_child->grow = 1;
  f.constraints.horizontal = Constraint::Scale;
  f.plugin_data["zefra.masonry"] = "1";
  const std::optional<std::string> text = core_json(f);
  ASSERT_TRUE(text);

  Node g = frame();
  apply_core(g, *text);
  EXPECT_EQ(g, f);
}

TEST(CoreRecord, ApplySkipsWhatDoesNotRead) {
  struct Case {
    const char* name;
    bool is_frame;
    std::optional<std::string_view> core;
    std::optional<std::string> masonry;
    bool clips;
    Constraint horizontal;
  };
  const Case cases[] = {
      {"no text", true, std::nullopt, std::nullopt, false, Constraint::Min},
      {"not JSON", true, "{masonry:true", std::nullopt, false, Constraint::Min},
      {"not an object", true, "[1,2]", std::nullopt, false, Constraint::Min},
      {"masonry true", false, R"({"masonry":true})", "1", false, Constraint::Min},
      {"masonry natural", false, R"({"masonry":"natural"})", "natural", false, Constraint::Min},
      {"masonry false ignored", false, R"({"masonry":false})", std::nullopt, false,
       Constraint::Min},
      // The frame key applies only to frames; the other keys of the record still apply.
      {"frame on a rectangle", false,
       R"({"frame":{"clips_content":true},"constraints":{"horizontal":"Max","vertical":"Min"}})",
       std::nullopt, false, Constraint::Max},
      {"frame on a frame", true, R"({"frame":{"clips_content":true}})", std::nullopt, true,
       Constraint::Min},
      {"bad frame keeps others", true,
       R"({"frame":{"clips_content":"yes"},"masonry":true,"constraints":7})", "1", false,
       Constraint::Min},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Node n = c.is_frame ? frame() : rect();
    apply_core(n, c.core);
    auto it = n.plugin_data.find("zefra.masonry");
    EXPECT_EQ(it == n.plugin_data.end() ? std::nullopt : std::optional(it->second), c.masonry);
    const auto* fr = n.kind.get_if<NodeKind::Frame>();
    EXPECT_EQ(fr && fr->props.clips_content, c.clips);
    EXPECT_EQ(n.constraints.horizontal, c.horizontal);
  }
}

TEST(ExportRecord, WritesDefaultsAsAbsentKeys) {
  struct Case {
    ExportPreset preset;
    const char* want;
  };
  const Case cases[] = {
      {{}, R"({"format":"png","scale":1})"},
      {{ExportFileFormat::Png, ExportConstraint::scale(2), "", 1, 30, true},
       R"({"format":"png","scale":2})"},
      {{ExportFileFormat::Gif, ExportConstraint::width(640), "", 3, 12, true},
       R"({"format":"gif","fps":12,"loops":3,"width":640})"},
      {{ExportFileFormat::Mp4, ExportConstraint::height(0.1f), "@2x", 1, 30, false},
       R"({"format":"mp4","height":0.1,"sound":false,"suffix":"@2x"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(export_json(c.preset), Json::parse(c.want));
  }
}

TEST(ExportRecord, ReadsLenientlyWithClamps) {
  struct Case {
    const char* entry;
    ExportPreset want;
  };
  const Case cases[] = {
      {"7", {}},
      {"{}", {}},
      {R"({"format":"gif","width":640,"loops":3,"fps":12})",
       {ExportFileFormat::Gif, ExportConstraint::width(640), "", 3, 12, true}},
      {R"({"format":"tiff","height":"x","scale":3,"suffix":5})",
       {ExportFileFormat::Png, ExportConstraint::scale(3), "", 1, 30, true}},
      {R"({"height":20,"scale":3})",
       {ExportFileFormat::Png, ExportConstraint::height(20), "", 1, 30, true}},
      {R"({"loops":0,"fps":0})", {ExportFileFormat::Png, {}, "", 1, 1, true}},
      {R"({"loops":5000,"fps":500,"sound":false})",
       {ExportFileFormat::Png, {}, "", 999, 120, false}},
      {R"({"loops":-2,"fps":2.5,"sound":0})", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(export_of(Json::parse(c.entry)), c.want);
  }
}

}  // namespace
}  // namespace zefra_core::zefra
