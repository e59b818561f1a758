// The photo compositor on ten 4000 × 3000 RGBA layers with their surfaces
// already uploaded: one frame on all cores against a memcpy of the same
// 480 MB split over the same threads, frames per blend mode, and the blend
// kernels on one thread against pixman's composite on the same buffers.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "photodoc/composite/blend.h"
#include "photodoc/composite/compositor.h"
#include "photodoc/document.h"
#include "util/serial_queue.h"

#if TAVELLE_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

constexpr int kRows = 3000, kCols = 4000, kLayers = 10;
// 3000 * 4000 * 4 is 48 000 000 bytes a layer, hence 480 MB for ten.
constexpr std::size_t kLayerBytes = static_cast<std::size_t>(kRows) * kCols * 4;

// Holds the document, the compositor and the output buffer shared by the frame benchmarks. The
// pointers in layers do not own anything: they point into the document's layers and hold only
// while those stay in place. The constructor fills the pixels first and renders last, so timed
// frames start with the first render already done.
struct Fixture {
  std::unique_ptr<photodoc::PhotoDocument> doc = photodoc::new_document(photodoc::Mode::RGB, kRows, kCols, true, 72);
  photodoc::RasterCompositor compositor;
  std::vector<std::uint8_t> out = std::vector<std::uint8_t>(kLayerBytes);
  std::vector<photodoc::PixelLayer*> layers;

  Fixture() {
    // The new document's own layer is the first of the ten.
    for (int i = 0; i < kLayers; ++i) {
      photodoc::PixelLayer* p = nullptr;
      if (i == 0) {
        p = doc->active_pixel_layer();
      } else {
        auto l = std::make_unique<photodoc::PixelLayer>();
        l->reset_planes(doc->canvas(), 3, true, 0, 0);
        // The raw pointer is taken before the move below, which leaves l empty.
        p = l.get();
        photodoc::LayerPtr lp = std::move(l);
        doc->layers.insert(0, lp, -1);
      }
      for (int y = 0; y < kRows; ++y) {
        for (int k = 0; k < 3; ++k) {
          std::uint8_t* row = p->planes[static_cast<std::size_t>(k)].row(y);
          // The cast wraps modulo 256, and the slopes depend on plane and layer so that their
          // contents differ. In the bottom layer's row 0, x = 100 gives 100 in plane 0 and 300 -
          // 256 = 44 in plane 2.
          for (int x = 0; x < kCols; ++x) row[x] = static_cast<std::uint8_t>(x * (k + 1) + y * (i + 1));
        }
        if (p->transparency) {
          std::uint8_t* a = p->transparency->row(y);
          // Alpha stays between 128 and 255, so no pixel is fully clear and most need real
          // blending. Layer 1 starts at 128 + 17 = 145.
          for (int x = 0; x < kCols; ++x) a[x] = static_cast<std::uint8_t>(128 + ((x + y + 17 * i) & 127));
        }
      }
      layers.push_back(p);
    }
    frame();  // uploads every tile once
  }
  // Gives the ten layers one blend mode and then notifies the compositor; the pixels are
  // untouched. The fixture is shared, so a caller has to put mode 0 back when it is done.
  void set_blend(int mode) {
    for (auto* l : layers) l->blend = static_cast<std::uint8_t>(mode);
    compositor.layer_props_changed();
  }
  // Rows are packed without padding, 16 000 bytes each, which makes the output exactly kLayerBytes
  // long.
  void frame() { compositor.render_rgba(*doc, {}, out.data(), static_cast<std::size_t>(kCols) * 4); }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_CompositeFrame(benchmark::State& state) {
  Fixture& f = fixture();
  // The mode change stays outside the loop, so the timing covers rendering alone.
  f.set_blend(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    f.frame();
    benchmark::DoNotOptimize(f.out.data());
  }
  state.SetLabel(photodoc::blend_entry(static_cast<int>(state.range(0))).key);
  // Counts the bytes of the ten source layers, not of the single output, so the rate compares
  // directly with the memcpy benchmark.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kLayerBytes) * kLayers);
  f.set_blend(0);
}
// Every mode but dissolve and pass-through, which run normal's kernel.
BENCHMARK(BM_CompositeFrame)->Arg(0)->DenseRange(2, 26)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same 480 MB copied in tile-sized pieces over the same kind of threads
// (parked between frames, one per core).
void BM_MemcpyAllLayers(benchmark::State& state) {
  std::vector<std::vector<std::uint8_t>> src(kLayers, std::vector<std::uint8_t>(kLayerBytes, 1));
  std::vector<std::uint8_t> dst(kLayerBytes);
  constexpr std::size_t kChunk = 256 * 256 * 4;
  // Rounds up so that the tail is copied too: 48 000 000 / 262 144 gives 184 chunks, the last one
  // holding 27 648 bytes.
  const std::size_t chunks = (kLayerBytes + kChunk - 1) / kChunk;
  kb::WorkerPool workers;
  for (auto _ : state) {
    // A chunk writes only its own range of dst, so the threads need no locking. Within it the ten
    // sources go to the same destination in turn, matching a compositor that reads ten layers and
    // produces one.
    workers.run(chunks, [&](std::size_t c) {
      const std::size_t off = c * kChunk, n = std::min(kChunk, kLayerBytes - off);
      for (int l = 0; l < kLayers; ++l) std::memcpy(dst.data() + off, src[static_cast<std::size_t>(l)].data() + off, n);
    });
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kLayerBytes) * kLayers);
}
BENCHMARK(BM_MemcpyAllLayers)->Unit(benchmark::kMillisecond)->UseRealTime();

