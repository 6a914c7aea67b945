#include "tessary_core/board_style.hpp"

#include "records_io.hpp"

namespace tessary_core {

std::string BoardStyle::leaf() const {
  std::string_view rest = name;
  std::string_view last;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view piece = rest.substr(0, slash);
    if (!piece.empty()) last = piece;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return last.empty() ? name : std::string(last);
}

namespace detail {

BoardStyle readBoardStyle(const Json& v) {
  expectObject(v, "struct BoardStyle");
  BoardStyle s;
  s.id = need(v, "id", str);
  s.name = need(v, "name", str);
  s.type = need(v, "type", str);
  opt(v, "property", s.property, str);
  opt(v, "description", s.description, str);
  opt(v, "paints", s.paints, [](const Json& e) { return list(e, readPaint); });
  opt(v, "effects", s.effects, [](const Json& e) { return list(e, readEffect); });
  opt(v, "text", s.text, readJsonValue);
  opt(v, "grids", s.grids, readJsonValue);
  return s;
}

void write(TextWriter& w, const BoardStyle& s) {
  w.begin_object();
  w.key("id");
  w.string(s.id);
  w.key("name");
  w.string(s.name);
  w.key("type");
  w.string(s.type);
  writeIf(w, "property", s.property, [&](const std::string& t) { w.string(t); });
  writeIf(w, "description", s.description, [&](const std::string& t) { w.string(t); });
  writeIf(w, "paints", s.paints, [&](const std::vector<Paint>& p) {
    writeList(w, p, [](TextWriter& o, const Paint& e) { write(o, e); });
  });
  writeIf(w, "effects", s.effects, [&](const std::vector<LayerEffect>& p) {
    writeList(w, p, [](TextWriter& o, const LayerEffect& e) { write(o, e); });
  });
  writeIf(w, "text", s.text, [&](const JSONValue& j) { write(w, j); });
  writeIf(w, "grids", s.grids, [&](const JSONValue& j) { write(w, j); });
  w.end_object();
}

}  // namespace detail

}  // namespace tessary_core
