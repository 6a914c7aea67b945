// Cheap per-element facts for the quick commands of the side panel and the "elements" query:
// the distinct element nodes of some ids in board order, the command summary of one element, its
// kind word and a small record of chosen fields, all read straight from the node without building
// its whole element record (except for frame elements stored as layout groups). Every function
// only reads the session, so callers may run them for many nodes at once on worker threads.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zefra_core/session.hpp"

namespace zefra_core::session::panel::commands {

// One element's command summary.
struct Lite {
  // The element kind word; empty when a layout group's record has none.
  std::string kind;
  bool in_frame = false;
  bool in_group = false;
  bool locked = false;
  bool hidden = false;
  bool mask = false;
  // The element has non-empty text.
  bool text = false;
  // The element has a non-empty media file.
  bool file = false;
  // A frame with auto layout.
  bool auto_layout = false;
  friend bool operator==(const Lite&, const Lite&) = default;
};

// The distinct nodes named by the ids, in board tree order, each once; ids that resolve to
// nothing, to a missing node or to a group node drop out.
std::vector<NodeId> in_order(const Session& session, const std::vector<std::string>& ids);

// None for a missing node, a page or a group node.
std::optional<Lite> lite_of(const Session& session, NodeId node);

// The element kind word; none for a missing node, a page, a group node or a layout group whose
// record names no kind.
std::optional<std::string> kind_quick(const Session& session, NodeId node);

// An object of "id" and those of the requested fields the element has ("kind", "name", "locked",
// "frameId", "exports", "file", "poster"; other names are ignored, except that a layout group's
// record keeps any requested key). None for a missing node, a page or a group node.
std::optional<nlohmann::json> quick_facts(const Session& session, NodeId node,
                                          const std::vector<std::string>& fields);

}  // namespace zefra_core::session::panel::commands
