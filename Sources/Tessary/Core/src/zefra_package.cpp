#include "tessary_core/zefra_package.hpp"

#include <sys/stat.h>

#include <charconv>

#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include "digest.hpp"
#include "tessary_core/media_files.hpp"

namespace tessary_core {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr std::string_view kAssetPrefix = "zefra://asset/";

// Percent-escapes decoded; none for a malformed escape or bytes that are not text.
std::optional<std::string> percentDecoded(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    if (i + 2 >= s.size()) return std::nullopt;
    int v = 0;
    const auto [end, ec] = std::from_chars(s.data() + i + 1, s.data() + i + 3, v, 16);
    if (ec != std::errc() || end != s.data() + i + 3) return std::nullopt;
    out += static_cast<char>(v);
    i += 2;
  }
  return out;
}

bool safeRelative(const std::string& p) {
  if (p.find('/') == std::string::npos || p.starts_with('/')) return false;
  std::size_t start = 0;
  while (start <= p.size()) {
    const std::size_t end = std::min(p.find('/', start), p.size());
    if (p.compare(start, end - start, "..") == 0 && end - start == 2) return false;
    start = end + 1;
  }
  return true;
}

std::string orText(const std::optional<std::string>& v, const char* fallback) {
  return v ? *v : std::string(fallback);
}

}  // namespace

Result<std::unique_ptr<ZefraPackage>> ZefraPackage::open(const Path& package) {
  std::unique_ptr<ZefraPackage> p(new ZefraPackage());
  p->url_ = package;
  const Path source = package / "Workspace" / "workspace.sqlite";
  const std::string unreadable = "Could not read " + source.string();
  const Path copy = fs::temp_directory_path() / ("zefra-read-" + newUuid().substr(0, 8));
  std::error_code ec;
  fs::create_directories(copy, ec);
  if (ec) return Error{"Could not make " + copy.string() + ": " + ec.message()};
  p->copy_ = copy;
  for (const char* suffix : {"", "-wal"}) {
    const Path from = source.string() + suffix;
    struct stat st {};
    if (::stat(from.c_str(), &st) != 0) continue;
    fs::copy_file(from, copy / (std::string("workspace.sqlite") + suffix), ec);
    if (ec) return Error{"Could not copy " + from.string() + ": " + ec.message()};
  }
  const Path db = copy / "workspace.sqlite";
  struct stat st {};
  if (::stat(db.c_str(), &st) != 0) return Error{unreadable};
  if (sqlite3_open_v2(db.c_str(), &p->db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    return Error{unreadable};
  }
  sqlite3_stmt* stmt = nullptr;
  bool ready = false;
  if (sqlite3_prepare_v2(p->db_, "select count(*) from sqlite_master", -1, &stmt, nullptr) ==
      SQLITE_OK) {
    ready = sqlite3_step(stmt) == SQLITE_ROW;
  }
  sqlite3_finalize(stmt);
  if (!ready) return Error{unreadable};
  return p;
}

ZefraPackage::~ZefraPackage() {
  sqlite3_close(db_);
  std::error_code ec;
  if (!copy_.empty()) fs::remove_all(copy_, ec);
}

std::vector<std::vector<std::optional<std::string>>> ZefraPackage::rows(
    const std::string& sql, const std::vector<std::string>& args) const {
  std::vector<std::vector<std::optional<std::string>>> out;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return out;
  }
  for (std::size_t i = 0; i < args.size(); ++i) {
    sqlite3_bind_text(stmt, int(i) + 1, args[i].c_str(), int(args[i].size()), SQLITE_TRANSIENT);
  }
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    std::vector<std::optional<std::string>> row;
    const int n = sqlite3_column_count(stmt);
    for (int c = 0; c < n; ++c) {
      const unsigned char* text = sqlite3_column_text(stmt, c);
      if (!text) {
        row.emplace_back(std::nullopt);
      } else {
        row.emplace_back(std::string(reinterpret_cast<const char*>(text),
                                     std::size_t(sqlite3_column_bytes(stmt, c))));
      }
    }
    out.push_back(std::move(row));
  }
  sqlite3_finalize(stmt);
  return out;
}

std::optional<std::string> ZefraPackage::lastOpenedCanvasID() const {
  auto r = rows("select value from metadata where key = 'workspace.lastOpenedCanvasId'");
  if (r.empty() || r[0].empty()) return std::nullopt;
  return r[0][0];
}

