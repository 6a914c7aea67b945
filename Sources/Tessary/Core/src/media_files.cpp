#include "tessary_core/media_files.hpp"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <webp/decode.h>

#include "tessary_core/files.hpp"

namespace tessary_core {
namespace {

namespace fs = std::filesystem;

std::string lowerExtension(const fs::path& file) {
  std::string ext = file.extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view ext) {
  return std::find(list.begin(), list.end(), ext) != list.end();
}

constexpr std::array<std::string_view, 20> kRawExtensions{
    "cr2", "cr3", "nef", "nrw", "arw", "srf", "sr2", "dng", "raf", "orf",
    "rw2", "pef", "srw", "3fr", "iiq", "x3f", "erf", "kdc", "mos", "mrw"};

constexpr std::array<std::string_view, 9> kExtraMedia{"webm", "mkv",  "ogg",  "oga", "opus",
                                                      "flac", "apng", "webp", "avif"};

// The extensions of picture, movie and sound types the system knows.
constexpr std::array<std::string_view, 44> kKnownMedia{
    "jpg",  "jpeg", "jpe", "png", "gif", "bmp",  "tif", "tiff", "heic", "heif", "ico",
    "icns", "svg",  "psd", "tga", "jp2", "jxl",  "exr", "hdr",  "pbm",  "pgm",  "ppm",
    "mp4",  "m4v",  "mov", "avi", "mpg", "mpeg", "3gp", "wmv",  "flv",  "mts",  "m2ts",
    "mp3",  "m4a",  "aac", "wav", "aif", "aiff", "caf", "wma",  "mid",  "midi", "ts"};

enum class Format { none, png, jpeg, gif, webp };

Format sniff(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  unsigned char head[16] = {};
  in.read(reinterpret_cast<char*>(head), sizeof head);
  const std::streamsize n = in.gcount();
  if (n >= 8 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0) return Format::png;
  if (n >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return Format::jpeg;
  if (n >= 6 && (std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0)) {
    return Format::gif;
  }
  if (n >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WEBP", 4) == 0) {
    return Format::webp;
  }
  return Format::none;
}

// ---- EXIF orientation ----

std::uint32_t readU(const unsigned char* p, int bytes, bool little) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) {
    const std::uint32_t b = p[little ? i : bytes - 1 - i];
    v |= b << (8 * i);
  }
  return v;
}

// The orientation tag (1-8) of an APP1 "Exif" block; 1 when absent or unreadable.
int exifOrientation(const unsigned char* data, std::size_t size) {
  if (size < 14 || std::memcmp(data, "Exif\0\0", 6) != 0) return 1;
  const unsigned char* tiff = data + 6;
  const std::size_t len = size - 6;
  const bool little = tiff[0] == 'I' && tiff[1] == 'I';
  if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return 1;
  const std::uint32_t ifd = readU(tiff + 4, 4, little);
  if (ifd + 2 > len) return 1;
  const std::uint32_t count = readU(tiff + ifd, 2, little);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t at = ifd + 2 + std::size_t{i} * 12;
    if (at + 12 > len) return 1;
    if (readU(tiff + at, 2, little) == 0x0112) {
      const int v = static_cast<int>(readU(tiff + at + 8, 2, little));
      return v >= 1 && v <= 8 ? v : 1;
    }
  }
  return 1;
}

// ---- JPEG ----

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

void jpegFail(j_common_ptr info) {
  auto* err = reinterpret_cast<JpegError*>(info->err);
  std::longjmp(err->jump, 1);
}

void jpegQuiet(j_common_ptr, int) {}

struct JpegOut {
  int width = 0, height = 0, orientation = 1;
  std::vector<std::uint8_t>* rgb = nullptr;  // none: header only
};

