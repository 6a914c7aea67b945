#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zefra_core/colour.hpp"

namespace zefra_core::colour {
namespace colour_test {
namespace {

TEST(ColourHex, WritesTwoUpperCaseDigitsPerChannel) {
  EXPECT_EQ(hex({255, 136, 0}), "#FF8800");
  EXPECT_EQ(hex({0, 0, 0}), "#000000");
}

TEST(ColourHex, ReadsLenientlyAndRefusesWhatIsNoColour) {
  const Rgb orange{255, 136, 0};
  for (const char* text : {"ff8800", "#FF8800", "  ##ff8800  ", "#ff8800cc", "\xC2\xA0#ff8800"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parse_hex(text), orange);
  }
  // An unsigned parse takes one leading "+" and then five digits.
  EXPECT_EQ(parse_hex("+0000ff"), (Rgb{0, 0, 15}));
  for (const char* text : {"#fff", "#ff88zz", "", "#", "#\xC3\xA9" "ffff", "-00001"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parse_hex(text), std::nullopt);
  }
}

TEST(ColourSpaces, OklabAndLuminanceOfTheEnds) {
  const Lab white = oklab_of_rgb(255, 255, 255);
  EXPECT_NEAR(white[0], 1, 1e-6);
  EXPECT_NEAR(white[1], 0, 1e-6);
  EXPECT_NEAR(white[2], 0, 1e-6);
  EXPECT_EQ(oklab_of_rgb(0, 0, 0), (Lab{0, 0, 0}));
  EXPECT_NEAR(luminance({255, 255, 255}), 1, 1e-6);
  EXPECT_EQ(luminance({0, 0, 0}), 0);
  EXPECT_NEAR(luminance({0, 255, 0}), 0.7152, 1e-9);
}

TEST(ColourNames, NearestFreeNameInTableOrder) {
  EXPECT_EQ(name_of({255, 0, 0}, {}), "Red");
  EXPECT_EQ(name_of({255, 0, 0}, {"Red"}), "Scarlet");
  // Two entries share a colour: the earlier one is named first.
  EXPECT_EQ(name_of({0xC2, 0xB2, 0x80}, {}), "Sand");
  EXPECT_EQ(name_of({0xC2, 0xB2, 0x80}, {"Sand"}), "Ecru");
  EXPECT_EQ(name_of({0xD2, 0x69, 0x1E}, {}), "Chocolate");
  EXPECT_EQ(name_of({0xD2, 0x69, 0x1E}, {"Chocolate"}), "Cinnamon");
  // Naming is case-sensitive, and with every name taken the nearest is given anyway.
  EXPECT_EQ(name_of({255, 0, 0}, {"red"}), "Red");
  std::vector<std::string> all;
  for (std::vector<std::string> taken;;) {
    const std::string next = name_of({10, 20, 30}, taken);
    if (!all.empty() && next == all.front()) break;
    all.push_back(next);
    taken.push_back(next);
  }
  EXPECT_EQ(all.size(), 249u);
  EXPECT_EQ(name_of({10, 20, 30}, all), all.front());
}

}  // namespace
}  // namespace colour_test
}  // namespace zefra_core::colour
