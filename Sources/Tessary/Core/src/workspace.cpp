#include "tessary_core/workspace.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <set>

#include <nlohmann/json.hpp>

#include "tessary_core/board.hpp"
#include "tessary_core/files.hpp"
#include "zefra_engine/ce_base.h"
#include "zefra_engine/ce_workspace.h"

namespace tessary_core {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// The object the library answered, {} for anything else; the text is freed.
Json answerOf(char* text) {
  if (!text) return Json::object();
  Json out = Json::parse(text, nullptr, false);
  ce_core_string_free(text);
  return out.is_object() ? out : Json::object();
}

std::optional<std::string> textAt(const Json& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

double dateOf(const Json& o) {
  auto it = o.find("modified");
  if (it == o.end() || !it->is_number()) return Workspace::kDistantPast;
  const double d = it->get<double>();
  return std::isfinite(d) ? d : Workspace::kDistantPast;
}

std::optional<Workspace::Folder> folderOf(const Json& o) {
  if (!o.is_object()) return std::nullopt;
  auto id = textAt(o, "id");
  auto name = textAt(o, "name");
  if (!id || !name) return std::nullopt;
  Workspace::Folder f{*id, *name, textAt(o, "parent"), false};
  if (auto c = o.find("collapsed"); c != o.end() && c->is_boolean()) f.collapsed = c->get<bool>();
  return f;
}

std::map<std::string, std::string> textMap(const Json& o, const char* key) {
  std::map<std::string, std::string> out;
  auto it = o.find(key);
  if (it == o.end() || !it->is_object()) return out;
  for (auto e = it->begin(); e != it->end(); ++e) {
    if (e->is_string()) out[e.key()] = e->get<std::string>();
  }
  return out;
}

Json nameRequest(const Json& request) {
  try {
    const std::string text = request.dump(-1, ' ', false, Json::error_handler_t::strict);
    return answerOf(ce_workspace_names(text.c_str()));
  } catch (const Json::exception&) {
    return Json::object();
  }
}

std::string contentFile(const fs::path& package) {
  return package.extension() == ".zefranote" ? "note.rtf" : "board.json";
}

std::optional<double> modifiedOf(const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return std::nullopt;
  return double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9;
}

Result<void> moveNoReplace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    return Error{"Could not move " + from.string() + " to " + to.string() + ": " +
                 std::strerror(errno)};
  }
  return {};
}

}  // namespace

std::optional<Workspace::Path> Workspace::lastTrashedTo;

Workspace::Workspace(Path dir) : dir_(std::move(dir)) {
  remove = [](const Path& url) -> Result<void> {
    Result<Path> to = files::moveToTrash(url);
    if (!to) {
      lastTrashedTo.reset();
      return Error{to.error()};
    }
    lastTrashedTo = *to;
    return {};
  };
  std::error_code ec;
  fs::create_directories(dir_, ec);
  Result<std::string> index = files::read(dir_ / "workspace.json");
  core_ = ce_workspace_open(index ? index->c_str() : nullptr);
  scan();
  call({{"op", "tidyEagleHome"}});
}

Workspace::~Workspace() {
  ce_workspace_free(core_);
}

std::string Workspace::key(const Path& url) {
  if (char* real = ::realpath(url.c_str(), nullptr)) {
    std::string k(real);
    std::free(real);
    return k;
  }
  return url.string();
}

Json Workspace::call(const Json& request) {
  Json answer = Json::object();
  try {
    const std::string text = request.dump(-1, ' ', false, Json::error_handler_t::strict);
    std::lock_guard<std::mutex> hold(lock_);
    answer = answerOf(ce_workspace_call(core_, text.c_str()));
  } catch (const Json::exception&) {
    return Json::object();
  }
  if (auto index = textAt(answer, "index"))
    (void)files::writeAtomic(dir_ / "workspace.json", *index);
  if (auto state = answer.find("state"); state != answer.end() && state->is_object()) {
    publish(*state);
  }
  return answer;
}

void Workspace::publish(const Json& state) {
  std::vector<Board> boards;
  if (auto list = state.find("boards"); list != state.end() && list->is_array()) {
    for (const Json& b : *list) {
      if (!b.is_object()) continue;
      if (auto path = textAt(b, "path")) boards.push_back({Path(*path), dateOf(b)});
    }
  }
  std::vector<Folder> folders;
  if (auto list = state.find("folders"); list != state.end() && list->is_array()) {
    for (const Json& f : *list) {
      if (auto folder = folderOf(f)) folders.push_back(std::move(*folder));
    }
  }
  placement_ = textMap(state, "placement");
  if (auto icons = textMap(state, "icons"); icons != icons_) icons_ = std::move(icons);
  if (auto eagle = textMap(state, "eagle"); eagle != eagleBoards_) eagleBoards_ = std::move(eagle);
  if (boards != boards_) boards_ = std::move(boards);
  if (folders != folders_) folders_ = std::move(folders);
  if (changed) changed();
}

