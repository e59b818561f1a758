/*
 * Turns the current selection into a new document-sized coverage plane, either blurred or reduced
 * to a band along its edge, and applies it. Both builders share one signature, so commit_direct
 * and perform_command can drive either of them. The direct route refuses an active float, while
 * the command route accepts one and also passes on the coverage from before the change. A builder
 * that succeeds hands its buffers to the driver, which frees them after the commit or command
 * call.
 */
#include "raster/selection/feather.h"


#include "raster/document/selection_mask.h"
#include "raster/document/vmarray.h"
#include "raster/filters/gaussian.h"
#include "raster/filters/noise_filters.h"
#include "raster/selection/float_state.h"
#include "raster/selection/selection_commands.h"
#include "raster/selection/selection_internal.h"

using namespace tessel_selection_detail;

namespace {

using Builder = int (*)(const TesselImageDocument*, int32_t, int, uint8_t**, uint64_t*, TesselVMArray**,
                        TesselRect*);

// The coverage plane of the selection and, when asked for and a float is
// active and not cut, a copy of it as the previous coverage.
int start_plane(const TesselImageDocument* doc, uint8_t** previous, uint64_t* previous_size,
                TesselVMArray** plane) {
    int rc = tessel_vmarray_create(doc->rows, doc->cols, 1, plane);
    if (rc != TESSEL_OK) return rc;
    rc = tessel_image_document_copy_alpha_channel(doc, *plane);
    // The copy has to be taken here, while the plane still holds unfiltered coverage, because the
    // builders then change it in place. In other cases previous stays null with size 0.
    if (rc == TESSEL_OK && previous && previous_size && doc->float_active == 1 && doc->float_cut == 0)
        rc = tessel_selection_edges_copy_document_mask_bytes(doc, *plane, previous, previous_size);
    if (rc != TESSEL_OK) *plane = tessel_vmarray_free(*plane);
    return rc;
}

// Outputs are cleared before the test, so a refused call still leaves null pointers that the
// drivers can pass to their cleanup. The two previous arguments must be given together or both
// left out; rectangle is required but not cleared.
bool outs_ok(uint8_t** previous, uint64_t* previous_size, TesselVMArray** plane, TesselRect* rectangle) {
    if (previous) *previous = nullptr;
    if (previous_size) *previous_size = 0;
    if (plane) *plane = nullptr;
    return plane && rectangle && ((previous == nullptr) == (previous_size == nullptr));
}

int commit_direct(TesselImageDocument* doc, int32_t amount, Builder build) {
    TesselVMArray* plane = nullptr;
    TesselRect rect{0, 0};
    // The 0 disallows an active float, and the null pair skips the copy of the previous coverage.
    int rc = build(doc, amount, 0, nullptr, nullptr, &plane, &rect);
    if (rc == TESSEL_OK) rc = tessel_image_document_commit_alpha_selection(doc, plane, rect.top_left, rect.bottom_right);
    tessel_vmarray_free(plane);
    return rc;
}

int perform_command(TesselImageDocument* doc, int32_t amount, int32_t channel, Builder build,
                    TesselSelectionMaskCommand** out) {
    if (out) *out = nullptr;
    if (!doc || !out) return TESSEL_ERROR_INVALID_ARGUMENT;
    TesselVMArray* plane = nullptr;
    TesselRect rect{0, 0};
    uint8_t* previous = nullptr;
    uint64_t previous_size = 0;
    // Here the 1 lets the builder run with an active float.
    int rc = build(doc, amount, 1, &previous, &previous_size, &plane, &rect);
    if (rc == TESSEL_OK)
        rc = tessel_selection_edges_perform_alpha_mask_command_in_channel(doc, plane, previous, previous_size,
                                                                          channel, out);
    tessel_free_bytes(previous);
    tessel_vmarray_free(plane);
    return rc;
}

}  // namespace

int tessel_image_document_build_feathered_selection(const TesselImageDocument* doc, int32_t radius,
                                                    int allow_float, uint8_t** previous,
                                                    uint64_t* previous_size, TesselVMArray** plane,
                                                    TesselRect* rectangle) {
    if (!outs_ok(previous, previous_size, plane, rectangle)) return TESSEL_ERROR_INVALID_ARGUMENT;
    // Only an allow_float of exactly 1 admits an active float; other values count as a refusal.
    if (!doc || !tessel_image_document_valid_size(doc) || radius < 0 || doc->depth != 8 ||
        !tessel_image_document_has_selection(doc) || !(allow_float == 1 || doc->float_active == 0))
        return TESSEL_ERROR_INVALID_ARGUMENT;
    TesselVMArray* made = nullptr;
    int rc = start_plane(doc, previous, previous_size, &made);
    if (rc != TESSEL_OK) return rc;
    TesselPoint rect[2] = {doc->selection_top_left, doc->selection_bottom_right};
    // Radius 0 is valid and skips the filter, giving the plain coverage and the selection's own
    // bounds. The filter gets rect as an array that is read back below, so any change it makes to
    // the bounds reaches the caller.
    if (radius > 0) rc = tessel_gaussian_filter_u8(tessel_vmarray_plane8(made), rect, radius, 1, 1);
    if (rc != TESSEL_OK) {
        tessel_vmarray_free(made);
        // On failure the previous coverage is released here too, since the caller receives no
        // result to go with it.
        if (previous) {
            tessel_free_bytes(*previous);
            *previous = nullptr;
            *previous_size = 0;
        }
        return rc;
    }
    *plane = made;
    *rectangle = TesselRect{rect[0], rect[1]};
    return TESSEL_OK;
}

