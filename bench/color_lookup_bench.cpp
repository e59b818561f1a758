// The colour-lookup preview: reading a 65-point .cube file (274 625 lines)
// and running a 4000x3000 frame through a table.
#include <benchmark/benchmark.h>

#include <charconv>
#include <string>
#include <vector>

#include "gfx/color_lookup_3d.h"
#include "photodoc/color_lookup.h"

namespace {

// Builds a .cube text of n * n * n rows with red changing fastest, the order the format
// prescribes. Red is inverted, green is scaled by 0.9 and blue is left as it is, so the table
// isn't an identity. n must be at least 2, because every channel is divided by n - 1.
std::string lut_cube_text(int n) {
  std::string s = "TITLE \"bench\"\nLUT_3D_SIZE " + std::to_string(n) + "\n";
  char num[32];
  auto put = [&](double v, char sep) {
    // to_chars writes no terminating zero, so the number is appended up to the returned end
    // pointer.
    const auto end = std::to_chars(num, num + sizeof num, v, std::chars_format::fixed, 6).ptr;
    s.append(num, end);
    s += sep;
  };
  const double d = n - 1;
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r) {
        put(1 - r / d, ' ');
        put(g / d * 0.9, ' ');
        put(b / d, '\n');
      }
  return s;
}

void BM_LutParseCube65(benchmark::State& state) {
  const std::string text = lut_cube_text(65);
  for (auto _ : state) {
    photodoc::ColorLookup rec;
    benchmark::DoNotOptimize(photodoc::parse_cube_lut(text.data(), text.size(), rec, nullptr));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LutParseCube65)->Unit(benchmark::kMillisecond);

void BM_LutApply4000x3000(benchmark::State& state) {
  const std::string text = lut_cube_text(33);
  photodoc::ColorLookup rec;
  photodoc::parse_cube_lut(text.data(), text.size(), rec, nullptr);
  auto lut = photodoc::lut_color_filter(rec);
  std::vector<std::uint32_t> px(4000 * 3000);
  // The multiplier is odd and 12 000 000 pixels are fewer than 2^24, so the low 24 bits never
  // repeat and every pixel has its own opaque colour.
  for (std::size_t i = 0; i < px.size(); ++i) px[i] = 0xFF000000u | static_cast<std::uint32_t>((i * 2654435761u) & 0xFFFFFF);
  for (auto _ : state) gfx::apply_color_lookup(px.data(), 4000, 3000, 4000 * 4, *lut, 0xFFFFFFFF);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * px.size()));
}
BENCHMARK(BM_LutApply4000x3000)->Unit(benchmark::kMillisecond);

}  // namespace
