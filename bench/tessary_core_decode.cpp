// Decoding a 24-megapixel JPEG for a small texture tier: scaled in the DCT against decoded whole
// and then shrunk, in one run.
#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <cstdlib>

#include "tessary_core/picture_decode.hpp"

namespace {

const std::vector<uint8_t>& photo() {
  static const std::vector<uint8_t> bytes = [] {
    const uint32_t w = 6000, h = 4000;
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
    jpeg_set_quality(&info, 88, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(size_t(w) * 3);
    uint32_t seed = 1;
    while (info.next_scanline < h) {
      for (uint32_t x = 0; x < w; ++x) {
        seed = seed * 1664525u + 1013904223u;
        row[x * 3] = uint8_t((x * 255 / w + (seed >> 28)) & 0xFF);
        row[x * 3 + 1] = uint8_t(info.next_scanline * 255 / h);
        row[x * 3 + 2] = uint8_t((x ^ info.next_scanline) & 0xFF);
      }
      JSAMPROW r = row.data();
      jpeg_write_scanlines(&info, &r, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> v(out, out + size);
    free(out);
    return v;
  }();
  return bytes;
}

// To the 1/8 size (750 x 500): `scaled` decodes at that size, otherwise whole and then shrunk.
void BM_JpegToEighth(benchmark::State& state, bool scaled) {
  const auto& bytes = photo();
  for (auto _ : state) {
    auto d = tessary_core::picture_decode::decode_picture(bytes, scaled ? 750 : 0);
    auto p = tessary_core::picture_decode::scale_to_fit(d.picture, 750);
    benchmark::DoNotOptimize(p.bgra.data());
  }
  state.counters["MB/s"] = benchmark::Counter(double(bytes.size()) * double(state.iterations()) / 1e6,
                                               benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_JpegToEighth, dct_scaled, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_JpegToEighth, full_then_resize, false)->Unit(benchmark::kMillisecond);

}  // namespace
