// Document commands: one structural change of a Document (insert a subtree, remove a subtree,
// move a node) expressed as data. The board library's edit transactions issue them and apply each
// at once; they work through the node store, so the open journal and the change log see every
// change. The journal and change log records themselves live in document.hpp with the Document.
#pragma once

#include <cstddef>
#include <variant>
#include <vector>

#include "quadrel_doc/document.hpp"

namespace quadrel_doc {

struct Command {
  // The nodes of a subtree, its root first; the root goes into `parent` at `index`.
  struct InsertSubtree {
    std::vector<node::Node> nodes;
    NodeId parent;
    std::size_t index = 0;
  };
  struct RemoveSubtree {
    NodeId id;
  };
  struct Move {
    NodeId id;
    NodeId parent;
    std::size_t index = 0;
  };

  std::variant<InsertSubtree, RemoveSubtree, Move> op;

  // Applies the command through the node store. A failure changes nothing but the before-images
  // recorded before the failing check, which equal the current nodes.
  DocResult<void> apply(Document& doc) &&;
};

}  // namespace quadrel_doc