// One thread: ten layers blended into one buffer by the kernels, and by pixman.
struct Buffers {
  std::vector<std::vector<std::uint32_t>> src;
  std::vector<std::uint32_t> dst = std::vector<std::uint32_t>(static_cast<std::size_t>(kRows) * kCols);
  Buffers() {
    for (int l = 0; l < kLayers; ++l) {
      std::vector<std::uint32_t> s(static_cast<std::size_t>(kRows) * kCols);
      for (std::size_t i = 0; i < s.size(); ++i) {
        const std::uint32_t a = 128 + ((i + 17u * l) & 127);
        // Taking colours modulo a + 1 keeps them at or below alpha, as premultiplied pixels
        // require. For i = 200 in layer 0, alpha is 128 + 72 = 200 and the colours come out as
        // 200, 198 and 194.
        const std::uint32_t c = (i * (l + 1)) % (a + 1);
        s[i] = (a << 24) | (c << 16) | (((c * 3) % (a + 1)) << 8) | ((c * 7) % (a + 1));
      }
      src.push_back(std::move(s));
    }
  }
};

// Both single-thread benchmarks take their sources from here, so they blend identical pixels.
Buffers& buffers() {
  static Buffers b;
  return b;
}

void BM_KernelOneThread(benchmark::State& state) {
  Buffers& b = buffers();
  const int mode = static_cast<int>(state.range(0));
  for (auto _ : state) {
    // Every iteration starts again from opaque mid grey; otherwise it would blend onto the
    // previous result. The fill is timed here and in the pixman version alike.
    std::fill(b.dst.begin(), b.dst.end(), 0xFF808080u);
    for (int l = 0; l < kLayers; ++l) {
      for (int y = 0; y < kRows; ++y) {
        const std::size_t off = static_cast<std::size_t>(y) * kCols;
        photodoc::blend_row(mode, reinterpret_cast<std::uint8_t*>(b.dst.data() + off),
                            reinterpret_cast<const std::uint8_t*>(b.src[static_cast<std::size_t>(l)].data() + off),
                            kCols, 255);
      }
    }
    benchmark::DoNotOptimize(b.dst.data());
  }
  state.SetLabel(photodoc::blend_entry(mode).key);
}
BENCHMARK(BM_KernelOneThread)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

#if TAVELLE_HAVE_PIXMAN
void BM_PixmanOneThread(benchmark::State& state) {
  Buffers& b = buffers();
  // Arguments 0 and 2 pair these runs with the same arguments of BM_KernelOneThread.
  const pixman_op_t op = state.range(0) == 2 ? PIXMAN_OP_MULTIPLY : PIXMAN_OP_OVER;
  // pixman works directly on the vector's memory without copying it, so the buffers must outlive
  // these images.
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8b8g8r8, kCols, kRows, b.dst.data(), kCols * 4);
  std::vector<pixman_image_t*> src;
  for (auto& s : b.src) src.push_back(pixman_image_create_bits(PIXMAN_a8b8g8r8, kCols, kRows, s.data(), kCols * 4));
  for (auto _ : state) {
    std::fill(b.dst.begin(), b.dst.end(), 0xFF808080u);
    for (pixman_image_t* s : src) pixman_image_composite32(op, s, nullptr, dst, 0, 0, 0, 0, 0, 0, kCols, kRows);
    benchmark::DoNotOptimize(b.dst.data());
  }
  // Releases the image objects only; the pixels still belong to the shared buffers.
  for (pixman_image_t* s : src) pixman_image_unref(s);
  pixman_image_unref(dst);
  state.SetLabel(state.range(0) == 2 ? "multiply" : "over");
}
BENCHMARK(BM_PixmanOneThread)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace
