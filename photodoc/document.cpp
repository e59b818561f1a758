/*
 * Holds a document's layer tree, checks the document's invariants and converts it between 8 and 16
 * bits. Lookups by id share one recursive search that yields the owning list, the parent group and
 * the index; finding, removing and moving layers build on it. Validation, depth conversion and
 * repair of deep planes share one tree walk, which also reaches layers inside groups. The 8-bit
 * planes are the source: going to 16 bits derives deep twins from them, and going to 8 bits drops
 * the twins. Insertion numbers new layers from a counter, and id 0 stands for no layer or, as a
 * parent, for the root list.
 */
#include "photodoc/document.h"

#include <atomic>

#include "raster/document/image_document.h"

namespace photodoc {

// ---------------------------------------------------------------------------
// Layer tree
// ---------------------------------------------------------------------------

namespace {
// Searches depth first and writes out only on a hit, so a miss leaves the caller's default of null
// list and index -1. The index goes stale once that list gains or loses a layer.
bool locate_in(std::vector<LayerPtr>& list, GroupLayer* parent, std::uint64_t id, LayerStack::Location& out) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    Layer* l = list[i].get();
    if (l->id == id) {
      out = {&list, parent, static_cast<int>(i)};
      return true;
    }
    if (GroupLayer* g = as_group(l)) {
      if (locate_in(g->children, g, id, out)) return true;
    }
  }
  return false;
}

// fn must not add or remove layers, because the loop holds iterators into the list it walks.
void visit(std::vector<LayerPtr>& list, const std::function<void(Layer&)>& fn) {
  for (auto& l : list) {
    if (GroupLayer* g = as_group(l.get())) visit(g->children, fn);
    fn(*l);
  }
}

// Groups count as layers too. With visible_only a hidden group is skipped before its children are
// looked at: a group with two visible children adds 3 when shown and 0 when hidden.
std::size_t count_in(const std::vector<LayerPtr>& list, bool visible_only) {
  std::size_t n = 0;
  for (const auto& l : list) {
    if (visible_only && !l->visible) continue;
    ++n;
    if (const GroupLayer* g = as_group(l.get())) n += count_in(g->children, visible_only);
  }
  return n;
}
}  // namespace

LayerStack::Location LayerStack::locate(std::uint64_t id) {
  Location out;
  if (id != 0) locate_in(layers, nullptr, id, out);
  return out;
}

Layer* LayerStack::find(std::uint64_t id) {
  const Location l = locate(id);
  return l.list ? (*l.list)[static_cast<std::size_t>(l.index)].get() : nullptr;
}

// The cast is sound because the search only reads the tree, and the result becomes const again on
// return.
const Layer* LayerStack::find(std::uint64_t id) const { return const_cast<LayerStack*>(this)->find(id); }

// Null means either a root layer or an unknown id; a caller that must tell them apart has to look
// the layer up as well.
Layer* LayerStack::parent_of(std::uint64_t id) { return locate(id).parent; }

int LayerStack::index_of(std::uint64_t id) { return locate(id).index; }

// Both refusals come before the layer is numbered or moved from, so a refused layer goes back to
// the caller unchanged.
std::uint64_t LayerStack::insert(std::uint64_t parent_id, LayerPtr& layer, int index) {
  if (!layer) return 0;
  std::vector<LayerPtr>* list = &layers;
  if (parent_id != 0) {
    GroupLayer* g = as_group(find(parent_id));
    if (!g) return 0;
    list = &g->children;
  }
  // A layer that brings its own id keeps it and lifts the counter if needed: with last_id 5,
  // inserting id 9 sets it to 9 and the next new layer gets 10. Such an id must not be in the tree
  // already, since lookups stop at the first match.
  if (layer->id == 0) {
    layer->id = ++last_id;
  } else if (layer->id > last_id) {
    last_id = layer->id;
  }
  // A negative index appends on top and one past the end is clamped: in a list of three, both -1
  // and 7 give position 3.
  const std::size_t pos =
      index < 0 ? list->size() : std::min(static_cast<std::size_t>(index), list->size());
  const std::uint64_t id = layer->id;
  list->insert(list->begin() + static_cast<std::ptrdiff_t>(pos), std::move(layer));
  layer.reset();
  return id;
}