void Workspace::scan() {
  std::vector<std::string> known;
  {
    std::lock_guard<std::mutex> hold(lock_);
    const Json order = answerOf(ce_workspace_call(core_, R"({"op":"order"})"));
    if (auto o = order.find("order"); o != order.end() && o->is_array()) {
      for (const Json& p : *o) {
        if (p.is_string()) known.push_back(p.get<std::string>());
      }
    }
  }
  std::vector<std::string> listed;
  std::error_code ec;
  for (fs::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
    const Path p = it->path();
    if (p.extension() == ".zefraboard" || p.extension() == ".zefranote")
      listed.push_back(p.string());
  }
  std::vector<std::string> exists;
  for (const std::string& p : known) {
    struct stat st {};
    if (::stat((Path(p) / contentFile(p)).c_str(), &st) == 0) exists.push_back(p);
  }
  std::set<std::string> all(listed.begin(), listed.end());
  all.insert(exists.begin(), exists.end());
  Json modified = Json::object();
  Json keys = Json::object();
  for (const std::string& p : all) {
    if (auto m = modifiedOf(Path(p) / contentFile(p))) modified[p] = *m;
    keys[p] = key(p);
  }
  call({{"op", "scan"},
        {"listed", listed},
        {"exists", exists},
        {"modified", modified},
        {"keys", keys}});
}

std::vector<Workspace::Row> Workspace::tree() {
  std::vector<Row> rows;
  const Json answer = call({{"op", "tree"}});
  auto list = answer.find("rows");
  if (list == answer.end() || !list->is_array()) return rows;
  for (const Json& r : *list) {
    if (!r.is_object()) continue;
    int depth = 0;
    if (auto d = r.find("depth"); d != r.end() && d->is_number_integer()) depth = d->get<int>();
    if (auto f = r.find("folder"); f != r.end()) {
      if (auto folder = folderOf(*f)) rows.push_back({*folder, depth});
    } else if (auto path = textAt(r, "board")) {
      rows.push_back({Board{Path(*path), dateOf(r)}, depth});
    }
  }
  return rows;
}

std::string Workspace::newFolder(const std::string& name,
                                 const std::optional<std::string>& parent) {
  const std::string id = newUuid();
  Json request{{"op", "newFolder"}, {"id", id}, {"name", name}};
  if (parent) request["parent"] = *parent;
  call(request);
  return id;
}

void Workspace::place(const std::vector<Path>& boards, const std::optional<std::string>& folder) {
  Json keys = Json::array();
  for (const Path& b : boards) keys.push_back(key(b));
  Json request{{"op", "place"}, {"keys", keys}};
  if (folder) request["folder"] = *folder;
  call(request);
}

void Workspace::moveBoards(const std::vector<Path>& boards,
                           const std::optional<std::string>& folder,
                           const std::optional<Path>& before) {
  if (boards.empty()) return;
  Json list = Json::array();
  for (const Path& b : boards) list.push_back({{"path", b.string()}, {"key", key(b)}});
  Json request{{"op", "moveBoards"}, {"boards", list}};
  if (folder) request["folder"] = *folder;
  if (before) request["before"] = {{"path", before->string()}, {"key", key(*before)}};
  call(request);
  scan();
}

