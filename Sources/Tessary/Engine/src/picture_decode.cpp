#include "tessary_engine/picture_decode.hpp"

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <webp/decode.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace tessary::engine {

namespace {

Decoded failure(std::string message) {
  Decoded d;
  d.error = std::move(message);
  return d;
}

bool too_many(uint64_t w, uint64_t h, uint64_t max_pixels) {
  return w == 0 || h == 0 || w * h > max_pixels;
}

std::string size_error(uint64_t w, uint64_t h) {
  return "picture of " + std::to_string(w) + " x " + std::to_string(h) +
         " pixels is empty or too large to decode";
}

void premultiply(std::vector<uint8_t>& px, bool& has_alpha) {
  has_alpha = false;
  for (size_t i = 0; i + 3 < px.size(); i += 4) {
    uint32_t a = px[i + 3];
    if (a == 255) continue;
    has_alpha = true;
    for (int c = 0; c < 3; ++c) px[i + size_t(c)] = uint8_t((px[i + size_t(c)] * a + 127) / 255);
  }
}

// ---- JPEG ----

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void jpeg_fail(j_common_ptr info) {
  auto* err = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, err->message);
  std::longjmp(err->jump, 1);
}

void jpeg_quiet(j_common_ptr, int) {}

Decoded decode_jpeg(std::span<const uint8_t> bytes, uint32_t min_side, uint64_t max_pixels) {
  jpeg_decompress_struct info{};
  JpegError err{};
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpeg_fail;
  err.mgr.emit_message = jpeg_quiet;
  Decoded out;
  // Everything the jump may skip lives outside this frame's locals that need unwinding.
  std::vector<uint8_t>& px = out.picture.bgra;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    return failure(std::string("JPEG cannot be decoded: ") + err.message);
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  if (too_many(info.image_width, info.image_height, max_pixels)) {
    uint64_t w = info.image_width, h = info.image_height;
    jpeg_destroy_decompress(&info);
    return failure(size_error(w, h));
  }
  // The smallest DCT scale whose longer side still reaches min_side.
  uint32_t longer = std::max(info.image_width, info.image_height);
  unsigned denom = 1;
  if (min_side > 0)
    for (unsigned d : {8u, 4u, 2u})
      if ((longer + d - 1) / d >= min_side) {
        denom = d;
        break;
      }
  info.scale_num = 1;
  info.scale_denom = denom;
  info.out_color_space = JCS_EXT_BGRA;
  info.dct_method = JDCT_ISLOW;
  jpeg_start_decompress(&info);
  uint32_t w = info.output_width, h = info.output_height;
  px.resize(size_t(w) * h * 4);
  while (info.output_scanline < h) {
    JSAMPROW row = px.data() + size_t(info.output_scanline) * w * 4;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  out.ok = true;
  out.picture.width = w;
  out.picture.height = h;
  return out;
}

// ---- PNG ----

Decoded decode_png(std::span<const uint8_t> bytes, uint64_t max_pixels) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
    return failure(std::string("PNG cannot be decoded: ") + image.message);
  if (too_many(image.width, image.height, max_pixels)) {
    png_image_free(&image);
    return failure(size_error(image.width, image.height));
  }
  image.format = PNG_FORMAT_BGRA;
  Decoded out;
  out.picture.bgra.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.picture.bgra.data(), 0, nullptr)) {
    std::string message = image.message;
    png_image_free(&image);
    return failure("PNG cannot be decoded: " + message);
  }
  out.ok = true;
  out.picture.width = image.width;
  out.picture.height = image.height;
  premultiply(out.picture.bgra, out.picture.has_alpha);
  return out;
}

// ---- WebP ----

