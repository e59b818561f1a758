/*
 * Sets, reads and combines a document's selection, and trims an active float when the selection is
 * narrowed. The selection is a rectangle plus an optional coverage mask of the same size, both
 * held in the document. New coverage travels as a document-sized plane: it is made from bytes,
 * merged with the current selection in combine_with_selection, and then either committed by
 * tessel_image_document_set_selection_from_plane, which crops it and stores a copy, or passed to
 * tessel_image_document_trim_floating_selection. Callers keep ownership of the planes they pass
 * in, but the combining functions overwrite their contents.
 */
#include "raster/selection/selection_commands.h"

#include "raster/document/alloc.h"
#include "raster/document/selection_mask.h"
#include "raster/selection/float_composite.h"
#include "raster/selection/float_state.h"
#include "raster/selection/floating_selection.h"
#include "raster/selection/selection_internal.h"

#include <cstring>

using namespace tessel_selection_detail;

namespace {

Box selection_box(const TesselImageDocument* doc) {
    return box_of(doc->selection_top_left, doc->selection_bottom_right);
}

Box document_box(const TesselImageDocument* doc) { return sized(doc->rows, doc->cols); }

// Coverage means one byte per pixel for the whole document, so document coordinates index the
// plane directly.
bool is_document_coverage(const TesselImageDocument* doc, const TesselVMArray* plane) {
    return plane && plane->data && plane->rows == doc->rows && plane->row_bytes == doc->cols;
}

// Only stores: the previous mask is not freed here, so callers clear the old selection first. The
// document takes over mask; null stands for a fully selected rectangle.
void set_selection(TesselImageDocument* doc, const Box& b, TesselVMArray* mask) {
    doc->selection_top_left = b.tl();
    doc->selection_bottom_right = b.br();
    doc->selection_mask = mask;
}

// bytes holds its rows without gaps, while the plane's stride may be wider than its row, so rows
// are copied one at a time.
void copy_rows_in(TesselVMArray* plane, const uint8_t* bytes) {
    const size_t w = static_cast<size_t>(plane->row_bytes);
    for (int32_t y = 0; y < plane->rows; ++y)
        std::memcpy(plane->data + static_cast<size_t>(y) * static_cast<size_t>(plane->row_stride),
                    bytes + static_cast<size_t>(y) * w, w);
}

// Steps shared by the combiner and the trim command: limit the coverage to
// the current selection for subtract and intersect, and fold in the
// selection itself for every mode but replace.
int combine_with_selection(const TesselImageDocument* doc, TesselVMArray* plane, int32_t mode) {
    // plane is changed in place and becomes the merged coverage. It must match the document's
    // size, which the callers check.
    const Box sel = selection_box(doc);
    int rc = TESSEL_OK;
    if (mode == TESSEL_SELECTION_SUBTRACT || mode == TESSEL_SELECTION_INTERSECT) {
        // Nothing outside the current selection can survive a subtract or an intersect, so it is
        // cleared before the mask is folded in.
        rc = tessel_selection_vmarray_set_outside_rect(plane, sel.tl(), sel.br(), 0);
        // Subtracting is intersecting with the inverse: inside the selection a new coverage of 255
        // turns to 0 and removes the pixel, while 0 turns to 255 and keeps it.
        if (rc == TESSEL_OK && mode == TESSEL_SELECTION_SUBTRACT)
            rc = tessel_selection_vmarray_invert_rect(plane, sel.tl(), sel.br());
        if (rc != TESSEL_OK) return rc;
    }
    if (mode == TESSEL_SELECTION_REPLACE) return TESSEL_OK;
    // The last argument separates the two ways of merging: add widens the coverage, while subtract
    // and intersect limit it by the old mask.
    if (doc->selection_mask)
        return tessel_selection_vmarray_combine_existing_selection(
            plane, sel.tl(), sel.br(), doc->selection_mask, mode == TESSEL_SELECTION_ADD);
    // Without a mask the old selection covers its rectangle fully, so adding it means filling that
    // rectangle. The narrowing modes need no further step, as the outside is already cleared.
    if (mode == TESSEL_SELECTION_ADD)
        return tessel_selection_vmarray_set_u8_rect(plane, sel.tl(), sel.br(), 255);
    return TESSEL_OK;
}

// r goes in as the full plane and comes back as the bounds found. bounds is written only on
// success.
int whole_plane_bounds(const TesselVMArray* plane, Box* bounds) {
    TesselPoint r[2] = {tessel_point_make(0, 0), tessel_point_make(plane->rows, plane->row_bytes)};
    int rc = tessel_selection_vmarray_find_inner_bounds(plane, r);
    if (rc == TESSEL_OK) *bounds = box_of(r[0], r[1]);
    return rc;
}

// A pixel counts as selected from half coverage up: a plane whose highest byte is 127 holds
// nothing selected, while one byte of 128 is enough.
bool holds_selected(const TesselVMArray* plane, const Box& b) {
    return !b.empty() && tessel_selection_vmarray_rect_has_byte_at_least(plane, b.tl(), b.br(), 128);
}

}  // namespace

