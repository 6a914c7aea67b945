#include "zefra_app/small.hpp"

#include <cmath>
#include <limits>

#include "zefra_app/input.hpp"
#include "zefra_app/numexpr.hpp"

namespace zefra_app::small {

namespace {
constexpr double kDwell = 0.35;

double num(const std::vector<double>& v, size_t i) { return i < v.size() ? v[i] : 0; }

uint32_t key_code(double v) {
  if (!(v > 0)) return 0;
  return v >= 65535 ? 65535 : uint32_t(v);
}

uint64_t to_u64(double v) {
  if (!(v > 0)) return 0;
  return v >= 1.8e19 ? std::numeric_limits<uint64_t>::max() : uint64_t(v);
}

int64_t truncate_to_int(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (v <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return int64_t(v);
}
}  // namespace

std::string Small::spacing_begin(uint64_t target, double value) {
  spacing_text = std::to_string(truncate_to_int(value));
  spacing_target = target;
  spacing_fresh = true;
  return *spacing_text;
}

int Small::spacing_key(uint32_t key, std::string_view text, uint64_t mods) {
  if (!spacing_text) return 0;
  if (key == 36 || key == 76) return 2;
  if (key == 51 || key == 117) {
    std::string& s = *spacing_text;
    if (spacing_fresh) {
      s.clear();
    } else if (!s.empty()) {
      size_t n = s.size() - 1;
      while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
      s.erase(n);
    }
    spacing_fresh = false;
    return 1;
  }
  if (key == 53) {
    spacing_text.reset();
    return 3;
  }
  if (text.empty()) return 4;
  for (char c : text)
    if (std::string_view("0123456789.+-*/%() ").find(c) == std::string_view::npos) return 4;
  if (mods & (0x40000 | 0x100000)) return 4;
  if (spacing_fresh) spacing_text->clear();
  spacing_text->append(text);
  spacing_fresh = false;
  return 1;
}

Answer step(input::App& app, std::string_view op, const std::vector<double>& n,
            std::string_view text, const std::vector<uint32_t>& rows) {
  Small& s = app.small;
  Answer a;
  if (op == "menu") {
    std::optional<std::pair<std::vector<uint32_t>, int64_t>> given;
    if (n.size() >= 6 && n[5] != 0) given = std::pair{rows, truncate_to_int(num(n, 6))};
    auto pick = app.menu_pick(num(n, 3) != 0, truncate_to_int(num(n, 4)), given, num(n, 0),
                              num(n, 1), num(n, 2));
    a.numbers.push_back(pick.flag == 1 && pick.row ? double(*pick.row) : -1);
    if (pick.rows) {
      for (uint32_t r : *pick.rows) a.numbers.push_back(r);
      a.code = int64_t(pick.rows->size());
    } else {
      a.code = -1;
    }
  } else if (op == "dwell") {
    const bool active = !n.empty() && n[0] != 0;
    if (!active) {
      s.dwell_armed = s.dwell_fired = false;
      a.code = 4;
    } else {
      const double t[4] = {num(n, 1), num(n, 2), num(n, 3), num(n, 4)};
      const double now = app.clock();
      const bool same = s.dwell_armed && t[0] == s.dwell_target[0] && t[1] == s.dwell_target[1] &&
                        t[2] == s.dwell_target[2] && t[3] == s.dwell_target[3];
      bool fired = false;
      if (same) {
        fired = now - s.dwell_start >= kDwell;
        a.code = fired ? 1 : 0;
      } else {
        s.dwell_armed = true;
        std::copy_n(t, 4, s.dwell_target);
        s.dwell_start = now;
        a.code = 2;
      }
      s.dwell_fired = fired;
    }
    a.numbers = {kDwell};
  } else if (op == "dwellTake") {
    a.code = s.dwell_fired ? 1 : 0;
    s.dwell_fired = s.dwell_armed = false;
  } else if (op == "dwellArmed") {
    a.code = s.dwell_fired ? 1 : 0;
  } else if (op == "dwellForget") {
    s.dwell_armed = false;
  } else if (op == "eyedropStart") {
    const double m = num(n, 0);
    s.eyedrop_mode = m == 2 ? 2 : m == 1 ? 1 : 0;
    s.eyedrop_state = 0;
    a.code = 1;
  } else if (op == "eyedrop") {
    if (s.eyedrop_state == 2) return a;
    const int64_t phase = truncate_to_int(num(n, 0));
    const double x = num(n, 1), y = num(n, 2);
    const uint32_t key = key_code(num(n, 3));
    const uint64_t mods = to_u64(num(n, 4));
    const int g = num(n, 5) == 0 ? 0 : (mods & 0x20000) ? 1 : 2;
    auto finish = [&](double fx, double fy) {
      s.eyedrop_state = 2;
      a.code = 2;
      a.numbers = {fx, fy, s.eyedrop_mode == 2 ? 3.0 : double(g), double(s.eyedrop_mode)};
    };
    if (phase == 1) {
      if (key == 53) {
        s.eyedrop_state = 2;
        a.code = 3;
      } else if (key == 36 && s.eyedrop_state == 1) {
        finish(s.eyedrop_x, s.eyedrop_y);
      } else {
        a.code = 4;
      }
    } else if (phase == 0) {
      finish(x, y);
    } else {
      s.eyedrop_state = 1;
      s.eyedrop_x = x, s.eyedrop_y = y;
      const double bx = x + 117 > num(n, 6) - 8 ? x - 117 : x + 18;
      const double by = y - 117 < 8 ? y + 18 : y - 117;
      a.code = 1;
      a.numbers = {x, y, bx, by, 9, 5};
    }
  } else if (op == "eyedropEnd") {
    a.code = s.eyedrop_state != 2 ? 1 : 0;
    s.eyedrop_state = 2;
  } else if (op == "opacityReset") {
    s.opacity_pending = false;
  } else if (op == "spacingBegin") {
    a.text = s.spacing_begin(to_u64(num(n, 1)), num(n, 0));
    a.code = 1;
  } else if (op == "spacingKey") {
    a.code = s.spacing_key(key_code(num(n, 0)), text, to_u64(num(n, 1)));
    a.numbers = {s.spacing_text && s.spacing_fresh ? 1.0 : 0.0};
    a.text = s.spacing_text.value_or("");
  } else if (op == "spacingCommit") {
    std::optional<std::string> t = std::move(s.spacing_text);
    s.spacing_text.reset();
    if (t)
      if (auto v = numexpr::eval_at(*t, true, false, 0, num(n, 0))) {
        a.numbers = {std::round(*v), double(s.spacing_target)};
        a.code = 1;
      }
  } else if (op == "spacingCancel") {
    s.spacing_text.reset();
  } else {
    a.code = -2;
  }
  return a;
}

}  // namespace zefra_app::small
