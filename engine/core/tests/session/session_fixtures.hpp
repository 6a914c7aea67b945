// Boards for the session tests: opened from board JSON, or built node by node in code so that
// stored data can hold what board JSON never writes.
#pragma once

#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quadrel_doc/document.hpp"
#include "zefra_core/session.hpp"

namespace zefra_core::session::fixtures {

namespace qd = quadrel_doc;
using Data = std::map<std::string, std::string>;

inline const Data kGroupRole{{"zefra.role", "group"}};

inline Data layout_group(std::string record) {
  return {{"zefra.role", "layoutGroup"}, {"zefra.frameElement", std::move(record)}};
}

// A session opened from a whole board ({"elements": [...], ...}).
inline Session open_board(const Json& board) {
  auto s = Session::open(board);
  EXPECT_TRUE(s.ok()) << s.error();
  return std::move(s).value();
}

inline Session open_board(const char* board) {
  return open_board(Json::parse(board));
}

// A rectangle, a frame and a record put into a frame, as element records.
inline Json rect(const std::string& id, double x, double y, double w = 10, double h = 10) {
  return Json{{"id", id}, {"kind", "rectangle"}, {"x", x}, {"y", y}, {"width", w}, {"height", h}};
}

inline Json frame(const std::string& id, double x, double y, double w, double h) {
  return Json{{"id", id}, {"kind", "frame"}, {"x", x}, {"y", y}, {"width", w}, {"height", h}};
}

inline Json in(Json record, const std::string& frame_id) {
  record["frameId"] = frame_id;
  return record;
}

// A session opened from a list of element records.
inline Session open_elements(const Json& elements) {
  return open_board(Json{{"elements", elements}});
}

// The element record of the element `id`; an empty object when there is none.
inline Json record(const Session& s, const std::string& id) {
  const auto node = s.node(id);
  EXPECT_TRUE(node) << id;
  const auto rec = node ? element_of(s, *node) : std::nullopt;
  EXPECT_TRUE(rec) << id;
  return rec.value_or(Json::object());
}

// The node of the element `element`; a failed expectation and a null id when there is none.
inline NodeId id(const Session& s, const std::string& element) {
  const auto n = s.node(element);
  EXPECT_TRUE(n) << element;
  return n.value_or(NodeId{});
}

inline const qd::node::Node& node(const Session& s, const std::string& element) {
  return *s.doc.get(id(s, element));
}

// A board built in code: one page and nodes appended under parents by the node store.
struct Board {
  qd::Document doc = qd::Document::make_new("Board");
  NodeId page;

  Board() { page = doc.add_page("Page 1"); }

  NodeId add(NodeId parent, qd::node::NodeKind kind, std::optional<std::string> sid = std::nullopt,
             Data data = {}, qd::geom::Affine transform = {}) {
    qd::node::Node n = qd::node::Node::make(NodeId{doc.next_id + 1}, std::move(kind));
    n.source_id = std::move(sid);
    n.plugin_data = std::move(data);
    n.transform = transform;
    n.size = {10, 10};
    const NodeId id = n.id;
    if (qd::is_container(doc.get(parent)->kind)) return *doc.insert(parent, std::move(n));
    // The store refuses children under non-containers; a stored board may still hold them.
    n.parent = parent;
    doc.put_stored(std::move(n));
    doc.unjournaled(parent)->children.push_back(id);
    doc.next_id = id.value;
    return id;
  }

  qd::node::Node& at(NodeId id) { return *doc.unjournaled(id); }

  // A session over the document as it stands, without the load path's repair and renaming.
  Session bare() const {
    Session s;
    s.doc = doc;
    s.root = page;
    return s;
  }

  Session opened() const {
    auto s = Session::from_document(qd::to_tree(doc));
    EXPECT_TRUE(s.ok()) << s.error();
    return std::move(s).value();
  }
};

}  // namespace zefra_core::session::fixtures
