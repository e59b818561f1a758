/*
 * Lifts the selected pixels of a document into a float, then moves, fills, drops, undoes or redoes
 * it. A float carries two sets of planes, its own pixels and the image pixels under it, and the
 * image shows the two composited. Changing a float that is already shown therefore follows a fixed
 * order: write the pixels under it back, change the float or its rectangle, capture what is under
 * a new place, and blend. Pixel exchange with the image is limited to the part of the float inside
 * the document, and the document's selection is kept in step with that visible part.
 */
#include "raster/selection/floating_selection.h"

#include "raster/document/selection_mask.h"
#include "raster/selection/float_composite.h"
#include "raster/selection/float_state.h"
#include "raster/selection/selection_internal.h"

#include <cstddef>
#include <limits>

using namespace tessel_selection_detail;

namespace {

void set_float_box(TesselImageDocument* doc, const Box& b) {
    doc->float_top_left = b.tl();
    doc->float_bottom_right = b.br();
}

void free_planes(TesselVMArray** planes, int n) {
    for (int i = 0; i < n; ++i) planes[i] = tessel_vmarray_free(planes[i]);
}

// Checks shared by the float's write-back and capture: the planes each float
// plane maps to, and the overlap in document and float coordinates.
int check_below_exchange(const TesselImageDocument* doc, Box* overlap, Box* rel, int32_t* count) {
    // An active float is not required, because undo and fill also write back under an inactive
    // one.
    if (!doc || !tessel_image_document_valid_size(doc) ||
        !tessel_image_document_has_float_data(doc) || doc->depth != 8)
        return TESSEL_ERROR_INVALID_ARGUMENT;
    const int32_t n = tessel_image_document_float_plane_count(doc);
    if (n <= 0) return TESSEL_ERROR_INVALID_ARGUMENT;
    *overlap = box_of(tessel_image_document_float_overlap_rect(doc));
    // Moves the overlap into float coordinates by subtracting the float's origin. A float starting
    // at row -5 whose visible part is document rows 0 to 15 uses its own rows 5 to 20.
    const Box fb = float_box(doc);
    *rel = offset(*overlap, -fb.top, -fb.left);
    *count = n;
    // A float wholly outside the document is no error. The outputs are already set, so the caller
    // sees the empty overlap and moves nothing.
    if (overlap->empty()) return TESSEL_OK;
    // Every plane is checked before the caller moves the first byte, so an unsuitable third plane
    // is found while the first two are still unchanged.
    for (int32_t i = 0; i < n; ++i) {
        const TesselVMArray* ch = channel_plane(
            doc, tessel_image_document_float_source_channel(doc->float_source_channel, i));
        if (!plane_holds(ch, *overlap) || !plane_holds(doc->float_below_planes[i], *rel))
            return TESSEL_ERROR_INVALID_ARGUMENT;
    }
    return TESSEL_OK;
}

}  // namespace

// ---- Lifting --------------------------------------------------------------

int tessel_float_fill_below_through_mask(const TesselImageDocument* doc, TesselVMArray* below,
                                         const TesselVMArray* floating, const TesselVMArray* mask,
                                         uint8_t value) {
    // Computes what stays behind when pixels are cut out through a mask: the fill value where
    // coverage is full, the lifted pixel where it is 0, and a mix between.
    if (!doc || !below || !floating || !mask || !below->data || !floating->data || !mask->data)
        return TESSEL_ERROR_INVALID_ARGUMENT;
    const int32_t rows = below->rows;
    const int32_t cols = below->row_bytes;
    // The below and floating planes must match exactly, while the mask may have wider rows; its
    // surplus columns are not read.
    if (floating->rows != rows || floating->row_bytes != cols || mask->rows != rows ||
        mask->row_bytes < cols)
        return TESSEL_ERROR_INVALID_ARGUMENT;
    const bool indexed = doc->mode == TESSEL_MODE_INDEXED;
    for (int32_t y = 0; y < rows; ++y) {
        uint8_t* b = below->data + static_cast<size_t>(y) * static_cast<size_t>(below->row_stride);
        const uint8_t* f =
            floating->data + static_cast<size_t>(y) * static_cast<size_t>(floating->row_stride);
        const uint8_t* m =
            mask->data + static_cast<size_t>(y) * static_cast<size_t>(mask->row_stride);
        for (int32_t x = 0; x < cols; ++x) {
            int32_t cover = m[x];
            // Indexed bytes are palette indices, and a mix of two indices would name an unrelated
            // colour. Coverage is therefore made all or nothing: 127 keeps the pixel and 128
            // replaces it.
            if (indexed) cover = cover >= 128 ? 255 : 0;
            // Adding 127 rounds the division to the nearest value. With cover 128, pixel 200 and
            // value 0 the sum is 25400 + 127 = 25527, which gives 100, where plain truncation
            // would give 99.
            b[x] = static_cast<uint8_t>(((255 - cover) * f[x] + cover * value + 127) / 255);
        }
    }
    return TESSEL_OK;
}

