#include "scene/path/anchor_delete.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace svgscene {
namespace {

struct AnchorDeleteCase {
  const char* d;
  std::vector<std::int32_t> selected;
  const char* expected;
  bool emptied;
};

void run_table(const std::vector<AnchorDeleteCase>& cases, bool break_closed) {
  for (const auto& c : cases) {
    bool emptied = !c.emptied;  // must be set either way
    EXPECT_EQ(delete_path_anchors(c.d, c.selected, &emptied, break_closed), c.expected) << c.d;
    EXPECT_EQ(emptied, c.emptied) << c.d;
  }
}

TEST(AnchorDeleteTest, BreakingMode) {
  run_table(
      {
          // Closed square, third corner: one open path from the corner after
          // it round to the corner before it; the closing line becomes an L.
          {"M0,0L10,0L10,10L0,10Z", {2}, "M0,10L0,0L10,0", false},
          // Last segment ends on the M point: its anchor and the M anchor
          // are the same anchor.
          {"M0,0L10,0L10,10L0,0Z", {0}, "M10,0L10,10", false},
          {"M0,0L10,0L10,10L0,0Z", {3}, "M10,0L10,10", false},
          {"M0,0L10,0L10,10L0,0Z", {3, 0}, "M10,0L10,10", false},
          {"M0,0L10,0L10,10L0,10Z", {0}, "M10,0L10,10L0,10", false},
          // Open path: pieces of two or more anchors; lone anchors vanish.
          {"M0,0L10,0L20,0L30,0L40,0", {2}, "M0,0L10,0M30,0L40,0", false},
          {"M0,0L10,0L20,0L30,0L40,0L50,0", {1, 3}, "M40,0L50,0", false},
          {"M0,0L10,0L20,0L30,0L40,0", {1, 3}, "", true},
          {"M0,0C0,10 10,10 10,0C10,-10 20,-10 20,0L30,0", {3}, "M0,0C0,10 10,10 10,0C10,-10 20,-10 20,0", false},
          // Every anchor of a subpath: it disappears.
          {"M0,0L10,0L10,10Z", {0, 1, 2}, "", true},
          {"M0,0L10,0L10,10ZM20,20L30,30", {0, 1, 2}, "M20,20L30,30", false},
          {"M0,0L10,0M20,20L30,30L40,40", {3}, "M0,0L10,0", false},
          {"M0,0L10,0M20,20L30,30L40,40", {4}, "M0,0L10,0M20,20L30,30", false},
          // Ignored indices: nothing to do.
          {"M0,0L10,0L10,10Z", {3, -1, 99}, "", false},
          {"M0,0L10,0L10,10Z", {}, "", false},
          {"M0,0L10,0L10,10", {1, 1, 1}, "", true},  // duplicates count once: M0,0 and L10,10 are lone
          {"", {0}, "", false},
          {"M5,5", {0}, "", true},  // a single segment is nothing usable
      },
      true);
}

TEST(AnchorDeleteTest, ClosedKeepingMode) {
  run_table(
      {
          // The anchor before a Z cannot go, and then nothing goes.
          {"M0,0L10,0L10,10L0,10Z", {3}, "", false},
          {"M0,0L10,0L10,10L0,10Z", {1, 3}, "", false},
          {"M0,0L10,0L10,10L0,10Z", {1}, "M0,0L10,10L0,10z", false},
          // The M: the subpath starts at its former first segment's end.
          {"M0,0L10,0L10,10L0,10Z", {0}, "M10,0L10,10L0,10z", false},
          // M, L, Z left over is removed whole.
          {"M0,0L10,0L10,10Z", {1}, "", true},
          {"M0,0L10,0L10,10ZM20,20L30,20L30,30Z", {1}, "M20,20L30,20L30,30z", false},
          {"M0,0L10,0L20,0", {1}, "M0,0L20,0", false},
          {"M0,0C1,1 2,2 10,0C11,1 12,2 20,0", {1}, "M0,0C11,1 12,2 20,0", false},
          {"M0,0L5,5M10,10L20,20", {1}, "M10,10L20,20", false},      // M after M: the earlier goes
          {"M0,0L10,0L10,10ZM5,5L6,6", {5}, "M0,0L10,0L10,10z", false},  // trailing M after Z goes
          {"M0,0L10,0", {1}, "", true},
          {"M0,0L10,0", {7, -2}, "", false},
          {"M0,0L10,0Z", {2}, "", false},
      },
      false);
}

TEST(AnchorDeleteTest, EmptiedIsOptional) {
  EXPECT_EQ(delete_path_anchors("M0,0L10,0L20,0", {2}, nullptr, true), "M0,0L10,0");
  EXPECT_EQ(delete_path_anchors("M1,1", {0}, nullptr, false), "");
}

}  // namespace
}  // namespace svgscene
