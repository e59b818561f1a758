/*
 * Carries out undo and redo of edits to a document's layers. A record stores a layer id, not a
 * pointer, and looks the layer up each time it runs, so it still works after the layer has been
 * taken out and put back. Records for properties, sources, placements and adjustments hold two
 * states and write one of them. The bounds and mask records hold one state and swap it with the
 * live one, so their undo and redo calls must alternate. Insert and remove pass the layer itself
 * between document and record.
 */
#include "photodoc/history/layer_changes.h"

#include <algorithm>
#include <cstring>

namespace photodoc {

LayerProps capture_layer_props(const Layer& l) {
  LayerProps p;
  p.name = l.name;
  p.visible = l.visible;
  p.locked = l.locked;
  p.clipToBelow = l.clipToBelow;
  p.opacity = l.opacity;
  p.blend = l.blend;
  p.blendIf = l.blendIf;
  p.effects = l.effects;
  // Without a mask both flags keep their default of true, so two layers without masks do not
  // differ here.
  if (l.mask) {
    p.maskEnabled = l.mask->enabled;
    p.maskLinked = l.mask->linked;
  }
  p.hasVectorMask = l.vectorMaskPathId.has_value();
  if (l.vectorMaskPathId) p.vectorMaskPathId = *l.vectorMaskPathId;
  p.vectorMaskEnabled = l.vectorMaskEnabled;
  return p;
}

// The mask flags are written only if the layer has a mask now: this call neither adds nor drops
// one, which is left to MaskSwapChange. The vector mask id, by contrast, is set or cleared to
// match the captured state.
void write_layer_props(Layer& l, const LayerProps& p) {
  l.name = p.name;
  l.visible = p.visible;
  l.locked = p.locked;
  l.clipToBelow = p.clipToBelow;
  l.opacity = p.opacity;
  l.blend = p.blend;
  l.blendIf = p.blendIf;
  l.effects = p.effects;
  if (l.mask) {
    l.mask->enabled = p.maskEnabled;
    l.mask->linked = p.maskLinked;
  }
  if (p.hasVectorMask) {
    l.vectorMaskPathId = p.vectorMaskPathId;
  } else {
    l.vectorMaskPathId.reset();
  }
  l.vectorMaskEnabled = p.vectorMaskEnabled;
}

// Groups recurse, so a child adds its own 328 as well as its payload. A group of two pixel layers
// with 1000 plane bytes each and no masks gives 328 + 2 * (328 + 1000) = 2984.
std::uint64_t layer_bytes(const Layer& l) {
  std::uint64_t n = 328;
  switch (l.kind()) {
    case LayerKind::pixel: {
      const auto& p = static_cast<const PixelLayer&>(l);
      for (const Plane8& pl : p.planes) n += pl.byte_size();
      n += plane_bytes(p.transparency);
      break;
    }
    case LayerKind::group:
      for (const auto& c : static_cast<const GroupLayer&>(l).children) n += layer_bytes(*c);
      break;
    case LayerKind::smart_object: n += static_cast<const SmartObjectLayer&>(l).source.size(); break;
    case LayerKind::adjustment: n += static_cast<const AdjustmentLayer&>(l).params.size(); break;
  }
  if (l.mask) n += l.mask->plane.byte_size();
  return n;
}

// ---------------------------------------------------------------------------

void LayerPropsChange::apply(PhotoDocument& doc) {
  if (Layer* l = doc.layers.find(id_)) write_layer_props(*l, after_);
}

void LayerPropsChange::unapply(PhotoDocument& doc) {
  if (Layer* l = doc.layers.find(id_)) write_layer_props(*l, before_);
}

// ---------------------------------------------------------------------------

LayerInsertChange::LayerInsertChange(LayerPtr layer, std::uint64_t parent_id, std::int32_t index)
    : id_(layer ? layer->id : 0), parent_(parent_id), index_(index), held_(std::move(layer)) {}

void LayerInsertChange::apply(PhotoDocument& doc) {
  // An empty held_ means the layer is already in the document, so there is nothing to insert.
  if (!held_) return;
  // A layer with id 0 takes the next number: with last_id at 7 it becomes 8. The record's id_ must
  // follow, or unapply could not find the layer. The id stays with the layer, so a redo brings it
  // back under the same one.
  if (held_->id == 0) {
    held_->id = ++doc.layers.last_id;
    id_ = held_->id;
  }
  if (doc.layers.find(held_->id)) return;
  // A refused insert (the parent vanished) keeps the layer in the record.
  doc.layers.insert(parent_, held_, index_);
}

// Takes the layer out and keeps it for a later apply. The position is read again just before the
// removal, so a redo puts the layer back where it last stood, not where it was first inserted.
void LayerInsertChange::unapply(PhotoDocument& doc) {
  if (held_) return;
  const LayerStack::Location at = doc.layers.locate(id_);
  if (!at.list) return;
  parent_ = at.parent ? at.parent->id : 0;
  index_ = at.index;
  held_ = doc.layers.remove(id_);
  // Otherwise the document would name as active a layer that is no longer in its stack.
  if (doc.active == id_) doc.active = 0;
}

// The layer's bounds are reported only while the record holds it. Once it is in the document, or
// if it is neither a pixel layer nor a smart object, the rectangle stays empty and just the id is
// given.
void LayerInsertChange::dirty_rects(DirtyList& out) const {
  IRect r;
  if (held_) {
    if (const PixelLayer* p = as_pixel(held_.get())) {
      r = p->bounds;
    } else if (held_->kind() == LayerKind::smart_object) {
      r = static_cast<const SmartObjectLayer&>(*held_).bounds;
    }
  }
  out.emplace_back(id_, r);
  out.emplace_back(0, IRect{});
}

LayerRemoveChange::LayerRemoveChange(PhotoDocument& doc, std::uint64_t layer_id) : inverse_(layer_id, 0, -1) {
  const LayerStack::Location at = doc.layers.locate(layer_id);
  // The record is built from the id alone, so the layer stays in the document until apply runs. If
  // the id is not found, the placeholder position from the initializer stays.
  if (at.list) inverse_ = LayerInsertChange(layer_id, at.parent ? at.parent->id : 0, at.index);
}

// ---------------------------------------------------------------------------

LayerReorderChange::LayerReorderChange(PhotoDocument& doc, std::uint64_t id, std::uint64_t new_parent,
                                       std::int32_t new_index)
    : id_(id), new_parent_(new_parent), new_index_(new_index) {
  // The old position is read here so that it is known before the first apply, which then reads it
  // afresh.
  const LayerStack::Location at = doc.layers.locate(id);
  if (at.list) {
    old_parent_ = at.parent ? at.parent->id : 0;
    old_index_ = at.index;
  }
}

// Reads the position just before the move, so undo returns to the place the layer really left.
void LayerReorderChange::apply(PhotoDocument& doc) {
  const LayerStack::Location at = doc.layers.locate(id_);
  if (at.list) {
    old_parent_ = at.parent ? at.parent->id : 0;
    old_index_ = at.index;
  }
  doc.layers.move(id_, new_parent_, new_index_);
  const int now = doc.layers.index_of(id_);
  // The index where the layer ended up replaces the one asked for, so a redo requests the true
  // position. A negative result leaves the request as it was.
  if (now >= 0) new_index_ = now;
}

void LayerReorderChange::unapply(PhotoDocument& doc) { doc.layers.move(id_, old_parent_, old_index_); }

// ---------------------------------------------------------------------------

std::unique_ptr<LayerBoundsChange> LayerBoundsChange::capture_before(const PixelLayer& l) {
  auto r = std::make_unique<LayerBoundsChange>();
  r->id_ = l.id;
  r->before_ = r->after_ = r->swap_in_ = l.bounds;
  for (const Plane8& p : l.planes) {
    r->planes_.push_back(p.clone());
    // A clone without data from a plane that has some counts as a failed copy. One such failure
    // turns holds_planes_ off below, so that exchange never swaps blank planes into the layer.
    if (p.has_data() && !r->planes_.back().has_data()) r->copy_failed_ = true;
  }
  if (l.transparency) {
    r->transparency_ = l.transparency->clone();
    if (l.transparency->has_data() && !r->transparency_->has_data()) r->copy_failed_ = true;
  }
  r->holds_planes_ = !r->copy_failed_;
  return r;
}

// Call it once the edit is done. If width, height and plane layout are unchanged, the bounds alone
// can undo it and the copies are freed, as when a 100 by 50 layer moves by 20. Pixel contents are
// not compared. False means that the size or layout changed but the old planes could not be
// copied.
bool LayerBoundsChange::capture_after(const PixelLayer& l) {
  after_ = l.bounds;
  if (before_.width() == after_.width() && before_.height() == after_.height() && planes_.size() == l.planes.size() &&
      transparency_.has_value() == l.transparency.has_value()) {
    planes_.clear();
    transparency_.reset();
    holds_planes_ = false;
    return true;
  }
  return !copy_failed_;
}

std::uint64_t LayerBoundsChange::bytes() const {
  std::uint64_t n = 112;
  for (const Plane8& p : planes_) n += p.byte_size();
  return n + plane_bytes(transparency_);
}

void LayerBoundsChange::exchange(PhotoDocument& doc) {
  if (spilled_) return;
  PixelLayer* l = as_pixel(doc.layers.find(id_));
  if (!l) return;
  std::swap(l->bounds, swap_in_);
  if (holds_planes_) {
    std::swap(l->planes, planes_);
    std::swap(l->transparency, transparency_);
    // The record saves just the 8-bit planes, so at depth 16 the deep ones are rebuilt from what
    // was swapped in.
    if (doc.depth == 16) {
      l->drop_deep_planes();
      l->derive_deep_from_proxy();
    }
  }
  // The background layer sets the document's size, so the two must change together.
  if (l->is_background) {
    doc.rows = l->bounds.height();
    doc.cols = l->bounds.width();
  }
}

// Memory is released only after the last write succeeds; a failure on the way leaves the record
// whole and usable.
bool LayerBoundsChange::spill(SpillSink& sink) {
  if (spilled_ || !holds_planes_) return false;
  std::uint64_t held = 0;
  for (const Plane8& p : planes_) held += p.byte_size();
  held += plane_bytes(transparency_);
  if (held == 0) return false;
  std::uint8_t head[5];
  const auto count = static_cast<std::uint32_t>(planes_.size());
  std::memcpy(head, &count, 4);
  head[4] = transparency_ ? 1 : 0;
  if (!write_bytes_record(sink, head, 5)) return false;
  for (const Plane8& p : planes_) {
    if (!write_plane_record(sink, p)) return false;
  }
  if (transparency_ && !write_plane_record(sink, *transparency_)) return false;
  // The planes are emptied but not removed: unspill checks their number and the transparency flag
  // against the stored header.
  for (Plane8& p : planes_) p.reset();
  if (transparency_) transparency_->reset();
  spilled_ = true;
  return true;
}

bool LayerBoundsChange::unspill(SpillSource& source) {
  if (!spilled_) return false;
  std::uint8_t head[5];
  if (!read_exact_record(source, head, 5)) return false;
  std::uint32_t count = 0;
  std::memcpy(&count, head, 4);
  if (count != planes_.size() || head[4] != (transparency_ ? 1 : 0)) return false;
  // Reads into temporaries, in the order spill wrote them, so a failed read leaves the record
  // marked as spilled and unchanged.
  std::vector<Plane8> back(planes_.size());
  for (Plane8& p : back) {
    if (!read_plane_record(source, p)) return false;
  }
  Plane8 t;
  if (transparency_ && !read_plane_record(source, t)) return false;
  planes_ = std::move(back);
  if (transparency_) *transparency_ = std::move(t);
  spilled_ = false;
  return true;
}

// ---------------------------------------------------------------------------

std::unique_ptr<MaskSwapChange> MaskSwapChange::capture_before(std::uint64_t layer_id, const Layer& l) {
  if (!l.mask) return nullptr;
  auto r = std::make_unique<MaskSwapChange>();
  r->id_ = layer_id;
  LayerMask m;
  m.plane = l.mask->plane.clone();
  // A null result also covers a failed copy, since swapping in an empty plane would lose the mask.
  if (l.mask->plane.has_data() && !m.plane.has_data()) return nullptr;
  m.bounds = l.mask->bounds;
  m.enabled = l.mask->enabled;
  m.linked = l.mask->linked;
  m.outside = l.mask->outside;
  r->mask_ = std::move(m);
  return r;
}

// Swaps the whole optional, so presence is exchanged too: if the edit deleted the mask, undo puts
// it back and leaves the record empty, and redo deletes it again.
void MaskSwapChange::exchange(PhotoDocument& doc) {
  if (Layer* l = doc.layers.find(id_)) std::swap(l->mask, mask_);
}

// ---------------------------------------------------------------------------

SmartSourceState capture_smart_source(const SmartObjectLayer& l) {
  SmartSourceState s;
  s.source = l.source;
  s.source_name = l.source_name;
  s.kind = l.source_kind;
  std::copy(l.placement, l.placement + 6, s.placement.begin());
  s.bounds = l.bounds;
  return s;
}

// The kind test guards the cast. The state is copied, not moved, because a later undo or redo
// writes it again.
void SmartObjectSourceChange::write(PhotoDocument& doc, const SmartSourceState& s) {
  Layer* l = doc.layers.find(id_);
  if (!l || l->kind() != LayerKind::smart_object) return;
  auto& so = static_cast<SmartObjectLayer&>(*l);
  so.source = s.source;
  so.source_name = s.source_name;
  so.source_kind = s.kind;
  std::copy(s.placement.begin(), s.placement.end(), so.placement);
  so.bounds = s.bounds;
}

SmartPlacementChange::SmartPlacementChange(std::uint64_t id, const std::optional<Matrix>& before,
                                           const IRect& bounds_before, const std::optional<Matrix>& after,
                                           const IRect& bounds_after)
    : id_(id),
      before_(before.value_or(Matrix{1, 0, 0, 1, 0, 0})),
      after_(after.value_or(Matrix{1, 0, 0, 1, 0, 0})),
      bounds_before_(bounds_before),
      bounds_after_(bounds_after) {}

// Touches the matrix and bounds alone and leaves the source bytes as they are.
void SmartPlacementChange::write(PhotoDocument& doc, const Matrix& m, const IRect& b) {
  Layer* l = doc.layers.find(id_);
  if (!l || l->kind() != LayerKind::smart_object) return;
  auto& so = static_cast<SmartObjectLayer&>(*l);
  std::copy(m.begin(), m.end(), so.placement);
  so.bounds = b;
}

void AdjustmentParamsChange::write(PhotoDocument& doc, const AdjustmentState& s) {
  Layer* l = doc.layers.find(id_);
  if (!l || l->kind() != LayerKind::adjustment) return;
  auto& a = static_cast<AdjustmentLayer&>(*l);
  a.adjustment_kind = s.description;
  a.params = s.params;
}

}  // namespace photodoc
