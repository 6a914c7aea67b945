// Keyboard shortcuts of the canvas: one key press becomes a named command, a tool switch, a camera
// pan, a temporary mode, or the verdict that the shell should handle the key.
#include "zefra_app/keys.hpp"

#include <algorithm>
#include <cctype>

namespace zefra_app::keys {

namespace {
constexpr uint16_t kG = 5, kZ = 6, k1 = 18, k2 = 19, k3 = 20, k4 = 21, k5 = 23, k0 = 29,
                   kReturn = 36, kQuote = 39, kSlash = 44, kTab = 48, kSpace = 49, kDelete = 51,
                   kEscape = 53, kEnter = 76, kHome = 115, kFwdDelete = 117, kEnd = 119,
                   kLeft = 123, kRight = 124, kDown = 125, kUp = 126;
constexpr uint64_t kPlainBits = CE_MOD_COMMAND | CE_MOD_NUMPAD | CE_MOD_FUNCTION;
}  // namespace

std::optional<uint8_t> tool_for_key(std::string_view chars, bool shift) {
  if (chars.size() != 1) return std::nullopt;
  const char c = char(std::tolower(static_cast<unsigned char>(chars[0])));
  if (shift) {
    switch (c) {
      case 'e': return 3;
      case 'k': return 4;
      case 'l': return 11;
      case 'p': return 2;
      case 't': return 7;
      default: return std::nullopt;
    }
  }
  switch (c) {
    case 'a': case 'f': return 6;
    case 'b': return 18;
    case 'd': return 10;
    case 'e': return 5;
    case 'h': return 1;
    case 'j': return 19;
    case 'l': return 12;
    case 'o': return 9;
    case 'p': return 15;
    case 'r': return 8;
    case 's': return 20;
    case 't': return 13;
    case 'v': return 0;
    case 'x': return 21;
    default: return std::nullopt;
  }
}

void cmd(input::Answer& a, const char* name) {
  a.action.kind = input::Action::Kind::Command;
  a.action.name = name;
  a.action.numbers.clear();
  a.handled = true;
}

void cmd2(input::Answer& a, const char* name, double x, double y) {
  cmd(a, name);
  a.action.numbers = {x, y};
}

}  // namespace zefra_app::keys

