// The watch index of frames: items per element node, refreshed from the document's change log,
// and the frames answer with its signatures.
#include "zefra_core/session/watch.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <unordered_set>
#include <utility>

#include <nlohmann/json.hpp>
#include <tbb/parallel_for.h>

#include "quadrel_doc/json_io.hpp"
#include "session/roles.hpp"
#include "zefra_core/session.hpp"
#include "zefra_core/session/compact.hpp"
#include "zefra_core/zefra/board_json.hpp"
#include "zefra_core/zefra/element.hpp"

namespace zefra_core::session::watch {

namespace qd = quadrel_doc;
namespace zf = zefra_core::zefra;

namespace {

// Lists longer than this are recomputed on the workers.
constexpr std::size_t kSerialItems = 511;

// What an element's stored blob says: an object, or the three values as an array in this order.
struct Stored {
  std::optional<std::string> file;
  std::optional<std::string> poster;
  std::optional<bool> auto_named;
};

std::optional<std::string> text_at(const Json* v) {
  if (v && v->is_string()) return v->get<std::string>();
  return std::nullopt;
}

std::optional<bool> flag_at(const Json* v) {
  if (v && v->is_boolean()) return v->get<bool>();
  return std::nullopt;
}

Stored stored_of(const std::string* text) {
  if (!text) return {};
  static constexpr std::array<std::string_view, 3> kKeys{"file", "poster", "autoNamed"};
  const qd::Result<Json> parsed = qd::json_io::parse(*text, qd::json_io::RejectDuplicates{1, kKeys});
  if (!parsed) return {};
  const Json& v = *parsed;
  if (v.is_object()) {
    return Stored{text_at(zf::member(v, "file")), text_at(zf::member(v, "poster")),
                  flag_at(zf::member(v, "autoNamed"))};
  }
  if (v.is_array()) {
    const auto at = [&v](std::size_t i) { return i < v.size() ? &v[i] : nullptr; };
    return Stored{text_at(at(0)), text_at(at(1)), flag_at(at(2))};
  }
  return {};
}

bool is_media(std::string_view kind) {
  return kind == "image" || kind == "gif" || kind == "video";
}

void feed_text(SipHash13& h, std::string_view text) {
  h.write(text);
  h.write_byte(0xFF);
}

void feed_optional(SipHash13& h, const std::optional<std::string>& text) {
  h.write_u64_le(text ? 1 : 0);
  if (text) feed_text(h, *text);
}

// The items of `nodes` in their order, on the workers when there are many.
std::vector<std::optional<Item>> items_of(const Session& s, const std::vector<NodeId>& nodes,
                                          bool parallel) {
  std::vector<std::optional<Item>> out(nodes.size());
  if (!parallel) {
    for (std::size_t i = 0; i < nodes.size(); ++i) out[i] = item_of(s, nodes[i]);
    return out;
  }
  tbb::parallel_for(std::size_t{0}, nodes.size(), [&](std::size_t i) { out[i] = item_of(s, nodes[i]); });
  return out;
}

}  // namespace

std::optional<std::string> file_of(std::string_view kind, const std::optional<std::string>& file,
                                   const std::optional<std::string>& poster) {
  if (kind == "video") return poster;
  if (kind == "image" || kind == "gif") return file.value_or("");
  return std::nullopt;
}

std::optional<Item> item_of(const Session& s, NodeId id) {
  const qd::node::Node* n = s.doc.get(id);
  if (!n || n->kind.is<qd::node::NodeKind::Page>() || has_role(*n, kGroup)) return std::nullopt;
  if (has_role(*n, kLayoutGroup)) {
    const std::optional<Json> rec = element_of(s, id);
    if (!rec || !rec->is_object()) return std::nullopt;
    Item item;
    item.id = zf::text_or(*rec, "id", "");
    item.kind = zf::text_or(*rec, "kind", "");
    item.name = zf::text(*rec, "name");
    if (item.name && item.name->empty()) item.name.reset();
    item.frame_id = zf::text(*rec, "frameId");
    item.file = file_of(item.kind, zf::text(*rec, "file"), zf::text(*rec, "poster"));
    item.auto_named = flag_at(zf::member(*rec, "autoNamed")).value_or(false);
    return item;
  }
  Item item;
  item.kind = zf::kind_of(*n);
  item.frame_id = chain_of(s, id).frame_id;
  const Stored stored = is_media(item.kind) || item.kind == "frame" ? stored_of(data_of(*n, "zefra"))
                                                                      : Stored{};
  item.id = plain_id(*n);
  if (!n->name.empty()) item.name = n->name;
  item.file = file_of(item.kind, stored.file, stored.poster);
  item.auto_named = stored.auto_named.value_or(false);
  return item;
}

std::string signature(const std::optional<std::string>& frame_name, const std::vector<Item>& members) {
  SipHash13 h;
  feed_optional(h, frame_name);
  for (const Item& member : members) {
    feed_text(h, member.id);
    feed_optional(h, member.name);
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h.finish()));
  return hex;
}

