// The edit handles of structural operations. They only forward to the node store; the journal
// the session opened around the operation records every change.
#include "zefra_core/session.hpp"

namespace zefra_core::edit {

namespace qd = quadrel_doc;

qd::node::Node* Edit::node(qd::Document& doc, NodeId id) const {
  return doc.get_mut(id);
}

qd::DocResult<void> Tx::cmd(qd::Document& doc, qd::Command command) {
  return std::move(command).apply(doc);
}

qd::DocResult<bool> Tx::commit(qd::Document&) {
  return true;
}

}  // namespace zefra_core::edit
