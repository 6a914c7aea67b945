#include "quadrel_doc/document.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <ostream>
#include <tuple>

#include "document_access.hpp"
#include "quadrel_doc/image_bytes.hpp"
#include "quadrel_doc/json_io.hpp"

namespace quadrel_doc {

using json_io::Value;

namespace {

constexpr std::uint64_t kMaxId = std::numeric_limits<std::uint64_t>::max();

constexpr std::string_view kDocumentKindNames[] = {"Design", "Board", "Deck"};
constexpr std::string_view kStylePropertyNames[] = {"Fill", "Stroke", "Text", "Effect", "Grid"};
constexpr std::string_view kStyleKindNames[] = {"Fill", "Text", "Effect", "Grid"};
constexpr std::string_view kDocErrorNames[] = {"NotFound", "Cycle", "NotContainer", "NoTarget"};

constexpr std::string_view kDocumentKeys[] = {"name",
                                              "kind",
                                              "nodes",
                                              "pages",
                                              "styles",
                                              "style_meta",
                                              "flows",
                                              "variables",
                                              "variable_collections",
                                              "guides",
                                              "prototype_device",
                                              "comments",
                                              "library",
                                              "library_page",
                                              "images",
                                              "next_id"};

// Maps keyed by NodeId carry the id as decimal text ("+" allowed, as the number reader of the
// stored format accepts it).
NodeId read_id_key(const std::string& key) {
  std::string_view digits = key;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  std::uint64_t n = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size()) {
    json_io::invalid_type_of(Value(key), "u64");
  }
  return NodeId{n};
}

template <class T>
void read_id_map(const Value& v, std::map<NodeId, T>& out) {
  if (!v.is_object()) json_io::invalid_type_of(v, "a map");
  out.clear();
  for (auto it = v.begin(); it != v.end(); ++it) {
    const NodeId id = read_id_key(it.key());
    T item{};
    using json_io::read_into;
    read_into(it.value(), item);
    out.insert_or_assign(id, std::move(item));
  }
}

template <class T>
void write_id_map(json_io::TextWriter& w, const std::map<NodeId, T>& map) {
  w.begin_object();
  for (const auto& [id, item] : map) {
    w.key(std::to_string(id.value));
    using json_io::write_text;
    write_text(w, item);
  }
  w.end_object();
}

template <class T>
Value tree_id_map(const std::map<NodeId, T>& map) {
  Value o = Value::object();
  for (const auto& [id, item] : map) {
    using json_io::to_tree;
    o[std::to_string(id.value)] = to_tree(item);
  }
  return o;
}

struct DocumentReader {
  static void nodes(const Value& v, Document& d) { read_id_map(v, DocumentAccess::nodes(d)); }
  static void guides(const Value& v, Document& d) { read_id_map(v, d.guides); }
  static void images(const Value& v, Document& d) { d.images = image_bytes::read_images(v); }
};

const json_io::Field<Document> kDocumentFields[] = {
    json_io::field<&Document::name>("name"),
    json_io::field<&Document::kind>("kind", json_io::Optional),
    {"nodes", json_io::Required, &DocumentReader::nodes},
    json_io::field<&Document::pages>("pages"),
    json_io::field<&Document::styles>("styles"),
    json_io::field<&Document::style_meta>("style_meta", json_io::Optional),
    json_io::field<&Document::flows>("flows", json_io::Optional),
    json_io::field<&Document::variables>("variables", json_io::Optional),
    json_io::field<&Document::variable_collections>("variable_collections", json_io::Optional),
    {"guides", json_io::Optional, &DocumentReader::guides},
    json_io::field<&Document::prototype_device>("prototype_device", json_io::Optional),
    json_io::field<&Document::comments>("comments", json_io::Optional),
    json_io::field<&Document::library>("library", json_io::Optional),
    json_io::field<&Document::library_page>("library_page", json_io::Optional),
    {"images", json_io::Optional, &DocumentReader::images},
    json_io::field<&Document::next_id>("next_id"),
};

const json_io::Field<StyleMeta> kStyleMetaFields[] = {
    json_io::field<&StyleMeta::name>("name"),
    json_io::field<&StyleMeta::key>("key", json_io::Optional),
    json_io::field<&StyleMeta::description>("description"),
    json_io::field<&StyleMeta::property>("property"),
};

}  // namespace

// ---- errors -------------------------------------------------------------------------------------

std::string to_string(DocError e) {
  return std::string(kDocErrorNames[static_cast<int>(e.kind)]) + "(" + to_string(e.id) + ")";
}

std::ostream& operator<<(std::ostream& os, DocError e) {
  return os << to_string(e);
}

// ---- construction -------------------------------------------------------------------------------

