// Value boxes that keep a record's rarely used or rarely changed parts out of line, so that a node
// which leaves them empty pays one pointer for each and allocates nothing, and a copy of a node
// (a journal before-image) shares them instead of copying them. All compare by value.
// `BoxedOptional<T>` is a std::optional<T> kept on the heap, with the same interface for what the
// code uses of it; `Boxed<T>` is a T that reads as `T{}` until something is written to it;
// `CowVector<T>` is a std::vector<T> in such a box.
//
// Copies share one immutable block under an atomic reference count; const access never copies,
// and writing access (non-const `*`, `->`, mutating members) first gives the box a block of its
// own when the block is shared. So a copy may be read on any thread while its original is written
// on another; a reference taken through writing access is good until the box is next copied.
#pragma once

#include <atomic>
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace quadrel_doc {

template <class T>
class BoxedOptional;

namespace boxed_detail {
template <class X>
inline constexpr bool kIsBoxedOptional = false;
template <class X>
inline constexpr bool kIsBoxedOptional<BoxedOptional<X>> = true;
template <class X>
inline constexpr bool kIsStdOptional = false;
template <class X>
inline constexpr bool kIsStdOptional<std::optional<X>> = true;

// A value that a box of T takes as its content, not as another box, optional or nullopt.
template <class U, class T>
concept Content = !kIsBoxedOptional<std::remove_cvref_t<U>> &&
                  !kIsStdOptional<std::remove_cvref_t<U>> &&
                  !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t> &&
                  !std::is_same_v<std::remove_cvref_t<U>, std::in_place_t> &&
                  std::is_constructible_v<T, U&&>;

// A pointer to one heap block holding a T, shared by copies and copied on writing access.
template <class T>
class CowPtr {
 public:
  CowPtr() noexcept = default;
  CowPtr(const CowPtr& o) noexcept : b_(o.b_) {
    if (b_) b_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  CowPtr(CowPtr&& o) noexcept : b_(std::exchange(o.b_, nullptr)) {}
  ~CowPtr() { drop(); }
  CowPtr& operator=(const CowPtr& o) noexcept {
    CowPtr(o).swap(*this);
    return *this;
  }
  CowPtr& operator=(CowPtr&& o) noexcept {
    CowPtr(std::move(o)).swap(*this);
    return *this;
  }
  void swap(CowPtr& o) noexcept { std::swap(b_, o.b_); }

  template <class... Args>
  static CowPtr make(Args&&... args) {
    CowPtr p;
    p.b_ = new Block(std::forward<Args>(args)...);
    return p;
  }

  explicit operator bool() const noexcept { return b_ != nullptr; }
  const T* get() const noexcept { return b_ ? &b_->value : nullptr; }
  // The value for writing: a shared block is first copied into one of this pointer's own.
  T* mut() {
    if (!b_) return nullptr;
    if (b_->refs.load(std::memory_order_acquire) != 1) *this = make(std::as_const(b_->value));
    return &b_->value;
  }
  // Whether writing would not copy: no block, or one this pointer alone holds.
  bool unique() const noexcept {
    return !b_ || b_->refs.load(std::memory_order_acquire) == 1;
  }
  bool same_block(const CowPtr& o) const noexcept { return b_ == o.b_; }
  void reset() noexcept { drop(); }

 private:
  struct Block {
    template <class... Args>
    explicit Block(Args&&... args) : value(std::forward<Args>(args)...) {}
    std::atomic<std::uint32_t> refs{1};
    T value;
  };

  void drop() noexcept {
    if (b_ && b_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete b_;
    b_ = nullptr;
  }

  Block* b_ = nullptr;
};
}  // namespace boxed_detail

template <class T>
class BoxedOptional {
  using Ptr = boxed_detail::CowPtr<T>;

 public:
  using value_type = T;

  BoxedOptional() noexcept = default;
  BoxedOptional(std::nullopt_t) noexcept {}  // NOLINT: as std::optional
  BoxedOptional(const BoxedOptional&) noexcept = default;
  BoxedOptional(BoxedOptional&&) noexcept = default;
  template <class U = T>
  requires boxed_detail::Content<U, T> BoxedOptional(U&& v)  // NOLINT: as std::optional
      : p_(Ptr::make(std::forward<U>(v))) {}
  BoxedOptional(const std::optional<T>& o)  // NOLINT: as std::optional
      : p_(o ? Ptr::make(*o) : Ptr()) {}
  BoxedOptional(std::optional<T>&& o)  // NOLINT: as std::optional
      : p_(o ? Ptr::make(std::move(*o)) : Ptr()) {}
  ~BoxedOptional() = default;

  BoxedOptional& operator=(const BoxedOptional&) noexcept = default;
  BoxedOptional& operator=(BoxedOptional&&) noexcept = default;
  BoxedOptional& operator=(std::nullopt_t) noexcept {
    p_.reset();
    return *this;
  }
  template <class U = T>
  requires boxed_detail::Content<U, T> && std::is_assignable_v<T&, U&&>
  BoxedOptional& operator=(U&& v) {
    if (p_ && p_.unique()) *p_.mut() = std::forward<U>(v);
    else p_ = Ptr::make(std::forward<U>(v));
    return *this;
  }
  BoxedOptional& operator=(const std::optional<T>& o) {
    if (o) *this = *o;
    else p_.reset();
    return *this;
  }
  BoxedOptional& operator=(std::optional<T>&& o) {
    if (o) *this = std::move(*o);
    else p_.reset();
    return *this;
  }

  bool has_value() const noexcept { return static_cast<bool>(p_); }
  explicit operator bool() const noexcept { return static_cast<bool>(p_); }

  T& operator*() & { return *p_.mut(); }
  const T& operator*() const& { return *p_.get(); }
  T&& operator*() && { return std::move(*p_.mut()); }
  T* operator->() { return p_.mut(); }
  const T* operator->() const { return p_.get(); }

  T& value() & { return p_ ? *p_.mut() : throw std::bad_optional_access(); }
  const T& value() const& { return p_ ? *p_.get() : throw std::bad_optional_access(); }
  template <class U>
  T value_or(U&& fallback) const& {
    return p_ ? *p_.get() : static_cast<T>(std::forward<U>(fallback));
  }

  void reset() noexcept { p_.reset(); }
  template <class... Args>
  T& emplace(Args&&... args) {
    p_ = Ptr::make(std::forward<Args>(args)...);
    return *p_.mut();
  }

  operator std::optional<T>() const {  // NOLINT: reads as the optional it stands for
    return p_ ? std::optional<T>(*p_.get()) : std::nullopt;
  }

  // Whether both hold one shared block (for tests and measurements).
  bool shares_with(const BoxedOptional& o) const noexcept { return p_ && p_.same_block(o.p_); }

  friend bool operator==(const BoxedOptional& l, const BoxedOptional& r) {
    if (!l.p_ || !r.p_) return !l.p_ && !r.p_;
    return l.p_.same_block(r.p_) || *l.p_.get() == *r.p_.get();
  }
  friend bool operator==(const BoxedOptional& l, std::nullopt_t) { return !l.p_; }
  friend bool operator==(const BoxedOptional& l, const std::optional<T>& r) {
    if (!l.p_ || !r) return !l.p_ && !r;
    return *l.p_.get() == *r;
  }
  template <class U>
  requires(!boxed_detail::kIsBoxedOptional<U> && !boxed_detail::kIsStdOptional<U> &&
           !std::is_same_v<U, std::nullopt_t>) friend bool
  operator==(const BoxedOptional& l, const U& r) {
    return l.p_ && *l.p_.get() == r;
  }

 private:
  Ptr p_;
};

template <class T>
class Boxed {
  using Ptr = boxed_detail::CowPtr<T>;

 public:
  using value_type = T;

  Boxed() noexcept = default;
  Boxed(const Boxed&) noexcept = default;
  Boxed(Boxed&&) noexcept = default;
  template <class U = T>
  requires(!std::is_same_v<std::remove_cvref_t<U>, Boxed> &&
           std::is_constructible_v<T, U&&>) Boxed(U&& v)  // NOLINT: a T is a boxed T
      : p_(Ptr::make(std::forward<U>(v))) {}
  ~Boxed() = default;

  Boxed& operator=(const Boxed&) noexcept = default;
  Boxed& operator=(Boxed&&) noexcept = default;
  template <class U = T>
  requires(!std::is_same_v<std::remove_cvref_t<U>, Boxed> && std::is_assignable_v<T&, U&&>)
  Boxed& operator=(U&& v) {
    if (p_ && p_.unique()) *p_.mut() = std::forward<U>(v);
    else p_ = Ptr::make(std::forward<U>(v));
    return *this;
  }

  // Whether the value has been stored out of line; an empty box reads as `T{}`.
  bool has_value() const noexcept { return static_cast<bool>(p_); }

  // Writing access stores the value first.
  T& operator*() {
    if (!p_) p_ = Ptr::make();
    return *p_.mut();
  }
  const T& operator*() const { return p_ ? *p_.get() : empty(); }
  T* operator->() { return &**this; }
  const T* operator->() const { return &**this; }
  // Reads and writes as the T it holds where a T is taken by reference.
  operator T&() { return **this; }                 // NOLINT: a boxed T is a T
  operator const T&() const { return **this; }     // NOLINT: a boxed T is a T

  // Back to `T{}` without a heap block.
  void reset() noexcept { p_.reset(); }

  // Whether both hold one shared block (for tests and measurements).
  bool shares_with(const Boxed& o) const noexcept { return p_ && p_.same_block(o.p_); }

  friend bool operator==(const Boxed& l, const Boxed& r) {
    return (l.p_ && l.p_.same_block(r.p_)) || *l == *r;
  }
  friend bool operator==(const Boxed& l, const T& r) { return *l == r; }

 private:
  static const T& empty() {
    static const T value{};
    return value;
  }

  Ptr p_;
};

// A std::vector<T> in a shared box: one pointer, nothing allocated while empty, copies share the
// elements until one of them is written. Reads as a const std::vector<T>; `edit()` is the vector
// for writing, and the members below write through it.
template <class T>
class CowVector {
  using Vec = std::vector<T>;
  using Ptr = boxed_detail::CowPtr<Vec>;

 public:
  using value_type = T;
  using size_type = typename Vec::size_type;
  using difference_type = typename Vec::difference_type;
  using reference = T&;
  using const_reference = const T&;
  using iterator = typename Vec::iterator;
  using const_iterator = typename Vec::const_iterator;
  using reverse_iterator = typename Vec::reverse_iterator;
  using const_reverse_iterator = typename Vec::const_reverse_iterator;

  CowVector() noexcept = default;
  CowVector(const CowVector&) noexcept = default;
  CowVector(CowVector&&) noexcept = default;
  CowVector(const Vec& v) : p_(v.empty() ? Ptr() : Ptr::make(v)) {}  // NOLINT: the same list
  CowVector(Vec&& v) : p_(v.empty() ? Ptr() : Ptr::make(std::move(v))) {}  // NOLINT: the same list
  CowVector(std::initializer_list<T> items) : CowVector(Vec(items)) {}
  template <class It>
  CowVector(It first, It last) : CowVector(Vec(first, last)) {}
  explicit CowVector(size_type n, const T& v = T()) : CowVector(Vec(n, v)) {}
  ~CowVector() = default;

  CowVector& operator=(const CowVector&) noexcept = default;
  CowVector& operator=(CowVector&&) noexcept = default;
  CowVector& operator=(const Vec& v) {
    if (p_ && p_.unique()) *p_.mut() = v;
    else p_ = v.empty() ? Ptr() : Ptr::make(v);
    return *this;
  }
  CowVector& operator=(Vec&& v) {
    if (p_ && p_.unique()) *p_.mut() = std::move(v);
    else p_ = v.empty() ? Ptr() : Ptr::make(std::move(v));
    return *this;
  }
  CowVector& operator=(std::initializer_list<T> items) { return *this = Vec(items); }

  // ---- reading ----
  const Vec& vec() const { return p_ ? *p_.get() : empty_vec(); }
  operator const Vec&() const { return vec(); }  // NOLINT: reads as the vector it holds
  size_type size() const { return vec().size(); }
  bool empty() const { return vec().empty(); }
  const_iterator begin() const { return vec().begin(); }
  const_iterator end() const { return vec().end(); }
  const_iterator cbegin() const { return vec().begin(); }
  const_iterator cend() const { return vec().end(); }
  const_reverse_iterator rbegin() const { return vec().rbegin(); }
  const_reverse_iterator rend() const { return vec().rend(); }
  const T& operator[](size_type i) const { return vec()[i]; }
  const T& at(size_type i) const { return vec().at(i); }
  const T& front() const { return vec().front(); }
  const T& back() const { return vec().back(); }
  const T* data() const { return vec().data(); }

  // ---- writing ----
  // The vector for writing, made this box's own first.
  Vec& edit() {
    if (!p_) p_ = Ptr::make();
    return *p_.mut();
  }
  iterator begin() { return edit().begin(); }
  iterator end() { return edit().end(); }
  reverse_iterator rbegin() { return edit().rbegin(); }
  reverse_iterator rend() { return edit().rend(); }
  T& operator[](size_type i) { return edit()[i]; }
  T& at(size_type i) { return edit().at(i); }
  T& front() { return edit().front(); }
  T& back() { return edit().back(); }
  T* data() { return edit().data(); }

  void clear() noexcept { p_.reset(); }
  void reserve(size_type n) {
    if (n > 0) edit().reserve(n);
  }
  void shrink_to_fit() {
    if (p_) edit().shrink_to_fit();
  }
  void resize(size_type n) { edit().resize(n); }
  void resize(size_type n, const T& v) { edit().resize(n, v); }
  void push_back(const T& v) { edit().push_back(v); }
  void push_back(T&& v) { edit().push_back(std::move(v)); }
  template <class... Args>
  T& emplace_back(Args&&... args) {
    return edit().emplace_back(std::forward<Args>(args)...);
  }
  void pop_back() { edit().pop_back(); }
  template <class... Args>
  void assign(Args&&... args) {
    edit().assign(std::forward<Args>(args)...);
  }
  // Positions may come from either access: they are taken as offsets.
  template <class... Args>
  iterator insert(const_iterator pos, Args&&... args) {
    const difference_type at = pos - cbegin();
    Vec& v = edit();
    return v.insert(v.begin() + at, std::forward<Args>(args)...);
  }
  iterator insert(const_iterator pos, std::initializer_list<T> items) {
    const difference_type at = pos - cbegin();
    Vec& v = edit();
    return v.insert(v.begin() + at, items);
  }
  template <class... Args>
  iterator emplace(const_iterator pos, Args&&... args) {
    const difference_type at = pos - cbegin();
    Vec& v = edit();
    return v.emplace(v.begin() + at, std::forward<Args>(args)...);
  }
  iterator erase(const_iterator pos) {
    const difference_type at = pos - cbegin();
    Vec& v = edit();
    return v.erase(v.begin() + at);
  }
  iterator erase(const_iterator first, const_iterator last) {
    const difference_type from = first - cbegin();
    const difference_type to = last - cbegin();
    Vec& v = edit();
    return v.erase(v.begin() + from, v.begin() + to);
  }
  void swap(CowVector& o) noexcept { p_.swap(o.p_); }

  // Whether both hold one shared block (for tests and measurements).
  bool shares_with(const CowVector& o) const noexcept { return p_ && p_.same_block(o.p_); }

  friend bool operator==(const CowVector& l, const CowVector& r) {
    return (l.p_ && l.p_.same_block(r.p_)) || l.vec() == r.vec();
  }
  friend bool operator==(const CowVector& l, const Vec& r) { return l.vec() == r; }
  // Found by argument lookup where std::erase and std::erase_if serve std::vector.
  template <class U>
  friend size_type erase(CowVector& v, const U& value) {
    if (v.empty()) return 0;
    return std::erase(v.edit(), value);
  }
  template <class Pred>
  friend size_type erase_if(CowVector& v, Pred pred) {
    if (v.empty()) return 0;
    return std::erase_if(v.edit(), pred);
  }

 private:
  static const Vec& empty_vec() {
    static const Vec value;
    return value;
  }

  Ptr p_;
};

}  // namespace quadrel_doc
