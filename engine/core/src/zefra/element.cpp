#include "zefra_core/zefra/element.hpp"

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

#include "quadrel_doc/json_io.hpp"
#include "zefra_core/zefra/board_json.hpp"
#include "zefra_core/zefra/geometry.hpp"
#include "zefra_core/zefra/paint.hpp"
#include "zefra_core/zefra/records.hpp"
#include "zefra_core/zefra/text.hpp"

namespace zefra_core::zefra {

namespace json_io = quadrel_doc::json_io;
namespace paint = quadrel_doc::paint;
using quadrel_doc::NodeId;
using quadrel_doc::geom::Affine;
using quadrel_doc::node::Node;
using quadrel_doc::node::NodeKind;
using quadrel_doc::vector::VectorNetwork;

namespace {

constexpr double kTau = 2 * std::numbers::pi;
// The end angle of a full ring as the node stores it.
constexpr float kFullTurn = 6.2831855f;

enum class Family { Shapes, Text, Note, Vector, Plain };

Family family_of(std::string_view word) {
  for (std::string_view s : {"star", "frame", "ellipse", "diamond", "polygon", "rectangle"}) {
    if (word == s) return Family::Shapes;
  }
  if (word == "text") return Family::Text;
  if (word == "note") return Family::Note;
  if (word == "vector") return Family::Vector;
  return Family::Plain;
}

constexpr std::string_view kCommonKeys[] = {
    "id",     "kind",    "x",         "y",         "width",
    "height", "angle",   "opacity",   "name",      "locked",
    "hidden", "frameId", "groupIds",  "link",      "autoLayoutGroupId",
    "core",   "effects", "blendMode", "styleRefs", "exports"};

constexpr std::string_view kShapeKeys[] = {
    "fillColor",       "strokeColor",  "strokeWidth", "cornerRadius", "fills",       "strokes",
    "strokeAlign",     "strokeDashes", "strokeCap",   "strokeJoin",   "strokeSides", "cornerRadii",
    "cornerSmoothing", "pointCount",   "innerRadius", "arc"};

constexpr std::string_view kTextKeys[] = {
    "text",          "fontFamily", "fontName",       "fontWeight",       "italic",
    "fontSize",      "lineHeight", "letterSpacing",  "paragraphSpacing", "textAlign",
    "verticalAlign", "textCase",   "textDecoration", "fontFeatures",     "strokeColor",
    "textRuns",      "textLists",  "textResize",     "maxLines",         "paragraph",
    "textStyleId"};

constexpr std::string_view kNoteKeys[] = {
    "text",          "fontFamily", "fontName",       "fontWeight",       "italic",
    "fontSize",      "lineHeight", "letterSpacing",  "paragraphSpacing", "textAlign",
    "verticalAlign", "textCase",   "textDecoration", "fontFeatures",     "strokeColor",
    "textRuns",      "textLists",  "paragraph",      "fillColor"};

constexpr std::string_view kVectorKeys[] = {
    "fillColor",   "strokeColor",  "strokeWidth", "fills",      "strokes",
    "strokeAlign", "strokeDashes", "strokeCap",   "strokeJoin", "vector"};

using KeySet = std::bitset<Fields::kKeys>;

// The keys as places in the table of `Fields`, every one of which is there.
template <std::size_t N>
KeySet key_set(const std::string_view (&keys)[N]) {
  KeySet set;
  for (std::string_view key : keys) {
    const int slot = Fields::key_index(key);
    if (slot < 0) throw std::logic_error("element record key missing from the field table");
    set.set(static_cast<std::size_t>(slot));
  }
  return set;
}

// The keys the node models for each family, by table place.
struct ModelledKeys {
  std::array<KeySet, 5> by_family;
  ModelledKeys() {
    constexpr std::string_view kMask[] = {"isMask"};
    const KeySet common = key_set(kCommonKeys) | key_set(kMask);
    by_family[static_cast<std::size_t>(Family::Shapes)] = common | key_set(kShapeKeys);
    by_family[static_cast<std::size_t>(Family::Text)] = common | key_set(kTextKeys);
    by_family[static_cast<std::size_t>(Family::Note)] = common | key_set(kNoteKeys);
    by_family[static_cast<std::size_t>(Family::Vector)] = common | key_set(kVectorKeys);
    by_family[static_cast<std::size_t>(Family::Plain)] = common;
  }
};

bool modelled(std::string_view key, Family family) {
  static const ModelledKeys kModelled;
  const int slot = Fields::key_index(key);
  return slot >= 0 &&
         kModelled.by_family[static_cast<std::size_t>(family)].test(static_cast<std::size_t>(slot));
}

// A point count: only a non-negative integer counts, clamped to 3 ... 60.
std::uint32_t point_count(const Fields& record, std::uint32_t def) {
  const std::optional<std::uint64_t> n = count(record, "pointCount");
  if (!n) return def;
  return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(*n, 3, 60));
}

quadrel_doc::node::ArcData arc_of(const Fields& record) {
  quadrel_doc::node::ArcData arc;
  const Json* v = member(record, "arc");
  if (!v || !v->is_array() || v->size() != 3) return arc;
  const double start = number_of((*v)[0]).value_or(0.0);
  const double turns = number_of((*v)[1]).value_or(1.0);
  arc.start = to_f32(start);
  arc.end = to_f32(start + turns * kTau);
  arc.inner_radius = to_f32(number_of((*v)[2]).value_or(0.0));
  return arc;
}

// The record's vector network in the document model's JSON form; none when absent or unreadable.
std::optional<VectorNetwork> network_of(const Fields& record) {
  const Json* v = member(record, "vector");
  if (!v) return std::nullopt;
  quadrel_doc::Result<VectorNetwork> n = json_io::read<VectorNetwork>(*v);
  if (!n) return std::nullopt;
  return std::move(*n);
}

NodeKind kind_from(std::string_view word, const Fields& record) {
  if (word == "rectangle") return NodeKind::Rectangle{};
  if (word == "ellipse") return NodeKind::Ellipse{arc_of(record)};
  if (word == "diamond") return NodeKind::Polygon{4};
  if (word == "polygon") return NodeKind::Polygon{point_count(record, 3)};
  if (word == "star") {
    const float inner = std::clamp(f32_or(record, "innerRadius", 0.382f), 0.01f, 1.0f);
    return NodeKind::Star{point_count(record, 5), std::isnan(inner) ? 0.01f : inner};
  }
  if (word == "frame") return NodeKind::Frame{};
  if (word == "text") return NodeKind::Text{text_props(record)};
  if (word == "note") {
    quadrel_doc::board::StickyProps props;
    props.color = color_or(record, "fillColor", "#00000000");
    props.text = text_props(record);
    return NodeKind::Sticky{std::move(props)};
  }
  if (word == "vector") {
    NodeKind::Vector v;
    v.network = network_of(record).value_or(VectorNetwork{});
    v.paths = v.network->to_paths();
    return v;
  }
  if (word == "line" || word == "arrow" || word == "freedraw") return NodeKind::Vector{};
  return NodeKind::Rectangle{};
}

paint::Paint image_paint(std::string ref_tail) {
  paint::Image image;
  image.image_ref = "zefra:" + std::move(ref_tail);
  paint::Paint p;
  p.kind = std::move(image);
  return p;
}

bool is_media_word(std::string_view w) {
  for (std::string_view m : {"video", "audio", "model", "gif", "web", "file"}) {
    if (w == m) return true;
  }
  return false;
}

// Each run's "style"."link", null where a run has none.
Json run_links_of(const Fields& record) {
  const Json* runs = member(record, "textRuns");
  if (!runs || !runs->is_array()) return Json();
  Json links = Json::array();
  bool any = false;
  for (const Json& run : *runs) {
    const Json* style = member(run, "style");
    const Json* link = style ? member(*style, "link") : nullptr;
    if (link && !link->is_null()) {
      links.push_back(*link);
      any = true;
    } else {
      links.push_back(nullptr);
    }
  }
  return any ? links : Json();
}

void write_shape_keys(Json& rec, const Node& node) {
  rec["fillColor"] = fill_hex(node.fills);
  write_stroke(rec, node.stroke);
  rec["cornerRadius"] = num4(node.corner_radii[0]);
  write_paints(rec, node);
}

}  // namespace

