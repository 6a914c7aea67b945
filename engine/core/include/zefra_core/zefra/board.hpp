// Whole-board conversion between the board JSON that the shell, the assistant tools and plug-ins
// exchange and the stored design document the board library edits: frames and their chains,
// groups scoped to their containers, older layout groups, camera, guides and version. A session
// opening from board JSON, board file export and the migration convert through here.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json_fwd.hpp>

#include "quadrel_doc/document.hpp"
#include "quadrel_doc/geom.hpp"
#include "quadrel_doc/node_id.hpp"
#include "quadrel_doc/result.hpp"
#include "zefra_core/zefra/board_json.hpp"
#include "zefra_core/zefra/node_walk.hpp"

namespace zefra_core::zefra {

// A converted board: the document "Board" and its one page "Page 1".
struct BoardDocument {
  quadrel_doc::Document document;
  quadrel_doc::NodeId page;
};

// The document of a board. Only inserting a node can fail (the document store's message, the
// node written "NodeId(<id>)"); a board of any other shape converts, with defaults for what is
// missing.
quadrel_doc::Result<BoardDocument> board_to_document(const nlohmann::json& board);

// The board JSON of a document's page: exactly the keys "camera", "elements", "groups", "guides",
// "styles", "textStyles" and "version". A page that is missing gives an empty board. Never fails.
nlohmann::json document_to_board(const quadrel_doc::Document& doc, quadrel_doc::NodeId page);

// The working state of one `board_to_document`, discarded at its end.
struct BoardBuild {
  quadrel_doc::Document doc;
  quadrel_doc::NodeId page;
  // Element id -> record, the later of two records with one id winning.
  ElementIndex index;
  // Containers made so far: frames by element id, layout groups by group id, and groups by the
  // container they were made in and their group id.
  std::map<std::string, quadrel_doc::NodeId, std::less<>> frames;
  std::map<std::string, quadrel_doc::NodeId, std::less<>> layout_groups;
  std::map<std::pair<quadrel_doc::NodeId, std::string>, quadrel_doc::NodeId> groups;
  // Board-space affine of every node placed from a box or fitted to its children.
  std::map<quadrel_doc::NodeId, quadrel_doc::geom::Affine> world;
};

// The node of frame record `record` with element id `id`, made (with the frames it lies in along
// its "frameId" chain, at most 64 deep) when it does not exist yet.
quadrel_doc::Result<quadrel_doc::NodeId> frame_node_at(BoardBuild& b, const nlohmann::json& record,
                                                       const std::string& id);

// The innermost group node of the record's "groupIds" inside `parent`, making the missing ones;
// `parent` itself when the record names no group.
quadrel_doc::Result<quadrel_doc::NodeId> group_chain(BoardBuild& b, quadrel_doc::NodeId parent,
                                                     const Fields& record);

}  // namespace zefra_core::zefra