// Callers cast a signed mode to unsigned, so a negative one becomes a huge value and fails this
// test as well.
int tessel_selection_command_mask_mode_is_valid(uint32_t mode) { return mode <= 3 ? 1 : 0; }

// ---- Setting and reading ----------------------------------------------------

int tessel_image_document_select_rect(TesselImageDocument* doc, TesselPoint top_left,
                                      TesselPoint bottom_right) {
    if (!doc || !tessel_image_document_valid_size(doc) ||
        !tessel_selection_rect_is_valid_for_document(top_left, bottom_right, doc))
        return TESSEL_ERROR_INVALID_ARGUMENT;
    // The arguments are checked before this point, so a bad rectangle leaves the old selection
    // alone.
    tessel_image_document_deselect(doc);
    // A valid but empty rectangle is accepted and simply leaves the document without a selection.
    if (!tessel_rect_is_empty(top_left, bottom_right))
        set_selection(doc, box_of(top_left, bottom_right), nullptr);
    return TESSEL_OK;
}

int tessel_image_document_select_all(TesselImageDocument* doc) {
    if (!doc) return TESSEL_ERROR_INVALID_ARGUMENT;
    const Box all = document_box(doc);
    return tessel_image_document_select_rect(doc, all.tl(), all.br());
}

int tessel_image_document_select_mask(TesselImageDocument* doc, TesselPoint top_left,
                                      TesselPoint bottom_right, const uint8_t* bytes,
                                      uint64_t length) {
    if (!doc || !bytes || !tessel_image_document_valid_size(doc) ||
        !tessel_selection_rect_is_valid_for_document(top_left, bottom_right, doc) ||
        tessel_rect_is_empty(top_left, bottom_right))
        return TESSEL_ERROR_INVALID_ARGUMENT;
    const Box b = box_of(top_left, bottom_right);
    // The product is formed in 64 bits, and bytes must hold exactly one byte per pixel of the
    // rectangle, not of the document.
    if (length != static_cast<uint64_t>(b.width()) * static_cast<uint64_t>(b.height()))
        return TESSEL_ERROR_INVALID_ARGUMENT;
    // The mask is built before the old selection is dropped, so a failed allocation changes
    // nothing. Its rectangle is kept as given, without cropping to the covered part.
    TesselVMArray* mask = nullptr;
    int rc = tessel_vmarray_create(b.height(), b.width(), 1, &mask);
    if (rc != TESSEL_OK) return rc;
    copy_rows_in(mask, bytes);
    tessel_image_document_deselect(doc);
    set_selection(doc, b, mask);
    return TESSEL_OK;
}