// Builds a float from the selection without writing to the image or changing the selection. With
// keep_pixels the lifted pixels also stay underneath; otherwise the values, one per plane, fill
// the place they leave, and the float is marked as cut.
int tessel_image_document_float_selection(TesselImageDocument* doc, int32_t channel,
                                          int keep_pixels, const uint8_t* values, int32_t count) {
    if (!doc || !tessel_image_document_valid_size(doc) || !tessel_image_document_has_selection(doc))
        return TESSEL_ERROR_INVALID_ARGUMENT;
    const int32_t n = tessel_image_document_float_plane_count_for_channel(doc, channel);
    if (n <= 0) return TESSEL_ERROR_INVALID_ARGUMENT;
    if (!keep_pixels && (!values || count < n)) return TESSEL_ERROR_INVALID_ARGUMENT;
    const Box sel = box_of(doc->selection_top_left, doc->selection_bottom_right);
    const Box local = sized(sel.height(), sel.width());
    // The source of each plane must cover the selection rectangle before anything is allocated.
    for (int32_t i = 0; i < n; ++i)
        if (!plane_holds(channel_plane(doc, tessel_image_document_float_source_channel(channel, i)),
                         sel))
            return TESSEL_ERROR_INVALID_ARGUMENT;
    // The selection mask starts at row 0, column 0 of the selection, so it is tested against a
    // rectangle of the same size at the origin.
    if (doc->selection_mask && !plane_holds(doc->selection_mask, local))
        return TESSEL_ERROR_INVALID_ARGUMENT;

    // Everything is built before the document changes, so a failure leaves
    // the previous float (and the paste controls) in place.
    TesselVMArray* mask = nullptr;
    // Starting as nulls lets the error path release all three entries of each array, however far
    // the loop got.
    TesselVMArray* planes[3] = {};
    TesselVMArray* below[3] = {};
    int rc = TESSEL_OK;
    // A selection without a mask gives a float without one, meaning the whole rectangle is
    // covered.
    if (doc->selection_mask)
        rc = tessel_vmarray_copy_u8_rect_new(doc->selection_mask, local.tl(), local.br(), 1, &mask);
    for (int32_t i = 0; i < n && rc == TESSEL_OK; ++i) {
        const TesselVMArray* ch =
            channel_plane(doc, tessel_image_document_float_source_channel(channel, i));
        rc = tessel_vmarray_create(sel.height(), sel.width(), 1, &below[i]);
        if (rc == TESSEL_OK)
            rc = tessel_vmarray_copy_u8_rect_new(ch, sel.tl(), sel.br(), n - i, &planes[i]);
        if (rc != TESSEL_OK) break;
        if (keep_pixels) {
            rc = tessel_vmarray_copy_all_u8(planes[i], below[i]);
        } else {
            // The plain fill is complete for a rectangular selection. With a mask the next step
            // overwrites it, so that unselected pixels inside the rectangle keep their image
            // values.
            tessel_vmarray_set_u8(below[i], values[i]);
            if (mask) rc = tessel_float_fill_below_through_mask(doc, below[i], planes[i], mask, values[i]);
        }
    }
    if (rc != TESSEL_OK) {
        tessel_vmarray_free(mask);
        free_planes(planes, 3);
        free_planes(below, 3);
        return rc;
    }

    // This has to come before the new fields are set, because it clears the active flag, the
    // source channel, the rectangle and every float plane. It also drops the owner, the alpha and
    // the paste controls of the previous float.
    tessel_image_document_free_float(doc);
    doc->float_active = 1;
    doc->float_cut = keep_pixels ? 0 : 1;
    doc->float_source_channel = channel;
    set_float_box(doc, sel);
    doc->float_mask = mask;
    // From here the document owns the arrays. Entries beyond the plane count are null, so a
    // single-channel float leaves its second and third planes empty.
    for (int i = 0; i < 3; ++i) {
        doc->float_planes[i] = planes[i];
        doc->float_below_planes[i] = below[i];
    }
    return TESSEL_OK;
}

