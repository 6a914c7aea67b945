#include "shader.hpp"

namespace zefra_engine::shader {

namespace {

constexpr const char* kHeader = R"(#version 430 core
layout(std140, binding = 0) uniform View {
  vec2 size;
  vec2 pad0;
  vec4 grid;
  vec4 gridColor;
  vec4 pix;
} view;
)";

// What the instance vertex stage hands to the fragment stages.
constexpr const char* kVaryings = R"(
  vec2 uv;
  flat uint layer;
  flat uint tier;
  float opacity;
  flat vec2 clampLo;
  flat vec2 clampHi;
  vec2 local;
  flat vec2 hsize;
  flat vec4 fill;
  flat vec4 stroke;
  flat vec4 shapeArgs;
  flat vec4 clip;
  flat uint paint;
  flat vec4 radii;
  flat uvec2 pathHdr;
  flat vec4 clipR;
)";

// The instance record is read from a storage buffer: 31 words per instance.
constexpr const char* kInstanceBuffer = R"(
layout(std430, binding = 2) readonly buffer Insts { uint iw[]; };
uniform uint u_first;

)";

constexpr const char* kInstanceVertex = R"(
const vec2 kCorners[6] = vec2[6](vec2(0, 0), vec2(1, 0), vec2(0, 1), vec2(1, 0), vec2(1, 1),
                                 vec2(0, 1));

float fw(uint base, uint i) { return uintBitsToFloat(iw[base + i]); }
vec2 f2(uint base, uint i) { return vec2(fw(base, i), fw(base, i + 1u)); }
vec4 f4(uint base, uint i) { return vec4(f2(base, i), f2(base, i + 2u)); }

void main() {
  uint base = (u_first + uint(gl_InstanceID)) * 31u;
  vec2 center = f2(base, 0u), hs = f2(base, 2u), rot = f2(base, 4u);
  vec2 uv0 = f2(base, 6u), uv1 = f2(base, 8u);
  uint layer = iw[base + 10u], tier = iw[base + 11u], shape = iw[base + 16u];
  float grow = 0.0;
  bool turnedPic = false;
  if ((tier >= 248u && tier <= 250u) || tier == 254u) grow = max(uintBitsToFloat(layer), 0.0);
  if ((tier < 8u || tier == 255u) && abs(rot.x) > 0.0001 && abs(rot.y) > 0.0001) {
    grow = 1.0;
    turnedPic = true;
  }
  vec2 t = kCorners[gl_VertexID % 6];
  vec2 l = (2.0 * t - 1.0) * (hs + grow);
  vec2 p = center + vec2(l.x * rot.x - l.y * rot.y, l.x * rot.y + l.y * rot.x);
  gl_Position = vec4(p.x / view.size.x * 2.0 - 1.0, 1.0 - p.y / view.size.y * 2.0, 0.0, 1.0);
  o.uv = mix(uv0, uv1, l / max(hs, vec2(0.000001)) * 0.5 + 0.5);
  o.layer = layer;
  o.tier = tier;
  o.opacity = fw(base, 12u);
  o.clampLo = min(uv0, uv1);
  o.clampHi = max(uv0, uv1);
  o.local = l;
  o.hsize = hs;
  o.fill = unpackUnorm4x8(iw[base + 13u]);
  o.stroke = unpackUnorm4x8(iw[base + 14u]);
  o.shapeArgs = vec4(fw(base, 15u), fw(base, 17u), float(shape & 255u),
                     float((shape >> 8u) + (turnedPic ? 64u : 0u)));
  o.clip = f4(base, 18u);
  o.paint = iw[base + 22u];
  o.radii = f4(base, 23u);
  o.pathHdr = uvec2(iw[base + 13u], iw[base + 14u]);
  o.clipR = f4(base, 27u);
}
)";

constexpr const char* kFragmentCommon = R"(

layout(location = 0) out vec4 outColor;

layout(binding = 2) uniform sampler2DArray t32;
layout(binding = 3) uniform sampler2DArray t64;
layout(binding = 4) uniform sampler2DArray t256;
layout(binding = 5) uniform sampler2DArray t1024;
layout(binding = 6) uniform sampler2DArray t2048;
layout(binding = 7) uniform sampler2DArray tvideoY;
layout(binding = 8) uniform sampler2DArray tsprite;
layout(binding = 9) uniform sampler2DArray tvideoHiY;
layout(binding = 10) uniform sampler2DArray tvideoUV;
layout(binding = 11) uniform sampler2DArray tvideoHiUV;
layout(binding = 12) uniform sampler2D tglyphs;
layout(binding = 13) uniform sampler2D tglyphColor;
layout(binding = 17) uniform sampler2D backdrop;
layout(binding = 18) uniform sampler2D maskTex;
layout(binding = 19) uniform sampler2D liveMask;
layout(binding = 20) uniform sampler2D livePicture;
layout(binding = 21) uniform sampler2D layerTex;
layout(std430, binding = 0) readonly buffer Paints { vec4 paints[]; };

