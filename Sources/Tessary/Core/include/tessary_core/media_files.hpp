// Small stateless helpers shared by the renderer feeder, the board package, the asset keeper and
// import: path containment that defeats links, the media-file test, picture sizes and thumbnails
// (PNG, JPEG, GIF and WebP with a pixel-count limit, so a hostile file cannot exhaust memory), the
// gesture timing log, rotated bounds and the rectangle list of the import placement.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tessary_core/canvas_element.hpp"
#include "tessary_core/picture_decode.hpp"

namespace tessary_core {

namespace safe_path {

// True when `path` lies inside `folder` (or is the folder) once both are resolved with every
// symbolic link followed; false when either cannot be resolved (does not exist).
bool isInside(const std::filesystem::path& path, const std::filesystem::path& folder);

// A picture, video or sound the program can take in: by extension, else by the picture decoder.
bool isMediaFile(const std::filesystem::path& file);

}  // namespace safe_path

namespace media_loader {

// Pictures that would decode to more pixels than this are not decoded.
inline constexpr std::uint64_t kMaxPixels = 64ull * 1024 * 1024;

struct Size {
  double width = 0;
  double height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// A decoded picture: BGRA, 8 bits per channel, premultiplied alpha, rows of width × 4 bytes.
using Picture = picture_decode::Picture;

// The picture's size as shown (quarter-turn orientations swap the sides), read from its header
// only; none when the file is no picture this program decodes.
std::optional<Size> imageSize(const std::filesystem::path& file);

// A camera-raw file, by its extension.
bool isRaw(const std::filesystem::path& file);

// The picture scaled down (never up) so that its longer side is at most `maxPixelSize`, turned
// upright; none when the file does not decode, `maxPixelSize` is below 1, or the picture holds
// more than `pixelLimit` pixels.
std::optional<Picture> thumbnail(const std::filesystem::path& file, int maxPixelSize,
                                 std::uint64_t pixelLimit = kMaxPixels);

}  // namespace media_loader

namespace gesture_log {

// "gesture.log" in the caches folder (made on first use).
const std::filesystem::path& url();
// Appends "<UTC time> <entry>\n"; failures are dropped.
void write(std::string_view entry);
// The same, into the given file.
void writeTo(const std::filesystem::path& file, std::string_view entry);

}  // namespace gesture_log

namespace spatial_grid {

// The axis-aligned bounds of the element turned by its angle about its centre.
Rect aabb(const CanvasElement& element);

}  // namespace spatial_grid

namespace import_layout {

// x, y, width, height of each rectangle in standard form (negative sizes made positive).
std::vector<double> flat(const std::vector<Rect>& rects);

}  // namespace import_layout

}  // namespace tessary_core