// ---- The float's own selection --------------------------------------------

int tessel_image_document_float_selection_mask(const TesselImageDocument* doc, TesselRect* rect,
                                               TesselVMArray** mask) {
    // Works out which part of the float is selected inside the document. An empty rectangle means
    // nothing, and a null mask with a non-empty rectangle means all of it. The caller owns a
    // returned mask.
    if (!rect || !mask) return TESSEL_ERROR_INVALID_ARGUMENT;
    *mask = nullptr;
    if (!doc || !tessel_image_document_has_float_data(doc)) return TESSEL_ERROR_INVALID_ARGUMENT;
    const Box overlap = box_of(tessel_image_document_float_overlap_rect(doc));
    *rect = rect_of(overlap);
    if (overlap.empty()) {
        *rect = TesselRect{0, 0};
        return TESSEL_OK;
    }
    if (!doc->float_mask) return TESSEL_OK;
    const Box fb = float_box(doc);
    // A float wholly inside the document uses its mask unchanged, without shrinking the rectangle
    // to the selected pixels.
    if (overlap == fb) return tessel_vmarray_clone(doc->float_mask, mask);
    // The float sticks out of the document: its selection is what of the
    // visible part is selected.
    const Box rel = offset(overlap, -fb.top, -fb.left);
    // At least one visible pixel needs coverage 128 or more. If the strongest one has 127, the
    // result is an empty rectangle, just as for a float outside the document.
    if (!tessel_selection_vmarray_rect_has_byte_at_least(doc->float_mask, rel.tl(), rel.br(), 128)) {
        *rect = TesselRect{0, 0};
        return TESSEL_OK;
    }
    // The array goes in as the visible part in float coordinates and is read back as the bounds of
    // what is selected there.
    TesselPoint bounds[2] = {rel.tl(), rel.br()};
    int rc = tessel_selection_vmarray_find_inner_bounds(doc->float_mask, bounds);
    if (rc != TESSEL_OK) return rc;
    // The mask is cropped to these bounds and the rectangle shifted back to the document. For a
    // float starting at row -10, inner rows 12 to 25 become document rows 2 to 15.
    const Box inner = box_of(bounds[0], bounds[1]);
    rc = tessel_vmarray_copy_u8_rect_new(doc->float_mask, inner.tl(), inner.br(), 1, mask);
    if (rc != TESSEL_OK) return rc;
    *rect = rect_of(offset(inner, fb.top, fb.left));
    return TESSEL_OK;
}

// Takes ownership of the mask on every path, freeing it when there is no document or the rectangle
// is empty. An empty rectangle also makes the float inactive, though its planes stay.
void tessel_image_document_set_float_selection(TesselImageDocument* doc, TesselPoint top_left,
                                               TesselPoint bottom_right, TesselVMArray* mask) {
    if (!doc) {
        tessel_vmarray_free(mask);
        return;
    }
    // The old mask is released before the new one is stored, so a caller must not pass in the
    // document's current selection mask.
    doc->selection_mask = tessel_vmarray_free(doc->selection_mask);
    if (tessel_rect_is_empty(top_left, bottom_right)) {
        doc->selection_top_left = 0;
        doc->selection_bottom_right = 0;
        tessel_vmarray_free(mask);
        doc->float_active = 0;
        return;
    }
    doc->selection_top_left = top_left;
    doc->selection_bottom_right = bottom_right;
    doc->selection_mask = mask;
    doc->float_active = 1;
}

