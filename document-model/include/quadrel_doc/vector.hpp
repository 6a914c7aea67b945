// Vector networks: the editable geometry of a vector node, a planar graph of vertices joined by
// cubic segments plus the filled regions made of closed loops of those segments. The node record,
// the vector editing tools, SVG import/export and the element transforms read and write it.
// Also here: faces of the graph, structural edits that keep regions on their faces, network
// simplification, and the conversion between networks and path commands.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quadrel_doc/geom.hpp"
#include "quadrel_doc/paint.hpp"
#include "quadrel_doc/result.hpp"
#include "quadrel_doc/vector_fit.hpp"

namespace quadrel_doc::json_io {
class TextWriter;
}

namespace quadrel_doc::vector {

using geom::Affine;
using geom::FillRule;
using geom::Path;
using geom::PathCmd;
using geom::Vec2;
using vector_fit::Anchor;
using vector_fit::Cubic;
using vector_fit::Nearest;

// How the handles of the two segments meeting at a vertex are tied together.
enum class HandleMirror { None, Angle, AngleAndLength };

// One end of a segment: where it touches a vertex, or where a traversal of it starts.
enum class End { A, B };

struct Vertex {
  Vec2 pos;
  // At most 0.0001 means a sharp corner.
  float corner_radius = 0;
  std::optional<paint::StrokeCap> cap;
  std::optional<paint::StrokeJoin> join;
  HandleMirror mirror = HandleMirror::None;
  friend bool operator==(const Vertex&, const Vertex&) = default;
};

// Cubic from pos(a) with control points pos(a) + ta and pos(b) + tb to pos(b).
struct Segment {
  std::size_t a = 0;
  std::size_t b = 0;
  Vec2 ta;
  Vec2 tb;
  friend bool operator==(const Segment&, const Segment&) = default;
};

// A filled face: each loop lists segment indexes in chain order, the first normally the outer
// boundary; traversal directions are worked out by `orient_loop`.
struct Region {
  FillRule rule = FillRule::NonZero;
  std::vector<std::vector<std::size_t>> loops;
  friend bool operator==(const Region&, const Region&) = default;
};

// A segment taken from one end: (segment index, end it starts at, or touches a vertex at).
struct SegmentEnd {
  std::size_t segment = 0;
  End end = End::A;
  friend bool operator==(const SegmentEnd&, const SegmentEnd&) = default;
};

// Segments each starting where the previous one ended.
using Chain = std::vector<SegmentEnd>;

// Sorted distinct segment indexes of a set of loops; a region stands for the face with its key.
using Key = std::vector<std::size_t>;
using KeySet = std::set<Key>;

Key loops_key(const std::vector<std::vector<std::size_t>>& loops);

// A bounded face of the planar graph: outer boundary first, then holes. `area` is the signed
// area of the flattened outer boundary, always above 0.001.
struct Face {
  std::vector<std::vector<std::size_t>> loops;
  float area = 0;
  Key key() const { return loops_key(loops); }
  friend bool operator==(const Face&, const Face&) = default;
};

struct SplitPaths {
  std::vector<Path> fills;
  std::optional<Path> stroke;
};

// Accessors given an index out of range throw std::out_of_range and change nothing; edits of a
// network that fails `is_valid` throw std::invalid_argument and change nothing. Operations that
// remove elements renumber every later index, so indexes held by the caller go stale.
struct VectorNetwork {
  std::vector<Vertex> vertices;
  std::vector<Segment> segments;
  std::vector<Region> regions;

  friend bool operator==(const VectorNetwork&, const VectorNetwork&) = default;

  // ---- record ----
  Cubic cubic(std::size_t s) const;
  // end: false = `a`, true = `b`.
  Vec2 tangent(std::size_t s, bool end) const;
  // A handle shorter than 0.0001 is stored as (0, 0).
  void set_tangent(std::size_t s, bool end, Vec2 h);
  std::size_t vertex_of(std::size_t s, bool end) const;
  // t is not clamped.
  Vec2 point_on(std::size_t s, float t) const;
  Nearest nearest_on(std::size_t s, Vec2 p) const;
  // Every segment end at v in segment order; a self-loop gives its A entry before its B entry.
  std::vector<SegmentEnd> ends_at(std::size_t v) const;
  std::size_t add_vertex(float x, float y);
  // A straight segment from `from` to `to`; nothing when they are equal, already joined, or
  // either vertex does not exist.
  std::optional<std::size_t> connect(std::size_t from, std::size_t to);
  bool is_valid() const;
  // Drops vertices no segment uses; regions are untouched.
  void compact();
  VectorNetwork transformed(const Affine& m) const;

