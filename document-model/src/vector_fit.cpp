#include "quadrel_doc/vector_fit.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <tuple>
#include <utility>

namespace quadrel_doc::vector_fit {

namespace {

Vec2 operator+(Vec2 a, Vec2 b) {
  return {a.x + b.x, a.y + b.y};
}
Vec2 operator-(Vec2 a, Vec2 b) {
  return {a.x - b.x, a.y - b.y};
}
Vec2 operator-(Vec2 a) {
  return {-a.x, -a.y};
}
Vec2 operator*(Vec2 a, float s) {
  return {a.x * s, a.y * s};
}
float dot(Vec2 a, Vec2 b) {
  return a.x * b.x + a.y * b.y;
}
float length(Vec2 a) {
  return std::sqrt(dot(a, a));
}
float dist(Vec2 a, Vec2 b) {
  return length(a - b);
}

// Differences shorter than 1e-9 have no direction.
Vec2 unit(Vec2 v) {
  const float len = length(v);
  if (!(len >= 1e-9f)) return {};
  return {v.x / len, v.y / len};
}

Vec2 lerp(Vec2 a, Vec2 b, float t) {
  return a + (b - a) * t;
}

// First derivative of the curve at t.
Vec2 derivative(const Cubic& c, float t) {
  const float mt = 1.0f - t;
  const float w0 = 3.0f * mt * mt;
  const float w1 = 6.0f * t * mt;
  const float w2 = 3.0f * t * t;
  return (c[1] - c[0]) * w0 + (c[2] - c[1]) * w1 + (c[3] - c[2]) * w2;
}

// Second derivative of the curve at t.
Vec2 second_derivative(const Cubic& c, float t) {
  const float mt = 1.0f - t;
  const Vec2 a = c[2] - c[1] * 2.0f + c[0];
  const Vec2 b = c[3] - c[2] * 2.0f + c[1];
  return (a * mt + b * t) * 6.0f;
}

// Splits at t by de Casteljau.
std::pair<Cubic, Cubic> split_at(const Cubic& c, float t) {
  const Vec2 p01 = lerp(c[0], c[1], t);
  const Vec2 p12 = lerp(c[1], c[2], t);
  const Vec2 p23 = lerp(c[2], c[3], t);
  const Vec2 p012 = lerp(p01, p12, t);
  const Vec2 p123 = lerp(p12, p23, t);
  const Vec2 mid = lerp(p012, p123, t);
  return {Cubic{c[0], p01, p012, mid}, Cubic{mid, p123, p23, c[3]}};
}

float clamp01(float t) {
  return std::fmin(std::fmax(t, 0.0f), 1.0f);
}

// Index reached by walking from `i` in `step` direction (±1) until the walked length reaches
// `arm`; stops at an open end, and after n steps at the latest.
std::size_t walk(std::span<const Vec2> p, bool closed, std::size_t i, int step, float arm) {
  const std::size_t n = p.size();
  if (!(arm > 0.0f)) return i;
  std::size_t j = i;
  float sum = 0.0f;
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t next;
    if (step > 0) {
      if (j + 1 < n) {
        next = j + 1;
      } else if (closed) {
        next = 0;
      } else {
        return j;
      }
    } else {
      if (j > 0) {
        next = j - 1;
      } else if (closed) {
        next = n - 1;
      } else {
        return j;
      }
    }
    sum += dist(p[next], p[j]);
    j = next;
    if (sum >= arm) return j;
  }
  return j;
}

// True when no point within `arm` of `i` (along the polyline, both ways) has a smaller measure,
// or an equal one at a smaller index.
bool is_local_minimum(std::span<const Vec2> p, std::span<const float> measure, bool closed,
                      std::size_t i, float arm) {
  const std::size_t n = p.size();
  for (int step : {-1, 1}) {
    std::size_t j = i;
    float sum = 0.0f;
    for (std::size_t k = 0; k < n; ++k) {
      std::size_t next;
      if (step > 0) {
        if (j + 1 < n) {
          next = j + 1;
        } else if (closed) {
          next = 0;
        } else {
          break;
        }
      } else {
        if (j > 0) {
          next = j - 1;
        } else if (closed) {
          next = n - 1;
        } else {
          break;
        }
      }
      sum += dist(p[next], p[j]);
      j = next;
      if (j == i) break;
      if (measure[j] < measure[i] || (measure[j] == measure[i] && j < i)) return false;
      if (sum > arm) break;
    }
  }
  return true;
}

// End tangents of one piece, estimated from the first points at least `arm` away from each end.
std::pair<Vec2, Vec2> piece_tangents(std::span<const Vec2> q, float arm) {
  const std::size_t m = q.size();
  std::size_t k = m < 3 ? 1 : m - 1;
  for (std::size_t j = 1; j + 2 <= m; ++j) {
    if (dist(q[j], q[0]) >= arm) {
      k = j;
      break;
    }
  }
  const Vec2 start = unit(q[k] - q[0]);
  const Vec2 last = q[m - 1];
  Vec2 end = unit(q[0] - last);
  for (std::size_t j = m - 2; j >= 1 && j + 1 < m; --j) {
    if (dist(q[j], last) >= arm) {
      end = unit(q[j] - last);
      break;
    }
  }
  return {start, end};
}

}  // namespace

Vec2 cubic_point(const Cubic& c, float t) {
  const float mt = 1.0f - t;
  const float b0 = mt * mt * mt;
  const float b1 = 3.0f * t * mt * mt;
  const float b2 = 3.0f * t * t * mt;
  const float b3 = t * t * t;
  return c[0] * b0 + c[1] * b1 + c[2] * b2 + c[3] * b3;
}

std::vector<Anchor> fit_polyline(std::span<const Vec2> points, bool closed, float tolerance,
                                 float corner_angle_deg) {
  std::vector<Vec2> p;
  p.reserve(points.size());
  for (const Vec2& q : points) {
    if (p.empty() || dist(q, p.back()) > 1e-4f) p.push_back(q);
  }
  if (closed && p.size() >= 2 && dist(p.back(), p.front()) <= 1e-4f) p.pop_back();
  const std::size_t n = p.size();

  std::vector<Anchor> anchors;
  if (n <= 2) {
    for (const Vec2& q : p) anchors.push_back(Anchor{std::nullopt, std::nullopt, q});
    return anchors;
  }

  float total = 0.0f;
  for (std::size_t i = 1; i < n; ++i) total += dist(p[i], p[i - 1]);
  if (closed) total += dist(p[0], p[n - 1]);
  const float arm = std::fmax(0.6f * total / static_cast<float>(n), 3.0f * tolerance);
  const float corner_cos = std::cos(corner_angle_deg * 0.0174533f);
  const float local_min_len = 4.0f * tolerance;

  // Turn measure: the cosine of the direction change over an arm on each side; lower is
  // sharper.
  std::vector<float> measure(n, FLT_MAX);
  std::vector<char> hard(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    if (!closed && (i == 0 || i == n - 1)) continue;
    const Vec2 a = p[walk(p, closed, i, -1, arm)];
    const Vec2 b = p[walk(p, closed, i, 1, arm)];
    const float arm_cos = dot(unit(p[i] - a), unit(b - p[i]));
    const Vec2 prev = p[i == 0 ? n - 1 : i - 1];
    const Vec2 next = p[i + 1 == n ? 0 : i + 1];
    if (dist(p[i], prev) > local_min_len && dist(next, p[i]) > local_min_len) {
      const float local_cos = dot(unit(p[i] - prev), unit(next - p[i]));
      hard[i] = local_cos < corner_cos;
      measure[i] = std::fmin(arm_cos, local_cos);
    } else {
      measure[i] = arm_cos;
    }
  }

  std::vector<std::size_t> corners;
  for (std::size_t i = 0; i < n; ++i) {
    if (!(measure[i] < corner_cos)) continue;
    if (hard[i] || is_local_minimum(p, measure, closed, i, arm)) corners.push_back(i);
  }

  // Pieces run between consecutive split indexes of `q`, the points in fitting order.
  std::vector<Vec2> q;
  std::vector<std::size_t> splits;
  if (!closed) {
    q = p;
    splits.push_back(0);
    for (std::size_t c : corners) {
      if (splits.back() != c) splits.push_back(c);
    }
    if (splits.back() != n - 1) splits.push_back(n - 1);
  } else {
    // Rotate so the seam lies on a corner when there is one, and repeat the first point.
    const std::size_t start = corners.empty() ? 0 : corners.front();
    q.reserve(n + 1);
    for (std::size_t k = 0; k < n; ++k) q.push_back(p[(start + k) % n]);
    q.push_back(q.front());
    for (std::size_t c : corners) splits.push_back((n + c - start) % n);
    std::sort(splits.begin(), splits.end());
    if (splits.empty() || splits.front() != 0) splits.insert(splits.begin(), 0);
    splits.push_back(n);
  }

  std::vector<Cubic> cubics;
  const std::span<const Vec2> all(q);
  for (std::size_t s = 0; s + 1 < splits.size(); ++s) {
    const std::size_t a = splits[s];
    const std::size_t b = splits[s + 1];
    if (b <= a) continue;
    const auto piece = all.subspan(a, b - a + 1);
    Vec2 t1, t2;
    if (closed && corners.empty()) {
      // One piece around a smooth loop: opposite tangents keep the seam smooth.
      t1 = unit(q[1] - q[n - 1]);
      t2 = -t1;
    } else {
      std::tie(t1, t2) = piece_tangents(piece, arm);
    }
    fit_cubic(piece, t1, t2, tolerance, cubics);
  }

  if (cubics.empty()) {
    if (closed) anchors.push_back(Anchor{std::nullopt, std::nullopt, q.front()});
    return anchors;
  }
  return chain_to_anchors(cubics, closed, tolerance);
}