// Reads the header (and, with `out.rgb`, the pixels scaled down by libjpeg towards `want`).
// No C++ object lives between setjmp and the library calls that may jump.
bool readJpeg(std::FILE* f, JpegOut* out, int want, std::uint64_t limit) {
  jpeg_decompress_struct info;
  JpegError err;
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpegFail;
  err.mgr.emit_message = jpegQuiet;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, f);
  jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&info, TRUE);
  out->orientation = 1;
  for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next) {
    if (m->marker == JPEG_APP0 + 1) {
      const int o = exifOrientation(m->data, m->data_length);
      if (o != 1) out->orientation = o;
    }
  }
  out->width = static_cast<int>(info.image_width);
  out->height = static_cast<int>(info.image_height);
  if (!out->rgb) {
    jpeg_destroy_decompress(&info);
    return true;
  }
  const unsigned longer = std::max(info.image_width, info.image_height);
  unsigned denom = 1;
  while (denom < 8 && longer / (denom * 2) >= static_cast<unsigned>(want)) denom *= 2;
  info.scale_num = 1;
  info.scale_denom = denom;
  info.out_color_space = JCS_RGB;
  jpeg_calc_output_dimensions(&info);
  if (std::uint64_t{info.output_width} * info.output_height > limit) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_start_decompress(&info);
  out->width = static_cast<int>(info.output_width);
  out->height = static_cast<int>(info.output_height);
  out->rgb->resize(std::size_t{info.output_width} * info.output_height * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out->rgb->data() + std::size_t{info.output_scanline} * info.output_width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// ---- decoding to RGBA (straight alpha) ----

struct Rgba {
  int width = 0, height = 0, orientation = 1;
  std::vector<std::uint8_t> px;
};

std::optional<Rgba> decodeJpeg(const fs::path& file, int want, std::uint64_t limit) {
  File f(std::fopen(file.c_str(), "rb"));
  if (!f) return std::nullopt;
  std::vector<std::uint8_t> rgb;
  JpegOut out;
  out.rgb = &rgb;
  if (!readJpeg(f.get(), &out, want, limit)) return std::nullopt;
  Rgba r{out.width, out.height, out.orientation, {}};
  r.px.resize(std::size_t(out.width) * out.height * 4);
  for (std::size_t i = 0, n = std::size_t(out.width) * out.height; i < n; ++i) {
    r.px[i * 4] = rgb[i * 3];
    r.px[i * 4 + 1] = rgb[i * 3 + 1];
    r.px[i * 4 + 2] = rgb[i * 3 + 2];
    r.px[i * 4 + 3] = 255;
  }
  return r;
}

std::optional<Rgba> decodePng(const fs::path& file, std::uint64_t limit) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str())) return std::nullopt;
  if (std::uint64_t{image.width} * image.height > limit) {
    png_image_free(&image);
    return std::nullopt;
  }
  image.format = PNG_FORMAT_RGBA;
  Rgba r{static_cast<int>(image.width), static_cast<int>(image.height), 1, {}};
  r.px.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, r.px.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  return r;
}

std::optional<Rgba> decodeWebp(const fs::path& file, std::uint64_t limit) {
  Result<std::string> bytes = files::read(file);
  if (!bytes) return std::nullopt;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes->data());
  int w = 0, h = 0;
  if (!WebPGetInfo(data, bytes->size(), &w, &h)) return std::nullopt;
  if (w <= 0 || h <= 0 || std::uint64_t(w) * std::uint64_t(h) > limit) return std::nullopt;
  Rgba r{w, h, 1, {}};
  r.px.resize(std::size_t(w) * h * 4);
  if (!WebPDecodeRGBAInto(data, bytes->size(), r.px.data(), r.px.size(), w * 4)) {
    return std::nullopt;
  }
  return r;
}

struct GifCloser {
  void operator()(GifFileType* g) const {
    int err = 0;
    DGifCloseFile(g, &err);
  }
};

// The first frame of a GIF on its logical screen.
std::optional<Rgba> decodeGif(const fs::path& file, std::uint64_t limit, bool headerOnly,
                              int* outW = nullptr, int* outH = nullptr) {
  int err = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpenFileName(file.c_str(), &err));
  if (!gif) return std::nullopt;
  const int sw = gif->SWidth, sh = gif->SHeight;
  if (sw <= 0 || sh <= 0) return std::nullopt;
  if (outW) *outW = sw;
  if (outH) *outH = sh;
  if (headerOnly) return Rgba{sw, sh, 1, {}};
  if (std::uint64_t(sw) * std::uint64_t(sh) > limit) return std::nullopt;
  Rgba r{sw, sh, 1, std::vector<std::uint8_t>(std::size_t(sw) * sh * 4, 0)};
  int transparent = -1;
  GifRecordType type = UNDEFINED_RECORD_TYPE;
  do {
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return std::nullopt;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif.get(), &code, &ext) == GIF_ERROR) return std::nullopt;
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4 && (ext[1] & 1))
        transparent = ext[4];
      while (ext) {
        if (DGifGetExtensionNext(gif.get(), &ext) == GIF_ERROR) return std::nullopt;
      }
    } else if (type == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return std::nullopt;
      const GifImageDesc& d = gif->Image;
      const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
      if (!map || d.Width <= 0 || d.Height <= 0 ||
          std::uint64_t(d.Width) * std::uint64_t(d.Height) > limit) {
        return std::nullopt;
      }
      std::vector<GifPixelType> line(static_cast<std::size_t>(d.Width));
      auto put = [&](int y) {
        for (int x = 0; x < d.Width; ++x) {
          const int px = d.Left + x, py = d.Top + y;
          if (px < 0 || py < 0 || px >= sw || py >= sh) continue;
          const int c = line[std::size_t(x)];
          if (c == transparent || c >= map->ColorCount) continue;
          std::uint8_t* o = &r.px[(std::size_t(py) * sw + px) * 4];
          o[0] = map->Colors[c].Red;
          o[1] = map->Colors[c].Green;
          o[2] = map->Colors[c].Blue;
          o[3] = 255;
        }
      };
      if (d.Interlace) {
        static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass) {
          for (int y = kStart[pass]; y < d.Height; y += kStep[pass]) {
            if (DGifGetLine(gif.get(), line.data(), d.Width) == GIF_ERROR) return std::nullopt;
            put(y);
          }
        }
      } else {
        for (int y = 0; y < d.Height; ++y) {
          if (DGifGetLine(gif.get(), line.data(), d.Width) == GIF_ERROR) return std::nullopt;
          put(y);
        }
      }
      return r;
    }
  } while (type != TERMINATE_RECORD_TYPE);
  return std::nullopt;
}

