// "mask": making, typing and releasing masks, cut-outs and masked copies of pictures, baking a
// mask into its picture, the pixel layers of the pixel tools, and the read-only summaries the
// shell draws masks and picture panels from. Every action runs in a journal of its own, so a
// refused action leaves the board exactly as it was.
#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "session/mask_parts.hpp"
#include "session/ops/ops.hpp"
#include "session/places.hpp"
#include "session/roles.hpp"
#include "zefra_core/session.hpp"
#include "zefra_core/session/mask.hpp"
#include "zefra_core/zefra/board_json.hpp"

namespace zefra_core::session {

namespace qd = quadrel_doc;
namespace zf = zefra_core::zefra;
using qd::node::Node;

namespace mask {
namespace {

// What an action ends with: a refusal, a direct answer, or the selection and info of the
// standard answer.
struct Outcome {
  std::optional<std::string> error;
  std::optional<Json> direct;
  std::optional<Json> selection;
  Json info;
};

Outcome refused(std::string message) { return Outcome{std::move(message), {}, {}, nullptr}; }
Outcome direct(Json info) { return Outcome{{}, std::move(info), {}, nullptr}; }
Outcome selecting(Json selection, Json info = nullptr) {
  return Outcome{{}, {}, std::move(selection), std::move(info)};
}

// Runs `body` in a journal of its own. When it reports failure (false) or throws, exactly what it
// changed is put back; otherwise its changes join the journal around it.
bool contained(Session& s, const std::function<bool()>& body) {
  std::optional<qd::Journal> outer = std::move(s.doc.journal);
  const Session::AnswerMarks marks = s.answer_marks();
  s.doc.begin_journal();
  const auto put_back = [&] {
    qd::Journal mine = std::move(*s.doc.journal);
    s.doc.journal = std::move(outer);
    (void)s.doc.restore(std::move(mine));
    s.index();
    s.put_answer_marks(marks);
  };
  bool ok = false;
  try {
    ok = body();
  } catch (...) {
    put_back();
    throw;
  }
  if (!ok) {
    put_back();
    return false;
  }
  qd::Journal mine = std::move(*s.doc.journal);
  s.doc.journal = std::move(outer);
  if (s.doc.journal) s.doc.journal->absorb(std::move(mine));
  return true;
}

std::vector<NodeId> live_nodes(const Session& s, const std::vector<std::string>& ids) {
  std::vector<NodeId> out;
  for (const std::string& id : ids) {
    if (const auto n = live_node(s, id)) out.push_back(*n);
  }
  return out;
}

// The node inserted for the first id an "insert" reported.
std::optional<NodeId> insert_record(Session& s, Json record) {
  const CommandResult done =
      s.command("insert", Json{{"elements", Json::array({std::move(record)})}}, {});
  if (!done.ids || done.ids->empty()) return std::nullopt;
  return live_node(s, done.ids->front());
}

// The picture a request names: the picture of its pixel family, or the element itself.
struct Source {
  NodeId node;
  Json record;
  // The picture's pixel group when it has one, else the picture: where copies go beside.
  NodeId container;
};

std::optional<Source> source_of(const Session& s, const std::string& id) {
  const std::optional<PixelLayers> pl = pixel_layers(s, id);
  const std::string picture = pl ? pl->picture : id;
  const std::optional<NodeId> node = live_node(s, picture);
  std::optional<Json> record = node ? element_of(s, *node) : std::nullopt;
  if (!record) return std::nullopt;
  NodeId container = *node;
  const Node* n = s.doc.get(*node);
  if (n->parent) {
    const Node* p = s.doc.get(*n->parent);
    if (p && data_of(*p, kPixelOfKey)) container = p->id;
  }
  return Source{*node, std::move(*record), container};
}

// ---- actions ----

Outcome mask_type(Session& s, const Json& request, const std::vector<std::string>& ids) {
  const std::string type = zf::text_or(request, "type", "alpha");
  if (type != "alpha" && type != "vector" && type != "luminance") return refused("type?");
  Json changed = Json::array();
  for (const NodeId n : live_nodes(s, ids)) {
    if (!s.doc.get(n)->is_mask) continue;
    std::optional<Json> rec = element_of(s, n);
    if (!rec) continue;
    Json next = *rec;
    if (type == "alpha") {
      next.erase("maskType");
    } else {
      next["maskType"] = type;
    }
    if (next != *rec) changed.push_back(std::move(next));
  }
  if (const std::optional<Structural> bad = s.patch(changed)) return refused(to_string(*bad));
  return selecting(ids);
}

Outcome use_as_mask(Session& s, const std::vector<std::string>& ids) {
  const std::vector<NodeId> nodes = s.normalize(live_nodes(s, ids));
  if (nodes.empty()) return refused("nothing selected");
  if (nodes.size() == 1) {
    Node* n = s.doc.get_mut(nodes.front());
    n->is_mask = !n->is_mask;
    return selecting(ids);
  }
  const CommandResult grouped = s.command("group", Json::object(), nodes);
  // The command hands its targets back when it makes nothing.
  const bool made = grouped.nodes.size() == 1 &&
                    std::find(nodes.begin(), nodes.end(), grouped.nodes.front()) == nodes.end();
  if (!made) return refused("could not group");
  const NodeId group = grouped.nodes.front();
  Node* g = s.doc.get_mut(group);
  const std::optional<NodeId> bottom =
      g->children.empty() ? std::nullopt : std::optional<NodeId>(g->children.front());
  g->name = "Mask group";
  const std::optional<std::string> gid = s.element_id(group) ? s.element_id(group) : g->source_id;
  if (bottom) s.doc.get_mut(*bottom)->is_mask = true;
  drop_order(s);
  if (!gid) return Outcome{};
  return selecting(Json::array({*gid}));
}

Outcome remove_mask(Session& s, const std::vector<std::string>& ids) {
  for (const NodeId n : live_nodes(s, ids)) {
    const std::vector<NodeId> children = s.doc.get(n)->children;
    for (const NodeId k : children) {
      const Node* c = s.doc.get(k);
      if (c && c->is_mask) s.doc.get_mut(k)->is_mask = false;
    }
    if (s.doc.get(n)->is_mask) s.doc.get_mut(n)->is_mask = false;
  }
  return selecting(ids);
}

Outcome apply_mask(Session& s, const Json& request) {
  const std::optional<PixelLayers> pl = pixel_layers(s, zf::text_or(request, "id", ""));
  const std::optional<NodeId> picture = pl ? live_node(s, pl->picture) : std::nullopt;
  std::optional<Json> record = picture ? element_of(s, *picture) : std::nullopt;
  if (!record) return refused("no picture");
  (*record)["file"] = zf::text_or(request, "file", "");
  if (const std::optional<Structural> bad = s.patch(Json::array({std::move(*record)}))) {
    return refused(to_string(*bad));
  }
  (void)remove_pixels(s, pl->picture, "mask");
  (void)remove_pixels(s, pl->picture, "colour");
  return selecting(Json::array({pl->picture}));
}

Outcome new_picture(Session& s, const Json& request) {
  const std::optional<Source> src = source_of(s, zf::text_or(request, "id", ""));
  if (!src) return refused("no picture");
  std::array<double, 4> box{};
  if (const Json* given = zf::member(request, "box"); given && given->is_array()) {
    for (std::size_t i = 0; i < 4 && i < given->size(); ++i) {
      box[i] = zf::number_of((*given)[i]).value_or(0);
    }
  } else {
    box = {zf::number_or(src->record, "x", 0), zf::number_or(src->record, "y", 0),
           zf::number_or(src->record, "width", 0), zf::number_or(src->record, "height", 0)};
  }
  double x = box[0], y = box[1];
  if (zf::flag(request, "beside")) {
    const qd::geom::Rect r = world_aabb(s.doc, src->container);
    x = static_cast<double>(r.x) + static_cast<double>(r.w) + 24;
    y = static_cast<double>(r.y);
  }
  const std::string fresh = fresh_id();
  Json record{{"id", fresh},
              {"kind", "image"},
              {"file", zf::text_or(request, "file", "")},
              {"x", zf::finite_or_null(x)},
              {"y", zf::finite_or_null(y)},
              {"width", zf::finite_or_null(box[2])},
              {"height", zf::finite_or_null(box[3])},
              {"angle", zf::number_or(src->record, "angle", 0)},
              {"name", zf::text_or(request, "name", "Cut out")}};
  copy_container(s, record, src->container);
  if (const std::optional<NodeId> node = insert_record(s, std::move(record))) {
    put_beside(s, *node, src->container, true);
  }
  drop_order(s);
  return selecting(Json::array({fresh}));
}

Outcome new_masked_copy(Session& s, const Json& request) {
  const std::optional<Source> src = source_of(s, zf::text_or(request, "id", ""));
  if (!src) return refused("no picture");
  const std::string fresh = fresh_id();
  Json copy = src->record;
  copy["id"] = fresh;
  copy.erase("groupIds");
  copy.erase("frameId");
  copy_container(s, copy, src->container);
  if (const std::optional<NodeId> node = insert_record(s, std::move(copy))) {
    put_beside(s, *node, src->container, true);
  }
  const qd::Result<Json> layer = set_pixels(s, fresh, "mask", zf::text_or(request, "maskFile", ""));
  if (!layer) return refused(layer.error());
  if (const std::optional<NodeId> node = live_node(s, fresh)) {
    if (const std::optional<NodeId> parent = s.doc.get(*node)->parent) {
      std::string name = zf::text_or(src->record, "name", "");
      if (name.empty()) name = "Picture";
      s.doc.get_mut(*parent)->name = name + " masked";
    }
  }
  drop_order(s);
  return selecting(Json::array({fresh}));
}

Outcome set_pixels_one(Session& s, const Json& request) {
  const std::string id = zf::text_or(request, "id", "");
  qd::Result<Json> done = set_pixels_req(s, id, request);
  if (!done) return refused(done.error());
  return selecting(Json::array({id}), std::move(*done));
}

Outcome set_pixels_many(Session& s, const Json& request) {
  const Json* items = zf::member(request, "items");
  Json results = Json::array();
  Json selection = Json::array();
  if (items && items->is_array()) {
    for (const Json& item : *items) {
      const std::optional<std::string> given = zf::text(item, "id");
      const std::string id = given.value_or("");
      if (given) selection.push_back(id);
      // A failing item leaves nothing behind and does not stop the others.
      std::optional<qd::Result<Json>> done;
      contained(s, [&] {
        done.emplace(set_pixels_req(s, id, item));
        return done->ok();
      });
      if (done->ok()) {
        results.push_back(std::move(done->value()));
      } else {
        results.push_back(Json{{"error", done->error()}, {"id", id}});
      }
    }
  }
  return selecting(std::move(selection), std::move(results));
}

Outcome remove_pixels_one(Session& s, const Json& request) {
  const std::string id = zf::text_or(request, "id", "");
  // The family is read first: once a layer named by the request is gone it names nothing, and
  // the picture it belonged to is what stays to select.
  const std::optional<PixelLayers> pl = pixel_layers(s, id);
  const qd::Result<void> done = remove_pixels(s, id, zf::text_or(request, "role", "mask"));
  if (!done) return refused(done.error());
  return selecting(Json::array({pl ? pl->picture : id}));
}

using Action = std::function<Outcome(Session&, const Json&, const std::vector<std::string>&)>;

const std::map<std::string, Action, std::less<>>& actions() {
  static const std::map<std::string, Action, std::less<>> table{
      {"maskType", mask_type},
      {"useAsMask", [](Session& s, const Json&, const auto& ids) { return use_as_mask(s, ids); }},
      {"removeMask", [](Session& s, const Json&, const auto& ids) { return remove_mask(s, ids); }},
      {"applyMask", [](Session& s, const Json& r, const auto&) { return apply_mask(s, r); }},
      {"newPicture", [](Session& s, const Json& r, const auto&) { return new_picture(s, r); }},
      {"newMaskedCopy",
       [](Session& s, const Json& r, const auto&) { return new_masked_copy(s, r); }},
      {"pictures",
       [](Session& s, const Json& r, const auto& ids) {
         return direct(selection_pictures(s, ids, zf::bool_or(r, "pictures", true),
                                          zf::bool_or(r, "masks", false)));
       }},
      {"relations", [](Session& s, const Json&, const auto&) { return direct(mask_relations(s)); }},
      {"pixelLayers",
       [](Session& s, const Json& r, const auto&) {
         return direct(pixel_info(s, zf::text_or(r, "id", "")));
       }},
      {"setPixels", [](Session& s, const Json& r, const auto&) { return set_pixels_one(s, r); }},
      {"setPixelsMany",
       [](Session& s, const Json& r, const auto&) { return set_pixels_many(s, r); }},
      {"removePixels",
       [](Session& s, const Json& r, const auto&) { return remove_pixels_one(s, r); }},
      {"repairPixels",
       [](Session& s, const Json&, const auto&) {
         Outcome out;
         out.info = Json{{"repaired", repair_pixels(s)}};
         return out;
       }},
  };
  return table;
}

}  // namespace

Json mask_op(Session& s, const Json& request, std::uint64_t rev0) {
  const std::string action = zf::text_or(request, "action", "");
  const auto found = actions().find(action);
  if (found == actions().end()) return Json{{"error", "mask: " + action + "?"}};
  const std::vector<std::string> ids = zf::id_list(request, "ids");
  Outcome out;
  contained(s, [&] {
    out = found->second(s, request, ids);
    return !out.error;
  });
  if (out.error) return Json{{"error", *out.error}};
  if (out.direct) {
    return Json{{"changed", Json::array()}, {"removed", Json::array()}, {"info", *out.direct}};
  }
  Json answer = s.answer(rev0);
  if (out.selection) answer["selection"] = std::move(*out.selection);
  if (!out.info.is_null()) answer["info"] = std::move(out.info);
  return answer;
}

}  // namespace mask

namespace ops {
namespace {

Json mask_handler(Session& s, Request& r) { return mask::mask_op(s, r.json, r.rev0); }

}  // namespace

void add_mask_ops(Table& table) { table.named.emplace("mask", &mask_handler); }

}  // namespace ops
}  // namespace zefra_core::session