bool Watch::refresh(const Session& s) {
  const std::uint64_t rev = s.doc.dirty.revision;
  if (seen_rev_ == rev) return false;
  std::vector<NodeId> order;
  order.reserve(std::max<std::size_t>(order_.size(), 64));
  s.walk_elements([&order](NodeId id, const std::string&) { order.push_back(id); });

  bool changed = false;
  std::vector<NodeId> touched;
  std::vector<NodeId> removed;
  if (seen_rev_ && s.doc.dirty_changes_since(*seen_rev_, touched, removed)) {
    for (const NodeId id : removed) changed |= items_.erase(id) > 0;
    // Each touched node with everything below it: a frame that changes changes what lies in it.
    std::vector<NodeId> list;
    std::unordered_set<NodeId> handled;
    while (!touched.empty()) {
      const NodeId id = touched.back();
      touched.pop_back();
      if (!handled.insert(id).second) continue;
      const qd::node::Node* n = s.doc.get(id);
      if (n && n->kind.is<qd::node::NodeKind::Page>()) continue;
      if (n) touched.insert(touched.end(), n->children.begin(), n->children.end());
      list.push_back(id);
    }
    std::vector<std::optional<Item>> fresh = items_of(s, list, list.size() > kSerialItems);
    for (std::size_t i = 0; i < list.size(); ++i) {
      const auto old = items_.find(list[i]);
      if (!fresh[i]) {
        if (old != items_.end()) {
          items_.erase(old);
          changed = true;
        }
      } else if (old == items_.end() || !(old->second == *fresh[i])) {
        items_.insert_or_assign(list[i], std::move(*fresh[i]));
        changed = true;
      }
    }
  } else {
    std::vector<std::optional<Item>> fresh = items_of(s, order, true);
    std::unordered_map<NodeId, Item> items;
    items.reserve(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
      if (fresh[i]) items.insert_or_assign(order[i], std::move(*fresh[i]));
    }
    items_ = std::move(items);
    changed = true;
  }
  if (order != order_) {
    order_ = std::move(order);
    changed = true;
  }
  seen_rev_ = rev;
  if (changed) frames_.reset();
  return changed;
}

std::shared_ptr<const Frames> Watch::frames(const Session& s) {
  refresh(s);
  if (frames_) return frames_;
  auto out = std::make_shared<Frames>();
  std::unordered_map<std::string, std::vector<const Item*>> groups;
  std::vector<const Item*> frame_items;
  for (const NodeId id : order_) {
    const auto found = items_.find(id);
    if (found == items_.end()) continue;
    const Item& item = found->second;
    if (is_media(item.kind) && item.frame_id) {
      groups[*item.frame_id].push_back(&item);
    } else if (item.kind == "frame") {
      frame_items.push_back(&item);
      if (item.name) out->taken.push_back(*item.name);
    }
  }
  for (const Item* frame : frame_items) {
    const auto group = groups.find(frame->id);
    if (group == groups.end() || group->second.size() < 2) continue;
    Frame f;
    f.item = *frame;
    f.members.reserve(group->second.size());
    for (const Item* member : group->second) f.members.push_back(*member);
    f.sig = signature(f.item.name, f.members);
    out->frames.push_back(std::move(f));
  }
  frames_ = std::move(out);
  return frames_;
}

}  // namespace zefra_core::session::watch