// The selection is replaced only after the new one has been worked out, so an error leaves the old
// one standing. A float with nothing selected in view still returns success, but ends up inactive
// with an empty selection.
int tessel_image_document_select_float(TesselImageDocument* doc) {
    TesselRect rect{0, 0};
    TesselVMArray* mask = nullptr;
    int rc = tessel_image_document_float_selection_mask(doc, &rect, &mask);
    if (rc == TESSEL_OK)
        tessel_image_document_set_float_selection(doc, rect.top_left, rect.bottom_right, mask);
    return rc;
}

// ---- Under the float ------------------------------------------------------

int tessel_image_document_copy_float_below(TesselImageDocument* doc, int direction) {
    // Direction 0 writes the saved pixels into the image, which takes the float out of view;
    // direction 1 saves the image pixels at the float's present rectangle. Both depend on the
    // rectangle being set to the right place beforehand.
    if (direction != 0 && direction != 1) return TESSEL_ERROR_INVALID_ARGUMENT;
    Box overlap, rel;
    int32_t n = 0;
    int rc = check_below_exchange(doc, &overlap, &rel, &n);
    if (rc != TESSEL_OK || overlap.empty()) return rc;
    for (int32_t i = 0; i < n; ++i) {
        TesselVMArray* ch = channel_plane(
            doc, tessel_image_document_float_source_channel(doc->float_source_channel, i));
        TesselVMArray* below = doc->float_below_planes[i];
        rc = direction == 0
                 ? tessel_vmarray_move_u8_rect(below, ch, rel.tl(), rel.br(), overlap.tl(), overlap.br())
                 : tessel_vmarray_move_u8_rect(ch, below, overlap.tl(), overlap.br(), rel.tl(), rel.br());
        if (rc != TESSEL_OK) return rc;
    }
    // Capturing only reads the image, so just the write-back marks the document as changed.
    if (direction == 0) doc->dirty = 1;
    return TESSEL_OK;
}

// ---- Moving ---------------------------------------------------------------