const vec4 kPlaceholder = vec4(0.86, 0.86, 0.86, 1.0);

vec2 pixelPos() { return vec2(gl_FragCoord.x, view.size.y - gl_FragCoord.y); }
ivec2 texelPos() { return ivec2(gl_FragCoord.xy); }

// Clip factor: 0 outside the clip rectangle, rounded-corner coverage inside.
float clipFactor() {
  if (!(v.clip.z > v.clip.x)) return 1.0;
  vec2 p = pixelPos();
  if (p.x < v.clip.x || p.y < v.clip.y || p.x > v.clip.z || p.y > v.clip.w) return 0.0;
  if (max(max(v.clipR.x, v.clipR.y), max(v.clipR.z, v.clipR.w)) <= 0.0) return 1.0;
  vec2 c = (v.clip.xy + v.clip.zw) * 0.5, b = (v.clip.zw - v.clip.xy) * 0.5;
  vec2 q = p - c;
  float r = q.y < 0.0 ? (q.x > 0.0 ? v.clipR.y : v.clipR.x) : (q.x > 0.0 ? v.clipR.z : v.clipR.w);
  r = min(r, min(b.x, b.y));
  vec2 k = abs(q) - b + r;
  float d = length(max(k, 0.0)) + min(max(k.x, k.y), 0.0) - r;
  return clamp(0.5 - d, 0.0, 1.0);
}

vec2 mipClamp(vec2 uv, vec2 dx, vec2 dy, vec2 lo, vec2 hi) {
  float footprint = max(length(dx), length(dy)) * 2048.0;
  // A footprint a rounding error above one texel still reads level 0.
  float level = ceil(max(0.0, log2(max(footprint, 1e-9)) - 0.001));
  float extra = (0.5 * exp2(level) - 0.5) / 2048.0;
  vec2 a = lo + extra, b = hi - extra;
  vec2 mid = (lo + hi) * 0.5;
  return vec2(a.x <= b.x ? clamp(uv.x, a.x, b.x) : mid.x, a.y <= b.y ? clamp(uv.y, a.y, b.y) : mid.y);
}

vec4 samplePool(uint tier, vec2 uv, vec2 dx, vec2 dy) {
  vec3 c = vec3(uv, float(v.layer));
  if (tier == 0u) return textureGrad(t32, c, dx, dy);
  if (tier == 1u) return textureGrad(t64, c, dx, dy);
  if (tier == 2u) return textureGrad(t256, c, dx, dy);
  if (tier == 3u) return textureGrad(t1024, c, dx, dy);
  if (tier == 4u) return textureGrad(t2048, c, dx, dy);
  if (tier == 6u) return textureGrad(tsprite, c, dx, dy);
  if (tier == 5u || tier == 7u) {
    float y = tier == 5u ? textureGrad(tvideoY, c, dx, dy).r : textureGrad(tvideoHiY, c, dx, dy).r;
    vec2 uvc = tier == 5u ? textureGrad(tvideoUV, c, dx, dy).rg : textureGrad(tvideoHiUV, c, dx, dy).rg;
    float Y = (y - 16.0 / 255.0) * 255.0 / 219.0;
    float U = (uvc.x - 128.0 / 255.0) * 255.0 / 224.0;
    float V = (uvc.y - 128.0 / 255.0) * 255.0 / 224.0;
    vec3 rgb = vec3(Y + 1.5748 * V, Y - 0.1873 * U - 0.4681 * V, Y + 1.8556 * U);
    return vec4(clamp(rgb, 0.0, 1.0), 1.0);
  }
  return kPlaceholder;
}

)";

constexpr const char* kShapes = R"(
float sdRoundBox(vec2 p, vec2 b, float r) {
  vec2 q = abs(p) - b + r;
  return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}
