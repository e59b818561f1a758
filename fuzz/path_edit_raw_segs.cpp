// The canvas's path-edit segment reader and the edits made on its segments:
// arbitrary path data and indices must never crash, and what is written
// reads back to the same text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/pathedit/raw_segs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace canvas;
  if (size < 2 || size > 4096) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
  std::vector<RawSeg> segs = parseRawSegs(text);
  const std::string once = writeRawSegs(segs);
  if (writeRawSegs(parseRawSegs(once)) != once) __builtin_trap();
  const int n = static_cast<int>(segs.size());
  const int i = data[0] % (n + 2) - 1, j = data[1] % (n + 2) - 1;
  std::vector<PEGrip> grips;
  std::vector<PELine> lines;
  buildPEGrips(segs, grips, lines);
  (void)closingAnchorPartner(segs, i);
  (void)handlesSymmetric(segs, i, 1 + (data[1] & 1));
  (void)transformSelectedAnchors(normalizedRawSegs(segs), {i, j}, svgscene::Mat3{0, 1, -1, 0, 3, 4});
  std::vector<RawSeg> moved = segs;
  translateRawSegs(moved, 1.5, -2);
  moveRawAnchors(moved, {i, j}, 3, 4);
  buildPEGrips(moved, grips, lines);
  (void)keepAnchorSegs({i, j}, grips);
  return 0;
}