// Box-filtered scale to w × h of premultiplied RGBA.
std::vector<std::uint8_t> scaled(const std::vector<std::uint8_t>& src, int sw, int sh, int w,
                                 int h) {
  if (w == sw && h == sh) return src;
  std::vector<std::uint8_t> out(std::size_t(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    const int y0 = int(std::int64_t(y) * sh / h);
    const int y1 = std::max(y0 + 1, int(std::int64_t(y + 1) * sh / h));
    for (int x = 0; x < w; ++x) {
      const int x0 = int(std::int64_t(x) * sw / w);
      const int x1 = std::max(x0 + 1, int(std::int64_t(x + 1) * sw / w));
      std::uint64_t sum[4] = {0, 0, 0, 0};
      for (int yy = y0; yy < y1; ++yy) {
        const std::uint8_t* p = &src[(std::size_t(yy) * sw + x0) * 4];
        for (int xx = x0; xx < x1; ++xx, p += 4) {
          for (int c = 0; c < 4; ++c) sum[c] += p[c];
        }
      }
      const std::uint64_t n = std::uint64_t(y1 - y0) * std::uint64_t(x1 - x0);
      std::uint8_t* o = &out[(std::size_t(y) * w + x) * 4];
      for (int c = 0; c < 4; ++c) o[c] = static_cast<std::uint8_t>((sum[c] + n / 2) / n);
    }
  }
  return out;
}

// The picture turned upright by an EXIF orientation (2-8).
media_loader::Picture oriented(media_loader::Picture p, int orientation) {
  if (orientation <= 1 || orientation > 8) return p;
  const bool swap = orientation >= 5;
  const int w = swap ? p.height : p.width, h = swap ? p.width : p.height;
  std::vector<std::uint8_t> out(p.bgra.size());
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      int nx = x, ny = y;
      switch (orientation) {
        case 2:
          nx = p.width - 1 - x;
          break;
        case 3:
          nx = p.width - 1 - x;
          ny = p.height - 1 - y;
          break;
        case 4:
          ny = p.height - 1 - y;
          break;
        case 5:
          nx = y;
          ny = x;
          break;
        case 6:
          nx = p.height - 1 - y;
          ny = x;
          break;
        case 7:
          nx = p.height - 1 - y;
          ny = p.width - 1 - x;
          break;
        case 8:
          nx = y;
          ny = p.width - 1 - x;
          break;
        default:
          break;
      }
      std::memcpy(&out[(std::size_t(ny) * w + nx) * 4], &p.bgra[(std::size_t(y) * p.width + x) * 4],
                  4);
    }
  }
  return {w, h, std::move(out)};
}

}  // namespace

// ---- safe_path ----

bool safe_path::isInside(const fs::path& path, const fs::path& folder) {
  char* base = ::realpath(folder.c_str(), nullptr);
  if (!base) return false;
  std::string root(base);
  std::free(base);
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return false;
  const std::string candidate(real);
  std::free(real);
  if (candidate == root) return true;
  if (root.empty() || root.back() != '/') root += '/';
  return candidate.starts_with(root);
}

bool safe_path::isMediaFile(const fs::path& file) {
  const std::string ext = lowerExtension(file);
  if (!ext.empty() &&
      (listed(kKnownMedia, ext) || listed(kRawExtensions, ext) || listed(kExtraMedia, ext))) {
    return true;
  }
  return media_loader::imageSize(file).has_value();
}

// ---- media_loader ----

bool media_loader::isRaw(const fs::path& file) {
  return listed(kRawExtensions, lowerExtension(file));
}

