// "toggleAutoLayout", "removeAutoLayout", "updateAutoLayout", "setLayoutChild" and
// "layoutGrids": how frames lay out their children, a child's own layout settings, and the
// layout grids drawn on frames.
#include <algorithm>
#include <string>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "quadrel_doc/json_io.hpp"
#include "session/ops/ops.hpp"
#include "session/roles.hpp"
#include "session/structural.hpp"
#include "zefra_core/layout/layout.hpp"
#include "zefra_core/session.hpp"
#include "zefra_core/session/styles.hpp"
#include "zefra_core/zefra/board_json.hpp"

namespace zefra_core::session {

namespace qd = quadrel_doc;
namespace zf = zefra_core::zefra;
using qd::node::AutoLayout;
using qd::node::LayoutAlign;
using qd::node::LayoutDirection;
using qd::node::Node;
using qd::node::Sizing;

namespace ops {

void update_auto_layout(edit::Ops& ops, const Json& patch, bool direction_changed,
                        bool columns_given) {
  edit::Tx tx;
  qd::Document& doc = ops.doc;
  for (const NodeId id : ops.ids) {
    const Node* n = doc.get(id);
    const AutoLayout* now = n ? layout::auto_layout_of(*n) : nullptr;
    if (!now) continue;
    if (!direction_changed && !columns_given) {
      AutoLayout copy = *now;
      apply_auto_layout(copy, patch);
      if (copy == *now) continue;
    }
    const std::vector<NodeId> kids = n->children;
    Node* w = tx.edit.node(doc, id);
    apply_auto_layout(*qd::node::frame_props(*w)->auto_layout, patch);
    if (direction_changed) w->plugin_data.erase("zefra.masonry");
    if (direction_changed || columns_given) {
      for (const NodeId k : kids) {
        const Node* c = doc.get(k);
        if (!c || !c->layout_child->grid_column) continue;
        tx.edit.node(doc, k)->layout_child->grid_column.reset();
      }
    }
    layout::layout_node(doc, tx.edit, id);
    layout::relayout_up(doc, tx.edit, id);
  }
  (void)tx.commit(doc);
}

namespace auto_layout_ops {
namespace {

Json answer_with(Session& s, std::uint64_t rev0, const std::vector<NodeId>& selection) {
  Json answer = s.answer(rev0);
  answer["selection"] = element_ids_json(s, selection);
  return answer;
}

Json toggle(Session& s, Request& r) {
  edit::Ops o{r.targets, s.doc};
  edit::toggle_auto_layout(o);
  return answer_with(s, r.rev0, o.ids);
}

Json remove(Session& s, Request& r) {
  edit::Ops o{r.targets, s.doc};
  edit::remove_auto_layout(o);
  return answer_with(s, r.rev0, o.ids);
}

Json update(Session& s, Request& r) {
  const Json* set = zf::member(r.json, "set");
  const Json patch = set ? *set : Json();
  edit::Ops o{r.targets, s.doc};
  const Json* direction = zf::member(patch, "direction");
  if (direction && *direction == "masonry") {
    edit::masonry_core(o, std::nullopt, std::nullopt, false);
  } else if (direction && direction->is_string()) {
    update_auto_layout(o, patch, true, false);
  } else {
    update_auto_layout(o, patch, false, zf::member(patch, "columns") != nullptr);
  }
  return answer_with(s, r.rev0, o.ids);
}

Json set_layout_child(Session& s, Request& r) {
  const Json* set = zf::member(r.json, "set");
  const Json patch = set ? *set : Json();
  std::vector<NodeId> touched;
  for (const std::string& id : r.selection_ids) {
    const std::optional<NodeId> node = s.node(id);
    Node* n = node ? s.doc.get_mut(*node) : nullptr;
    if (!n) continue;
    apply_layout_child(*n, patch);
    touched.push_back(*node);
    if (n->parent) touched.push_back(*n->parent);
  }
  s.settle(std::move(touched), {});
  Json answer = s.answer(r.rev0);
  answer["selection"] = r.selection_ids;
  return answer;
}

Json layout_grids(Session& s, const Json& request) {
  const std::uint64_t rev0 = s.doc.dirty.revision;
  const std::vector<std::string> selection = zf::id_list(request, "selection");
  const Json* list = zf::member(request, "grids");
  std::optional<std::vector<qd::paint::LayoutGrid>> grids;
  if (list) {
    if (auto read = qd::json_io::read<std::vector<qd::paint::LayoutGrid>>(*list)) {
      grids = std::move(read.value());
    }
  }
  if (!grids) return Json{{"error", "grids?"}};
  std::vector<NodeId> targets;
  for (const std::string& id : selection) {
    const std::optional<NodeId> node = s.node(id);
    const Node* n = node ? s.doc.get(*node) : nullptr;
    if (!n || !qd::node::frame_props(*n) || data_of(*n, kRoleKey)) continue;
    targets.push_back(*node);
  }
  for (const NodeId id : targets) qd::node::frame_props(*s.doc.get_mut(id))->grids = *grids;
  styles::drop_stale_links(s.doc, targets);
  Json answer = s.answer(rev0);
  answer["selection"] = selection;
  return answer;
}

}  // namespace
}  // namespace auto_layout_ops

void add_auto_layout_ops(Table& table) {
  using namespace auto_layout_ops;
  table.early.emplace("layoutGrids", layout_grids);
  table.named.emplace("setLayoutChild", set_layout_child);
  table.after_move.emplace("toggleAutoLayout", toggle);
  table.after_move.emplace("removeAutoLayout", remove);
  table.after_move.emplace("updateAutoLayout", update);
}

}  // namespace ops
}  // namespace zefra_core::session
