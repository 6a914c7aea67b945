// Picture decoding for the renderer's texture tiers: JPEG (scaled in the DCT, so a large photo is
// never decoded whole for a small tier), PNG, WebP and GIF, each refused above a pixel-count limit
// before any pixel is allocated, then scaled down with area averaging to the tier's size. The
// feeder's decode jobs use it; pixels come out as BGRA with premultiplied alpha, as the renderer
// takes them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tessary::engine {

// Longer sides of the picture tiers 0 to 4.
inline constexpr uint32_t kTierPixels[5] = {32, 64, 256, 1024, 2048};
// Pictures whose header declares more pixels than this are not decoded.
inline constexpr uint64_t kMaxDecodePixels = 200'000'000;

struct Picture {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> bgra;  // width x height x 4, premultiplied, rows packed
  bool has_alpha = false;
};

struct Decoded {
  bool ok = false;
  std::string error;  // set when !ok
  Picture picture;
};

// Decodes `bytes` so that its longer side is at least `min_side` where the format can shrink
// while decoding (JPEG by 1/2, 1/4 or 1/8); 0 decodes at full size.
Decoded decode_picture(std::span<const uint8_t> bytes, uint32_t min_side = 0,
                       uint64_t max_pixels = kMaxDecodePixels);
// Reads and decodes a file.
Decoded decode_file(const std::string& path, uint32_t min_side = 0,
                    uint64_t max_pixels = kMaxDecodePixels);
// The picture scaled so its longer side is at most `side` (never enlarged; each side at least 1).
Picture scale_to_fit(const Picture& picture, uint32_t side);
// A file decoded for a texture tier: decoded near the tier size, then scaled to it (tiers 0 and
// 1 come from a 64-pixel thumbnail).
Decoded decode_for_tier(const std::string& path, uint32_t tier,
                        uint64_t max_pixels = kMaxDecodePixels);

}  // namespace tessary::engine
