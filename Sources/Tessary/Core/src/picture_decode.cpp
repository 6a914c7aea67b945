#include "tessary_core/picture_decode.hpp"

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <webp/decode.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>

namespace tessary_core::picture_decode {
namespace {

// Where a picture is read from: bytes in memory, or an open file read from its start.
struct Input {
  std::span<const std::uint8_t> bytes;
  std::FILE* file = nullptr;
  std::size_t at = 0;  // read position in `bytes`

  std::size_t read(void* dst, std::size_t n) {
    if (file) return std::fread(dst, 1, n, file);
    const std::size_t k = std::min(n, bytes.size() - at);
    if (k > 0) std::memcpy(dst, bytes.data() + at, k);
    at += k;
    return k;
  }
  void rewind() {
    if (file) std::rewind(file);
    at = 0;
  }
  // The whole input (a file is read to its end).
  std::vector<std::uint8_t> all() {
    rewind();
    if (!file) return {bytes.begin(), bytes.end()};
    std::vector<std::uint8_t> out;
    std::uint8_t chunk[1 << 16];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
      out.insert(out.end(), chunk, chunk + n);
    return out;
  }
};

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

Decoded failure(std::string message) {
  Decoded d;
  d.error = std::move(message);
  return d;
}

bool too_many(std::uint64_t w, std::uint64_t h, std::uint64_t max_pixels) {
  return w == 0 || h == 0 || w * h > max_pixels;
}

std::string size_error(std::uint64_t w, std::uint64_t h) {
  return "picture of " + std::to_string(w) + " x " + std::to_string(h) +
         " pixels is empty or too large to decode";
}

// Straight BGRA to premultiplied; notes whether any pixel is not opaque.
void premultiply(Picture& p) {
  p.has_alpha = false;
  std::vector<std::uint8_t>& px = p.bgra;
  for (std::size_t i = 0; i + 3 < px.size(); i += 4) {
    const std::uint32_t a = px[i + 3];
    if (a == 255) continue;
    p.has_alpha = true;
    for (std::size_t c = 0; c < 3; ++c) px[i + c] = std::uint8_t((px[i + c] * a + 127) / 255);
  }
}

Format sniff(Input& in) {
  std::uint8_t head[12] = {};
  const std::size_t n = in.read(head, sizeof head);
  in.rewind();
  auto starts = [&](std::initializer_list<std::uint8_t> sig, std::size_t at = 0) {
    return n >= at + sig.size() && std::equal(sig.begin(), sig.end(), head + at);
  };
  if (starts({0xFF, 0xD8, 0xFF})) return Format::jpeg;
  if (starts({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})) return Format::png;
  if (starts({'R', 'I', 'F', 'F'}) && starts({'W', 'E', 'B', 'P'}, 8)) return Format::webp;
  if (starts({'G', 'I', 'F', '8', '7', 'a'}) || starts({'G', 'I', 'F', '8', '9', 'a'}))
    return Format::gif;
  return Format::none;
}

// ---- EXIF orientation ----

std::uint32_t exif_number(const std::uint8_t* p, int bytes, bool little) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= std::uint32_t(p[little ? i : bytes - 1 - i]) << (8 * i);
  return v;
}

// The orientation tag (1-8) of an APP1 "Exif" block; 1 when absent or unreadable.
int exif_orientation(const std::uint8_t* data, std::size_t size) {
  if (size < 14 || std::memcmp(data, "Exif\0\0", 6) != 0) return 1;
  const std::uint8_t* tiff = data + 6;
  const std::size_t len = size - 6;
  const bool little = tiff[0] == 'I' && tiff[1] == 'I';
  if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return 1;
  const std::uint64_t ifd = exif_number(tiff + 4, 4, little);
  if (ifd + 2 > len) return 1;
  const std::uint32_t count = exif_number(tiff + ifd, 2, little);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t at = ifd + 2 + std::uint64_t{i} * 12;
    if (at + 12 > len) return 1;
    if (exif_number(tiff + at, 2, little) == 0x0112) {
      const int v = int(exif_number(tiff + at + 8, 2, little));
      return v >= 1 && v <= 8 ? v : 1;
    }
  }
  return 1;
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

// Reads the header into `header` and, with `out`, the pixels scaled in the DCT to the smallest
// scale whose longer side still reaches `min_side`. No object that needs unwinding lives in this
// frame between setjmp and the library calls that may jump.
bool read_jpeg(Input& in, Header& header, Decoded* out, std::uint32_t min_side,
               std::uint64_t max_pixels) {
  jpeg_decompress_struct info{};
  JpegError err{};
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpeg_fail;
  err.mgr.emit_message = jpeg_quiet;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    if (out) out->error = std::string("JPEG cannot be decoded: ") + err.message;
    return false;
  }
  jpeg_create_decompress(&info);
  if (in.file)
    jpeg_stdio_src(&info, in.file);
  else
    jpeg_mem_src(&info, in.bytes.data(), static_cast<unsigned long>(in.bytes.size()));
  jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&info, TRUE);
  header.format = Format::jpeg;
  header.width = info.image_width;
  header.height = info.image_height;
  for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next) {
    const int o = exif_orientation(m->data, m->data_length);
    if (o != 1) header.orientation = o;
  }
  if (!out) {
    jpeg_destroy_decompress(&info);
    return true;
  }
  const std::uint32_t longer = std::max(info.image_width, info.image_height);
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
  jpeg_calc_output_dimensions(&info);
  const std::uint32_t w = info.output_width, h = info.output_height;
  if (too_many(w, h, max_pixels)) {
    jpeg_destroy_decompress(&info);
    out->error = size_error(header.width, header.height);
    return false;
  }
  // The library's own buffers (a progressive picture keeps every coefficient at full size) are
  // held to the same bound: beyond it the decode fails instead of allocating.
  info.mem->max_memory_to_use = long(std::min<std::uint64_t>(max_pixels * 4, LONG_MAX / 2));
  jpeg_start_decompress(&info);
  std::vector<std::uint8_t>& px = out->picture.bgra;
  px.resize(std::size_t(w) * h * 4);
  while (info.output_scanline < h) {
    JSAMPROW row = px.data() + std::size_t(info.output_scanline) * w * 4;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  out->picture.width = w;
  out->picture.height = h;
  return true;
}