Decoded decode_webp(std::span<const uint8_t> bytes, uint64_t max_pixels) {
  int w = 0, h = 0;
  if (!WebPGetInfo(bytes.data(), bytes.size(), &w, &h)) return failure("WebP cannot be decoded");
  if (too_many(uint64_t(w), uint64_t(h), max_pixels)) return failure(size_error(uint64_t(w), uint64_t(h)));
  Decoded out;
  out.picture.bgra.resize(size_t(w) * size_t(h) * 4);
  if (!WebPDecodeBGRAInto(bytes.data(), bytes.size(), out.picture.bgra.data(),
                          out.picture.bgra.size(), w * 4))
    return failure("WebP cannot be decoded");
  out.ok = true;
  out.picture.width = uint32_t(w);
  out.picture.height = uint32_t(h);
  premultiply(out.picture.bgra, out.picture.has_alpha);
  return out;
}

// ---- GIF (the first frame) ----

struct GifSource {
  std::span<const uint8_t> bytes;
  size_t at = 0;
};

int gif_read(GifFileType* gif, GifByteType* dst, int n) {
  auto* src = static_cast<GifSource*>(gif->UserData);
  size_t k = std::min(size_t(std::max(n, 0)), src->bytes.size() - src->at);
  std::memcpy(dst, src->bytes.data() + src->at, k);
  src->at += k;
  return int(k);
}

Decoded decode_gif(std::span<const uint8_t> bytes, uint64_t max_pixels) {
  GifSource src{bytes};
  int error = 0;
  GifFileType* gif = DGifOpen(&src, gif_read, &error);
  if (!gif) return failure("GIF cannot be decoded");
  auto close = [&] { DGifCloseFile(gif, &error); };
  if (too_many(uint64_t(std::max(gif->SWidth, 0)), uint64_t(std::max(gif->SHeight, 0)), max_pixels)) {
    Decoded d = failure(size_error(uint64_t(std::max(gif->SWidth, 0)), uint64_t(std::max(gif->SHeight, 0))));
    close();
    return d;
  }
  if (DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1) {
    close();
    return failure("GIF cannot be decoded");
  }
  const SavedImage& frame = gif->SavedImages[0];
  const ColorMapObject* map = frame.ImageDesc.ColorMap ? frame.ImageDesc.ColorMap : gif->SColorMap;
  int transparent = -1;
  GraphicsControlBlock gcb;
  if (DGifSavedExtensionToGCB(gif, 0, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
  uint32_t w = uint32_t(gif->SWidth), h = uint32_t(gif->SHeight);
  Decoded out;
  out.picture.bgra.assign(size_t(w) * h * 4, 0);
  const GifImageDesc& d = frame.ImageDesc;
  for (int y = 0; y < d.Height; ++y)
    for (int x = 0; x < d.Width; ++x) {
      int X = d.Left + x, Y = d.Top + y;
      if (X < 0 || Y < 0 || uint32_t(X) >= w || uint32_t(Y) >= h || !map) continue;
      int index = frame.RasterBits[size_t(y) * size_t(d.Width) + size_t(x)];
      if (index == transparent || index >= map->ColorCount) continue;
      const GifColorType& c = map->Colors[index];
      uint8_t* p = &out.picture.bgra[(size_t(Y) * w + size_t(X)) * 4];
      p[0] = c.Blue, p[1] = c.Green, p[2] = c.Red, p[3] = 255;
    }
  close();
  out.ok = true;
  out.picture.width = w;
  out.picture.height = h;
  out.picture.has_alpha = transparent >= 0 || d.Width < int(w) || d.Height < int(h);
  return out;
}

bool starts(std::span<const uint8_t> b, std::initializer_list<uint8_t> sig, size_t at = 0) {
  if (b.size() < at + sig.size()) return false;
  return std::equal(sig.begin(), sig.end(), b.begin() + long(at));
}

// One axis of an area-averaging shrink: for each output cell, the source cells it covers and
// their weights.
struct Span {
  uint32_t first;
  std::vector<float> weights;
};

std::vector<Span> area_spans(uint32_t from, uint32_t to) {
  std::vector<Span> spans(to);
  double ratio = double(from) / double(to);
  for (uint32_t i = 0; i < to; ++i) {
    double a = i * ratio, b = (i + 1) * ratio;
    uint32_t s0 = uint32_t(std::floor(a)), s1 = std::min(from, uint32_t(std::ceil(b)));
    spans[i].first = s0;
    for (uint32_t s = s0; s < s1; ++s) {
      double w = std::min(b, double(s + 1)) - std::max(a, double(s));
      spans[i].weights.push_back(float(w / ratio));
    }
  }
  return spans;
}

}  // namespace

Decoded decode_picture(std::span<const uint8_t> bytes, uint32_t min_side, uint64_t max_pixels) {
  if (starts(bytes, {0xFF, 0xD8, 0xFF})) return decode_jpeg(bytes, min_side, max_pixels);
  if (starts(bytes, {0x89, 'P', 'N', 'G'})) return decode_png(bytes, max_pixels);
  if (starts(bytes, {'R', 'I', 'F', 'F'}) && starts(bytes, {'W', 'E', 'B', 'P'}, 8))
    return decode_webp(bytes, max_pixels);
  if (starts(bytes, {'G', 'I', 'F', '8'})) return decode_gif(bytes, max_pixels);
  return failure("not a JPEG, PNG, WebP or GIF picture");
}

Decoded decode_file(const std::string& path, uint32_t min_side, uint64_t max_pixels) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return failure("cannot read " + path);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return decode_picture(bytes, min_side, max_pixels);
}

