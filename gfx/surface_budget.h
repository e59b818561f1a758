#pragma once
// The memory budget of the surfaces one render allocates besides its target
// (filter layers and their working images, pattern tiles, masks). A hostile
// drawing (sizes and blur radii of 1e9, filters nested in filters) otherwise
// takes gigabytes. Whoever renders installs a scope for the thread; every
// such allocation charges its bytes and, above the budget, is refused: the
// effect it served is left out (a filter draws its content unfiltered) and
// the rest of the drawing goes on. Without a scope nothing is counted.
#include <cstdint>

#include "gfx/image.h"

namespace gfx {

// The export pixel cap in premultiplied ARGB32 bytes (1 GiB).
inline constexpr uint64_t kRenderSurfaceBudgetBytes = kDefaultMaxImagePixels * 4;

class SurfaceBudgetScope {
 public:
  explicit SurfaceBudgetScope(uint64_t bytes = kRenderSurfaceBudgetBytes);
  ~SurfaceBudgetScope();
  SurfaceBudgetScope(const SurfaceBudgetScope&) = delete;
  SurfaceBudgetScope& operator=(const SurfaceBudgetScope&) = delete;

  // The innermost scope of this thread, or null.
  static SurfaceBudgetScope* current();

  uint64_t budget() const { return budget_; }
  uint64_t in_use() const { return in_use_; }
  uint64_t peak() const { return peak_; }
  // Allocations refused so far.
  uint64_t refusals() const { return refusals_; }
  // How many refusals the caller has reported already (see the renderer).
  uint64_t reported = 0;

 private:
  friend bool ChargeSurfaceBytes(uint64_t bytes);
  friend void ReleaseSurfaceBytes(uint64_t bytes);
  uint64_t budget_;
  uint64_t in_use_ = 0;
  uint64_t peak_ = 0;
  uint64_t refusals_ = 0;
  SurfaceBudgetScope* previous_;
};

// True when `bytes` fit the current scope's budget (then they count until
// released), or when no scope is installed.
bool ChargeSurfaceBytes(uint64_t bytes);
void ReleaseSurfaceBytes(uint64_t bytes);

}  // namespace gfx
