// The picture decoder: formats from memory and files, DCT-scaled JPEG decodes, the pixel-count
// limit, headers with their EXIF orientation, turning upright, the tier sizes, area scaling, and
// refusals of what is not a picture.
#include "tessary_core/picture_decode.hpp"

#include <webp/encode.h>

#include <string>

#include <gtest/gtest.h>

#include "picture_fixtures.hpp"

namespace tessary_core::picture_decode_test {
namespace {

namespace pd = picture_decode;
using picture_test::dotGif;
using picture_test::jpegBytes;
using picture_test::pngBytes;
using picture_test::writeBytes;

std::vector<std::uint8_t> webpBytes(int w, int h, const std::vector<std::uint8_t>& rgba) {
  std::uint8_t* out = nullptr;
  const std::size_t size = WebPEncodeLosslessRGBA(rgba.data(), w, h, w * 4, &out);
  std::vector<std::uint8_t> bytes(out, out + size);
  WebPFree(out);
  return bytes;
}

TEST(PictureDecode, JpegShrinksInTheDctToTheSmallestScaleAboveTheAskedSide) {
  auto jpeg = jpegBytes(4000, 3000);
  struct Case {
    std::uint32_t min_side, width, height;
  };
  for (Case c : {Case{0, 4000, 3000}, Case{2000, 2000, 1500}, Case{1000, 1000, 750},
                 Case{256, 500, 375}, Case{1500, 2000, 1500}, Case{501, 1000, 750}}) {
    SCOPED_TRACE(c.min_side);
    pd::Decoded d = pd::decode_picture(jpeg, c.min_side);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.picture.width, c.width);
    EXPECT_EQ(d.picture.height, c.height);
    EXPECT_FALSE(d.picture.has_alpha);
  }
}

TEST(PictureDecode, EveryFormatDecodesPremultipliedBgraFromMemoryAndFiles) {
  // Straight red at alpha 128 comes out as blue 0, green 0, red 128, alpha 128.
  std::vector<std::uint8_t> red(4 * 2 * 4);
  for (std::size_t i = 0; i < red.size(); i += 4) red[i] = 255, red[i + 3] = 128;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    pd::Format format;
    std::uint32_t width, height;
    std::uint8_t first[4];
    int tolerance;  // JPEG is lossy
  };
  const Case cases[] = {
      {"png", pngBytes(4, 2, red), pd::Format::png, 4, 2, {0, 0, 128, 128}, 1},
      {"webp", webpBytes(4, 2, red), pd::Format::webp, 4, 2, {0, 0, 128, 128}, 1},
      {"gif", dotGif(), pd::Format::gif, 1, 1, {0, 0, 0, 0}, 0},
      {"jpeg", jpegBytes(16, 8), pd::Format::jpeg, 16, 8, {90, 0, 0, 255}, 16},
  };
  const std::string dir = ::testing::TempDir();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir + "picture_decode_formats." + c.name;
    writeBytes(file, c.bytes);
    std::optional<pd::Header> header = pd::read_header(c.bytes);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->format, c.format);
    EXPECT_EQ(header->width, c.width);
    EXPECT_EQ(header->height, c.height);
    std::optional<pd::Header> fileHeader = pd::read_file_header(file);
    ASSERT_TRUE(fileHeader);
    EXPECT_EQ(fileHeader->width, c.width);
    for (const pd::Decoded& d : {pd::decode_picture(c.bytes), pd::decode_file(file)}) {
      ASSERT_TRUE(d.ok) << d.error;
      EXPECT_EQ(d.picture.width, c.width);
      EXPECT_EQ(d.picture.height, c.height);
      ASSERT_EQ(d.picture.bgra.size(), std::size_t(c.width) * c.height * 4);
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(d.picture.bgra[std::size_t(k)], c.first[k], c.tolerance) << k;
      EXPECT_EQ(d.picture.has_alpha, c.first[3] != 255);
    }
  }
}