std::vector<ZefraPackage::CanvasInfo> ZefraPackage::canvases() const {
  std::vector<CanvasInfo> out;
  for (const auto& r : rows("select n.id, n.name, length(d.body_json) from nodes n join documents "
                            "d on d.node_id = n.id\nwhere n.kind = 'canvas' and n.deleted_at is "
                            "null order by n.last_opened_at desc")) {
    if (r.size() < 3) continue;
    std::int64_t count = 0;
    if (r[2]) {
      const auto [end, ec] = std::from_chars(r[2]->data(), r[2]->data() + r[2]->size(), count);
      if (ec != std::errc() || end != r[2]->data() + r[2]->size()) count = 0;
    }
    out.push_back({orText(r[0], ""), orText(r[1], "Untitled"), count});
  }
  return out;
}

std::vector<ZefraPackage::Node> ZefraPackage::nodes() const {
  std::vector<Node> out;
  for (const auto& r : rows("select id, kind, parent_id, name from nodes where deleted_at is null "
                            "order by sort_index, created_at")) {
    if (r.size() < 4) continue;
    out.push_back({orText(r[0], ""), orText(r[1], ""), r[2], orText(r[3], "Untitled")});
  }
  return out;
}

Result<Json> ZefraPackage::body(const std::string& nodeId) const {
  auto r = rows("select body_json from documents where node_id = ?", {nodeId});
  if (r.empty() || r[0].empty() || !r[0][0]) return Error{"The canvas is empty"};
  Json v = Json::parse(*r[0][0], nullptr, false);
  if (v.is_discarded())
    return Error{"The data couldn't be read because it isn't in the correct format."};
  return v;
}

Result<std::vector<Json>> ZefraPackage::noteBlocks(const std::string& nodeId) const {
  Result<Json> b = body(nodeId);
  if (!b) return Error{b.error()};
  std::vector<Json> out;
  if (b->is_array()) {
    for (const Json& e : *b) {
      if (e.is_object()) out.push_back(e);
    }
  }
  return out;
}

std::string ZefraPackage::fingerprint() const {
  std::string text;
  bool first = true;
  for (const auto& r : rows("select n.id, n.kind, coalesce(d.updated_at, 0) from nodes n left join "
                            "documents d on d.node_id = n.id\nwhere n.deleted_at is null and "
                            "n.kind in ('canvas', 'note') order by n.id")) {
    if (!first) text += '\n';
    first = false;
    for (std::size_t c = 0; c < r.size(); ++c) {
      if (c) text += ':';
      text += r[c].value_or("");
    }
  }
  return digest::sha256Hex(text);
}

ZefraPackage::Imported ZefraPackage::loadCanvas(const std::string& canvasId, bool essentials,
                                                bool outside, const Importer& importer) const {
  Result<Json> read = body(canvasId);
  const Json canvas = read && read->is_object() ? *read : Json::object();
  const Path assets = url_ / "assets";
  std::map<std::string, Path> own, others;
  for (const auto& r : rows("select asset_id, bucket, file_name, canvas_id from assets where "
                            "deleted_at is null")) {
    if (r.size() < 4 || !r[0] || !r[1] || !r[2] || !r[3]) continue;
    const Path p = url_ / "assets" / "canvases" / *r[3] / *r[1] / *r[2];
    if (!safe_path::isInside(p, assets)) continue;
    if (*r[3] == canvasId) {
      own[*r[0]] = p;
    } else {
      others.emplace(*r[0], p);
    }
  }
  const Path folder = url_ / "assets" / "canvases" / canvasId;
  const AssetResolver resolve = [own, others, folder,
                                 assets](const std::string& ref) -> std::optional<Path> {
    const std::string r = ref.starts_with(kAssetPrefix) ? ref.substr(kAssetPrefix.size()) : ref;
    if (auto it = own.find(r); it != own.end()) return it->second;
    if (auto it = others.find(r); it != others.end()) return it->second;
    const std::string p = percentDecoded(r).value_or(r);
    if (!safeRelative(p)) return std::nullopt;
    const Path candidate = folder / p;
    if (safe_path::isInside(candidate, assets)) return candidate;
    return std::nullopt;
  };
  if (!importer) return {};
  return importer(canvas, resolve, folder, essentials, outside);
}

}  // namespace tessary_core
