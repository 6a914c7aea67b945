// The session's standing index of the board's frames and of the media elements inside them: one
// item per element node, kept in step with the document lazily, and the frames that hold two or
// more media elements with a content signature each.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quadrel_doc/node_id.hpp"

namespace zefra_core::session {
class Session;
}

namespace zefra_core::session::watch {

// What the index knows of one element node.
struct Item {
  // The source id, else "n" and the node id in decimal.
  std::string id;
  std::string kind;
  std::optional<std::string> name;
  // The element id of the nearest enclosing frame.
  std::optional<std::string> frame_id;
  std::optional<std::string> file;
  bool auto_named = false;
  friend bool operator==(const Item&, const Item&) = default;
};

// A frame with its media members (two or more, in board order) and its signature: 16 lower-case
// hexadecimal digits over the frame's name and its members' ids and names.
struct Frame {
  Item item;
  std::vector<Item> members;
  std::string sig;
};

// The names of the board's named frames in board order (repeats kept) and the watched frames.
struct Frames {
  std::vector<std::string> taken;
  std::vector<Frame> frames;
};

// The file standing for an element: a video's poster (none without one), a picture's or animated
// picture's file (empty when it has none); none for other kinds.
std::optional<std::string> file_of(std::string_view kind, const std::optional<std::string>& file,
                                   const std::optional<std::string>& poster);

// The item of one node; none for a missing node, a page, a group or a layout group without a
// record. Reads the session only, so workers may call it at once on an unchanging document.
std::optional<Item> item_of(const Session& session, quadrel_doc::NodeId node);

// The signature of a frame's name and members.
std::string signature(const std::optional<std::string>& frame_name, const std::vector<Item>& members);

class Watch {
 public:
  // Brings the index up to date with the session's document: nothing when the revision has not
  // moved, the touched nodes and everything below them while the change log reaches back, else
  // a rebuild. True when anything observable changed; the frames answer is dropped then.
  bool refresh(const Session& session);
  // Refreshes, then the frames answer, built when none is cached.
  std::shared_ptr<const Frames> frames(const Session& session);

 private:
  std::optional<std::uint64_t> seen_rev_;
  std::vector<quadrel_doc::NodeId> order_;
  std::unordered_map<quadrel_doc::NodeId, Item> items_;
  std::shared_ptr<const Frames> frames_;
};

}  // namespace zefra_core::session::watch
