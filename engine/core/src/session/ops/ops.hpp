// Board operations by family. Each family lives in its own file of this folder as free functions
// taking the session, and adds its names to the operation table through its `add_*` function;
// dispatch.cpp holds the table and the order in which names are tried. To find an operation
// from its name, search this folder for the quoted name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quadrel_doc/node.hpp"
#include "quadrel_doc/paint.hpp"
#include "zefra_core/layout/smart.hpp"
#include "zefra_core/session.hpp"

namespace zefra_core::session::ops {

// What the dispatch works out for the handlers of stages 2 to 4 before the name decides.
struct Request {
  const Json& json;
  // The request's "selection" resolved through the element-id index and normalised.
  std::vector<NodeId> targets;
  std::optional<std::set<NodeId>> near_ids;
  // The document's revision before the handler ran; answers cover everything since.
  std::uint64_t rev0 = 0;
  std::string op_name;
  // The string items of "selection", unresolved, in request order.
  std::vector<std::string> selection_ids;
};

// Early names read the request themselves, before targets exist.
using EarlyHandler = Json (*)(Session&, const Json& request);
using Handler = Json (*)(Session&, Request&);

// Every operation name with its handler, by the stage that tries it.
struct Table {
  // Stage 1: only for an object request with at least one key.
  std::unordered_map<std::string_view, EarlyHandler> early;
  // Stage 2: per-element edits.
  std::unordered_map<std::string_view, Handler> element;
  // Stage 3: names by length.
  std::unordered_map<std::string_view, Handler> named;
  // Stage 4: names the fallback runs after its "offset" move.
  std::unordered_map<std::string_view, Handler> after_move;
};

// The families. Each adds its own names; a name belongs to exactly one family. Handlers that
// tests call directly are declared with their family.

// elements.cpp: the "elements" query.
void add_query_ops(Table& table);
Json elements(Session& s, const Json& request);

// set.cpp: "set", partial element records merged into the elements.
void add_set_ops(Table& table);

// element.cpp: the element operation, the per-element edits of the targets.
void add_element_ops(Table& table);

// The request's "ids" (or, without "ids", its "selection") as known element ids with their
// nodes, in list order; a list that is not an array gives none.
std::vector<std::pair<std::string, NodeId>> op_targets(const Session& s, const Json& request);

// Changes one element record in place.
using RecordEdit = std::function<void(Json& record)>;

// Edits a copy of each node's element record and commits the records that changed.
Json edit_targets(Session& s, Request& r, const std::vector<NodeId>& nodes,
                  const RecordEdit& edit);

struct EachOptions {
  // Changed text records come back whole and are measured again on commit.
  bool refit = false;
  // Leaves vector networks out of both sides.
  bool drop_vector = false;
  // Fewer records than this are edited on the calling thread.
  std::size_t min_parallel = 128;
  // Worker threads from `min_parallel` on; 0 for the machine's count, at most 8.
  std::size_t threads = 0;
};

// The consecutive chunks of `records` for `threads` workers.
struct Chunks {
  std::size_t count = 0;
  std::size_t size = 0;
};
Chunks chunks_for(std::size_t records, std::size_t threads);

// `edit_targets` for many records: from `min_parallel` records on the records are mapped in
// chunks on worker threads, and a failure in any chunk fails the whole request.
Json edit_targets_each(Session& s, Request& r, const std::vector<NodeId>& nodes,
                       const RecordEdit& edit, const EachOptions& options);

// flow.cpp: "flowNext", the next shape of a flow chart joined to its source by an arrow.
Json flow_next(Session& s, Request& r);

// styles.cpp: "styles", "textStyle" and "replaceFonts", the board's shared styles.
void add_style_ops(Table& table);
Json styles_op(Session& s, const Json& request);
Json text_style_op(Session& s, const Json& request);
Json replace_fonts_op(Session& s, const Json& request);
// Links one node's property to a style it can take and copies the style's values into it.
void link_style(Session& s, NodeId node, const std::string& word, const std::string& style_id);
// Settles the parents of nodes whose values a style change rewrote.
void settle_styled(Session& s, const std::vector<NodeId>& nodes);
// Links text layers to a shared text style: typography from the style, colour and alignment
// kept, runs equal to the base dropped unless they carry a link, boxes refitted.
void link_text_style(Session& s, const std::vector<NodeId>& nodes, const std::string& style_id,
                     const quadrel_doc::paint::TextStyle& shared);

// structure.cpp: the structural commands, each answering the change with the new selection.
void add_structure_ops(Table& table);

// draft.cpp: "draft", "dropDraft" and "commitDraft", the live draft of a gesture.
void add_draft_ops(Table& table);

// paste.cpp: "paste", copies of element records placed by mode.
void add_paste_ops(Table& table);

// vector.cpp: "vector", "vectorHit", "toVector" and "simplify".
void add_vector_ops(Table& table);
Json simplify_op(Session& s, Request& r);

// boolean.cpp: "boolean", "flatten", "outlineStroke", "booleanOp", "booleanEdit" and
// "booleanClosing".
void add_boolean_ops(Table& table);
// Puts a new vector element directly above `below` in its parent, placed from its record.
void insert_above(Session& s, NodeId below, const Json& record);
// Removes an element's node and forgets its id.
void remove_element(Session& s, NodeId node);
// The elements of `ids` that shapes can be combined from, each once, bottom first: known and
// unlocked, neither frames nor groups, and with `plain_shapes` no boolean nodes or stickies.
std::vector<NodeId> shape_sources(const Session& s, const std::vector<std::string>& ids,
                                  bool plain_shapes);

// shape_builder.cpp: "shapeBuilder", the regions of the selected shapes, merged or removed.
void add_shape_builder_ops(Table& table);

// width.cpp: "widthProfile", the width profile of strokes.
void add_width_ops(Table& table);
Json width_profile_op(Session& s, Request& r);

// mask.cpp: "mask", masks, cut-outs and pixel layers.
void add_mask_ops(Table& table);

// crop.cpp: "imageCrop", the crop of an element's picture paint.
void add_crop_ops(Table& table);
Json image_crop_op(Session& s, Request& r);

// auto_layout.cpp: "toggleAutoLayout", "removeAutoLayout", "updateAutoLayout", "setLayoutChild"
// and "layoutGrids".
void add_auto_layout_ops(Table& table);
// Applies `update` to every listed frame that has an auto layout and lays it out again; with
// neither flag, frames it would not change are left alone. A direction change ends a masonry
// wall; a direction change or a column count clears the children's column pins.
void update_auto_layout(edit::Ops& ops, const Json& update, bool direction_changed,
                        bool columns_given);

// arrange.cpp: "tidyUp", "smartGap", "smartMove", "smartRemove", "smartRelay" and
// "smartDuplicate".
void add_arrange_ops(Table& table);

// Sibling elements that may form an arrangement, with their board boxes.
struct SmartItems {
  std::vector<std::string> ids;
  std::vector<NodeId> nodes;
  std::vector<smart::B> boxes;
};
// At least two ids, all naming unlocked nodes of one parent that is no auto-layout frame.
std::optional<SmartItems> smart_items(const Session& s, const std::vector<std::string>& ids);
smart::B box_of_node(const quadrel_doc::Document& doc, NodeId node);

// geometry.cpp: "nudge", "moveBy", "resizeBy", "transform", "straighten", "setSizing" and
// "resizeToFit", the positional edits of the selection.
void add_geometry_ops(Table& table);

// The change since the request began, with "selection" the request's selection strings as given.
Json answer_selected(Session& s, const Request& r);
// The nodes of the known ids, in list order.
std::vector<NodeId> resolved(const Session& s, const std::vector<std::string>& ids);

// The moves that bring each element's box to its new place, kept relative to its record's
// place; elements already there (within 1e-6) are left out.
std::vector<MoveTo> moves_to(const Session& s, const std::vector<std::string>& ids,
                             const std::vector<NodeId>& nodes, const std::vector<smart::B>& boxes,
                             const std::vector<smart::Point>& places);

// tidy.cpp: "tidyBoard" and "arrangeGrid".
void add_tidy_ops(Table& table);

// walls.cpp: "masonry", "masonryMany" and "drop".
void add_wall_ops(Table& table);

// Puts each named element's top-left at its target, parents before their descendants, then
// settles the moved parents and re-routes the connectors bound to what moved. Unknown ids are
// skipped.
void move_elements(Session& s, const std::vector<MoveTo>& moves);

// scale.cpp: "scale" and "flip", the selection changed as one rigid group.
void add_scale_ops(Table& table);

// align.cpp: "align" and "distribute", on the world boxes of the selection.
void add_align_ops(Table& table);

// search.cpp: "search" and "stepFrame", read-only walks over every element.
void add_search_ops(Table& table);
Json search_op(Session& s, const Json& request);
Json step_frame_op(Session& s, const Json& request);

// queries.cpp: "assets", "filesNotOnBoard", "textInk" and "eyedropTarget".
void add_board_queries(Table& table);

// gather.cpp: "gather", the gather lists as info.
void add_gather_ops(Table& table);
Json gather_op(Session& s, const Json& request);
// {"changed": [], "removed": [], "info": info}: the answer of a query that changes nothing.
Json info_answer(Json info);

// facets.cpp: "groupBy", pictures sorted into masonry walls by a facet.
void add_facet_ops(Table& table);
Json group_by_op(Session& s, const Json& request);
// Most columns a wall of "groupBy" is given.
inline constexpr std::int64_t kMaxWallColumns = 64;
// What "groupBy" hands to "masonryMany" and how it reports the walls.
struct GroupByPlan {
  struct Wall {
    std::string value;
    std::string first_unit;
    std::size_t count = 0;
  };
  // Taken pictures; none makes the request an error.
  std::size_t pictures = 0;
  std::vector<Wall> walls;
};
// The "masonryMany" request of a "groupBy" request, filling `plan`.
Json group_by_request(const Session& s, const Json& request, GroupByPlan& plan);
// The column count of one wall: the given one, truncated and bounded, else from the pictures.
std::int64_t wall_columns(std::optional<double> given, std::size_t pictures);

// board.cpp: "boardTags", "framesNear", "looks" and "nameCount", questions about the board.
void add_board_query_ops(Table& table);
Json board_tags_op(const Session& s);
Json frames_near_op(const Session& s, const Json& request);
Json looks_op(const Session& s);
Json name_count_op(const Session& s, const Json& request);
// "autoNames": the watched frames whose signature the request does not know (or, with "sigs",
// the signatures of the named frames), for the shell's automatic frame names.
Json auto_names_op(Session& s, const Json& request);

// groups.cpp: "newGroup" and "withChildren".
void add_group_ops(Table& table);
Json with_children_op(Session& s, const Json& request);
Json new_group_op(Session& s, const Json& request, std::uint64_t rev0);

// The element ids of nodes, in the given order; nodes without an element id are left out.
Json element_ids_json(const Session& s, const std::vector<NodeId>& nodes);

}  // namespace zefra_core::session::ops

namespace zefra_core::session::text_styles {

// The shared style with the text's own fills and alignments.
quadrel_doc::paint::TextStyle styled(const quadrel_doc::paint::TextStyle& text,
                                     const quadrel_doc::paint::TextStyle& shared);
// Whether a text still matches its shared style (fills, alignments and axes aside).
bool holds(const quadrel_doc::paint::TextStyle& text, const quadrel_doc::paint::TextStyle& shared);

}  // namespace zefra_core::session::text_styles