Document Document::make_new(std::string name) {
  Document d;
  d.name = std::move(name);
  return d;
}

NodeId Document::add_page(std::string page_name) {
  NodeId id;
  if (next_id < kMaxId && !nodes_.contains(NodeId{next_id + 1})) {
    id = NodeId{next_id + 1};
    next_id = id.value;
  } else {
    // At the top of the id range, or the counter lags behind the ids in use (a document that was
    // not repaired): take a free id rather than replace a node.
    id = next_gap_id();
    next_id = std::max(next_id, id.value);
  }
  constexpr float kGrey = 90.0f / 255.0f;
  node::Node page =
      node::Node::make(id, node::NodeKind::Page{paint::Color{kGrey, kGrey, kGrey, 1}});
  page.name = std::move(page_name);
  // Recorded like any other insertion, so that restoring an open journal takes the page back out.
  touch(id);
  touch_pages();
  nodes_.insert_or_assign(id, std::move(page));
  pages.push_back(id);
  structural_reset();
  return id;
}

bool operator==(const Document& l, const Document& r) {
  const auto persisted = [](const Document& d) {
    return std::tie(d.name, d.kind, d.nodes_, d.pages, d.styles, d.style_meta, d.flows, d.variables,
                    d.variable_collections, d.guides, d.prototype_device, d.comments, d.library,
                    d.library_page, d.images, d.next_id);
  };
  return persisted(l) == persisted(r);
}

// ---- node store ---------------------------------------------------------------------------------

bool is_container(const node::NodeKind& kind) {
  using T = node::NodeKind::Tag;
  switch (kind.tag()) {
    case T::Page:
    case T::Frame:
    case T::Group:
    case T::Section:
    case T::BooleanOp:
    case T::Component:
    case T::ComponentSet:
    case T::Instance:
    case T::Unknown:
      return true;
    default:
      return false;
  }
}

void Document::put_stored(node::Node node) {
  const NodeId id = node.id;
  nodes_.insert_or_assign(id, std::move(node));
}

node::Node* Document::unjournaled(NodeId id) {
  const auto it = nodes_.find(id);
  return it == nodes_.end() ? nullptr : &it->second;
}

void Document::name_node(NodeId id, std::string source_id) {
  if (const auto it = nodes_.find(id); it != nodes_.end()) it->second.source_id = std::move(source_id);
}

const node::Node* Document::get(NodeId id) const {
  const auto it = nodes_.find(id);
  return it == nodes_.end() ? nullptr : &it->second;
}

node::Node* Document::get_mut(NodeId id) {
  const auto it = nodes_.find(id);
  if (it == nodes_.end()) return nullptr;
  touch(id);
  mark_node_dirty(id);
  return &it->second;
}

DocResult<NodeId> Document::insert(NodeId parent, node::Node node) {
  const NodeId id = node.id;
  touch(parent);
  touch(id);
  const auto pit = nodes_.find(parent);
  if (pit == nodes_.end()) return DocError{DocError::Kind::NotFound, parent};
  if (!is_container(pit->second.kind)) return DocError{DocError::Kind::NotContainer, parent};
  pit->second.children.push_back(id);
  node.parent = parent;
  next_id = std::max(next_id, id.value);
  nodes_.insert_or_assign(id, std::move(node));
  mark_node_dirty(parent);
  mark_node_dirty(id);
  return id;
}

DocResult<std::vector<node::Node>> Document::remove(NodeId id) {
  const auto it = nodes_.find(id);
  if (it == nodes_.end()) return DocError{DocError::Kind::NotFound, id};
  const std::optional<NodeId> parent = it->second.parent;

  if (journal) {
    if (parent) touch(*parent);
    // Children are followed from the first visit only, so that a child list looping back (in a
    // document that was not repaired) cannot keep the walk going.
    std::unordered_set<NodeId> visited;
    std::vector<NodeId> stack{id};
    while (!stack.empty()) {
      const NodeId cur = stack.back();
      stack.pop_back();
      if (!visited.insert(cur).second) continue;
      if (const node::Node* n = get(cur)) {
        stack.insert(stack.end(), n->children.begin(), n->children.end());
      }
      touch(cur);
    }
  }

  if (parent) {
    if (const auto pit = nodes_.find(*parent); pit != nodes_.end()) {
      erase(pit->second.children, id);
    }
  }
  if (std::find(pages.begin(), pages.end(), id) != pages.end()) {
    touch_pages();
    std::erase(pages, id);
  }

  std::vector<node::Node> removed;
  std::vector<NodeId> stack{id};
  while (!stack.empty()) {
    const NodeId cur = stack.back();
    stack.pop_back();
    auto nh = nodes_.extract(cur);
    if (nh.empty()) continue;
    const auto& kids = nh.mapped().children;
    stack.insert(stack.end(), kids.rbegin(), kids.rend());
    removed.push_back(std::move(nh.mapped()));
  }

  if (parent && removed.size() <= 1024) {
    mark_node_dirty(*parent);
    for (const node::Node& n : removed) record_removal(n.id);
  } else {
    structural_reset();
  }
  return removed;
}

