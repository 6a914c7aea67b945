// "search" and "stepFrame": read-only walks over every element of the board. The per-element
// work (building the record and matching it, or taking its place) runs on the worker pool; each
// task only reads the session and keeps its own list, and the lists are joined afterwards, so
// the answer does not depend on the schedule.
#include <algorithm>
#include <cmath>
#include <set>

#include <nlohmann/json.hpp>
#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include "session/ops/ops.hpp"
#include "zefra_core/search.hpp"
#include "zefra_core/session.hpp"
#include "zefra_core/session/panel/commands.hpp"
#include "zefra_core/zefra/board_json.hpp"

namespace zefra_core::session::ops {

namespace zf = zefra_core::zefra;
namespace commands = panel::commands;

namespace {

std::vector<NodeId> elements_in_tree_order(const Session& s) {
  std::vector<NodeId> out;
  s.walk_elements([&](NodeId node, const std::string&) { out.push_back(node); });
  return out;
}

// `each(position, node, out)` for every node on the pool; the items each call appends, joined
// in no particular order.
template <class T, class Each>
std::vector<T> gather(const std::vector<NodeId>& nodes, const Each& each) {
  tbb::enumerable_thread_specific<std::vector<T>> parts;
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, nodes.size(), 256),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      std::vector<T>& mine = parts.local();
                      for (std::size_t i = range.begin(); i != range.end(); ++i) {
                        each(i, nodes[i], mine);
                      }
                    });
  std::vector<T> out;
  for (std::vector<T>& part : parts) {
    out.insert(out.end(), std::make_move_iterator(part.begin()),
               std::make_move_iterator(part.end()));
  }
  return out;
}

// What frame stepping needs of an element.
struct FramePlace {
  std::string id;
  std::optional<std::string> frame_id;
  bool frame = false;
  double x = 0, y = 0, w = 0, h = 0;
};

// Left to right, then top to bottom where x does not decide.
bool reads_before(const FramePlace& l, const FramePlace& r) {
  if (!std::isnan(l.x) && !std::isnan(r.x) && l.x != r.x) return l.x < r.x;
  return l.y < r.y;
}

}  // namespace

Json search_op(Session& s, const Json& request) {
  const std::vector<std::string> words = search::words(zf::text_or(request, "query", ""));
  if (words.empty()) return Json{{"hits", Json::array()}};
  std::vector<std::string> folded;
  folded.reserve(words.size());
  for (const std::string& w : words) folded.push_back(search::fold(w));
  const std::vector<NodeId> nodes = elements_in_tree_order(s);
  std::vector<search::Hit> hits = gather<search::Hit>(
      nodes, [&](std::size_t position, NodeId node, std::vector<search::Hit>& out) {
        const std::optional<Json> record = element_of(s, node);
        if (!record) return;
        if (std::optional<search::Hit> h = search::hit(position, *record, words, folded)) {
          out.push_back(std::move(*h));
        }
      });
  return Json{{"hits", search::finish(std::move(hits))}};
}

Json step_frame_op(Session& s, const Json& request) {
  const std::vector<std::string> listed = zf::id_list(request, "ids");
  const std::set<std::string> current(listed.begin(), listed.end());
  const bool forward = zf::bool_or(request, "forward", true);

  const std::vector<NodeId> nodes = elements_in_tree_order(s);
  std::vector<std::pair<std::size_t, FramePlace>> places = gather<std::pair<std::size_t, FramePlace>>(
      nodes, [&](std::size_t position, NodeId node, auto& out) {
        const std::optional<commands::Lite> lite = commands::lite_of(s, node);
        if (!lite || (lite->kind != "frame" && !lite->in_frame)) return;
        const std::optional<Place> place = s.place(node);
        if (!place) return;
        FramePlace p{place->first, chain_of(s, node).frame_id, lite->kind == "frame",
                     place->second[0], place->second[1], place->second[2], place->second[3]};
        out.emplace_back(position, std::move(p));
      });
  // Back in tree order, so that the stable sort below breaks ties as the board walk does.
  std::sort(places.begin(), places.end(),
            [](const auto& l, const auto& r) { return l.first < r.first; });

  std::set<std::string> containing;
  for (const auto& [position, p] : places) {
    if (p.frame_id && current.count(p.id) > 0) containing.insert(*p.frame_id);
  }
  std::vector<FramePlace> frames;
  for (auto& [position, p] : places) {
    if (p.frame) frames.push_back(std::move(p));
  }
  if (frames.empty()) return Json{{"frame", nullptr}};
  std::stable_sort(frames.begin(), frames.end(), reads_before);

  const std::size_t n = frames.size();
  std::size_t next = forward ? 0 : n - 1;
  for (std::size_t i = 0; i < n; ++i) {
    if (current.count(frames[i].id) > 0 || containing.count(frames[i].id) > 0) {
      next = forward ? (i + 1) % n : (i + n - 1) % n;
      break;
    }
  }
  const FramePlace& f = frames[next];
  return Json{{"frame", Json::array({f.id, zf::finite_or_null(f.x), zf::finite_or_null(f.y),
                                     zf::finite_or_null(f.w), zf::finite_or_null(f.h)})}};
}

void add_search_ops(Table& table) {
  table.early.emplace("search", &search_op);
  table.early.emplace("stepFrame", &step_frame_op);
}

}  // namespace zefra_core::session::ops
