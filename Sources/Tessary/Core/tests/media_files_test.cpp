#include "tessary_core/media_files.hpp"

#include <zlib.h>

#include <cmath>
#include <cstdio>

#include <gtest/gtest.h>

#include "package_fixtures.hpp"
#include "picture_fixtures.hpp"

namespace tessary_core::media_files_test {
namespace {

using package_test::fileText;
using package_test::putFile;
using package_test::TempFolder;
namespace fs = std::filesystem;

// A w × h PNG, opaque red in its left half and transparent in the right one.
void writePng(const fs::path& file, std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> px(std::size_t(w) * h * 4, 0);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w / 2; ++x) {
      px[(std::size_t(y) * w + x) * 4] = 255;
      px[(std::size_t(y) * w + x) * 4 + 3] = 255;
    }
  }
  picture_test::writeBytes(file, picture_test::pngBytes(w, h, px));
}

// A w × h JPEG with an EXIF orientation tag.
void writeJpeg(const fs::path& file, std::uint32_t w, std::uint32_t h, int orientation) {
  picture_test::writeBytes(file, picture_test::jpegBytes(w, h, orientation));
}

// The PNG with its header claiming another size (the checksum made right again).
void claimSize(const fs::path& file, std::uint32_t w, std::uint32_t h) {
  std::string bytes = fileText(file);
  auto put = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
  };
  put(16, w);
  put(20, h);
  put(29,
      static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + 12), 17)));
  putFile(file, bytes);
}

class Media : public TempFolder {};

TEST_F(Media, PictureSizesAndUprightThumbnails) {
  writePng(root / "wide.png", 40, 20);
  writeJpeg(root / "turned.jpg", 64, 48, 6);
  writeJpeg(root / "flipped.jpg", 64, 48, 3);
  picture_test::writeBytes(root / "dot.gif", picture_test::dotGif());
  putFile(root / "notes.txt", "plain text");
  using media_loader::Size;
  EXPECT_EQ(media_loader::imageSize(root / "wide.png"), (Size{40, 20}));
  EXPECT_EQ(media_loader::imageSize(root / "turned.jpg"), (Size{48, 64}));
  EXPECT_EQ(media_loader::imageSize(root / "flipped.jpg"), (Size{64, 48}));
  EXPECT_EQ(media_loader::imageSize(root / "dot.gif"), (Size{1, 1}));
  EXPECT_EQ(media_loader::imageSize(root / "notes.txt"), std::nullopt);

  std::optional<media_loader::Picture> wide = media_loader::thumbnail(root / "wide.png", 10);
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->width, 10u);
  EXPECT_EQ(wide->height, 5u);
  // BGRA premultiplied: red on the left, clear on the right.
  EXPECT_EQ(wide->bgra[2], 255);
  EXPECT_EQ(wide->bgra[3], 255);
  EXPECT_EQ(wide->bgra[9 * 4 + 3], 0);
  std::optional<media_loader::Picture> turned = media_loader::thumbnail(root / "turned.jpg", 32);
  ASSERT_TRUE(turned);
  EXPECT_EQ(turned->width, 24u);
  EXPECT_EQ(turned->height, 32u);
  std::optional<media_loader::Picture> dot = media_loader::thumbnail(root / "dot.gif", 100);
  ASSERT_TRUE(dot);
  EXPECT_EQ(dot->width, 1u);
  EXPECT_EQ(dot->bgra[3], 0);
  EXPECT_FALSE(media_loader::thumbnail(root / "notes.txt", 100));
}

TEST_F(Media, HugePicturesAreNotDecoded) {
  writePng(root / "huge.png", 8, 8);
  claimSize(root / "huge.png", 200000, 200000);
  EXPECT_EQ(media_loader::imageSize(root / "huge.png"), (media_loader::Size{200000, 200000}));
  EXPECT_FALSE(media_loader::thumbnail(root / "huge.png", 256));
  writeJpeg(root / "small.jpg", 20, 20, 1);
  EXPECT_FALSE(media_loader::thumbnail(root / "small.jpg", 64, 100));
  EXPECT_TRUE(media_loader::thumbnail(root / "small.jpg", 64, 400));
}

TEST_F(Media, MediaFilesByExtensionOrContent) {
  writePng(root / "picture", 4, 4);
  putFile(root / "clip.WEBM", "x");
  putFile(root / "notes.txt", "x");
  EXPECT_TRUE(safe_path::isMediaFile(root / "clip.WEBM"));
  EXPECT_TRUE(safe_path::isMediaFile(root / "picture"));
  EXPECT_FALSE(safe_path::isMediaFile(root / "notes.txt"));
  EXPECT_TRUE(media_loader::isRaw("IMG_1.CR3"));
  EXPECT_FALSE(media_loader::isRaw("IMG_1.jpg"));
}

TEST_F(Media, InsideDefeatsLinksAndPrefixes) {
  putFile(root / "a" / "b" / "f.png", "x");
  putFile(root / "a" / "bc" / "g.png", "x");
  fs::create_symlink(root / "a" / "bc" / "g.png", root / "a" / "b" / "out.png");
  const fs::path b = root / "a" / "b";
  EXPECT_TRUE(safe_path::isInside(b / "f.png", b));
  EXPECT_TRUE(safe_path::isInside(b, b));
  EXPECT_FALSE(safe_path::isInside(root / "a" / "bc" / "g.png", b));
  EXPECT_FALSE(safe_path::isInside(b / "out.png", b));
  EXPECT_FALSE(safe_path::isInside(b / "missing.png", b));
}

TEST_F(Media, GeometryAndTheGestureLog) {
  CanvasElement e("1", CanvasElement::Kind::rectangle);
  e.set_width(100);
  e.set_height(50);
  e.set_angle(M_PI / 2);
  const Rect r = spatial_grid::aabb(e);
  EXPECT_NEAR(r.x, 25, 1e-9);
  EXPECT_NEAR(r.y, -25, 1e-9);
  EXPECT_NEAR(r.width, 50, 1e-9);
  EXPECT_NEAR(r.height, 100, 1e-9);
  EXPECT_EQ(import_layout::flat({{10, 20, -5, 4}, {0, 0, 1, 1}}),
            (std::vector<double>{5, 20, 5, 4, 0, 0, 1, 1}));
  gesture_log::writeTo(root / "gesture.log", "first");
  gesture_log::writeTo(root / "gesture.log", "second");
  const std::string log = fileText(root / "gesture.log");
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2);
  EXPECT_EQ(log.substr(20, 6), " first") << log;
  EXPECT_EQ(log[19], 'Z');
}

}  // namespace
}  // namespace tessary_core::media_files_test