float sdRoundBox4(vec2 p, vec2 b, vec4 radii) {
  float r = p.y < 0.0 ? (p.x > 0.0 ? radii.y : radii.x) : (p.x > 0.0 ? radii.z : radii.w);
  return sdRoundBox(p, b, min(r, min(b.x, b.y)));
}
float sdEllipse(vec2 p, vec2 ab) {
  float k0 = length(p / ab), k1 = length(p / (ab * ab));
  return k0 * (k0 - 1.0) / max(k1, 0.000001);
}
float sdRhombus(vec2 p, vec2 b) { return dot(abs(p) - vec2(b.x, 0.0), normalize(vec2(b.y, b.x))); }
float sdKind(uint kind, vec2 p, vec2 half_, vec4 radii) {
  if (kind == 2u) return sdEllipse(p, max(half_, vec2(0.5)));
  if (kind == 3u) return sdRhombus(p, max(half_, vec2(0.5)));
  return sdRoundBox4(p, max(half_, vec2(0.0)), radii);
}
float erf_(float x) {
  float s = sign(x), a = abs(x);
  float t = 1.0 / (1.0 + 0.3275911 * a);
  float y = 1.0 - (((((1.061405429 * t - 1.453152027) * t) + 1.421413741) * t - 0.284496736) * t +
                   0.254829592) * t * exp(-a * a);
  return s * y;
}
float cover(float d, float sigma) {
  if (sigma < 0.05) return 1.0 - smoothstep(-0.75, 0.75, d);
  return 0.5 - 0.5 * erf_(d / (sigma * 1.41421356));
}

vec4 stopsAt(uint first, uint count, float t) {
  if (count == 0u) return vec4(0.0);
  vec4 prevC = paints[first + 1u];
  float prevP = paints[first].x;
  if (count == 1u || t <= prevP) return prevC;
  for (uint i = 1u; i < count; ++i) {
    float p = paints[first + 2u * i].x;
    vec4 c = paints[first + 2u * i + 1u];
    if (t <= p) return mix(prevC, c, (t - prevP) / max(p - prevP, 0.000001));
    prevP = p;
    prevC = c;
  }
  return prevC;
}

// Premultiplied colour of the paint at record `at` of the block starting at `start`.
vec4 paintAt(uint start, uint at, vec2 uv) {
  vec4 head = paints[at];
  uint kind = uint(head.x);
  vec4 c;
  if (kind == 0u) {
    c = paints[at + 3u];
  } else if (kind >= 1u && kind <= 4u) {
    vec4 h = paints[at + 1u];
    vec2 p0 = h.xy, p1 = h.zw, p2 = paints[at + 2u].xy;
    float t;
    if (kind == 1u) {
      vec2 d = p1 - p0;
      t = dot(uv - p0, d) / max(dot(d, d), 0.000000001);
    } else {
      vec2 u = p1 - p0, w = p2 - p0, d = uv - p0;
      float det = u.x * w.y - u.y * w.x;
      vec2 ab = abs(det) <= 0.000000001 ? vec2(0.0)
                                        : vec2(d.x * w.y - d.y * w.x, u.x * d.y - u.y * d.x) / det;
      if (kind == 2u) t = length(ab);
      else if (kind == 3u) t = fract(atan(ab.y, ab.x) / 6.28318530718 + 1.0);
      else t = abs(ab.x) + abs(ab.y);
    }
    c = stopsAt(start + uint(head.z), uint(head.w), clamp(t, 0.0, 1.0));
  } else {
    return vec4(0.0);
  }
  c.a *= head.y;
  return vec4(c.rgb * c.a, c.a);
}

float lum(vec3 c) { return dot(c, vec3(0.3, 0.59, 0.11)); }
vec3 clipColor(vec3 c) {
  float l = lum(c), n = min(min(c.r, c.g), c.b), x = max(max(c.r, c.g), c.b);
  if (n < 0.0) c = l + (c - l) * l / max(l - n, 0.000001);
  if (x > 1.0) c = l + (c - l) * (1.0 - l) / max(x - l, 0.000001);
  return c;
}
vec3 setLum(vec3 c, float l) { return clipColor(c + (l - lum(c))); }
float sat(vec3 c) { return max(max(c.r, c.g), c.b) - min(min(c.r, c.g), c.b); }
vec3 setSat(vec3 c, float s) {
  float mx = max(max(c.r, c.g), c.b), mn = min(min(c.r, c.g), c.b);
  if (mx <= mn) return vec3(0.0);
  return (c - mn) * s / max(mx - mn, 0.000001);
}
float blendCh(float cb, float cs, uint mode) {
  if (mode == 2u) return min(cb, cs);
  if (mode == 3u) return cb * cs;
  if (mode == 4u) return cs <= 0.0 ? 0.0 : 1.0 - min(1.0, (1.0 - cb) / max(cs, 0.00001));
  if (mode == 5u) return max(cb + cs - 1.0, 0.0);
  if (mode == 6u) return max(cb, cs);
  if (mode == 7u) return cb + cs - cb * cs;
  if (mode == 8u) return cs >= 1.0 ? 1.0 : min(1.0, cb / max(1.0 - cs, 0.00001));
  if (mode == 9u) return min(cb + cs, 1.0);
  if (mode == 10u) return cb <= 0.5 ? 2.0 * cb * cs : 1.0 - 2.0 * (1.0 - cb) * (1.0 - cs);
  if (mode == 11u)
    return cs <= 0.5 ? cb - (1.0 - 2.0 * cs) * cb * (1.0 - cb) : cb + (2.0 * cs - 1.0) * (sqrt(cb) - cb);
  if (mode == 12u) return cs <= 0.5 ? 2.0 * cb * cs : 1.0 - 2.0 * (1.0 - cb) * (1.0 - cs);
  if (mode == 13u) return abs(cb - cs);
  if (mode == 14u) return cb + cs - 2.0 * cb * cs;
  return cs;
}
vec4 blendOver(vec4 dst, vec4 src, uint mode) {
  if (mode <= 1u || mode >= 19u || src.a <= 0.0 || dst.a <= 0.0) return src + dst * (1.0 - src.a);
  vec3 cb = clamp(dst.rgb / dst.a, 0.0, 1.0), cs = clamp(src.rgb / src.a, 0.0, 1.0);
  vec3 B;
  if (mode == 15u) B = setLum(setSat(cs, sat(cb)), lum(cb));
  else if (mode == 16u) B = setLum(setSat(cb, sat(cs)), lum(cb));
  else if (mode == 17u) B = setLum(cs, lum(cb));
  else if (mode == 18u) B = setLum(cb, lum(cs));
  else B = vec3(blendCh(cb.r, cs.r, mode), blendCh(cb.g, cs.g, mode), blendCh(cb.b, cs.b, mode));
  vec3 rgb = (1.0 - src.a) * dst.rgb + (1.0 - dst.a) * src.rgb + src.a * dst.a * B;
  return vec4(rgb, src.a + dst.a * (1.0 - src.a));
}