std::string kind_of(const Node& node) {
  if (auto it = node.plugin_data.find("zefra.kind"); it != node.plugin_data.end()) {
    return it->second;
  }
  switch (node.kind.tag()) {
    case NodeKind::Tag::Frame:
      return "frame";
    case NodeKind::Tag::Ellipse:
      return "ellipse";
    case NodeKind::Tag::Polygon:
      return "diamond";
    case NodeKind::Tag::Text:
      return "text";
    case NodeKind::Tag::Sticky:
      return "note";
    default:
      return "rectangle";
  }
}

std::string element_id(const Node& node) {
  if (node.source_id) return *node.source_id;
  return "n" + std::to_string(node.id.value);
}

Json element_json(const Node& node, const Affine& world, const std::optional<std::string>& frame_id,
                  const std::optional<std::string>& auto_layout_group_id,
                  const std::vector<std::string>& group_ids) {
  const std::string word = kind_of(node);
  const Family family = family_of(word);

  Json rec = Json::object();
  if (auto it = node.plugin_data.find("zefra"); it != node.plugin_data.end()) {
    // The depth-limited parser: the text comes from a stored file, and copying or writing a
    // value recurses over its nesting.
    quadrel_doc::Result<Json> extras = json_io::parse(it->second);
    if (extras && extras->is_object()) rec = std::move(*extras);
  }

  std::vector<std::optional<Json>> run_links;
  if (auto it = rec.find("runLinks"); it != rec.end()) {
    if (it->is_array()) {
      for (Json& link : *it) {
        run_links.push_back(link.is_null() ? std::nullopt : std::optional<Json>(std::move(link)));
      }
    }
    rec.erase(it);
  }

  rec["id"] = element_id(node);
  rec["kind"] = word;

  // Geometry: recomputed from the transform, then the numbers the record was given where they
  // still agree, so typed values survive the single-precision transform.
  const BoxPlace place = zefra_geometry(world, node.size.x, node.size.y);
  Json stored;
  if (auto it = node.plugin_data.find("zefra.geometry"); it != node.plugin_data.end()) {
    if (std::optional<ExactGeometry> g = parse_geometry(it->second)) stored = Json(*g);
  }
  if (stored.is_null()) {
    if (auto it = rec.find("geometry"); it != rec.end()) stored = *it;
  }
  rec.erase("geometry");
  const ExactGeometry g =
      exact_geometry(stored, place.x, place.y, round_to(node.size.x, 4), round_to(node.size.y, 4),
                     place.angle, round_to(node.opacity, 4));
  static constexpr const char* kGeometryKeys[] = {"x", "y", "width", "height", "angle", "opacity"};
  for (std::size_t i = 0; i < g.size(); ++i) rec[kGeometryKeys[i]] = finite_or_null(g[i]);

  if (!node.name.empty()) rec["name"] = node.name;
  rec["locked"] = node.locked;
  if (node.visible) {
    rec.erase("hidden");
  } else {
    rec["hidden"] = true;
  }
  if (node.is_mask) {
    rec["isMask"] = true;
  } else {
    rec.erase("isMask");
  }
  if (node.hyperlink) rec["link"] = *node.hyperlink;
  if (frame_id) rec["frameId"] = *frame_id;
  if (auto_layout_group_id) rec["autoLayoutGroupId"] = *auto_layout_group_id;
  if (!group_ids.empty()) rec["groupIds"] = group_ids;

  if (std::optional<std::string> core = core_json(node)) {
    rec["core"] = std::move(*core);
  } else {
    rec.erase("core");
  }

  Json effects = Json::array();
  for (const paint::Effect& e : node.effects) {
    if (std::optional<Json> r = effect_json(e)) effects.push_back(std::move(*r));
  }
  if (!effects.empty()) {
    rec["effects"] = std::move(effects);
  } else {
    rec.erase("effects");
  }

  if (const std::string_view blend = blend_name(node.blend); !blend.empty()) {
    rec["blendMode"] = std::string(blend);
  } else {
    rec.erase("blendMode");
  }

  if (!node.export_settings.empty()) {
    Json exports = Json::array();
    for (const auto& preset : node.export_settings) exports.push_back(export_json(preset));
    rec["exports"] = std::move(exports);
  } else {
    rec.erase("exports");
  }

  Json refs = Json::object();
  for (const auto& [kind, id] : node.style_refs) {
    if (kind != "text") refs[kind] = id;
  }
  if (!refs.empty()) {
    rec["styleRefs"] = std::move(refs);
  } else {
    rec.erase("styleRefs");
  }

  const bool shape_word = family == Family::Shapes;
  if (const auto* ellipse = node.kind.get_if<NodeKind::Ellipse>(); ellipse && shape_word) {
    const auto& arc = ellipse->arc;
    if (arc.start != 0 || arc.end != kFullTurn || arc.inner_radius != 0) {
      const float turns = (arc.end - arc.start) / static_cast<float>(kTau);
      rec["arc"] = Json::array({num4(arc.start), num4(turns), num4(arc.inner_radius)});
    } else {
      rec.erase("arc");
    }
    write_shape_keys(rec, node);
  } else if (const auto* poly = node.kind.get_if<NodeKind::Polygon>(); poly && shape_word) {
    if (word == "polygon") rec["pointCount"] = poly->count;
    write_shape_keys(rec, node);
  } else if (const auto* star = node.kind.get_if<NodeKind::Star>(); star && shape_word) {
    rec["pointCount"] = star->count;
    rec["innerRadius"] = num4(star->inner_ratio);
    write_shape_keys(rec, node);
  } else if ((node.kind.is<NodeKind::Frame>() || node.kind.is<NodeKind::Rectangle>()) &&
             shape_word) {
    write_shape_keys(rec, node);
  } else if (const auto* text = node.kind.get_if<NodeKind::Text>()) {
    write_text(rec, text->props, run_links);
    if (auto it = node.style_refs.find("text"); it != node.style_refs.end()) {
      rec["textStyleId"] = it->second;
    } else {
      rec.erase("textStyleId");
    }
  } else if (const auto* sticky = node.kind.get_if<NodeKind::Sticky>()) {
    write_text(rec, sticky->props.text, run_links);
    rec.erase("textResize");
    rec.erase("maxLines");
    rec["fillColor"] = color_hex(sticky->props.color);
  } else if (const auto* vec = node.kind.get_if<NodeKind::Vector>();
             vec && vec->network && word == "vector") {
    Json network;
    try {
      network = to_tree(*vec->network);
    } catch (const std::exception&) {
      network = nullptr;  // a network that JSON cannot express
    }
    rec["vector"] = std::move(network);
    rec["fillColor"] = fill_hex(node.fills);
    write_stroke(rec, node.stroke);
    write_paints(rec, node);
    rec.erase("cornerRadii");
    rec.erase("cornerSmoothing");
    rec.erase("strokeSides");
  }
  return rec;
}

