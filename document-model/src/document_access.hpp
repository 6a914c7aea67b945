// The node map of a Document for the library's own readers and command appliers, which build or
// replace nodes wholesale and keep the journal themselves.
#pragma once

#include "quadrel_doc/document.hpp"

namespace quadrel_doc {

struct DocumentAccess {
  static Document::NodeMap& nodes(Document& d) { return d.nodes_; }
};

}  // namespace quadrel_doc
