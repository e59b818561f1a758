/*
 * Gives each kind of layer edit a record with one shared interface: apply and unapply change the
 * document, bytes reports what the record weighs in the history, and dirty_rects says which layers
 * and areas to refresh. Some records are built before the edit and carry it out in apply, while
 * others describe an edit already made and must be undone first. Which of the two holds depends on
 * the constructor or capture call used, so check that before pushing a record.
 */
#pragma once
// Change records that act on single layers: properties, insertion, removal,
// reordering, bounds and planes, masks, smart-object sources and placements,
// adjustment parameters and the active layer.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "photodoc/history/raster_change.h"

namespace photodoc {

// A snapshot of a layer's settings without its pixels, bounds or place in the stack. Comparing two
// snapshots shows whether an edit changed anything.
struct LayerProps {
  std::string name;
  bool visible = true, locked = false, clipToBelow = false;
  std::uint8_t opacity = 255, blend = 0;
  BlendIf blendIf;
  LayerEffects effects;
  bool maskEnabled = true, maskLinked = true;
  // Kept apart from the id so that a layer without a vector mask differs from one whose id is an
  // empty string.
  bool hasVectorMask = false;
  std::string vectorMaskPathId;
  bool vectorMaskEnabled = true;
  // Compares member by member, so BlendIf and LayerEffects must be comparable themselves, or this
  // operator is deleted.
  bool operator==(const LayerProps&) const = default;
};

LayerProps capture_layer_props(const Layer& layer);
void write_layer_props(Layer& layer, const LayerProps& props);
// 328 per layer plus its payload (planes, children, source, parameters, mask).
std::uint64_t layer_bytes(const Layer& layer);

// Holds both full states, so writing either one twice does no harm, unlike the swapping records
// below.
class LayerPropsChange final : public RasterChange {
 public:
  LayerPropsChange(std::uint64_t id, LayerProps before, LayerProps after)
      : id_(id), before_(std::move(before)), after_(std::move(after)) {}
  void apply(PhotoDocument& doc) override;
  void unapply(PhotoDocument& doc) override;
  // A flat 560 plus the lengths of the two names: names of 5 and 7 bytes give 572.
  std::uint64_t bytes() const override { return 560 + before_.name.size() + after_.name.size(); }
  void dirty_rects(DirtyList& out) const override { out.emplace_back(id_, IRect{}); }
  const char* name() const override { return "LayerProps"; }
  bool props_only() const override { return true; }

 private:
  std::uint64_t id_;
  LayerProps before_, after_;
};

// The layer has one holder at a time. While held_ is set it is outside the document and apply can
// insert it; while held_ is empty the document has it and unapply can take it out. Both calls test
// this first, so a repeated call changes nothing.
class LayerInsertChange final : public RasterChange {
 public:
  // For a layer not yet in the document: apply comes first.
  LayerInsertChange(LayerPtr layer, std::uint64_t parent_id, std::int32_t index);
  // For a layer already in the document: held_ starts empty, so apply does nothing until unapply
  // has run.
  LayerInsertChange(std::uint64_t layer_id, std::uint64_t parent_id, std::int32_t index)
      : id_(layer_id), parent_(parent_id), index_(index) {}
  void apply(PhotoDocument& doc) override;
  void unapply(PhotoDocument& doc) override;
  // The weight changes with the state: 40 while the document has the layer, plus the layer's full
  // size while the record keeps it.
  std::uint64_t bytes() const override { return 40 + (held_ ? layer_bytes(*held_) : 0); }
  void dirty_rects(DirtyList& out) const override;
  const char* name() const override { return "LayerInsert"; }
  std::uint64_t layer_id() const { return id_; }

