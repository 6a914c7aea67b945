#include "zefra_core/workspace/workspace.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "quadrel_doc/json_io.hpp"
#include "zefra_core/workspace/names.hpp"
#include "zefra_core/zefra/board_json.hpp"

namespace zefra_core::workspace {
namespace {

using Json = nlohmann::json;
using zefra::finite_or_null;

// A JSON string as the index writes it: quote, backslash and characters below U+0020 escaped
// (short forms where JSON has them, else \u00xx in lower case), "/" as "\/", all else as is.
void put_string(std::string& out, std::string_view s) {
  out += '"';
  for (const char ch : s) {
    switch (ch) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '/':
        out += "\\/";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (static_cast<unsigned char>(ch) < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(ch));
          out += buf;
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

void put_map(std::string& out, const std::map<std::string, std::string>& map) {
  out += '{';
  bool first = true;
  for (const auto& [k, v] : map) {
    if (!first) out += ',';
    first = false;
    put_string(out, k);
    out += ':';
    put_string(out, v);
  }
  out += '}';
}

void put_folder(std::string& out, const Folder& f) {
  out += "{\"id\":";
  put_string(out, f.id);
  out += ",\"name\":";
  put_string(out, f.name);
  if (f.parent) {
    out += ",\"parent\":";
    put_string(out, *f.parent);
  }
  out += ",\"collapsed\":";
  out += f.collapsed ? "true" : "false";
  out += '}';
}

std::vector<std::string> strings_of(const Json& array) {
  std::vector<std::string> out;
  for (const Json& e : array) {
    if (e.is_string()) out.push_back(e.get<std::string>());
  }
  return out;
}

std::map<std::string, std::string> text_map(const Json& obj) {
  std::map<std::string, std::string> out;
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    if (it->is_string()) out.emplace_hint(out.end(), it.key(), it->get<std::string>());
  }
  return out;
}

Json map_json(const std::map<std::string, std::string>& map) {
  Json o = Json::object();
  for (const auto& [k, v] : map) o[k] = v;
  return o;
}

// The last "/"-part of a path without its extension; a part whose last "." is its first
// character counts whole.
std::string_view stem(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  std::string_view part = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = part.rfind('.');
  if (dot != std::string_view::npos && dot != 0) part = part.substr(0, dot);
  return part;
}

void read_object_form(Workspace& w, const Json& v) {
  if (const auto it = v.find("order"); it != v.end() && it->is_array()) w.order = strings_of(*it);
  if (const auto it = v.find("folders"); it != v.end() && it->is_array()) {
    for (const Json& e : *it) {
      if (!e.is_object()) continue;
      const auto id = e.find("id");
      const auto name = e.find("name");
      if (id == e.end() || !id->is_string() || name == e.end() || !name->is_string()) continue;
      Folder f{id->get<std::string>(), name->get<std::string>(), std::nullopt, false};
      if (const auto p = e.find("parent"); p != e.end() && p->is_string()) {
        f.parent = p->get<std::string>();
      }
      if (const auto c = e.find("collapsed"); c != e.end() && c->is_boolean()) {
        f.collapsed = c->get<bool>();
      }
      w.folders.push_back(std::move(f));
    }
  }
  if (const auto it = v.find("placement"); it != v.end() && it->is_object()) {
    w.placement = text_map(*it);
  }
  if (const auto it = v.find("icons"); it != v.end() && it->is_object()) {
    for (const auto& [k, icon] : text_map(*it)) {
      if (std::optional<std::string> clean = clean_icon(icon))
        w.icons.emplace(k, std::move(*clean));
    }
  }
  if (const auto it = v.find("eagle"); it != v.end() && it->is_object()) w.eagle = text_map(*it);
}

}  // namespace

Json folder_json(const Folder& folder) {
  Json o = {{"id", folder.id}, {"name", folder.name}, {"collapsed", folder.collapsed}};
  if (folder.parent) o["parent"] = *folder.parent;
  return o;
}

Workspace Workspace::from_index(std::optional<std::string_view> text) {
  Workspace w;
  if (!text) return w;
  quadrel_doc::Result<Json> parsed = quadrel_doc::json_io::parse(*text);
  if (!parsed) return w;
  const Json v = nfc_value(*parsed);
  if (v.is_array()) {
    w.order = strings_of(v);
  } else if (v.is_object()) {
    read_object_form(w, v);
    w.break_cycles();
  }
  return w;
}

std::string Workspace::index() const {
  std::string out = "{\"order\":[";
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (i > 0) out += ',';
    put_string(out, order[i]);
  }
  out += "],\"folders\":[";
  for (std::size_t i = 0; i < folders.size(); ++i) {
    if (i > 0) out += ',';
    put_folder(out, folders[i]);
  }
  out += "],\"placement\":";
  put_map(out, placement);
  if (!icons.empty()) {
    out += ",\"icons\":";
    put_map(out, icons);
  }
  if (!eagle.empty()) {
    out += ",\"eagle\":";
    put_map(out, eagle);
  }
  out += '}';
  return out;
}

Json Workspace::state() const {
  Json board_list = Json::array();
  for (const Board& b : boards) {
    board_list.push_back({{"path", b.path}, {"modified", finite_or_null(b.modified)}});
  }
  Json folder_list = Json::array();
  for (const Folder& f : folders) folder_list.push_back(folder_json(f));
  return {{"boards", std::move(board_list)},
          {"folders", std::move(folder_list)},
          {"placement", map_json(placement)},
          {"icons", map_json(icons)},
          {"eagle", map_json(eagle)}};
}

std::vector<TreeRow> Workspace::tree() const {
  std::vector<TreeRow> rows;
  walk(std::nullopt, 0, rows, 0);
  return rows;
}

void Workspace::walk(const std::optional<std::string>& parent, std::size_t depth,
                     std::vector<TreeRow>& rows, std::size_t level) const {
  // Bounds the recursion should parent ids form a cycle.
  if (folders.size() < level) return;
  for (std::size_t i = 0; i < folders.size(); ++i) {
    const Folder& f = folders[i];
    if (f.parent != parent) continue;
    rows.push_back({{Row::Kind::Folder, i}, depth});
    if (!f.collapsed) walk(f.id, depth + 1, rows, level + 1);
  }
  for (std::size_t i = 0; i < boards.size(); ++i) {
    const auto placed = placement.find(key(boards[i].path));
    const bool here = placed == placement.end() ? !parent : parent && *parent == placed->second;
    if (here) rows.push_back({{Row::Kind::Board, i}, depth});
  }
}

std::vector<std::size_t> Workspace::filtered(std::string_view query) const {
  const std::string q = trim_spaces(query);
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < boards.size(); ++i) {
    if (q.empty() || stem(boards[i].path).find(q) != std::string_view::npos) out.push_back(i);
  }
  return out;
}