vec4 backdropped(uint b, vec4 c, float cov) {
  uint flags = uint(max(paints[b + 2u].w, 0.0));
  uint mode = (flags >> 1u) & 31u;
  bool blur = (flags & 64u) != 0u;
  if (!blur && mode <= 1u) return c;
  vec4 bd = texelFetch(backdrop, texelPos(), 0);
  if (blur) return blendOver(bd * cov, c, mode);
  return blendOver(bd, c, mode) - bd * (1.0 - c.a);
}

// Record of the first fill of block b (after the optional per-side weights).
uint fillBase(uint b) {
  uint flags = uint(max(paints[b + 2u].w, 0.0));
  return b + 3u + ((flags & 1u) != 0u ? 1u : 0u);
}

float dashCut(vec2 local, vec2 half_, uint kind, float dash, float gap) {
  if (dash <= 0.0) return 1.0;
  float along;
  if (kind == 2u || kind == 3u) {
    along = atan(local.y, local.x) * (half_.x + half_.y) * 0.5;
  } else {
    vec2 ex = abs(local) - half_;
    along = ex.x > ex.y ? local.y : local.x;
  }
  float period = dash + max(gap, 0.0);
  return fract(along / period) * period > dash ? 0.0 : 1.0;
}

vec4 paintedShape() {
  uint b = v.paint - 1u;
  vec4 head = paints[b];
  uint nf = uint(head.x), ns = uint(head.y), ne = uint(head.z);
  uint kind = uint(v.shapeArgs.z);
  vec2 half_ = max(v.hsize, vec2(0.5));
  vec4 radii = v.radii;
  float d = sdKind(kind, v.local, half_, radii);
  uint fb = fillBase(b);
  uint fx = fb + 4u * (nf + ns);
  float lsigma = 0.0;
  for (uint j = 0u; j < ne; ++j) {
    vec4 e = paints[fx + 3u * j], m = paints[fx + 3u * j + 1u];
    if (uint(e.x) == 3u && m.y > 0.5) lsigma = max(lsigma, e.w * 0.5);
  }
  float inside = cover(d, lsigma);
  vec2 uv = v.local / (2.0 * half_) + 0.5;
  // Only the fills above the topmost image fill are painted here.
  uint from = 0u;
  for (uint i = 0u; i < nf; ++i)
    if (uint(paints[fb + 4u * i].x) == 5u) from = i + 1u;
  vec4 c = vec4(0.0);
  for (uint i = from; i < nf; ++i)
    c = blendOver(c, paintAt(b, fb + 4u * i, uv), uint(paints[fb + 4u * i + 2u].z));
  c *= inside;
  for (uint j = 0u; j < ne; ++j) {
    vec4 e = paints[fx + 3u * j], m = paints[fx + 3u * j + 1u], col = paints[fx + 3u * j + 2u];
    if (uint(e.x) != 2u || !(m.y > 0.5)) continue;
    float ds = sdKind(kind, v.local - e.yz, max(half_ - m.x, vec2(0.5)), max(radii - m.x, vec4(0.0)));
    float a = (1.0 - cover(ds, e.w * 0.5)) * inside * col.a;
    c = vec4(col.rgb * a, a) + c * (1.0 - a);
  }
  vec4 sw = paints[b + 2u];
  float w = sw.x;
  if (ns > 0u && w > 0.0) {
    float align = head.w;
    vec2 e = align > 1.5 ? vec2(0.0, w) : align > 0.5 ? vec2(-w * 0.5, w * 0.5) : vec2(-w, 0.0);
    float dOut, dIn;
    uint flags = uint(max(sw.w, 0.0));
    if (kind == 2u || kind == 3u) {
      dOut = d - e.y;
      dIn = d - e.x;
    } else if ((flags & 1u) != 0u) {
      vec4 side = paints[b + 3u];  // top, right, bottom, left
      vec4 g = align > 1.5 ? side : align > 0.5 ? side * 0.5 : vec4(0.0);
      vec4 k = align > 1.5 ? vec4(0.0) : align > 0.5 ? side * 0.5 : side;
      vec2 oh = half_ + vec2((g.w + g.y) * 0.5, (g.x + g.z) * 0.5);
      vec2 oc = vec2((g.y - g.w) * 0.5, (g.z - g.x) * 0.5);
      vec2 ih = max(half_ - vec2((k.w + k.y) * 0.5, (k.x + k.z) * 0.5), vec2(0.0));
      vec2 ic = vec2((k.w - k.y) * 0.5, (k.x - k.z) * 0.5);
      float gm = (g.x + g.y + g.z + g.w) * 0.25, km = (k.x + k.y + k.z + k.w) * 0.25;
      vec4 ro = mix(vec4(0.0), radii + gm, greaterThan(radii, vec4(0.0)));
      vec4 ri = mix(vec4(0.0), max(radii - km, vec4(0.0)), greaterThan(radii, vec4(0.0)));
      dOut = sdRoundBox4(v.local - oc, oh, ro);
      dIn = sdRoundBox4(v.local - ic, ih, ri);
    } else {
      vec4 ro = mix(vec4(0.0), max(radii + e.y, vec4(0.0)), greaterThan(radii, vec4(0.0)));
      vec4 ri = mix(vec4(0.0), max(radii + e.x, vec4(0.0)), greaterThan(radii, vec4(0.0)));
      dOut = sdRoundBox4(v.local, half_ + e.y, ro);
      dIn = sdRoundBox4(v.local, max(half_ + e.x, vec2(0.0)), ri);
    }
    float sa = clamp(cover(dOut, lsigma) - cover(dIn, lsigma), 0.0, 1.0);
    sa *= dashCut(v.local, half_, kind, sw.y, sw.z);
    vec4 sc = vec4(0.0);
    uint sb = fb + 4u * nf;
    for (uint i = 0u; i < ns; ++i)
      sc = blendOver(sc, paintAt(b, sb + 4u * i, uv), uint(paints[sb + 4u * i + 2u].z));
    vec4 st = sc * sa;
    c = st + c * (1.0 - st.a);
  }
  return backdropped(b, c, inside);
}

