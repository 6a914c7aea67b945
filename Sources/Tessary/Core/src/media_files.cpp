#include "tessary_core/media_files.hpp"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>

#include "tessary_core/files.hpp"
#include "tessary_core/picture_decode.hpp"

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

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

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
  const std::optional<picture_decode::Header> header = picture_decode::read_file_header(file);
  if (!header) return std::nullopt;
  if (header->orientation > 4) return Size{double(header->height), double(header->width)};
  return Size{double(header->width), double(header->height)};
}

std::optional<media_loader::Picture> media_loader::thumbnail(const fs::path& file, int maxPixelSize,
                                                             std::uint64_t pixelLimit) {
  if (maxPixelSize < 1) return std::nullopt;
  const auto side = static_cast<std::uint32_t>(maxPixelSize);
  picture_decode::Decoded d = picture_decode::decode_file(file, side, pixelLimit);
  if (!d.ok) return std::nullopt;
  return picture_decode::upright(picture_decode::scale_to_fit(d.picture, side), d.orientation);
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