const std::string& Workspace::key(const std::string& path) const {
  const auto it = keys.find(path);
  return it == keys.end() ? path : it->second;
}

void Workspace::put(const std::string& board_key, const std::optional<std::string>& folder) {
  if (folder) {
    placement[board_key] = *folder;
  } else {
    placement.erase(board_key);
  }
}

void Workspace::place(const std::vector<std::string>& board_keys,
                      const std::optional<std::string>& folder) {
  for (const std::string& k : board_keys) put(k, folder);
}

bool Workspace::note(const std::string& path, const std::optional<std::string>& board_key) {
  if (std::find(order.begin(), order.end(), path) != order.end()) return false;
  if (board_key) {
    const bool listed =
        keys.empty() ? std::find(order.begin(), order.end(), *board_key) != order.end()
                     : std::any_of(order.begin(), order.end(),
                                   [&](const std::string& e) { return key(e) == *board_key; });
    if (listed) return false;
  }
  order.insert(order.begin(), path);
  return true;
}

bool Workspace::break_cycles() {
  // A parent id leads to the first folder with that id, as everywhere else.
  std::unordered_map<std::string, std::size_t> first;
  for (std::size_t i = 0; i < folders.size(); ++i) first.emplace(folders[i].id, i);
  enum : char { kNew, kOnPath, kDone };
  std::vector<char> mark(folders.size(), kNew);
  std::vector<std::size_t> path;
  bool cut = false;
  for (std::size_t start = 0; start < folders.size(); ++start) {
    path.clear();
    for (std::size_t i = start; mark[i] != kDone;) {
      if (mark[i] == kOnPath) {
        // Back at a folder of this walk: its parent link closes the cycle.
        folders[i].parent.reset();
        cut = true;
        break;
      }
      mark[i] = kOnPath;
      path.push_back(i);
      if (!folders[i].parent) break;
      const auto up = first.find(*folders[i].parent);
      if (up == first.end()) break;
      i = up->second;
    }
    for (std::size_t i : path) mark[i] = kDone;
  }
  return cut;
}

}  // namespace zefra_core::workspace