DocResult<void> Document::reparent_at(NodeId id, NodeId new_parent, std::size_t index,
                                      std::optional<std::size_t> hint) {
  if (nodes_.empty()) {
    return DocError{id == new_parent ? DocError::Kind::Cycle : DocError::Kind::NotFound,
                    id == new_parent ? id : new_parent};
  }
  // Parent links form no loop in a repaired document; the step bound keeps a damaged one from
  // looping here.
  {
    const node::Node* cur = get(new_parent);
    for (std::size_t steps = 0; cur && cur->parent && steps <= nodes_.size(); ++steps) {
      if (*cur->parent == id) return DocError{DocError::Kind::Cycle, id};
      cur = get(*cur->parent);
    }
  }
  if (id == new_parent) return DocError{DocError::Kind::Cycle, id};
  const auto npit = nodes_.find(new_parent);
  if (npit == nodes_.end()) return DocError{DocError::Kind::NotFound, new_parent};
  if (!is_container(npit->second.kind)) return DocError{DocError::Kind::NotContainer, new_parent};
  const auto it = nodes_.find(id);
  if (it == nodes_.end()) return DocError{DocError::Kind::NotFound, id};

  const std::optional<NodeId> old_parent = it->second.parent;
  if (old_parent) touch(*old_parent);
  touch(new_parent);
  touch(id);

  if (old_parent) {
    if (const auto opit = nodes_.find(*old_parent); opit != nodes_.end()) {
      auto& kids = opit->second.children;
      if (hint && *hint < kids.size() && kids[*hint] == id) {
        kids.erase(kids.begin() + static_cast<std::ptrdiff_t>(*hint));
      } else if (const auto k = std::find(kids.begin(), kids.end(), id); k != kids.end()) {
        kids.erase(k);
      }
    }
  }
  auto& kids = npit->second.children;
  kids.insert(kids.begin() + static_cast<std::ptrdiff_t>(std::min(index, kids.size())), id);
  it->second.parent = new_parent;

  if (old_parent) mark_node_dirty(*old_parent);
  if (old_parent != new_parent) mark_node_dirty(new_parent);
  mark_node_dirty(id);
  return {};
}

NodeId Document::next_gap_id() {
  const auto scan = [this](std::uint64_t g) -> std::optional<std::uint64_t> {
    for (auto it = nodes_.lower_bound(NodeId{g}); it != nodes_.end() && it->first.value == g; ++it) {
      if (g == kMaxId) return std::nullopt;
      ++g;
    }
    return g;
  };
  std::optional<std::uint64_t> g = scan(std::max<std::uint64_t>(gap_cursor, 1));
  // Every id from the cursor to the top is taken: start over from 1 instead of handing out an id in
  // use.
  if (!g) g = scan(1);
  if (!g) throw std::length_error("no free node id");
  gap_cursor = *g == kMaxId ? kMaxId : *g + 1;
  return NodeId{*g};
}

geom::Affine Document::world_transform(NodeId id) const {
  std::vector<const geom::Affine*> chain;
  const node::Node* cur = get(id);
  while (cur && chain.size() <= nodes_.size()) {
    chain.push_back(&cur->transform);
    cur = cur->parent ? get(*cur->parent) : nullptr;
  }
  geom::Affine world = geom::Affine::identity();
  for (auto t = chain.rbegin(); t != chain.rend(); ++t) world = world * **t;
  return world;
}

// ---- JSON ---------------------------------------------------------------------------------------

void read_into(const Value& v, DocumentKind& out) {
  out = static_cast<DocumentKind>(json_io::read_unit_enum(v, kDocumentKindNames));
}

void read_into(const Value& v, StyleProperty& out) {
  out = static_cast<StyleProperty>(json_io::read_unit_enum(v, kStylePropertyNames));
}