 private:
  std::uint64_t id_ = 0;
  std::uint64_t parent_ = 0;
  std::int32_t index_ = -1;
  LayerPtr held_;
};

// An insertion run backwards: apply takes the layer out and unapply puts it back, so the rules
// about who holds the layer are those of LayerInsertChange.
class LayerRemoveChange final : public RasterChange {
 public:
  // For a layer still in the document, which apply will remove.
  LayerRemoveChange(PhotoDocument& doc, std::uint64_t layer_id);
  // For a layer that has already been taken out; unapply comes first.
  LayerRemoveChange(LayerPtr layer, std::uint64_t parent_id, std::int32_t index)
      : inverse_(std::move(layer), parent_id, index) {}
  void apply(PhotoDocument& doc) override { inverse_.unapply(doc); }
  void unapply(PhotoDocument& doc) override { inverse_.apply(doc); }
  std::uint64_t bytes() const override { return inverse_.bytes(); }
  void dirty_rects(DirtyList& out) const override { inverse_.dirty_rects(out); }
  const char* name() const override { return "LayerRemove"; }

 private:
  LayerInsertChange inverse_;
};

// Stores two positions and no layer data, hence the fixed weight.
class LayerReorderChange final : public RasterChange {
 public:
  LayerReorderChange(PhotoDocument& doc, std::uint64_t layer_id, std::uint64_t new_parent, std::int32_t new_index);
  void apply(PhotoDocument& doc) override;
  void unapply(PhotoDocument& doc) override;
  std::uint64_t bytes() const override { return 48; }
  void dirty_rects(DirtyList& out) const override {
    out.emplace_back(id_, IRect{});
    out.emplace_back(0, IRect{});
  }
  const char* name() const override { return "LayerReorder"; }

 private:
  std::uint64_t id_;
  std::uint64_t old_parent_ = 0;
  std::int32_t old_index_ = -1;
  std::uint64_t new_parent_;
  std::int32_t new_index_;
};

// Covers a change of a pixel layer's bounds, with its planes if the size changed. Call
// capture_before, make the edit, then capture_after. The record then holds the old state, so the
// first call on it must be unapply.
class LayerBoundsChange final : public RasterChange {
 public:
  LayerBoundsChange() = default;
  // For a change of bounds already made, without planes: swap_in_ starts as the old rectangle,
  // which the first undo puts back.
  LayerBoundsChange(std::uint64_t id, const IRect& before, const IRect& after)
      : id_(id), before_(before), after_(after), swap_in_(before) {}
  static std::unique_ptr<LayerBoundsChange> capture_before(const PixelLayer& layer);
  bool capture_after(const PixelLayer& layer);
  void apply(PhotoDocument& doc) override { exchange(doc); }
  void unapply(PhotoDocument& doc) override { exchange(doc); }
  std::uint64_t bytes() const override;
  // Uses the two fixed rectangles, so undo and redo report the same area: a move from columns 0-10
  // to 20-30 gives 0-30.
  void dirty_rects(DirtyList& out) const override { out.emplace_back(id_, unite(before_, after_)); }
  const char* name() const override { return "LayerBounds"; }
  bool spill(SpillSink& sink) override;
  bool unspill(SpillSource& source) override;
  bool is_spilled() const override { return spilled_; }
  bool holds_planes() const { return holds_planes_; }
  bool copy_failed() const { return copy_failed_; }

 private:
  void exchange(PhotoDocument& doc);
  std::uint64_t id_ = 0;
  // swap_in_ is the rectangle not in the document at the moment, and exchange changes it on each
  // call. The other two stay fixed once captured.
  IRect before_, after_, swap_in_;
  bool holds_planes_ = false;
  bool copy_failed_ = false;
  bool spilled_ = false;
  std::vector<Plane8> planes_;
  std::optional<Plane8> transparency_;
};

// Holds the mask version that the layer does not have now. It is captured before the edit, so
// unapply comes first.
class MaskSwapChange final : public RasterChange {
 public:
  static std::unique_ptr<MaskSwapChange> capture_before(std::uint64_t layer_id, const Layer& layer);
  void apply(PhotoDocument& doc) override { exchange(doc); }
  void unapply(PhotoDocument& doc) override { exchange(doc); }
  std::uint64_t bytes() const override { return 56 + (mask_ ? mask_->plane.byte_size() : 0); }
  void dirty_rects(DirtyList& out) const override { out.emplace_back(id_, IRect{}); }
  const char* name() const override { return "LayerMask"; }
  void collect_mask_ids(std::vector<std::uint64_t>& out) const override { out.push_back(id_); }