int tessel_image_document_move_float(TesselImageDocument* doc, TesselPoint top_left, int cut) {
    // Moves an active float in two stages: the selection at the new place is prepared first, then
    // the pixels are exchanged. Only the first stage can fail without the image having been
    // touched.
    if (!doc || !tessel_image_document_valid_size(doc) || !tessel_image_document_has_float(doc) ||
        doc->depth != 8)
        return TESSEL_ERROR_INVALID_ARGUMENT;
    const Box old_box = float_box(doc);
    if (old_box.height() <= 0 || old_box.width() <= 0) return TESSEL_ERROR_INVALID_ARGUMENT;
    // The sums are made in 64 bits so that they cannot wrap. A top of 2147483640 with a height of
    // 20 gives 2147483660, above the 32-bit limit, and is refused.
    const int64_t v = tessel_point_v(top_left);
    const int64_t h = tessel_point_h(top_left);
    if (v + old_box.height() > std::numeric_limits<int32_t>::max() ||
        h + old_box.width() > std::numeric_limits<int32_t>::max())
        return TESSEL_ERROR_INVALID_ARGUMENT;
    const Box new_box{static_cast<int32_t>(v), static_cast<int32_t>(h),
                      static_cast<int32_t>(v + old_box.height()),
                      static_cast<int32_t>(h + old_box.width())};
    const Box old_overlap = box_of(tessel_image_document_float_overlap_rect(doc));
    // The overlap and selection helpers read the rectangle from the document, so it is set to the
    // new place for a moment to get their answers there.
    set_float_box(doc, new_box);
    const Box new_overlap = box_of(tessel_image_document_float_overlap_rect(doc));
    // When the float is wholly visible both before and after, the selection mask needs no change
    // and only its rectangle moves. If either place is clipped, the selection has to be rebuilt
    // from the float's full mask.
    const bool simple = old_overlap == old_box && new_overlap == new_box;
    TesselRect selection{0, 0};
    TesselVMArray* selection_mask = nullptr;
    if (!simple) {
        int rc = tessel_image_document_float_selection_mask(doc, &selection, &selection_mask);
        if (rc != TESSEL_OK) {
            set_float_box(doc, old_box);
            return rc;
        }
    }

    // The write-back must go to where the float is shown now, so the old rectangle returns before
    // it.
    set_float_box(doc, old_box);
    const uint8_t old_cut = doc->float_cut;
    int rc = tessel_image_document_copy_float_below(doc, 0);
    if (rc != TESSEL_OK) {
        tessel_vmarray_free(selection_mask);
        return rc;
    }
    // The capture comes after the write-back and before the blend. Where the old and new places
    // overlap, any other order would save the float's own pixels as if they lay under it.
    set_float_box(doc, new_box);
    doc->float_cut = cut ? 1 : 0;
    int captured = tessel_image_document_copy_float_below(doc, 1);
    rc = captured == TESSEL_OK ? tessel_image_document_blend_float(doc) : captured;
    if (rc != TESSEL_OK) {
        // The float has left its old place: put it back there, so that the
        // image goes on showing it, before reporting the failure.
        if (captured == TESSEL_OK) tessel_image_document_copy_float_below(doc, 0);
        // The planes may by now hold pixels from the new place, so those under the old one are
        // captured again before blending. The results of this recovery do not replace the first
        // error.
        set_float_box(doc, old_box);
        doc->float_cut = old_cut;
        if (tessel_image_document_copy_float_below(doc, 1) == TESSEL_OK)
            tessel_image_document_blend_float(doc);
        // The document's selection has not been changed yet and still fits the old place, so only
        // the prepared mask is dropped.
        tessel_vmarray_free(selection_mask);
        return rc;
    }
    if (simple) {
        doc->selection_top_left = new_overlap.tl();
        doc->selection_bottom_right = new_overlap.br();
    } else {
        // Hands the prepared mask to the document. A float moved completely out of view gets an
        // empty selection and becomes inactive, but keeps its planes.
        tessel_image_document_set_float_selection(doc, selection.top_left, selection.bottom_right,
                                                  selection_mask);
    }
    return TESSEL_OK;
}

// ---- Dropping, floating paste, alpha ---------------------------------------

int tessel_image_document_drop_selection(TesselImageDocument* doc) {
    if (!doc || !tessel_image_document_valid_size(doc)) return TESSEL_ERROR_INVALID_ARGUMENT;
    if (!tessel_image_document_has_selection(doc)) return TESSEL_OK;
    if (tessel_image_document_has_float(doc)) {
        // The image already shows the float: composite it afresh over what
        // is under it (so that soft edges are not blended a second time),
        // which also applies controls changed since it was last composited.
        TesselPasteControls scratch;
        // Checked before the write-back, so that invalid controls are refused while the image
        // still shows the float.
        if (!tessel_paste_controls_are_valid(tessel_image_document_paste_controls(doc, &scratch)))
            return TESSEL_ERROR_INVALID_ARGUMENT;
        int rc = tessel_image_document_copy_float_below(doc, 0);
        if (rc == TESSEL_OK) rc = tessel_image_document_blend_float(doc);
        if (rc != TESSEL_OK) return rc;
    }
    // This frees the float as well, unless a command owns it; then the planes stay until the owner
    // is released.
    tessel_image_document_deselect(doc);
    return TESSEL_OK;
}

namespace {

// Asks for float data rather than an active float, because undo makes the float inactive and redo
// has to accept it in that state.
bool floating_paste_ok(const TesselImageDocument* doc) {
    return doc && tessel_image_document_valid_size(doc) &&
           tessel_image_document_has_float_data(doc) && doc->depth == 8;
}

}  // namespace