// ---- PNG ----

bool begin_png(Input& in, png_image& image) {
  image = png_image{};
  image.version = PNG_IMAGE_VERSION;
  return in.file ? png_image_begin_read_from_stdio(&image, in.file)
                 : png_image_begin_read_from_memory(&image, in.bytes.data(), in.bytes.size());
}

Decoded decode_png(Input& in, std::uint64_t max_pixels) {
  png_image image;
  if (!begin_png(in, image)) return failure(std::string("PNG cannot be decoded: ") + image.message);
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
  out.picture.width = image.width;
  out.picture.height = image.height;
  return out;
}

// ---- WebP ----

Decoded decode_webp(Input& in, std::uint64_t max_pixels) {
  const std::vector<std::uint8_t> bytes = in.all();
  int w = 0, h = 0;
  if (!WebPGetInfo(bytes.data(), bytes.size(), &w, &h)) return failure("WebP cannot be decoded");
  if (too_many(std::uint64_t(w), std::uint64_t(h), max_pixels))
    return failure(size_error(std::uint64_t(w), std::uint64_t(h)));
  Decoded out;
  out.picture.bgra.resize(std::size_t(w) * std::size_t(h) * 4);
  if (!WebPDecodeBGRAInto(bytes.data(), bytes.size(), out.picture.bgra.data(),
                          out.picture.bgra.size(), w * 4))
    return failure("WebP cannot be decoded");
  out.picture.width = std::uint32_t(w);
  out.picture.height = std::uint32_t(h);
  return out;
}

// ---- GIF (the first frame on its logical screen) ----

int gif_read(GifFileType* gif, GifByteType* dst, int n) {
  return int(static_cast<Input*>(gif->UserData)->read(dst, std::size_t(std::max(n, 0))));
}

struct GifCloser {
  void operator()(GifFileType* g) const {
    int error = 0;
    DGifCloseFile(g, &error);
  }
};
using GifPtr = std::unique_ptr<GifFileType, GifCloser>;

GifPtr open_gif(Input& in) {
  int error = 0;
  return GifPtr(DGifOpen(&in, gif_read, &error));
}

