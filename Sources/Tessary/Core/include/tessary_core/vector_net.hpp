// VectorNet: the vertices, curve segments and filled regions of a vector element, in the JSON form
// the board library reads and writes. Also the shell's own path (`Path`) built from the SVG path
// text the library answers with, and the requests and answers of the library's path geometry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary_core {

struct VectorNet {
  struct V2 {
    double x = 0;
    double y = 0;
    friend bool operator==(const V2&, const V2&) = default;
  };
  enum class Mirror : std::uint8_t { none, angle, angleAndLength };
  struct Vertex {
    V2 pos;
    double cornerRadius = 0;
    std::optional<std::string> cap;
    std::optional<std::string> join;
    Mirror mirror = Mirror::none;
    friend bool operator==(const Vertex&, const Vertex&) = default;
  };
  struct Segment {
    std::int64_t a = 0;
    std::int64_t b = 0;
    V2 ta;  // first control point, offset from vertex a
    V2 tb;  // second control point, offset from vertex b
    // False when every tangent component is below 1e-6 in magnitude.
    bool curved() const;
    friend bool operator==(const Segment&, const Segment&) = default;
  };
  struct Region {
    std::string rule;
    std::vector<std::vector<std::int64_t>> loops;
    friend bool operator==(const Region&, const Region&) = default;
  };

  std::vector<Vertex> vertices;
  std::vector<Segment> segments;
  std::vector<Region> regions;

  // The point at t on segment s as a cubic Bezier; indexes must be in range.
  V2 point(std::size_t s, double t) const;

  friend bool operator==(const VectorNet&, const VectorNet&) = default;
};

// A path of absolute moves, lines, quadratic and cubic curves and closes.
struct Path {
  enum class Op : std::uint8_t { move, line, quad, cubic, close };
  struct Cmd {
    Op op;
    std::vector<double> pts;  // x, y pairs: the control points, then the end point
    friend bool operator==(const Cmd&, const Cmd&) = default;
  };
  std::vector<Cmd> cmds;
  bool empty() const { return cmds.empty(); }
  friend bool operator==(const Path&, const Path&) = default;

  // From SVG path text using only absolute M, L, Q, C and Z. Never fails: a command with too few
  // numbers adds nothing, extra numbers are ignored, unreadable tokens are dropped.
  static Path fromSvg(std::string_view text);
};

// What drawing needs of a network.
struct VectorPaths {
  Path fill;
  Path stroke;
  bool evenOdd = false;
};

// The request for the library's path text of a network: {"vector": network}.
std::string vectorSvgRequest(const VectorNet& net);
// The paths from the library's answer: "all" must be a string; "fill" when non-empty, else "all".
std::optional<VectorPaths> vectorPathsFromAnswer(std::string_view answer);

}  // namespace tessary_core
