#pragma once
// What the canvas tools share: the view's one scratch transaction for live
// previews and the rate at which a drag may re-apply one.
//
// A preview is a real edit of the scene made inside a scratch transaction
// that is never committed: the next preview, the gesture's commit and a tool
// change roll it back first, so no preview ever reaches the undo history and
// the scene never holds two previews at once.
#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "scene/core/transaction.h"

namespace canvas::tools {

// The shortest time between two document previews of one drag (seconds).
inline constexpr double kPreviewInterval = 1.0 / 60;

class ScratchPreview {
 public:
  ScratchPreview() = default;
  ScratchPreview(const ScratchPreview&) = delete;
  ScratchPreview& operator=(const ScratchPreview&) = delete;

  bool engaged() const { return tx_ && tx_->isOpen(); }
  // Rolls the open preview back (when there is one), then opens a fresh
  // scratch transaction labelled `label` on `scene` and keeps it open.
  svgscene::Transaction& begin(svgscene::Scene& scene, std::string label) {
    rollback();
    tx_.emplace(scene, std::move(label), true);
    return *tx_;
  }
  // Rolls back and drops the open preview; true when one was open.
  bool rollback() {
    if (!tx_) return false;
    const bool was = tx_->isOpen();
    tx_->rollback();
    tx_.reset();
    return was;
  }
  svgscene::Transaction* tx() { return engaged() ? &*tx_ : nullptr; }
  // The nodes the open preview changed (for dropping render caches).
  std::set<std::uint64_t> touched() const {
    std::set<std::uint64_t> out;
    if (engaged()) tx_->pending().collectTouched(out);
    return out;
  }

  // Throttle: `due` answers whether a preview may be applied at `now`
  // (seconds of the view's clock); `stamp` records that one was. A gesture
  // resets it at its start so that its first step always previews.
  bool due(double now) const { return !engaged() || !lastT_ || now - *lastT_ >= kPreviewInterval; }
  void stamp(double now) { lastT_ = now; }
  void resetClock() { lastT_.reset(); }

 private:
  std::optional<svgscene::Transaction> tx_;
  std::optional<double> lastT_;
};

}  // namespace canvas::tools
