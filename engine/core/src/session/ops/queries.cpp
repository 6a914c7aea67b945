// Questions the panels and pickers ask of the board without changing it: which asset names the
// board uses ("assets") and which files it does not ("filesNotOnBoard"), the readable text
// colour over the frame under a point ("textInk") and whether the eyedropper sets fill or
// stroke ("eyedropTarget").
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <set>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "session/ops/ops.hpp"
#include "session/places.hpp"
#include "workspace/unicode.hpp"
#include "zefra_core/session.hpp"
#include "zefra_core/session/panel/commands.hpp"
#include "zefra_core/zefra/board_json.hpp"

namespace zefra_core::session::ops {

namespace qd = quadrel_doc;
namespace zf = zefra_core::zefra;
namespace unicode = zefra_core::workspace::unicode;
using qd::node::Node;

namespace {

// The "file" and "poster" texts of every element, and how many elements there are.
struct Files {
  std::vector<std::string> files;
  std::vector<std::string> posters;
  std::size_t elements = 0;
};

Files board_files(const Session& s) {
  Files out;
  static const std::vector<std::string> kFields{"file", "poster"};
  s.walk_elements([&](NodeId node, const std::string&) {
    ++out.elements;
    const std::optional<Json> facts = panel::commands::quick_facts(s, node, kFields);
    if (!facts) return;
    if (auto file = zf::text(*facts, "file")) out.files.push_back(std::move(*file));
    if (auto poster = zf::text(*facts, "poster")) out.posters.push_back(std::move(*poster));
  });
  return out;
}

Json info_answer(Json info) {
  return Json{{"changed", Json::array()}, {"info", std::move(info)}, {"removed", Json::array()}};
}

Json assets_op(Session& s, const Json& request) {
  std::string folder = zf::text_or(request, "folder", "");
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  const std::string prefix = unicode::nfc(folder + "/assets/");
  const Files board = board_files(s);
  std::unordered_set<std::string> used;
  const auto note = [&](const std::string& path) {
    const std::string composed = unicode::nfc(path);
    std::string name;
    if (composed.rfind("assets/", 0) == 0) {
      name = composed.substr(7);
    } else if (composed.rfind(prefix, 0) == 0) {
      name = composed.substr(prefix.size());
    } else {
      return;
    }
    if (const std::size_t slash = name.find('/'); slash != std::string::npos) {
      used.insert(name.substr(0, slash));
    }
    used.insert(std::move(name));
  };
  for (const std::string& f : board.files) note(f);
  for (const std::string& p : board.posters) note(p);
  Json names = Json::array();
  for (const std::string& name : zf::id_list(request, "names")) {
    if (used.count(unicode::nfc(name)) > 0) names.push_back(name);
  }
  return info_answer(Json{{"elements", board.elements}, {"used", std::move(names)}});
}

Json files_not_on_board(Session& s, const Json& request) {
  std::unordered_set<std::string> on_board;
  for (const std::string& f : board_files(s).files) on_board.insert(unicode::nfc(f));
  Json files = Json::array();
  for (const std::string& f : zf::id_list(request, "files")) {
    if (on_board.count(unicode::nfc(f)) == 0) files.push_back(f);
  }
  return info_answer(Json{{"files", std::move(files)}});
}

// ---- text ink ----

using Rgb = std::array<int, 3>;

// "#RRGGBB..." read leniently: white space around and leading "#" dropped, then six
// hexadecimal digits; what follows them is ignored.
std::optional<Rgb> parse_hex(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.size() < 6) return std::nullopt;
  Rgb out{};
  for (std::size_t i = 0; i < 3; ++i) {
    int v = 0;
    for (std::size_t k = 0; k < 2; ++k) {
      const char c = text[i * 2 + k];
      int d = 0;
      if (c >= '0' && c <= '9') {
        d = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        d = c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        d = c - 'A' + 10;
      } else {
        return std::nullopt;
      }
      v = v * 16 + d;
    }
    out[i] = v;
  }
  return out;
}

double luminance(const Rgb& c) {
  const auto channel = [](int v) {
    const double x = v / 255.0;
    return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c[0]) + 0.7152 * channel(c[1]) + 0.0722 * channel(c[2]);
}

double contrast(double l1, double l2) {
  return (std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05);
}

std::string hex_of(const Rgb& c) {
  static const char* const kDigits = "0123456789ABCDEF";
  std::string out = "#";
  for (const int v : c) {
    out += kDigits[(v >> 4) & 15];
    out += kDigits[v & 15];
  }
  return out;
}

int byte_of(float v) {
  return static_cast<int>(std::round(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// The solid background under the container, looking up through its parents; none when the
// first visible fill is not an opaque enough solid colour, or nothing is filled below the board.
std::optional<Rgb> background(const Session& s, NodeId from) {
  std::optional<NodeId> at = from;
  for (std::size_t steps = 0; at && *at != s.root && steps <= s.doc.nodes().size(); ++steps) {
    const Node* n = s.doc.get(*at);
    if (!n) return std::nullopt;
    for (auto it = n->fills.rbegin(); it != n->fills.rend(); ++it) {
      if (!it->visible || it->opacity == 0) continue;
      const auto* solid = std::get_if<qd::paint::Solid>(&it->kind);
      if (!solid || solid->color.a * it->opacity < 0.5f) return std::nullopt;
      return Rgb{byte_of(solid->color.r), byte_of(solid->color.g), byte_of(solid->color.b)};
    }
    at = n->parent;
  }
  return std::nullopt;
}

Json text_ink_op(Session& s, const Json& request) {
  const Json none{{"frameId", nullptr}, {"ink", nullptr}};
  const Json* point = zf::member(request, "point");
  if (!point || !point->is_array()) return none;
  const auto item = [&](std::size_t i) {
    return zf::to_f32(i < point->size() ? zf::number_of((*point)[i]).value_or(0) : 0.0);
  };
  const std::optional<NodeId> container =
      container_at(s.doc, s.root, qd::geom::Affine::identity(), {}, std::nullopt, item(0),
                   item(1), 0);
  if (!container || *container == s.root) return none;
  Json answer = none;
  if (std::optional<std::string> id = s.element_id(*container)) answer["frameId"] = std::move(*id);
  const std::optional<Rgb> back = background(s, *container);
  if (!back) return answer;
  const double lb = luminance(*back);
  if (const std::optional<std::string> last = zf::text(request, "last")) {
    if (const std::optional<Rgb> wanted = parse_hex(*last);
        wanted && contrast(luminance(*wanted), lb) >= 3.0) {
      answer["ink"] = hex_of(*wanted);
      return answer;
    }
  }
  constexpr double kDarkInk = 0.01298303234217301;
  const bool dark = contrast(kDarkInk, lb) >= contrast(1.0, lb);
  answer["ink"] = dark ? "#1E1E1E" : "#FFFFFF";
  return answer;
}

// ---- eyedropper target ----

// The alpha of a colour text as the panels read it: the hexadecimal value after every "#" is
// removed, its low byte when the text has eight characters or more, else opaque.
int colour_alpha(const std::string& text) {
  std::string digits;
  for (const char c : text) {
    if (c != '#') digits += c;
  }
  if (!digits.empty() && digits[0] == '+') digits.erase(0, 1);
  std::uint64_t v = 0;
  bool ok = !digits.empty() && digits.size() <= 16;
  for (const char c : digits) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) ok = false;
  }
  if (ok) v = std::stoull(digits, nullptr, 16);
  std::size_t characters = 0;
  for (const char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return characters < 8 ? 255 : static_cast<int>(v & 0xFF);
}

bool paint_visible(const Json& paint) {
  if (!paint.is_object()) return true;
  if (const Json* v = zf::member(paint, "visible"); v && v->is_boolean() && !v->get<bool>()) {
    return false;
  }
  if (const Json* o = zf::member(paint, "opacity"); o && o->is_number() && o->get<double>() <= 0) {
    return false;
  }
  const Json* c = zf::member(paint, "color");
  return !(c && c->is_string() && colour_alpha(c->get<std::string>()) == 0);
}

bool any_visible(const Json& record, const char* list, const char* colour, const char* fallback,
                 bool stroke) {
  if (const Json* paints = zf::member(record, list); paints && paints->is_array()) {
    return std::any_of(paints->begin(), paints->end(), paint_visible);
  }
  const Json* c = zf::member(record, colour);
  const std::string text = c && c->is_string() ? c->get<std::string>() : fallback;
  if (colour_alpha(text) == 0) return false;
  if (const Json* w = zf::member(record, "strokeWidth");
      stroke && w && w->is_number() && w->get<double>() <= 0) {
    return false;
  }
  return true;
}

const char* eyedrop_target(const Json& record) {
  if (const Json* kind = zf::member(record, "kind"); kind && kind->is_string()) {
    const std::string& k = kind->get_ref<const std::string&>();
    if (k == "text" || k == "note") return "fill";
    if (k == "line" || k == "freedraw" || k == "arrow") return "stroke";
  }
  if (any_visible(record, "fills", "fillColor", "#00000000", false)) return "fill";
  if (any_visible(record, "strokes", "strokeColor", "#1E1E1EFF", true)) return "stroke";
  return "fill";
}

Json eyedrop_target_op(Session& s, const Json& request) {
  bool any = false;
  bool all_stroke = true;
  for (const std::string& id : zf::id_list(request, "ids")) {
    const std::optional<NodeId> node = s.node(id);
    const std::optional<Json> record = node ? element_of(s, *node) : std::nullopt;
    if (!record) continue;
    any = true;
    all_stroke = all_stroke && std::string_view(eyedrop_target(*record)) == "stroke";
  }
  return Json{{"target", any && all_stroke ? "stroke" : "fill"}};
}

}  // namespace

void add_board_queries(Table& table) {
  table.early.emplace("assets", &assets_op);
  table.early.emplace("filesNotOnBoard", &files_not_on_board);
  table.early.emplace("textInk", &text_ink_op);
  table.early.emplace("eyedropTarget", &eyedrop_target_op);
}

}  // namespace zefra_core::session::ops
