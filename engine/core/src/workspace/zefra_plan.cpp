#include "zefra_core/workspace/zefra_plan.hpp"

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "zefra_core/zefra/board_json.hpp"

namespace zefra_core::workspace {
namespace {

using Json = nlohmann::json;
using zefra::member;
using zefra::text;
using zefra::text_or;

constexpr const char* kUntitledPlan = "Untitled";

std::string id_of(const Json& node) {
  return text_or(node, "id", "");
}

struct Planner {
  std::vector<const Json*> folders;  // the folder nodes, in input order
  std::unordered_set<std::string> made;
  Json records = Json::array();

  const Json* folder_named(const std::string& id) const {
    for (const Json* f : folders) {
      if (const std::optional<std::string> fid = text(*f, "id"); fid && *fid == id) return f;
    }
    return nullptr;
  }

  // Appends the folder's record after those of its ancestors. The depth bound (the number of
  // folders) ends the walk up a cycle of parent links.
  void make(const Json& node, std::size_t depth) {
    const std::string id = id_of(node);
    if (made.count(id) != 0 || depth > folders.size()) return;
    Json parent = nullptr;
    if (const std::optional<std::string> pid = text(node, "parent")) {
      if (const Json* p = folder_named(*pid)) {
        make(*p, depth + 1);
        parent = id_of(*p);
        if (made.count(id) != 0) return;
      }
    }
    made.insert(id);
    records.push_back(
        {{"node", id}, {"name", text_or(node, "name", kUntitledPlan)}, {"parent", parent}});
  }
};

}  // namespace

Json zefra_plan(const Json& request) {
  const Json* nodes = member(request, "nodes");
  static const Json kNone = Json::array();
  const Json& list = nodes != nullptr && nodes->is_array() ? *nodes : kNone;
  const std::optional<std::string> last = text(request, "last");

  Planner plan;
  for (const Json& node : list) {
    if (text(node, "kind") == "folder") plan.folders.push_back(&node);
  }
  for (const Json* f : plan.folders) plan.make(*f, 0);

  Json items = Json::array();
  std::optional<std::string> open;
  for (const Json& node : list) {
    const std::optional<std::string> kind = text(node, "kind");
    if (kind != "canvas" && kind != "note") continue;
    const std::string id = id_of(node);
    const std::optional<std::string> parent = text(node, "parent");
    const bool in_folder = parent && plan.made.count(*parent) != 0;
    items.push_back({{"node", id},
                     {"kind", *kind},
                     {"name", text_or(node, "name", kUntitledPlan)},
                     {"folder", in_folder ? Json(*parent) : Json(nullptr)}});
    if (last && id == *last) {
      open = id;
    } else if (!open && kind == "canvas") {
      open = id;
    }
  }
  return {{"folders", std::move(plan.records)},
          {"items", std::move(items)},
          {"open", open ? Json(*open) : Json(nullptr)}};
}

}  // namespace zefra_core::workspace
