/*
 * Lends the planes of one document target to the raster engine without copying their pixels, then
 * takes the results back. The constructor lists the planes, builds an engine record that points at
 * their arrays, and translates the document's selection to local coordinates. Commands can work on
 * the record until detach, which settles the engine's state, finds out which arrays survived, and
 * moves the results into the document with any new mode, table or size. In between, plane handles
 * and record point at the same arrays, so detach must account for each array before the planes are
 * used again.
 */
#include "photodoc/doc_view.h"

#include <algorithm>
#include <cstring>

#include "raster/selection/float_composite.h"
#include "raster/selection/float_state.h"
#include "raster/selection/selection_commands.h"

using photodoc::IRect;
using photodoc::Mode;
using photodoc::Plane8;

namespace {

// Several document modes share one engine mode, so the mapping cannot be reversed: Lab goes in as
// multichannel, and document_mode_for has no way back to it. That is why detach changes the
// document's mode only when the engine changed its own.
std::int32_t engine_mode_for(Mode m) {
  switch (m) {
    case Mode::Bitmap:
    case Mode::Grayscale: return TESSEL_MODE_MONOCHROME;
    case Mode::Indexed: return TESSEL_MODE_INDEXED;
    case Mode::RGB: return TESSEL_MODE_RGB;
    case Mode::CMYK: return TESSEL_MODE_CMYK;
    case Mode::Lab:
    case Mode::Multichannel: return TESSEL_MODE_MULTICHANNEL;
  }
  return TESSEL_MODE_RGB;
}

// The document mode an engine mode turns into on detach.
Mode document_mode_for(std::int32_t engine_mode) {
  switch (engine_mode) {
    case 0: return Mode::Bitmap;
    case 1: return Mode::Grayscale;
    case 2: return Mode::Indexed;
    case 3: return Mode::RGB;
    case 4: return Mode::CMYK;
    case 5:
    case 6:
    case 7: return Mode::Multichannel;
    default: return Mode::RGB;
  }
}

// An empty rectangle stands for a target that is not there; the constructor finds the same gap
// itself and reports it.
IRect target_bounds(photodoc::PhotoDocument& doc, photodoc::Layer* layer, std::int32_t target) {
  switch (target) {
    case TesselDocView::colour_planes:
    case TesselDocView::colour_and_transparency:
    case TesselDocView::transparency_plane:
      if (const auto* p = photodoc::as_pixel(layer)) return p->bounds;
      return {};
    case TesselDocView::layer_mask:
      if (layer && layer->mask) return layer->mask->bounds;
      return {};
    case TesselDocView::alpha_channel: return {0, 0, doc.rows, doc.cols};
    default: return {};
  }
}

}  // namespace

TesselDocView TesselDocView::make(photodoc::PhotoDocument& doc, photodoc::Layer* layer, std::int32_t target,
                                  bool use_selection, std::int32_t alpha_index) {
  Request r;
  r.document = &doc;
  r.layer = layer;
  r.target = target;
  r.use_selection = use_selection;
  r.alpha_index = alpha_index;
  r.bounds = target_bounds(doc, layer, target);
  return TesselDocView(r);
}

// The layer stays null here. That is fine because the constructor and detach both test plane
// before they look at the target, so the target set below does not lead them to a layer.
TesselDocView TesselDocView::make_for_plane(photodoc::PhotoDocument& doc, Plane8& plane, std::int32_t top,
                                            std::int32_t left, bool use_selection) {
  Request r;
  r.document = &doc;
  r.plane = &plane;
  r.target = transparency_plane;
  r.use_selection = use_selection;
  r.bounds = plane.array() ? IRect{top, left, top + plane.rows(), left + plane.cols()} : IRect{top, left, top, left};
  return TesselDocView(r);
}

bool TesselDocView::fail(const char* text) {
  error = text;
  attached = false;
  return false;
}

// Keeps the raw array pointer beside the handle. detach compares these pointers with the record to
// see which arrays the engine kept, and ownership stays with the handle meanwhile.
void TesselDocView::lend(Plane8* handle) {
  lent_handles.push_back(handle);
  lent_arrays.push_back(handle->array());
}