int tessel_image_document_move_selection(TesselImageDocument* doc, TesselPoint top_left,
                                         TesselPoint bottom_right) {
    if (!doc || !tessel_image_document_valid_size(doc) || !tessel_image_document_has_selection(doc) ||
        !tessel_selection_rect_is_valid_for_document(top_left, bottom_right, doc) ||
        tessel_rect_is_empty(top_left, bottom_right))
        return TESSEL_ERROR_INVALID_ARGUMENT;
    const Box sel = selection_box(doc);
    const Box b = box_of(top_left, bottom_right);
    // The mask stays as it is and moves along with the rectangle, so the new rectangle must have
    // the same size or the two would no longer match.
    if (b.width() != sel.width() || b.height() != sel.height()) return TESSEL_ERROR_INVALID_ARGUMENT;
    doc->selection_top_left = top_left;
    doc->selection_bottom_right = bottom_right;
    return TESSEL_OK;
}

int tessel_image_document_copy_selection_mask(const TesselImageDocument* doc, uint8_t* destination,
                                              uint64_t length) {
    if (!doc || !destination || !tessel_image_document_has_selection_mask(doc))
        return TESSEL_ERROR_INVALID_ARGUMENT;
    const TesselVMArray* mask = doc->selection_mask;
    const uint64_t size =
        static_cast<uint64_t>(mask->rows) * static_cast<uint64_t>(mask->row_bytes);
    // The length must equal the mask's size, not the document's. The upper limit also guards the
    // cast to 32 bits in the next line.
    if (length != size || size > kMaxCoverageBytes) return TESSEL_ERROR_INVALID_ARGUMENT;
    return tessel_vmarray_copy_bytes(mask, destination, static_cast<int32_t>(size));
}

int tessel_image_document_set_selection_from_plane(TesselImageDocument* doc,
                                                   const TesselVMArray* plane,
                                                   TesselPoint top_left, TesselPoint bottom_right,
                                                   int keep_float) {
    if (!doc || !plane || !tessel_image_document_valid_size(doc) ||
        !is_document_coverage(doc, plane) ||
        !tessel_selection_vmarray_rect_is_valid(plane, top_left, bottom_right))
        return TESSEL_ERROR_INVALID_ARGUMENT;
    // The given rectangle only limits the search; the stored selection is cropped to the bounds
    // found inside it.
    TesselPoint r[2] = {top_left, bottom_right};
    int rc = tessel_selection_vmarray_find_inner_bounds(plane, r);
    if (rc != TESSEL_OK) return rc;
    const Box b = box_of(r[0], r[1]);
    // Coverage with no byte of 128 or more is refused, and the old selection stays.
    // tessel_image_document_apply_selection_plane relies on this error to recognise an empty
    // result.
    if (!holds_selected(plane, b)) return TESSEL_ERROR_INVALID_ARGUMENT;
    TesselVMArray* mask = nullptr;
    // Full coverage is stored without a mask, as a plain rectangle.
    if (!tessel_selection_vmarray_rect_is_solid_value(plane, b.tl(), b.br(), 255)) {
        rc = tessel_selection_vmarray_copy_u8_rect_new(plane, b.tl(), b.br(), 1, &mask);
        if (rc != TESSEL_OK) return rc;
    }
    // The copy above is finished by now, so a failure cannot lose the old selection. keep_float
    // decides whether an existing float outlives the change.
    if (keep_float)
        tessel_image_document_clear_selection_preserving_float(doc);
    else
        tessel_image_document_deselect(doc);
    set_selection(doc, b, mask);
    return TESSEL_OK;
}

// Expects a document-sized plane; the rectangle limits which part of it may become the selection.
int tessel_image_document_commit_alpha_selection(TesselImageDocument* doc,
                                                 const TesselVMArray* plane, TesselPoint top_left,
                                                 TesselPoint bottom_right) {
    return tessel_image_document_set_selection_from_plane(doc, plane, top_left, bottom_right, 0);
}

int tessel_image_document_commit_alpha_selection_preserving_float(TesselImageDocument* doc,
                                                                  const TesselVMArray* plane,
                                                                  TesselPoint top_left,
                                                                  TesselPoint bottom_right) {
    return tessel_image_document_set_selection_from_plane(doc, plane, top_left, bottom_right, 1);
}

