#include "session/text_fit.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

#include "zefra_core/layout/hooks.hpp"
#include "zefra_core/zefra/board_json.hpp"

namespace zefra_core::session {

namespace qd = quadrel_doc;
namespace zf = zefra_core::zefra;

namespace {

constexpr float kTolerance = 0.001f;

// The record's "mood" object; none when absent or not an object.
const Json* mood_of(const Json& record) {
  const Json* mood = zf::member(record, "mood");
  return mood && mood->is_object() ? mood : nullptr;
}

}  // namespace

std::optional<std::int64_t> mood_slot(const Json& record) {
  const Json* mood = mood_of(record);
  const Json* slot = mood ? zf::member(*mood, "slot") : nullptr;
  if (!slot) return std::nullopt;
  if (slot->is_number_unsigned()) {
    const auto v = slot->get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(v);
  }
  if (slot->is_number_integer()) return slot->get<std::int64_t>();
  return std::nullopt;
}

bool label_inside(const std::vector<Json>& records, const Json& label) {
  const std::optional<std::int64_t> slot = mood_slot(label);
  const double x = zf::number_or(label, "x", 0);
  const double y = zf::number_or(label, "y", 0);
  for (const Json& r : records) {
    if (!r.is_object()) continue;
    const Json* mood = mood_of(r);
    if (!mood || zf::text(*mood, "role") != std::optional<std::string>("swatch")) continue;
    if (zf::text(r, "kind") != std::optional<std::string>("rectangle")) continue;
    if (mood_slot(r) != slot) continue;
    const double rx = zf::number_or(r, "x", 0);
    const double ry = zf::number_or(r, "y", 0);
    if (rx <= x && x <= rx + zf::number_or(r, "width", 0) && ry <= y &&
        y <= ry + zf::number_or(r, "height", 0)) {
      return true;
    }
  }
  return false;
}

void fit_text_node(Session& s, NodeId id) {
  const qd::node::Node* node = s.doc.get(id);
  const auto* text = node ? node->kind.get_if<qd::node::NodeKind::Text>() : nullptr;
  if (!text) return;
  using Mode = qd::paint::TextAutoResize;
  qd::geom::Vec2 size = node->size;
  if (text->props.auto_resize == Mode::WidthAndHeight) {
    size = hooks::measure_text(text->props, std::nullopt);
  } else if (text->props.auto_resize == Mode::Height) {
    size.y = hooks::measure_text(text->props, std::max(node->size.x, 1.0f)).y;
  } else {
    return;
  }
  if (std::fabs(size.x - node->size.x) > kTolerance ||
      std::fabs(size.y - node->size.y) > kTolerance) {
    s.doc.get_mut(id)->size = size;
  }
}

void fit_texts(Session& s, const std::string& element_id) {
  const std::optional<NodeId> node = s.node(element_id);
  const qd::node::Node* n = node ? s.doc.get(*node) : nullptr;
  if (!n) return;
  const std::vector<NodeId> children(n->children.begin(), n->children.end());
  for (const NodeId child : children) fit_text_node(s, child);
}

}  // namespace zefra_core::session
