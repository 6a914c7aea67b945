// Network simplification: every run of segments through smooth two-way points is refitted with
// as few cubics as the curve fitter needs; junctions, open ends and rounded corners stay.
#include <algorithm>

#include "quadrel_doc/vector.hpp"
#include "vector_internal.hpp"

namespace quadrel_doc::vector {

using detail::length;
using detail::sub;

namespace {

struct Run {
  Chain entries;
  bool closed = false;
};

}  // namespace

std::size_t VectorNetwork::simplify(float tolerance) {
  if (!is_valid()) return 0;
  const std::size_t ns = segments.size();
  const std::size_t old_count = vertices.size();

  std::vector<std::vector<SegmentEnd>> ends(vertices.size());
  for (std::size_t s = 0; s < ns; ++s) {
    ends[segments[s].a].push_back({s, End::A});
    ends[segments[s].b].push_back({s, End::B});
  }
  const auto smooth_two_way = [&](std::size_t v) {
    return ends[v].size() == 2 && vertices[v].corner_radius <= 0.0001f;
  };
  const auto far_of = [&](SegmentEnd e) { return vertex_of(e.segment, e.end == End::A); };

  std::vector<bool> taken(ns, false);
  std::vector<Run> runs;
  const auto walk = [&](SegmentEnd e) {
    Run run;
    const std::size_t start = vertex_of(e.segment, e.end == End::B);
    while (true) {
      taken[e.segment] = true;
      run.entries.push_back(e);
      const std::size_t u = far_of(e);
      if (u == start) {
        run.closed = true;
        break;
      }
      if (!smooth_two_way(u)) break;
      const SegmentEnd arrived{e.segment, e.end == End::A ? End::B : End::A};
      const SegmentEnd other = ends[u][0] == arrived ? ends[u][1] : ends[u][0];
      if (taken[other.segment]) break;
      e = other;
    }
    runs.push_back(std::move(run));
  };
  for (std::size_t v = 0; v < vertices.size(); ++v) {
    if (smooth_two_way(v)) continue;
    for (const SegmentEnd& e : ends[v]) {
      if (!taken[e.segment]) walk(e);
    }
  }
  // What is left lies on cycles of smooth two-way points.
  for (std::size_t s = 0; s < ns; ++s) {
    if (!taken[s]) walk({s, End::A});
  }

  std::vector<Vertex> new_vertices = vertices;
  std::vector<Segment> new_segments;
  std::vector<std::size_t> run_of(ns, 0);
  std::vector<End> end_in_run(ns, End::A);
  std::vector<std::vector<std::size_t>> replacement(runs.size());
  const float flat_tolerance = std::max(tolerance * 0.1f, 0.01f);
  std::vector<Vec2> polyline;

  for (std::size_t r = 0; r < runs.size(); ++r) {
    const Run& run = runs[r];
    for (const SegmentEnd& e : run.entries) {
      run_of[e.segment] = r;
      end_in_run[e.segment] = e.end;
    }
    const auto copy_run = [&] {
      for (const SegmentEnd& e : run.entries) {
        const Segment& s = segments[e.segment];
        new_segments.push_back(e.end == End::A ? s : Segment{s.b, s.a, s.tb, s.ta});
        replacement[r].push_back(new_segments.size() - 1);
      }
    };
    if (!run.closed && run.entries.size() == 1) {
      copy_run();
      continue;
    }
    const std::size_t first =
        vertex_of(run.entries.front().segment, run.entries.front().end == End::B);
    const std::size_t last = far_of(run.entries.back());
    polyline.assign(1, vertices[first].pos);
    for (const SegmentEnd& e : run.entries) {
      vector_fit::flatten_cubic(oriented_cubic(*this, e), polyline, flat_tolerance);
    }
    const std::vector<Anchor> anchors =
        vector_fit::fit_polyline(polyline, run.closed, tolerance, 40.0f);
    const std::size_t m = anchors.size();
    // The fitter starts a closed outline at its first corner. When that is not the first vertex,
    // keeping the first vertex in place would pull the corner onto it: a smooth first vertex is
    // given up for a new one at the corner, while a junction must stay on the loop, so that run
    // keeps its segments.
    const bool seam_moved = run.closed && m >= 2 && !(anchors[0].point == vertices[first].pos);
    // A fit with more points than the run had is no simplification; refitting its output again
    // would grow the network without end.
    const bool grows = run.closed ? m > run.entries.size() : m > run.entries.size() + 1;
    if (m < 2 || grows || (seam_moved && !smooth_two_way(first))) {
      copy_run();
      continue;
    }
    const auto new_vertex = [&](Vec2 p) {
      Vertex v;
      v.pos = p;
      new_vertices.push_back(v);
      return new_vertices.size() - 1;
    };
    std::vector<std::size_t> list;
    list.push_back(seam_moved ? new_vertex(anchors[0].point) : first);
    const std::size_t inner_end = run.closed ? m : m - 1;
    for (std::size_t i = 1; i < inner_end; ++i) list.push_back(new_vertex(anchors[i].point));
    if (!run.closed) list.push_back(last);
    const std::size_t count = run.closed ? list.size() : list.size() - 1;
    const std::size_t base = new_segments.size();
    for (std::size_t j = 0; j < count; ++j) {
      const std::size_t k = (j + 1) % list.size();
      const Anchor& from = anchors[j];
      const Anchor& to = anchors[(j + 1) % m];
      Segment seg;
      seg.a = list[j];
      seg.b = list[k];
      if (from.out_handle) seg.ta = sub(*from.out_handle, new_vertices[seg.a].pos);
      if (to.in_handle) seg.tb = sub(*to.in_handle, new_vertices[seg.b].pos);
      new_segments.push_back(seg);
      replacement[r].push_back(new_segments.size() - 1);
    }
    // Inner new points with two set handles are smooth.
    for (std::size_t pos = 1; pos + 1 < m && pos < list.size(); ++pos) {
      const std::size_t v = list[pos];
      std::vector<Vec2> handles;
      for (std::size_t s = base; s < new_segments.size(); ++s) {
        if (new_segments[s].a == v) handles.push_back(new_segments[s].ta);
        if (new_segments[s].b == v) handles.push_back(new_segments[s].tb);
      }
      if (handles.size() == 2 && length(handles[0]) > 0.0001f && length(handles[1]) > 0.0001f) {
        new_vertices[v].mirror = HandleMirror::Angle;
      }
    }
  }

  std::vector<Region> new_regions;
  std::vector<bool> visited(runs.size(), false);
  for (const Region& region : regions) {
    Region rebuilt{region.rule, {}};
    for (const auto& loop : region.loops) {
      std::optional<Chain> chain = orient_loop(loop);
      if (!chain) continue;
      std::vector<std::size_t> fresh;
      std::vector<std::size_t> seen;
      for (const SegmentEnd& e : *chain) {
        const std::size_t r = run_of[e.segment];
        if (visited[r]) continue;
        visited[r] = true;
        seen.push_back(r);
        const auto& rep = replacement[r];
        if (e.end == end_in_run[e.segment])
          fresh.insert(fresh.end(), rep.begin(), rep.end());
        else
          fresh.insert(fresh.end(), rep.rbegin(), rep.rend());
      }
      for (std::size_t r : seen) visited[r] = false;
      rebuilt.loops.push_back(std::move(fresh));
    }
    // Like every other edit, a region left without loops goes.
    if (!rebuilt.loops.empty()) new_regions.push_back(std::move(rebuilt));
  }

  vertices = std::move(new_vertices);
  segments = std::move(new_segments);
  regions = std::move(new_regions);
  compact();
  return vertices.size() < old_count ? old_count - vertices.size() : 0;
}

}  // namespace quadrel_doc::vector