vec4 shapeColor() {
  uint kind = uint(v.shapeArgs.z);
  vec2 h = v.hsize;
  float d;
  if (kind == 2u) d = sdEllipse(v.local, max(h, vec2(0.5)));
  else if (kind == 3u) d = sdRhombus(v.local, max(h, vec2(0.5)));
  else d = sdRoundBox(v.local, h, min(v.shapeArgs.y, min(h.x, h.y)));
  float inside = 1.0 - smoothstep(-0.75, 0.75, d);
  vec4 fillC = vec4(v.fill.rgb * v.fill.a, v.fill.a) * inside;
  float sw = v.shapeArgs.x;
  if (sw > 0.0 && v.stroke.a > 0.0) {
    float s = smoothstep(-sw - 0.75, -sw + 0.75, d) * inside;
    uint style = uint(v.shapeArgs.w);
    if (style == 1u) s *= dashCut(v.local, h, kind, 5.0 * sw, 4.0 * sw);
    else if (style == 2u) s *= dashCut(v.local, h, kind, 0.9 * sw, 1.6 * sw);
    vec4 sc = vec4(v.stroke.rgb * v.stroke.a, v.stroke.a) * s;
    return sc + fillC * (1.0 - sc.a);
  }
  return fillC;
}

vec4 shadowColor() {
  uint kind = uint(v.shapeArgs.z);
  float d = sdKind(kind, v.local, v.hsize, v.radii);
  float a = cover(d, v.shapeArgs.x);
  if (v.shapeArgs.y > 0.0) a = clamp(a - cover(d + v.shapeArgs.y, v.shapeArgs.x), 0.0, 1.0);
  a *= v.fill.a;
  return vec4(v.fill.rgb * a, a);
}
)";