Node element_node_with(NodeId id, const Fields& record, std::string_view id_text,
                       std::string_view kind_word) {
  const Family family = family_of(kind_word);
  Node node = Node::make(id, kind_from(kind_word, record));
  if (!id_text.empty()) node.source_id = std::string(id_text);
  node.name = text_or(record, "name", "");

  node.size = box_size(record);
  node.opacity = f32_or(record, "opacity", 1);
  node.locked = bool_or(record, "locked", false);
  node.visible = !bool_or(record, "hidden", false);
  node.is_mask = bool_or(record, "isMask", false);
  node.hyperlink = text(record, "link");

  if (family == Family::Shapes || family == Family::Vector) {
    node.fills = solid_fill(record);
    node.stroke = stroke(record);
    if (family == Family::Shapes) node.corner_radii.fill(f32_or(record, "cornerRadius", 0));
    read_paints(record, node);
  } else if (kind_word == "image") {
    node.fills = {image_paint(text_or(record, "file", ""))};
  } else if (is_media_word(kind_word)) {
    std::optional<std::string> ref = text(record, "poster");
    if (!ref) ref = text(record, "file");
    node.fills = {image_paint(ref.value_or(""))};
  }

  node.effects.clear();
  if (const Json* effects = member(record, "effects"); effects && effects->is_array()) {
    for (const Json& e : *effects) {
      if (std::optional<paint::Effect> effect = effect_of(e)) node.effects.push_back(*effect);
    }
  }

  const std::optional<std::string> blend = text(record, "blendMode");
  node.blend = blend_of(blend ? std::optional<std::string_view>(*blend) : std::nullopt);

  if (family == Family::Text) {
    if (std::optional<std::string> style = text(record, "textStyleId")) {
      node.style_refs["text"] = std::move(*style);
    }
  }

  const std::optional<std::string> core = text(record, "core");
  apply_core(node, core ? std::optional<std::string_view>(*core) : std::nullopt);

  if (const Json* exports = member(record, "exports"); exports && exports->is_array()) {
    for (const Json& e : *exports) node.export_settings.push_back(export_of(e));
  }

  if (const Json* refs = member(record, "styleRefs"); refs && refs->is_object()) {
    for (auto it = refs->begin(); it != refs->end(); ++it) {
      if (it.key() != "text" && it.value().is_string()) {
        node.style_refs[it.key()] = it.value().get<std::string>();
      }
    }
  }

  // Built only when the record has something the node does not model: most have nothing.
  std::optional<Json> extras;
  const auto extra = [&extras]() -> Json& {
    if (!extras) extras.emplace(Json::object());
    return *extras;
  };
  if (record.is_object()) {
    const Json& object = record.record();
    for (auto it = object.begin(); it != object.end(); ++it) {
      if (!modelled(it.key(), family)) extra()[it.key()] = it.value();
    }
    const bool texty = family == Family::Text || family == Family::Note;
    const Json* family_word = record.find("fontFamily");
    if (texty && record.find("fontName") && family_word) {
      // The generic family survives next to the exact font name.
      extra()["fontFamily"] = *family_word;
    }
    if (texty) {
      if (Json links = run_links_of(record); !links.is_null())
        extra()["runLinks"] = std::move(links);
    }
  }

  const ExactGeometry given = given_geometry(record);
  node.plugin_data.reserve(node.plugin_data.size() + 3);
  node.plugin_data["zefra.geometry"] = geometry_text(given);
  node.plugin_data["zefra.kind"] = std::string(kind_word);
  node.plugin_data["zefra"] = extras ? compact_text(*extras) : std::string("{}");
  return node;
}

Node element_node(quadrel_doc::Document& doc, const Json& record, std::string_view id_text,
                  std::string_view kind_word) {
  constexpr std::uint64_t kUnset = std::numeric_limits<std::uint64_t>::max();
  NodeId id;
  // A counter that lags behind the ids in use (a document read from a file) would hand out a
  // taken id; take the first free one then instead of shadowing a node.
  if (doc.next_id != kUnset && doc.next_id + 1 != kUnset && !doc.get(NodeId{doc.next_id + 1})) {
    id = NodeId{doc.next_id + 1};
    doc.next_id = id.value;
  } else {
    id = doc.next_gap_id();
    if (doc.next_id != kUnset) doc.next_id = std::max(doc.next_id, id.value);
  }
  return element_node_with(id, record, id_text, kind_word);
}

}  // namespace zefra_core::zefra
