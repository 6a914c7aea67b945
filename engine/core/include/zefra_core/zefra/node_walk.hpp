// The structural steps of the board conversions: the walk that turns a page's document nodes
// back into board elements and layout-group records (group, frame and layout-group membership
// included), the fitting that gives container nodes a world position from their children, and
// the element index of a board's "elements". `document_to_board` and `board_to_document` call
// these; both walks run without recursion, so a deep or damaged tree cannot exhaust the stack.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quadrel_doc/document.hpp"
#include "quadrel_doc/geom.hpp"
#include "quadrel_doc/node_id.hpp"

namespace zefra_core::zefra {

namespace to_board {

// Where the walk stands: the enclosing group ids (innermost first), the frame and the layout
// group the elements lie in.
struct Ctx {
  std::vector<std::string> group_path;
  std::optional<std::string> frame_id;
  std::optional<std::string> layout_group_id;
};

// Appends the element records of node `id` and its subtree to `elements` (a JSON array), each
// parent before its children, and enters the layout-group records met into `groups` (a JSON
// object). Group nodes give no record; frames and layout groups give theirs and pass their id
// on. An unknown id gives nothing; a node met twice (a damaged tree) is walked once.
void visit(const quadrel_doc::Document& doc, quadrel_doc::NodeId id, const Ctx& ctx,
           nlohmann::json& elements, nlohmann::json& groups);

}  // namespace to_board

namespace to_document {

// Gives every container in the subtree of `id` that has no world transform in `world` the
// translation to the top-left corner of its children's boxes (children first, so nested
// containers count). Containers whose children have no world transform stay without one.
void fit(const quadrel_doc::Document& doc, quadrel_doc::NodeId id,
         std::map<quadrel_doc::NodeId, quadrel_doc::geom::Affine>& world);

}  // namespace to_document

// The objects of an "elements" array by their text "id", pointing into the array, which must
// outlive the index; of two elements with one id the later wins.
using ElementIndex = std::unordered_map<std::string_view, const nlohmann::json*>;
ElementIndex element_index(const nlohmann::json& elements);

}  // namespace zefra_core::zefra