  // ---- editing ----
  void remove_segments_keep_vertices(const std::set<std::size_t>& set);
  void remove_vertex_slot(std::size_t v);
  void delete_segment(std::size_t s);
  // Heals an interior point of a chain into one segment; otherwise drops its segments.
  void delete_vertex(std::size_t v);
  void delete_vertices(const std::set<std::size_t>& set);
  std::optional<std::size_t> split_vertex(std::size_t v);
  std::optional<std::size_t> join_vertices(std::size_t keep, std::size_t other);
  // t is clamped to [0.001, 0.999]; a NaN t is refused like a bad index.
  std::size_t split_segment(std::size_t s, float t);
  void set_mirror(std::size_t v, HandleMirror mode);
  void enforce_mirror(std::size_t s, bool end);
  void straighten(std::size_t v);
  std::optional<std::size_t> region_of_face(
      const std::vector<std::vector<std::size_t>>& loops) const;
  // True when the face is now filled.
  bool toggle_face(const std::vector<std::vector<std::size_t>>& loops);
  // Fills every face whose key is not in `before` and that no region stands for yet.
  void fill_new_faces(const KeySet& before);
  // Keys of the current faces, as `fill_new_faces` wants them.
  KeySet face_keys() const;

  // ---- faces ----
  std::vector<Face> faces() const;
  // The smallest face containing p.
  std::optional<Face> face_at(Vec2 p) const;
  std::optional<Chain> orient_loop(const std::vector<std::size_t>& loop) const;
  std::optional<std::vector<Vec2>> loop_polygon(const std::vector<std::size_t>& loop,
                                                float tolerance) const;

  // ---- simplification ----
  // Refits runs through smooth two-way points within the tolerance; returns the number of
  // vertices removed.
  std::size_t simplify(float tolerance);

  // ---- path commands ----
  SplitPaths to_paths_split() const;
  std::vector<Path> to_paths() const;
  // Appends the chain's commands, rounding corners at vertices with a corner radius.
  void emit_chain(const Chain& chain, bool closed, std::vector<PathCmd>& out) const;
  static VectorNetwork from_paths(const std::vector<Path>& paths);
};

// The cubic of an oriented segment: reversed when traversed from `b`.
Cubic oriented_cubic(const VectorNetwork& n, SegmentEnd e);

// Splits a half-edge walk (half-edge 2s runs along s from `a`, 2s + 1 from `b`) that may run
// along a segment both ways into simple cycles, appended to `out` inner parts first.
void split_walk(const std::vector<std::size_t>& walk, std::vector<std::vector<std::size_t>>& out);

// ---- path command utilities ----

using geom::Rect;

// Cubics each starting where the previous one ended.
struct SubpathCurves {
  std::vector<Cubic> curves;
  bool closed = false;
};

struct Polyline {
  std::vector<Vec2> points;
  bool closed = false;
};

std::vector<SubpathCurves> path_curves(const std::vector<PathCmd>& cmds);
// One polyline per subpath; a closed one does not repeat its first point at the end.
std::vector<Polyline> flatten_path(const std::vector<SubpathCurves>& subpaths, float tolerance);
// Curves are sampled, not solved; the zero rectangle when there is no point.
Rect paths_bounds(const std::vector<Path>& paths);
Path anchors_to_path(const std::vector<Anchor>& anchors, bool closed, FillRule rule);
// Each polygon fitted as a closed outline; all of them in one path.
Path fit_polygons(const std::vector<std::vector<Vec2>>& polygons, FillRule rule, float tolerance);

// ---- JSON (conventions in json_io.hpp) ----

// A network from JSON text, rejecting repeated keys.
Result<VectorNetwork> read_network_text(std::string_view text);

void read_into(const nlohmann::json& v, HandleMirror& out);
void read_into(const nlohmann::json& v, Vertex& out);
void read_into(const nlohmann::json& v, Segment& out);
void read_into(const nlohmann::json& v, Region& out);
void read_into(const nlohmann::json& v, VectorNetwork& out);
void write_text(json_io::TextWriter& w, HandleMirror v);
void write_text(json_io::TextWriter& w, const Vertex& v);
void write_text(json_io::TextWriter& w, const Segment& v);
void write_text(json_io::TextWriter& w, const Region& v);
void write_text(json_io::TextWriter& w, const VectorNetwork& v);
nlohmann::json to_tree(HandleMirror v);
nlohmann::json to_tree(const Vertex& v);
nlohmann::json to_tree(const Segment& v);
nlohmann::json to_tree(const Region& v);
nlohmann::json to_tree(const VectorNetwork& v);

}  // namespace quadrel_doc::vector
