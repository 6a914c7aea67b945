#include "zefra_core/colour.hpp"

#include <cmath>
#include <cstddef>
#include <limits>

#include "quadrel_doc/unicode_space.hpp"

namespace zefra_core::colour {

namespace {

struct Named {
  const char* name;
  std::uint32_t value;
};

// Table order breaks ties between equally near names.
constexpr Named kNames[] = {
    {"Alice blue", 0xF0F8FF}, {"Antique white", 0xFAEBD7}, {"Aqua", 0x00FFFF},
    {"Aquamarine", 0x7FFFD4}, {"Azure", 0xF0FFFF}, {"Beige", 0xF5F5DC}, {"Bisque", 0xFFE4C4},
    {"Black", 0x000000}, {"Blanched almond", 0xFFEBCD}, {"Blue", 0x0000FF},
    {"Blue violet", 0x8A2BE2}, {"Brown", 0xA52A2A}, {"Burlywood", 0xDEB887},
    {"Cadet blue", 0x5F9EA0}, {"Chartreuse", 0x7FFF00}, {"Chocolate", 0xD2691E},
    {"Coral", 0xFF7F50}, {"Cornflower blue", 0x6495ED}, {"Cornsilk", 0xFFF8DC},
    {"Crimson", 0xDC143C}, {"Dark blue", 0x00008B}, {"Dark cyan", 0x008B8B},
    {"Dark goldenrod", 0xB8860B}, {"Dark grey", 0xA9A9A9}, {"Dark green", 0x006400},
    {"Dark khaki", 0xBDB76B}, {"Dark magenta", 0x8B008B}, {"Dark olive green", 0x556B2F},
    {"Dark orange", 0xFF8C00}, {"Dark orchid", 0x9932CC}, {"Dark red", 0x8B0000},
    {"Dark salmon", 0xE9967A}, {"Dark sea green", 0x8FBC8F}, {"Dark slate blue", 0x483D8B},
    {"Dark slate grey", 0x2F4F4F}, {"Dark turquoise", 0x00CED1}, {"Dark violet", 0x9400D3},
    {"Deep pink", 0xFF1493}, {"Deep sky blue", 0x00BFFF}, {"Dim grey", 0x696969},
    {"Dodger blue", 0x1E90FF}, {"Firebrick", 0xB22222}, {"Floral white", 0xFFFAF0},
    {"Forest green", 0x228B22}, {"Gainsboro", 0xDCDCDC}, {"Ghost white", 0xF8F8FF},
    {"Gold", 0xFFD700}, {"Goldenrod", 0xDAA520}, {"Grey", 0x808080}, {"Green", 0x008000},
    {"Green yellow", 0xADFF2F}, {"Honeydew", 0xF0FFF0}, {"Hot pink", 0xFF69B4},
    {"Indian red", 0xCD5C5C}, {"Indigo", 0x4B0082}, {"Ivory", 0xFFFFF0}, {"Khaki", 0xF0E68C},
    {"Lavender", 0xE6E6FA}, {"Lavender blush", 0xFFF0F5}, {"Lawn green", 0x7CFC00},
    {"Lemon chiffon", 0xFFFACD}, {"Light blue", 0xADD8E6}, {"Light coral", 0xF08080},
    {"Light cyan", 0xE0FFFF}, {"Light goldenrod", 0xFAFAD2}, {"Light grey", 0xD3D3D3},
    {"Light green", 0x90EE90}, {"Light pink", 0xFFB6C1}, {"Light salmon", 0xFFA07A},
    {"Light sea green", 0x20B2AA}, {"Light sky blue", 0x87CEFA}, {"Light slate grey", 0x778899},
    {"Light steel blue", 0xB0C4DE}, {"Light yellow", 0xFFFFE0}, {"Lime", 0x00FF00},
    {"Lime green", 0x32CD32}, {"Linen", 0xFAF0E6}, {"Magenta", 0xFF00FF}, {"Maroon", 0x800000},
    {"Medium aquamarine", 0x66CDAA}, {"Medium blue", 0x0000CD}, {"Medium orchid", 0xBA55D3},
    {"Medium purple", 0x9370DB}, {"Medium sea green", 0x3CB371}, {"Medium slate blue", 0x7B68EE},
    {"Medium spring green", 0x00FA9A}, {"Medium turquoise", 0x48D1CC},
    {"Medium violet red", 0xC71585}, {"Midnight blue", 0x191970}, {"Mint cream", 0xF5FFFA},
    {"Misty rose", 0xFFE4E1}, {"Moccasin", 0xFFE4B5}, {"Navajo white", 0xFFDEAD},
    {"Navy", 0x000080}, {"Old lace", 0xFDF5E6}, {"Olive", 0x808000}, {"Olive drab", 0x6B8E23},
    {"Orange", 0xFFA500}, {"Orange red", 0xFF4500}, {"Orchid", 0xDA70D6},
    {"Pale goldenrod", 0xEEE8AA}, {"Pale green", 0x98FB98}, {"Pale turquoise", 0xAFEEEE},
    {"Pale violet red", 0xDB7093}, {"Papaya whip", 0xFFEFD5}, {"Peach puff", 0xFFDAB9},
    {"Peru", 0xCD853F}, {"Pink", 0xFFC0CB}, {"Plum", 0xDDA0DD}, {"Powder blue", 0xB0E0E6},
    {"Purple", 0x800080}, {"Rebecca purple", 0x663399}, {"Red", 0xFF0000},
    {"Rosy brown", 0xBC8F8F}, {"Royal blue", 0x4169E1}, {"Saddle brown", 0x8B4513},
    {"Salmon", 0xFA8072}, {"Sandy brown", 0xF4A460}, {"Sea green", 0x2E8B57},
    {"Seashell", 0xFFF5EE}, {"Sienna", 0xA0522D}, {"Silver", 0xC0C0C0}, {"Sky blue", 0x87CEEB},
    {"Slate blue", 0x6A5ACD}, {"Slate grey", 0x708090}, {"Snow", 0xFFFAFA},
    {"Spring green", 0x00FF7F}, {"Steel blue", 0x4682B4}, {"Tan", 0xD2B48C}, {"Teal", 0x008080},
    {"Thistle", 0xD8BFD8}, {"Tomato", 0xFF6347}, {"Turquoise", 0x40E0D0}, {"Violet", 0xEE82EE},
    {"Wheat", 0xF5DEB3}, {"White", 0xFFFFFF}, {"White smoke", 0xF5F5F5}, {"Yellow", 0xFFFF00},
    {"Yellow green", 0x9ACD32}, {"Palatinate blue", 0x273BE2}, {"Bittersweet", 0xFE6F5E},
    {"Tea rose", 0xF4C2C2}, {"Terracotta", 0xE2725B}, {"Mustard", 0xFFDB58},
    {"Burgundy", 0x800020}, {"Mauve", 0xE0B0FF}, {"Ochre", 0xCC7722}, {"Rust", 0xB7410E},
    {"Sand", 0xC2B280}, {"Charcoal", 0x36454F}, {"Cream", 0xFFFDD0}, {"Blush", 0xDE5D83},
    {"Mint", 0x3EB489}, {"Cobalt", 0x0047AB}, {"Cerulean", 0x007BA7}, {"Periwinkle", 0xCCCCFF},
    {"Lilac", 0xC8A2C8}, {"Eggplant", 0x614051}, {"Moss", 0x8A9A5B}, {"Emerald", 0x50C878},
    {"Jade", 0x00A86B}, {"Saffron", 0xF4C430}, {"Amber", 0xFFBF00}, {"Apricot", 0xFBCEB1},
    {"Peach", 0xFFE5B4}, {"Brick", 0xCB4154}, {"Taupe", 0x483C32}, {"Sage", 0xBCB88A},
    {"Champagne", 0xF7E7CE}, {"Ecru", 0xC2B280}, {"Bone", 0xE3DAC9}, {"Oatmeal", 0xE0D6C3},
    {"Stone", 0x928E85}, {"Graphite", 0x383838}, {"Ink", 0x1B1B2F}, {"Espresso", 0x4E312D},
    {"Mocha", 0x967969}, {"Cocoa", 0x875F42}, {"Caramel", 0xAF6F09}, {"Cinnamon", 0xD2691E},
    {"Copper", 0xB87333}, {"Bronze", 0xCD7F32}, {"Brass", 0xB5A642}, {"Gunmetal", 0x2A3439},
    {"Pewter", 0x899499}, {"Slate", 0x6D8196}, {"Denim", 0x1560BD}, {"Ultramarine", 0x3F00FF},
    {"Sapphire", 0x0F52BA}, {"Petrol", 0x005F6A}, {"Forest", 0x0B6623}, {"Pine", 0x01796F},
    {"Olive green", 0x708238}, {"Pistachio", 0x93C572}, {"Celadon", 0xACE1AF},
    {"Seafoam", 0x9FE2BF}, {"Aqua mist", 0xA3D9D1}, {"Ice blue", 0xD6ECEF},
    {"Baby blue", 0x89CFF0}, {"Dusty rose", 0xDCAE96}, {"Rose", 0xFF007F},
    {"Raspberry", 0xE30B5C}, {"Cherry", 0xD2042D}, {"Scarlet", 0xFF2400}, {"Vermilion", 0xE34234},
    {"Tangerine", 0xF28500}, {"Pumpkin", 0xFF7518}, {"Marigold", 0xEAA221}, {"Butter", 0xFFF1A1},
    {"Lemon", 0xFFF44F}, {"Canary", 0xFFEF00}, {"Lime zest", 0xC7EA46}, {"Fuchsia", 0xC154C1},
    {"Magenta haze", 0x9F4576}, {"Amethyst", 0x9966CC}, {"Grape", 0x6F2DA8}, {"Wine", 0x722F37},
    {"Oxblood", 0x4A0000}, {"Clay", 0xB66A50}, {"Adobe", 0xBD6C48}, {"Desert sand", 0xEDC9AF},
    {"Nude", 0xE3BC9A}, {"Almond", 0xEFDECD}, {"Pearl", 0xEAE0C8}, {"Porcelain", 0xF0EEE9},
    {"Fog", 0xD7D0C8}, {"Ash", 0xB2BEB5}, {"Smoke", 0x738276}, {"Mushroom", 0xBDACA3},
    {"Khaki green", 0x8A865D}, {"Army green", 0x4B5320}, {"Hunter green", 0x355E3B},
    {"Bottle green", 0x006A4E}, {"Teal blue", 0x367588}, {"Prussian blue", 0x003153},
    {"Oxford blue", 0x002147}, {"Steel", 0x71797E}, {"Powder pink", 0xFFB2D0},
    {"Candy pink", 0xE4717A}, {"Flamingo", 0xFC8EAC}, {"Watermelon", 0xFC6C85},
    {"Sunflower", 0xFFDA03}, {"Honey", 0xEBA937}, {"Toffee", 0x755139}, {"Walnut", 0x5C4033},
    {"Umber", 0x635147}, {"Sepia", 0x704214}, {"Off white", 0xF5F3EE}, {"Paper", 0xF4F1EA},
};

float linear(std::uint8_t byte) {
  const float v = static_cast<float>(byte) / 255.0f;
  return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

float signed_cbrt(float v) {
  constexpr float kThird = 1.0f / 3.0f;
  return v >= 0 ? std::pow(v, kThird) : -std::pow(-v, kThird);
}

double distance(const Lab& p, const Lab& q) {
  const double dl = p[0] - q[0];
  const double da = p[1] - q[1];
  const double db = p[2] - q[2];
  return std::sqrt(dl * dl + da * da + db * db);
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Lab oklab_of_rgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  // The published Oklab matrices, in single precision.
  const float r = linear(red);
  const float g = linear(green);
  const float b = linear(blue);
  const float l = signed_cbrt(0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b);
  const float m = signed_cbrt(0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b);
  const float s = signed_cbrt(0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b);
  return {static_cast<double>(0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s),
          static_cast<double>(1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s),
          static_cast<double>(0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s)};
}

std::string hex(const Rgb& rgb) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out = "#";
  for (const std::uint8_t c : rgb) {
    out += kDigits[c >> 4];
    out += kDigits[c & 0xF];
  }
  return out;
}

std::optional<Rgb> parse_hex(std::string_view text) {
  text = quadrel_doc::trim_unicode_space(text);
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.size() < 6) return std::nullopt;
  std::string_view digits = text.substr(0, 6);
  // An unsigned parse takes one leading "+".
  if (digits.front() == '+') digits.remove_prefix(1);
  std::uint32_t v = 0;
  for (const char c : digits) {
    const int d = hex_digit(c);
    if (d < 0) return std::nullopt;
    v = v * 16 + static_cast<std::uint32_t>(d);
  }
  return Rgb{static_cast<std::uint8_t>((v >> 16) & 255), static_cast<std::uint8_t>((v >> 8) & 255),
             static_cast<std::uint8_t>(v & 255)};
}

double luminance(const Rgb& rgb) {
  return 0.2126 * static_cast<double>(linear(rgb[0])) +
         0.7152 * static_cast<double>(linear(rgb[1])) +
         0.0722 * static_cast<double>(linear(rgb[2]));
}

std::string name_of(const Rgb& rgb, const std::vector<std::string>& taken) {
  const Lab at = oklab_of_rgb(rgb[0], rgb[1], rgb[2]);
  const auto is_taken = [&](const char* name) {
    for (const std::string& t : taken) {
      if (t == name) return true;
    }
    return false;
  };
  // The first strictly nearer entry wins, so equal distances keep table order.
  const Named* nearest = nullptr;
  double nearest_d = std::numeric_limits<double>::infinity();
  const Named* free = nullptr;
  double free_d = std::numeric_limits<double>::infinity();
  for (const Named& n : kNames) {
    const double d =
        distance(at, oklab_of_rgb(static_cast<std::uint8_t>((n.value >> 16) & 255),
                                  static_cast<std::uint8_t>((n.value >> 8) & 255),
                                  static_cast<std::uint8_t>(n.value & 255)));
    if (!nearest || d < nearest_d) {
      nearest = &n;
      nearest_d = d;
    }
    if ((!free || d < free_d) && !is_taken(n.name)) {
      free = &n;
      free_d = d;
    }
  }
  return (free ? free : nearest)->name;
}

}  // namespace zefra_core::colour