Result<Workspace::Path> Workspace::duplicate(const Path& package) {
  std::string ext = package.extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  const Path to = free(package.stem().string() + " copy", ext, dir_);
  std::error_code ec;
  // Copy into a hidden staging name first, so a failed copy leaves no half package behind.
  const Path staging = dir_ / ("." + to.filename().string() + ".copying");
  fs::copy(package, staging, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  if (ec) {
    fs::remove_all(staging, ec);
    return Error{"Could not copy " + package.string() + ": " + ec.message()};
  }
  if (Result<void> moved = moveNoReplace(staging, to); !moved) {
    fs::remove_all(staging, ec);
    return Error{moved.error()};
  }
  call({{"op", "duplicated"},
        {"from", package.string()},
        {"to", to.string()},
        {"fromKey", key(package)},
        {"toKey", key(to)}});
  scan();
  return to;
}

Result<Workspace::Path> Workspace::rename(const Path& package, const std::string& name) {
  const std::optional<std::string> target = renameTarget(name, package.stem().string());
  if (!target) return package;
  std::string ext = package.extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  const Path to = free(*target, ext, package.parent_path());
  const std::string fromKey = key(package);
  if (Result<void> moved = moveNoReplace(package, to); !moved) return Error{moved.error()};
  call({{"op", "renamed"},
        {"from", package.string()},
        {"to", to.string()},
        {"fromKey", fromKey},
        {"toKey", key(to)}});
  scan();
  return to;
}

void Workspace::note(const Path& package) {
  const Json answer = call({{"op", "note"}, {"path", package.string()}, {"key", key(package)}});
  if (answer.contains("state")) scan();
}

Result<void> Workspace::trash(const Path& package) {
  if (Result<void> gone = remove(package); !gone) return gone;
  call({{"op", "trashed"}, {"path", package.string()}});
  scan();
  return {};
}

void Workspace::deleteFolder(const std::string& id) {
  call({{"op", "deleteFolder"}, {"id", id}});
}

void Workspace::setCollapsed(const std::string& id, bool collapsed) {
  call({{"op", "setCollapsed"}, {"id", id}, {"collapsed", collapsed}});
}

void Workspace::renameFolder(const std::string& id, const std::string& name) {
  call({{"op", "renameFolder"}, {"id", id}, {"name", name}});
}

void Workspace::moveFolder(const std::string& id, const std::optional<std::string>& parent,
                           const std::optional<std::string>& before) {
  Json request{{"op", "moveFolder"}, {"id", id}};
  if (parent) request["parent"] = *parent;
  if (before) request["before"] = *before;
  call(request);
}

std::vector<Workspace::Board> Workspace::filtered(const std::string& query) {
  const Json answer = call({{"op", "filtered"}, {"query", query}});
  std::vector<Board> out;
  auto paths = answer.find("paths");
  if (paths == answer.end() || !paths->is_array()) return out;
  for (const Json& p : *paths) {
    if (!p.is_string()) continue;
    const std::string path = p.get<std::string>();
    for (const Board& b : boards_) {
      if (b.url.string() == path) {
        out.push_back(b);
        break;
      }
    }
  }
  return out;
}

void Workspace::setIcon(const Path& board, const std::optional<std::string>& icon) {
  Json request{{"op", "setIcon"}, {"key", key(board)}};
  if (icon) request["icon"] = *icon;
  call(request);
}

void Workspace::linkEagle(const std::string& folder, const Path& board) {
  call({{"op", "linkEagle"}, {"folder", folder}, {"key", key(board)}});
}

std::optional<std::string> Workspace::eagleFolder(const Path& board) const {
  const std::string k = key(board);
  for (const auto& [folder, boardKey] : eagleBoards_) {
    if (boardKey == k) return folder;
  }
  return std::nullopt;
}

std::optional<Workspace::Path> Workspace::eagleBoard(const std::string& folder) const {
  auto it = eagleBoards_.find(folder);
  if (it == eagleBoards_.end()) return std::nullopt;
  for (const Board& b : boards_) {
    if (key(b.url) == it->second) return b.url;
  }
  return std::nullopt;
}

bool Workspace::isEagleBoard(const Path& board) const {
  const std::string k = key(board);
  for (const auto& entry : eagleBoards_) {
    if (entry.second == k) return true;
  }
  return false;
}

// ---- naming requests ----

std::string Workspace::names(std::string_view requestJson) {
  const std::string text(requestJson);
  return answerOf(ce_workspace_names(text.c_str())).dump();
}

Workspace::Path Workspace::free(const std::string& name, const std::string& ext,
                                const Path& folder) {
  Path url;
  for (int n = 1; n <= 10001; ++n) {
    const Json answer = nameRequest({{"op", "candidate"}, {"name", name}, {"ext", ext}, {"n", n}});
    url = folder / textAt(answer, "file").value_or("Untitled." + ext);
    struct stat st {};
    if (::lstat(url.c_str(), &st) != 0) return url;
  }
  return url;
}

std::string Workspace::assetName(const std::string& name) {
  return textAt(nameRequest({{"op", "assetName"}, {"name", name}}), "name").value_or("file");
}

std::optional<std::string> Workspace::renameTarget(const std::string& name,
                                                   const std::string& current) {
  return textAt(nameRequest({{"op", "renameTarget"}, {"name", name}, {"current", current}}),
                "name");
}

std::optional<std::string> Workspace::rehome(const std::string& path, const std::string& home,
                                             const std::string& user) {
  return textAt(nameRequest({{"op", "rehome"}, {"path", path}, {"home", home}, {"user", user}}),
                "path");
}

Workspace::OldWorkspaces Workspace::oldWorkspacePaths(const std::vector<std::string>& known,
                                                      const std::vector<std::string>& found,
                                                      const std::string& home,
                                                      const std::string& user) {
  const Json answer = nameRequest({{"op", "oldWorkspacePaths"},
                                   {"known", known},
                                   {"found", found},
                                   {"home", home},
                                   {"user", user}});
  OldWorkspaces out;
  if (auto c = answer.find("candidates"); c != answer.end() && c->is_array()) {
    for (const Json& e : *c) {
      if (!e.is_object()) continue;
      if (auto p = textAt(e, "path")) out.candidates.push_back(*p);
    }
  }
  if (auto x = answer.find("excluded"); x != answer.end() && x->is_array()) {
    for (const Json& e : *x) {
      if (!e.is_object()) continue;
      if (auto p = textAt(e, "path")) out.excluded.emplace_back(*p, textAt(e, "why").value_or(""));
    }
  }
  return out;
}

}  // namespace tessary_core
