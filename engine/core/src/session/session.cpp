// Opening a session from a stored document, the depth cap, new element ids and the consistency
// check of the tree and the element-id index.
#include "zefra_core/session.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <unordered_set>

#include "quadrel_doc/json_io.hpp"

namespace zefra_core::session {

namespace qd = quadrel_doc;

Session Session::fresh(qd::Document doc, NodeId root) {
  Session s;
  s.doc = std::move(doc);
  s.root = root;
  return s;
}

void Session::reset_order() {
  sent_order_ = tree_ids();
  order_rev_ = doc.dirty.revision;
}

void Session::unindex_source(const std::string& id, NodeId node) {
  const auto it = by_source_.find(id);
  if (it != by_source_.end() && it->second == node) by_source_.erase(it);
}

void Session::send_whole(const std::vector<NodeId>& nodes) {
  if (!full_nodes_) full_nodes_.emplace();
  full_nodes_->insert(full_nodes_->end(), nodes.begin(), nodes.end());
}

void Session::put_answer_marks(AnswerMarks marks) {
  order_rev_ = marks.order_rev;
  order_changed_ = marks.order_changed;
  full_nodes_ = std::move(marks.full_nodes);
}

std::uint64_t Session::add_step(qd::Journal journal, std::optional<Shift> shift, bool redo) {
  const std::uint64_t id = next_step_++;
  if (shift) step_shifts_[id] = std::move(*shift);
  if (redo) {
    redo_steps_.emplace_back(id, std::move(journal));
  } else {
    redo_steps_.clear();
    undo_steps_.emplace_back(id, std::move(journal));
  }
  return id;
}

qd::Result<Session> Session::from_document(const Json& stored) {
  qd::Result<qd::Document> read = qd::json_io::read<qd::Document>(stored);
  if (!read) return qd::Error{read.error()};
  qd::Document doc = std::move(read).value();

  const qd::RepairReport report = doc.validate_and_repair();
  if (const auto summary = report.structural_summary()) {
    std::cerr << "board document repaired on open: " << *summary << '\n';
  }
  if (const std::size_t k = cap_depth(doc); k > 0) {
    std::cerr << "board document repaired on open: " << k << " subtrees nested deeper than "
              << kMaxDepth << " detached\n";
  }
  if (doc.pages.empty()) return qd::Error{"a document without a page"};
  const NodeId root = doc.pages.front();

  Session s = fresh(std::move(doc), root);
  // No revision from before the load may be answered from this change log.
  s.doc.structural_reset();
  s.index();
  s.reset_order();
  return s;
}

Json Session::document() const {
  try {
    return qd::to_tree(doc);
  } catch (const std::exception&) {
    return nullptr;
  }
}

std::size_t cap_depth(qd::Document& doc) {
  std::vector<std::pair<NodeId, std::size_t>> stack;
  for (const NodeId page : doc.pages) stack.emplace_back(page, 0);
  // A node listed under two parents is walked once, so a damaged tree cannot multiply the walk.
  std::unordered_set<NodeId> seen;
  std::size_t count = 0;
  while (!stack.empty()) {
    const auto [id, depth] = stack.back();
    stack.pop_back();
    qd::node::Node* const n = doc.unjournaled(id);
    if (!n || !seen.insert(id).second) continue;
    if (depth < kMaxDepth) {
      for (const NodeId child : n->children) stack.emplace_back(child, depth + 1);
      continue;
    }
    std::vector<NodeId> children = std::move(n->children);
    n->children.clear();
    for (const NodeId child : children) {
      qd::node::Node* const c = doc.unjournaled(child);
      if (!c) continue;
      c->parent.reset();
      ++count;
    }
  }
  if (count > 0) doc.structural_reset();
  return count;
}

std::string fresh_id() {
  static std::atomic<std::uint64_t> counter{0};
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  std::uint64_t t = 0;
  if (since.count() >= 0) {
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs);
    t = static_cast<std::uint64_t>(secs.count()) * 1'000'000'000u +
        static_cast<std::uint64_t>(nanos.count());
  }
  const std::uint64_t n = counter.fetch_add(1, std::memory_order_relaxed);
  const std::uint64_t f = t ^ (n * 0x9E3779B97F4A7C15ull);
  char buf[40];
  std::snprintf(
      buf, sizeof buf, "%08llX-%04llX-4%03llX-8%03llX-%012llX",
      static_cast<unsigned long long>(f >> 32), static_cast<unsigned long long>((f >> 16) & 0xFFFF),
      static_cast<unsigned long long>(f & 0xFFF), static_cast<unsigned long long>(n & 0xFFF),
      static_cast<unsigned long long>((t + n) & 0xFFFF'FFFF'FFFFull));
  return buf;
}

namespace {

// The text in double quotes with quotes, backslashes and control characters escaped.
std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (const unsigned char ch : s) {
    switch (ch) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (ch < 0x20 || ch == 0x7F) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", ch);
          out += buf;
        } else {
          out += static_cast<char>(ch);
        }
    }
  }
  return out + "\"";
}

// Debug form of an optional text: None, or Some("...").
std::string debug_text(const std::optional<std::string>& s) {
  return s ? "Some(" + quoted(*s) + ")" : "None";
}

std::string debug_id(const std::optional<NodeId>& id) {
  return id ? "Some(" + qd::to_string(*id) + ")" : "None";
}

}  // namespace

std::string to_string(const Structural& e) {
  const char* name = e.kind == Structural::Kind::Unknown ? "Unknown("
                     : e.kind == Structural::Kind::Moved ? "Moved("
                                                         : "Range(";
  return name + quoted(e.id) + ")";
}

std::optional<std::string> Session::tree_problem() const {
  using qd::to_string;
  std::unordered_set<NodeId> seen;
  for (const auto& [id, node] : doc.nodes()) {
    for (const NodeId child : node.children) {
      if (!seen.insert(child).second) {
        return to_string(child) + " listed twice (again under " + to_string(id) + " " +
               debug_text(node.source_id) + ")";
      }
      const qd::node::Node* c = doc.get(child);
      if (!c) return debug_text(node.source_id) + " lists missing " + to_string(child);
      if (c->parent != id) {
        return debug_text(c->source_id) + " (" + to_string(child) + ") under " +
               debug_text(node.source_id) + " (" + to_string(id) + ") names parent " +
               debug_id(c->parent);
      }
    }
  }
  for (const auto& [key, id] : by_source_) {
    const qd::node::Node* n = doc.get(id);
    if (!n || n->source_id != key) {
      return "by_source " + key + " \u2192 " + to_string(id) + " wrong";
    }
  }
  return std::nullopt;
}

}  // namespace zefra_core::session
