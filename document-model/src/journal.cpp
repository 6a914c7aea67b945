#include "quadrel_doc/journal.hpp"

#include <algorithm>

#include "document_access.hpp"

namespace quadrel_doc {

namespace {
// Restoring more before-images than this resends the whole board instead of listing them.
constexpr std::size_t kRestoreListLimit = 256;
// Inserting a subtree larger than this resends the whole board.
constexpr std::size_t kInsertListLimit = 64;
}  // namespace

// ---- journal ------------------------------------------------------------------------------------

bool Journal::changed_nothing(const Document& doc) const {
  for (const auto& [id, image] : before) {
    const node::Node* now = doc.get(id);
    if (!image) {
      if (now) return false;
    } else if (!now || !(*now == *image)) {
      return false;
    }
  }
  if (styles_before &&
      !(styles_before->styles == doc.styles && styles_before->style_meta == doc.style_meta)) {
    return false;
  }
  if (pages_before && *pages_before != doc.pages) return false;
  return true;
}

void Journal::absorb(Journal newer) {
  std::unordered_set<NodeId> held;
  held.reserve(before.size() + newer.before.size());
  for (const auto& entry : before) held.insert(entry.first);
  for (auto& entry : newer.before) {
    if (held.insert(entry.first).second) before.push_back(std::move(entry));
  }
  touched = std::move(held);
  if (!styles_before) styles_before = std::move(newer.styles_before);
  if (!pages_before) pages_before = std::move(newer.pages_before);
  if (!next_id_before) next_id_before = newer.next_id_before;
}

void Document::begin_journal() {
  journal.emplace();
  journal->next_id_before = next_id;
}

void Document::touch(NodeId id) {
  if (!journal || !journal->touched.insert(id).second) return;
  const node::Node* now = get(id);
  journal->before.emplace_back(id, now ? std::optional<node::Node>(*now) : std::nullopt);
}

void Document::touch_styles() {
  if (journal && !journal->styles_before) {
    journal->styles_before = Journal::Styles{styles, style_meta};
  }
}

void Document::touch_pages() {
  if (journal && !journal->pages_before) journal->pages_before = pages;
}

void Document::set_styles(StyleMap new_styles, StyleMetaMap new_style_meta) {
  touch_styles();
  styles = std::move(new_styles);
  style_meta = std::move(new_style_meta);
  ++dirty.revision;
}

Journal Document::restore(Journal j) {
  Journal inverse;
  if (j.next_id_before) {
    inverse.next_id_before = next_id;
    next_id = *j.next_id_before;
  }
  if (j.styles_before) {
    inverse.styles_before = Journal::Styles{std::move(styles), std::move(style_meta)};
    styles = std::move(j.styles_before->styles);
    style_meta = std::move(j.styles_before->style_meta);
    ++dirty.revision;
  }
  for (const auto& [id, image] : j.before) {
    if (!inverse.touched.insert(id).second) continue;
    const node::Node* now = get(id);
    inverse.before.emplace_back(id, now ? std::optional<node::Node>(*now) : std::nullopt);
  }
  const bool listed = j.before.size() <= kRestoreListLimit;
  for (auto& [id, image] : j.before) {
    if (!image) {
      nodes_.erase(id);
      if (listed) record_removal(id);
    } else {
      nodes_.insert_or_assign(id, std::move(*image));
      if (listed) mark_node_dirty(id);
    }
  }
  bool pages_changed = false;
  if (j.pages_before) {
    pages_changed = *j.pages_before != pages;
    inverse.pages_before = std::move(pages);
    pages = std::move(*j.pages_before);
  }
  // A changed page list, like a new page, is described only by a whole resend.
  if (!listed || pages_changed) structural_reset();
  return inverse;
}

// ---- change log ---------------------------------------------------------------------------------

void Document::mark_node_dirty(NodeId id) {
  DirtyLog& log = dirty;
  const std::uint64_t r = ++log.revision;
  if (log.changes_total > 0) {
    DirtyLog::Entry& last = log.changes[(log.changes_total - 1) % DirtyLog::kChangeSlots];
    if (last.id == id && last.revision > log.style_mark && last.revision > log.structure_mark) {
      last.revision = r;
      return;
    }
  }
  DirtyLog::Entry& slot = log.changes[log.changes_total % DirtyLog::kChangeSlots];
  log.changes_floor = std::max(log.changes_floor, slot.revision);
  slot = {r, id};
  ++log.changes_total;
}

void Document::record_removal(NodeId id) {
  DirtyLog& log = dirty;
  const std::uint64_t r = ++log.revision;
  DirtyLog::Entry& slot = log.removals[log.removals_total % DirtyLog::kRemovalSlots];
  log.removals_floor = std::max(log.removals_floor, slot.revision);
  slot = {r, id};
  ++log.removals_total;
}

void Document::structural_reset() {
  ++dirty.revision;
  dirty.structure_mark = dirty.revision;
}

bool Document::dirty_changes_since(std::uint64_t since, std::vector<NodeId>& changed,
                                   std::vector<NodeId>& removed) const {
  changed.clear();
  removed.clear();
  const DirtyLog& log = dirty;
  if (since < log.style_mark || since < log.structure_mark || since > log.revision ||
      since < log.changes_floor || since < log.removals_floor) {
    return false;
  }
  if (since == log.revision) return true;
  const auto collect = [since](const std::vector<DirtyLog::Entry>& ring, std::uint64_t total,
                               std::vector<NodeId>& out) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(total, ring.size()));
    std::unordered_set<NodeId> seen;
    for (std::size_t i = 0; i < n; ++i) {
      if (ring[i].revision > since && seen.insert(ring[i].id).second) out.push_back(ring[i].id);
    }
  };
  collect(log.removals, log.removals_total, removed);
  collect(log.changes, log.changes_total, changed);
  return true;
}