void read_into(const Value& v, Style& out) {
  const json_io::Variant var = json_io::read_variant(v, kStyleKindNames);
  const Value& data = json_io::expect_newtype(var);
  switch (static_cast<Style::Kind>(var.index)) {
    case Style::Kind::Fill: {
      std::vector<paint::Paint> paints;
      json_io::read_into(data, paints);
      out.value = std::move(paints);
      break;
    }
    case Style::Kind::Text: {
      paint::TextStyle style;
      read_into(data, style);
      out.value = std::move(style);
      break;
    }
    case Style::Kind::Effect: {
      std::vector<paint::Effect> effects;
      json_io::read_into(data, effects);
      out.value = std::move(effects);
      break;
    }
    case Style::Kind::Grid: {
      std::vector<paint::LayoutGrid> grids;
      json_io::read_into(data, grids);
      out.value = std::move(grids);
      break;
    }
  }
}

void read_into(const Value& v, StyleMeta& out) {
  json_io::read_struct(v, "StyleMeta", kStyleMetaFields, out);
}

void read_into(const Value& v, Document& out) {
  json_io::read_struct(v, "Document", kDocumentFields, out);
}

void write_text(json_io::TextWriter& w, DocumentKind v) {
  w.string(kDocumentKindNames[static_cast<int>(v)]);
}

void write_text(json_io::TextWriter& w, StyleProperty v) {
  w.string(kStylePropertyNames[static_cast<int>(v)]);
}

void write_text(json_io::TextWriter& w, const Style& v) {
  json_io::write_variant(w, kStyleKindNames[v.value.index()], [&] {
    std::visit(
        [&](const auto& data) {
          using json_io::write_text;
          write_text(w, data);
        },
        v.value);
  });
}

void write_text(json_io::TextWriter& w, const StyleMeta& v) {
  w.begin_object();
  json_io::write_member(w, "name", v.name);
  json_io::write_member(w, "key", v.key);
  json_io::write_member(w, "description", v.description);
  json_io::write_member(w, "property", v.property);
  w.end_object();
}

void write_text(json_io::TextWriter& w, const Document& v) {
  using json_io::write_member;
  w.begin_object();
  write_member(w, "name", v.name);
  write_member(w, "kind", v.kind);
  w.key("nodes");
  write_id_map(w, v.nodes());
  write_member(w, "pages", v.pages);
  write_member(w, "styles", v.styles);
  write_member(w, "style_meta", v.style_meta);
  write_member(w, "flows", v.flows);
  write_member(w, "variables", v.variables);
  write_member(w, "variable_collections", v.variable_collections);
  w.key("guides");
  write_id_map(w, v.guides);
  write_member(w, "prototype_device", v.prototype_device);
  write_member(w, "comments", v.comments);
  write_member(w, "library", v.library);
  write_member(w, "library_page", v.library_page);
  if (!v.images.empty()) {
    w.key("images");
    image_bytes::serialize(w, v.images);
  }
  w.key("next_id");
  w.u64(v.next_id);
  w.end_object();
}

Value to_tree(DocumentKind v) {
  return Value(kDocumentKindNames[static_cast<int>(v)]);
}

Value to_tree(StyleProperty v) {
  return Value(kStylePropertyNames[static_cast<int>(v)]);
}

Value to_tree(const Style& v) {
  return json_io::tree_variant(kStyleKindNames[v.value.index()], std::visit(
                                                                     [](const auto& data) {
                                                                       using json_io::to_tree;
                                                                       return to_tree(data);
                                                                     },
                                                                     v.value));
}

Value to_tree(const StyleMeta& v) {
  using json_io::to_tree;
  Value o = Value::object();
  o["name"] = to_tree(v.name);
  o["key"] = to_tree(v.key);
  o["description"] = to_tree(v.description);
  o["property"] = quadrel_doc::to_tree(v.property);
  return o;
}

Value to_tree(const Document& v) {
  using json_io::to_tree;
  Value o = Value::object();
  o["name"] = to_tree(v.name);
  o["kind"] = quadrel_doc::to_tree(v.kind);
  o["nodes"] = tree_id_map(v.nodes());
  o["pages"] = to_tree(v.pages);
  o["styles"] = to_tree(v.styles);
  o["style_meta"] = to_tree(v.style_meta);
  o["flows"] = to_tree(v.flows);
  o["variables"] = to_tree(v.variables);
  o["variable_collections"] = to_tree(v.variable_collections);
  o["guides"] = tree_id_map(v.guides);
  o["prototype_device"] = to_tree(v.prototype_device);
  o["comments"] = to_tree(v.comments);
  o["library"] = to_tree(v.library);
  o["library_page"] = to_tree(v.library_page);
  if (!v.images.empty()) o["images"] = image_bytes::serialize(v.images);
  o["next_id"] = Value(v.next_id);
  return o;
}

Result<Document> read_document_text(std::string_view text) {
  Result<Value> v = json_io::parse(text, json_io::RejectDuplicates{1, kDocumentKeys});
  if (!v) return Error{v.error()};
  return json_io::read<Document>(*v);
}

}  // namespace quadrel_doc
