/*
 * Carries colours from the interior of a selection or float out over the pixels around it, with a
 * plane of labels deciding which colour each pixel takes. The document entry points check their
 * input, have a mask builder make the labels through label_box, then pass labels and colour planes
 * to tessel_defringe_data, which changes both in place. The selection path works on clones and
 * swaps them in on success, while the float path edits its planes directly and then runs the
 * copy-below, blend and select calls. A plane returned by a mask builder belongs to the caller,
 * who must free it.
 */
#include "raster/selection/defringe.h"

#include "raster/document/selection_mask.h"
#include "raster/document/vmarray.h"
#include "raster/selection/float_composite.h"
#include "raster/selection/float_state.h"
#include "raster/selection/floating_selection.h"
#include "raster/selection/selection_commands.h"
#include "raster/selection/selection_internal.h"

using namespace tessel_selection_detail;

namespace {

// Callers cast width to uint32_t before comparing, so a negative width turns into a huge number
// and fails the same test. The limit also keeps 255 - width in label_box at 191 or above.
constexpr uint32_t kMaxWidth = 64;

// Widening the stride before the multiplication keeps a large row offset out of 32-bit arithmetic
// on 64-bit builds.
inline uint8_t* row_of(const TesselVMArray* a, int32_t r) {
    return a->data + static_cast<std::ptrdiff_t>(a->row_stride) * r;
}

// Turns a plane holding coverage over `box` into labels: 255 where a
// selected pixel lies more than `width` city-block steps from every
// unselected pixel of the box, 0 elsewhere in the box.
int label_box(TesselVMArray* plane, const Box& box, uint32_t width) {
    // Coverage of 128 or more becomes 0 and lower coverage 255, which makes the unselected pixels
    // the sources for the distance step.
    int rc = tessel_selection_vmarray_map_rect_inverse_threshold(plane, box.tl(), box.br(), 128);
    // At a loss of 1 per step, a pixel d city-block steps from the nearest unselected one ends up
    // holding 255 - d.
    if (rc == TESSEL_OK) rc = tessel_selection_vmarray_find_taxi_cab(plane, box.tl(), box.br(), 1);
    // With width 2 the threshold is 253: a pixel at distance 2 holds 253 and becomes 0, one at
    // distance 3 holds 252 and becomes 255.
    if (rc == TESSEL_OK)
        rc = tessel_selection_vmarray_map_rect_inverse_threshold(plane, box.tl(), box.br(), 255 - width);
    return rc;
}

// One step of the colour passes: the pixel at `from` hands its colour on to
// the one at `to` when its candidate label beats the label there.
struct Planes {
    uint8_t* label;
    // Only the first count entries are used; in a single-plane run the other two are null.
    uint8_t* p[3];
    int count;
};

// A label falls by one with each step away from the interior, so the higher label marks the nearer
// source. From labels 255, 0, 0 a walk to the right gives 255, 254, 253, and both new pixels hold
// the first one's colour.
inline void pass(const Planes& src, int32_t from, const Planes& dst, int32_t to) {
    const uint32_t l = src.label[from];
    if (l == 0) return;
    // The candidate stops at 1 instead of reaching 0, because 0 means no colour yet and would end
    // the spread after 254 steps.
    const uint32_t c = l <= 2 ? 1 : l - 1;
    // Ties keep the colour that arrived first. Candidates are at most 254, so an interior pixel at
    // 255 is never overwritten.
    if (dst.label[to] >= c) return;
    dst.label[to] = static_cast<uint8_t>(c);
    for (int k = 0; k < src.count; ++k) dst.p[k][to] = src.p[k][from];
}

}  // namespace

int tessel_defringe_selection_mask(const TesselImageDocument* doc, int32_t width, TesselVMArray** out) {
    if (out) *out = nullptr;
    if (static_cast<uint32_t>(width) > kMaxWidth || !doc || !out ||
        !tessel_image_document_has_selection(doc) || doc->float_active != 0)
        return TESSEL_ERROR_INVALID_ARGUMENT;
    const Box sel = box_of(doc->selection_top_left, doc->selection_bottom_right);
    if (!tessel_rect_is_valid_for_document(sel.tl(), sel.br(), doc) || sel.height() <= 0 ||
        sel.width() <= 0)
        return TESSEL_ERROR_INVALID_ARGUMENT;
    // The mask is optional, but one that exists must match the selection bounds exactly.
    if (doc->selection_mask && (!doc->selection_mask->data ||
                                doc->selection_mask->rows != sel.height() ||
                                doc->selection_mask->row_bytes != sel.width()))
        return TESSEL_ERROR_INVALID_ARGUMENT;
    TesselVMArray* plane = nullptr;
    int rc = tessel_vmarray_create(doc->rows, doc->cols, 1, &plane);
    if (rc != TESSEL_OK) return rc;
    rc = tessel_image_document_copy_alpha_channel(doc, plane);
    if (rc == TESSEL_OK) {
        // Growing by one pixel brings unselected neighbours into the box as distance sources.
        // Clipping removes that ring at the document's border, so a selection edge lying on the
        // border does not count as an edge.
        const TesselRect grown = tessel_selection_edges_rect_inset(sel.tl(), sel.br(), -1, -1);
        const Box box = box_of(tessel_image_document_sect_bounds_rect(doc, grown.top_left, grown.bottom_right));
        rc = label_box(plane, box, static_cast<uint32_t>(width));
    }
    if (rc != TESSEL_OK) {
        tessel_vmarray_free(plane);
        return rc;
    }
    *out = plane;
    return TESSEL_OK;
}

