// The design document: every node of every page in one map keyed by NodeId, the page list and the
// document-wide tables, with the node store that changes it, the edit journal that makes each
// change undoable and the change log that tells readers what changed since a revision. The board
// session owns one Document per open board and changes nodes only through this interface.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quadrel_doc/comments.hpp"
#include "quadrel_doc/geom.hpp"
#include "quadrel_doc/layout_solver.hpp"
#include "quadrel_doc/library.hpp"
#include "quadrel_doc/load_repair.hpp"
#include "quadrel_doc/node.hpp"
#include "quadrel_doc/node_id.hpp"
#include "quadrel_doc/paint.hpp"
#include "quadrel_doc/prototype.hpp"
#include "quadrel_doc/result.hpp"
#include "quadrel_doc/settings.hpp"
#include "quadrel_doc/variables.hpp"

namespace quadrel_doc::json_io {
class TextWriter;
}

namespace quadrel_doc {

enum class DocumentKind { Design, Board, Deck };

// Which node property a shared style drives.
enum class StyleProperty { Fill, Stroke, Text, Effect, Grid };

// One shared style; the alternatives are, in order, the kinds "Fill", "Text", "Effect", "Grid".
struct Style {
  enum class Kind { Fill, Text, Effect, Grid };
  using Value = std::variant<std::vector<paint::Paint>, paint::TextStyle,
                             std::vector<paint::Effect>, std::vector<paint::LayoutGrid>>;
  Value value;

  Kind kind() const { return static_cast<Kind>(value.index()); }
  friend bool operator==(const Style&, const Style&) = default;
};

struct StyleMeta {
  std::string name;
  std::optional<std::string> key;
  std::string description;
  StyleProperty property = StyleProperty::Fill;
  friend bool operator==(const StyleMeta&, const StyleMeta&) = default;
};

using StyleMap = std::map<std::string, Style>;
using StyleMetaMap = std::map<std::string, StyleMeta>;

// The error of a node-store operation: what went wrong and the node concerned.
struct DocError {
  enum class Kind { NotFound, Cycle, NotContainer, NoTarget };
  Kind kind = Kind::NotFound;
  NodeId id;
  friend bool operator==(const DocError&, const DocError&) = default;
};

std::string to_string(DocError e);
std::ostream& operator<<(std::ostream& os, DocError e);

// A store result: a value or a DocError.
template <class T>
class [[nodiscard]] DocResult {
 public:
  DocResult(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit
  DocResult(DocError error) : v_(std::in_place_index<1>, error) {}      // NOLINT: implicit
  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  // The error; only meaningful when !ok().
  DocError error() const { return ok() ? DocError{} : std::get<1>(v_); }

 private:
  std::variant<T, DocError> v_;
};

template <>
class [[nodiscard]] DocResult<void> {
 public:
  DocResult() = default;
  DocResult(DocError error) : error_(error) {}  // NOLINT: implicit
  bool ok() const { return !error_; }
  explicit operator bool() const { return ok(); }
  DocError error() const { return error_.value_or(DocError{}); }

 private:
  std::optional<DocError> error_;
};

// Before-images of one operation: each node as it was before its first change (none when the id
// was not in use), in first-touch order, and the shared styles before their first change.
struct Journal {
  struct Styles {
    StyleMap styles;
    StyleMetaMap style_meta;
    friend bool operator==(const Styles&, const Styles&) = default;
  };

  std::vector<std::pair<NodeId, std::optional<node::Node>>> before;
  std::unordered_set<NodeId> touched;
  std::optional<Styles> styles_before;
  // The page list before its first change; restoring puts it back with the nodes, so that an
  // undone page removal leaves the page a page and not a detached root.
  std::optional<std::vector<NodeId>> pages_before;
  // The node id counter when the journal began; restoring puts it back, so that an undone or
  // rolled-back insertion leaves the document as it was.
  std::optional<std::uint64_t> next_id_before;

  // True when the document equals every before-image of the journal.
  bool changed_nothing(const class Document& doc) const;
  // Merges a newer journal into this older one; where both hold an id, the older image wins.
  void absorb(Journal newer);
};

// The change log: a revision counter and two bounded rings of changed and removed ids.
struct DirtyLog {
  static constexpr std::size_t kChangeSlots = 4096;
  static constexpr std::size_t kRemovalSlots = 1024;
  struct Entry {
    std::uint64_t revision = 0;
    NodeId id;
  };

  // Allocated once at full size, so marking never allocates.
  std::vector<Entry> changes = std::vector<Entry>(kChangeSlots);
  std::vector<Entry> removals = std::vector<Entry>(kRemovalSlots);
  std::uint64_t revision = 1;
  std::uint64_t style_mark = 1;
  std::uint64_t structure_mark = 1;
  std::uint64_t changes_floor = 0;
  std::uint64_t changes_total = 0;
  std::uint64_t removals_floor = 0;
  std::uint64_t removals_total = 0;
};

class Document {
 public:
  // Persisted fields, in the order of their JSON keys.
  std::string name;
  DocumentKind kind = DocumentKind::Design;
  std::vector<NodeId> pages;
  StyleMap styles;
  StyleMetaMap style_meta;
  std::vector<prototype::Flow> flows;
  std::map<std::string, variables::Variable> variables;
  std::map<std::string, variables::VariableCollection> variable_collections;
  std::map<NodeId, std::vector<settings::Guide>> guides;
  std::optional<settings::PrototypeDevice> prototype_device;
  std::vector<comments::CommentThread> comments;
  library::LibraryState library;
  std::optional<NodeId> library_page;
  std::map<std::string, std::vector<std::uint8_t>> images;
  // Highest node id handed out by page creation or seen by an insertion.
  std::uint64_t next_id = 0;