int tessel_image_document_build_fringe_selection(const TesselImageDocument* doc, int32_t width,
                                                 int allow_float, uint8_t** previous,
                                                 uint64_t* previous_size, TesselVMArray** plane,
                                                 TesselRect* rectangle) {
    if (!outs_ok(previous, previous_size, plane, rectangle) || !doc) return TESSEL_ERROR_INVALID_ARGUMENT;
    // Width must be at least 1, which also keeps half, a divisor below, from being zero.
    if (width <= 0 || !tessel_image_document_valid_size(doc) || doc->depth != 8 ||
        !tessel_image_document_has_selection(doc) || !(allow_float == 1 || doc->float_active == 0))
        return TESSEL_ERROR_INVALID_ARGUMENT;
    TesselVMArray* made = nullptr;
    int rc = start_plane(doc, previous, previous_size, &made);
    if (rc != TESSEL_OK) return rc;
    // One extra pixel on each side, clipped to the document, lets the edge filter reach just
    // outside the selection.
    const TesselRect grown =
        tessel_selection_edges_rect_inset(doc->selection_top_left, doc->selection_bottom_right, -1, -1);
    const Box box = box_of(tessel_image_document_sect_bounds_rect(doc, grown.top_left, grown.bottom_right));
    TesselVMArray* edge = nullptr;
    // The filter reads from made and writes to a separate plane of the box's size, so its input
    // stays intact until the result is moved back into place.
    rc = tessel_vmarray_create(box.height(), box.width(), 1, &edge);
    if (rc == TESSEL_OK)
        rc = tessel_select_fringe_filter_u8(tessel_vmarray_plane8(made), tessel_vmarray_plane8(edge), box.tl(),
                                            box.br(), width % 2 == 0 ? 1 : 0);
    if (rc == TESSEL_OK) {
        const Box all = sized(box.height(), box.width());
        rc = tessel_selection_vmarray_move_u8_rect(edge, made, all.tl(), all.br(), box.tl(), box.br());
    }
    tessel_vmarray_free(edge);
    // The band is widened by a falloff from the edge pixels, and half sets its slope. Width 4
    // gives half 2, step 63 and a loss of 64 per step, so values run 255, 191, 127, 63, 0 and drop
    // below 128 after two steps. Width 3 gives the same half; the two differ in the flag passed to
    // the edge filter.
    const int32_t half = (width + 1) / 2;
    const int32_t step = 127 / half;
    // This is 255 / (step + 1) rounded up, the number of steps until the falloff runs out: 2 for
    // width 1, 4 for width 4. From width 255 on, step is 0, so the added 1 keeps a slope and grow
    // becomes 255.
    const int32_t grow = (step + 255) / (step + 1);
    // The falloff needs room beyond the edge box, and this larger clipped box is also the
    // rectangle returned to the caller.
    const TesselRect grown2 = tessel_selection_edges_rect_inset(box.tl(), box.br(), -grow, -grow);
    const Box box2 = box_of(tessel_image_document_sect_bounds_rect(doc, grown2.top_left, grown2.bottom_right));
    if (rc == TESSEL_OK)
        rc = tessel_selection_vmarray_find_taxi_cab(made, box2.tl(), box2.br(), static_cast<uint32_t>(step + 1));
    if (rc != TESSEL_OK) {
        tessel_vmarray_free(made);
        if (previous) {
            tessel_free_bytes(*previous);
            *previous = nullptr;
            *previous_size = 0;
        }
        return rc;
    }
    *plane = made;
    *rectangle = rect_of(box2);
    return TESSEL_OK;
}

int tessel_image_document_feather_selection(TesselImageDocument* doc, int32_t radius) {
    return commit_direct(doc, radius, tessel_image_document_build_feathered_selection);
}

int tessel_image_document_perform_feather_selection_command(TesselImageDocument* doc, int32_t radius,
                                                            TesselSelectionMaskCommand** out) {
    // The test for null is needed because the channel is read before perform_command gets to
    // reject a null document.
    return perform_command(doc, radius, doc ? doc->float_source_channel : 0,
                           tessel_image_document_build_feathered_selection, out);
}

int tessel_image_document_perform_feather_selection_command_in_channel(TesselImageDocument* doc,
                                                                       int32_t radius, int32_t channel,
                                                                       TesselSelectionMaskCommand** out) {
    // The channel goes only to the command call; the builder never sees it, so the coverage is the
    // same whichever channel is named.
    return perform_command(doc, radius, channel, tessel_image_document_build_feathered_selection, out);
}

// Fails with an active float, whereas the command versions below accept one.
int tessel_image_document_select_fringe(TesselImageDocument* doc, int32_t width) {
    return commit_direct(doc, width, tessel_image_document_build_fringe_selection);
}

int tessel_image_document_perform_select_fringe_command(TesselImageDocument* doc, int32_t width,
                                                        TesselSelectionMaskCommand** out) {
    return perform_command(doc, width, doc ? doc->float_source_channel : 0,
                           tessel_image_document_build_fringe_selection, out);
}

int tessel_image_document_perform_select_fringe_command_in_channel(TesselImageDocument* doc, int32_t width,
                                                                   int32_t channel,
                                                                   TesselSelectionMaskCommand** out) {
    return perform_command(doc, width, channel, tessel_image_document_build_fringe_selection, out);
}