int tessel_image_document_select_inverse(TesselImageDocument* doc) {
    if (!doc || !tessel_image_document_valid_size(doc)) return TESSEL_ERROR_INVALID_ARGUMENT;
    TesselVMArray* plane = nullptr;
    int rc = tessel_vmarray_create(doc->rows, doc->cols, 1, &plane);
    if (rc != TESSEL_OK) return rc;
    const Box all = document_box(doc);
    // Works on a separate plane holding the current coverage. Inverting a fully selected document
    // leaves nothing to select, so the commit fails and the selection stays as it was.
    rc = tessel_image_document_copy_alpha_channel(doc, plane);
    if (rc == TESSEL_OK) rc = tessel_selection_vmarray_invert_rect(plane, all.tl(), all.br());
    if (rc == TESSEL_OK) rc = tessel_image_document_commit_alpha_selection(doc, plane, all.tl(), all.br());
    tessel_vmarray_free(plane);
    return rc;
}

int tessel_image_document_make_alpha_channel_from_selection(TesselImageDocument* doc,
                                                            int32_t* index) {
    // The index is set to -1 first, so a caller sees that value after any failure.
    if (index) *index = -1;
    // The limit of 15 existing channels means that the new one gets index 15 at most.
    if (!doc || !tessel_image_document_valid_size(doc) || !tessel_image_document_has_selection(doc) ||
        doc->depth != 8 || doc->mode == TESSEL_MODE_HALFTONE || doc->mode == TESSEL_MODE_INDEXED ||
        doc->channels > 15)
        return TESSEL_ERROR_INVALID_ARGUMENT;
    TesselVMArray* plane = nullptr;
    int rc = tessel_vmarray_create(doc->rows, tessel_image_document_logical_size(doc->cols, 8),
                                   tessel_image_document_interleave(doc, doc->channels), &plane);
    if (rc != TESSEL_OK) return rc;
    // The selection has to be copied out before the deselect below discards it.
    rc = tessel_image_document_copy_alpha_channel(doc, plane);
    if (rc != TESSEL_OK) {
        tessel_vmarray_free(plane);
        return rc;
    }
    tessel_image_document_deselect(doc);
    // The document owns the plane from here on. An RGB document with 3 channels stores it at index
    // 3 and then counts 4.
    doc->channel_arrays[doc->channels] = plane;
    if (index) *index = doc->channels;
    doc->channels += 1;
    // A monochrome document changes its mode as soon as it has a second channel.
    if (doc->mode == TESSEL_MODE_MONOCHROME) doc->mode = TESSEL_MODE_MULTICHANNEL;
    return TESSEL_OK;
}

int tessel_image_document_select_alpha_channel(TesselImageDocument* doc, int32_t index) {
    if (!doc || !tessel_image_document_valid_size(doc) || index < 0 || index >= doc->channels)
        return TESSEL_ERROR_INVALID_ARGUMENT;
    const TesselVMArray* plane = doc->channel_arrays[index];
    if (!tessel_selection_vmarray_matches_document(plane, doc)) return TESSEL_ERROR_INVALID_ARGUMENT;
    // Channels below this index carry the image itself and cannot be loaded as a selection. In
    // CMYK, index 3 is refused and index 4 is the first one accepted.
    int32_t first_extra = 0;
    switch (doc->mode) {
    case TESSEL_MODE_RGB:
    case TESSEL_MODE_HSL:
    case TESSEL_MODE_HSB: first_extra = 3; break;
    case TESSEL_MODE_CMYK: first_extra = 4; break;
    case TESSEL_MODE_MULTICHANNEL: first_extra = 1; break;
    default: first_extra = 0; break;
    }
    if (index < first_extra) return TESSEL_ERROR_INVALID_ARGUMENT;
    const Box all = document_box(doc);
    return tessel_image_document_set_selection_from_plane(doc, plane, all.tl(), all.br(), 0);
}

// ---- Combining --------------------------------------------------------------

