// Decoding for texture tiers: formats, DCT-scaled JPEG decodes, the pixel-count limit, the tier
// sizes, and refusals of what is not a picture.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>

#include <cstdio>
#include <fstream>

#include "tessary_engine/picture_decode.hpp"

namespace tessary::engine {
namespace {

// A gradient encoded as JPEG in memory.
std::vector<uint8_t> make_jpeg(uint32_t w, uint32_t h) {
  jpeg_compress_struct info{};
  jpeg_error_mgr err{};
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = w;
  info.image_height = h;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(size_t(w) * 3);
  while (info.next_scanline < h) {
    for (uint32_t x = 0; x < w; ++x) {
      row[x * 3] = uint8_t(x * 255 / w);
      row[x * 3 + 1] = uint8_t(info.next_scanline * 255 / h);
      row[x * 3 + 2] = 90;
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&info, &r, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<uint8_t> bytes(out, out + size);
  free(out);
  return bytes;
}

// A PNG with straight RGBA pixels, half transparent red.
std::vector<uint8_t> make_png(uint32_t w, uint32_t h) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> px(size_t(w) * h * 4);
  for (size_t i = 0; i < px.size(); i += 4) px[i] = 255, px[i + 1] = 0, px[i + 2] = 0, px[i + 3] = 128;
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, px.data(), 0, nullptr);
  std::vector<uint8_t> bytes(size);
  png_image_write_to_memory(&image, bytes.data(), &size, 0, px.data(), 0, nullptr);
  return bytes;
}

TEST(PictureDecode, JpegShrinksInTheDctToTheSmallestScaleAboveTheAskedSide) {
  auto jpeg = make_jpeg(4000, 3000);
  struct Case {
    uint32_t min_side, width, height;
  };
  for (Case c : {Case{0, 4000, 3000}, Case{2000, 2000, 1500}, Case{1000, 1000, 750},
                 Case{256, 500, 375}, Case{1500, 2000, 1500}}) {
    SCOPED_TRACE(c.min_side);
    Decoded d = decode_picture(jpeg, c.min_side);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.picture.width, c.width);
    EXPECT_EQ(d.picture.height, c.height);
  }
}

TEST(PictureDecode, TierSizesFitTheLongerSideAndNeverEnlarge) {
  std::string dir = ::testing::TempDir();
  auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(dir + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                      std::streamsize(bytes.size()));
    return dir + name;
  };
  std::string big = write("big.jpg", make_jpeg(4000, 3000));
  std::string small = write("small.jpg", make_jpeg(100, 50));
  std::string tall = write("tall.png", make_png(1, 5000));
  struct Case {
    std::string path;
    uint32_t tier, width, height;
  };
  for (const Case& c : {Case{big, 2, 256, 192}, Case{small, 3, 100, 50}, Case{tall, 0, 1, 32},
                        Case{big, 0, 32, 24}}) {
    SCOPED_TRACE(c.path + " tier " + std::to_string(c.tier));
    Decoded d = decode_for_tier(c.path, c.tier);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.picture.width, c.width);
    EXPECT_EQ(d.picture.height, c.height);
    EXPECT_EQ(d.picture.bgra.size(), size_t(c.width) * c.height * 4);
  }
}

TEST(PictureDecode, PngComesOutPremultipliedInBgraOrder) {
  Decoded d = decode_picture(make_png(4, 2));
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_TRUE(d.picture.has_alpha);
  EXPECT_EQ(d.picture.bgra[0], 0);
  EXPECT_EQ(d.picture.bgra[2], 128);  // red 255 at alpha 128
  EXPECT_EQ(d.picture.bgra[3], 128);
}

TEST(PictureDecode, RefusesOversizedBrokenAndUnknownInput) {
  auto jpeg = make_jpeg(400, 300);
  auto truncated = std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 20);
  auto png = make_png(10, 10);
  png[20] ^= 0xFF;  // corrupts the header's size and checksum
  struct Case {
    std::vector<uint8_t> bytes;
    uint64_t limit;
    const char* says;
  };
  for (const Case& c : {Case{jpeg, 100000, "too large"}, Case{make_png(400, 300), 100000, "too large"},
                        Case{truncated, kMaxDecodePixels, "JPEG"}, Case{png, kMaxDecodePixels, "PNG"},
                        Case{{'h', 'e', 'l', 'l', 'o'}, kMaxDecodePixels, "not a JPEG"},
                        Case{{}, kMaxDecodePixels, "not a JPEG"}}) {
    SCOPED_TRACE(c.says);
    Decoded d = decode_picture(c.bytes, 0, c.limit);
    EXPECT_FALSE(d.ok);
    EXPECT_NE(d.error.find(c.says), std::string::npos) << d.error;
  }
  EXPECT_FALSE(decode_file(::testing::TempDir() + "missing.jpg").ok);
}

TEST(PictureDecode, AreaScalingAveragesWhatEachPixelCovers) {
  Picture p;
  p.width = 4, p.height = 1;
  p.bgra = {0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255};
  Picture s = scale_to_fit(p, 2);
  ASSERT_EQ(s.width, 2u);
  ASSERT_EQ(s.height, 1u);
  EXPECT_EQ(s.bgra[0], 128);
  EXPECT_EQ(s.bgra[4], 128);
  EXPECT_EQ(scale_to_fit(p, 10).width, 4u);
}

}  // namespace
}  // namespace tessary::engine
