#include "session/gather.hpp"

#include <functional>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "quadrel_doc/json_io.hpp"
#include "session/roles.hpp"
#include "zefra_core/zefra/board_json.hpp"

namespace zefra_core::session {

namespace qd = quadrel_doc;
namespace zf = zefra_core::zefra;
using qd::node::Node;
using qd::node::NodeKind;

namespace {

bool picture_kind(std::string_view kind, bool with_files) {
  return kind == "image" || kind == "video" || kind == "gif" || kind == "model" ||
         (with_files && kind == "file");
}

bool record_is_picture(const std::optional<Json>& record, bool with_files) {
  if (!record || !record->is_object()) return false;
  const std::optional<std::string> kind = zf::text(*record, "kind");
  return kind && picture_kind(*kind, with_files);
}

// Whether the node's stored extras mark it as a pixel layer.
bool stored_pixel_layer(const Node& n) {
  const std::string* extra = data_of(n, "zefra");
  if (!extra || extra->find("\"pixelRole\"") == std::string::npos) return false;
  const std::optional<Json> v = zf::stored_json(extra);
  return v && v->is_object() && zf::text(*v, "pixelRole").has_value();
}

// Answers "does this ancestor or one above it, below the page, pass the test", remembering the
// answer of every ancestor a walk passes so each is examined once per call.
class AncestorTest {
 public:
  AncestorTest(const Session& s, std::function<bool(const Node&)> hit)
      : s_(s), hit_(std::move(hit)) {}

  bool above(const Node& node) {
    std::vector<NodeId> passed;
    bool found = false;
    std::optional<NodeId> at = node.parent;
    for (std::size_t steps = 0; at && *at != s_.root && steps <= s_.doc.nodes().size(); ++steps) {
      if (const auto known = seen_.find(*at); known != seen_.end()) {
        found = known->second;
        break;
      }
      const Node* a = s_.doc.get(*at);
      if (!a) break;
      passed.push_back(*at);
      if (hit_(*a)) {
        found = true;
        break;
      }
      at = a->parent;
    }
    for (const NodeId p : passed) seen_[p] = found;
    return found;
  }

 private:
  const Session& s_;
  std::function<bool(const Node&)> hit_;
  std::unordered_map<NodeId, bool> seen_;
};

struct Sorter {
  const Session& s;
  bool with_files;
  GatherLists out;
  AncestorTest moodboard{s, [this](const Node& a) {
                           const std::optional<Json> rec = element_of(s, a.id);
                           if (!rec || !rec->is_object()) return false;
                           const auto it = rec->find("moodboard");
                           return it != rec->end() && !it->is_null();
                         }};
  AncestorTest design{s, [](const Node& a) {
                        return a.kind.is<NodeKind::Frame>() &&
                               (a.plugin_data.empty() || !data_of(a, "zefra.masonry"));
                      }};