int tessel_image_document_undo_floating_paste(TesselImageDocument* doc) {
    if (!floating_paste_ok(doc)) return TESSEL_ERROR_INVALID_ARGUMENT;
    // The float's planes are kept, and the write-back needs only those, so it still works after
    // the float has become inactive.
    tessel_image_document_clear_selection_preserving_float(doc);
    return tessel_image_document_copy_float_below(doc, 0);
}

int tessel_image_document_redo_floating_paste(TesselImageDocument* doc) {
    if (!floating_paste_ok(doc)) return TESSEL_ERROR_INVALID_ARGUMENT;
    // The float's selection is worked out first: it is the one step that
    // allocates, and a failure then changes nothing.
    TesselRect rect{0, 0};
    TesselVMArray* mask = nullptr;
    int rc = tessel_image_document_float_selection_mask(doc, &rect, &mask);
    if (rc != TESSEL_OK) return rc;
    tessel_image_document_clear_selection_preserving_float(doc);
    // Nothing is captured here, so the image must still show what the below planes hold, as undo
    // leaves it.
    rc = tessel_image_document_blend_float(doc);
    if (rc != TESSEL_OK) {
        tessel_vmarray_free(mask);
        return rc;
    }
    tessel_image_document_set_float_selection(doc, rect.top_left, rect.bottom_right, mask);
    return TESSEL_OK;
}

// The alpha covers the whole document, not just the selection rectangle. With nothing selected it
// is 0 everywhere, or 255 everywhere when inverted.
int tessel_image_document_set_float_alpha_from_selection(TesselImageDocument* doc, int invert) {
    if (!doc || !tessel_image_document_valid_size(doc)) return TESSEL_ERROR_INVALID_ARGUMENT;
    TesselVMArray* plane = nullptr;
    int rc = tessel_vmarray_create(doc->rows, doc->cols, 1, &plane);
    if (rc != TESSEL_OK) return rc;
    rc = tessel_image_document_copy_alpha_channel(doc, plane);
    if (rc == TESSEL_OK && invert)
        rc = tessel_selection_vmarray_invert_rect(plane, tessel_point_make(0, 0),
                                                  tessel_point_make(doc->rows, doc->cols));
    if (rc != TESSEL_OK) {
        tessel_vmarray_free(plane);
        return rc;
    }
    // The previous alpha is given up only once the new plane is complete, so a failure keeps it.
    tessel_vmarray_free(doc->float_alpha);
    doc->float_alpha = plane;
    return TESSEL_OK;
}

// ---- Fill and clear -------------------------------------------------------

int tessel_image_document_fill_float_planes(TesselImageDocument* doc, const uint8_t* values,
                                            int32_t count) {
    if (!doc) return TESSEL_ERROR_INVALID_ARGUMENT;
    const int32_t n = tessel_image_document_float_plane_count(doc);
    if (n <= 0 || !values || count < n) return TESSEL_ERROR_INVALID_ARGUMENT;
    // All planes are tested before the first is filled, so a refusal does not leave the float
    // partly recoloured.
    for (int32_t i = 0; i < n; ++i)
        if (!doc->float_planes[i] || !doc->float_planes[i]->data)
            return TESSEL_ERROR_INVALID_ARGUMENT;
    // Only the float's own pixels change; the mask, the pixels underneath and the image stay as
    // they were until the next blend.
    for (int32_t i = 0; i < n; ++i) tessel_vmarray_set_u8(doc->float_planes[i], values[i]);
    return TESSEL_OK;
}

