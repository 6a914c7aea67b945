#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "session_fixtures.hpp"
#include "zefra_core/layout/hooks.hpp"
#include "zefra_core/session.hpp"
#include "zefra_core/zefra/text.hpp"

namespace zefra_core::session {
namespace commit_test {
namespace {

using fixtures::open_elements;
using fixtures::record;

Json J(const char* text) { return Json::parse(text); }

Session commit_board() {
  return open_elements(J(R"([
      {"id": "F", "kind": "frame", "x": 0, "y": 0, "width": 200, "height": 200},
      {"id": "A", "kind": "rectangle", "x": 10, "y": 10, "width": 10, "height": 10, "frameId": "F"},
      {"id": "B", "kind": "image", "x": 30, "y": 10, "width": 10, "height": 10, "frameId": "F"},
      {"id": "T", "kind": "text", "text": "Hi", "fontSize": 20, "x": 300, "y": 0, "width": 5,
       "height": 5, "textResize": "widthAndHeight"}])"));
}

TEST(CollectUnder, ListsElementsOnceDepthFirst) {
  Session s = commit_board();
  const NodeId f = *s.node("F");
  const NodeId a = *s.node("A");
  const NodeId b = *s.node("B");
  std::vector<NodeId> out{a};
  s.collect_under(f, out);
  EXPECT_EQ(out, (std::vector<NodeId>{a, f, b}));
  s.collect_under(f, out);
  EXPECT_EQ(out.size(), 3u);
}

TEST(CommitEdited, TextsAreMeasuredBeforeTheComparison) {
  Session s = commit_board();
  // Written at a size that is not its measured one; the commit brings it there.
  const Json before = record(s, "T");
  const auto size = hooks::measure_text(zefra::text_props(before), std::nullopt);
  const Json answer = s.commit_edited_with(s.doc.dirty.revision, {"T"}, {before}, {before}, true,
                                           {}, {});
  EXPECT_EQ(answer["selection"], Json::array({"T"}));
  const Json after = record(s, "T");
  EXPECT_NEAR(after["width"].get<double>(), size.x, 0.001);
  EXPECT_NEAR(after["height"].get<double>(), size.y, 0.001);
  ASSERT_EQ(answer["changed"].size(), 1u);

  // Without the fit flag an unchanged pair is dropped before anything is touched.
  const std::string board = s.document().dump();
  const Json again = record(s, "T");
  (void)s.commit_edited(s.doc.dirty.revision, {}, {again}, {again});
  EXPECT_EQ(s.document().dump(), board);
}

}  // namespace
}  // namespace commit_test
}  // namespace zefra_core::session
