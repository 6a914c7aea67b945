// Read-only questions about the whole board for the shell's pickers and panels: the tags in use
// ("boardTags"), the frames nearest a point or element ("framesNear"), the pictures and videos
// carrying a look ("looks"), how many names begin with a text ("nameCount") and the frames to
// name automatically ("autoNames").
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <unordered_set>

#include <nlohmann/json.hpp>
#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>

#include "layout/total_order.hpp"
#include "session/ops/ops.hpp"
#include "session/roles.hpp"
#include "zefra_core/session/watch.hpp"
#include "zefra_core/zefra/board_json.hpp"

namespace zefra_core::session::ops {

namespace zf = zefra_core::zefra;

namespace {

constexpr std::uint64_t kDefaultNearLimit = 30;

bool mentions(const std::string* text, std::string_view quoted) {
  return text && text->find(quoted) != std::string::npos;
}

// The centre of an element record's box.
std::pair<double, double> centre_of(const Json& record) {
  return {zf::number_or(record, "x", 0) + zf::number_or(record, "width", 0) / 2,
          zf::number_or(record, "y", 0) + zf::number_or(record, "height", 0) / 2};
}

}  // namespace

Json board_tags_op(const Session& s) {
  std::map<std::string, std::size_t> counts;
  s.walk_elements([&](NodeId id, const std::string&) {
    const quadrel_doc::node::Node* n = s.doc.get(id);
    if (!n) return;
    const std::string* stored = data_of(*n, "zefra");
    if (!mentions(stored, "\"tags\"")) stored = data_of(*n, kFrameElementKey);
    if (!mentions(stored, "\"tags\"")) return;
    const std::optional<Json> v = zf::stored_json(stored);
    const Json* tags = v && v->is_object() ? zf::member(*v, "tags") : nullptr;
    if (!tags || !tags->is_array()) return;
    for (const Json& tag : *tags) {
      if (tag.is_string()) ++counts[tag.get<std::string>()];
    }
  });
  std::vector<std::pair<std::string, std::size_t>> sorted(counts.begin(), counts.end());
  // The map gives byte order; a stable sort by count keeps it among equal counts.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  Json tags = Json::array();
  for (const auto& [tag, count] : sorted) tags.push_back(tag);
  return info_answer(Json{{"tags", std::move(tags)}});
}

Json frames_near_op(const Session& s, const Json& request) {
  double px = 0;
  double py = 0;
  if (const Json* at = zf::member(request, "at"); at && at->is_array()) {
    if (!at->empty()) px = zf::number_of((*at)[0]).value_or(0);
    if (at->size() > 1) py = zf::number_of((*at)[1]).value_or(0);
  }
  if (const std::optional<std::string> of = zf::text(request, "of")) {
    const std::optional<NodeId> node = s.node(*of);
    if (const std::optional<Json> rec = node ? element_of(s, *node) : std::nullopt) {
      std::tie(px, py) = centre_of(*rec);
    }
  }
  const std::uint64_t limit = zf::count(request, "limit").value_or(kDefaultNearLimit);

  struct Near {
    std::string id;
    std::string name;
    double distance = 0;
  };
  std::vector<Near> found;
  s.walk_elements([&](NodeId id, const std::string&) {
    const quadrel_doc::node::Node* n = s.doc.get(id);
    if (!n) return;
    const std::string* kind = data_of(*n, "zefra.kind");
    const bool frame = (kind && *kind == "frame") ||
                       mentions(data_of(*n, kFrameElementKey), "\"frame\"");
    if (!frame) return;
    const std::optional<Json> rec = element_of(s, id);
    if (!rec || !rec->is_object() || zf::text(*rec, "kind") != std::optional<std::string>("frame")) {
      return;
    }
    std::optional<std::string> fid = zf::text(*rec, "id");
    if (!fid) return;
    std::string name = zf::text_or(*rec, "name", "");
    if (name.empty()) name = "Frame";
    const auto [cx, cy] = centre_of(*rec);
    found.push_back({std::move(*fid), std::move(name), std::hypot(cx - px, cy - py)});
  });
  std::stable_sort(found.begin(), found.end(), [](const Near& a, const Near& b) {
    return layout::before(a.distance, b.distance);
  });
  if (found.size() > limit) found.resize(static_cast<std::size_t>(limit));
  Json frames = Json::array();
  for (Near& f : found) frames.push_back(Json::array({std::move(f.id), std::move(f.name)}));
  return info_answer(Json{{"frames", std::move(frames)}});
}

Json looks_op(const Session& s) {
  Json list = Json::array();
  s.walk_elements([&](NodeId id, const std::string&) {
    const quadrel_doc::node::Node* n = s.doc.get(id);
    const std::string* stored = n ? data_of(*n, "zefra") : nullptr;
    if (!mentions(stored, "\"develop\"") && !mentions(stored, "\"grade\"")) return;
    const std::optional<Json> rec = element_of(s, id);
    if (!rec || !rec->is_object()) return;
    const std::string kind = zf::text_or(*rec, "kind", "");
    const char* file_key = kind == "image" || kind == "gif" ? "file"
                           : kind == "video"                ? "poster"
                                                            : nullptr;
    const std::optional<std::string> file = file_key ? zf::text(*rec, file_key) : std::nullopt;
    if (!file) return;
    const Json* develop = zf::member(*rec, "develop");
    const Json* grade = zf::member(*rec, "grade");
    const Json d = develop ? *develop : Json();
    const Json g = grade ? *grade : Json();
    if (d.is_null() && g.is_null()) return;
    list.push_back(Json::array({*file, d, g}));
  });
  return info_answer(Json{{"list", std::move(list)}});
}

Json name_count_op(const Session& s, const Json& request) {
  const std::string base = zf::text_or(request, "base", "");
  std::vector<NodeId> nodes;
  s.walk_elements([&](NodeId id, const std::string&) { nodes.push_back(id); });
  const auto begins = [&](std::string_view name) { return name.substr(0, base.size()) == base; };
  const std::size_t count = tbb::parallel_reduce(
      tbb::blocked_range<std::size_t>(0, nodes.size()), std::size_t{0},
      [&](const tbb::blocked_range<std::size_t>& r, std::size_t sum) {
        for (std::size_t i = r.begin(); i != r.end(); ++i) {
          const quadrel_doc::node::Node* n = s.doc.get(nodes[i]);
          if (!n) continue;
          if (!data_of(*n, kRoleKey)) {
            sum += begins(n->name) ? 1 : 0;
            continue;
          }
          const std::optional<Json> rec = element_of(s, nodes[i]);
          const std::optional<std::string> name =
              rec && rec->is_object() ? zf::text(*rec, "name") : std::nullopt;
          sum += (name ? begins(*name) : base.empty()) ? 1 : 0;
        }
        return sum;
      },
      std::plus<>());
  return Json{{"count", count}};
}

namespace {

Json optional_text(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json();
}

}  // namespace

Json auto_names_op(Session& s, const Json& request) {
  const std::shared_ptr<const watch::Frames> watched = s.frame_watch().frames(s);
  if (const Json* sigs = zf::member(request, "sigs"); sigs && sigs->is_array()) {
    std::unordered_set<std::string> wanted;
    for (const Json& id : *sigs) {
      if (id.is_string()) wanted.insert(id.get<std::string>());
    }
    Json map = Json::object();
    for (const watch::Frame& frame : watched->frames) {
      if (wanted.count(frame.item.id) > 0) map[frame.item.id] = frame.sig;
    }
    return info_answer(Json{{"sigs", std::move(map)}});
  }
  const Json* known = zf::member(request, "known");
  if (known && !known->is_object()) known = nullptr;
  Json frames = Json::array();
  for (const watch::Frame& frame : watched->frames) {
    if (known) {
      const auto seen = known->find(frame.item.id);
      if (seen != known->end() && seen->is_string() && seen->get_ref<const std::string&>() == frame.sig) {
        continue;
      }
    }
    Json pics = Json::array();
    for (const watch::Item& item : frame.members) {
      pics.push_back(Json::array(
          {item.id, optional_text(item.name), item.auto_named, optional_text(item.file)}));
    }
    frames.push_back(Json{{"id", frame.item.id},
                          {"name", optional_text(frame.item.name)},
                          {"autoNamed", frame.item.auto_named},
                          {"sig", frame.sig},
                          {"pics", std::move(pics)}});
  }
  if (frames.empty()) return info_answer(Json{{"frames", std::move(frames)}});
  return info_answer(Json{{"frames", std::move(frames)}, {"taken", watched->taken}});
}

namespace {

Json board_tags_named(Session& s, Request&) { return board_tags_op(s); }
Json frames_near_named(Session& s, Request& r) { return frames_near_op(s, r.json); }
Json looks_named(Session& s, Request&) { return looks_op(s); }
Json name_count_early(Session& s, const Json& request) { return name_count_op(s, request); }
Json auto_names_early(Session& s, const Json& request) { return auto_names_op(s, request); }

}  // namespace

void add_board_query_ops(Table& table) {
  table.named.emplace("boardTags", &board_tags_named);
  table.named.emplace("framesNear", &frames_near_named);
  table.named.emplace("looks", &looks_named);
  table.early.emplace("nameCount", &name_count_early);
  table.early.emplace("autoNames", &auto_names_early);
}

}  // namespace zefra_core::session::ops