Decoded decode_gif(Input& in, std::uint64_t max_pixels) {
  GifPtr gif = open_gif(in);
  if (!gif) return failure("GIF cannot be decoded");
  const int sw = gif->SWidth, sh = gif->SHeight;
  if (too_many(std::uint64_t(std::max(sw, 0)), std::uint64_t(std::max(sh, 0)), max_pixels))
    return failure(size_error(std::uint64_t(std::max(sw, 0)), std::uint64_t(std::max(sh, 0))));
  Decoded out;
  std::vector<std::uint8_t>& px = out.picture.bgra;
  px.assign(std::size_t(sw) * std::size_t(sh) * 4, 0);
  int transparent = -1;
  GifRecordType type = UNDEFINED_RECORD_TYPE;
  do {
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) break;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif.get(), &code, &ext) == GIF_ERROR) break;
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4 && (ext[1] & 1)) transparent = ext[4];
      while (ext)
        if (DGifGetExtensionNext(gif.get(), &ext) == GIF_ERROR) return failure("GIF cannot be decoded");
    } else if (type == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif.get()) == GIF_ERROR) break;
      const GifImageDesc& d = gif->Image;
      const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
      if (!map || d.Width <= 0 || d.Height <= 0 ||
          std::uint64_t(d.Width) * std::uint64_t(d.Height) > max_pixels)
        break;
      std::vector<GifPixelType> line(std::size_t(d.Width));
      auto put = [&](int y) {
        for (int x = 0; x < d.Width; ++x) {
          const int X = d.Left + x, Y = d.Top + y;
          if (X < 0 || Y < 0 || X >= sw || Y >= sh) continue;
          const int c = line[std::size_t(x)];
          if (c == transparent || c >= map->ColorCount) continue;
          std::uint8_t* p = &px[(std::size_t(Y) * std::size_t(sw) + std::size_t(X)) * 4];
          p[0] = map->Colors[c].Blue, p[1] = map->Colors[c].Green, p[2] = map->Colors[c].Red;
          p[3] = 255;
        }
      };
      static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
      const int passes = d.Interlace ? 4 : 1;
      for (int pass = 0; pass < passes; ++pass)
        for (int y = d.Interlace ? kStart[pass] : 0; y < d.Height; y += d.Interlace ? kStep[pass] : 1) {
          if (DGifGetLine(gif.get(), line.data(), d.Width) == GIF_ERROR)
            return failure("GIF cannot be decoded");
          put(y);
        }
      out.picture.width = std::uint32_t(sw);
      out.picture.height = std::uint32_t(sh);
      return out;
    }
  } while (type != TERMINATE_RECORD_TYPE);
  return failure("GIF cannot be decoded");
}

// ---- both entries ----

std::optional<Header> header_of(Input& in) {
  Header header;
  header.format = sniff(in);
  switch (header.format) {
    case Format::jpeg:
      if (!read_jpeg(in, header, nullptr, 0, 0)) return std::nullopt;
      break;
    case Format::png: {
      png_image image;
      if (!begin_png(in, image)) return std::nullopt;
      header.width = image.width;
      header.height = image.height;
      png_image_free(&image);
      break;
    }
    case Format::webp: {
      // The sizes stand in the first chunk headers.
      std::uint8_t head[64];
      const std::size_t n = in.read(head, sizeof head);
      int w = 0, h = 0;
      if (!WebPGetInfo(head, n, &w, &h)) return std::nullopt;
      header.width = std::uint32_t(w);
      header.height = std::uint32_t(h);
      break;
    }
    case Format::gif: {
      GifPtr gif = open_gif(in);
      if (!gif || gif->SWidth <= 0 || gif->SHeight <= 0) return std::nullopt;
      header.width = std::uint32_t(gif->SWidth);
      header.height = std::uint32_t(gif->SHeight);
      break;
    }
    case Format::none:
      return std::nullopt;
  }
  return header;
}

Decoded decode(Input& in, std::uint32_t min_side, std::uint64_t max_pixels) {
  Decoded out;
  switch (sniff(in)) {
    case Format::jpeg: {
      Header header;
      if (!read_jpeg(in, header, &out, min_side, max_pixels)) return failure(std::move(out.error));
      out.orientation = header.orientation;
      break;
    }
    case Format::png:
      out = decode_png(in, max_pixels);
      break;
    case Format::webp:
      out = decode_webp(in, max_pixels);
      break;
    case Format::gif:
      out = decode_gif(in, max_pixels);
      break;
    case Format::none:
      return failure("not a JPEG, PNG, WebP or GIF picture");
  }
  if (!out.error.empty()) return out;
  out.ok = true;
  premultiply(out.picture);
  return out;
}

// One axis of an area-averaging shrink: for each output cell, the source cells it covers and
// their weights.
struct Span {
  std::uint32_t first;
  std::vector<float> weights;
};

std::vector<Span> area_spans(std::uint32_t from, std::uint32_t to) {
  std::vector<Span> spans(to);
  const double ratio = double(from) / double(to);
  for (std::uint32_t i = 0; i < to; ++i) {
    const double a = i * ratio, b = (i + 1) * ratio;
    const std::uint32_t s0 = std::uint32_t(std::floor(a));
    const std::uint32_t s1 = std::min(from, std::uint32_t(std::ceil(b)));
    spans[i].first = s0;
    for (std::uint32_t s = s0; s < s1; ++s) {
      const double w = std::min(b, double(s + 1)) - std::max(a, double(s));
      spans[i].weights.push_back(float(w / ratio));
    }
  }
  return spans;
}

}  // namespace

std::optional<Header> read_header(std::span<const std::uint8_t> bytes) {
  Input in{bytes};
  return header_of(in);
}

