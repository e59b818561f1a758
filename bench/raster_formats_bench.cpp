// The raster engine's GIF reader against giflib's DGifSlurp on the same
// 4000x3000 file in memory (written by our writer: a smooth picture with
// noise over 256 colours), and the writer itself.
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "raster/document/image_document.h"
#include "raster/document/vmarray.h"
#include "raster/formats/gif.h"

namespace {

constexpr int kRows = 3000;
constexpr int kCols = 4000;

TesselImageDocument* picture() {
  TesselImageDocument* d = nullptr;
  tessel_image_document_create(kRows, kCols, 8, 1, TESSEL_MODE_INDEXED, &d);
  uint32_t seed = 1;
  const TesselPlane p = tessel_vmarray_plane8(d->channel_arrays[0]);
  for (int r = 0; r < kRows; ++r) {
    uint8_t* row = p.data + static_cast<int64_t>(r) * p.stride;
    for (int c = 0; c < kCols; ++c) {
      seed = seed * 1664525u + 1013904223u;
      const double v = 128 + 60 * std::sin(r / 150.0) + 60 * std::cos(c / 230.0 + r / 700.0);
      row[c] = static_cast<uint8_t>(std::clamp(v + static_cast<double>(seed >> 29) - 4, 0.0, 255.0));
    }
  }
  return d;
}

const std::vector<uint8_t>& gif_file() {
  static const std::vector<uint8_t> bytes = [] {
    TesselImageDocument* d = picture();
    std::vector<uint8_t> out(tessel_gif_document_max_encoded_length(d));
    uint64_t n = 0;
    tessel_gif_document_write_bytes(d, out.data(), out.size(), &n);
    out.resize(n);
    tessel_image_document_free(d);
    return out;
  }();
  return bytes;
}

void BM_GifRead4000x3000_Tessel(benchmark::State& state) {
  const std::vector<uint8_t>& file = gif_file();
  for (auto _ : state) {
    TesselImageDocument* d = nullptr;
    if (tessel_read_gif_document_from_bytes(file.data(), file.size(), &d) != TESSEL_OK) state.SkipWithError("read");
    benchmark::DoNotOptimize(d);
    tessel_image_document_free(d);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRows * kCols);
  state.counters["file_MB"] = static_cast<double>(file.size()) / 1e6;
}
BENCHMARK(BM_GifRead4000x3000_Tessel)->Unit(benchmark::kMillisecond);

struct MemorySource {
  const std::vector<uint8_t>* bytes;
  size_t pos;
};

int read_memory(GifFileType* f, GifByteType* out, int n) {
  auto* s = static_cast<MemorySource*>(f->UserData);
  const size_t take = std::min<size_t>(static_cast<size_t>(n), s->bytes->size() - s->pos);
  std::memcpy(out, s->bytes->data() + s->pos, take);
  s->pos += take;
  return static_cast<int>(take);
}

void BM_GifRead4000x3000_GiflibSlurp(benchmark::State& state) {
  const std::vector<uint8_t>& file = gif_file();
  for (auto _ : state) {
    MemorySource src{&file, 0};
    int err = 0;
    GifFileType* g = DGifOpen(&src, read_memory, &err);
    if (!g || DGifSlurp(g) != GIF_OK) state.SkipWithError("giflib");
    benchmark::DoNotOptimize(g->SavedImages);
    DGifCloseFile(g, &err);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRows * kCols);
}
BENCHMARK(BM_GifRead4000x3000_GiflibSlurp)->Unit(benchmark::kMillisecond);

void BM_GifWrite4000x3000_Tessel(benchmark::State& state) {
  TesselImageDocument* d = picture();
  std::vector<uint8_t> out(tessel_gif_document_max_encoded_length(d));
  for (auto _ : state) {
    uint64_t n = 0;
    if (tessel_gif_document_write_bytes(d, out.data(), out.size(), &n) != TESSEL_OK) state.SkipWithError("write");
    benchmark::DoNotOptimize(n);
  }
  tessel_image_document_free(d);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRows * kCols);
}
BENCHMARK(BM_GifWrite4000x3000_Tessel)->Unit(benchmark::kMillisecond);

}  // namespace