 private:
  void exchange(PhotoDocument& doc);
  std::uint64_t id_ = 0;
  // Empty after a swap if the layer had no mask.
  std::optional<LayerMask> mask_;
};

struct SmartSourceState {
  std::vector<std::uint8_t> source;
  std::string source_name;
  smart_object::Kind kind = smart_object::svg;
  // The default is the identity matrix: no scaling, rotation or shift.
  std::array<double, 6> placement{1, 0, 0, 1, 0, 0};
  IRect bounds;
};
SmartSourceState capture_smart_source(const SmartObjectLayer& layer);

// Keeps both sources in full, so replacing 1000 bytes with 3000 weighs 256 + 4000 = 4256.
class SmartObjectSourceChange final : public RasterChange {
 public:
  SmartObjectSourceChange(std::uint64_t id, SmartSourceState before, SmartSourceState after)
      : id_(id), before_(std::move(before)), after_(std::move(after)) {}
  void apply(PhotoDocument& doc) override { write(doc, after_); }
  void unapply(PhotoDocument& doc) override { write(doc, before_); }
  std::uint64_t bytes() const override { return 256 + before_.source.size() + after_.source.size(); }
  void dirty_rects(DirtyList& out) const override { out.emplace_back(id_, unite(before_.bounds, after_.bounds)); }
  const char* name() const override { return "SmartObjectSource"; }

 private:
  void write(PhotoDocument& doc, const SmartSourceState& s);
  std::uint64_t id_;
  SmartSourceState before_, after_;
};

class SmartPlacementChange final : public RasterChange {
 public:
  using Matrix = std::array<double, 6>;
  SmartPlacementChange(std::uint64_t id, const std::optional<Matrix>& before, const IRect& bounds_before,
                       const std::optional<Matrix>& after, const IRect& bounds_after);
  // Lets a caller drop an edit that had no effect. A missing matrix was stored as the identity, so
  // it equals an explicit identity.
  bool unchanged() const { return before_ == after_ && bounds_before_ == bounds_after_; }
  void apply(PhotoDocument& doc) override { write(doc, after_, bounds_after_); }
  void unapply(PhotoDocument& doc) override { write(doc, before_, bounds_before_); }
  std::uint64_t bytes() const override { return 144; }
  void dirty_rects(DirtyList& out) const override { out.emplace_back(id_, unite(bounds_before_, bounds_after_)); }
  const char* name() const override { return "SmartPlacement"; }

 private:
  void write(PhotoDocument& doc, const Matrix& m, const IRect& b);
  std::uint64_t id_;
  Matrix before_, after_;
  IRect bounds_before_, bounds_after_;
};

struct AdjustmentState {
  std::string description;
  std::vector<std::uint8_t> params;
};

// Replaces description and parameters together, so the parameter bytes always match the kind they
// were saved with.
class AdjustmentParamsChange final : public RasterChange {
 public:
  AdjustmentParamsChange(std::uint64_t id, AdjustmentState before, AdjustmentState after)
      : id_(id), before_(std::move(before)), after_(std::move(after)) {}
  void apply(PhotoDocument& doc) override { write(doc, after_); }
  void unapply(PhotoDocument& doc) override { write(doc, before_); }
  std::uint64_t bytes() const override { return 112 + before_.params.size() + after_.params.size(); }
  // Reported under id 0 with an empty rectangle, not under the adjustment layer's own id.
  void dirty_rects(DirtyList& out) const override { out.emplace_back(0, IRect{}); }
  const char* name() const override { return "AdjustmentParams"; }

 private:
  void write(PhotoDocument& doc, const AdjustmentState& s);
  std::uint64_t id_;
  AdjustmentState before_, after_;
};

// Changes the selected id and no pixels. It does not check that the layer exists, so its place
// among inserts and removals in a step matters.
class ActiveLayerChange final : public RasterChange {
 public:
  ActiveLayerChange(std::uint64_t before, std::uint64_t after) : before_(before), after_(after) {}
  void apply(PhotoDocument& doc) override { doc.active = after_; }
  void unapply(PhotoDocument& doc) override { doc.active = before_; }
  std::uint64_t bytes() const override { return 24; }
  const char* name() const override { return "ActiveLayer"; }

 private:
  std::uint64_t before_, after_;
};

}  // namespace photodoc
