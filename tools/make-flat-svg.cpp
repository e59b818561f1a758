// make-flat-svg OUT N
//
// Writes a flat drawing of N everyday objects (rectangles, circles, paths,
// texts, small groups, each with its own fill, stroke and id) as the children
// of the root svg element, the way maps, charts and CAD exports arrive from
// other programs. The same N always gives the same bytes, the drawing the
// canvas benchmarks measure; 100000 objects make about 10 MB. OUT is
// replaced atomically.
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>

#include "bench/drawing_generator.h"
#include "util/file_io.h"

namespace {

// Enough for a drawing of about 10 GB: larger counts are a typing slip.
constexpr std::size_t kMaxObjects = 100'000'000;

int usage() {
  std::fprintf(stderr, "usage: make-flat-svg OUT N\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return usage();
  const std::string_view count = argv[2];
  std::size_t n = 0;
  const auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), n);
  if (ec != std::errc() || end != count.data() + count.size() || n > kMaxObjects) {
    std::fprintf(stderr, "make-flat-svg: N must be a whole number from 0 to %zu\n", kMaxObjects);
    return 2;
  }
  const std::string svg = bench::flat_drawing(n, bench::Placement::loose);
  const kb::Status st = kb::write_file_atomic(argv[1], svg);
  if (!st.ok()) {
    std::fprintf(stderr, "make-flat-svg: %s\n", st.error().message.c_str());
    return 1;
  }
  return 0;
}
