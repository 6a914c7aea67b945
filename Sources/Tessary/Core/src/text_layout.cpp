#include "tessary_core/text_layout.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <unicode/uchar.h>

namespace tessary_core {

namespace {

// One face with its advances (font units) by code point.
struct LayoutFace {
  FT_Face face = nullptr;
  std::unordered_map<char32_t, std::pair<FT_UInt, long>> glyphs;
  ~LayoutFace() {
    if (face) FT_Done_Face(face);
  }
};

struct LayoutFonts {
  std::mutex lock;
  FT_Library library = nullptr;
  bool ready = false;
  // Faces by request key; null where nothing matched.
  std::map<std::string, std::unique_ptr<LayoutFace>> faces;
};

LayoutFonts& layoutFonts() {
  static LayoutFonts* fonts = [] {
    auto* f = new LayoutFonts;
    f->ready = FcInit() && FT_Init_FreeType(&f->library) == 0;
    return f;
  }();
  return *fonts;
}

const char* genericFamily(CanvasElement::FontFamily f) {
  switch (f) {
    case CanvasElement::FontFamily::serif:
      return "serif";
    case CanvasElement::FontFamily::mono:
      return "monospace";
    case CanvasElement::FontFamily::sans:
    case CanvasElement::FontFamily::rounded:
      break;
  }
  return "sans-serif";
}

// The face for the element's font; null when none can be loaded. Caller holds the lock.
LayoutFace* faceFor(LayoutFonts& fonts, const CanvasElement& e) {
  if (!fonts.ready) return nullptr;
  const std::string family = e.fontName().value_or(genericFamily(e.fontFamily()));
  const int weight = static_cast<int>(std::clamp<std::int64_t>(e.fontWeight(), 1, 1000));
  const std::string key = family + '\n' + std::to_string(weight) + (e.italic() ? "i" : "");
  if (const auto it = fonts.faces.find(key); it != fonts.faces.end()) return it->second.get();
  std::unique_ptr<LayoutFace> made;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
  FcPatternAddInteger(pattern, FC_SLANT, e.italic() ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
      FcPatternGetInteger(match, FC_INDEX, 0, &index);
      FT_Face face = nullptr;
      if (FT_New_Face(fonts.library, reinterpret_cast<const char*>(file), index, &face) == 0) {
        made = std::make_unique<LayoutFace>();
        made->face = face;
      }
    }
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  LayoutFace* out = made.get();
  fonts.faces.emplace(key, std::move(made));
  return out;
}

std::vector<char32_t> codePoints(const std::string& text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    const int n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > text.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    char32_t c = n == 1 ? b : b & (0x7F >> n);
    for (int k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back(c);
    i += n;
  }
  return out;
}

// The metrics one layout works with, in points.
struct Metrics {
  double ascent = 0;
  double descent = 0;  // positive, below the baseline
  double lineHeight = 0;
};

class Layout {
 public:
  Layout(const CanvasElement& e, LayoutFace* face) : e_(e), face_(face) {
    const double size = e.fontSize() > 0 ? e.fontSize() : 0;
    if (face_ && face_->face->units_per_EM > 0) {
      scale_ = size / face_->face->units_per_EM;
      m_.ascent = face_->face->ascender * scale_;
      m_.descent = -face_->face->descender * scale_;
      natural_ = face_->face->height * scale_;
    } else {
      m_.ascent = size * 0.8;
      m_.descent = size * 0.2;
      natural_ = size * 1.2;
    }
    switch (e.lineHeight().kind) {
      case LineHeight::Case::points:
        m_.lineHeight = e.lineHeight().value;
        break;
      case LineHeight::Case::percent:
        m_.lineHeight = size * e.lineHeight().value / 100;
        break;
      case LineHeight::Case::automatic:
        m_.lineHeight = natural_;
        break;
    }
  }

  const Metrics& metrics() const { return m_; }

  // Width and line count of the text wrapped at `wrap` (none: unwrapped).
  std::pair<double, std::size_t> lines(std::optional<double> wrap, std::size_t& paragraphs) {
    std::vector<char32_t> text = codePoints(e_.text());
    for (char32_t& c : text) {
      if (e_.textCase() == TextCase::upper) c = static_cast<char32_t>(u_toupper(static_cast<UChar32>(c)));
      else if (e_.textCase() == TextCase::lower) c = static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
    }
    double widest = 0;
    std::size_t count = 0;
    paragraphs = 0;
    std::size_t start = 0;
    while (true) {
      std::size_t end = start;
      while (end < text.size() && text[end] != U'\n') ++end;
      ++paragraphs;
      count += paragraph(text, start, end, wrap, widest);
      if (end >= text.size()) break;
      start = end + 1;
    }
    return {widest, count};
  }

