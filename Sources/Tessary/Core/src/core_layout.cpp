#include "tessary_core/core_layout.hpp"

#include <algorithm>
#include <array>

#include "json_util.hpp"

namespace tessary_core {

namespace {

using detail::Json;

constexpr std::array<std::string_view, 3> kDirections = {"Horizontal", "Vertical", "Grid"};
constexpr std::array<std::string_view, 7> kAligns = {"Start",       "Center",      "End",
                                                     "SpaceBetween", "SpaceAround", "SpaceEvenly",
                                                     "Baseline"};
constexpr std::array<std::string_view, 3> kSizings = {"Fixed", "Hug", "Fill"};
constexpr std::array<std::string_view, 4> kGuideAligns = {"Stretch", "Min", "Center", "Max"};
constexpr std::array<std::string_view, 5> kConstraints = {"Min", "Max", "Center", "Stretch",
                                                          "Scale"};

using detail::named;

// The parsed core text when it is an object; none otherwise (a parse failure is swallowed).
std::optional<Json> coreObject(const std::optional<std::string>& core) {
  if (!core) return std::nullopt;
  quadrel_doc::Result<Json> v = detail::json_io::parse(*core);
  if (!v || !v->is_object()) return std::nullopt;
  return std::move(*v);
}

const Json* objectAt(const Json& o, std::string_view key) {
  auto it = o.find(key);
  return it != o.end() && it->is_object() ? &*it : nullptr;
}

std::optional<double> numberAt(const Json& o, std::string_view key) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

bool boolAt(const Json& o, std::string_view key) {
  auto it = o.find(key);
  return it != o.end() && it->is_boolean() && it->get<bool>();
}

std::optional<std::string_view> textAt(const Json& o, std::string_view key) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_string()) return std::nullopt;
  return std::string_view(it->get_ref<const std::string&>());
}

template <class E, std::size_t N>
E enumAt(const Json& o, std::string_view key, const std::array<std::string_view, N>& names, E def) {
  const std::optional<std::string_view> t = textAt(o, key);
  return t ? named<E>(*t, names).value_or(def) : def;
}

}  // namespace

std::string_view nameOf(CoreAutoLayout::Direction v) { return kDirections[static_cast<std::size_t>(v)]; }
std::string_view nameOf(CoreAutoLayout::Align v) { return kAligns[static_cast<std::size_t>(v)]; }
std::string_view nameOf(CoreAutoLayout::Sizing v) { return kSizings[static_cast<std::size_t>(v)]; }
std::string_view nameOf(CoreLayoutChild::Constraint v) {
  return kConstraints[static_cast<std::size_t>(v)];
}
std::optional<CoreAutoLayout::Direction> directionNamed(std::string_view s) {
  return named<CoreAutoLayout::Direction>(s, kDirections);
}
std::optional<CoreAutoLayout::Align> alignNamed(std::string_view s) {
  return named<CoreAutoLayout::Align>(s, kAligns);
}
std::optional<CoreAutoLayout::Sizing> sizingNamed(std::string_view s) {
  return named<CoreAutoLayout::Sizing>(s, kSizings);
}
std::optional<CoreLayoutChild::Constraint> constraintNamed(std::string_view s) {
  return named<CoreLayoutChild::Constraint>(s, kConstraints);
}

std::optional<CoreAutoLayout> CoreAutoLayout::from(const std::optional<std::string>& core) {
  const std::optional<Json> root = coreObject(core);
  if (!root) return std::nullopt;
  const Json* frame = objectAt(*root, "frame");
  const Json* al = frame ? objectAt(*frame, "auto_layout") : nullptr;
  if (!al) return std::nullopt;
  CoreAutoLayout l;
  l.direction = enumAt(*al, "direction", kDirections, Direction::horizontal);
  l.wrap = boolAt(*al, "wrap");
  l.gap = numberAt(*al, "item_spacing").value_or(0);
  l.counterGap = numberAt(*al, "counter_spacing").value_or(0);
  if (auto p = al->find("padding"); p != al->end() && p->is_array() &&
                                    std::all_of(p->begin(), p->end(), [](const Json& n) { return n.is_number(); })) {
    l.padding.clear();
    for (const Json& n : *p) l.padding.push_back(n.get<double>());
  }
  l.primaryAlign = enumAt(*al, "primary_align", kAligns, Align::start);
  l.counterAlign = enumAt(*al, "counter_align", kAligns, Align::start);
  l.spreadTracks = textAt(*al, "counter_align_content") == "SpaceBetween";
  l.primarySizing = enumAt(*al, "primary_sizing", kSizings, Sizing::hug);
  l.counterSizing = enumAt(*al, "counter_sizing", kSizings, Sizing::hug);
  l.strokeIncluded = boolAt(*al, "stroke_included");
  l.firstOnTop = boolAt(*al, "reverse_z");
  if (const std::optional<double> c = numberAt(*al, "grid_columns")) {
    l.columns = *c >= 9.2e18 ? INT64_MAX : *c <= -9.2e18 ? INT64_MIN : static_cast<std::int64_t>(*c);
  }
  // Only the top-level "masonry" counts, and only for a grid.
  if (l.direction == Direction::grid) {
    const bool natural = textAt(*root, "masonry") == "natural";
    l.masonry = boolAt(*root, "masonry") || natural;
    l.keepsSizes = natural;
  }
  return l;
}