// Ownership passes to the caller, and a group takes its whole subtree along. The stack doesn't
// know the document's active id, so a caller that removes the active layer must update that id or
// validate will report it.
LayerPtr LayerStack::remove(std::uint64_t id) {
  const Location l = locate(id);
  if (!l.list) return nullptr;
  LayerPtr out = std::move((*l.list)[static_cast<std::size_t>(l.index)]);
  l.list->erase(l.list->begin() + l.index);
  return out;
}

// The index counts in the target list after the layer has been taken out. Moving A to index 2 in
// A, B, C first leaves B, C and then gives B, C, A.
bool LayerStack::move(std::uint64_t id, std::uint64_t new_parent_id, int index) {
  if (id == 0 || id == new_parent_id) return false;
  if (new_parent_id != 0) {
    Layer* p = find(new_parent_id);
    if (!as_group(p)) return false;
    // A group cannot go into its own subtree.
    for (std::uint64_t up = new_parent_id; up != 0;) {
      // Climbs from the target parent towards the root; meeting the moved id on the way means that
      // the target lies inside it.
      Layer* par = parent_of(up);
      if (!par) break;
      if (par->id == id) return false;
      up = par->id;
    }
  }
  if (!find(id)) return false;
  // All refusals have to come before this line. Once removed, the layer is owned only by the local
  // pointer and would be destroyed if insert turned it down.
  LayerPtr l = remove(id);
  return insert(new_parent_id, l, index) != 0;
}

void LayerStack::for_each(const std::function<void(Layer&)>& fn) { visit(layers, fn); }

void LayerStack::for_each(const std::function<void(const Layer&)>& fn) const {
  // The lambda passes each layer on as const, so sharing the mutable walk gives fn no way to
  // change it.
  visit(const_cast<std::vector<LayerPtr>&>(layers), [&](Layer& l) { fn(l); });
}

std::vector<Layer*> LayerStack::flatten_order() {
  std::vector<Layer*> out;
  for_each([&](Layer& l) { out.push_back(&l); });
  return out;
}

std::vector<const Layer*> LayerStack::flatten_order() const {
  std::vector<const Layer*> out;
  for_each([&](const Layer& l) { out.push_back(&l); });
  return out;
}

std::size_t LayerStack::count() const { return count_in(layers, false); }
std::size_t LayerStack::count_visible() const { return count_in(layers, true); }

// ---------------------------------------------------------------------------
// Document
// ---------------------------------------------------------------------------

