/*
 * Answers questions about a document's float and manages the lifetime of its storage, without
 * compositing any pixels. Stored and active are separate conditions: a float has data once its
 * rectangle and first plane are there, while float_active is a flag that can be cleared with the
 * planes still in place. Deselecting ends both unless a command owns the storage, in which case
 * releasing that owner frees it later. Freeing the float also resets the paste controls.
 */
#include "raster/selection/float_state.h"

#include "raster/document/selection_mask.h"
#include "raster/selection/selection_internal.h"

#include <utility>

using namespace tessel_selection_detail;

namespace {

// Whether the document holds any part of a float (a rectangle, a plane, a
// mask or an alpha), complete or not.
bool holds_float_storage(const TesselImageDocument* doc) {
    // An alpha counts on its own, because it can be set from the selection while no float exists.
    if (doc->float_mask || doc->float_alpha) return true;
    for (int i = 0; i < 3; ++i)
        if (doc->float_planes[i] || doc->float_below_planes[i]) return true;
    return !float_box(doc).empty();
}

}  // namespace

// Only the first plane is tested, and float_active plays no part, so a float whose selection was
// cleared still counts.
int tessel_image_document_has_float_data(const TesselImageDocument* doc) {
    if (!doc) return 0;
    return !float_box(doc).empty() && doc->float_planes[0] != nullptr;
}

int tessel_image_document_has_float(const TesselImageDocument* doc) {
    return tessel_image_document_has_float_data(doc) && doc->float_active == 1;
}

int tessel_image_document_has_float_mask(const TesselImageDocument* doc) {
    return tessel_image_document_has_float_data(doc) && doc->float_mask != nullptr;
}

int tessel_image_document_has_float_alpha(const TesselImageDocument* doc) {
    return doc && doc->float_alpha != nullptr;
}

int32_t tessel_image_document_float_plane_count_for_channel(const TesselImageDocument* doc,
                                                            int32_t channel) {
    // Channel -1 stands for the colour channels together. An RGB document with four channels gives
    // 3 for -1, 1 for channel 3 and 0 for channel 4; a document in another mode gives 0 for -1.
    if (!doc || doc->depth != 8) return 0;
    if (channel != -1) return (channel >= 0 && channel < doc->channels) ? 1 : 0;
    return (doc->mode == TESSEL_MODE_RGB && doc->channels >= 3) ? 3 : 0;
}

int32_t tessel_image_document_float_plane_count(const TesselImageDocument* doc) {
    if (!tessel_image_document_has_float_data(doc)) return 0;
    return tessel_image_document_float_plane_count_for_channel(doc, doc->float_source_channel);
}

int tessel_image_document_float_command_matches_channel(const TesselImageDocument* doc,
                                                        int32_t channel) {
    if (!doc) return 0;
    return doc->float_active == 1 && doc->float_cut == 0 && doc->float_source_channel == channel;
}

// Maps plane i of a float to its document channel: with source -1, plane 2 belongs to channel 2,
// while a single-channel float has just plane 0, which belongs to the source itself.
int32_t tessel_image_document_float_source_channel(int32_t source, int32_t i) {
    return source == -1 ? i : source;
}

TesselRect tessel_image_document_float_rect(const TesselImageDocument* doc) {
    if (!doc) return TesselRect{0, 0};
    return TesselRect{doc->float_top_left, doc->float_bottom_right};
}

TesselRect tessel_image_document_float_overlap_rect(const TesselImageDocument* doc) {
    if (!tessel_image_document_has_float_data(doc)) return TesselRect{0, 0};
    return tessel_image_document_sect_bounds_rect(doc, doc->float_top_left,
                                                  doc->float_bottom_right);
}

int tessel_image_document_swap_float_state(TesselImageDocument* doc, TesselFloatState* state) {
    if (!doc || !state) return TESSEL_ERROR_INVALID_ARGUMENT;
    uint8_t cut = doc->float_cut;
    doc->float_cut = state->cut;
    state->cut = cut;
    std::swap(doc->float_top_left, state->top_left);
    std::swap(doc->float_bottom_right, state->bottom_right);
    // A null in the record normally leaves the document's own array in place. swap_mask makes the
    // exchange happen even then, so a document can be given no mask and hand its old one to the
    // record.
    if (state->mask || state->swap_mask) std::swap(doc->float_mask, state->mask);
    for (int i = 0; i < 3; ++i) {
        if (state->planes[i]) std::swap(doc->float_planes[i], state->planes[i]);
        if (state->below_planes[i]) std::swap(doc->float_below_planes[i], state->below_planes[i]);
    }
    return TESSEL_OK;
}

