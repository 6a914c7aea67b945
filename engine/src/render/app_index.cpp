// The board index exports: the shell writes whole index rows (ce_app_items) or only their boxes
// (ce_app_boxes). The table exports keep the index's length and order; see exports.cpp.
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine.hpp"
#include "export_util.hpp"
#include "quadrel_doc/json_io.hpp"
#include "zefra_engine/ce_app.h"

static_assert(sizeof(CeAppItem) == 152, "CeAppItem is 152 bytes");
static_assert(offsetof(CeAppItem, radii) == 64 && offsetof(CeAppItem, al_dir) == 96 &&
                  offsetof(CeAppItem, padding) == 112 && offsetof(CeAppItem, nguides) == 144,
              "CeAppItem field offsets");

namespace zefra_engine {

namespace {

namespace board = zefra_app::board;

std::vector<std::string_view> split_app_line(std::string_view line) {
  std::vector<std::string_view> out;
  for (;;) {
    size_t tab = line.find('\t');
    out.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return out;
    line.remove_prefix(tab + 1);
  }
}

std::optional<std::string> app_field(const std::vector<std::string_view>& f, size_t i) {
  if (i >= f.size() || f[i].empty()) return std::nullopt;
  return std::string(f[i]);
}

}  // namespace

}  // namespace zefra_engine

using namespace zefra_engine;

extern "C" {

void ce_app_items(CeEngine* e, uint32_t start, const uint32_t* rows, size_t count,
                  const CeAppItem* items, const char* text, const double* points,
                  const double* guides) {
  if (!e || !items || !text || count == 0) return;
  ex::guarded([&] {
    uint64_t total_points = 0, total_guides = 0;
    for (size_t k = 0; k < count; ++k) {
      total_points += items[k].npoints;
      total_guides += items[k].nguides;
    }
    std::span<const double> pts = points && total_points ? std::span(points, 2 * total_points)
                                                         : std::span<const double>();
    std::span<const double> gds = guides && total_guides ? std::span(guides, 11 * total_guides)
                                                         : std::span<const double>();
    std::string clean = quadrel_doc::json_io::tree_string(text).get<std::string>();
    Shared& sh = *e->shared;
    std::lock_guard lock(sh.app_lock);
    board::Board& b = sh.app.board;
    std::vector<board::Item> built;
    std::string_view rest = clean;
    size_t p = 0, g = 0;
    for (size_t k = 0; k < count; ++k) {
      size_t lf = rest.find('\n');
      std::vector<std::string_view> f = split_app_line(rest.substr(0, lf));
      const CeAppItem& in = items[k];
      board::Item it;
      it.x = in.x, it.y = in.y, it.w = in.w, it.h = in.h, it.angle = in.angle;
      it.stroke_w = in.stroke_w;
      it.kind = uint8_t(in.kind);
      it.flags = in.flags;
      std::memcpy(it.radii, in.radii, sizeof it.radii);
      it.id = std::string(f[0]);
      it.frame = app_field(f, 1);
      it.start = app_field(f, 2);
      it.end = app_field(f, 3);
      for (size_t i = 4; i < f.size(); ++i)
        if (!f[i].empty()) it.groups.push_back(b.group_id(std::string(f[i])));
      if (p + 2 * uint64_t(in.npoints) <= pts.size())
        for (uint32_t i = 0; i < in.npoints; ++i)
          it.points.push_back({pts[p + 2 * i], pts[p + 2 * i + 1]});
      p += 2 * uint64_t(in.npoints);
      if (g + 11 * uint64_t(in.nguides) <= gds.size())
        for (uint32_t i = 0; i < in.nguides; ++i)
          it.guides.push_back(board::GuideSpec::from_numbers(&gds[g + 11 * i]));
      g += 11 * uint64_t(in.nguides);
      if (in.al_dir != 0) {
        board::AutoLayout al;
        al.dir = uint8_t(in.al_dir - 1);
        al.wrap = in.al_wrap != 0;
        al.gap = in.al_gap;
        std::memcpy(al.padding, in.padding, sizeof al.padding);
        it.auto_layout = al;
      }
      built.push_back(std::move(it));
      if (lf == std::string_view::npos) break;
      rest.remove_prefix(lf + 1);
    }
    std::vector<uint32_t> at;
    if (rows) {
      at.assign(rows, rows + built.size());
    } else {
      if (uint64_t(start) + built.size() - 1 > std::numeric_limits<uint32_t>::max()) return;
      for (size_t k = 0; k < built.size(); ++k) at.push_back(uint32_t(start + k));
    }
    b.put(at, std::move(built));
  });
}

void ce_app_boxes(CeEngine* e, const uint32_t* rows, size_t count, const double* boxes) {
  if (!e || count == 0 || !rows || !boxes) return;
  ex::guarded([&] {
    std::vector<uint32_t> at(rows, rows + count);
    std::vector<double> values(boxes, boxes + 6 * count);
    index_edit(*e->shared, [&](zefra_app::board::Board& b) { b.set_boxes(at, values); });
  });
}

}  // extern "C"