int tessel_selection_command_plane_from_bytes(const TesselImageDocument* doc, const uint8_t* bytes,
                                              uint64_t length, TesselVMArray** out) {
    if (!out) return TESSEL_ERROR_INVALID_ARGUMENT;
    *out = nullptr;
    // length must be the document's area, one byte per pixel. *out is already null here, so a
    // failure leaves no old pointer in it.
    if (!doc || !bytes || length != document_area(doc)) return TESSEL_ERROR_INVALID_ARGUMENT;
    TesselVMArray* plane = nullptr;
    int rc = tessel_vmarray_create(doc->rows, doc->cols, 1, &plane);
    if (rc != TESSEL_OK) return rc;
    copy_rows_in(plane, bytes);
    *out = plane;
    return TESSEL_OK;
}

int tessel_image_document_apply_selection_plane(TesselImageDocument* doc, TesselVMArray* plane,
                                                int32_t mode, int options, int keep_float,
                                                int float_aware) {
    // Merges plane with the selection and then picks one of three ends: trim the float, commit
    // while keeping the float, or commit without keeping it. plane is overwritten but stays the
    // caller's.
    if (!doc || !plane || !tessel_image_document_valid_size(doc) ||
        !tessel_selection_command_mask_mode_is_valid(static_cast<uint32_t>(mode)) ||
        !is_document_coverage(doc, plane))
        return TESSEL_ERROR_INVALID_ARGUMENT;
    // With nothing selected there is nothing to merge with, so each mode acts as a replace; a
    // subtract then selects the plane itself.
    if (!tessel_image_document_has_selection(doc)) mode = TESSEL_SELECTION_REPLACE;
    int rc = combine_with_selection(doc, plane, mode);
    if (rc != TESSEL_OK) return rc;
    Box bounds;
    rc = whole_plane_bounds(plane, &bounds);
    if (rc != TESSEL_OK) return rc;
    const bool narrows = mode == TESSEL_SELECTION_SUBTRACT || mode == TESSEL_SELECTION_INTERSECT;
    const Box all = document_box(doc);
    // Only a caller that asks for it gets special treatment of the float; otherwise the result is
    // committed like any other selection.
    if (float_aware && doc->float_active == 1) {
        // Narrowing the selection of a float that is not cut shrinks the float itself. options
        // decides what happens to the part trimmed off, and it matters only on this path.
        if (narrows && doc->float_cut == 0)
            return tessel_image_document_trim_floating_selection(doc, plane, bounds.tl(),
                                                                 bounds.br(), options);
        // Replace and add can leave the float alone, but only if the caller asks for that and the
        // float is not cut.
        if (!narrows && keep_float && doc->float_cut == 0)
            rc = tessel_image_document_commit_alpha_selection_preserving_float(doc, plane, all.tl(),
                                                                               all.br());
        else
            rc = tessel_image_document_commit_alpha_selection(doc, plane, all.tl(), all.br());
    } else {
        rc = tessel_image_document_commit_alpha_selection(doc, plane, all.tl(), all.br());
    }
    // Narrowing down to nothing is a deselect; replacing or adding nothing
    // keeps the old selection and says so.
    if (narrows && rc == TESSEL_ERROR_INVALID_ARGUMENT) {
        tessel_image_document_deselect(doc);
        return TESSEL_OK;
    }
    return rc;
}

namespace {

int update_from_bytes(TesselImageDocument* doc, const uint8_t* bytes, uint64_t length,
                      int32_t mode, int options, int keep_float, int float_aware) {
    if (!doc || !bytes || !tessel_image_document_valid_size(doc) ||
        !tessel_selection_command_mask_mode_is_valid(static_cast<uint32_t>(mode)) ||
        length != document_area(doc))
        return TESSEL_ERROR_INVALID_ARGUMENT;
    // The temporary plane is freed whatever the result, since a commit stores its own copy.
    TesselVMArray* plane = nullptr;
    int rc = tessel_selection_command_plane_from_bytes(doc, bytes, length, &plane);
    if (rc != TESSEL_OK) return rc;
    rc = tessel_image_document_apply_selection_plane(doc, plane, mode, options, keep_float,
                                                     float_aware);
    tessel_vmarray_free(plane);
    return rc;
}

}  // namespace

int tessel_image_document_update_selection_mask(TesselImageDocument* doc, const uint8_t* bytes,
                                                uint64_t length, int32_t mode) {
    // Options 0 means that a part trimmed off a float disappears from the image.
    return tessel_image_document_update_selection_mask_with_options(doc, bytes, length, mode, 0);
}