TEST(PictureDecode, HeadersCarryTheExifOrientationAndUprightTurnsByIt) {
  const std::string file = ::testing::TempDir() + "picture_decode_turned.jpg";
  writeBytes(file, jpegBytes(64, 48, 6));
  std::optional<pd::Header> header = pd::read_file_header(file);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->orientation, 6);
  EXPECT_EQ(pd::decode_file(file).orientation, 6);
  EXPECT_EQ(pd::read_header(jpegBytes(8, 8))->orientation, 1);

  // A 3 x 2 picture whose pixels are numbered 0-5 in their blue byte, turned each way: the
  // pixels read row by row afterwards.
  pd::Picture p;
  p.width = 3, p.height = 2;
  for (std::uint8_t i = 0; i < 6; ++i) p.bgra.insert(p.bgra.end(), {i, 0, 0, 255});
  struct Case {
    int orientation;
    std::uint32_t width;
    std::vector<std::uint8_t> order;
  };
  for (const Case& c : {Case{1, 3, {0, 1, 2, 3, 4, 5}}, Case{2, 3, {2, 1, 0, 5, 4, 3}},
                        Case{3, 3, {5, 4, 3, 2, 1, 0}}, Case{4, 3, {3, 4, 5, 0, 1, 2}},
                        Case{5, 2, {0, 3, 1, 4, 2, 5}}, Case{6, 2, {3, 0, 4, 1, 5, 2}},
                        Case{7, 2, {5, 2, 4, 1, 3, 0}}, Case{8, 2, {2, 5, 1, 4, 0, 3}}}) {
    SCOPED_TRACE(c.orientation);
    pd::Picture u = pd::upright(p, c.orientation);
    EXPECT_EQ(u.width, c.width);
    EXPECT_EQ(u.height, 6 / c.width);
    std::vector<std::uint8_t> order;
    for (std::size_t i = 0; i < u.bgra.size(); i += 4) order.push_back(u.bgra[i]);
    EXPECT_EQ(order, c.order);
  }
}

TEST(PictureDecode, TierSizesFitTheLongerSideAndNeverEnlarge) {
  const std::string dir = ::testing::TempDir();
  const std::string big = dir + "picture_decode_big.jpg", small = dir + "picture_decode_small.jpg",
                    tall = dir + "picture_decode_tall.png";
  writeBytes(big, jpegBytes(4000, 3000));
  writeBytes(small, jpegBytes(100, 50));
  writeBytes(tall, pngBytes(1, 5000, 255, 0, 0, 128));
  struct Case {
    std::string path;
    std::uint32_t tier, width, height;
  };
  for (const Case& c : {Case{big, 2, 256, 192}, Case{small, 3, 100, 50}, Case{tall, 0, 1, 32},
                        Case{big, 0, 32, 24}}) {
    SCOPED_TRACE(c.path + " tier " + std::to_string(c.tier));
    pd::Decoded d = pd::decode_for_tier(c.path, c.tier);
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.picture.width, c.width);
    EXPECT_EQ(d.picture.height, c.height);
    EXPECT_EQ(d.picture.bgra.size(), std::size_t(c.width) * c.height * 4);
  }
  EXPECT_FALSE(pd::decode_for_tier(small, 5).ok);
}

TEST(PictureDecode, RefusesOversizedBrokenAndUnknownInput) {
  auto jpeg = jpegBytes(400, 300);
  auto truncated = std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + 20);
  auto png = pngBytes(10, 10, 255, 0, 0, 128);
  png[20] ^= 0xFF;  // corrupts the header's size and checksum
  const std::vector<std::uint8_t> dot = dotGif();
  const std::vector<std::uint8_t> gif(dot.begin(), dot.end() - 8);  // cut inside the picture
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::uint64_t limit;
    const char* says;
  };
  for (const Case& c :
       {Case{jpeg, 100000, "too large"}, Case{pngBytes(400, 300, 0, 0, 0, 255), 100000, "too large"},
        Case{truncated, pd::kMaxDecodePixels, "JPEG"}, Case{png, pd::kMaxDecodePixels, "PNG"},
        Case{gif, pd::kMaxDecodePixels, "GIF"},
        Case{{'h', 'e', 'l', 'l', 'o'}, pd::kMaxDecodePixels, "not a JPEG"},
        Case{{}, pd::kMaxDecodePixels, "not a JPEG"}}) {
    SCOPED_TRACE(c.says);
    pd::Decoded d = pd::decode_picture(c.bytes, 0, c.limit);
    EXPECT_FALSE(d.ok);
    EXPECT_NE(d.error.find(c.says), std::string::npos) << d.error;
  }
  // The limit counts the pixels decoded: the same JPEG shrunk in the DCT fits under it.
  pd::Decoded shrunk = pd::decode_picture(jpeg, 100, 100000);
  ASSERT_TRUE(shrunk.ok) << shrunk.error;
  EXPECT_EQ(shrunk.picture.width, 100u);
  EXPECT_FALSE(pd::read_header(std::vector<std::uint8_t>{'h', 'i'}));
  EXPECT_FALSE(pd::decode_file(::testing::TempDir() + "missing.jpg").ok);
  EXPECT_FALSE(pd::read_file_header(::testing::TempDir() + "missing.jpg"));
}

TEST(PictureDecode, AreaScalingAveragesWhatEachPixelCovers) {
  pd::Picture p;
  p.width = 4, p.height = 1;
  p.bgra = {0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255};
  pd::Picture s = pd::scale_to_fit(p, 2);
  ASSERT_EQ(s.width, 2u);
  ASSERT_EQ(s.height, 1u);
  EXPECT_EQ(s.bgra[0], 128);
  EXPECT_EQ(s.bgra[4], 128);
  EXPECT_EQ(pd::scale_to_fit(p, 10).width, 4u);
}

}  // namespace
}  // namespace tessary_core::picture_decode_test
