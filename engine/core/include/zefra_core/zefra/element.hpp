// The element record: the JSON object in which the shell, the operation protocol and board files
// describe one board element, converted to and from a document node. Keys the node has no field
// for travel verbatim in the node's `plugin_data` "zefra" (the element extras), and the six
// numbers of the box as given in "zefra.geometry", so a round trip keeps both.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zefra_core/zefra/board_json.hpp"
#include "quadrel_doc/document.hpp"
#include "quadrel_doc/geom.hpp"
#include "quadrel_doc/node.hpp"

namespace zefra_core::zefra {

// The element kind word of a node: its "zefra.kind" when present, else named after the node
// kind ("frame", "ellipse", "diamond", "text", "note", otherwise "rectangle").
std::string kind_of(const quadrel_doc::node::Node& node);

// The element id of a node: its `source_id`, else "n" followed by the node id in decimal.
std::string element_id(const quadrel_doc::node::Node& node);

// The element record of a node whose box maps to board space by `world`. The ids are those the
// caller found among the node's ancestors; each is written only when given (group ids when
// there is at least one). Never fails.
nlohmann::json element_json(const quadrel_doc::node::Node& node,
                            const quadrel_doc::geom::Affine& world,
                            const std::optional<std::string>& frame_id,
                            const std::optional<std::string>& auto_layout_group_id,
                            const std::vector<std::string>& group_ids);

// A node built from an element record with the given node id, element id text (an empty text
// leaves the node without a source id) and kind word. Wrong or missing values take their
// defaults. The transform stays the identity: the caller places the node from the record's box.
quadrel_doc::node::Node element_node_with(quadrel_doc::NodeId id, const Fields& record,
                                          std::string_view id_text, std::string_view kind_word);

// The same with a fresh id of the document: `next_id` + 1 (stored back) when the counter is set
// and that id is free, else the first free id. The node is not inserted.
quadrel_doc::node::Node element_node(quadrel_doc::Document& doc, const nlohmann::json& record,
                                     std::string_view id_text, std::string_view kind_word);

}  // namespace zefra_core::zefra