// Unlike the selection version, the result has the size of the float, not of the document.
int tessel_defringe_float_mask(const TesselImageDocument* doc, int32_t width, TesselVMArray** out) {
    if (out) *out = nullptr;
    if (static_cast<uint32_t>(width) > kMaxWidth || !doc || !out || doc->float_cut != 0 ||
        !tessel_image_document_has_float(doc))
        return TESSEL_ERROR_INVALID_ARGUMENT;
    const Box fb = float_box(doc);
    if (fb.height() <= 0 || fb.width() <= 0) return TESSEL_ERROR_INVALID_ARGUMENT;
    if (doc->float_mask && (!doc->float_mask->data || doc->float_mask->rows != fb.height() ||
                            doc->float_mask->row_bytes != fb.width()))
        return TESSEL_ERROR_INVALID_ARGUMENT;
    TesselVMArray* padded = nullptr;
    // The extra ring of zeros makes the float's own outline count as an edge on all four sides. A
    // 5 by 5 float without a mask at width 1 is labelled 255 in its middle 3 by 3 and 0 around it.
    int rc = tessel_vmarray_create(fb.height() + 2, fb.width() + 2, 1, &padded);
    if (rc != TESSEL_OK) return rc;
    const Box inner{1, 1, fb.height() + 1, fb.width() + 1};
    tessel_selection_vmarray_set_u8(padded, 0);
    if (doc->float_mask) {
        const Box src = sized(fb.height(), fb.width());
        rc = tessel_selection_vmarray_move_u8_rect(doc->float_mask, padded, src.tl(), src.br(), inner.tl(),
                                                   inner.br());
    } else {
        rc = tessel_selection_vmarray_set_u8_rect(padded, inner.tl(), inner.br(), 255);
    }
    if (rc == TESSEL_OK) rc = label_box(padded, sized(padded->rows, padded->row_bytes), static_cast<uint32_t>(width));
    TesselVMArray* plane = nullptr;
    // Cutting the ring off again lines the labels up with the float planes, as
    // tessel_defringe_data requires equal sizes.
    if (rc == TESSEL_OK) rc = tessel_vmarray_copy_u8_rect_new(padded, inner.tl(), inner.br(), 1, &plane);
    tessel_vmarray_free(padded);
    if (rc != TESSEL_OK) return rc;
    *out = plane;
    return TESSEL_OK;
}

// Labels are consumed as working state, so they cannot be reused for a second run. All checks come
// before the first write, so an error leaves labels and colours untouched.
int tessel_defringe_data(TesselVMArray* labels, TesselVMArray* p0, TesselVMArray* p1, TesselVMArray* p2) {
    if (!labels || !labels->data || !p0 || !p0->data || labels->rows != p0->rows ||
        labels->row_bytes != p0->row_bytes)
        return TESSEL_ERROR_INVALID_ARGUMENT;
    if ((p1 == nullptr) != (p2 == nullptr)) return TESSEL_ERROR_INVALID_ARGUMENT;
    for (const TesselVMArray* p : {p1, p2}) {
        if (p && (!p->data || p->rows != p0->rows || p->row_bytes != p0->row_bytes))
            return TESSEL_ERROR_INVALID_ARGUMENT;
    }
    TesselPoint bounds[2] = {tessel_point_make(0, 0), tessel_point_make(labels->rows, labels->row_bytes)};
    int rc = tessel_selection_vmarray_find_inner_bounds(labels, bounds);
    if (rc != TESSEL_OK) return rc;
    const Box b = box_of(bounds[0], bounds[1]);
    // Without any interior there is no colour to spread, as when width is too large for the
    // selection.
    if (b.empty()) return TESSEL_ERROR_INVALID_ARGUMENT;
    const int count = p1 ? 3 : 1;
    auto planes_at = [&](int32_t r) {
        return Planes{row_of(labels, r), {row_of(p0, r), p1 ? row_of(p1, r) : nullptr, p2 ? row_of(p2, r) : nullptr},
                      count};
    };
    // Every plane takes the same decisions, all made on the labels: one walk
    // that moves labels and colours together is the same as walking the
    // colour planes in turn over copies of the labels.
    const int32_t cols = labels->row_bytes;
    for (int32_t r = b.top; r < b.bottom; ++r) {
        const Planes row = planes_at(r);
        // Starting at column 1 when the bounds begin at 0 keeps x - 1 inside the row. The walk
        // continues past the bounds to the end of the row.
        for (int32_t x = b.left > 0 ? b.left : 1; x < cols; ++x) pass(row, x - 1, row, x);
        for (int32_t x = b.right - 1; x >= 0; --x) {
            if (x + 1 < cols) pass(row, x + 1, row, x);
        }
    }
    // The vertical walks need the finished rows: an interior pixel gives its right neighbour 254,
    // and the pixel below that one then gets 253, its distance of two steps. Rows above the bounds
    // are filled by the upward walk.
    for (int32_t r = b.top + 1; r < labels->rows; ++r) {
        const Planes above = planes_at(r - 1), row = planes_at(r);
        for (int32_t x = 0; x < cols; ++x) pass(above, x, row, x);
    }
    for (int32_t r = labels->rows - 2; r >= 0; --r) {
        const Planes below = planes_at(r + 1), row = planes_at(r);
        for (int32_t x = 0; x < cols; ++x) pass(below, x, row, x);
    }
    return TESSEL_OK;
}