constexpr const char* kShade = R"(
vec4 pictureColor(vec2 uv, vec2 dx, vec2 dy, vec2 ldx, vec2 ldy) {
  uint maskKind = uint(v.shapeArgs.z);
  uint style = uint(v.shapeArgs.w);
  bool turned = (style & 64u) != 0u;
  uint mode = style & 15u, turns = (style >> 4u) & 3u;
  float cropTurn = maskKind == 0u ? v.shapeArgs.x : 0.0;
  vec2 lo = v.clampLo, hi = v.clampHi;
  if (maskKind == 0u && cropTurn == 0.0) {
    vec2 mid = (lo + hi) * 0.5;
    vec2 span = max(hi - lo, vec2(1e-9));
    vec2 k = (span + 1.0 / 2048.0) / span;
    uv = mid + (uv - mid) * k;
    dx *= k;
    dy *= k;
  } else if (cropTurn != 0.0) {
    vec2 mid = (lo + hi) * 0.5;
    float c = cos(cropTurn), s = sin(cropTurn);
    mat2 m = mat2(c, -s, s, c);  // (u, v) -> (u c + v s, -u s + v c)
    uv = mid + m * (uv - mid);
    dx = m * dx;
    dy = m * dy;
    lo = v.radii.xy;
    hi = v.radii.zw;
    if (any(lessThan(uv, lo)) || any(greaterThan(uv, hi))) return vec4(0.0);
  }
  vec2 span = hi - lo;
  if (maskKind >= 1u && maskKind <= 3u && mode == 3u) {
    vec2 tile = max(unpackHalf2x16(v.pathHdr.x), vec2(1.0));
    uv = lo + fract((v.local + v.shapeArgs.xy) / tile) * span;
    dx = ldx / tile * span;
    dy = ldy / tile * span;
  }
  if (maskKind != 0u && turns != 0u) {
    vec2 n = (uv - lo) / max(span, vec2(1e-9));
    vec2 ndx = dx / max(span, vec2(1e-9)), ndy = dy / max(span, vec2(1e-9));
    if (turns == 1u) { n = vec2(n.y, 1.0 - n.x); ndx = vec2(ndx.y, -ndx.x); ndy = vec2(ndy.y, -ndy.x); }
    else if (turns == 2u) { n = 1.0 - n; ndx = -ndx; ndy = -ndy; }
    else { n = vec2(1.0 - n.y, n.x); ndx = vec2(-ndx.y, ndx.x); ndy = vec2(-ndy.y, ndy.x); }
    uv = lo + n * span;
    dx = ndx * span;
    dy = ndy * span;
  }
  uv = mipClamp(uv, dx, dy, lo, hi);
  vec4 c = v.tier == 255u ? kPlaceholder : samplePool(v.tier, uv, dx, dy);
  if (maskKind >= 1u && maskKind <= 3u) {
    c *= cover(sdKind(maskKind, v.local, v.shapeArgs.xy, v.radii), 0.0);
  } else if (maskKind == 4u) {
    c = vec4(0.0);  // path-cut image fills come with the path tiles
  } else if (turned) {
    vec2 e = v.hsize - abs(v.local);
    vec2 k = clamp(e + 0.5, 0.0, 1.0);
    c *= k.x * k.y;
  }
  return c;
}

vec4 shade() {
  vec2 dx = dFdx(v.uv), dy = dFdy(v.uv);
  vec2 ldx = dFdx(v.local), ldy = dFdy(v.local);
  float k = clipFactor();
  if (k <= 0.0) return vec4(0.0);
  vec4 c;
  uint tier = v.tier;
  if (tier == 245u) c = texelFetch(layerTex, texelPos(), 0);
  else if (tier == 246u) {
    vec4 p = textureLod(livePicture, v.uv, 0.0);
    c = vec4(p.rgb * p.a, p.a);
  } else if (tier == 247u) c = vec4(textureLod(liveMask, v.uv, 0.0).r);
  else if (tier == 248u || tier == 249u) c = vec4(0.0);  // vector paths come with the path tiles
  else if (tier == 250u) c = v.paint > 0u ? paintedShape() : shapeColor();
  else if (tier == 251u) c = vec4(v.fill.rgb * v.fill.a, v.fill.a) * textureGrad(tglyphs, v.uv, dx, dy).r;
  else if (tier == 252u) c = textureGrad(tglyphColor, v.uv, dx, dy);
  else if (tier == 253u) c = vec4(v.fill.rgb * v.fill.a, v.fill.a);
  else if (tier == 254u) c = shadowColor();
  else c = pictureColor(v.uv, dx, dy, ldx, ldy);
  return c * v.opacity * k;
}
)";

