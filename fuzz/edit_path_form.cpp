// Editable path form and the path edits on top of it. The normal form must be
// a fixed point and keep the segment count; the compact form must read back
// with the same count; every edit must survive whatever the tokeniser yields.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scene/path/abs_segment.h"
#include "scene/path/anchor_delete.h"
#include "scene/path/anchor_edit.h"
#include "scene/path/arc_center.h"
#include "scene/path/corner_fillet.h"
#include "scene/path/curve_fitter.h"
#include "scene/path/edit_path.h"

// Checks the normal and compact forms of the input text first, then feeds the normal form to the
// edits, with indices and amounts taken from the leading input bytes. The same bytes thus serve as
// path text and as parameters. Most edit results are dropped, so those calls only have to return;
// the segments parsed at the start also drive the arc and pencil steps at the end.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  using namespace svgscene;

  const EditSegList segs = parse_path_segs(text);
  const std::string normal = normalize_path_d(text);
  if (segs.empty() != normal.empty()) __builtin_trap();
  if (!normal.empty()) {
    if (normalize_path_d(normal) != normal) __builtin_trap();
    if (parse_path_segs(normal).size() != segs.size()) __builtin_trap();
  }
  const std::string compact = compact_path_d(text);
  if (tokenize_path_d(compact).size() != tokenize_path_d(text).size()) __builtin_trap();

  if (size > 4096 || segs.empty()) return 0;

  // Indices and parameters from the first bytes.
  const auto byte = [&](std::size_t i) { return i < size ? static_cast<std::int32_t>(data[i]) : 0; };
  const std::int32_t n = static_cast<std::int32_t>(segs.size());
  // The result runs from -1 to n, one step outside the valid indices at either end. With n = 3,
  // byte 0 gives -1 and byte 4 gives 4 % 5 - 1 = 3, one past the last segment.
  const std::int32_t a = byte(0) % (n + 2) - 1;
  const std::int32_t b = byte(1) % (n + 2) - 1;
  // Holds a twice, so the edits also meet a repeated index, and in no fixed order.
  const std::vector<std::int32_t> picked = {a, b, a};

  (void)insert_anchor_points(normal, picked);
  (void)set_segment_type(normal, picked, byte(2) % 8);
  (void)make_anchor_corner(normal, a);
  (void)drag_anchor_handles(normal, a, byte(3) - 128, byte(4) - 128);
  bool line = false;
  (void)retract_handle(normal, a, byte(5) % 4, line);
  bool emptied = false;
  (void)delete_path_anchors(normal, picked, &emptied, true);
  (void)delete_path_anchors(normal, picked, &emptied, false);
  std::vector<std::int32_t> sel;
  (void)fillet_path_corners(normal, picked, &sel, 1 + byte(6) % 20);
  for (std::int32_t s : sel)
    if (s < 0) __builtin_trap();
  (void)round_polyline_corners(normal, 1 + byte(7) % 20);

  std::vector<AbsSegment> recs;
  if (to_absolute_segments(segs, recs)) {
    if (recs.size() != segs.size()) __builtin_trap();
    double px = 0, py = 0;
    for (const AbsSegment& r : recs) {
      (void)segment_record_text(r, 1 + byte(8) % 8);
      if (r.cmd == 'A') (void)arc_to_center(r, px, py);
      // Moves the start point on only after arc_to_center has used it, since an arc begins where
      // the previous segment ended.
      px = r.x;
      py = r.y;
    }
  }

  std::vector<Point> pts;
  for (const EditSeg& s : segs)
    if (pts.size() < 512) pts.push_back(edit_seg_end(s));
  (void)pencil_path_d(pts, byte(9) % 5);
  return 0;
}