// ---- commands -----------------------------------------------------------------------------------

DocResult<void> Command::apply(Document& doc) && {
  if (auto* ins = std::get_if<InsertSubtree>(&op)) {
    if (ins->nodes.empty()) return DocError{DocError::Kind::NotFound, ins->parent};
    doc.touch(ins->parent);
    for (const node::Node& n : ins->nodes) doc.touch(n.id);
    Document::NodeMap& nodes = DocumentAccess::nodes(doc);
    node::Node* parent = nullptr;
    if (auto it = nodes.find(ins->parent); it != nodes.end()) parent = &it->second;
    if (!parent) return DocError{DocError::Kind::NotFound, ins->parent};
    if (!is_container(parent->kind)) return DocError{DocError::Kind::NotContainer, ins->parent};
    const NodeId root = ins->nodes.front().id;
    auto& kids = parent->children;
    kids.insert(kids.begin() + static_cast<std::ptrdiff_t>(std::min(ins->index, kids.size())),
                root);
    const std::size_t count = ins->nodes.size();
    ins->nodes.front().parent = ins->parent;
    for (node::Node& n : ins->nodes) {
      const NodeId id = n.id;
      nodes.insert_or_assign(id, std::move(n));
    }
    doc.next_id = std::max(doc.next_id, nodes.rbegin()->first.value);
    if (count > kInsertListLimit) {
      doc.structural_reset();
    } else {
      doc.mark_node_dirty(ins->parent);
      doc.mark_node_dirty(root);
    }
    return {};
  }
  if (const auto* rem = std::get_if<RemoveSubtree>(&op)) {
    const node::Node* n = doc.get(rem->id);
    if (!n || !n->parent) return DocError{DocError::Kind::NotFound, rem->id};
    DocResult<std::vector<node::Node>> removed = doc.remove(rem->id);
    if (!removed) return removed.error();
    return {};
  }
  const Move& mv = std::get<Move>(op);
  const node::Node* n = doc.get(mv.id);
  if (!n || !n->parent) return DocError{DocError::Kind::NoTarget, mv.id};
  std::optional<std::size_t> position;
  if (const node::Node* p = doc.get(*n->parent)) {
    const auto k = std::find(p->children.begin(), p->children.end(), mv.id);
    if (k != p->children.end()) position = static_cast<std::size_t>(k - p->children.begin());
  }
  return doc.reparent_at(mv.id, mv.parent, mv.index, position);
}

}  // namespace quadrel_doc