std::optional<media_loader::Size> media_loader::imageSize(const fs::path& file) {
  switch (sniff(file)) {
    case Format::png: {
      png_image image;
      std::memset(&image, 0, sizeof image);
      image.version = PNG_IMAGE_VERSION;
      if (!png_image_begin_read_from_file(&image, file.c_str())) return std::nullopt;
      const Size s{double(image.width), double(image.height)};
      png_image_free(&image);
      return s;
    }
    case Format::jpeg: {
      File f(std::fopen(file.c_str(), "rb"));
      if (!f) return std::nullopt;
      JpegOut out;
      if (!readJpeg(f.get(), &out, 0, 0)) return std::nullopt;
      if (out.orientation > 4) return Size{double(out.height), double(out.width)};
      return Size{double(out.width), double(out.height)};
    }
    case Format::gif: {
      int w = 0, h = 0;
      if (!decodeGif(file, 0, true, &w, &h)) return std::nullopt;
      return Size{double(w), double(h)};
    }
    case Format::webp: {
      std::ifstream in(file, std::ios::binary);
      std::string head(64, '\0');
      in.read(head.data(), std::streamsize(head.size()));
      head.resize(std::size_t(in.gcount()));
      int w = 0, h = 0;
      if (!WebPGetInfo(reinterpret_cast<const std::uint8_t*>(head.data()), head.size(), &w, &h)) {
        return std::nullopt;
      }
      return Size{double(w), double(h)};
    }
    case Format::none:
      break;
  }
  return std::nullopt;
}

std::optional<media_loader::Picture> media_loader::thumbnail(const fs::path& file, int maxPixelSize,
                                                             std::uint64_t pixelLimit) {
  if (maxPixelSize < 1) return std::nullopt;
  std::optional<Rgba> rgba;
  switch (sniff(file)) {
    case Format::png:
      rgba = decodePng(file, pixelLimit);
      break;
    case Format::jpeg:
      rgba = decodeJpeg(file, maxPixelSize, pixelLimit);
      break;
    case Format::gif:
      rgba = decodeGif(file, pixelLimit, false);
      break;
    case Format::webp:
      rgba = decodeWebp(file, pixelLimit);
      break;
    case Format::none:
      break;
  }
  if (!rgba || rgba->width <= 0 || rgba->height <= 0) return std::nullopt;
  // Premultiplied BGRA.
  for (std::size_t i = 0; i + 3 < rgba->px.size(); i += 4) {
    std::uint8_t* p = &rgba->px[i];
    const unsigned a = p[3];
    const std::uint8_t r = p[0];
    p[0] = static_cast<std::uint8_t>((p[2] * a + 127) / 255);
    p[1] = static_cast<std::uint8_t>((p[1] * a + 127) / 255);
    p[2] = static_cast<std::uint8_t>((r * a + 127) / 255);
  }
  const int longer = std::max(rgba->width, rgba->height);
  int w = rgba->width, h = rgba->height;
  if (longer > maxPixelSize) {
    const double f = double(maxPixelSize) / longer;
    w = std::max(1, int(std::lround(rgba->width * f)));
    h = std::max(1, int(std::lround(rgba->height * f)));
  }
  Picture p{w, h, scaled(rgba->px, rgba->width, rgba->height, w, h)};
  return oriented(std::move(p), rgba->orientation);
}

// ---- gesture_log ----

const fs::path& gesture_log::url() {
  static const fs::path kUrl = [] {
    std::error_code ec;
    fs::create_directories(files::cachesRoot(), ec);
    return files::cachesRoot() / "gesture.log";
  }();
  return kUrl;
}

void gesture_log::write(std::string_view entry) {
  writeTo(url(), entry);
}

void gesture_log::writeTo(const fs::path& file, std::string_view entry) {
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  const std::string line = std::string(stamp) + " " + std::string(entry) + "\n";
  if (File f{std::fopen(file.c_str(), "r+b")}) {
    std::fseek(f.get(), 0, SEEK_END);
    std::fwrite(line.data(), 1, line.size(), f.get());
    return;
  }
  (void)files::writeAtomic(file, line);
}

// ---- geometry ----

Rect spatial_grid::aabb(const CanvasElement& e) {
  if (e.angle() == 0) return e.frame();
  const double c = std::abs(std::cos(e.angle())), s = std::abs(std::sin(e.angle()));
  const double w = c * e.width() + s * e.height(), h = s * e.width() + c * e.height();
  return {e.x() + e.width() / 2 - w / 2, e.y() + e.height() / 2 - h / 2, w, h};
}

std::vector<double> import_layout::flat(const std::vector<Rect>& rects) {
  std::vector<double> out;
  out.reserve(rects.size() * 4);
  for (const Rect& r : rects) {
    out.push_back(r.width < 0 ? r.x + r.width : r.x);
    out.push_back(r.height < 0 ? r.y + r.height : r.y);
    out.push_back(std::abs(r.width));
    out.push_back(std::abs(r.height));
  }
  return out;
}

}  // namespace tessary_core
