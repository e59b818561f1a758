// The subpath, join, smoothing, cut, subdivide and refit edits on arbitrary
// path data and indices. Every edit must return without crashing; results
// that claim a change must be readable path data in the normal form.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scene/path/edit_path.h"
#include "scene/path/join_anchors.h"
#include "scene/path/nearest_point.h"
#include "scene/path/refit.h"
#include "scene/path/scissor_cut.h"
#include "scene/path/smooth_anchors.h"
#include "scene/path/smooth_paths.h"
#include "scene/path/subdivide.h"
#include "scene/path/subpath_edit.h"

namespace {

// Drives the path edits with indices and a parameter taken from the first three input bytes and
// path text from the rest. Edits that return a path string pass through this check, where empty
// means no change was made. Other text must parse to segments and be left alone by a further
// normalising.
void check_normal(const std::string& out) {
  if (out.empty()) return;
  if (svgscene::parse_path_segs(out).empty()) __builtin_trap();
  if (svgscene::normalize_path_d(out) != out) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace svgscene;
  if (size < 3 || size > 4096) return 0;
  const auto byte = [&](std::size_t i) { return static_cast<std::int32_t>(data[i]); };
  const std::string_view text(reinterpret_cast<const char*>(data) + 3, size - 3);
  const std::int32_t n = static_cast<std::int32_t>(parse_path_segs(text).size());
  // Gives -1 to n, so both just-outside indices occur: with n = 4, byte 0 gives -1 and byte 5
  // gives 4. Adding 2 also keeps the divisor above zero for an empty path.
  const std::int32_t a = byte(0) % (n + 2) - 1;
  const std::int32_t b = byte(1) % (n + 2) - 1;
  // Runs from 1/258 to 256/258, strictly between 0 and 1.
  const double t = (byte(2) + 1) / 258.0;

  int sel = 0;
  check_normal(toggle_subpath_closed(text, a, &sel));
  check_normal(reorient_subpath(text, reorient_target_anchor(text, {a, b}), &sel));
  check_normal(join_end_anchors(text, a, b, &sel));
  std::vector<int> out_sel;
  check_normal(smooth_anchors(text, {a, b}, &out_sel));
  check_normal(subdivide_path_d(text));

  const PathHit hit = nearest_path_point(text, byte(0), byte(1));
  if (hit.found && !(hit.t > 0 && hit.t < 1)) __builtin_trap();
  // Without a hit the cut gets index a, which may be out of range.
  const CutResult cut = cut_path_at(text, hit.found ? hit.segment : a, t, 1 + byte(2) % 8);
  if (!cut.ok && !(cut.first.empty() && cut.second.empty())) __builtin_trap();

  (void)smooth_path_data(text);
  const std::string refit = refit_path_d(text, t);
  // Refitting may give nothing only for empty text, so unreadable text must still return
  // something.
  if (text.empty() != refit.empty()) __builtin_trap();
  return 0;
}
