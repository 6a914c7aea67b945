// StringMap: text keys to text values in key order, kept as one sorted array rather than a tree,
// for the small maps every node carries (plugin data, style references, metadata). It offers what
// the code uses of std::map<std::string, std::string> (lookup, insertion, erasure, ordered
// iteration, equality, also with a std::map) in one pointer, with one heap block for its size and
// all entries and none while empty. Unlike std::map, an insertion or erasure moves the entries
// after it, so it invalidates iterators, pointers and references into the map.
// Copies share the block under an atomic reference count until one of them is written (as the
// boxes of boxed.hpp): const access never copies, and writing access (non-const iterators,
// lookups and the mutating members) first gives the map a block of its own when it is shared.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

namespace quadrel_doc {

class StringMap {
 public:
  using key_type = std::string;
  using mapped_type = std::string;
  using value_type = std::pair<std::string, std::string>;
  using iterator = value_type*;
  using const_iterator = const value_type*;
  using size_type = std::size_t;

  StringMap() noexcept = default;
  StringMap(std::initializer_list<std::pair<const std::string, std::string>> entries) {
    for (const auto& [k, v] : entries) insert_or_assign(k, v);
  }
  StringMap(const std::map<std::string, std::string>& m) {  // NOLINT: the same map, stored flat
    assign_sorted(m.begin(), m.end(), m.size());
  }
  StringMap(const StringMap& o) noexcept : block_(o.block_) {
    if (block_) block_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  StringMap(StringMap&& o) noexcept : block_(std::exchange(o.block_, nullptr)) {}
  ~StringMap() { release(); }

  StringMap& operator=(const StringMap& o) {
    if (this != &o) {
      StringMap copy(o);
      swap(copy);
    }
    return *this;
  }
  StringMap& operator=(StringMap&& o) noexcept {
    if (this != &o) {
      release();
      block_ = std::exchange(o.block_, nullptr);
    }
    return *this;
  }
  StringMap& operator=(const std::map<std::string, std::string>& m) {
    StringMap copy(m);
    swap(copy);
    return *this;
  }
  StringMap& operator=(std::initializer_list<std::pair<const std::string, std::string>> entries) {
    StringMap copy(entries);
    swap(copy);
    return *this;
  }
  void swap(StringMap& o) noexcept { std::swap(block_, o.block_); }

  iterator begin() { return own(); }
  iterator end() { return own() + size(); }
  const_iterator begin() const { return data(); }
  const_iterator end() const { return data() + size(); }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }

  bool empty() const { return size() == 0; }
  size_type size() const { return block_ ? block_->size : 0; }
  void clear() noexcept { release(); }
  void reserve(size_type n) {
    if (n > capacity()) grow_to(n);
  }

  iterator lower_bound(std::string_view key) {
    own();
    return std::lower_bound(begin(), end(), key, key_less);
  }
  const_iterator lower_bound(std::string_view key) const {
    return std::lower_bound(begin(), end(), key, key_less);
  }
  iterator find(std::string_view key) {
    auto it = lower_bound(key);
    return it != end() && it->first == key ? it : end();
  }
  const_iterator find(std::string_view key) const {
    auto it = lower_bound(key);
    return it != end() && it->first == key ? it : end();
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
    if (it != end() && it->first == key) return {it, false};
    value_type entry(std::piecewise_construct, std::forward_as_tuple(key),
                     std::forward_as_tuple(std::forward<Args>(args)...));
    return {insert_at(static_cast<size_type>(it - begin()), std::move(entry)), true};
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
    erase(it);
    return 1;
  }
  iterator erase(const_iterator pos) {
    const auto at = pos - std::as_const(*this).begin();
    const iterator it = begin() + at;
    std::move(it + 1, end(), it);
    std::destroy_at(end() - 1);
    --block_->size;
    return it;
  }
  // Found by argument lookup where std::erase_if serves the standard maps.
  template <class Pred>
  friend size_type erase_if(StringMap& m, Pred pred) {
    const iterator kept = std::remove_if(m.begin(), m.end(), pred);
    const size_type removed = static_cast<size_type>(m.end() - kept);
    std::destroy(kept, m.end());
    if (m.block_) m.block_->size -= removed;
    return removed;
  }

  friend bool operator==(const StringMap& l, const StringMap& r) {
    if (l.block_ == r.block_) return true;
    return std::equal(l.begin(), l.end(), r.begin(), r.end());
  }
  friend bool operator==(const StringMap& l, const std::map<std::string, std::string>& r) {
    return l.size() == r.size() &&
           std::equal(l.begin(), l.end(), r.begin(), [](const value_type& a, const auto& b) {
             return a.first == b.first && a.second == b.second;
           });
  }

 private:
  // One heap block: this header, then `capacity` entries of which the first `size` live.
  struct alignas(value_type) Block {
    size_type size;
    size_type capacity;
    std::atomic<size_type> refs;
  };

  static bool key_less(const value_type& e, std::string_view key) { return e.first < key; }

  size_type capacity() const { return block_ ? block_->capacity : 0; }
  value_type* data() const {
    return block_ ? std::launder(reinterpret_cast<value_type*>(block_ + 1)) : nullptr;
  }

  static Block* allocate(size_type capacity) {
    void* raw = ::operator new(sizeof(Block) + capacity * sizeof(value_type));
    return ::new (raw) Block{0, capacity, 1};
  }
  void release() noexcept {
    if (!block_) return;
    if (block_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      value_type* d = data();
      std::destroy(d, d + block_->size);
      ::operator delete(block_);
    }
    block_ = nullptr;
  }
  // The entries for writing: a shared block is first copied into one of this map's own.
  value_type* own() {
    if (block_ && block_->refs.load(std::memory_order_acquire) != 1) {
      const StringMap& shared = *this;
      StringMap copy;
      copy.assign_sorted(shared.begin(), shared.end(), shared.size());
      swap(copy);
    }
    return data();
  }
  // Moves the entries into a block with room for `capacity` (at least the size); the entries
  // move without throwing.
  void grow_to(size_type capacity) {
    own();
    Block* fresh = allocate(capacity);
    value_type* to = reinterpret_cast<value_type*>(fresh + 1);
    if (block_) {
      std::uninitialized_move(begin(), end(), to);
      fresh->size = block_->size;
      release();
    }
    block_ = fresh;
  }
  template <class It>
  void assign_sorted(It first, It last, size_type n) {
    release();
    if (n == 0) return;
    block_ = allocate(n);
    value_type* to = reinterpret_cast<value_type*>(block_ + 1);
    try {
      for (; first != last; ++first, ++to) {
        ::new (static_cast<void*>(to)) value_type(first->first, first->second);
        ++block_->size;
      }
    } catch (...) {
      release();
      throw;
    }
  }
  iterator insert_at(size_type pos, value_type&& entry) {
    own();
    if (size() == capacity()) grow_to(capacity() == 0 ? 1 : 2 * capacity());
    value_type* d = data();
    const size_type n = block_->size;
    if (pos == n) {
      ::new (static_cast<void*>(d + n)) value_type(std::move(entry));
    } else {
      ::new (static_cast<void*>(d + n)) value_type(std::move(d[n - 1]));
      std::move_backward(d + pos, d + n - 1, d + n);
      d[pos] = std::move(entry);
    }
    ++block_->size;
    return d + pos;
  }

  Block* block_ = nullptr;
};

}  // namespace quadrel_doc