  void sort(NodeId id) {
    const Node* n = s.doc.get(id);
    if (!n || n->plugin_data.empty()) return;
    bool pixel = false;
    const std::string* role = data_of(*n, kRoleKey);
    if (role && *role == kGroup) return;
    if (role && *role == kLayoutGroup) {
      const std::optional<Json> rec = element_of(s, id);
      if (!record_is_picture(rec, with_files)) return;
      pixel = zf::text(*rec, "pixelRole").has_value();
    } else {
      if (n->kind.is<NodeKind::Page>()) return;
      const std::string* kind = data_of(*n, "zefra.kind");
      if (!kind || !picture_kind(*kind, with_files)) return;
      pixel = stored_pixel_layer(*n);
    }
    const std::optional<std::string> eid = s.element_id(id);
    if (!eid) return;
    if (moodboard.above(*n)) {
      out.skip.emplace_back(*eid, "moodboard");
      return;
    }
    if (design.above(*n)) {
      out.skip.emplace_back(*eid, "design");
      return;
    }

    const Node* parent = n->parent ? s.doc.get(*n->parent) : nullptr;
    const std::string* pixel_of = parent ? data_of(*parent, "zefra.pixelOf") : nullptr;
    bool mask_group = false;
    if (parent && !pixel_of && parent->id != s.root && parent->kind.is<NodeKind::Group>()) {
      for (const NodeId c : parent->children) {
        const Node* child = s.doc.get(c);
        if (child && child->is_mask) {
          mask_group = true;
          break;
        }
      }
    }

    if (pixel || n->is_mask) {
      out.skip.emplace_back(*eid, pixel ? "pixelLayer" : "mask");
      if (pixel_of) {
        out.layers.emplace_back(*eid, *pixel_of);
      } else if (mask_group) {
        for (const NodeId c : parent->children) {
          if (c == id || !record_is_picture(element_of(s, c), with_files)) continue;
          if (const std::optional<std::string> base = s.element_id(c)) {
            out.layers.emplace_back(*eid, *base);
            break;
          }
        }
      }
      return;
    }
    const bool container = pixel_of || mask_group;
    out.take.emplace_back(*eid,
                          container && parent->source_id ? *parent->source_id : *eid);
  }
};

}  // namespace

GatherLists gather_list_of(const Session& s, const std::optional<std::vector<std::string>>& ids,
                           bool with_files) {
  Sorter sorter{s, with_files, {}};
  if (ids) {
    for (const std::string& id : *ids) {
      if (const std::optional<NodeId> node = s.node(id)) sorter.sort(*node);
    }
  } else {
    s.walk_elements([&](NodeId node, const std::string&) { sorter.sort(node); });
  }
  return std::move(sorter.out);
}

TopFrames top_frames_named(const Session& s, const std::vector<std::string>& ids) {
  TopFrames out;
  std::unordered_map<NodeId, std::optional<std::size_t>> known;
  for (const std::string& id : ids) {
    std::optional<NodeId> outer;
    if (const std::optional<NodeId> node = s.node(id)) {
      const Node* n = s.doc.get(*node);
      std::optional<NodeId> at = n ? n->parent : std::nullopt;
      for (std::size_t steps = 0; at && *at != s.root && steps <= s.doc.nodes().size(); ++steps) {
        const Node* a = s.doc.get(*at);
        if (!a) break;
        if (a->kind.is<NodeKind::Frame>()) outer = *at;
        at = a->parent;
      }
    }
    if (!outer) {
      out.frame_of.emplace_back();
      continue;
    }
    if (const auto it = known.find(*outer); it != known.end()) {
      out.frame_of.push_back(it->second);
      continue;
    }
    std::optional<std::size_t> index;
    if (const std::optional<Json> rec = element_of(s, *outer)) {
      std::array<double, 4> rect{};
      std::string name;
      if (rec->is_object()) {
        rect = {zf::number_or(*rec, "x", 0), zf::number_or(*rec, "y", 0),
                zf::number_or(*rec, "width", 0), zf::number_or(*rec, "height", 0)};
        name = zf::text_or(*rec, "name", "");
      }
      index = out.frame_rects.size();
      out.frame_rects.push_back(rect);
      out.frame_names.push_back(std::move(name));
    }
    known.emplace(*outer, index);
    out.frame_of.push_back(index);
  }
  return out;
}

Json gather(const Session& s, const std::optional<std::vector<std::string>>& ids) {
  const GatherLists lists = gather_list_of(s, ids, false);
  Json take = Json::array();
  for (const auto& [picture, unit] : lists.take) take.push_back(Json::array({picture, unit}));
  Json skip = Json::object();
  for (const auto& [id, reason] : lists.skip) skip[id] = reason;
  Json layers = Json::array();
  for (const auto& [layer, base] : lists.layers) layers.push_back(Json::array({layer, base}));
  return Json{{"take", std::move(take)}, {"skip", std::move(skip)}, {"layers", std::move(layers)}};
}

}  // namespace zefra_core::session