 private:
  double advance(char32_t c, char32_t before) {
    if (!face_) return e_.fontSize() * 0.6 + e_.letterSpacing();
    auto it = face_->glyphs.find(c);
    if (it == face_->glyphs.end()) {
      const FT_UInt glyph = FT_Get_Char_Index(face_->face, c);
      long units = 0;
      if (FT_Load_Glyph(face_->face, glyph, FT_LOAD_NO_SCALE) == 0) units = face_->face->glyph->advance.x;
      it = face_->glyphs.emplace(c, std::make_pair(glyph, units)).first;
    }
    double units = static_cast<double>(it->second.second);
    if (before && FT_HAS_KERNING(face_->face)) {
      const auto prev = face_->glyphs.find(before);
      FT_Vector kern{};
      if (prev != face_->glyphs.end() &&
          FT_Get_Kerning(face_->face, prev->second.first, it->second.first, FT_KERNING_UNSCALED,
                         &kern) == 0) {
        units += static_cast<double>(kern.x);
      }
    }
    return units * scale_ + e_.letterSpacing();
  }

  // Lays out text[start, end) and answers its line count; widens `widest`.
  std::size_t paragraph(const std::vector<char32_t>& text, std::size_t start, std::size_t end,
                        std::optional<double> wrap, double& widest) {
    std::size_t count = 1;
    double line = 0;     // width of the line so far, trailing spaces included
    double inked = 0;    // width without trailing spaces
    char32_t before = 0;
    std::size_t i = start;
    while (i < end) {
      if (text[i] == U' ') {
        line += advance(text[i], before);
        before = text[i++];
        continue;
      }
      std::size_t wordEnd = i;
      double word = 0;
      char32_t last = before;
      while (wordEnd < end && text[wordEnd] != U' ') {
        word += advance(text[wordEnd], last);
        last = text[wordEnd++];
      }
      if (wrap && line + word > *wrap + 1e-6 && inked > 0) {
        widest = std::max(widest, inked);
        ++count;
        line = 0;
        inked = 0;
        before = 0;
        continue;  // the word again, at the start of a line
      }
      if (wrap && word > *wrap + 1e-6) {
        // A word wider than the line breaks between characters.
        for (; i < wordEnd; ++i) {
          const double w = advance(text[i], before);
          if (line + w > *wrap + 1e-6 && inked > 0) {
            widest = std::max(widest, inked);
            ++count;
            line = 0;
            before = 0;
          }
          line += w;
          inked = line;
          before = text[i];
        }
        continue;
      }
      line += word;
      inked = line;
      before = last;
      i = wordEnd;
    }
    widest = std::max(widest, inked);
    return count;
  }

  const CanvasElement& e_;
  LayoutFace* face_;
  double scale_ = 0;
  double natural_ = 0;
  Metrics m_;
};

struct Laid {
  TextLayout::Size size;
  Metrics metrics;
};

Laid layOut(const CanvasElement& e, std::optional<double> wrap) {
  LayoutFonts& fonts = layoutFonts();
  std::lock_guard<std::mutex> g(fonts.lock);
  Layout layout(e, faceFor(fonts, e));
  std::size_t paragraphs = 0;
  auto [width, lines] = layout.lines(wrap, paragraphs);
  if (e.maxLines() && *e.maxLines() > 0) lines = std::min<std::size_t>(lines, static_cast<std::size_t>(*e.maxLines()));
  const Metrics& m = layout.metrics();
  const double height = static_cast<double>(lines) * m.lineHeight +
                        static_cast<double>(paragraphs - 1) * e.paragraphSpacing();
  return {{width, height}, m};
}

}  // namespace

TextLayout::Size TextLayout::measure(const CanvasElement& e, std::optional<double> wrap) {
  return layOut(e, wrap).size;
}

double TextLayout::firstBaseline(const CanvasElement& e, double width, double height) {
  const Laid laid = layOut(e, width);
  double top = 0;
  if (e.verticalAlign() == CanvasElement::VerticalAlign::middle) top = (height - laid.size.height) / 2;
  else if (e.verticalAlign() == CanvasElement::VerticalAlign::bottom) top = height - laid.size.height;
  const Metrics& m = laid.metrics;
  return top + (m.lineHeight - (m.ascent + m.descent)) / 2 + m.ascent;
}

}  // namespace tessary_core