namespace zefra_app::input {

using namespace keys;

void App::key_down(const InputEvent& e, Answer& a) {
  const uint16_t key = e.key;
  std::string lc = e.chars;
  for (char& c : lc) c = char(std::tolower(static_cast<unsigned char>(c)));
  const bool shift = e.shift(), ctrl = e.control(), opt = e.option();
  const bool plain = (e.mods & ~kPlainBits) == 0;
  const bool no_mod = e.mods == 0;
  const bool view_only = e.ctx(CE_CTX_VIEW_ONLY), crop = e.ctx(CE_CTX_CROP);
  const bool repeat = e.ctx(CE_CTX_KEY_REPEAT);
  const bool has_sel = e.selected != 0;
  const bool arrow = key == kLeft || key == kRight || key == kDown || key == kUp;
  const bool del = key == kDelete || key == kFwdDelete;
  std::vector<uint32_t> sel = board.selected_indices();
  auto any_sel = [&](auto pred) {
    return std::any_of(sel.begin(), sel.end(), [&](uint32_t r) { return pred(board.items[r]); });
  };
  auto is_media = [](const board::Item& it) { return it.kind <= board::kGif; };
  auto pass = [&] { a.action.kind = Action::Kind::KeyPassed; };
  auto arrow_step = [&](double s) -> Point {
    switch (key) {
      case kLeft: return {-s, 0};
      case kRight: return {s, 0};
      case kDown: return {0, s};
      default: return {0, -s};
    }
  };
  auto space_down = [&] {
    a.handled = true;
    if (repeat) return;
    space_ = true;
    space_used_ = false;
    a.space_pan = true;
    a.cursor = 3;
  };

  if (e.command()) {
    if (del && any_sel([](const board::Item& it) { return it.kind == board::kFrame || !it.groups.empty(); }))
      return cmd(a, "ungroup");
    if (e.chars == "/") return cmd(a, "palette");
    if ((e.mods & (CE_MOD_SHIFT | CE_MOD_CONTROL | CE_MOD_OPTION)) == 0 && lc == "e" && has_sel)
      return cmd(a, "flatten");
    if (opt) {
      if (key == kDown && has_sel) return cmd(a, "sendBackward");
      if (key == kUp && has_sel) return cmd(a, "bringForward");
      return pass();
    }
    if (arrow && has_sel) {
      Point d = arrow_step(shift ? 10 : 1);
      return cmd2(a, "resizeBy", d.x, d.y);
    }
    return pass();
  }

  if (e.chars == "?") return cmd(a, "shortcuts");
  if (e.chars == "/" && !opt && !ctrl && !view_only) return cmd(a, "palette");
  if (opt && lc == "z" && !zoom_key_) return cmd(a, "zen");
  if (lc == "z" || (e.chars.empty() && key == kZ)) {
    if (no_mod && !crop) {
      if (!repeat && !zoom_key_) {
        zoom_key_ = true;
        a.cursor = cursor(e, a);
      }
      a.handled = true;
      return;
    }
    if ((e.mods & ~CE_MOD_OPTION) == 0 && opt && zoom_key_ && !crop) {
      a.handled = true;
      return;
    }
  }
  if (opt && !shift && lc == "l" && e.ctx(CE_CTX_LAYERS_PANEL)) return cmd(a, "collapseLayers");
  if (opt && shift && lc == "r") return cmd(a, "viewOnly");
  if (opt && key == kSlash) return cmd(a, "stats");
  bool to_view_only = false;
  if (key == kEscape) {
    if (e.ctx(CE_CTX_SHORTCUTS)) return cmd(a, "shortcutsOff");
    if (e.ctx(CE_CTX_ZEN)) return cmd(a, "zenOff");
    if (view_only) to_view_only = true;
    else if (crop) return cmd(a, "cancelCrop");
  }
  if (view_only || to_view_only) {
    a.handled = true;
    if (e.chars == "!") return cmd(a, "zoomToFit");
    if (key == kSpace) space_down();
    return;
  }
  if (crop) {
    a.handled = true;
    if (key == kReturn || key == kEnter) cmd(a, "commitCrop");
    return;
  }

  // Rules 17 to 24; a plain key they leave open goes on from rule 25.
  auto modifier_rules = [&]() -> bool {
    if (opt && shift) {
      if (lc == "a") return cmd(a, "removeAutoLayout"), true;
      if (lc == "h") return cmd(a, "distributeH"), true;
      if (lc == "v") return cmd(a, "distributeV"), true;
      return false;
    }
    if (shift && !opt) {
      if (key == kG && !ctrl) return cmd(a, "toggleLayoutGuides"), true;
      if (key == k1) return cmd(a, "zoomToFit"), true;
      if (key == k2) return cmd(a, "zoomToSelection"), true;
      if (key == k0) return cmd(a, "zoomToActual"), true;
      if (key == kQuote) return cmd(a, "toggleGrid"), true;
      if (lc == "a") return cmd(a, "toggleAutoLayout"), true;
      if (lc == "h") return cmd(a, "flipH"), true;
      if (lc == "m") return cmd(a, "masonry"), true;
      if (lc == "n") return cmd2(a, "stepFrame", 0, 1), true;
      if (lc == "r") return cmd(a, "rulers"), true;
      if (lc == "v") return cmd(a, "flipV"), true;
      if (key == kReturn || key == kEnter) return cmd(a, "selectParent"), true;
      if (key == kTab) return cmd2(a, "selectSibling", 0, 0), true;
      return false;
    }
    if (ctrl && !shift && !opt) {
      int digit = key == k1 ? 1 : key == k2 ? 2 : key == k3 ? 3 : key == k4 ? 4 : key == k5 ? 5 : key == k0 ? 0 : -1;
      if (digit >= 0 && any_sel(is_media)) return cmd2(a, "rate", digit, 0), true;
      return false;
    }
    if (opt && !shift) {
      if (lc == "a") return cmd(a, "alignLeft"), true;
      if (lc == "d") return cmd(a, "alignRight"), true;
      if (lc == "h") return cmd(a, "alignCenterX"), true;
      if (lc == "s") return cmd(a, "alignBottom"), true;
      if (lc == "v") return cmd(a, "alignCenterY"), true;
      if (lc == "w") return cmd(a, "alignTop"), true;
      if (!ctrl && key == k1) return cmd(a, "sidebarLayers"), true;
      if (!ctrl && key == k2) return cmd(a, "sidebarLibrary"), true;
      return false;
    }
    if (!plain) return false;
    if (e.chars.size() == 1 && std::isdigit(static_cast<unsigned char>(e.chars[0])) && has_sel) {
      const int d = e.chars[0] - '0';
      const double now = clock();
      double v;
      if (small.opacity_pending && now - small.opacity_time <= 0.4) {
        const double p = small.opacity_digit;
        v = (p == 0 && d == 0) ? 0 : std::min((10 * p + d) / 100, 1.0);
        small.opacity_pending = false;
      } else {
        small.opacity_pending = true;
        small.opacity_digit = uint32_t(d);
        small.opacity_time = now;
        v = d == 0 ? 1 : d / 10.0;
      }
      return cmd2(a, "opacity", v, 0), true;
    }
    if (e.chars.size() == 1) {
      switch (lc[0]) {
        case '+': case '=': return cmd(a, "zoomIn"), true;
        case '-': case '_': return cmd(a, "zoomOut"), true;
        case '[': return cmd(a, "sendToBack"), true;
        case '\\': return cmd(a, "selectParent"), true;
        case ']': return cmd(a, "bringToFront"), true;
        case 'i': return cmd(a, "eyedropper"), true;
        case 'n': return cmd2(a, "stepFrame", 1, 1), true;
        case 'q': if (has_sel) return cmd(a, "selectMatching"), true; break;
        case 'w': if (any_sel(is_media)) return cmd(a, "whiteBalance"), true; break;
        case 'y':
          if (!e.ctx(CE_CTX_GPU_DEVELOP) && any_sel([](const board::Item& it) { return it.kind == board::kImage; }))
            return cmd(a, "split"), true;
          break;
        default: break;
      }
    }
    if (key == kHome) return cmd2(a, "stepFrame", 0, 0), true;
    if (key == kEnd) return cmd2(a, "stepFrame", 1, 0), true;
    return false;
  };
  if (modifier_rules()) return;

  if (shift && lc == "l" && e.tool == kArrowTool) return cmd(a, "cycleArrowRoute");
  if (plain && (key == kLeft || key == kRight) && e.selected == 1) {
    size_t clips = 0;
    for (uint32_t r : sel)
      if (board.items[r].kind == board::kVideo || board.items[r].kind == board::kGif) ++clips;
    if (clips == 1) return cmd2(a, "clipFrame", key == kRight ? 1 : -1, 0);
  }
  if (arrow) {
    Point d = arrow_step(shift ? 10 : 1);
    if (has_sel) return cmd2(a, "nudge", d.x, d.y);
    if (e.tool == kSelect) {
      a.camera = board::Camera{e.cam_x + d.x * 40 / e.zoom, e.cam_y + d.y * 40 / e.zoom, e.zoom};
      a.handled = true;
      return;
    }
  }
  std::optional<uint32_t> row;
  if (e.selected == 1 && sel.size() == 1) row = sel[0];
  const bool ret = key == kReturn;
  if (row && ret) {
    const board::Item& it = board.items[*row];
    if (e.ctx(CE_CTX_POINT_EDIT)) return cmd(a, "endPointEdit");
    if (it.has(board::kBooleanMark)) return cmd(a, "openBoolean");
    switch (it.kind) {
      case board::kRectangle: case board::kEllipse: case board::kDiamond: case board::kText:
      case board::kNote: case board::kPolygon: case board::kStar:
        return cmd(a, "editText");
      default: break;
    }
    if (is_media(it) && !it.has(board::kLocked)) return cmd(a, "crop");
    return cmd(a, "selectChildren");
  }
  if (del) {
    if (e.ctx(CE_CTX_POINT_EDIT) && e.ctx(CE_CTX_POINT_SELECTED)) return cmd(a, "removePoint");
    return cmd(a, "delete");
  }
  if (key == kEscape) {
    if (e.ctx(CE_CTX_POINT_EDIT)) return cmd(a, "endPointEdit");
    if (e.tool != kSelect) {
      a.tool_switch = 0;
      a.handled = true;
      return;
    }
    return cmd(a, "deselect");
  }
  if (ret) return cmd(a, e.ctx(CE_CTX_POINT_EDIT) ? "endPointEdit" : "selectChildren");
  if (key == kTab) return cmd2(a, "selectSibling", 1, 0);
  if (key == kSpace) return space_down();
  if (no_mod && lc == "k") {
    a.tool_switch = 0;
    a.scale_mode = true;
    a.handled = true;
    return;
  }
  if (!no_mod) {
    if ((e.mods & ~CE_MOD_SHIFT) == 0)
      if (auto t = tool_for_key(e.chars, true)) {
        a.tool_switch = *t;
        a.handled = true;
        return;
      }
    if (!a.handled) pass();
    return;
  }
  if (lc == "v") {
    const bool scale = e.ctx(CE_CTX_SCALE_MODE);
    if (e.tool == kSelect && !scale && !sel.empty() && std::all_of(sel.begin(), sel.end(), [&](uint32_t r) {
          return is_media(board.items[r]);
        }))
      return cmd(a, "blackWhite");
    if (scale) {
      a.scale_mode = false;
      a.handled = true;
    }
  }
  if (auto t = tool_for_key(e.chars, false)) {
    a.tool_switch = *t;
    a.handled = true;
    return;
  }
  for (size_t i = 0; i < plugin_keys.size(); ++i)
    if (e.chars == plugin_keys[i]) return cmd2(a, "pluginTool", double(i), 0);
  if (!a.handled) pass();
}

}  // namespace zefra_app::input
