// The one picture decoder of the shell: JPEG (scaled in the DCT, so a large photo is never decoded
// whole for a small size), PNG, WebP and the first frame of a GIF. Headers are read without
// decoding; a picture is refused from its header, before any pixel is allocated, when it would
// decode to more pixels than a limit. Pixels come out as BGRA with premultiplied alpha, as the
// renderer takes them; area-averaged shrinking, EXIF turning and the renderer's texture tiers
// build on that. Used by the thumbnails and sizes of `media_loader` and by the renderer feeder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tessary_core::picture_decode {

// Longer sides of the picture tiers 0 to 4.
inline constexpr std::uint32_t kTierPixels[5] = {32, 64, 256, 1024, 2048};
// Pictures that would decode to more pixels than this are not decoded.
inline constexpr std::uint64_t kMaxDecodePixels = 200'000'000;

enum class Format { none, jpeg, png, webp, gif };

// What a picture's header says: its stored size and, for JPEG, the EXIF orientation (1 to 8; 1
// when absent). Orientations 5 to 8 turn the picture by a quarter turn.
struct Header {
  Format format = Format::none;
  std::uint32_t width = 0, height = 0;
  int orientation = 1;
};

struct Picture {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> bgra;  // width x height x 4, premultiplied, rows packed
  bool has_alpha = false;
};

struct Decoded {
  bool ok = false;
  std::string error;  // set when !ok
  Picture picture;
  int orientation = 1;  // from the header; the pixels are as stored
};

// The header of a picture in memory or in a file; none when it is no picture decoded here or its
// header does not read.
std::optional<Header> read_header(std::span<const std::uint8_t> bytes);
std::optional<Header> read_file_header(const std::filesystem::path& file);

// Decodes `bytes` so that its longer side is at least `min_side` where the format can shrink
// while decoding (JPEG by 1/2, 1/4 or 1/8); 0 decodes at full size.
Decoded decode_picture(std::span<const std::uint8_t> bytes, std::uint32_t min_side = 0,
                       std::uint64_t max_pixels = kMaxDecodePixels);
// The same, from a file.
Decoded decode_file(const std::filesystem::path& file, std::uint32_t min_side = 0,
                    std::uint64_t max_pixels = kMaxDecodePixels);

// The picture scaled with area averaging so its longer side is at most `side` (never enlarged;
// each side at least 1).
Picture scale_to_fit(const Picture& picture, std::uint32_t side);
// The picture turned upright by an EXIF orientation (2 to 8; others leave it as it is).
Picture upright(Picture picture, int orientation);

// A file decoded for a texture tier: decoded near the tier size, then scaled to it (tiers 0 and
// 1 come from a 64-pixel thumbnail).
Decoded decode_for_tier(const std::filesystem::path& file, std::uint32_t tier,
                        std::uint64_t max_pixels = kMaxDecodePixels);

}  // namespace tessary_core::picture_decode
