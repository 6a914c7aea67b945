#include "tessary_core/media_files.hpp"

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>

#include <gtest/gtest.h>

#include "package_fixtures.hpp"

namespace tessary_core::media_files_test {
namespace {

using package_test::fileText;
using package_test::putFile;
using package_test::TempFolder;
namespace fs = std::filesystem;

// A w × h PNG, opaque red in its left half and transparent in the right one.
void writePng(const fs::path& file, int w, int h) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> px(std::size_t(w) * h * 4, 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w / 2; ++x) {
      px[(std::size_t(y) * w + x) * 4] = 255;
      px[(std::size_t(y) * w + x) * 4 + 3] = 255;
    }
  }
  ASSERT_TRUE(png_image_write_to_file(&image, file.c_str(), 0, px.data(), 0, nullptr));
}

// A w × h grey JPEG with an EXIF orientation tag.
void writeJpeg(const fs::path& file, int w, int h, int orientation) {
  std::FILE* f = std::fopen(file.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, f);
  info.image_width = static_cast<JDIMENSION>(w);
  info.image_height = static_cast<JDIMENSION>(h);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_start_compress(&info, TRUE);
  // "Exif\0\0", a little-endian TIFF header and one IFD entry: orientation (0x0112), SHORT, 1.
  const unsigned char exif[] = {'E', 'x',  'i',  'f', 0,
                                0,   'I',  'I',  42,  0,
                                8,   0,    0,    0,   1,
                                0,   0x12, 0x01, 3,   0,
                                1,   0,    0,    0,   static_cast<unsigned char>(orientation),
                                0,   0,    0,    0,   0,
                                0,   0};
  jpeg_write_marker(&info, JPEG_APP0 + 1, exif, sizeof exif);
  std::vector<unsigned char> row(std::size_t(w) * 3, 128);
  while (info.next_scanline < info.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&info, &r, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::fclose(f);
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
  // The well-known 1 × 1 transparent GIF.
  const unsigned char gif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80,
                               0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x21, 0xF9, 0x04,
                               0x01, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x01,
                               0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
  putFile(root / "dot.gif", std::string(reinterpret_cast<const char*>(gif), sizeof gif));
  putFile(root / "notes.txt", "plain text");
  using media_loader::Size;
  EXPECT_EQ(media_loader::imageSize(root / "wide.png"), (Size{40, 20}));
  EXPECT_EQ(media_loader::imageSize(root / "turned.jpg"), (Size{48, 64}));
  EXPECT_EQ(media_loader::imageSize(root / "flipped.jpg"), (Size{64, 48}));
  EXPECT_EQ(media_loader::imageSize(root / "dot.gif"), (Size{1, 1}));
  EXPECT_EQ(media_loader::imageSize(root / "notes.txt"), std::nullopt);

  std::optional<media_loader::Picture> wide = media_loader::thumbnail(root / "wide.png", 10);
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->width, 10);
  EXPECT_EQ(wide->height, 5);
  // BGRA premultiplied: red on the left, clear on the right.
  EXPECT_EQ(wide->bgra[2], 255);
  EXPECT_EQ(wide->bgra[3], 255);
  EXPECT_EQ(wide->bgra[9 * 4 + 3], 0);
  std::optional<media_loader::Picture> turned = media_loader::thumbnail(root / "turned.jpg", 32);
  ASSERT_TRUE(turned);
  EXPECT_EQ(turned->width, 24);
  EXPECT_EQ(turned->height, 32);
  std::optional<media_loader::Picture> dot = media_loader::thumbnail(root / "dot.gif", 100);
  ASSERT_TRUE(dot);
  EXPECT_EQ(dot->width, 1);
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