  // In memory only.
  std::optional<Journal> journal;
  DirtyLog dirty;
  std::uint64_t gap_cursor = 0;

  Document() = default;
  // `Document::new`: an empty document of that name.
  static Document make_new(std::string name);

  // Adds a page named `name` and returns its id.
  NodeId add_page(std::string name);

  // ---- node store ----
  using NodeMap = std::map<NodeId, node::Node>;
  // Every node by id, for reading; writes go through get_mut, insert, remove and reparent_at,
  // which keep the journal and the change log.
  const NodeMap& nodes() const { return nodes_; }
  const node::Node* get(NodeId id) const;
  // Records the before-image and marks the node changed, whether or not the caller writes.
  node::Node* get_mut(NodeId id);
  // Appends the node to the parent's children; the node's id should be fresh.
  DocResult<NodeId> insert(NodeId parent, node::Node node);
  // Removes the subtree; the removed nodes come back in pre-order, root first.
  DocResult<std::vector<node::Node>> remove(NodeId id);
  // Moves `id` to `new_parent` at `index` (counted without the node); `hint` is the node's
  // position in its old parent's children when the caller knows it.
  DocResult<void> reparent_at(NodeId id, NodeId new_parent, std::size_t index,
                              std::optional<std::size_t> hint);
  // The smallest unused id at or after the gap cursor (at least 1).
  NodeId next_gap_id();
  // The node's transform composed with those of its ancestors; the identity for an absent id.
  geom::Affine world_transform(NodeId id) const;
  // The solver input of a flow child of an auto-layout frame whose main axis is x when
  // `horizontal`; none for a missing, hidden (also through a variable) or absolute node.
  std::optional<layout_solver::ChildIn> flow_child_input(NodeId id, bool horizontal) const;

  // For readers of stored documents: puts the node under its id as stored, unchecked and outside
  // the journal. A document built this way is repaired (validate_and_repair) before it is used.
  void put_stored(node::Node node);
  // The node for a write outside the journal and the change log: for changes whose undo the
  // caller keeps itself (a session's in-place shifts) and for readying a stored document.
  // Everything else writes through get_mut.
  node::Node* unjournaled(NodeId id);
  // Gives a node its element id outside the journal and the change log: naming a node that had
  // none is no edit of the board. Nothing happens for an absent id.
  void name_node(NodeId id, std::string source_id);

  // ---- journal and change log ----
  void begin_journal();
  void touch(NodeId id);
  void touch_styles();
  void set_styles(StyleMap new_styles, StyleMetaMap new_style_meta);
  void mark_node_dirty(NodeId id);
  // Puts the journal's before-images back and returns the journal that undoes the restore.
  Journal restore(Journal journal);
  // Fills `changed` and `removed` with the ids changed and removed after revision `since`;
  // false (both empty) when the log no longer reaches back that far and only a whole resend
  // is correct.
  bool dirty_changes_since(std::uint64_t since, std::vector<NodeId>& changed,
                           std::vector<NodeId>& removed) const;
  // The revision counter moves on and every earlier revision becomes unanswerable.
  void structural_reset();

  // ---- load repair ----
  RepairReport validate_and_repair();
  // The walk of the repair: claims the subtree below `root`, dropping child entries that are
  // absent, already claimed or too deep.
  static void claim_subtree(NodeMap& stored, NodeId root,
                            std::unordered_set<NodeId>& claimed, RepairReport& report);

  // ---- variables ----
  // The mode of `collection` in force at the node, or none.
  std::optional<std::string> variable_mode(NodeId node, const std::string& collection) const;
  // The variable's value at the node with aliases followed; never an Alias.
  std::optional<variables::VariableValue> resolve_variable(NodeId node,
                                                           const std::string& variable) const;

  // Equal when every persisted field is; the journal, the change log and the gap cursor are
  // the in-memory state of an open board and do not count.
  friend bool operator==(const Document& l, const Document& r);

 private:
  friend struct DocumentAccess;
  NodeMap nodes_;
  void record_removal(NodeId id);
  void touch_pages();
};

// A node of this kind may hold children.
bool is_container(const node::NodeKind& kind);

// JSON of the records above (conventions in json_io.hpp). A Document read from a value gets a
// fresh change log, no journal and gap cursor 0; it is not repaired.
void read_into(const nlohmann::json& v, DocumentKind& out);
void read_into(const nlohmann::json& v, StyleProperty& out);
void read_into(const nlohmann::json& v, Style& out);
void read_into(const nlohmann::json& v, StyleMeta& out);
void read_into(const nlohmann::json& v, Document& out);
void write_text(json_io::TextWriter& w, DocumentKind v);
void write_text(json_io::TextWriter& w, StyleProperty v);
void write_text(json_io::TextWriter& w, const Style& v);
void write_text(json_io::TextWriter& w, const StyleMeta& v);
void write_text(json_io::TextWriter& w, const Document& v);
nlohmann::json to_tree(DocumentKind v);
nlohmann::json to_tree(StyleProperty v);
nlohmann::json to_tree(const Style& v);
nlohmann::json to_tree(const StyleMeta& v);
nlohmann::json to_tree(const Document& v);

// Reads a document from JSON text; unlike reading from a parsed value, a top-level key given twice
// fails with "duplicate field `<key>`".
Result<Document> read_document_text(std::string_view text);


}  // namespace quadrel_doc