void tessel_image_document_free_float(TesselImageDocument* doc) {
    if (!doc) return;
    doc->float_command_owner = nullptr;
    doc->float_active = 0;
    doc->float_cut = 0;
    doc->float_source_channel = 0;
    doc->float_top_left = 0;
    doc->float_bottom_right = 0;
    doc->float_mask = tessel_vmarray_free(doc->float_mask);
    for (int i = 0; i < 3; ++i) {
        doc->float_planes[i] = tessel_vmarray_free(doc->float_planes[i]);
        doc->float_below_planes[i] = tessel_vmarray_free(doc->float_below_planes[i]);
    }
    doc->float_alpha = tessel_vmarray_free(doc->float_alpha);
    tessel_image_document_clear_paste_controls(doc);
}

void tessel_image_document_deselect(TesselImageDocument* doc) {
    if (!doc) return;
    // Cleared even when an owner keeps the storage, so that the later release finds an inactive
    // float and frees it.
    doc->float_active = 0;
    // Only a float that is there is freed: freeing also resets the paste
    // controls, which a plain change of selection must not do.
    if (!doc->float_command_owner && holds_float_storage(doc)) tessel_image_document_free_float(doc);
    doc->selection_top_left = 0;
    doc->selection_bottom_right = 0;
    doc->selection_mask = tessel_vmarray_free(doc->selection_mask);
}

void tessel_image_document_release_float_command_owner(TesselImageDocument* doc,
                                                       const void* command) {
    if (!doc || !command || doc->float_command_owner != command) return;
    doc->float_command_owner = nullptr;
    // An active float that was copied rather than cut stays in the document without an owner; an
    // inactive or cut one ends with its command.
    if (!(doc->float_active == 1 && doc->float_cut == 0)) tessel_image_document_free_float(doc);
}

int tessel_image_document_copy_alpha_channel(const TesselImageDocument* doc, TesselVMArray* plane) {
    if (!doc || !plane || !plane->data || plane->rows != doc->rows || plane->row_bytes != doc->cols)
        return TESSEL_ERROR_INVALID_ARGUMENT;
    // The whole plane starts at 0, which is already the complete answer when nothing is selected.
    tessel_vmarray_set_u8(plane, 0);
    if (!tessel_image_document_has_selection(doc)) return TESSEL_OK;
    Box sel = box_of(doc->selection_top_left, doc->selection_bottom_right);
    if (doc->selection_mask) {
        // The mask is stored relative to the selection: for a selection of rows 10 to 30, mask
        // rows 0 to 20 go to plane rows 10 to 30.
        Box src = sized(sel.height(), sel.width());
        return tessel_selection_vmarray_move_u8_rect(doc->selection_mask, plane, src.tl(), src.br(),
                                                     sel.tl(), sel.br());
    }
    return tessel_selection_vmarray_set_u8_rect(plane, sel.tl(), sel.br(), 255);
}

// The owner, planes, cut flag and paste controls remain, which lets an undone floating paste be
// composited again.
void tessel_image_document_clear_selection_preserving_float(TesselImageDocument* doc) {
    if (!doc) return;
    doc->float_active = 0;
    doc->selection_top_left = 0;
    doc->selection_bottom_right = 0;
    doc->selection_mask = tessel_vmarray_free(doc->selection_mask);
}

// ---- Paste controls -------------------------------------------------------

int tessel_paste_controls_are_valid(const TesselPasteControls* c) {
    if (!c) return 0;
    for (int k = 0; k < 4; ++k) {
        // The unsigned cast catches negative values with the same test: -1 becomes 4294967295. The
        // matte is compared signed because -1 is allowed there and means no matte.
        if (static_cast<uint32_t>(c->float_low[k]) > 255u) return 0;
        if (static_cast<uint32_t>(c->float_high[k]) > 255u) return 0;
        if (static_cast<uint32_t>(c->under_low[k]) > 255u) return 0;
        if (static_cast<uint32_t>(c->under_high[k]) > 255u) return 0;
    }
    if (static_cast<uint32_t>(c->blend_mode) > 3u) return 0;
    if (static_cast<uint32_t>(c->opacity) > 100u) return 0;
    if (static_cast<uint32_t>(c->fuzziness) > 100u) return 0;
    if (c->matte < -1 || c->matte > 255) return 0;
    return 1;
}

int tessel_image_document_has_paste_controls(const TesselImageDocument* doc) {
    return doc && doc->has_paste_controls ? 1 : 0;
}

int tessel_image_document_set_paste_controls(TesselImageDocument* doc,
                                             const TesselPasteControls* controls) {
    if (!doc || !tessel_paste_controls_are_valid(controls)) return TESSEL_ERROR_INVALID_ARGUMENT;
    doc->paste_controls = *controls;
    doc->has_paste_controls = 1;
    return TESSEL_OK;
}

void tessel_image_document_clear_paste_controls(TesselImageDocument* doc) {
    if (!doc) return;
    doc->has_paste_controls = 0;
    tessel_paste_controls_default(&doc->paste_controls);
}
