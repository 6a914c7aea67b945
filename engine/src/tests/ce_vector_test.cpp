// A vector element's outlines through the C interface: the variable-width stroke outline comes
// with the SVG answer only for an element with width points and a centre line, and its width
// follows the stroke's width, alignment and cap.
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "zefra_core/vector.hpp"
#include "zefra_engine/ce.h"

namespace ce_vector_test {
namespace {

using Json = nlohmann::json;

// An open line from (0, 0) to (100, 0) as a stored vector element.
Json line_element() {
  zefra_core::vector::VectorNetwork n;
  n.add_vertex(0, 0);
  n.add_vertex(100, 0);
  (void)n.connect(0, 1);
  Json e{{"kind", "vector"}, {"width", 100}, {"height", 1}, {"strokeWidth", 4}};
  zefra_core::vector::put(e, n);
  return e;
}

Json svg_of(const Json& element) {
  char* text = ce_vector_svg(element.dump().c_str());
  if (!text) return nullptr;
  Json out = Json::parse(text);
  ce_core_string_free(text);
  return out;
}

// The vertical extent of the outline's points: its whole width at the thickest place.
double outline_height(const std::string& path) {
  double lo = 1e9, hi = -1e9;
  bool y_next = false;
  std::string number;
  const auto flush = [&] {
    if (number.empty()) return;
    const double v = std::stod(number);
    if (y_next) {
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    y_next = !y_next;
    number.clear();
  };
  for (const char c : path) {
    if ((c >= '0' && c <= '9') || c == '.' || c == 'e' || (c == '-' && number.empty())) {
      number += c;
    } else {
      flush();
      if (c == 'M' || c == 'L' || c == 'Q' || c == 'C' || c == 'Z') y_next = false;
    }
  }
  flush();
  return hi - lo;
}

TEST(CeVectorSvg, WidthOutlineFollowsTheStrokesWidthAndAlignment) {
  Json plain = line_element();
  const Json without = svg_of(plain);
  ASSERT_TRUE(without.is_object());
  EXPECT_FALSE(without.contains("widthOutline"));

  Json e = line_element();
  e["widthPoints"] = Json::parse("[[0, 1], [1, 1]]");
  struct Case {
    const char* align;  // nullptr: absent
    double height;
  };
  for (const Case c : {Case{nullptr, 8}, Case{"inside", 8}, Case{"center", 4}}) {
    SCOPED_TRACE(c.align ? c.align : "absent");
    Json element = e;
    if (c.align) element["strokeAlign"] = c.align;
    const Json answer = svg_of(element);
    ASSERT_TRUE(answer.is_object());
    ASSERT_TRUE(answer.contains("widthOutline"));
    const std::string path = answer["widthOutline"].get<std::string>();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), 'M');
    EXPECT_NEAR(outline_height(path), c.height, 1e-3);
  }
  // Without a stroke width the base width is 1.
  e.erase("strokeWidth");
  e["strokeAlign"] = "center";
  EXPECT_NEAR(outline_height(svg_of(e)["widthOutline"].get<std::string>()), 1, 1e-3);
}

}  // namespace
}  // namespace ce_vector_test