constexpr const char* kMainShade = R"(
void main() { outColor = shade(); }
)";
constexpr const char* kMainMasked = R"(
void main() { outColor = shade() * texelFetch(maskTex, texelPos(), 0).a; }
)";
constexpr const char* kMainMaskedLum = R"(
void main() {
  vec4 m = texelFetch(maskTex, texelPos(), 0);
  outColor = shade() * clamp(dot(m.rgb, vec3(0.2126, 0.7152, 0.0722)), 0.0, 1.0);
}
)";

// The plain-picture stage: clip, texel stretch, mip-safe clamp and a pool sample.
constexpr const char* kPicture = R"(
void main() {
  vec2 dx = dFdx(v.uv), dy = dFdy(v.uv);
  float k = clipFactor();
  vec2 lo = v.clampLo, hi = v.clampHi;
  vec2 mid = (lo + hi) * 0.5;
  vec2 span = max(hi - lo, vec2(1e-9));
  vec2 s = (span + 1.0 / 2048.0) / span;
  vec2 uv = mid + (v.uv - mid) * s;
  dx *= s;
  dy *= s;
  uv = mipClamp(uv, dx, dy, lo, hi);
  vec3 c = vec3(uv, float(v.layer));
  vec4 col;
  if (v.tier == 0u) col = textureGrad(t32, c, dx, dy);
  else if (v.tier == 1u) col = textureGrad(t64, c, dx, dy);
  else if (v.tier == 2u) col = textureGrad(t256, c, dx, dy);
  else if (v.tier == 3u) col = textureGrad(t1024, c, dx, dy);
  else if (v.tier == 4u) col = textureGrad(t2048, c, dx, dy);
  else col = kPlaceholder;
  outColor = col * v.opacity * k;
}
)";

constexpr const char* kOutlineVertex = R"(
layout(std430, binding = 3) readonly buffer Outlines { float ow[]; };
uniform uint u_first;
out OVsOut {
  vec2 local;
  flat vec2 hsize;
  flat vec4 color;
  flat vec4 fill;
  flat float stroke;
  flat float radius;
  flat float dash;
  flat uint flags;
} o;
const vec2 kCorners[6] = vec2[6](vec2(0, 0), vec2(1, 0), vec2(0, 1), vec2(1, 0), vec2(1, 1),
                                 vec2(0, 1));
void main() {
  uint b = (u_first + uint(gl_InstanceID)) * 18u;
  vec2 center = vec2(ow[b], ow[b + 1u]), hs = vec2(ow[b + 2u], ow[b + 3u]);
  vec2 rot = vec2(ow[b + 4u], ow[b + 5u]);
  float stroke = ow[b + 14u];
  vec2 t = kCorners[gl_VertexID % 6];
  vec2 l = (2.0 * t - 1.0) * (hs + stroke + 1.0);
  vec2 p = center + vec2(l.x * rot.x - l.y * rot.y, l.x * rot.y + l.y * rot.x);
  gl_Position = vec4(p.x / view.size.x * 2.0 - 1.0, 1.0 - p.y / view.size.y * 2.0, 0.0, 1.0);
  o.local = l;
  o.hsize = hs;
  o.color = vec4(ow[b + 6u], ow[b + 7u], ow[b + 8u], ow[b + 9u]);
  o.fill = vec4(ow[b + 10u], ow[b + 11u], ow[b + 12u], ow[b + 13u]);
  o.stroke = stroke;
  o.radius = ow[b + 15u];
  o.dash = ow[b + 16u];
  o.flags = floatBitsToUint(ow[b + 17u]);
}
)";

constexpr const char* kOutlineFragment = R"(
in OVsOut {
  vec2 local;
  flat vec2 hsize;
  flat vec4 color;
  flat vec4 fill;
  flat float stroke;
  flat float radius;
  flat float dash;
  flat uint flags;
} v;
layout(location = 0) out vec4 outColor;
bool inGap(bool ants) {
  if (v.dash <= 0.0) return false;
  vec2 ex = abs(v.local) - v.hsize;
  float along = ex.x > ex.y ? v.local.y : v.local.x;
  if (ants) along = v.local.x + v.radius;
  return fract((along + 100000.0) / (2.0 * v.dash)) >= 0.5;
}
void main() {
  if (v.dash < 0.0) {
    if (abs(v.local.x) > v.hsize.x) discard;
    float a = clamp(v.radius + 0.5 - abs(v.local.y), 0.0, 1.0);
    if (a <= 0.0) discard;
    outColor = v.color * a;
    return;
  }
  float r = min(v.radius, min(v.hsize.x, v.hsize.y));
  vec2 q = abs(v.local) - v.hsize + r;
  float outside = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
  if ((v.flags & 1u) != 0u) {
    float cov = (v.flags & 2u) != 0u ? (outside <= 0.0 ? 1.0 : 0.0) : clamp(0.5 - outside, 0.0, 1.0);
    if ((v.flags & 4u) != 0u) {
      if (outside <= 0.0) discard;
      float f = clamp(1.0 - outside / max(v.stroke, 0.001), 0.0, 1.0);
      vec4 c = v.fill * f * f;
      if (c.a <= 0.0) discard;
      outColor = c;
      return;
    }
    float line = 0.0;
    if (v.stroke > 0.0) {
      line = clamp(v.stroke * 0.5 + 0.5 - abs(outside), 0.0, 1.0);
      if (inGap((v.flags & 8u) != 0u)) line = 0.0;
    }
    vec4 c = v.color * line + v.fill * cov * (1.0 - line);
    if (c.a <= 0.0) discard;
    outColor = c;
    return;
  }
  if (outside > v.stroke) discard;
  if (outside >= -v.stroke * 0.5) {
    if (inGap(false)) discard;
    outColor = v.color;
    return;
  }
  if (v.fill.a > 0.0) outColor = v.fill;
  else discard;
}
)";

