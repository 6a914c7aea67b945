// StringMap: text keys to text values in key order, kept as one sorted array rather than a tree,
// for the small maps every node carries (plugin data, style references, metadata). It offers what
// the code uses of std::map<std::string, std::string> (lookup, insertion, erasure, ordered
// iteration, equality, also with a std::map) at a third of its size when empty and one block for
// all entries. Unlike std::map, an insertion or erasure moves the entries after it, so it
// invalidates iterators, pointers and references into the map.
#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quadrel_doc {

class StringMap {
 public:
  using key_type = std::string;
  using mapped_type = std::string;
  using value_type = std::pair<std::string, std::string>;
  using Entries = std::vector<value_type>;
  using iterator = Entries::iterator;
  using const_iterator = Entries::const_iterator;
  using size_type = std::size_t;

  StringMap() = default;
  StringMap(std::initializer_list<std::pair<const std::string, std::string>> entries) {
    for (const auto& [k, v] : entries) insert_or_assign(k, v);
  }
  StringMap(const std::map<std::string, std::string>& m)  // NOLINT: the same map, stored flat
      : entries_(m.begin(), m.end()) {}
  StringMap& operator=(const std::map<std::string, std::string>& m) {
    entries_.assign(m.begin(), m.end());
    return *this;
  }
  StringMap& operator=(std::initializer_list<std::pair<const std::string, std::string>> entries) {
    entries_.clear();
    for (const auto& [k, v] : entries) insert_or_assign(k, v);
    return *this;
  }

  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  const_iterator cbegin() const { return entries_.begin(); }
  const_iterator cend() const { return entries_.end(); }

  bool empty() const { return entries_.empty(); }
  size_type size() const { return entries_.size(); }
  void clear() { entries_.clear(); }
  void reserve(size_type n) { entries_.reserve(n); }

  iterator lower_bound(std::string_view key) {
    return std::lower_bound(entries_.begin(), entries_.end(), key, key_less);
  }
  const_iterator lower_bound(std::string_view key) const {
    return std::lower_bound(entries_.begin(), entries_.end(), key, key_less);
  }
  iterator find(std::string_view key) {
    auto it = lower_bound(key);
    return it != entries_.end() && it->first == key ? it : entries_.end();
  }
  const_iterator find(std::string_view key) const {
    auto it = lower_bound(key);
    return it != entries_.end() && it->first == key ? it : entries_.end();
  }
  bool contains(std::string_view key) const { return find(key) != end(); }
  size_type count(std::string_view key) const { return contains(key) ? 1 : 0; }

  std::string& at(std::string_view key) {
    auto it = find(key);
    if (it == end()) throw std::out_of_range("StringMap::at");
    return it->second;
  }
  const std::string& at(std::string_view key) const {
    auto it = find(key);
    if (it == end()) throw std::out_of_range("StringMap::at");
    return it->second;
  }
  std::string& operator[](std::string_view key) { return try_emplace(key).first->second; }

  template <class... Args>
  std::pair<iterator, bool> try_emplace(std::string_view key, Args&&... args) {
    auto it = lower_bound(key);
    if (it != entries_.end() && it->first == key) return {it, false};
    it = entries_.emplace(it, std::piecewise_construct, std::forward_as_tuple(key),
                          std::forward_as_tuple(std::forward<Args>(args)...));
    return {it, true};
  }
  template <class V>
  std::pair<iterator, bool> emplace(std::string_view key, V&& value) {
    return try_emplace(key, std::forward<V>(value));
  }
  std::pair<iterator, bool> insert(const value_type& entry) {
    return try_emplace(entry.first, entry.second);
  }
  template <class V>
  std::pair<iterator, bool> insert_or_assign(std::string_view key, V&& value) {
    auto [it, inserted] = try_emplace(key);
    it->second = std::forward<V>(value);
    return {it, inserted};
  }

  size_type erase(std::string_view key) {
    auto it = find(key);
    if (it == end()) return 0;
    entries_.erase(it);
    return 1;
  }
  iterator erase(const_iterator pos) { return entries_.erase(pos); }
  // Found by argument lookup where std::erase_if serves the standard maps.
  template <class Pred>
  friend size_type erase_if(StringMap& m, Pred pred) {
    return std::erase_if(m.entries_, pred);
  }

  friend bool operator==(const StringMap&, const StringMap&) = default;
  friend bool operator==(const StringMap& l, const std::map<std::string, std::string>& r) {
    return l.entries_.size() == r.size() &&
           std::equal(l.begin(), l.end(), r.begin(), [](const value_type& a, const auto& b) {
             return a.first == b.first && a.second == b.second;
           });
  }

 private:
  static bool key_less(const value_type& e, std::string_view key) { return e.first < key; }

  Entries entries_;
};

}  // namespace quadrel_doc