int tessel_image_document_update_selection_mask_with_options(TesselImageDocument* doc,
                                                             const uint8_t* bytes,
                                                             uint64_t length, int32_t mode,
                                                             int options) {
    return update_from_bytes(doc, bytes, length, mode, options, 0, 1);
}

int tessel_image_document_update_selection_mask_in_channel_with_options(
    TesselImageDocument* doc, const uint8_t* bytes, uint64_t length, int32_t mode, int32_t channel,
    int options) {
    // A channel for which no float planes are counted is refused before anything is changed.
    if (!doc || tessel_image_document_float_plane_count_for_channel(doc, channel) <= 0)
        return TESSEL_ERROR_INVALID_ARGUMENT;
    // A float of another channel is committed, not trimmed.
    const int float_aware = (doc->float_active == 0 || doc->float_cut == 1)
                                ? 1
                                : tessel_image_document_float_command_matches_channel(doc, channel);
    return update_from_bytes(doc, bytes, length, mode, options, 0, float_aware);
}

int tessel_image_document_update_selection_mask_with_options_preserving_float(
    TesselImageDocument* doc, const uint8_t* bytes, uint64_t length, int32_t mode, int options) {
    // Keeping the float has an effect only for replace and add; a subtract or intersect still
    // trims a float that is not cut.
    return update_from_bytes(doc, bytes, length, mode, options, 1, 1);
}

int tessel_image_document_commit_mask_command_selection(TesselImageDocument* doc,
                                                        TesselVMArray* plane, int32_t mode,
                                                        int options) {
    // Takes a plane that already exists instead of bytes. It is modified while merging, and the
    // caller still has to free it.
    return tessel_image_document_apply_selection_plane(doc, plane, mode, options, 0, 1);
}

int tessel_selection_command_combine_for_trim(const TesselImageDocument* doc, TesselVMArray* plane,
                                              int32_t mode, TesselRect* bounds) {
    // Performs the merging half of a trim without touching the document, so that a command can see
    // the result first. It needs an active float that is not cut, and only the two narrowing modes
    // make sense.
    if (!doc || !plane || !bounds || doc->float_active != 1 || doc->float_cut != 0 ||
        !tessel_image_document_has_float(doc) ||
        (mode != TESSEL_SELECTION_SUBTRACT && mode != TESSEL_SELECTION_INTERSECT) ||
        !is_document_coverage(doc, plane))
        return TESSEL_ERROR_INVALID_ARGUMENT;
    int rc = combine_with_selection(doc, plane, mode);
    if (rc != TESSEL_OK) return rc;
    Box b;
    rc = whole_plane_bounds(plane, &b);
    if (rc == TESSEL_OK) *bounds = rect_of(b);
    return rc;
}

// ---- Trimming the float -------------------------------------------------------

