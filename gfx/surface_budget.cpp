/*
 * Keeps a thread-local pointer to the innermost scope; scopes chain through previous_, so they
 * must end in reverse order of construction.
 */
#include "gfx/surface_budget.h"

#include <algorithm>

namespace gfx {

namespace {
thread_local SurfaceBudgetScope* t_surface_budget = nullptr;
}  // namespace

SurfaceBudgetScope::SurfaceBudgetScope(uint64_t bytes) : budget_(bytes), previous_(t_surface_budget) {
  t_surface_budget = this;
}

SurfaceBudgetScope::~SurfaceBudgetScope() { t_surface_budget = previous_; }

SurfaceBudgetScope* SurfaceBudgetScope::current() { return t_surface_budget; }

bool ChargeSurfaceBytes(uint64_t bytes) {
  SurfaceBudgetScope* s = t_surface_budget;
  if (!s) return true;
  // Subtracting avoids overflow in the sum: with a budget of 100 and 70 in use, 30 fits but 31 is
  // refused (70 > 69).
  if (bytes > s->budget_ || s->in_use_ > s->budget_ - bytes) {
    ++s->refusals_;
    return false;
  }
  s->in_use_ += bytes;
  s->peak_ = std::max(s->peak_, s->in_use_);
  return true;
}

void ReleaseSurfaceBytes(uint64_t bytes) {
  SurfaceBudgetScope* s = t_surface_budget;
  // Capped so the unsigned count stops at zero instead of wrapping.
  if (s) s->in_use_ -= std::min(bytes, s->in_use_);
}

}  // namespace gfx