CoreLayoutChild CoreLayoutChild::from(const std::optional<std::string>& core) {
  CoreLayoutChild c;
  const std::optional<Json> root = coreObject(core);
  if (!root) return c;
  if (const Json* lc = objectAt(*root, "layoutChild")) {
    // Only "Hug" and "Fill" change a child's sizing; anything else is fixed.
    const auto sizing = [&](std::string_view key) {
      const std::optional<std::string_view> t = textAt(*lc, key);
      return t == "Hug" ? Sizing::hug : t == "Fill" ? Sizing::fill : Sizing::fixed;
    };
    c.horizontal = sizing("horizontal");
    c.vertical = sizing("vertical");
    c.minW = numberAt(*lc, "min_w");
    c.maxW = numberAt(*lc, "max_w");
    c.minH = numberAt(*lc, "min_h");
    c.maxH = numberAt(*lc, "max_h");
    c.absolute = boolAt(*lc, "absolute");
  }
  if (const Json* cons = objectAt(*root, "constraints")) {
    c.constraintH = enumAt(*cons, "horizontal", kConstraints, Constraint::min);
    c.constraintV = enumAt(*cons, "vertical", kConstraints, Constraint::min);
  }
  return c;
}

namespace {

// A colour of the document model: {"r", "g", "b", "a"} or [r, g, b, a], components 0 to 1.
std::optional<RGBA> guideColor(const Json& c) {
  std::array<double, 4> v{};
  if (c.is_array() && c.size() == 4) {
    for (std::size_t i = 0; i < 4; ++i) {
      if (!c[i].is_number()) return std::nullopt;
      v[i] = c[i].get<double>();
    }
  } else if (c.is_object()) {
    const std::array<std::string_view, 4> keys = {"r", "g", "b", "a"};
    for (std::size_t i = 0; i < 4; ++i) {
      const std::optional<double> n = numberAt(c, keys[i]);
      if (!n) return std::nullopt;
      v[i] = *n;
    }
  } else {
    return std::nullopt;
  }
  auto byte = [](double d) {
    return static_cast<std::uint8_t>(std::clamp(d, 0.0, 1.0) * 255 + 0.5);
  };
  return RGBA{byte(v[0]), byte(v[1]), byte(v[2]), byte(v[3])};
}

}  // namespace

std::vector<CoreLayoutGuide> CoreLayoutGuide::list(const std::optional<std::string>& core) {
  std::vector<CoreLayoutGuide> out;
  const std::optional<Json> root = coreObject(core);
  const Json* frame = root ? objectAt(*root, "frame") : nullptr;
  auto grids = frame ? frame->find("grids") : Json::const_iterator();
  if (!frame || grids == frame->end() || !grids->is_array()) return out;
  for (const Json& entry : *grids) {
    if (!entry.is_object() || entry.size() != 1) continue;
    const std::string& variant = entry.begin().key();
    const Json& v = entry.begin().value();
    if (!v.is_object()) continue;
    CoreLayoutGuide g;
    const Json* color = v.contains("color") ? &v["color"] : nullptr;
    std::optional<RGBA> rgba = color ? guideColor(*color) : std::nullopt;
    if (!rgba) continue;
    g.color = *rgba;
    auto visible = v.find("visible");
    g.visible = visible == v.end() || !visible->is_boolean() || visible->get<bool>();
    if (variant == "Grid") {
      const std::optional<double> size = numberAt(v, "size");
      if (!size) continue;
      g.size = *size;
    } else if (variant == "Columns" || variant == "Rows") {
      g.kind = variant == "Columns" ? Kind::columns : Kind::rows;
      auto count = v.find("count");
      const std::optional<double> gutter = numberAt(v, "gutter"), offset = numberAt(v, "offset");
      if (count == v.end() || !count->is_number_unsigned() || !gutter || !offset) continue;
      g.count = static_cast<std::int64_t>(count->get<std::uint64_t>());
      g.gutter = *gutter;
      g.offset = *offset;
      g.size = numberAt(v, "section_size").value_or(0);
      g.alignment = enumAt(v, "alignment", kGuideAligns, Align::stretch);
    } else {
      continue;
    }
    out.push_back(g);
  }
  return out;
}

}  // namespace tessary_core
