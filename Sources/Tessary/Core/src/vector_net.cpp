#include "tessary_core/vector_net.hpp"

#include <charconv>
#include <cmath>

#include "records_io.hpp"
#include "tessary_core/records_json.hpp"

namespace tessary_core {

bool VectorNet::Segment::curved() const {
  constexpr double kFlat = 1e-6;
  return !(std::fabs(ta.x) < kFlat && std::fabs(ta.y) < kFlat && std::fabs(tb.x) < kFlat &&
           std::fabs(tb.y) < kFlat);
}

VectorNet::V2 VectorNet::point(std::size_t s, double t) const {
  const Segment& seg = segments[s];
  const V2 p0 = vertices[static_cast<std::size_t>(seg.a)].pos;
  const V2 p3 = vertices[static_cast<std::size_t>(seg.b)].pos;
  const V2 p1{p0.x + seg.ta.x, p0.y + seg.ta.y};
  const V2 p2{p3.x + seg.tb.x, p3.y + seg.tb.y};
  const double u = 1 - t;
  const double k0 = u * u * u, k1 = 3 * u * u * t, k2 = 3 * u * t * t, k3 = t * t * t;
  return {k0 * p0.x + k1 * p1.x + k2 * p2.x + k3 * p3.x,
          k0 * p0.y + k1 * p1.y + k2 * p2.y + k3 * p3.y};
}

Path Path::fromSvg(std::string_view text) {
  Path path;
  std::vector<double> nums;
  char pending = 0;
  std::string token;
  const auto endToken = [&] {
    if (token.empty()) return;
    double d = 0;
    const char* b = token.data();
    const char* e = b + token.size();
    const auto [end, ec] = std::from_chars(b, e, d);
    if (ec == std::errc() && end == e) nums.push_back(d);
    token.clear();
  };
  const auto emit = [&] {
    const auto take = [&](Op op, std::size_t n) {
      if (nums.size() >= n) path.cmds.push_back({op, std::vector<double>(nums.begin(), nums.begin() + static_cast<std::ptrdiff_t>(n))});
    };
    switch (pending) {
      case 'M': take(Op::move, 2); break;
      case 'L': take(Op::line, 2); break;
      case 'Q': take(Op::quad, 4); break;
      case 'C': take(Op::cubic, 6); break;
      case 'Z':
        if (!path.cmds.empty()) path.cmds.push_back({Op::close, {}});
        break;
      default: break;
    }
    nums.clear();
  };
  for (char c : text) {
    if (c == 'M' || c == 'L' || c == 'Q' || c == 'C' || c == 'Z') {
      endToken();
      emit();
      pending = c;
    } else if (c == ' ' || c == ',') {
      endToken();
    } else if (c == '-') {
      if (!token.empty() && token.back() != 'e') {
        endToken();
        token = "-";
      } else {
        token += c;
      }
    } else {
      token += c;
    }
  }
  endToken();
  emit();
  return path;
}

namespace detail {

namespace {

VectorNet::V2 readV2(const Json& v) {
  expectObject(v, "struct V2");
  return {need(v, "x", num), need(v, "y", num)};
}

void write(TextWriter& w, const VectorNet::V2& p) {
  w.begin_object();
  w.key("x");
  number(w, p.x);
  w.key("y");
  number(w, p.y);
  w.end_object();
}

constexpr std::string_view kMirrors[] = {"None", "Angle", "AngleAndLength"};

VectorNet::Vertex readVertex(const Json& v) {
  expectObject(v, "struct Vertex");
  VectorNet::Vertex out;
  out.pos = need(v, "pos", readV2);
  if (const Json* r = present(v, "corner_radius")) out.cornerRadius = keyed("corner_radius", [&] { return num(*r); });
  opt(v, "cap", out.cap, str);
  opt(v, "join", out.join, str);
  // An unknown or mistyped mirror never fails the network.
  if (const Json* m = present(v, "mirror"); m && m->is_string()) {
    for (std::size_t i = 0; i < 3; ++i) {
      if (kMirrors[i] == m->get_ref<const std::string&>()) out.mirror = static_cast<VectorNet::Mirror>(i);
    }
  }
  return out;
}

VectorNet::Segment readSegment(const Json& v) {
  expectObject(v, "struct Segment");
  VectorNet::Segment s;
  s.a = need(v, "a", integer);
  s.b = need(v, "b", integer);
  if (const Json* t = present(v, "ta")) s.ta = keyed("ta", [&] { return readV2(*t); });
  if (const Json* t = present(v, "tb")) s.tb = keyed("tb", [&] { return readV2(*t); });
  return s;
}

VectorNet::Region readRegion(const Json& v) {
  expectObject(v, "struct Region");
  VectorNet::Region r;
  r.rule = need(v, "rule", str);
  r.loops = need(v, "loops", [](const Json& e) {
    return list(e, [](const Json& loop) { return list(loop, integer); });
  });
  return r;
}

}  // namespace

VectorNet readVectorNet(const Json& v) {
  expectObject(v, "struct VectorNet");
  VectorNet n;
  n.vertices = need(v, "vertices", [](const Json& e) { return list(e, readVertex); });
  n.segments = need(v, "segments", [](const Json& e) { return list(e, readSegment); });
  n.regions = need(v, "regions", [](const Json& e) { return list(e, readRegion); });
  return n;
}

void write(TextWriter& w, const VectorNet& n) {
  w.begin_object();
  w.key("vertices");
  writeList(w, n.vertices, [](TextWriter& o, const VectorNet::Vertex& v) {
    o.begin_object();
    o.key("pos");
    write(o, v.pos);
    o.key("corner_radius");
    number(o, v.cornerRadius);
    writeIf(o, "cap", v.cap, [&](const std::string& s) { o.string(s); });
    writeIf(o, "join", v.join, [&](const std::string& s) { o.string(s); });
    o.key("mirror");
    o.string(kMirrors[static_cast<std::size_t>(v.mirror)]);
    o.end_object();
  });
  w.key("segments");
  writeList(w, n.segments, [](TextWriter& o, const VectorNet::Segment& s) {
    o.begin_object();
    o.key("a");
    o.i64(s.a);
    o.key("b");
    o.i64(s.b);
    o.key("ta");
    write(o, s.ta);
    o.key("tb");
    write(o, s.tb);
    o.end_object();
  });
  w.key("regions");
  writeList(w, n.regions, [](TextWriter& o, const VectorNet::Region& r) {
    o.begin_object();
    o.key("rule");
    o.string(r.rule);
    o.key("loops");
    writeList(o, r.loops, [](TextWriter& l, const std::vector<std::int64_t>& loop) {
      writeList(l, loop, [](TextWriter& i, std::int64_t k) { i.i64(k); });
    });
    o.end_object();
  });
  w.end_object();
}

}  // namespace detail

std::string vectorSvgRequest(const VectorNet& net) {
  Result<std::string> text = detail::writeText([&](detail::TextWriter& w) {
    w.begin_object();
    w.key("vector");
    detail::write(w, net);
    w.end_object();
  });
  return text ? std::move(*text) : std::string();
}

std::optional<VectorPaths> vectorPathsFromAnswer(std::string_view answer) {
  const quadrel_doc::Result<detail::Json> parsed = detail::json_io::parse(answer);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const detail::Json& a = *parsed;
  auto all = a.find("all");
  if (all == a.end() || !all->is_string()) return std::nullopt;
  const std::string& allText = all->get_ref<const std::string&>();
  auto fill = a.find("fill");
  const std::string& fillText =
      fill != a.end() && fill->is_string() && !fill->get_ref<const std::string&>().empty()
          ? fill->get_ref<const std::string&>()
          : allText;
  auto evenOdd = a.find("evenOdd");
  return VectorPaths{Path::fromSvg(fillText), Path::fromSvg(allText),
                     evenOdd != a.end() && evenOdd->is_boolean() && evenOdd->get<bool>()};
}

Result<VectorNet> readVectorNet(std::string_view text) {
  return detail::readText(text, detail::readVectorNet);
}
Result<std::string> vectorNetJson(const VectorNet& n) {
  return detail::writeText([&](detail::TextWriter& w) { detail::write(w, n); });
}

}  // namespace tessary_core
