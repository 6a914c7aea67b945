#include "tessary_core/color_grade.hpp"

#include <array>
#include <cctype>
#include <map>
#include <mutex>
#include <unordered_map>

#include "records_io.hpp"

namespace tessary_core {

namespace {

using detail::Json;
using detail::TextWriter;

using Adjustment = std::optional<double> ColorGrade::*;
constexpr std::array<std::pair<const char*, Adjustment>, 9> kAdjustments = {{
    {"exposure", &ColorGrade::exposure},
    {"contrast", &ColorGrade::contrast},
    {"highlights", &ColorGrade::highlights},
    {"shadows", &ColorGrade::shadows},
    {"temperature", &ColorGrade::temperature},
    {"tint", &ColorGrade::tint},
    {"hue", &ColorGrade::hue},
    {"saturation", &ColorGrade::saturation},
    {"vibrance", &ColorGrade::vibrance},
}};

bool anyBandValue(const std::optional<std::vector<std::vector<double>>>& bands) {
  if (!bands) return false;
  for (const auto& b : *bands) {
    for (double d : b) {
      if (d != 0) return true;
    }
  }
  return false;
}

ColorGrade readGrade(const Json& v) {
  detail::expectObject(v, "a colour grade");
  ColorGrade g;
  for (const auto& [key, field] : kAdjustments) detail::opt(v, key, g.*field, detail::num);
  detail::opt(v, "bands", g.bands, [](const Json& b) { return detail::list(b, detail::numbers); });
  detail::opt(v, "mode", g.mode, [](const Json& m) { return detail::str(m); });
  detail::opt(v, "strength", g.strength, detail::num);
  detail::opt(v, "keepSkin", g.keepSkin, detail::boolean);
  return g;
}

// The cache of ColorGrade::of, emptied when it is full.
struct GradeCache {
  std::mutex lock;
  std::unordered_map<JSONValue, ColorGrade> grades;
};

GradeCache& gradeCache() {
  static GradeCache cache;
  return cache;
}

const JSONValue* member(const std::optional<JSONValue>& v, std::string_view key) {
  return v ? v->find(key) : nullptr;
}

std::optional<std::string> text(const std::optional<JSONValue>& v, std::string_view key) {
  const JSONValue* m = member(v, key);
  if (m && m->string()) return *m->string();
  return std::nullopt;
}

std::int64_t whole(const std::optional<JSONValue>& v, std::string_view key) {
  const JSONValue* m = member(v, key);
  return m && m->number() ? m->integer().value_or(0) : 0;
}

}  // namespace

Result<ColorGrade> readColorGrade(const nlohmann::json& v) {
  try {
    return readGrade(v);
  } catch (const detail::ReadError& e) {
    return Error{e.what()};
  }
}

Result<std::string> colorGradeJson(const ColorGrade& g) {
  return detail::writeText([&](TextWriter& w) {
    const auto number = [&](double d) { detail::number(w, d); };
    w.begin_object();
    for (const auto& [key, field] : kAdjustments) detail::writeIf(w, key, g.*field, number);
    detail::writeIf(w, "bands", g.bands, [&](const std::vector<std::vector<double>>& bands) {
      detail::writeList(w, bands, [](TextWriter& o, const std::vector<double>& b) { detail::writeNumbers(o, b); });
    });
    detail::writeIf(w, "mode", g.mode, [&](const std::string& m) { w.string(m); });
    detail::writeIf(w, "strength", g.strength, number);
    detail::writeIf(w, "keepSkin", g.keepSkin, [&](bool b) { w.boolean(b); });
    w.end_object();
  });
}

ColorGrade ColorGrade::of(const JSONValue& grade) {
  GradeCache& cache = gradeCache();
  {
    std::lock_guard<std::mutex> hold(cache.lock);
    auto it = cache.grades.find(grade);
    if (it != cache.grades.end()) return it->second;
  }
  // Decoded outside the lock: two threads may decode one value, and both store an equal grade.
  Result<ColorGrade> read = readColorGrade(grade.tree());
  ColorGrade g = read ? *read : ColorGrade{};
  std::lock_guard<std::mutex> hold(cache.lock);
  if (cache.grades.size() > 4096) cache.grades.clear();
  cache.grades.insert_or_assign(grade, g);
  return g;
}

std::optional<ColorGrade> ColorGrade::cleaned() const {
  ColorGrade c = *this;
  for (const auto& [key, field] : kAdjustments) {
    if (c.*field == 0.0) (c.*field).reset();
  }
  if (!anyBandValue(c.bands)) c.bands.reset();
  if (c.keepSkin == false) c.keepSkin.reset();
  if (c == ColorGrade{}) return std::nullopt;
  return c;
}

bool ColorGrade::hasAdjustments() const {
  for (const auto& [key, field] : kAdjustments) {
    if ((this->*field).value_or(0) != 0) return true;
  }
  return anyBandValue(bands);
}

std::vector<double> ColorGrade::band(std::size_t index) const {
  if (bands && index < bands->size() && (*bands)[index].size() == 3) return (*bands)[index];
  return {0, 0, 0};
}

void ColorGrade::setBand(std::size_t index, std::size_t value, double amount) {
  std::vector<std::vector<double>> list = bands.value_or(std::vector<std::vector<double>>{});
  if (list.size() < kBands) list.resize(kBands, {0, 0, 0});
  if (index >= list.size() || value > 2) return;
  if (list[index].size() != 3) list[index] = {0, 0, 0};
  list[index][value] = amount;
  bands = std::move(list);
}

std::vector<std::string> ColorGrade::modes(const std::optional<std::string>& current) {
  std::vector<std::string> out = {"balance", "tint", "duotone", "tritone", "original"};
  if (current == "harmonize") out.insert(out.begin(), "harmonize");
  return out;
}

std::string ColorGrade::modeTitle(std::string_view mode) {
  static const std::map<std::string_view, std::string_view> kTitles = {
      {"balance", "Harmonize"}, {"harmonize", "Harmonize (old)"}, {"tint", "Tint"},
      {"duotone", "Duotone"},   {"tritone", "Tritone"},            {"original", "Original"}};
  if (auto it = kTitles.find(mode); it != kTitles.end()) return std::string(it->second);
  std::string out(mode);
  bool start = true;
  for (char& c : out) {
    const auto u = static_cast<unsigned char>(c);
    c = static_cast<char>(start ? std::toupper(u) : std::tolower(u));
    start = std::isspace(u) != 0;
  }
  return out;
}

ColorGrade gradeValue(const CanvasElement& e) {
  return e.grade() ? ColorGrade::of(*e.grade()) : ColorGrade{};
}

bool isMoodboard(const CanvasElement& e) {
  return e.kind() == CanvasElement::Kind::frame && e.moodboard().has_value();
}

std::string moodLayout(const CanvasElement& e) { return text(e.moodboard(), "layout").value_or("grid"); }

std::int64_t moodPaletteIndex(const CanvasElement& e) { return whole(e.moodboard(), "palette"); }

std::vector<MoodPalette> moodPalettes(const CanvasElement& e) {
  std::vector<MoodPalette> out;
  const JSONValue* list = member(e.moodboard(), "palettes");
  if (!list || !list->array()) return out;
  for (const JSONValue& entry : *list->array()) {
    MoodPalette p;
    if (const JSONValue* kind = entry.find("kind"); kind && kind->string()) p.kind = *kind->string();
    if (const JSONValue* colours = entry.find("colours"); colours && colours->array()) {
      for (const JSONValue& c : *colours->array()) {
        if (!c.string()) continue;
        if (std::optional<RGBA> rgba = RGBA::parse(*c.string())) p.colours.push_back(*rgba);
      }
    }
    out.push_back(std::move(p));
  }
  return out;
}

std::optional<std::string> moodSource(const CanvasElement& e) { return text(e.mood(), "of"); }
std::optional<std::string> moodRole(const CanvasElement& e) { return text(e.mood(), "role"); }
std::int64_t moodSlot(const CanvasElement& e) { return whole(e.mood(), "slot"); }

std::vector<RGBA> swatchColours(const std::string& moodboardId, std::span<const CanvasElement> in) {
  std::map<std::int64_t, RGBA> bySlot;
  for (const CanvasElement& e : in) {
    if (e.frameId() != moodboardId || moodRole(e) != "swatch") continue;
    bySlot.emplace(moodSlot(e), e.fillColor());  // the first in the list keeps the slot
  }
  std::vector<RGBA> out;
  for (const auto& [slot, colour] : bySlot) out.push_back(colour);
  return out;
}

}  // namespace tessary_core
