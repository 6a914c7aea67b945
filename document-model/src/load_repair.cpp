#include "quadrel_doc/load_repair.hpp"

#include <vector>

#include "quadrel_doc/document.hpp"

namespace quadrel_doc {

namespace {
// Children of nodes this many levels below their root are cut off.
constexpr std::size_t kMaxDepth = 512;
// Ids from here up leave too little room to allocate new ones (2^64 − 2^32).
constexpr std::uint64_t kNearMax = 18446744069414584320ull;
}  // namespace

std::optional<std::string> RepairReport::structural_summary() const {
  std::string out;
  const auto part = [&out](std::string text) {
    if (!out.empty()) out += ", ";
    out += text;
  };
  const std::pair<std::uint64_t, const char*> counts[] = {
      {dangling, "dangling ids"},
      {duplicate_claims, "duplicate or cyclic child claims"},
      {too_deep, "subtrees nested too deep"},
      {wrong_parents, "wrong parent links"},
      {mismatched_ids, "mismatched node ids"},
  };
  for (const auto& [n, label] : counts) {
    if (n != 0) part(std::to_string(n) + " " + label);
  }
  if (ids_near_max) part("node ids too close to the maximum to allocate new ones");
  if (out.empty()) return std::nullopt;
  return out;
}

void Document::claim_subtree(std::map<NodeId, node::Node>& stored, NodeId root,
                             std::unordered_set<NodeId>& claimed, RepairReport& report) {
  if (const auto it = stored.find(root); it != stored.end() && it->second.parent) {
    it->second.parent.reset();
    ++report.wrong_parents;
  }
  std::vector<std::pair<NodeId, std::size_t>> stack{{root, 0}};
  while (!stack.empty()) {
    const auto [id, depth] = stack.back();
    stack.pop_back();
    const auto it = stored.find(id);
    if (it == stored.end()) continue;
    std::vector<NodeId> listed = std::move(it->second.children);
    std::vector<NodeId> kept;
    if (depth + 1 > kMaxDepth) {
      for (const NodeId child : listed) {
        if (!stored.contains(child)) {
          ++report.dangling;
        } else if (claimed.contains(child)) {
          ++report.duplicate_claims;
        } else {
          ++report.too_deep;
        }
      }
    } else {
      kept.reserve(listed.size());
      for (const NodeId child : listed) {
        const auto cit = stored.find(child);
        if (cit == stored.end()) {
          ++report.dangling;
        } else if (!claimed.insert(child).second) {
          ++report.duplicate_claims;
        } else {
          kept.push_back(child);
          stack.emplace_back(child, depth + 1);
          if (cit->second.parent != id) {
            cit->second.parent = id;
            ++report.wrong_parents;
          }
        }
      }
    }
    // `it` stays valid: the walk changes only values, never the map's shape.
    it->second.children = std::move(kept);
  }
}

RepairReport Document::validate_and_repair() {
  RepairReport report;

  for (auto& [key, n] : nodes_) {
    if (n.id != key) {
      n.id = key;
      ++report.mismatched_ids;
    }
  }

  {
    std::unordered_set<NodeId> seen;
    std::vector<NodeId> kept;
    for (const NodeId p : pages) {
      if (nodes_.contains(p) && seen.insert(p).second) {
        kept.push_back(p);
      } else {
        ++report.dangling;
      }
    }
    pages = std::move(kept);
  }

  if (library_page && !nodes_.contains(*library_page)) {
    library_page.reset();
    ++report.dangling;
  }

  std::unordered_set<NodeId> claimed;
  claimed.reserve(nodes_.size());
  std::vector<NodeId> roots;
  for (const NodeId p : pages) {
    if (claimed.insert(p).second) roots.push_back(p);
  }
  if (library_page && claimed.insert(*library_page).second) roots.push_back(*library_page);
  for (const NodeId r : roots) claim_subtree(nodes_, r, claimed, report);

  const auto detached_pass = [&](bool parent_exists) {
    std::vector<NodeId> candidates;
    for (const auto& [id, n] : nodes_) {
      if (claimed.contains(id)) continue;
      const bool has_live_parent = n.parent && nodes_.contains(*n.parent);
      if (has_live_parent == parent_exists) candidates.push_back(id);
    }
    for (const NodeId id : candidates) {
      if (claimed.insert(id).second) claim_subtree(nodes_, id, claimed, report);
    }
  };
  detached_pass(false);
  detached_pass(true);

  const std::uint64_t top = nodes_.empty() ? 0 : nodes_.rbegin()->first.value;
  if (next_id < top) {
    next_id = top;
    report.next_id_raised = true;
  }
  report.ids_near_max = top >= kNearMax;

  if (report != RepairReport{}) {
    ++dirty.revision;
    dirty.style_mark = dirty.revision;
    dirty.structure_mark = dirty.revision;
  }
  return report;
}

}  // namespace quadrel_doc