std::uint64_t next_document_serial() {
  // Relaxed order is enough because only the uniqueness of the number matters, not its order
  // against other memory. The first serial is 1.
  static std::atomic<std::uint64_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

PhotoDocument::PhotoDocument() : serial(next_document_serial()) {}

// True only if the rect equals the canvas and the mask is absent, without data, or 255 throughout.
// One pixel at 254 is enough for false.
bool Selection::is_whole_image(const Selection& s, std::int32_t rows, std::int32_t cols) {
  if (s.rect.empty() || !(s.rect == IRect{0, 0, rows, cols})) return false;
  if (!s.mask || !s.mask->has_data()) return true;
  const Plane8& m = *s.mask;
  for (std::int32_t r = 0; r < m.rows(); ++r) {
    const std::uint8_t* p = m.row(r);
    for (std::int32_t c = 0; c < m.cols(); ++c) {
      if (p[c] != 255) return false;
    }
  }
  return true;
}

// Looks at the bottom root slot only, which is where validate requires a Background to be.
PixelLayer* PhotoDocument::background_layer() {
  if (layers.layers.empty()) return nullptr;
  PixelLayer* p = as_pixel(layers.layers.front().get());
  return p && p->is_background ? p : nullptr;
}

PixelLayer* PhotoDocument::active_pixel_layer() { return as_pixel(layers.find(active)); }

int PhotoDocument::quick_mask_channel_index() const {
  for (std::size_t i = 0; i < alphas.size(); ++i) {
    // A flagged channel whose plane has no data is passed over, so the index returned leads to
    // readable pixels.
    if (alphas[i].is_quick_mask && alphas[i].plane.has_data()) return static_cast<int>(i);
  }
  return -1;
}

// The table is planar, three runs of 256 entries, so colour i is read at i, 256 + i and 512 + i.
// Here entry 100 becomes 100, 100, 100.
void init_gray_color_table(std::uint8_t* t) {
  if (!t) return;
  for (int i = 0; i < 256; ++i) t[i] = t[256 + i] = t[512 + i] = static_cast<std::uint8_t>(i);
}

std::uint8_t white_value(Mode mode, int plane_index, const std::uint8_t* t) {
  // In Lab only the first plane carries lightness; 128 is the neutral middle of the other two.
  if (mode == Mode::Lab) return plane_index == 0 ? 255 : 128;
  if (mode == Mode::Indexed) {
    if (!t) return 255;
    // Picks the entry with the largest component sum, the lowest index winning a tie. The gray
    // ramp gives 255 with a sum of 765; starting from -1 lets an all-black table settle on 0.
    int best = 0, best_sum = -1;
    for (int i = 0; i < 256; ++i) {
      const int sum = t[i] + t[256 + i] + t[512 + i];
      if (sum > best_sum) {
        best_sum = sum;
        best = i;
      }
    }
    return static_cast<std::uint8_t>(best);
  }
  return 255;
}

std::unique_ptr<PhotoDocument> new_document(Mode mode, std::int32_t rows, std::int32_t cols, bool transparent,
                                             double dpi) {
  if (rows < 1 || rows > 32767 || cols < 1 || cols > kMaxPlaneCols) return nullptr;
  auto doc = std::make_unique<PhotoDocument>();
  doc->mode = mode;
  doc->rows = rows;
  doc->cols = cols;
  doc->depth = 8;
  // Zero, negative and NaN resolutions all fail the comparison and become 72.
  doc->dpi = dpi > 0 ? dpi : 72;
  // Must come before the fill below, which searches this table for white in Indexed mode.
  init_gray_color_table(doc->colour_table.data());
  // A mode without a fixed plane count reports 0, and a layer still needs one plane to be valid.
  const int n = std::max(1, colour_plane_count(mode));
  auto layer = std::make_unique<PixelLayer>();
  // Bitmap and Indexed layers may not be transparent, so for them the request is ignored and an
  // opaque Background is made.
  if (transparent && mode != Mode::Bitmap && mode != Mode::Indexed) {
    layer->name = "Layer 1";
    if (!layer->reset_planes(doc->canvas(), n, true, 0, 0)) return nullptr;
  } else {
    layer->name = "Background";
    layer->is_background = true;
    if (!layer->reset_planes(doc->canvas(), n, false, 0, 0)) return nullptr;
    for (int i = 0; i < n; ++i) {
      layer->planes[static_cast<std::size_t>(i)].fill(white_value(mode, i, doc->colour_table.data()));
    }
  }
  // insert takes a LayerPtr by reference, so the pointer is converted to that type first. The
  // fresh stack numbers this layer 1.
  LayerPtr l = std::move(layer);
  doc->active = doc->layers.insert(0, l, -1);
  return doc;
}

std::int32_t probe_engine() {
  TesselImageDocument* d = nullptr;
  const TesselError code = tessel_image_document_create(1, 1, 8, 3, TESSEL_MODE_RGB, &d);
  // Success with a null record is reported as a failed allocation, so that the caller doesn't take
  // TESSEL_OK for a channel count.
  if (code != TESSEL_OK || !d) return code != TESSEL_OK ? code : TESSEL_ERROR_ALLOCATION_FAILED;
  const std::int32_t channels = d->channels;
  tessel_image_document_free(d);
  return channels;
}

// ---------------------------------------------------------------------------
// Validation
// ---------------------------------------------------------------------------

namespace {
// A plane without data fails whatever its size, so callers need no separate test for storage.
bool plane_is(const Plane8& p, std::int32_t rows, std::int32_t cols) {
  return p.has_data() && p.rows() == rows && p.cols() == cols;
}
}  // namespace

// Layer checks run over the whole tree first. The document checks after them stop at the first
// failure and can rely on sound layers.
bool PhotoDocument::validate(std::string* message) const {
  auto fail = [&](const std::string& m) {
    set_error(m, message);
    return false;
  };
  if (rows < 1 || cols < 1) return fail("empty canvas");
  if (cols > kMaxPlaneCols) return fail("canvas wider than 30720 px");
  if (depth != 8 && depth != 16) return fail("depth must be 8 or 16 bits per channel");

  std::string last;  // every failing check replaces it: the last one wins
  int pixel_layers = 0, backgrounds = 0, transparent = 0, masks = 0;
  layers.for_each([&](const Layer& l) {
    const std::string tail = l.name + ")";
    // Masks are checked before the exit for other layer kinds, because groups can carry them too.
    if (l.mask) {
      ++masks;
      if (!plane_is(l.mask->plane, l.mask->bounds.height(), l.mask->bounds.width())) {
        last = "layer mask plane size != mask bounds (" + tail;
      }
    }
    const PixelLayer* p = as_pixel(&l);
    if (!p) return;
    ++pixel_layers;
    if (p->is_background) ++backgrounds;
    if (p->has_transparency_data()) ++transparent;
    if (p->bounds.empty()) last = "empty layer bounds (" + tail;
    // Zero means that the mode doesn't fix the number of planes; then one or more will do.
    const int fixed = colour_plane_count(mode);
    if (fixed > 0) {
      if (static_cast<int>(p->planes.size()) != fixed) last = "wrong colour plane count (" + tail;
    } else if (p->planes.empty()) {
      last = "no planes (" + tail;
    }
    const std::int32_t h = p->bounds.height(), w = p->bounds.width();
    for (const Plane8& pl : p->planes) {
      if (!plane_is(pl, h, w)) last = "colour plane size != bounds (" + tail;
    }
    if (p->is_background && p->transparency) last = "Background with alpha (" + tail;
    if (p->transparency && !plane_is(*p->transparency, h, w)) last = "alpha plane size != bounds (" + tail;
    if (depth == 16) {
      if (!p->has_deep_planes()) {
        last = "16-bit document: layer without deep planes (" + tail;
      } else {
        for (const DeepPlane& d : p->deep_planes) {
          if (d.rows != h || d.cols != w) last = "deep plane size != bounds (" + tail;
        }
        // A deep alpha without storage counts as absent, so it agrees with a layer that has no
        // alpha data.
        const bool twin = p->deep_transparency && p->deep_transparency->has_data();
        if (twin != p->has_transparency_data()) last = "deep alpha present iff alpha is (" + tail;
        if (twin && (p->deep_transparency->rows != h || p->deep_transparency->cols != w)) {
          last = "deep alpha size != bounds (" + tail;
        }
      }
    } else if (!p->deep_planes.empty() || p->deep_transparency) {
      last = "8-bit document: layer carries deep planes (" + tail;
    }
  });
  if (!last.empty()) return fail(last);

  if (backgrounds > 1) return fail("more than one Background");
  if (backgrounds == 1) {
    // background_layer reads this slot alone and would miss a flagged layer anywhere else.
    const PixelLayer* bottom = layers.layers.empty() ? nullptr : as_pixel(layers.layers.front().get());
    if (!bottom || !bottom->is_background) return fail("Background is not the bottom root layer");
    if (!(bottom->bounds == canvas())) return fail("Background bounds != canvas");
  }
  if (mode == Mode::Bitmap || mode == Mode::Indexed) {
    const std::string m = mode_name(mode);
    // Both counts are needed: one pixel layer inside a group passes the first with 1 but fails the
    // second with 2.
    if (pixel_layers != 1 || layers.count() != 1) return fail(m + " documents hold exactly one layer");
    if (transparent > 0) return fail(m + " layer cannot be transparent");
    if (masks > 0) return fail(m + " layer cannot have a mask");
    if (!alphas.empty()) return fail(m + " documents have no alpha channels");
  }
  for (const AlphaChannel& a : alphas) {
    if (!plane_is(a.plane, rows, cols)) return fail("alpha channel '" + a.name + "' is not canvas-sized");
  }
  if (!selection.rect.empty()) {
    const IRect& r = selection.rect;
    // Bottom and right are exclusive, so a rect may end exactly at rows and cols.
    if (r.top < 0 || r.left < 0 || r.bottom > rows || r.right > cols) return fail("selection rect outside the canvas");
    if (selection.mask && selection.mask->has_data() &&
        (selection.mask->rows() != r.height() || selection.mask->cols() != r.width())) {
      return fail("selection mask is not rect-sized");
    }
  } else if (selection.mask) {
    return fail("selection mask without a rect");
  }
  if (active != 0 && !layers.find(active)) return fail("active layer id does not exist");
  return true;
}

// ---------------------------------------------------------------------------
// Bit depth
// ---------------------------------------------------------------------------

bool convert_depth(PhotoDocument& doc, int target) {
  if (target != 8 && target != 16) return false;
  if (target == doc.depth) return true;
  if (target == 16) {
    // Remembers the layers that gain deep planes here, so that a failure can strip just those and
    // leave the document as it was.
    std::vector<PixelLayer*> converted;
    bool ok = true;
    doc.layers.for_each([&](Layer& l) {
      PixelLayer* p = as_pixel(&l);
      // The walk can't be stopped early, so after a failure the remaining layers fall through
      // here.
      if (!p || !ok || p->has_deep_planes()) return;
      if (!p->derive_deep_from_proxy()) {
        ok = false;
        return;
      }
      converted.push_back(p);
    });
    if (!ok) {
      for (PixelLayer* p : converted) p->drop_deep_planes();
      return false;
    }
    doc.depth = 16;
    return true;
  }
  // Nothing is computed on the way down, as the 8-bit planes were kept all along. Precision held
  // only in the deep planes is lost, and a later return to 16 bits derives from 8-bit values.
  doc.layers.for_each([](Layer& l) {
    if (PixelLayer* p = as_pixel(&l)) p->drop_deep_planes();
  });
  doc.depth = 8;
  return true;
}

unsigned ensure_deep_consistent(PhotoDocument& doc) {
  unsigned repaired = 0;
  const bool deep = doc.depth == 16;
  doc.layers.for_each([&](Layer& l) {
    PixelLayer* p = as_pixel(&l);
    if (!p) return;
    if (deep) {
      if (p->deep_planes_match() && p->deep_sources_current()) {
        // A matching layer without recorded sources gets them now, so that later calls have
        // something to compare with.
        if (p->deep_sources.empty()) p->record_deep_sources();
        return;
      }
      // The 8-bit planes win over deep planes that are stale or of the wrong shape.
      p->drop_deep_planes();
      p->derive_deep_from_proxy();
      ++repaired;
    } else if (!p->deep_planes.empty() || p->deep_transparency) {
      p->drop_deep_planes();
      ++repaired;
    }
  });
  return repaired;
}

// Unlike ensure_deep_consistent, this replaces deep planes even when they are current, and it
// counts only layers whose derivation succeeded.
unsigned rederive_deep_from_proxy(PhotoDocument& doc) {
  if (doc.depth != 16) return 0;
  unsigned n = 0;
  doc.layers.for_each([&](Layer& l) {
    PixelLayer* p = as_pixel(&l);
    if (!p || p->planes.empty()) return;
    p->drop_deep_planes();
    if (p->derive_deep_from_proxy()) ++n;
  });
  return n;
}

}  // namespace photodoc