TesselDocView::TesselDocView(const Request& req)
    : document(req.document),
      layer(req.layer),
      plane(req.plane),
      target(req.target),
      alpha_index(req.alpha_index),
      bounds(req.bounds),
      use_selection(req.use_selection) {
  // Cleared first, so that a view whose construction fails holds no stray pointers.
  std::memset(&record, 0, sizeof record);
  if (!document) {
    fail("no document");
    return;
  }
  std::int32_t mode = TESSEL_MODE_MONOCHROME;
  if (plane) {
    if (!plane->has_data()) {
      fail("plane is empty");
      return;
    }
    lend(plane);
  } else {
    if (!layer) {
      fail("no layer");
      return;
    }
    auto* px = photodoc::as_pixel(layer);
    switch (target) {
      case colour_planes:
      case colour_and_transparency:
        if (!px || px->planes.empty()) {
          fail("layer has no colour planes");
          return;
        }
        // Colours are lent before transparency, and detach hands the results back in the same
        // order.
        for (Plane8& p : px->planes) lend(&p);
        colour_plane_count = static_cast<std::int32_t>(px->planes.size());
        if (target == colour_and_transparency && px->has_transparency_data()) {
          lend(&*px->transparency);
          transparency_lent = true;
        }
        mode = engine_mode_for(document->mode);
        break;
      case transparency_plane:
        if (!px || !px->has_transparency_data()) {
          fail("layer has no transparency plane");
          return;
        }
        lend(&*px->transparency);
        break;
      case layer_mask:
        if (!layer->mask || !layer->mask->plane.has_data()) {
          fail("layer has no mask");
          return;
        }
        lend(&layer->mask->plane);
        break;
      case alpha_channel:
        // The index may be stale or negative, so it is checked before it is used on the list of
        // channels.
        if (alpha_index < 0 || alpha_index >= static_cast<std::int32_t>(document->alphas.size())) {
          fail("alpha channel index out of range");
          return;
        }
        lend(&document->alphas[static_cast<std::size_t>(alpha_index)].plane);
        break;
      default: break;
    }
  }
  if (lent_handles.empty()) {
    fail("nothing to lend");
    return;
  }
  // The record has a fixed number of channel slots, so the count has to be known to fit before
  // fill_record runs.
  if (lent_handles.size() > static_cast<std::size_t>(TESSEL_MAX_CHANNELS)) {
    fail("more than TESSEL_MAX_CHANNELS planes");
    return;
  }
  for (const Plane8* h : lent_handles) {
    // The record has one row and column count for all its channels, so a plane of another size
    // would be read past its end.
    if (!h->has_data() || h->rows() != bounds.height() || h->cols() != bounds.width()) {
      lent_handles.clear();
      lent_arrays.clear();
      fail("plane size does not match the lent bounds");
      return;
    }
  }
  if (!fill_record(mode)) return;
  // A failure here can leave the record partly set up, so the engine's state is released by hand:
  // detach does nothing for a view that was never attached. The lent planes remain with their
  // handles.
  if (use_selection && !apply_selection()) {
    release_engine_state();
    return;
  }
  attached = true;
}

// Starts from a document made by the engine, so fields not set below begin with the engine's own
// values, and then replaces the size, mode, table and channels with those of the lent planes.
bool TesselDocView::fill_record(std::int32_t mode) {
  TesselImageDocument* tmpl = nullptr;
  if (tessel_image_document_create(1, 1, 8, 1, TESSEL_MODE_MONOCHROME, &tmpl) != TESSEL_OK || !tmpl) {
    return fail("tessel_image_document_create(template) failed");
  }
  std::memcpy(&record, tmpl, sizeof record);
  // Cut from the copy before the template is freed, or the record would keep a pointer to a freed
  // array.
  record.channel_arrays[0] = nullptr;
  tessel_image_document_free(tmpl);  // frees the template's 1×1 array with it
  const auto n = static_cast<std::int32_t>(lent_arrays.size());
  record.rows = bounds.height();
  record.cols = bounds.width();
  record.depth = 8;
  record.channels = n;
  record.mode = mode;
  engine_mode = mode;
  std::memcpy(record.color_table, document->colour_table.data(), sizeof record.color_table);
  // Unused slots must be null, because detach later frees whatever it finds in the slots past the
  // channel count.
  for (int i = 0; i < TESSEL_MAX_CHANNELS; ++i) record.channel_arrays[i] = i < n ? lent_arrays[static_cast<std::size_t>(i)] : nullptr;
  // 16.16 fixed point; a resolution beyond what 32 bits hold is pinned there.
  const double fixed = std::clamp(document->dpi * 65536.0 + 0.5, 0.0, 2147483647.0);
  record.style.resolution = static_cast<std::uint32_t>(static_cast<std::int32_t>(fixed));
  record.style.resolution_unit = 1;
  // The saved values start equal to the current ones.
  record.saved_rows = record.rows;
  record.saved_cols = record.cols;
  record.saved_channels = record.channels;
  record.saved_mode = record.mode;
  record.float_command_owner = nullptr;
  record.selection_top_left = record.selection_bottom_right = 0;
  record.selection_mask = nullptr;
  record.float_active = 0;
  record.float_cut = 0;
  if (!tessel_image_document_valid_size(&record)) {
    return fail("shell fails tessel_image_document_valid_size (rows/cols > 32767?)");
  }
  return true;
}