std::optional<Header> read_file_header(const std::filesystem::path& file) {
  FilePtr f(std::fopen(file.c_str(), "rb"));
  if (!f) return std::nullopt;
  Input in{{}, f.get()};
  return header_of(in);
}

Decoded decode_picture(std::span<const std::uint8_t> bytes, std::uint32_t min_side,
                       std::uint64_t max_pixels) {
  Input in{bytes};
  return decode(in, min_side, max_pixels);
}

Decoded decode_file(const std::filesystem::path& file, std::uint32_t min_side,
                    std::uint64_t max_pixels) {
  FilePtr f(std::fopen(file.c_str(), "rb"));
  if (!f) return failure("cannot read " + file.string());
  Input in{{}, f.get()};
  return decode(in, min_side, max_pixels);
}

Picture scale_to_fit(const Picture& p, std::uint32_t side) {
  const std::uint32_t longer = std::max(p.width, p.height);
  if (longer == 0 || longer <= side) return p;
  const double s = double(side) / double(longer);
  const std::uint32_t w = std::max<std::uint32_t>(1, std::uint32_t(std::lround(s * p.width)));
  const std::uint32_t h = std::max<std::uint32_t>(1, std::uint32_t(std::lround(s * p.height)));
  const std::vector<Span> xs = area_spans(p.width, w), ys = area_spans(p.height, h);
  // Rows first into a float buffer of w columns, then columns.
  std::vector<float> rows(std::size_t(w) * p.height * 4);
  for (std::uint32_t y = 0; y < p.height; ++y) {
    const std::uint8_t* src = &p.bgra[std::size_t(y) * p.width * 4];
    float* dst = &rows[std::size_t(y) * w * 4];
    for (std::uint32_t x = 0; x < w; ++x) {
      float acc[4] = {0, 0, 0, 0};
      const Span& sp = xs[x];
      for (std::size_t k = 0; k < sp.weights.size(); ++k) {
        const std::uint8_t* q = src + std::size_t(sp.first + k) * 4;
        for (int c = 0; c < 4; ++c) acc[c] += sp.weights[k] * q[c];
      }
      std::copy(acc, acc + 4, dst + std::size_t(x) * 4);
    }
  }
  Picture out;
  out.width = w;
  out.height = h;
  out.has_alpha = p.has_alpha;
  out.bgra.resize(std::size_t(w) * h * 4);
  for (std::uint32_t y = 0; y < h; ++y) {
    const Span& sp = ys[y];
    for (std::uint32_t x = 0; x < w; ++x)
      for (std::size_t c = 0; c < 4; ++c) {
        float acc = 0;
        for (std::size_t k = 0; k < sp.weights.size(); ++k)
          acc += sp.weights[k] * rows[(std::size_t(sp.first + k) * w + x) * 4 + c];
        out.bgra[(std::size_t(y) * w + x) * 4 + c] =
            std::uint8_t(std::clamp(std::lround(acc), 0l, 255l));
      }
  }
  return out;
}

Picture upright(Picture p, int orientation) {
  if (orientation <= 1 || orientation > 8) return p;
  const bool swap = orientation >= 5;
  const std::uint32_t W = p.width, H = p.height;
  Picture out;
  out.width = swap ? H : W;
  out.height = swap ? W : H;
  out.has_alpha = p.has_alpha;
  out.bgra.resize(p.bgra.size());
  for (std::uint32_t y = 0; y < H; ++y)
    for (std::uint32_t x = 0; x < W; ++x) {
      std::uint32_t nx = x, ny = y;
      switch (orientation) {
        case 2: nx = W - 1 - x; break;
        case 3: nx = W - 1 - x, ny = H - 1 - y; break;
        case 4: ny = H - 1 - y; break;
        case 5: nx = y, ny = x; break;
        case 6: nx = H - 1 - y, ny = x; break;
        case 7: nx = H - 1 - y, ny = W - 1 - x; break;
        default: nx = y, ny = W - 1 - x; break;  // 8
      }
      std::memcpy(&out.bgra[(std::size_t(ny) * out.width + nx) * 4],
                  &p.bgra[(std::size_t(y) * W + x) * 4], 4);
    }
  return out;
}

Decoded decode_for_tier(const std::filesystem::path& file, std::uint32_t tier,
                        std::uint64_t max_pixels) {
  if (tier > 4) return failure("no picture tier " + std::to_string(tier));
  const std::uint32_t side = kTierPixels[tier];
  const std::uint32_t thumb = tier <= 1 ? 64 : side;
  Decoded d = decode_file(file, thumb, max_pixels);
  if (!d.ok) return d;
  d.picture = scale_to_fit(scale_to_fit(d.picture, thumb), side);
  return d;
}

}  // namespace tessary_core::picture_decode
