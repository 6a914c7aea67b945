// The board index rows the feeder builds from elements (flags, radii, auto layout, text lines,
// points and layout guides), and which updates send only boxes.
#include <gtest/gtest.h>

#include <functional>

#include "engine_fixtures.hpp"
#include "tessary_engine/feeder.hpp"

namespace tessary::engine {
namespace item_feed_test {
namespace {

using Kind = CanvasElement::Kind;
using test::element;

CeAppItem item_of(const CanvasElement& e) {
  std::vector<CanvasElement> one{e};
  std::vector<size_t> rows{0};
  ItemBatch b = Feeder::item_batch(one, rows);
  EXPECT_EQ(b.items.size(), 1u);
  return b.items.at(0);
}

TEST(ItemFeed, FlagsFollowTheElement) {
  struct Case {
    const char* name;
    std::function<CanvasElement()> make;
    uint32_t flags;
  };
  auto rect = [] { return element("r", Kind::rectangle, 0, 0, 10, 10); };
  std::vector<Case> cases{
      {"plain rectangle without text", rect, 0x10},
      {"locked hidden note, empty text, clear stroke",
       [] {
         CanvasElement e = element("n", Kind::note, 0, 0, 10, 10);
         e.set_locked(true), e.set_hidden(true);
         e.set_strokeColor(tessary_core::RGBA{30, 30, 30, 0});
         return e;
       },
       0x1B},
      {"the same with a clear fill",
       [] {
         CanvasElement e = element("n", Kind::note, 0, 0, 10, 10);
         e.set_locked(true), e.set_hidden(true);
         e.set_strokeColor(tessary_core::RGBA{30, 30, 30, 0});
         e.set_fillColor(tessary_core::RGBA{255, 255, 255, 0});
         return e;
       },
       0x1F},
      {"fills list with only hidden paints",
       [&] {
         CanvasElement e = rect();
         tessary_core::Paint p;
         p.visible = false;
         e.set_fills(std::vector<tessary_core::Paint>{p});
         return e;
       },
       0x14},
      {"fills list with a paint of unset visibility shows, whatever fillColor says",
       [&] {
         CanvasElement e = rect();
         e.set_fillColor(tessary_core::RGBA{0, 0, 0, 0});
         e.set_fills(std::vector<tessary_core::Paint>{tessary_core::Paint{}});
         return e;
       },
       0x10},
      {"shape with text", [&] { CanvasElement e = rect(); e.set_text(std::string("hi")); return e; },
       0x200},
      {"boolean result and source",
       [&] {
         CanvasElement e = rect();
         e.set_booleanOp(std::string("union"));
         e.set_booleanOf(tessary_core::JSONValue(true));
         return e;
       },
       0x10 | 0x40 | 0x80},
      {"picture keeps its aspect", [] { return element("i", Kind::image, 0, 0, 5, 5); }, 0x110},
      {"aspect unlocked by the user", [] {
         CanvasElement e = element("i", Kind::image, 0, 0, 5, 5);
         e.set_aspectLocked(false);
         return e;
       }, 0x10},
      {"absolute child", [&] {
         CanvasElement e = rect();
         e.set_core(std::string(R"({"layoutChild":{"absolute":true}})"));
         return e;
       }, 0x410},
      {"empty link", [&] { CanvasElement e = rect(); e.set_link(std::string()); return e; }, 0x10},
      {"link", [&] { CanvasElement e = rect(); e.set_link(std::string("https://a")); return e; },
       0x810},
      {"text with a linked run", [] {
         CanvasElement e = element("t", Kind::text, 0, 0, 5, 5);
         e.set_text(std::string("ab"));
         tessary_core::TextRun run;
         run.end = 1;
         run.style.link = "https://a";
         e.set_textRuns(std::vector<tessary_core::TextRun>{run});
         return e;
       }, 0x1000},
      {"elbow arrow", [] {
         CanvasElement e = element("a", Kind::arrow, 0, 0, 5, 5);
         e.set_route(CanvasElement::Route::elbow);
         return e;
       }, 0x2010},
      {"round line", [] {
         CanvasElement e = element("l", Kind::line, 0, 0, 5, 5);
         e.set_route(CanvasElement::Route::round);
         return e;
       }, 0x4010},
      {"a rectangle's route means nothing", [&] {
         CanvasElement e = rect();
         e.set_route(CanvasElement::Route::elbow);
         return e;
       }, 0x10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(item_of(c.make()).flags, c.flags);
  }
}

TEST(ItemFeed, RecordCarriesBoxKindRadiiAndAutoLayout) {
  CanvasElement f = element("F", Kind::frame, 1, 2, 300, 200);
  f.set_angle(0.25), f.set_strokeWidth(3);
  f.set_core(std::string(
      R"({"frame":{"auto_layout":{"direction":"Vertical","wrap":true,"item_spacing":12,"padding":[8,16]}}})"));
  CeAppItem it = item_of(f);
  EXPECT_EQ(it.x, 1);
  EXPECT_EQ(it.y, 2);
  EXPECT_EQ(it.w, 300);
  EXPECT_EQ(it.h, 200);
  EXPECT_EQ(it.angle, 0.25);
  EXPECT_EQ(it.stroke_w, 3);
  EXPECT_EQ(it.kind, 11u);
  EXPECT_EQ(it.flags & 0x20, 0x20u);
  EXPECT_EQ(it.al_dir, 2u);
  EXPECT_EQ(it.al_wrap, 1u);
  EXPECT_EQ(it.al_gap, 12);
  EXPECT_EQ(std::vector<double>(it.padding, it.padding + 4), (std::vector<double>{8, 16, 0, 0}));
  EXPECT_EQ(it.pad, 0u);
  EXPECT_EQ(it.pad2, 0u);

  // Auto layout counts only on a frame.
  CanvasElement r = element("r", Kind::rectangle, 0, 0, 5, 5);
  r.set_core(f.core());
  EXPECT_EQ(item_of(r).al_dir, 0u);
  EXPECT_EQ(item_of(r).flags & 0x20, 0u);

  CanvasElement radii = element("c", Kind::rectangle, 0, 0, 50, 50);
  radii.set_cornerRadii(std::vector<double>{4, 8});
  CeAppItem a = item_of(radii);
  EXPECT_EQ(std::vector<double>(a.radii, a.radii + 4), (std::vector<double>{4, 8, 0, 0}));
  radii.set_cornerRadii(std::nullopt);
  radii.set_cornerRadius(6);
  CeAppItem b = item_of(radii);
  EXPECT_EQ(std::vector<double>(b.radii, b.radii + 4), (std::vector<double>{6, 6, 6, 6}));
}

TEST(ItemFeed, BatchTextPointsAndGuidesFollowRecordOrder) {
  CanvasElement grouped = element("e1", Kind::rectangle, 0, 0, 5, 5);
  grouped.set_frameId(std::string("F"));
  grouped.set_groupIds(std::vector<std::string>{"g1", "g2"});
  CanvasElement arrow = element("a1", Kind::arrow, 0, 0, 5, 5);
  arrow.set_startBinding(std::string("e1"));
  arrow.set_points(std::vector<tessary_core::Point>{{0, 0}, {30, 40}});
  CanvasElement frame = element("F", Kind::frame, 0, 0, 100, 100);
  frame.set_core(std::string(R"({"frame":{"grids":[)"
                             R"({"Columns":{"count":12,"gutter":16,"offset":40,"section_size":80,)"
                             R"("alignment":"Center","color":{"r":1,"g":0,"b":0,"a":0.2},"visible":false}},)"
                             R"({"Rows":{"count":3,"offset":1,"color":[0,0,0,1]}},)"
                             R"({"Grid":{"size":8,"color":[0,0,1,1]}}]}})"));
  std::vector<CanvasElement> els{frame, grouped, arrow};
  std::vector<size_t> rows{1, 2, 0};
  ItemBatch b = Feeder::item_batch(els, rows);
  ASSERT_EQ(b.items.size(), 3u);
  EXPECT_EQ(b.text, "e1\tF\t\t\tg1\tg2\na1\t\te1\t\nF\t\t\t\n");
  EXPECT_EQ(b.items[1].npoints, 2u);
  EXPECT_EQ(b.points, (std::vector<double>{0, 0, 30, 40}));
  // The rows guide lacks its gutter and is skipped; the index reads size, gutter, offset.
  EXPECT_EQ(b.items[2].nguides, 2u);
  EXPECT_EQ(b.guides, (std::vector<double>{1, 12, 80, 16, 40, 2, 1, 0, 0, 51 / 255.0, 0,  //
                                           0, 0, 8, 0, 0, 0, 0, 0, 1, 1, 1}));
}

TEST(ItemFeed, UpdatesSendBoxesWhenNothingElseTheIndexReadsChanged) {
  std::vector<CanvasElement> before{element("a", Kind::rectangle, 0, 0, 5, 5),
                                    element("b", Kind::ellipse, 10, 0, 5, 5),
                                    element("c", Kind::image, 20, 0, 5, 5)};
  std::vector<CanvasElement> after = before;
  for (CanvasElement& e : after) e.set_x(e.x() + 100), e.set_angle(0.5);
  after[1].set_strokeWidth(7);
  after[2].set_opacity(0.5);
  std::vector<size_t> all{0, 1, 2};
  ItemPlan plan = Feeder::item_plan(after, all, &before);
  EXPECT_TRUE(plan.full.empty());
  EXPECT_EQ(plan.box_rows, (std::vector<uint32_t>{0, 1, 2}));
  ASSERT_EQ(plan.boxes.size(), 18u);
  EXPECT_EQ(std::vector<double>(plan.boxes.begin() + 6, plan.boxes.begin() + 12),
            (std::vector<double>{110, 0, 5, 5, 0.5, 7}));

  std::vector<CanvasElement> shorter(before.begin(), before.end() - 1);
  EXPECT_EQ(Feeder::item_plan(after, all, &shorter).full, all);
  EXPECT_EQ(Feeder::item_plan(after, all, nullptr).full, all);

  struct Case {
    const char* name;
    std::function<void(CanvasElement&)> change;
  };
  std::vector<Case> full{
      {"locked", [](CanvasElement& e) { e.set_locked(true); }},
      {"fill turns clear", [](CanvasElement& e) { e.set_fillColor(tessary_core::RGBA{0, 0, 0, 0}); }},
      {"text appears", [](CanvasElement& e) { e.set_text(std::string("x")); }},
      {"core", [](CanvasElement& e) { e.set_core(std::string("{}")); }},
      {"frame", [](CanvasElement& e) { e.set_frameId(std::string("F")); }},
      {"groups", [](CanvasElement& e) { e.set_groupIds(std::vector<std::string>{"g"}); }},
      {"points", [](CanvasElement& e) { e.set_points(std::vector<tessary_core::Point>{{1, 1}}); }},
      {"end binding", [](CanvasElement& e) { e.set_endBinding(std::string("b")); }},
      {"link", [](CanvasElement& e) { e.set_link(std::string("l")); }},
      {"corner radius", [](CanvasElement& e) { e.set_cornerRadius(3); }},
      {"corner radii", [](CanvasElement& e) { e.set_cornerRadii(std::vector<double>{1, 1, 1, 1}); }},
      {"aspect set false (unset differs)", [](CanvasElement& e) { e.set_aspectLocked(false); }},
      {"boolean source", [](CanvasElement& e) { e.set_booleanOf(tessary_core::JSONValue(1.0)); }},
      {"id", [](CanvasElement& e) { e.edit().id = "z"; }},
  };
  for (const Case& c : full) {
    SCOPED_TRACE(c.name);
    CanvasElement e = before[0];
    c.change(e);
    EXPECT_FALSE(Feeder::index_box_only(e, before[0]));
  }
  CanvasElement recoloured = before[0];
  recoloured.set_fillColor(tessary_core::RGBA{1, 2, 3, 90});
  recoloured.set_name(std::string("renamed"));
  EXPECT_TRUE(Feeder::index_box_only(recoloured, before[0]));
}

}  // namespace
}  // namespace item_feed_test
}  // namespace tessary::engine
