/*
 * Undo records for the selection, the document geometry and the bit depth, plus the History step
 * that converts depth. The selection and geometry records exchange their saved state with the
 * document, so the same call serves undo and redo. The depth record instead keeps copies of the
 * deep planes for undo and derives them afresh for redo. A geometry record can also write its
 * planes to a sink and free them, and must read them back before it is swapped again. A failed
 * copy marks a geometry or depth record incomplete, which has to be tested before the edit goes
 * ahead.
 */
#include "photodoc/history/document_changes.h"

#include <cstring>

#include "photodoc/history/pixel_tx.h"

namespace photodoc {

namespace {
// A copy that came back without storage while its source had some.
bool copy_into(const Plane8& src, Plane8& dst) {
  // Copying a plane that has no data counts as success.
  dst = src.clone();
  return !(src.has_data() && !dst.has_data());
}
}  // namespace

// ---------------------------------------------------------------------------
// Selection
// ---------------------------------------------------------------------------

std::unique_ptr<SelectionChange> SelectionChange::capture_before(const PhotoDocument& doc) {
  auto r = std::make_unique<SelectionChange>();
  r->rect_ = doc.selection.rect;
  if (doc.selection.mask) r->mask_ = doc.selection.mask->clone();
  r->hidden_ = doc.hidden;
  r->other_ = doc.selection.rect;
  return r;
}

// Exchanging makes the call its own inverse: afterwards the record holds the state it displaced,
// ready for the opposite direction.
void SelectionChange::swap(PhotoDocument& doc) {
  other_ = doc.selection.rect;
  std::swap(doc.selection.rect, rect_);
  std::swap(doc.selection.mask, mask_);
  std::swap(doc.hidden, hidden_);
}

// ---------------------------------------------------------------------------
// Geometry
// ---------------------------------------------------------------------------

std::unique_ptr<DocumentGeometryChange> DocumentGeometryChange::capture_before(const PhotoDocument& doc) {
  auto r = std::make_unique<DocumentGeometryChange>();
  r->rows_ = doc.rows;
  r->cols_ = doc.cols;
  r->mode_ = doc.mode;
  r->colour_table_ = doc.colour_table;
  r->last_canvas_ = doc.canvas();
  bool ok = true;
  doc.layers.for_each([&](const Layer& l) {
    const PixelLayer* p = as_pixel(&l);
    // A group without a mask has neither planes nor bounds to save and gets no entry.
    if (!p && !l.mask) return;
    LayerEntry e;
    // Kept by id rather than by pointer, so swap finds the layer wherever it sits in the tree by
    // then.
    e.id = l.id;
    if (p) {
      e.bounds = p->bounds;
      for (const Plane8& pl : p->planes) {
        e.planes.emplace_back();
        // The copy stands before ok on purpose: the other way round, one failure would skip the
        // copying of all later planes.
        ok = copy_into(pl, e.planes.back()) && ok;
      }
      if (p->transparency) {
        e.transparency.emplace();
        ok = copy_into(*p->transparency, *e.transparency) && ok;
      }
    }
    if (l.mask) {
      e.has_mask = true;
      e.mask_bounds = l.mask->bounds;
      ok = copy_into(l.mask->plane, e.mask_plane) && ok;
    }
    r->layers_.push_back(std::move(e));
  });
  for (const AlphaChannel& a : doc.alphas) {
    r->alphas_.emplace_back();
    ok = copy_into(a.plane, r->alphas_.back()) && ok;
  }
  r->sel_rect_ = doc.selection.rect;
  if (doc.selection.mask) {
    r->sel_mask_.emplace();
    ok = copy_into(*doc.selection.mask, *r->sel_mask_) && ok;
  }
  r->hidden_ = doc.hidden;
  r->complete_ = ok;
  r->recount();
  return r;
}

void DocumentGeometryChange::recount() {
  // The fixed part counts even without planes, so a record holding no plane bytes comes to exactly
  // 904.
  std::uint64_t n = 904;
  for (const LayerEntry& e : layers_) {
    for (const Plane8& p : e.planes) n += p.byte_size();
    n += plane_bytes(e.transparency) + e.mask_plane.byte_size();
  }
  for (const Plane8& p : alphas_) n += p.byte_size();
  bytes_ = n + plane_bytes(sel_mask_);
}

void DocumentGeometryChange::swap(PhotoDocument& doc) {
  // A spilled record holds only emptied planes, and swapping those in would wipe the document's
  // pixels. Call unspill first.
  if (spilled_) return;
  last_canvas_ = doc.canvas();
  std::swap(doc.rows, rows_);
  std::swap(doc.cols, cols_);
  std::swap(doc.mode, mode_);
  std::swap(doc.colour_table, colour_table_);
  for (LayerEntry& e : layers_) {
    Layer* l = doc.layers.find(e.id);
    // An entry whose layer is gone keeps its planes and is tried again on the next swap.
    if (!l) continue;
    if (PixelLayer* p = as_pixel(l)) {
      std::swap(p->bounds, e.bounds);
      std::swap(p->planes, e.planes);
      std::swap(p->transparency, e.transparency);
      // Deep planes are not part of this record. They are rebuilt from the 8-bit planes just
      // swapped in, whose size may differ from before.
      if (doc.depth == 16) {
        p->drop_deep_planes();
        p->derive_deep_from_proxy();
      }
    }
    // Only a mask present on both sides is exchanged; adding or removing one is not carried by
    // this record.
    if (e.has_mask && l->mask) {
      std::swap(l->mask->bounds, e.mask_bounds);
      std::swap(l->mask->plane, e.mask_plane);
    }
  }
  // Channels are paired by position: with three in the document and two saved, the first two trade
  // planes and the third is untouched. Names and overlay settings stay as they are.
  const std::size_t n = std::min(doc.alphas.size(), alphas_.size());
  for (std::size_t i = 0; i < n; ++i) std::swap(doc.alphas[i].plane, alphas_[i]);
  std::swap(doc.selection.rect, sel_rect_);
  std::swap(doc.selection.mask, sel_mask_);
  std::swap(doc.hidden, hidden_);
  // The planes now held are those of the other state and may be larger or smaller, so the cost is
  // taken again.
  recount();
}

bool DocumentGeometryChange::spill(SpillSink& sink) {
  // A total below 905 means that no plane holds bytes, so there is nothing to write.
  if (spilled_ || bytes_ < 905) return false;
  std::uint8_t head[9];
  const auto entries = static_cast<std::uint32_t>(layers_.size());
  const auto alphas = static_cast<std::uint32_t>(alphas_.size());
  // Counts go out in the machine's own byte order, so the data is meant to be read back on the
  // same kind of machine. Any change of layout here has to be mirrored in unspill.
  std::memcpy(head, &entries, 4);
  std::memcpy(head + 4, &alphas, 4);
  head[8] = sel_mask_ ? 1 : 0;
  if (!write_bytes_record(sink, head, 9)) return false;
  for (const LayerEntry& e : layers_) {
    std::uint8_t eh[6];
    const auto planes = static_cast<std::uint32_t>(e.planes.size());
    std::memcpy(eh, &planes, 4);
    eh[4] = e.transparency ? 1 : 0;
    eh[5] = e.has_mask ? 1 : 0;
    if (!write_bytes_record(sink, eh, 6)) return false;
    for (const Plane8& p : e.planes) {
      if (!write_plane_record(sink, p)) return false;
    }
    if (e.transparency && !write_plane_record(sink, *e.transparency)) return false;
    if (e.has_mask && !write_plane_record(sink, e.mask_plane)) return false;
  }
  for (const Plane8& p : alphas_) {
    if (!write_plane_record(sink, p)) return false;
  }
  if (sel_mask_ && !write_plane_record(sink, *sel_mask_)) return false;
  // Memory is released only after the last write has succeeded, so a failed spill leaves the
  // record fully usable.
  for (LayerEntry& e : layers_) {
    // The planes are emptied but their slots stay, as do the optionals. unspill compares the
    // stored counts and flags with this shell and would refuse the data if it shrank.
    for (Plane8& p : e.planes) p.reset();
    if (e.transparency) e.transparency->reset();
    e.mask_plane.reset();
  }
  for (Plane8& p : alphas_) p.reset();
  if (sel_mask_) sel_mask_->reset();
  spilled_ = true;
  recount();
  return true;
}

bool DocumentGeometryChange::unspill(SpillSource& source) {
  if (!spilled_) return false;
  std::uint8_t head[9];
  if (!read_exact_record(source, head, 9)) return false;
  std::uint32_t entries = 0, alphas = 0;
  std::memcpy(&entries, head, 4);
  std::memcpy(&alphas, head + 4, 4);
  if (entries != layers_.size() || alphas != alphas_.size() || head[8] != (sel_mask_ ? 1 : 0)) return false;
  // Read everything into fresh storage first so that a bad file changes nothing.
  struct Back {
    std::vector<Plane8> planes;
    Plane8 transparency, mask;
  };
  std::vector<Back> back(layers_.size());
  for (std::size_t i = 0; i < layers_.size(); ++i) {
    const LayerEntry& e = layers_[i];
    std::uint8_t eh[6];
    if (!read_exact_record(source, eh, 6)) return false;
    std::uint32_t planes = 0;
    std::memcpy(&planes, eh, 4);
    // Comparing the count before the resize keeps a damaged value from setting the size of the
    // allocation.
    if (planes != e.planes.size() || eh[4] != (e.transparency ? 1 : 0) || eh[5] != (e.has_mask ? 1 : 0)) return false;
    back[i].planes.resize(planes);
    for (Plane8& p : back[i].planes) {
      if (!read_plane_record(source, p)) return false;
    }
    if (e.transparency && !read_plane_record(source, back[i].transparency)) return false;
    if (e.has_mask && !read_plane_record(source, back[i].mask)) return false;
  }
  std::vector<Plane8> alpha_back(alphas_.size());
  for (Plane8& p : alpha_back) {
    if (!read_plane_record(source, p)) return false;
  }
  Plane8 sel;
  if (sel_mask_ && !read_plane_record(source, sel)) return false;
  // From here on there are only moves and no early return, so the record changes over as a whole.
  for (std::size_t i = 0; i < layers_.size(); ++i) {
    layers_[i].planes = std::move(back[i].planes);
    if (layers_[i].transparency) *layers_[i].transparency = std::move(back[i].transparency);
    layers_[i].mask_plane = std::move(back[i].mask);
  }
  alphas_ = std::move(alpha_back);
  if (sel_mask_) *sel_mask_ = std::move(sel);
  spilled_ = false;
  recount();
  return true;
}

// ---------------------------------------------------------------------------
// Depth
// ---------------------------------------------------------------------------

std::unique_ptr<DepthChange> DepthChange::capture_before(const PhotoDocument& doc, int target) {
  auto r = std::make_unique<DepthChange>();
  r->before_ = doc.depth;
  r->after_ = target;
  r->canvas_ = doc.canvas();
  // Coming from 8 bits there are no deep planes to save, and undo only has to drop the new ones.
  if (doc.depth != 16) return r;
  std::uint64_t samples = 0;
  doc.layers.for_each([&](const Layer& l) {
    const PixelLayer* p = as_pixel(&l);
    if (!p || !p->has_deep_planes()) return;
    Saved s;
    s.id = l.id;
    for (const DeepPlane& d : p->deep_planes) {
      s.planes.push_back(d.clone());
      // Each deep colour plane must have data after cloning, whereas an alpha that was empty to
      // begin with may stay empty.
      if (!s.planes.back().has_data()) r->complete_ = false;
      // Widened before multiplying, as rows times cols in 32 bits could overflow on large layers.
      samples += static_cast<std::uint64_t>(d.rows) * d.cols;
    }
    if (p->deep_transparency) {
      s.transparency = p->deep_transparency->clone();
      if (p->deep_transparency->has_data() && !s.transparency->has_data()) r->complete_ = false;
      samples += static_cast<std::uint64_t>(p->deep_transparency->rows) * p->deep_transparency->cols;
    }
    r->saved_.push_back(std::move(s));
  });
  // Two bytes a sample: one layer of 100 by 200 with three planes has 60000 samples and costs
  // 120072 bytes.
  r->bytes_ = 72 + 2 * samples;
  return r;
}

void DepthChange::apply(PhotoDocument& doc) {
  doc.depth = after_;
  doc.layers.for_each([&](Layer& l) {
    PixelLayer* p = as_pixel(&l);
    if (!p) return;
    // Dropping first clears old deep planes before new ones are derived, and is all that a change
    // to 8 bits needs.
    p->drop_deep_planes();
    if (after_ == 16) p->derive_deep_from_proxy();
  });
}

void DepthChange::unapply(PhotoDocument& doc) {
  doc.depth = before_;
  if (before_ == 16) {
    for (const Saved& s : saved_) {
      PixelLayer* p = as_pixel(doc.layers.find(s.id));
      if (!p) continue;
      p->deep_planes.clear();
      // Cloned rather than moved, because the record has to keep its planes for another undo after
      // a redo.
      for (const DeepPlane& d : s.planes) p->deep_planes.push_back(d.clone());
      if (s.transparency) {
        p->deep_transparency = s.transparency->clone();
      } else {
        p->deep_transparency.reset();
      }
      // Ties the restored deep planes to the present 8-bit ones. Without it ensure_deep_consistent
      // could take them for stale and replace them with derived values, losing the saved
      // precision.
      p->record_deep_sources();
    }
  } else {
    doc.layers.for_each([](Layer& l) {
      if (PixelLayer* p = as_pixel(&l)) p->drop_deep_planes();
    });
  }
}

bool convert_depth_step(PhotoDocument& doc, History& history, int bits, std::string* message) {
  if (bits != 8 && bits != 16) {
    set_error("depth must be 8 or 16 bits per channel", message);
    return false;
  }
  // Asking for the current depth succeeds without adding a step to History.
  if (bits == doc.depth) return true;
  if (history.has_open_step()) {
    set_error("a History step is already open", message);
    return false;
  }
  // Has to precede the conversion, which drops the deep planes on the way to 8 bits.
  auto record = DepthChange::capture_before(doc, bits);
  if (!record || !record->complete()) {
    set_error("could not snapshot the document for undo", message);
    return false;
  }
  if (!convert_depth(doc, bits)) {
    set_error("the depth conversion failed (out of memory?)", message);
    return false;
  }
  // The step opens only after the conversion has succeeded, so the failure paths above have none
  // to close.
  PixelTx tx = history.begin(doc, bits == 16 ? "Convert to 16 Bits/Channel" : "Convert to 8 Bits/Channel");
  RasterChangePtr r = std::move(record);
  tx.push(r);
  tx.mark_dirty(0, doc.canvas());
  tx.commit();
  return true;
}

}  // namespace photodoc
