#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "zefra_core/workspace/workspace.hpp"

namespace zefra_core::workspace {
namespace {

template <class Map, class Keep>
void keep_if(Map& map, Keep keep) {
  for (auto it = map.begin(); it != map.end();) {
    it = keep(*it) ? std::next(it) : map.erase(it);
  }
}

}  // namespace

void Workspace::scan(const std::vector<std::string>& listed, const std::vector<std::string>& exists,
                     const std::unordered_map<std::string, double>& modified,
                     const std::unordered_map<std::string, std::string>& found_keys) {
  for (const auto& [path, k] : found_keys) keys[path] = k;
  const std::unordered_set<std::string> in_listed(listed.begin(), listed.end());
  const std::unordered_set<std::string> in_exists(exists.begin(), exists.end());

  // One path per package: its first listed path when it has one, else its first remembered one.
  std::unordered_map<std::string, std::string> chosen;  // key to path
  auto consider = [&](const std::string& p) {
    const auto [it, added] = chosen.emplace(key(p), p);
    if (!added && in_listed.count(it->second) == 0 && in_listed.count(p) != 0) it->second = p;
  };
  for (const std::string& p : listed) consider(p);
  for (const std::string& p : order) {
    if (in_listed.count(p) != 0 || in_exists.count(p) != 0) consider(p);
  }
  std::unordered_set<std::string> present;
  for (const auto& [k, p] : chosen) present.insert(p);

  // The user's order of the known packages, each once.
  std::vector<std::string> kept;
  std::unordered_set<std::string> in_kept;
  for (const std::string& p : order) {
    if (present.count(p) != 0 && in_kept.insert(p).second) kept.push_back(p);
  }

  auto time_of = [&](const std::string& p) {
    const auto it = modified.find(p);
    return it == modified.end() ? Board{}.modified : it->second;
  };
  std::vector<std::string> added;
  for (const std::string& p : present) {
    if (in_kept.count(p) == 0) added.push_back(p);
  }
  std::stable_sort(added.begin(), added.end(), [&](const std::string& a, const std::string& b) {
    const double ta = time_of(a);
    const double tb = time_of(b);
    if (ta > tb) return true;
    if (tb > ta) return false;
    return a < b;
  });

  order = std::move(added);
  order.insert(order.end(), kept.begin(), kept.end());
  boards.clear();
  for (const std::string& p : order) boards.push_back(Board{p, time_of(p)});

  std::unordered_set<std::string> live;
  for (const std::string& p : present) live.insert(key(p));
  std::unordered_set<std::string> folder_ids;
  for (const Folder& f : folders) folder_ids.insert(f.id);
  keep_if(placement, [&](const auto& e) {
    return live.count(e.first) != 0 && folder_ids.count(e.second) != 0;
  });
  keep_if(icons, [&](const auto& e) { return live.count(e.first) != 0; });
  keep_if(eagle, [&](const auto& e) { return live.count(e.second) != 0; });
  keep_if(keys, [&](const auto& e) { return present.count(e.first) != 0; });
}

}  // namespace zefra_core::workspace