int tessel_image_document_defringe_selection(TesselImageDocument* doc, int32_t width) {
    return tessel_image_document_defringe_selection_in_channel(doc, width,
                                                               tessel_selection_uses_rgb(doc) ? -1 : 0);
}

int tessel_image_document_defringe_selection_in_channel(TesselImageDocument* doc, int32_t width,
                                                        int32_t channel) {
    if (!doc || !tessel_image_document_valid_size(doc) || static_cast<uint32_t>(width) > kMaxWidth ||
        doc->depth != 8 || !tessel_image_document_has_selection(doc) || doc->float_active != 0)
        return TESSEL_ERROR_INVALID_ARGUMENT;
    // Channel -1 means the first three channel arrays, processed together so that one set of
    // labels decides for all of them.
    if (channel == -1) {
        if (!tessel_selection_uses_rgb(doc)) return TESSEL_ERROR_INVALID_ARGUMENT;
    } else if (!tessel_selection_vmarray_matches_document(channel_plane(doc, channel), doc)) {
        return TESSEL_ERROR_INVALID_ARGUMENT;
    }
    TesselVMArray* labels = nullptr;
    int rc = tessel_defringe_selection_mask(doc, width, &labels);
    if (rc != TESSEL_OK) return rc;
    const int count = channel == -1 ? 3 : 1;
    const int32_t first = channel == -1 ? 0 : channel;
    TesselVMArray* clones[3] = {nullptr, nullptr, nullptr};
    // Working on clones keeps the document unchanged if a later clone or the colour pass fails.
    for (int k = 0; k < count && rc == TESSEL_OK; ++k)
        rc = tessel_vmarray_clone(doc->channel_arrays[first + k], &clones[k]);
    if (rc == TESSEL_OK) rc = tessel_defringe_data(labels, clones[0], clones[1], clones[2]);
    if (rc == TESSEL_OK) {
        for (int k = 0; k < count; ++k) {
            tessel_vmarray_free(doc->channel_arrays[first + k]);
            doc->channel_arrays[first + k] = clones[k];
            // Ownership has moved to the document, so the slot is cleared before the cleanup loop
            // frees what is left in clones.
            clones[k] = nullptr;
        }
        doc->dirty = 1;
    }
    for (TesselVMArray* c : clones) tessel_vmarray_free(c);
    tessel_vmarray_free(labels);
    return rc;
}

int tessel_image_document_defringe_float(TesselImageDocument* doc, int32_t width) {
    if (!doc || !tessel_image_document_valid_size(doc) || static_cast<uint32_t>(width) > kMaxWidth ||
        doc->depth != 8 || doc->float_cut != 0 || !tessel_image_document_has_float(doc))
        return TESSEL_ERROR_INVALID_ARGUMENT;
    const int32_t n = tessel_image_document_float_plane_count(doc);
    const Box fb = float_box(doc);
    if (n < 1 || n > 3) return TESSEL_ERROR_INVALID_ARGUMENT;
    // A float with two planes is handled like one with a single plane: only the first is changed.
    const int used = n == 3 ? 3 : 1;
    for (int k = 0; k < used; ++k) {
        const TesselVMArray* p = doc->float_planes[k];
        if (!p || !p->data || p->rows != fb.height() || p->row_bytes != fb.width())
            return TESSEL_ERROR_INVALID_ARGUMENT;
    }
    TesselVMArray* labels = nullptr;
    int rc = tessel_defringe_float_mask(doc, width, &labels);
    if (rc != TESSEL_OK) return rc;
    rc = tessel_defringe_data(labels, doc->float_planes[0], used == 3 ? doc->float_planes[1] : nullptr,
                              used == 3 ? doc->float_planes[2] : nullptr);
    tessel_vmarray_free(labels);
    if (rc != TESSEL_OK) return rc;
    doc->float_cut = 0;
    // These calls run after the colour pass so that they work from the changed planes, and dirty
    // is set only if all three succeed.
    rc = tessel_image_document_copy_float_below(doc, 0);
    if (rc == TESSEL_OK) rc = tessel_image_document_blend_float(doc);
    if (rc == TESSEL_OK) rc = tessel_image_document_select_float(doc);
    if (rc == TESSEL_OK) doc->dirty = 1;
    return rc;
}
