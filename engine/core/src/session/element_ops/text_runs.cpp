// Text-run styles and the whole-element text, paragraph and grade edits.
#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "zefra_core/session/element_ops.hpp"
#include "zefra_core/session/text_runs.hpp"
#include "zefra_core/zefra/text.hpp"

namespace zefra_core::session::element_ops {

namespace {

const Json kAutoLine = Json{{"auto", Json::object()}};

// Truncated toward zero, saturated at the 64-bit limits; NaN as 0.
std::int64_t to_int(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (v <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

std::int64_t int_of(const Json& v) {
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? std::numeric_limits<std::int64_t>::max()
               : static_cast<std::int64_t>(u);
  }
  return to_int(v.get<double>());
}

const Json* field(const Json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  const auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

Json finite(double v) { return std::isfinite(v) ? Json(v) : Json(); }

std::map<std::string, std::int64_t> features_of(const Json* value) {
  std::map<std::string, std::int64_t> out;
  if (!value || !value->is_object()) return out;
  for (const auto& [tag, v] : value->items()) out[tag] = v.is_number() ? int_of(v) : 0;
  return out;
}

Json features_json(const std::map<std::string, std::int64_t>& features) {
  Json out = Json::object();
  for (const auto& [tag, v] : features) out[tag] = v;
  return out;
}

// Faces as (weight, italic), only entries shaped [number, boolean, ...].
std::vector<std::pair<std::int64_t, bool>> faces_of(const Json* list) {
  std::vector<std::pair<std::int64_t, bool>> out;
  if (!list || !list->is_array()) return out;
  for (const Json& face : *list) {
    if (!face.is_array() || face.size() < 2 || !face[0].is_number() || !face[1].is_boolean()) {
      continue;
    }
    out.emplace_back(int_of(face[0]), face[1].get<bool>());
  }
  return out;
}

double round_half_away(double v) { return std::round(v); }

}  // namespace

// ---- St ----

St::St() : line_height_(std::make_unique<Json>(kAutoLine)) {}
St::St(const St& other)
    : family(other.family),
      weight(other.weight),
      italic(other.italic),
      size(other.size),
      letter_spacing(other.letter_spacing),
      color(other.color),
      text_case(other.text_case),
      decoration(other.decoration),
      features(other.features),
      link(other.link),
      line_height_(std::make_unique<Json>(*other.line_height_)) {}
St::St(St&&) noexcept = default;
St& St::operator=(const St& other) {
  if (this != &other) *this = St(other);
  return *this;
}
St& St::operator=(St&&) noexcept = default;
St::~St() = default;

const Json& St::line_height() const { return *line_height_; }
void St::set_line_height(const Json& value) {
  if (!line_height_) line_height_ = std::make_unique<Json>();
  *line_height_ = value;
}

bool operator==(const St& a, const St& b) {
  return a.family == b.family && a.weight == b.weight && a.italic == b.italic &&
         a.size == b.size && a.letter_spacing == b.letter_spacing && a.color == b.color &&
         a.text_case == b.text_case && a.decoration == b.decoration && a.features == b.features &&
         a.link == b.link && a.line_height() == b.line_height();
}

St St::of(const Json& value) {
  St s;
  if (!value.is_object()) {
    s.color = rgba(s.color);
    return s;
  }
  if (const Json* v = field(value, "family"); v && v->is_string()) s.family = v->get<std::string>();
  if (const Json* v = field(value, "weight"); v && v->is_number()) s.weight = to_int(v->get<double>());
  if (const Json* v = field(value, "italic"); v && v->is_boolean()) s.italic = v->get<bool>();
  if (const Json* v = field(value, "size"); v && v->is_number()) s.size = v->get<double>();
  if (const Json* v = field(value, "lineHeight")) s.set_line_height(*v);
  if (const Json* v = field(value, "letterSpacing"); v && v->is_number()) {
    s.letter_spacing = v->get<double>();
  }
  const Json* colour = field(value, "color");
  s.color = rgba(colour && colour->is_string() ? colour->get<std::string>() : s.color);
  if (const Json* v = field(value, "textCase"); v && v->is_string()) {
    s.text_case = v->get<std::string>();
  }
  if (const Json* v = field(value, "decoration"); v && v->is_string()) {
    s.decoration = v->get<std::string>();
  }
  s.features = features_of(field(value, "features"));
  if (const Json* v = field(value, "link"); v && v->is_string()) s.link = v->get<std::string>();
  return s;
}

Json St::json() const {
  Json out{{"family", family},
           {"weight", weight},
           {"italic", italic},
           {"size", finite(size)},
           {"lineHeight", line_height()},
           {"letterSpacing", finite(letter_spacing)},
           {"color", color},
           {"textCase", text_case},
           {"decoration", decoration},
           {"features", features_json(features)}};
  if (link) out["link"] = *link;
  return out;
}

void St::patch(const Json& p) {
  if (!p.is_object()) return;
  if (const Json* set = field(p, "set"); set && set->is_object()) {
    // Entries in key order: "family" (with face matching) comes before "italic" and "weight".
    for (const auto& [key, v] : set->items()) {
      if ((key == "size" || key == "letterSpacing") && v.is_number()) {
        (key == "size" ? size : letter_spacing) = v.get<double>();
      } else if (key == "weight" && v.is_number()) {
        weight = to_int(v.get<double>());
      } else if (key == "italic" && v.is_boolean()) {
        italic = v.get<bool>();
      } else if (key == "color" && v.is_string()) {
        color = rgba(v.get<std::string>());
      } else if (key == "textCase" && v.is_string()) {
        text_case = v.get<std::string>();
      } else if (key == "decoration" && v.is_string()) {
        decoration = v.get<std::string>();
      } else if (key == "lineHeight") {
        set_line_height(v);
      } else if (key == "link") {
        link = v.is_string() ? std::optional<std::string>(v.get<std::string>()) : std::nullopt;
      } else if (key == "family" && v.is_string()) {
        family = v.get<std::string>();
        const auto faces = faces_of(field(p, "faces"));
        if (faces.empty()) continue;
        const bool exact = std::any_of(faces.begin(), faces.end(), [&](const auto& f) {
          return f.first == weight && f.second == italic;
        });
        if (exact) continue;
        std::vector<std::pair<std::int64_t, bool>> candidates;
        for (const auto& f : faces) {
          if (f.second == italic) candidates.push_back(f);
        }
        if (candidates.empty()) candidates = faces;
        auto best = candidates.front();
        for (const auto& f : candidates) {
          const auto distance = [&](std::int64_t w) {
            return std::fabs(static_cast<double>(w) - static_cast<double>(weight));
          };
          if (distance(f.first) < distance(best.first)) best = f;
        }
        weight = best.first;
        italic = best.second;
      }
    }
  }
  if (const Json* v = field(p, "colourKeepAlpha"); v && v->is_string()) {
    if (auto c = keep_alpha(v->get<std::string>(), color)) color = std::move(*c);
  }
  if (const Json* v = field(p, "sizeBy"); v && v->is_number()) {
    size = std::clamp(size + v->get<double>(), 1.0, 1000.0);
  }
  if (const Json* v = field(p, "lineHeightBy"); v && v->is_number()) {
    const Json& lh = line_height();
    double current = round_half_away(size * 1.2);
    const Json* points = field(lh, "points");
    const Json* percent = field(lh, "percent");
    if (const Json* pv = points ? field(*points, "_0") : nullptr; pv && pv->is_number()) {
      current = pv->get<double>();
    } else if (const Json* cv = percent ? field(*percent, "_0") : nullptr; cv && cv->is_number()) {
      current = size * cv->get<double>() / 100;
    }
    const double sum = current + v->get<double>();
    const double h = std::isnan(sum) ? 1.0 : std::max(sum, 1.0);
    set_line_height(Json{{"points", Json{{"_0", finite(h)}}}});
  }
  if (const Json* v = field(p, "letterSpacingBy"); v && v->is_number()) {
    letter_spacing = round_half_away((letter_spacing + v->get<double>()) * 100) / 100;
  }
  if (const Json* v = field(p, "weightStep"); v && v->is_number_integer()) {
    const Json* by_family = field(p, "facesByFamily");
    const Json* list = by_family ? field(*by_family, family.c_str()) : nullptr;
    std::vector<std::int64_t> weights;
    for (const auto& f : faces_of(list)) {
      if (f.second == italic) weights.push_back(f.first);
    }
    std::sort(weights.begin(), weights.end());
    weights.erase(std::unique(weights.begin(), weights.end()), weights.end());
    if (v->get<std::int64_t>() > 0) {
      const auto up = std::upper_bound(weights.begin(), weights.end(), weight);
      if (up != weights.end()) weight = *up;
    } else {
      const auto down = std::lower_bound(weights.begin(), weights.end(), weight);
      if (down != weights.begin()) weight = *(down - 1);
    }
  }
  if (const Json* v = field(p, "features"); v && v->is_object()) {
    for (const auto& [tag, value] : v->items()) {
      if (value.is_null()) {
        features.erase(tag);
      } else {
        features[tag] = value.is_number() ? int_of(value) : 0;
      }
    }
  }
}

void St::write_base(Json& record) const {
  if (!record.is_object()) return;
  static const std::pair<const char*, const char*> kGeneric[] = {
      {"SF Pro", "sans"}, {"SF Mono", "mono"}, {"New York", "serif"}, {"SF Pro Rounded", "rounded"}};
  const auto generic = std::find_if(std::begin(kGeneric), std::end(kGeneric),
                                    [&](const auto& g) { return family == g.first; });
  if (generic != std::end(kGeneric)) {
    record["fontFamily"] = generic->second;
    record.erase("fontName");
  } else {
    record["fontName"] = family;
  }
  record["fontWeight"] = weight;
  put(record, "italic", italic ? Json(true) : Json());
  record["fontSize"] = finite(size);
  record["lineHeight"] = line_height();
  record["letterSpacing"] = finite(letter_spacing);
  record["strokeColor"] = color;
  record["textCase"] = text_case;
  record["textDecoration"] = decoration;
  record["fontFeatures"] = features_json(features);
}

St St::read_base(const Json& record) {
  St s;
  if (const Json* name = field(record, "fontName"); name && name->is_string()) {
    s.family = name->get<std::string>();
  } else {
    const Json* generic = field(record, "fontFamily");
    const std::string word = generic && generic->is_string() ? generic->get<std::string>() : "";
    s.family = word == "mono"      ? "SF Mono"
               : word == "rounded" ? "SF Pro Rounded"
               : word == "serif"   ? "New York"
                                   : "SF Pro";
  }
  if (const Json* v = field(record, "fontWeight"); v && v->is_number()) {
    s.weight = to_int(v->get<double>());
  } else {
    s.weight = kind(record) == "note" ? 500 : 400;
  }
  if (const Json* v = field(record, "italic"); v && v->is_boolean()) s.italic = v->get<bool>();
  s.size = num(record, "fontSize", 20);
  if (const Json* v = field(record, "lineHeight")) s.set_line_height(*v);
  s.letter_spacing = num(record, "letterSpacing", 0);
  const Json* colour = field(record, "strokeColor");
  s.color = rgba(colour && colour->is_string() ? colour->get<std::string>() : "#1E1E1EFF");
  if (const Json* v = field(record, "textCase"); v && v->is_string()) {
    s.text_case = v->get<std::string>();
  }
  if (const Json* v = field(record, "textDecoration"); v && v->is_string()) {
    s.decoration = v->get<std::string>();
  }
  s.features = features_of(field(record, "fontFeatures"));
  return s;
}

// ---- whole-element text ----

std::uint64_t utf16_length(const std::string& text) {
  return zefra::byte_to_utf16(text, text.size());
}

bool has_text(const Json& element) {
  const std::string k = kind(element);
  if (k == "text" || k == "note") return true;
  if (k == "rectangle" || k == "ellipse" || k == "diamond" || k == "polygon" || k == "star") {
    const Json* text = field(element, "text");
    return text && text->is_string() && !text->get_ref<const std::string&>().empty();
  }
  return false;
}

std::vector<Run> segments(std::uint64_t length, const St& base, const std::vector<Run>& runs) {
  std::vector<std::uint64_t> cuts{0, length};
  for (const Run& r : runs) {
    cuts.push_back(std::min(r.start, length));
    cuts.push_back(std::min(r.end, length));
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  std::vector<Run> out;
  for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
    const std::uint64_t a = cuts[i];
    const std::uint64_t b = cuts[i + 1];
    const St* style = &base;
    for (const Run& r : runs) {
      if (r.start <= a && a < r.end) style = &r.style;
    }
    if (!out.empty() && out.back().end == a && out.back().style == *style) {
      out.back().end = b;
    } else {
      out.push_back(Run{a, b, *style});
    }
  }
  return out;
}

void style_all_text(Json& element, const Json& patch) {
  if (!element.is_object()) return;
  const Json* text = field(element, "text");
  const std::uint64_t length = text && text->is_string() ? utf16_length(text->get<std::string>()) : 0;
  St base = St::read_base(element);
  std::vector<Run> runs;
  if (const Json* list = field(element, "textRuns"); list && list->is_array()) {
    for (const Json& r : *list) {
      const auto offset = [&](const char* key) -> std::uint64_t {
        const Json* v = field(r, key);
        return v && v->is_number_unsigned() ? v->get<std::uint64_t>() : 0;
      };
      const Json* style = field(r, "style");
      runs.push_back(Run{offset("start"), offset("end"), St::of(style ? *style : Json())});
    }
  }

  std::vector<Run> out;
  if (length == 0) {
    base.patch(patch);
  } else {
    std::vector<Run> pieces = segments(length, base, runs);
    for (Run& piece : pieces) piece.style.patch(patch);
    base.patch(patch);
    std::vector<Run> kept;
    for (Run& piece : pieces) {
      if (piece.end <= piece.start) continue;
      if (!kept.empty() && kept.back().end == piece.start && kept.back().style == piece.style) {
        kept.back().end = piece.end;
      } else {
        kept.push_back(std::move(piece));
      }
    }
    if (kept.size() == 1 && kept[0].start == 0 && kept[0].end == length) {
      base = kept[0].style;
    } else {
      for (Run& piece : kept) {
        if (!(piece.style == base)) out.push_back(std::move(piece));
      }
    }
    if (base.link) {
      // The base keys hold no link: every character of the base style gets a run carrying it.
      const St linked = base;
      base.link.reset();
      std::vector<Run> cover = segments(length, linked, out);
      out.clear();
      for (Run& piece : cover) {
        if (!(piece.style == base)) out.push_back(std::move(piece));
      }
    }
  }
  base.write_base(element);
  Json list = Json::array();
  for (const Run& r : out) {
    list.push_back(Json{{"start", r.start}, {"end", r.end}, {"style", r.style.json()}});
  }
  element["textRuns"] = std::move(list);
}

// ---- paragraphs and lists ----

void paragraph(Json& element, const Json& step) {
  if (!element.is_object() || !step.is_object()) return;
  if (const Json* set = field(step, "set"); set && set->is_object()) {
    for (const auto& [key, value] : set->items()) {
      if (key == "alignH") {
        element["textAlign"] = value;
      } else if (key == "alignV") {
        element["verticalAlign"] = value;
      } else if (key == "autoResize") {
        if (kind(element) == "text") element["textResize"] = value;
      } else if (key == "maxLines") {
        put(element, "maxLines", value);
      } else if (key == "paragraphSpacing") {
        element["paragraphSpacing"] = value;
      } else if (key == "indent" || key == "listSpacing" || key == "hangingList") {
        const auto it = element.find("paragraph");
        Json para = it == element.end()
                        ? Json{{"hangingList", false}, {"indent", 0.0}, {"listSpacing", 0.0}}
                    : it->is_object() ? *it
                                      : Json::object();
        para[key] = value;
        element["paragraph"] = std::move(para);
      }
    }
  }
  const Json* list = field(step, "list");
  if (!list || !list->is_string()) return;
  const std::string& wanted = list->get_ref<const std::string&>();
  const Json* text_value = field(element, "text");
  const std::string text = text_value && text_value->is_string() ? text_value->get<std::string>() : "";
  const std::uint64_t length = utf16_length(text);

  std::vector<std::pair<std::uint64_t, std::uint64_t>> lines;
  std::size_t from = 0;
  for (;;) {
    const std::size_t feed = text.find('\n', from);
    const std::size_t to = feed == std::string::npos ? text.size() : feed;
    lines.emplace_back(zefra::byte_to_utf16(text, from), zefra::byte_to_utf16(text, to));
    if (feed == std::string::npos) break;
    from = feed + 1;
  }
  const Json* lists = field(element, "textLists");
  const auto covered = [&](const std::pair<std::uint64_t, std::uint64_t>& line) {
    if (!lists || !lists->is_array()) return false;
    return std::any_of(lists->begin(), lists->end(), [&](const Json& entry) {
      const Json* k = field(entry, "kind");
      const std::string entry_kind = k && k->is_string() ? k->get<std::string>() : "bullet";
      const auto offset = [&](const char* key) -> std::uint64_t {
        const Json* v = field(entry, key);
        return v && v->is_number_unsigned() ? v->get<std::uint64_t>() : 0;
      };
      return entry_kind == wanted && offset("start") <= line.first && offset("end") >= line.second;
    });
  };
  if (std::all_of(lines.begin(), lines.end(), covered)) {
    element["textLists"] = Json::array();
  } else {
    element["textLists"] = Json::array(
        {Json{{"start", 0}, {"end", length}, {"kind", wanted}, {"level", 0}}});
  }
}

// ---- picture grades ----

void grade(Json& element, const Json& step) {
  if (!element.is_object()) return;
  const Json* stored = field(element, "grade");
  Json g = stored && stored->is_object() ? *stored : Json::object();
  static constexpr const char* kKept[] = {"mode", "strength", "keepSkin"};
  const auto kept_of = [&](const Json& from) {
    Json out = Json::object();
    for (const char* key : kKept) {
      if (const Json* v = field(from, key)) out[key] = *v;
    }
    return out;
  };

  if (step.is_object()) {
    if (const Json* v = field(step, "reset"); v && v->is_boolean() && v->get<bool>()) {
      g = kept_of(g);
    }
    if (const Json* v = field(step, "paste"); v && v->is_object()) {
      Json pasted = *v;
      for (const char* key : kKept) pasted.erase(key);
      const Json kept = kept_of(g);
      for (const auto& [key, value] : kept.items()) pasted[key] = value;
      g = std::move(pasted);
    }
    if (const Json* v = field(step, "set"); v && v->is_object()) {
      for (const auto& [key, value] : v->items()) g[key] = value;
    }
    if (const Json* v = field(step, "defaults"); v && v->is_object()) {
      for (const auto& [key, value] : v->items()) {
        if (!g.contains(key) || g[key].is_null()) g[key] = value;
      }
    }
    if (const Json* v = field(step, "toggle"); v && v->is_string()) {
      const std::string& key = v->get_ref<const std::string&>();
      const bool now = g.contains(key) && g[key].is_boolean() && g[key].get<bool>();
      const bool was_bool = g.contains(key) && g[key].is_boolean();
      g[key] = was_bool ? !now : true;
    }
    if (const Json* v = field(step, "band"); v && v->is_array()) {
      const auto index = [&](std::size_t i) -> std::size_t {
        return i < v->size() && (*v)[i].is_number_unsigned() ? (*v)[i].get<std::size_t>() : 0;
      };
      const std::size_t band = index(0);
      const std::size_t channel = index(1);
      const double value = v->size() > 2 && (*v)[2].is_number() ? (*v)[2].get<double>() : 0.0;
      std::vector<std::vector<double>> rows;
      if (const Json* bands = field(g, "bands"); bands && bands->is_array()) {
        for (const Json& row : *bands) {
          std::vector<double> numbers;
          if (row.is_array()) {
            for (const Json& n : row) numbers.push_back(n.is_number() ? n.get<double>() : 0.0);
          }
          rows.push_back(std::move(numbers));
        }
      }
      if (rows.empty()) rows.assign(7, std::vector<double>(3, 0.0));
      while (rows.size() < 7) rows.emplace_back(3, 0.0);
      if (band < 7 && channel < 3) {
        if (rows[band].size() != 3) rows[band].assign(3, 0.0);
        rows[band][channel] = value;
      }
      Json out = Json::array();
      for (const auto& row : rows) {
        Json r = Json::array();
        for (const double n : row) r.push_back(finite(n));
        out.push_back(std::move(r));
      }
      g["bands"] = std::move(out);
    }
  }

  for (const char* key : {"exposure", "contrast", "highlights", "shadows", "temperature", "tint",
                          "hue", "saturation", "vibrance"}) {
    const Json* v = field(g, key);
    if (v && (v->is_null() || (v->is_number() && v->get<double>() == 0))) g.erase(key);
  }
  if (const Json* bands = field(g, "bands"); bands && bands->is_array()) {
    const bool zero = std::all_of(bands->begin(), bands->end(), [](const Json& row) {
      return row.is_array() && std::all_of(row.begin(), row.end(), [](const Json& n) {
               return n.is_number() && n.get<double>() == 0;
             });
    });
    if (zero) g.erase("bands");
  }
  if (const Json* v = field(g, "keepSkin"); v && v->is_boolean() && !v->get<bool>()) {
    g.erase("keepSkin");
  }
  for (auto it = g.begin(); it != g.end();) {
    it = it->is_null() ? g.erase(it) : std::next(it);
  }
  if (g.empty()) {
    element.erase("grade");
  } else {
    put(element, "grade", std::move(g));
  }
}

}  // namespace zefra_core::session::element_ops