void fit_cubic(std::span<const Vec2> points, Vec2 t1, Vec2 t2, float error,
               std::vector<Cubic>& out) {
  if (points.size() < 2) return;
  struct Task {
    std::size_t first, last;  // inclusive indexes into `points`
    Vec2 t1, t2;
  };
  // Pieces are fitted left to right; an explicit stack keeps long inputs off the call stack.
  std::vector<Task> stack{{0, points.size() - 1, t1, t2}};
  std::vector<float> u;
  while (!stack.empty()) {
    const Task task = stack.back();
    stack.pop_back();
    const auto p = points.subspan(task.first, task.last - task.first + 1);
    const std::size_t n = p.size();
    if (n == 2) {
      const float d = dist(p[1], p[0]) / 3.0f;
      out.push_back(Cubic{p[0], p[0] + task.t1 * d, p[1] + task.t2 * d, p[1]});
      continue;
    }

    u.assign(n, 0.0f);
    for (std::size_t i = 1; i < n; ++i) u[i] = u[i - 1] + dist(p[i], p[i - 1]);
    const float total = u[n - 1];
    if (total > 0.0f) {
      for (float& v : u) v /= total;
    }

    Cubic cubic = generate(p, u, task.t1, task.t2);
    MaxError err = max_error(p, cubic, u);
    // The travel direction changes by more than 100 degrees: one cubic would loop.
    const bool turns_too_far = n >= 5 && dot(task.t1, task.t2) > 0.1736482f;
    if (err.distance < error && !turns_too_far) {
      out.push_back(cubic);
      continue;
    }

    std::size_t split = err.index;
    if (turns_too_far) {
      split = n / 2;
    } else if (err.distance < 16.0f * error) {
      bool fitted = false;
      for (int k = 0; k < 6 && !fitted; ++k) {
        for (std::size_t i = 0; i < n; ++i) u[i] = newton(cubic, p[i], u[i]);
        cubic = generate(p, u, task.t1, task.t2);
        err = max_error(p, cubic, u);
        fitted = err.distance < error;
      }
      if (fitted) {
        out.push_back(cubic);
        continue;
      }
      split = err.index;
    }

    const std::size_t s = std::clamp<std::size_t>(split, 1, n - 2);
    Vec2 centre = unit(p[s - 1] - p[s + 1]);
    if (centre == Vec2{}) centre = unit(p[s] - p[s + 1]);
    // Right half pushed first so the left half is fitted (and emitted) first.
    stack.push_back({task.first + s, task.last, -centre, task.t2});
    stack.push_back({task.first, task.first + s, task.t1, centre});
  }
}

Cubic generate(std::span<const Vec2> points, std::span<const float> params, Vec2 t1, Vec2 t2) {
  const Vec2 first = points.front();
  const Vec2 last = points.back();
  const std::size_t k = std::min(points.size(), params.size());
  float c00 = 0, c01 = 0, c11 = 0, x0 = 0, x1 = 0;
  for (std::size_t i = 0; i < k; ++i) {
    const float t = params[i];
    const float mt = 1.0f - t;
    const float b0 = mt * mt * mt;
    const float b1 = 3.0f * t * mt * mt;
    const float b2 = 3.0f * t * t * mt;
    const float b3 = t * t * t;
    const Vec2 a1 = t1 * b1;
    const Vec2 a2 = t2 * b2;
    const Vec2 r = points[i] - (first * (b0 + b1) + last * (b2 + b3));
    c00 += dot(a1, a1);
    c01 += dot(a1, a2);
    c11 += dot(a2, a2);
    x0 += dot(a1, r);
    x1 += dot(a2, r);
  }
  const float det = c00 * c11 - c01 * c01;
  float alpha_l = 0.0f, alpha_r = 0.0f;
  if (std::fabs(det) > 1e-12f) {
    alpha_l = (x0 * c11 - x1 * c01) / det;
    alpha_r = (c00 * x1 - c01 * x0) / det;
  }
  const float s = dist(last, first);
  const float lo = s * 1e-6f;
  const float hi = 2.0f * s;
  const bool usable = alpha_l >= lo && alpha_l <= hi && alpha_r >= lo && alpha_r <= hi;
  if (!usable) {
    alpha_l = s / 3.0f;
    alpha_r = alpha_l;
  }
  return Cubic{first, first + t1 * alpha_l, last + t2 * alpha_r, last};
}