int tessel_image_document_trim_floating_selection(TesselImageDocument* doc,
                                                  const TesselVMArray* plane,
                                                  TesselPoint top_left, TesselPoint bottom_right,
                                                  int options) {
    // Shrinks the float to the coverage in plane, given in document coordinates with its bounds.
    // The replacements are built first, then the image under the old float is restored, then the
    // float's planes are swapped and drawn again. An error before the restoring step leaves the
    // document unchanged.
    if (!doc || !plane || !tessel_image_document_valid_size(doc) || doc->float_active != 1 ||
        !tessel_image_document_has_float(doc) ||
        !tessel_selection_vmarray_matches_document(plane, doc))
        return TESSEL_ERROR_INVALID_ARGUMENT;
    const Box b = box_of(top_left, bottom_right);
    if (!b.empty() && !tessel_selection_vmarray_rect_is_valid(plane, b.tl(), b.br()))
        return TESSEL_ERROR_INVALID_ARGUMENT;
    if (!holds_selected(plane, b)) {
        // Nothing of the float is left: its pixels go (options 0) or stay in
        // the image for good (options 1).
        if (!options) {
            // Puts back the image that the float covered; with options 1 this is skipped, so the
            // float's pixels remain in the image.
            int rc = tessel_image_document_copy_float_below(doc, 0);
            if (rc != TESSEL_OK) return rc;
        }
        tessel_image_document_deselect(doc);
        return TESSEL_OK;
    }
    const Box fb = box_of(doc->float_top_left, doc->float_bottom_right);
    // rel is the kept rectangle counted from the float's corner. A float at (10, 20) to (50, 80)
    // with kept bounds (15, 30) to (25, 50) gives rel (5, 10) to (15, 30), and whole is (0, 0) to
    // (40, 60).
    const Box rel = offset(b, -fb.top, -fb.left);
    const Box whole = sized(fb.height(), fb.width());
    const int32_t n = tessel_image_document_float_plane_count(doc);
    const TesselVMArray* first = doc->float_planes[0];
    // The float's planes cover only its own rectangle, so this check also refuses bounds that
    // reach outside the float.
    if (n < 1 || n > 3 || !tessel_vmarray_rect_is_valid(first, rel.tl(), rel.br()) ||
        !tessel_vmarray_rect_is_valid(first, whole.tl(), whole.br()))
        return TESSEL_ERROR_INVALID_ARGUMENT;
    for (int32_t i = 0; i < n; ++i)
        if (!doc->float_planes[i] ||
            !tessel_vmarray_rect_is_valid(doc->float_planes[i], rel.tl(), rel.br()))
            return TESSEL_ERROR_INVALID_ARGUMENT;
    if (doc->float_mask && !tessel_vmarray_rect_is_valid(doc->float_mask, whole.tl(), whole.br()))
        return TESSEL_ERROR_INVALID_ARGUMENT;

    // These planes are owned here until they are moved into the document. Whatever moves is set to
    // null in its local, so cleanup can run on every path without freeing it twice.
    TesselVMArray* new_mask = nullptr;
    TesselVMArray* drop = nullptr;
    TesselVMArray* planes[3] = {};
    TesselVMArray* below[3] = {};
    auto cleanup = [&] {
        tessel_vmarray_free(new_mask);
        tessel_vmarray_free(drop);
        for (int i = 0; i < 3; ++i) {
            tessel_vmarray_free(planes[i]);
            tessel_vmarray_free(below[i]);
        }
    };
    int rc = TESSEL_OK;
    // A fully covered rectangle needs no mask, and new_mask stays null.
    if (!tessel_selection_vmarray_rect_is_solid_value(plane, b.tl(), b.br(), 255))
        rc = tessel_selection_vmarray_copy_u8_rect_new(plane, b.tl(), b.br(), 1, &new_mask);
    if (rc == TESSEL_OK && options) {
        // The drop mask covers what is cut away from the float.
        if (doc->float_mask) {
            rc = tessel_vmarray_clone(doc->float_mask, &drop);
        } else {
            rc = tessel_vmarray_create(fb.height(), fb.width(), 1, &drop);
            if (rc == TESSEL_OK) tessel_vmarray_set_u8(drop, 255);
        }
        // The drop mask starts as the float's old coverage and loses the part that is kept.
        // Without a new mask the whole kept rectangle goes to 0.
        if (rc == TESSEL_OK)
            rc = new_mask ? tessel_selection_vmarray_subtract_u8_rect(drop, new_mask, rel.tl(), rel.br())
                          : tessel_selection_vmarray_set_u8_rect(drop, rel.tl(), rel.br(), 0);
    }
    for (int32_t i = 0; i < n && rc == TESSEL_OK; ++i) {
        const int32_t interleave = doc->float_planes[i]->interleave;
        rc = tessel_vmarray_copy_u8_rect_new(doc->float_planes[i], rel.tl(), rel.br(), interleave,
                                             &planes[i]);
        // The planes for the image below are only allocated here. They are filled at the end, once
        // the image has been restored.
        if (rc == TESSEL_OK) rc = tessel_vmarray_create(b.height(), b.width(), interleave, &below[i]);
    }
    if (rc != TESSEL_OK) {
        cleanup();
        return rc;
    }

    rc = TESSEL_OK;
    if (options) {
        TesselVMArray* kept_mask = doc->float_mask;
        // The drop mask stands in for the float's mask during one blend, so that after the restore
        // only the trimmed-off pixels are drawn into the image for good.
        doc->float_mask = drop;
        rc = tessel_image_document_copy_float_below(doc, 0);
        if (rc == TESSEL_OK) rc = tessel_image_document_blend_float(doc);
        // The old mask goes back even when a step failed, because cleanup frees drop and the
        // document must not keep pointing to it.
        doc->float_mask = kept_mask;
    } else {
        // Restoring must happen before the swap below, as the old planes hold the image under the
        // old, larger rectangle.
        rc = tessel_image_document_copy_float_below(doc, 0);
    }
    if (rc != TESSEL_OK) {
        cleanup();
        return rc;
    }

    tessel_vmarray_free(doc->float_mask);
    doc->float_mask = new_mask;
    new_mask = nullptr;
    // All three slots are replaced, not just the first n, so slots without a plane end up null.
    for (int32_t i = 0; i < 3; ++i) {
        tessel_vmarray_free(doc->float_planes[i]);
        tessel_vmarray_free(doc->float_below_planes[i]);
        doc->float_planes[i] = planes[i];
        doc->float_below_planes[i] = below[i];
        planes[i] = below[i] = nullptr;
    }
    doc->float_top_left = b.tl();
    doc->float_bottom_right = b.br();
    doc->float_active = 1;
    doc->float_cut = 0;
    cleanup();
    // Saves the image under the new rectangle before the float is drawn over it. In the other
    // order the float's own pixels would be saved as background.
    rc = tessel_image_document_copy_float_below(doc, 1);
    if (rc == TESSEL_OK) rc = tessel_image_document_blend_float(doc);
    // The selection is set from the float last, when its new corners and mask are in place.
    if (rc == TESSEL_OK) rc = tessel_image_document_select_float(doc);
    return rc;
}