bool TesselDocView::apply_selection() {
  const photodoc::Selection& sel = document->selection;
  // An empty rectangle means there is no selection, so the command may work on the whole target.
  if (sel.rect.empty()) return true;
  const IRect in = photodoc::intersect(bounds, sel.rect);
  if (in.empty()) {
    // The selection exists but misses this target entirely. Leaving the record unselected would
    // let a command change everything, so it gets a one-pixel mask with value 0 instead, and the
    // flag tells affected_rect that nothing is touched.
    selection_empty = true;
    TesselVMArray* mask = nullptr;
    if (tessel_vmarray_create(1, 1, 1, &mask) != TESSEL_OK || !mask) return fail("tessel_vmarray_create(1x1 mask) failed");
    mask->data[0] = 0;
    record.selection_top_left = tessel_point_make(0, 0);
    record.selection_bottom_right = tessel_point_make(1, 1);
    record.selection_mask = mask;
    return true;
  }
  // The record starts at its own (0, 0). With bounds starting at (10, 20) and a selection starting
  // at (5, 30), the overlap starts at (10, 30), which is (0, 10) here and row 5, column 0 of the
  // selection's mask.
  const IRect local = photodoc::offset(in, -bounds.top, -bounds.left);
  const TesselPoint tl = tessel_point_make(local.top, local.left);
  const TesselPoint br = tessel_point_make(local.bottom, local.right);
  if (sel.mask && sel.mask->has_data()) {
    TesselVMArray* mask = nullptr;
    if (tessel_vmarray_create(in.height(), in.width(), 1, &mask) != TESSEL_OK || !mask) {
      return fail("tessel_vmarray_create(selection mask) failed");
    }
    // Copied row by row because the engine array has its own row stride. The engine gets a copy,
    // so commands that edit the mask leave the document's selection alone.
    for (std::int32_t i = 0; i < in.height(); ++i) {
      std::memcpy(mask->data + static_cast<std::int64_t>(i) * mask->row_stride,
                  sel.mask->row(in.top - sel.rect.top + i) + (in.left - sel.rect.left),
                  static_cast<std::size_t>(in.width()));
    }
    record.selection_top_left = tl;
    record.selection_bottom_right = br;
    record.selection_mask = mask;
    return true;
  }
  if (tessel_image_document_select_rect(&record, tl, br) != 0) {
    return fail("tessel_image_document_select_rect refused the layer-local rect");
  }
  return true;
}

// Floating pixels are blended into the channels before the float is freed, or they would be lost.
// detach calls this before it reads the channels, so the planes it takes back include them.
void TesselDocView::release_engine_state() {
  record.float_command_owner = nullptr;
  if (tessel_image_document_has_float(&record)) tessel_image_document_blend_float(&record);
  tessel_image_document_free_float(&record);
  tessel_image_document_deselect(&record);
  for (auto& a : record.magic_channel_arrays) a = tessel_vmarray_free(a);
  tessel_image_document_set_print_info(&record, nullptr, 0);
  tessel_image_document_clear_style_spots(&record);
  tessel_image_document_clear_misc_resources(&record);
}