MaxError max_error(std::span<const Vec2> points, const Cubic& cubic,
                   std::span<const float> params) {
  const std::size_t n = points.size();
  if (n < 3) return {n / 2, 0.0f};
  MaxError worst{1, 0.0f};
  for (std::size_t i = 1; i + 1 < n && i < params.size(); ++i) {
    const float d = dist(cubic_point(cubic, params[i]), points[i]);
    if (d >= worst.distance) worst = {i, d};
  }
  return worst;
}

float newton(const Cubic& cubic, Vec2 p, float t) {
  const Vec2 diff = cubic_point(cubic, t) - p;
  const Vec2 d1 = derivative(cubic, t);
  const Vec2 d2 = second_derivative(cubic, t);
  const float f = dot(diff, d1);
  const float den = dot(d1, d1) + dot(diff, d2);
  if (!(std::fabs(den) >= 1e-12f)) return t;
  return clamp01(t - f / den);
}

std::vector<Anchor> chain_to_anchors(std::span<const Cubic> cubics, bool closed, float tolerance) {
  std::vector<Anchor> anchors;
  if (cubics.empty()) return anchors;
  anchors.push_back(Anchor{std::nullopt, std::nullopt, cubics.front()[0]});
  for (std::size_t i = 0; i < cubics.size(); ++i) {
    const Cubic& c = cubics[i];
    const Vec2 chord = c[3] - c[0];
    const float chord_len = length(chord);
    bool straight;
    if (chord_len >= 1e-6f) {
      const Vec2 normal{-chord.y / chord_len, chord.x / chord_len};
      straight = std::fabs(dot(normal, c[1] - c[0])) < tolerance &&
                 std::fabs(dot(normal, c[2] - c[0])) < tolerance;
    } else {
      straight = length(c[1] - c[0]) < tolerance && length(c[2] - c[0]) < tolerance;
    }
    const bool closes = closed && i + 1 == cubics.size();
    if (!straight) anchors.back().out_handle = c[1];
    if (closes) {
      if (!straight) anchors.front().in_handle = c[2];
      continue;
    }
    Anchor a{std::nullopt, std::nullopt, c[3]};
    if (!straight) a.in_handle = c[2];
    anchors.push_back(a);
  }
  return anchors;
}

float cubic_length(const Cubic& cubic) {
  float len = 0.0f;
  Vec2 prev = cubic[0];
  for (int k = 1; k <= 24; ++k) {
    const Vec2 q = cubic_point(cubic, static_cast<float>(k) / 24.0f);
    len += dist(q, prev);
    prev = q;
  }
  return len;
}

Nearest cubic_nearest(const Cubic& cubic, Vec2 p) {
  Nearest best{0.0f, FLT_MAX};
  for (int i = 0; i <= 32; ++i) {
    const float t = static_cast<float>(i) / 32.0f;
    const float d = dist(cubic_point(cubic, t), p);
    if (d < best.distance) best = {t, d};
  }
  float t = best.t;
  for (int k = 0; k < 4; ++k) {
    const Vec2 diff = cubic_point(cubic, t) - p;
    const Vec2 d1 = derivative(cubic, t);
    const Vec2 d2 = second_derivative(cubic, t);
    const float den = dot(d1, d1) + dot(diff, d2);
    if (!(std::fabs(den) >= 1e-9f)) break;
    t = clamp01(t - dot(diff, d1) / den);
  }
  const float d = dist(cubic_point(cubic, t), p);
  if (d < best.distance) return {t, d};
  return best;
}

void flatten_cubic(const Cubic& cubic, std::vector<Vec2>& out, float tolerance) {
  const float poly = dist(cubic[1], cubic[0]) + dist(cubic[2], cubic[1]) + dist(cubic[3], cubic[2]);
  const float flatness = poly - dist(cubic[3], cubic[0]);
  if (flatness < 0.1f * tolerance) {
    out.push_back(cubic[3]);
    return;
  }
  float kf = std::ceil(std::sqrt(poly / std::fmax(tolerance, 0.001f)) * 0.7f);
  // NaN lands on the lower bound so the count is always defined.
  if (!(kf >= 4.0f)) kf = 4.0f;
  if (kf > 128.0f) kf = 128.0f;
  const int k = static_cast<int>(kf);
  for (int j = 1; j <= k; ++j) {
    out.push_back(cubic_point(cubic, static_cast<float>(j) / static_cast<float>(k)));
  }
}

Cubic cubic_sub(const Cubic& cubic, float t0, float t1) {
  const Cubic after = split_at(cubic, t0).second;
  if (t0 >= 0.999999f) return after;
  const float u = clamp01((t1 - t0) / (1.0f - t0));
  return split_at(after, u).first;
}

}  // namespace quadrel_doc::vector_fit