// ---- Helpers ------------------------------------------------------------------

TesselRect tessel_selection_edges_rect_inset(TesselPoint top_left, TesselPoint bottom_right,
                                             int32_t dv, int32_t dh) {
    const Box b = box_of(top_left, bottom_right);
    // dv moves the top and bottom edges inwards and dh the sides: (10, 10) to (20, 30) with dv 2
    // and dh 3 gives (12, 13) to (18, 27). Negative values enlarge the rectangle. Nothing is
    // clamped, so an inset of more than half the size makes the edges cross.
    return rect_of(Box{b.top + dv, b.left + dh, b.bottom - dv, b.right - dh});
}

int tessel_selection_edges_copy_document_mask_bytes(const TesselImageDocument* doc,
                                                    const TesselVMArray* plane, uint8_t** bytes,
                                                    uint64_t* size) {
    if (!doc || !plane || !bytes || !size || !tessel_image_document_valid_size(doc))
        return TESSEL_ERROR_INVALID_ARGUMENT;
    // Dividing the limit by the width tests rows times columns against it without forming the
    // product. Passing this test also keeps the later cast of n to 32 bits in range.
    if (doc->cols != 0 && static_cast<uint64_t>(kMaxCoverageBytes / static_cast<uint64_t>(doc->cols)) <
                              static_cast<uint64_t>(doc->rows))
        return TESSEL_ERROR_INVALID_ARGUMENT;
    const uint64_t n = document_area(doc);
    uint8_t* buffer = static_cast<uint8_t*>(tessel_mem_alloc(static_cast<size_t>(n)));
    if (!buffer) return TESSEL_ERROR_ALLOCATION_FAILED;
    // On success the caller owns the buffer and must release it with tessel_free_bytes. *bytes and
    // *size are written only then.
    int rc = tessel_vmarray_copy_bytes(plane, buffer, static_cast<int32_t>(n));
    if (rc != TESSEL_OK) {
        tessel_free_bytes(buffer);
        return rc;
    }
    *bytes = buffer;
    *size = n;
    return TESSEL_OK;
}