void TesselDocView::detach() {
  if (!attached) return;
  // Cleared before the work starts, so a second call, such as the one from the destructor, returns
  // at once.
  attached = false;
  release_engine_state();
  // A channel count outside the valid range counts as 0, so no results are taken from the record.
  const std::int32_t n = (record.channels >= 1 && record.channels <= TESSEL_MAX_CHANNELS) ? record.channels : 0;
  std::vector<Plane8> results(static_cast<std::size_t>(n));
  std::vector<bool> claimed(lent_handles.size(), false);
  for (std::int32_t i = 0; i < n; ++i) {
    TesselVMArray* a = record.channel_arrays[i];
    record.channel_arrays[i] = nullptr;
    if (!a) continue;
    bool taken = false;
    for (std::size_t k = 0; k < lent_arrays.size(); ++k) {
      // The engine may have reordered or replaced arrays, so they are matched by pointer, not by
      // position. If A, B, C were lent and the record holds A, X, C, then A and C return through
      // their handles, X gets a new one, and B stays unclaimed.
      if (!claimed[k] && lent_arrays[k] == a) {
        results[static_cast<std::size_t>(i)] = std::move(*lent_handles[k]);
        claimed[k] = true;
        taken = true;
        break;
      }
    }
    if (!taken) results[static_cast<std::size_t>(i)] = Plane8(a);
  }
  // Arrays the record no longer holds were freed or replaced by the engine:
  // the handles let go of them without freeing.
  for (std::size_t k = 0; k < lent_handles.size(); ++k) {
    // A handle that has since been given a different array keeps it.
    if (!claimed[k] && lent_handles[k]->array() == lent_arrays[k]) lent_handles[k]->release();
  }
  // Must follow the release above: a lent array left in one of these slots has just been let go by
  // its handle, so it is freed here once, not twice.
  for (int i = n; i < TESSEL_MAX_CHANNELS; ++i) record.channel_arrays[i] = tessel_vmarray_free(record.channel_arrays[i]);

  const std::int32_t new_rows = record.rows, new_cols = record.cols;
  const bool resized = new_rows != bounds.height() || new_cols != bounds.width();
  const IRect nb{bounds.top, bounds.left, bounds.top + new_rows, bounds.left + new_cols};
  std::size_t next = 0;
  // Results are handed out in channel order, and an empty plane once they run out, so each branch
  // below takes its planes in the order they were lent.
  auto take = [&]() -> Plane8 { return next < results.size() ? std::move(results[next++]) : Plane8(); };
  auto spare_rest = [&]() {
    while (next < results.size()) spare_planes.push_back(std::move(results[next++]));
  };

  if (plane) {
    *plane = take();
  } else if (target == colour_planes || target == colour_and_transparency) {
    auto* px = photodoc::as_pixel(layer);
    std::int32_t count = colour_plane_count;
    if (record.mode != engine_mode) {
      const Mode m = document_mode_for(record.mode);
      document->mode = m;
      switch (record.mode) {
        case 0:
        case 1:
        case 2: count = 1; break;
        case 3: count = 3; break;
        case 4: count = 4; break;
        case 5:
        case 6:
        // Transparency, when lent, is the last channel and not a colour: 4 channels come back as 3
        // colours and 1 transparency.
        case 7: count = transparency_lent ? record.channels - 1 : record.channels; break;
        default: count = 3; break;
      }
    }
    // The mode may ask for more planes than came back, so the count is held to what exists.
    count = std::max(0, std::min(count, n));
    px->planes.clear();
    for (std::int32_t i = 0; i < count; ++i) px->planes.push_back(take());
    if (transparency_lent) {
      if (next < results.size()) {
        px->transparency = take();
      } else {
        // The engine returned nothing beyond the colours, so the layer loses its transparency
        // instead of keeping an emptied plane.
        px->transparency.reset();
      }
    }
    spare_rest();
    // Copied back even when the mode is unchanged, since a command may have edited the table
    // alone.
    std::memcpy(document->colour_table.data(), record.color_table, sizeof record.color_table);
    if (resized) {
      px->bounds = nb;
      // The background layer sets the size of the document, so the document follows it. Other
      // layers change only their own bounds, with the top left corner staying in place.
      if (px->is_background) {
        document->rows = new_rows;
        document->cols = new_cols;
      }
    }
  } else if (target == transparency_plane) {
    auto* px = photodoc::as_pixel(layer);
    px->transparency = take();
    spare_rest();
    if (resized) px->bounds = nb;
  } else if (target == layer_mask) {
    layer->mask->plane = take();
    spare_rest();
    if (resized) layer->mask->bounds = nb;
  } else if (target == alpha_channel) {
    document->alphas[static_cast<std::size_t>(alpha_index)].plane = take();
    spare_rest();
    // Alpha channels cover the whole document, so a new size for one becomes the size of the
    // document.
    if (resized) {
      document->rows = new_rows;
      document->cols = new_cols;
    }
  }
  // Lets affected_rect report the new size after the view has been detached.
  bounds = nb;
  lent_handles.clear();
  lent_arrays.clear();
  // The arrays now belong to the document's planes, so the record must not keep pointers to them.
  std::memset(&record, 0, sizeof record);
  // Results nobody took are freed with `results`.
}

// While attached, the size comes from the live record, so a resize by a command already shows. A
// selection that no longer overlaps the target, as after such a resize, gives the whole target,
// unless it missed from the start, which gives an empty rectangle.
IRect TesselDocView::affected_rect() const {
  IRect b = attached ? IRect{bounds.top, bounds.left, bounds.top + record.rows, bounds.left + record.cols} : bounds;
  if (use_selection && document && !document->selection.rect.empty()) {
    if (selection_empty) return {};
    const IRect in = photodoc::intersect(b, document->selection.rect);
    return in.empty() ? b : in;
  }
  return b;
}

// A view that goes out of scope still hands its planes back.
TesselDocView::~TesselDocView() { detach(); }
