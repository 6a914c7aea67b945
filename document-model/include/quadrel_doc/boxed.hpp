// Value boxes that keep a record's rarely used parts out of line, so that a node which leaves them
// empty pays one pointer for each and allocates nothing. Both copy deeply and compare by value.
// `BoxedOptional<T>` is a std::optional<T> kept on the heap, with the same interface for what the
// code uses of it; `Boxed<T>` is a T that reads as `T{}` until something is written to it.
#pragma once

#include <concepts>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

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
}  // namespace boxed_detail

template <class T>
class BoxedOptional {
 public:
  using value_type = T;

  BoxedOptional() noexcept = default;
  BoxedOptional(std::nullopt_t) noexcept {}  // NOLINT: as std::optional
  BoxedOptional(const BoxedOptional& o) : p_(o.p_ ? std::make_unique<T>(*o.p_) : nullptr) {}
  BoxedOptional(BoxedOptional&&) noexcept = default;
  template <class U = T>
  requires boxed_detail::Content<U, T> BoxedOptional(U&& v)  // NOLINT: as std::optional
      : p_(std::make_unique<T>(std::forward<U>(v))) {}
  BoxedOptional(const std::optional<T>& o)  // NOLINT: as std::optional
      : p_(o ? std::make_unique<T>(*o) : nullptr) {}
  BoxedOptional(std::optional<T>&& o)  // NOLINT: as std::optional
      : p_(o ? std::make_unique<T>(std::move(*o)) : nullptr) {}
  ~BoxedOptional() = default;

  BoxedOptional& operator=(const BoxedOptional& o) {
    if (this == &o) return *this;
    if (!o.p_) p_.reset();
    else if (p_) *p_ = *o.p_;
    else p_ = std::make_unique<T>(*o.p_);
    return *this;
  }
  BoxedOptional& operator=(BoxedOptional&&) noexcept = default;
  BoxedOptional& operator=(std::nullopt_t) noexcept {
    p_.reset();
    return *this;
  }
  template <class U = T>
  requires boxed_detail::Content<U, T> && std::is_assignable_v<T&, U&&>
  BoxedOptional& operator=(U&& v) {
    if (p_) *p_ = std::forward<U>(v);
    else p_ = std::make_unique<T>(std::forward<U>(v));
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

  bool has_value() const noexcept { return p_ != nullptr; }
  explicit operator bool() const noexcept { return p_ != nullptr; }

  T& operator*() & { return *p_; }
  const T& operator*() const& { return *p_; }
  T&& operator*() && { return std::move(*p_); }
  T* operator->() { return p_.get(); }
  const T* operator->() const { return p_.get(); }

  T& value() & { return p_ ? *p_ : throw std::bad_optional_access(); }
  const T& value() const& { return p_ ? *p_ : throw std::bad_optional_access(); }
  template <class U>
  T value_or(U&& fallback) const& {
    return p_ ? *p_ : static_cast<T>(std::forward<U>(fallback));
  }

  void reset() noexcept { p_.reset(); }
  template <class... Args>
  T& emplace(Args&&... args) {
    p_ = std::make_unique<T>(std::forward<Args>(args)...);
    return *p_;
  }

  operator std::optional<T>() const {  // NOLINT: reads as the optional it stands for
    return p_ ? std::optional<T>(*p_) : std::nullopt;
  }

  friend bool operator==(const BoxedOptional& l, const BoxedOptional& r) {
    if (!l.p_ || !r.p_) return !l.p_ && !r.p_;
    return *l.p_ == *r.p_;
  }
  friend bool operator==(const BoxedOptional& l, std::nullopt_t) { return !l.p_; }
  friend bool operator==(const BoxedOptional& l, const std::optional<T>& r) {
    if (!l.p_ || !r) return !l.p_ && !r;
    return *l.p_ == *r;
  }
  template <class U>
  requires(!boxed_detail::kIsBoxedOptional<U> && !boxed_detail::kIsStdOptional<U> &&
           !std::is_same_v<U, std::nullopt_t>) friend bool
  operator==(const BoxedOptional& l, const U& r) {
    return l.p_ && *l.p_ == r;
  }

 private:
  std::unique_ptr<T> p_;
};

template <class T>
class Boxed {
 public:
  using value_type = T;

  Boxed() noexcept = default;
  Boxed(const Boxed& o) : p_(o.p_ ? std::make_unique<T>(*o.p_) : nullptr) {}
  Boxed(Boxed&&) noexcept = default;
  template <class U = T>
  requires(!std::is_same_v<std::remove_cvref_t<U>, Boxed> &&
           std::is_constructible_v<T, U&&>) Boxed(U&& v)  // NOLINT: a T is a boxed T
      : p_(std::make_unique<T>(std::forward<U>(v))) {}
  ~Boxed() = default;

  Boxed& operator=(const Boxed& o) {
    if (this == &o) return *this;
    if (!o.p_) p_.reset();
    else if (p_) *p_ = *o.p_;
    else p_ = std::make_unique<T>(*o.p_);
    return *this;
  }
  Boxed& operator=(Boxed&&) noexcept = default;
  template <class U = T>
  requires(!std::is_same_v<std::remove_cvref_t<U>, Boxed> && std::is_assignable_v<T&, U&&>)
  Boxed& operator=(U&& v) {
    if (p_) *p_ = std::forward<U>(v);
    else p_ = std::make_unique<T>(std::forward<U>(v));
    return *this;
  }

  // Whether the value has been stored out of line; an empty box reads as `T{}`.
  bool has_value() const noexcept { return p_ != nullptr; }

  // Writing access stores the value first.
  T& operator*() {
    if (!p_) p_ = std::make_unique<T>();
    return *p_;
  }
  const T& operator*() const { return p_ ? *p_ : empty(); }
  T* operator->() { return &**this; }
  const T* operator->() const { return &**this; }
  // Reads and writes as the T it holds where a T is taken by reference.
  operator T&() { return **this; }                 // NOLINT: a boxed T is a T
  operator const T&() const { return **this; }     // NOLINT: a boxed T is a T

  // Back to `T{}` without a heap block.
  void reset() noexcept { p_.reset(); }

  friend bool operator==(const Boxed& l, const Boxed& r) { return *l == *r; }
  friend bool operator==(const Boxed& l, const T& r) { return *l == r; }

 private:
  static const T& empty() {
    static const T value{};
    return value;
  }

  std::unique_ptr<T> p_;
};

}  // namespace quadrel_doc