namespace {

int check_fill(const TesselImageDocument* doc, int32_t channel, const uint8_t* values,
               int32_t count) {
    if (!doc || !tessel_image_document_valid_size(doc) || doc->depth != 8 ||
        !tessel_image_document_has_selection(doc))
        return TESSEL_ERROR_INVALID_ARGUMENT;
    // The channel decides how many values are needed: three for -1 in an RGB document, one for a
    // single channel.
    const int32_t n = tessel_image_document_float_plane_count_for_channel(doc, channel);
    if (n <= 0 || !values || count < n) return TESSEL_ERROR_INVALID_ARGUMENT;
    return TESSEL_OK;
}

// A cut float does not qualify, nor does one lifted from another channel; for those the selection
// is lifted afresh.
bool float_of_channel(const TesselImageDocument* doc, int32_t channel) {
    return tessel_image_document_has_float(doc) && doc->float_cut == 0 &&
           doc->float_source_channel == channel;
}

}  // namespace

// Fills by turning the selection into a float of solid values and blending it, so the float's mask
// and the paste controls shape the result. The float's planes stay afterwards, with the earlier
// pixels underneath.
int tessel_image_document_fill_selection_core(TesselImageDocument* doc, int32_t channel,
                                              const uint8_t* values, int32_t count,
                                              const TesselPasteControls* controls) {
    int rc = check_fill(doc, channel, values, count);
    if (rc != TESSEL_OK) return rc;
    if (controls && !tessel_paste_controls_are_valid(controls)) return TESSEL_ERROR_INVALID_ARGUMENT;
    if (float_of_channel(doc, channel)) {
        // The float becomes the fill: take its pixels out first.
        rc = tessel_image_document_copy_float_below(doc, 0);
        if (rc != TESSEL_OK) return rc;
    } else {
        // Lifting with the pixels kept stores the unfilled image as the below planes. The image
        // already matches them, so no write-back is needed before the blend.
        rc = tessel_image_document_float_selection(doc, channel, 1, nullptr, 0);
        if (rc != TESSEL_OK) return rc;
        // Lifting sets the flag, but this float only carries the fill. Left active, it would be
        // reused by the next fill of the same channel.
        doc->float_active = 0;
    }
    rc = tessel_image_document_fill_float_planes(doc, values, count);
    if (rc != TESSEL_OK) return rc;
    // Without controls the blend uses the document's present ones: those of a reused float, or the
    // reset ones after a fresh lift.
    if (!controls) return tessel_image_document_blend_float(doc);
    // Kept for the failure path only. After a successful blend the new controls remain in the
    // document.
    const uint8_t had_controls = doc->has_paste_controls;
    const TesselPasteControls old_controls = doc->paste_controls;
    rc = tessel_image_document_set_paste_controls(doc, controls);
    if (rc != TESSEL_OK) return rc;
    rc = tessel_image_document_blend_float(doc);
    if (rc != TESSEL_OK) {
        doc->has_paste_controls = had_controls;
        doc->paste_controls = old_controls;
    }
    return rc;
}

int tessel_image_document_fill_selection(TesselImageDocument* doc, int32_t channel,
                                         const uint8_t* values, int32_t count) {
    return tessel_image_document_fill_selection_core(doc, channel, values, count, nullptr);
}

int tessel_image_document_fill_selection_with_paste_controls(TesselImageDocument* doc,
                                                             int32_t channel,
                                                             const uint8_t* values, int32_t count,
                                                             const TesselPasteControls* controls) {
    // The core function takes null to mean that no controls were given, so this entry point has to
    // refuse it itself.
    if (!controls) return TESSEL_ERROR_INVALID_ARGUMENT;
    return tessel_image_document_fill_selection_core(doc, channel, values, count, controls);
}

// The values are checked even where a matching float is merely removed and they go unused.
// Otherwise clearing is a fill of the selection with them.
int tessel_image_document_clear_selection(TesselImageDocument* doc, int32_t channel,
                                          const uint8_t* values, int32_t count) {
    int rc = check_fill(doc, channel, values, count);
    if (rc != TESSEL_OK) return rc;
    if (float_of_channel(doc, channel)) {
        // Clearing a float of this channel removes it: the pixels that were
        // under it come back.
        tessel_image_document_clear_selection_preserving_float(doc);
        return tessel_image_document_copy_float_below(doc, 0);
    }
    return tessel_image_document_fill_selection_core(doc, channel, values, count, nullptr);
}
