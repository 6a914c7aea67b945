#include "session/text_fit.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "session_fixtures.hpp"
#include "zefra_core/layout/hooks.hpp"
#include "zefra_core/session.hpp"

namespace zefra_core::session {
namespace text_fit_test {
namespace {

namespace qd = quadrel_doc;

Json swatch(double x, double y, Json slot) {
  Json mood{{"role", "swatch"}};
  if (!slot.is_null()) mood["slot"] = slot;
  return Json{{"kind", "rectangle"}, {"x", x}, {"y", y}, {"width", 50}, {"height", 50},
              {"mood", mood}};
}

Json label(double x, double y, Json slot) {
  Json r{{"kind", "text"}, {"x", x}, {"y", y}};
  if (!slot.is_null()) r["mood"] = Json{{"slot", slot}};
  return r;
}

TEST(LabelInside, NeedsASwatchOfTheSameSlotUnderThePoint) {
  const std::vector<Json> records{Json(5), Json{{"kind", "rectangle"}}, swatch(0, 0, 1),
                                  swatch(200, 0, 2.0)};
  struct Case {
    Json label;
    bool want;
  };
  const Case cases[] = {
      {label(50, 50, 1), true},      // the edge counts
      {label(0, 0, 1), true},
      {label(50.01, 50, 1), false},
      {label(10, 10, 2), false},     // another slot
      {label(210, 10, Json()), true},  // a fractional slot matches only a label without one
      {label(210, 10, 2), false},
      {label(10, 10, Json()), false},
      {label(10, 10, Json(18446744073709551615ull)), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label.dump());
    EXPECT_EQ(label_inside(records, c.label), c.want);
  }
  EXPECT_FALSE(label_inside({}, label(0, 0, 1)));
}

qd::node::NodeKind text_kind(qd::paint::TextAutoResize mode) {
  qd::node::NodeKind::Text t;
  t.props.content = "Some words to measure";
  t.props.style.font_size = 20;
  t.props.auto_resize = mode;
  return qd::node::NodeKind{t};
}

TEST(FitText, SizesTextsByTheirResizeMode) {
  using Mode = qd::paint::TextAutoResize;
  fixtures::Board b;
  const NodeId frame = b.add(b.page, qd::node::NodeKind::Frame{}, "F");
  const NodeId both = b.add(frame, text_kind(Mode::WidthAndHeight), "both");
  const NodeId tall = b.add(frame, text_kind(Mode::Height), "tall");
  const NodeId fixed = b.add(frame, text_kind(Mode::None), "fixed");
  const NodeId group = b.add(frame, qd::node::NodeKind::Group{}, "G", fixtures::kGroupRole);
  const NodeId deep = b.add(group, text_kind(Mode::WidthAndHeight), "deep");
  b.at(tall).size = {0, 5};
  Session s = b.bare();
  s.index();
  const auto& props = [&](NodeId id) -> const qd::node::TextProps& {
    return s.doc.get(id)->kind.get_if<qd::node::NodeKind::Text>()->props;
  };
  const qd::geom::Vec2 natural = hooks::measure_text(props(both), std::nullopt);
  const float at_one = hooks::measure_text(props(tall), 1.0f).y;

  fit_texts(s, "F");
  EXPECT_EQ(s.doc.get(both)->size, natural);
  // Measured at width 1, the width stays as it was.
  EXPECT_EQ(s.doc.get(tall)->size, (qd::geom::Vec2{0, at_one}));
  EXPECT_EQ(s.doc.get(fixed)->size, (qd::geom::Vec2{10, 10}));
  EXPECT_EQ(s.doc.get(deep)->size, (qd::geom::Vec2{10, 10}));  // not a direct child

  // A box already within the tolerance is not touched at all.
  s.doc.unjournaled(both)->size.x += 0.0005f;
  s.doc.begin_journal();
  fit_text_node(s, both);
  fit_text_node(s, frame);
  fit_texts(s, "unknown");
  EXPECT_TRUE(s.doc.journal->before.empty());
}

}  // namespace
}  // namespace text_fit_test
}  // namespace zefra_core::session
