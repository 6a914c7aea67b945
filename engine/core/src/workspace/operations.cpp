#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "zefra_core/workspace/names.hpp"
#include "zefra_core/workspace/workspace.hpp"
#include "zefra_core/zefra/board_json.hpp"

namespace zefra_core::workspace {
namespace {

using Json = nlohmann::json;
using KeyPair = std::optional<std::pair<std::string, std::string>>;
using zefra::flag;
using zefra::id_list;
using zefra::member;
using zefra::text;
using zefra::text_or;

constexpr std::string_view kEagleHome = "From Eagle";
constexpr std::string_view kDefaultFolderName = "Folder";

std::optional<BoardRef> board_ref(const Json* v) {
  if (v == nullptr) return std::nullopt;
  std::optional<std::string> path = text(*v, "path");
  std::optional<std::string> key = text(*v, "key");
  if (!path || !key) return std::nullopt;
  return BoardRef{std::move(*path), std::move(*key)};
}

std::vector<BoardRef> board_refs(const Json& request, const char* name) {
  std::vector<BoardRef> out;
  const Json* list = member(request, name);
  if (list == nullptr || !list->is_array()) return out;
  for (const Json& e : *list) {
    if (std::optional<BoardRef> ref = board_ref(&e)) out.push_back(std::move(*ref));
  }
  return out;
}

// "fromKey" and "toKey" act only together.
KeyPair key_pair(const Json& request) {
  std::optional<std::string> from = text(request, "fromKey");
  std::optional<std::string> to = text(request, "toKey");
  if (!from || !to) return std::nullopt;
  return std::pair{std::move(*from), std::move(*to)};
}

std::unordered_map<std::string, double> time_map(const Json& request) {
  std::unordered_map<std::string, double> out;
  const Json* obj = member(request, "modified");
  if (obj == nullptr || !obj->is_object()) return out;
  for (auto it = obj->begin(); it != obj->end(); ++it) {
    out[it.key()] = it->is_number() ? it->get<double>() : Board{}.modified;
  }
  return out;
}

std::unordered_map<std::string, std::string> key_map(const Json& request) {
  std::unordered_map<std::string, std::string> out;
  const Json* obj = member(request, "keys");
  if (obj == nullptr || !obj->is_object()) return out;
  for (auto it = obj->begin(); it != obj->end(); ++it) {
    if (it->is_string()) out[it.key()] = it->get<std::string>();
  }
  return out;
}

Folder* first_folder(std::vector<Folder>& folders, const std::string& id) {
  const auto it =
      std::find_if(folders.begin(), folders.end(), [&](const Folder& f) { return f.id == id; });
  return it == folders.end() ? nullptr : &*it;
}

void rename_key(std::map<std::string, std::string>& map, const std::string& from,
                const std::string& to) {
  const auto it = map.find(from);
  if (it == map.end()) return;
  std::string value = std::move(it->second);
  map.erase(it);
  map[to] = std::move(value);
}

}  // namespace

// ---- board order --------------------------------------------------------------------------

void Workspace::move_boards(const std::vector<BoardRef>& refs,
                            const std::optional<std::string>& folder,
                            const std::optional<BoardRef>& before) {
  auto resolve = [&](const BoardRef& ref) {
    const auto it = std::find_if(order.begin(), order.end(),
                                 [&](const std::string& e) { return key(e) == ref.key; });
    return it == order.end() ? ref.path : *it;
  };
  // Two references to one board move it once; a second copy would list it twice.
  std::vector<std::string> resolved;
  std::vector<std::string> moving;
  for (const BoardRef& ref : refs) {
    resolved.push_back(resolve(ref));
    if (std::find(moving.begin(), moving.end(), resolved.back()) == moving.end()) {
      moving.push_back(resolved.back());
    }
  }
  if (moving.empty()) return;
  const std::unordered_set<std::string> is_moving(moving.begin(), moving.end());

  std::vector<std::string> remaining;
  for (const std::string& e : order) {
    if (is_moving.count(e) == 0) remaining.push_back(e);
  }
  std::optional<std::size_t> at;
  if (before) {
    const std::string target = resolve(*before);
    const auto it = std::find(remaining.begin(), remaining.end(), target);
    if (it != remaining.end()) at = static_cast<std::size_t>(it - remaining.begin());
  }
  if (!at) {
    at = remaining.size();
    for (std::size_t i = remaining.size(); i-- > 0;) {
      const auto placed = placement.find(key(remaining[i]));
      const bool match = placed == placement.end() ? !folder : folder && placed->second == *folder;
      if (match) {
        at = i + 1;
        break;
      }
    }
  }
  remaining.insert(remaining.begin() + static_cast<std::ptrdiff_t>(*at), moving.begin(),
                   moving.end());
  order = std::move(remaining);

  for (std::size_t j = 0; j < refs.size(); ++j) {
    const auto it = keys.find(resolved[j]);
    put(it == keys.end() ? refs[j].key : it->second, folder);
  }
}

void Workspace::trashed(const std::string& path) {
  order.erase(std::remove(order.begin(), order.end(), path), order.end());
}

void Workspace::duplicated(const std::string& from, const std::string& to, const KeyPair& pair) {
  const auto it = std::find(order.begin(), order.end(), from);
  order.insert(it == order.end() ? order.begin() : std::next(it), to);
  if (!pair) return;
  const auto icon = icons.find(pair->first);
  if (icon != icons.end()) icons[pair->second] = std::string(icon->second);
}

void Workspace::renamed(const std::string& from, const std::string& to, const KeyPair& pair) {
  const auto it = std::find(order.begin(), order.end(), from);
  if (it != order.end()) *it = to;
  if (!pair || pair->first == pair->second) return;
  const auto& [from_key, to_key] = *pair;
  rename_key(placement, from_key, to_key);
  rename_key(icons, from_key, to_key);
  for (auto& [folder, linked] : eagle) {
    if (linked == from_key) linked = to_key;
  }
}

bool Workspace::set_icon(const std::string& board_key, const std::optional<std::string>& icon) {
  std::optional<std::string> clean = icon ? clean_icon(*icon) : std::nullopt;
  const auto it = icons.find(board_key);
  if (!clean) {
    if (it == icons.end()) return false;
    icons.erase(it);
    return true;
  }
  if (it != icons.end() && it->second == *clean) return false;
  icons[board_key] = std::move(*clean);
  return true;
}

// ---- folders ------------------------------------------------------------------------------

void Workspace::new_folder(const std::string& id, const std::string& name,
                           const std::optional<std::string>& parent) {
  folders.push_back(
      Folder{id, name.empty() ? std::string(kDefaultFolderName) : name, parent, false});
  // A folder made inside itself (or inside a folder that waited for it as parent) would hide.
  break_cycles();
}

bool Workspace::rename_folder(const std::string& id, std::string_view name) {
  const std::string trimmed = trim_spaces(name);
  Folder* f = first_folder(folders, id);
  if (f == nullptr || trimmed.empty()) return false;
  f->name = trimmed;
  return true;
}

bool Workspace::move_folder(const std::string& id, const std::optional<std::string>& parent,
                            const std::optional<std::string>& before) {
  if (parent) {
    std::string current = *parent;
    for (std::size_t step = 0; step <= folders.size(); ++step) {
      if (current == id) return false;
      const Folder* f = first_folder(folders, current);
      if (f == nullptr || !f->parent) break;
      current = *f->parent;
    }
  }
  const auto it =
      std::find_if(folders.begin(), folders.end(), [&](const Folder& f) { return f.id == id; });
  if (it == folders.end()) return false;
  Folder moved = std::move(*it);
  folders.erase(it);
  moved.parent = parent;

  std::size_t at = folders.size();
  std::optional<std::size_t> before_at;
  if (before && !folders.empty()) {
    const auto b = std::find_if(folders.begin(), folders.end(),
                                [&](const Folder& f) { return f.id == *before; });
    if (b != folders.end()) before_at = static_cast<std::size_t>(b - folders.begin());
  }
  if (before_at) {
    at = *before_at;
  } else if (folders.empty()) {
    at = 0;
  } else {
    for (std::size_t i = folders.size(); i-- > 0;) {
      if (folders[i].parent == parent) {
        at = i + 1;
        break;
      }
    }
  }
  folders.insert(folders.begin() + static_cast<std::ptrdiff_t>(at), std::move(moved));
  return true;
}

bool Workspace::delete_folder(const std::string& id) {
  const Folder* f = first_folder(folders, id);
  if (f == nullptr) return false;
  const std::optional<std::string> up = f->parent;
  for (Folder& child : folders) {
    if (child.parent == id) child.parent = up;
  }
  std::vector<std::string> held;
  for (const auto& [board_key, folder] : placement) {
    if (folder == id) held.push_back(board_key);
  }
  place(held, up);
  folders.erase(
      std::remove_if(folders.begin(), folders.end(), [&](const Folder& g) { return g.id == id; }),
      folders.end());
  return true;
}

bool Workspace::link_eagle(const std::optional<std::string>& folder,
                           const std::optional<std::string>& board_key) {
  if (!folder) return false;
  if (!board_key) return eagle.erase(*folder) != 0;
  const auto it = eagle.find(*folder);
  if (it != eagle.end() && it->second == *board_key) return false;
  eagle[*folder] = *board_key;
  return true;
}

bool Workspace::tidy_eagle_home() {
  std::unordered_set<std::string> linked;
  for (const auto& [folder, board_key] : eagle) linked.insert(board_key);
  std::vector<std::string> gone;
  for (const Folder& f : folders) {
    if (f.parent || f.name != kEagleHome) continue;
    const bool has_child = std::any_of(folders.begin(), folders.end(),
                                       [&](const Folder& g) { return g.parent == f.id; });
    if (has_child) continue;
    const bool only_eagle = std::all_of(placement.begin(), placement.end(), [&](const auto& e) {
      return e.second != f.id || linked.count(e.first) != 0;
    });
    if (only_eagle) gone.push_back(f.id);
  }
  for (const std::string& id : gone) {
    for (auto it = placement.begin(); it != placement.end();) {
      it = it->second == id ? placement.erase(it) : std::next(it);
    }
    folders.erase(
        std::remove_if(folders.begin(), folders.end(), [&](const Folder& g) { return g.id == id; }),
        folders.end());
  }
  return !gone.empty();
}

// ---- the entry ----------------------------------------------------------------------------

Json Workspace::call(const Json& raw) {
  const Json request = nfc_value(raw);
  const std::optional<std::string> op = text(request, "op");
  const std::string name = op.value_or("");
  auto changed = [this] { return Json{{"state", state()}, {"index", index()}}; };
  auto answer = [&](bool did) { return did ? changed() : Json::object(); };
  auto txt = [&](const char* k) { return text_or(request, k, ""); };
  auto opt = [&](const char* k) { return text(request, k); };

  if (name == "tree") {
    Json rows = Json::array();
    for (const TreeRow& r : tree()) {
      if (r.row.kind == Row::Kind::Folder) {
        rows.push_back({{"folder", folder_json(folders[r.row.index])}, {"depth", r.depth}});
      } else {
        const Board& b = boards[r.row.index];
        rows.push_back({{"board", b.path},
                        {"modified", zefra::finite_or_null(b.modified)},
                        {"depth", r.depth}});
      }
    }
    return {{"rows", std::move(rows)}};
  }
  if (name == "order") return {{"order", order}};
  if (name == "state") return {{"state", state()}};
  if (name == "filtered") {
    Json paths = Json::array();
    for (std::size_t i : filtered(txt("query"))) paths.push_back(boards[i].path);
    return {{"paths", std::move(paths)}};
  }
  if (name == "scan") {
    scan(id_list(request, "listed"), id_list(request, "exists"), time_map(request),
         key_map(request));
    return changed();
  }
  if (name == "note") return answer(note(txt("path"), opt("key")));
  if (name == "place") {
    place(id_list(request, "keys"), opt("folder"));
    return changed();
  }
  if (name == "moveBoards") {
    move_boards(board_refs(request, "boards"), opt("folder"), board_ref(member(request, "before")));
    return changed();
  }
  if (name == "trashed") {
    trashed(txt("path"));
    return changed();
  }
  if (name == "duplicated") {
    duplicated(txt("from"), txt("to"), key_pair(request));
    return changed();
  }
  if (name == "renamed") {
    renamed(txt("from"), txt("to"), key_pair(request));
    return changed();
  }
  if (name == "setIcon") return answer(set_icon(txt("key"), opt("icon")));
  if (name == "newFolder") {
    new_folder(txt("id"), txt("name"), opt("parent"));
    return changed();
  }
  if (name == "renameFolder") return answer(rename_folder(txt("id"), txt("name")));
  if (name == "moveFolder") return answer(move_folder(txt("id"), opt("parent"), opt("before")));
  if (name == "deleteFolder") return answer(delete_folder(txt("id")));
  if (name == "toggleFolder") {
    Folder* f = first_folder(folders, txt("id"));
    if (f != nullptr) f->collapsed = !f->collapsed;
    return answer(f != nullptr);
  }
  if (name == "setCollapsed") {
    Folder* f = first_folder(folders, txt("id"));
    const bool collapsed = flag(request, "collapsed");
    const bool differs = f != nullptr && f->collapsed != collapsed;
    if (differs) f->collapsed = collapsed;
    return answer(differs);
  }
  if (name == "linkEagle") return answer(link_eagle(opt("folder"), opt("key")));
  if (name == "tidyEagleHome") return answer(tidy_eagle_home());
  return {{"error", "unknown op " + name}};
}

}  // namespace zefra_core::workspace