constexpr const char* kTriangleVertex = R"(
void main() {
  int i = gl_VertexID;
  vec2 p = vec2((i * 2) & 2, i & 2);
  gl_Position = vec4(2.0 * p - 1.0, 0.0, 1.0);
}
)";

constexpr const char* kGridFragment = R"(
layout(location = 0) out vec4 outColor;
void main() {
  vec2 pos = vec2(gl_FragCoord.x, view.size.y - gl_FragCoord.y);
  vec2 q = pos - view.grid.xy;
  float s = view.grid.z;
  vec2 d = q - s * round(q / s);
  float a = clamp(view.grid.w + 0.5 - length(d), 0.0, 1.0) * view.gridColor.a;
  outColor = vec4(view.gridColor.rgb * a, a);
}
)";

constexpr const char* kPixelGridFragment = R"(
layout(location = 0) out vec4 outColor;
void main() {
  vec2 pos = vec2(gl_FragCoord.x, view.size.y - gl_FragCoord.y);
  float s = view.pix.z;
  vec2 q = pos - view.pix.xy;
  vec2 d = abs(q - s * round(q / s));
  float a = max(clamp(1.0 - d.x, 0.0, 1.0), clamp(1.0 - d.y, 0.0, 1.0));
  vec4 c = unpackUnorm4x8(floatBitsToUint(view.pix.w));
  outColor = vec4(c.rgb, 1.0) * c.a * a;
}
)";

constexpr const char* kBlurFragment = R"(
layout(binding = 0) uniform sampler2D src;
layout(std430, binding = 4) readonly buffer Prm { vec4 prm[]; };
uniform uint u_entry;
layout(location = 0) out vec4 outColor;
void main() {
  vec4 e = prm[u_entry];
  float sigma = max(e.z, 0.001);
  float reach = ceil(3.0 * sigma);
  float stepPx = max(1.0, sigma / 6.0);
  int n = int(ceil(reach / stepPx));
  vec2 size = vec2(textureSize(src, 0));
  vec4 sum = vec4(0.0);
  float wsum = 0.0;
  for (int j = -n; j <= n; ++j) {
    float x = float(j) * stepPx;
    float w = exp(-x * x / (2.0 * sigma * sigma));
    sum += w * textureLod(src, (gl_FragCoord.xy + e.xy * x) / size, 0.0);
    wsum += w;
  }
  outColor = sum / wsum;
}
)";

}  // namespace

Source source(Entry entry) {
  const std::string head = kHeader;
  const std::string vertex =
      head + kInstanceBuffer + "out VsOut {" + kVaryings + "} o;\n" + kInstanceVertex;
  const std::string fragment = head + "in VsOut {" + kVaryings + "} v;\n" + kFragmentCommon;
  switch (entry) {
    case Entry::kShade:
      return {vertex, fragment + kShapes + kShade + kMainShade};
    case Entry::kMasked:
      return {vertex, fragment + kShapes + kShade + kMainMasked};
    case Entry::kMaskedLum:
      return {vertex, fragment + kShapes + kShade + kMainMaskedLum};
    case Entry::kPicture:
      return {vertex, fragment + kPicture};
    case Entry::kOutline:
      return {head + kOutlineVertex, head + kOutlineFragment};
    case Entry::kGrid:
      return {head + kTriangleVertex, head + kGridFragment};
    case Entry::kPixelGrid:
      return {head + kTriangleVertex, head + kPixelGridFragment};
    case Entry::kBlur:
      return {head + kTriangleVertex, head + kBlurFragment};
  }
  return {};
}

}  // namespace zefra_engine::shader
