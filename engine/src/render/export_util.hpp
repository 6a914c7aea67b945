// Helpers of the renderer's C exports: nothing unwinds into the caller, state edits follow the
// lock-write-unlock-wake protocol, and null arrays read as empty.
#pragma once

#include <mutex>
#include <span>

#include "engine.hpp"

namespace zefra_engine::ex {

template <class R, class F>
R guarded(R fallback, F f) {
  try {
    return f();
  } catch (...) {
    return fallback;
  }
}

template <class F>
void guarded(F f) {
  try {
    f();
  } catch (...) {
  }
}

// Changes the state under the state lock, releases it, wakes the render thread.
template <class F>
void edit(CeEngine* e, F f) {
  if (!e) return;
  guarded([&] {
    {
      std::lock_guard lock(e->shared->state_lock);
      f(e->shared->state);
    }
    poke(*e->shared);
  });
}

// Reads under the state lock without waking.
template <class R, class F>
R read(CeEngine* e, R fallback, F f) {
  if (!e) return fallback;
  return guarded(fallback, [&] {
    std::lock_guard lock(e->shared->state_lock);
    return f(e->shared->state);
  });
}

template <class T>
std::span<const T> view(const T* p, size_t n) {
  return p ? std::span<const T>(p, n) : std::span<const T>();
}

}  // namespace zefra_engine::ex