Picture scale_to_fit(const Picture& p, uint32_t side) {
  uint32_t longer = std::max(p.width, p.height);
  if (longer == 0 || longer <= side) return p;
  double s = double(side) / double(longer);
  uint32_t w = std::max<uint32_t>(1, uint32_t(std::lround(s * p.width)));
  uint32_t h = std::max<uint32_t>(1, uint32_t(std::lround(s * p.height)));
  std::vector<Span> xs = area_spans(p.width, w), ys = area_spans(p.height, h);
  // Rows first into a float buffer of w columns, then columns.
  std::vector<float> rows(size_t(w) * p.height * 4);
  for (uint32_t y = 0; y < p.height; ++y) {
    const uint8_t* src = &p.bgra[size_t(y) * p.width * 4];
    float* dst = &rows[size_t(y) * w * 4];
    for (uint32_t x = 0; x < w; ++x) {
      float acc[4] = {0, 0, 0, 0};
      const Span& sp = xs[x];
      for (size_t k = 0; k < sp.weights.size(); ++k) {
        const uint8_t* q = src + size_t(sp.first + k) * 4;
        for (int c = 0; c < 4; ++c) acc[c] += sp.weights[k] * q[c];
      }
      std::copy(acc, acc + 4, dst + size_t(x) * 4);
    }
  }
  Picture out;
  out.width = w;
  out.height = h;
  out.has_alpha = p.has_alpha;
  out.bgra.resize(size_t(w) * h * 4);
  for (uint32_t y = 0; y < h; ++y) {
    const Span& sp = ys[y];
    for (uint32_t x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c) {
        float acc = 0;
        for (size_t k = 0; k < sp.weights.size(); ++k)
          acc += sp.weights[k] * rows[(size_t(sp.first + k) * w + x) * 4 + size_t(c)];
        out.bgra[(size_t(y) * w + x) * 4 + size_t(c)] = uint8_t(std::clamp(std::lround(acc), 0l, 255l));
      }
  }
  return out;
}

Decoded decode_for_tier(const std::string& path, uint32_t tier, uint64_t max_pixels) {
  if (tier > 4) return failure("no picture tier " + std::to_string(tier));
  uint32_t side = kTierPixels[tier];
  uint32_t thumb = tier <= 1 ? 64 : side;
  Decoded d = decode_file(path, thumb, max_pixels);
  if (!d.ok) return d;
  d.picture = scale_to_fit(scale_to_fit(d.picture, thumb), side);
  return d;
}

}  // namespace tessary::engine
