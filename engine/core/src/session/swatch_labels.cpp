// Swatch label upkeep: after an edit recolours a moodboard swatch, the labels of its slot name
// the new colour and show its hex text, in an ink that stays legible on it when they lie inside
// the swatch. Names other labels of the moodboard carry are avoided while another fits.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "session/text_fit.hpp"
#include "zefra_core/colour.hpp"
#include "zefra_core/session.hpp"
#include "zefra_core/zefra/board_json.hpp"

namespace zefra_core::session {

namespace zf = zefra_core::zefra;

namespace {

// The record's mood "role"; empty when there is none.
std::string swatch_mood_role(const Json& record) {
  const Json* mood = zf::member(record, "mood");
  return mood && mood->is_object() ? zf::text_or(*mood, "role", "") : std::string();
}

// The first line of a label's text, without a trailing carriage return.
std::string first_line(const Json& label) {
  std::string text = zf::text_or(label, "text", "");
  text = text.substr(0, text.find('\n'));
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return text;
}

// The ink of a label lying on a swatch of this colour.
const char* inside_ink(const colour::Rgb& rgb) {
  return colour::luminance(rgb) > 0.42 ? "#1E1E1EB3" : "#FFFFFFD9";
}

}  // namespace

std::vector<Json> Session::kids(const std::string& element_id) const {
  std::vector<Json> out;
  const std::optional<NodeId> id = node(element_id);
  const quadrel_doc::node::Node* n = id ? doc.get(*id) : nullptr;
  if (!n) return out;
  for (const NodeId child : n->children) {
    if (std::optional<Json> record = element_of(*this, child)) out.push_back(std::move(*record));
  }
  return out;
}

std::vector<NodeId> Session::moodboard_after_set(const std::vector<NodeId>& nodes) {
  std::vector<NodeId> rewritten;
  for (const NodeId id : nodes) {
    const std::optional<Json> swatch = element_of(*this, id);
    if (!swatch || !swatch->is_object() || swatch_mood_role(*swatch) != "swatch") continue;
    const std::optional<std::string> fill = zf::text(*swatch, "fillColor");
    const std::optional<colour::Rgb> rgb = fill ? colour::parse_hex(*fill) : std::nullopt;
    const std::optional<std::string> frame = zf::text(*swatch, "frameId");
    if (!rgb || !frame) continue;
    const std::optional<std::int64_t> slot = mood_slot(*swatch);

    const std::vector<Json> siblings = kids(*frame);
    std::vector<std::string> taken;
    for (const Json& sibling : siblings) {
      if (swatch_mood_role(sibling) != "swatchLabel" || mood_slot(sibling) == slot) continue;
      if (std::string line = first_line(sibling); !line.empty()) taken.push_back(std::move(line));
    }
    const std::string text = colour::name_of(*rgb, taken) + "\n" + colour::hex(*rgb);

    for (const Json& sibling : siblings) {
      if (swatch_mood_role(sibling) != "swatchLabel" || mood_slot(sibling) != slot) continue;
      if (zf::text(sibling, "text") == std::optional<std::string>(text)) continue;
      Json label = sibling;
      label["text"] = text;
      label.erase("textRuns");
      if (label_inside(siblings, label)) label["strokeColor"] = inside_ink(*rgb);
      if (patch(Json::array({label}))) continue;
      if (const auto n = node(zf::text_or(label, "id", ""))) rewritten.push_back(*n);
    }
  }
  return rewritten;
}

}  // namespace zefra_core::session
