// Opening a session from board JSON and rebuilding one in place.
#include <iostream>

#include <nlohmann/json.hpp>

#include "zefra_core/session.hpp"
#include "zefra_core/zefra/board.hpp"

namespace zefra_core::session {

namespace qd = quadrel_doc;

qd::Result<Session> Session::open(const Json& board) {
  qd::Result<zefra::BoardDocument> converted = zefra::board_to_document(board);
  if (!converted) return qd::Error{converted.error()};
  zefra::BoardDocument bd = std::move(converted).value();
  if (const std::size_t k = cap_depth(bd.document); k > 0) {
    std::cerr << "board opened: " << k << " parts nested deeper than " << kMaxDepth
              << " detached\n";
  }
  Session s = fresh(std::move(bd.document), bd.page);
  s.index();
  s.reset_order();
  return s;
}

qd::Result<void> Session::rebuild(const Json& board) {
  const bool was_compact = compact_;
  std::vector<View> kept_views = std::move(views);
  views.clear();
  qd::Result<Session> opened = open(board);
  if (!opened) {
    views = std::move(kept_views);
    return qd::Error{opened.error()};
  }
  *this = std::move(opened).value();
  views = std::move(kept_views);
  // The shell is handed the rebuilt board whole, so everything counts as sent.
  if (was_compact) set_compact();
  return {};
}

}  // namespace zefra_core::session
