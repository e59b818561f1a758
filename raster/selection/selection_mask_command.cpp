/*
 * Combines a document-sized coverage with the selection and hands back a record that can undo and
 * redo the step. The channel and options entry points pick a route by the float: without one, the
 * selection is captured before and after; an uncut float narrowed by subtract or intersect is
 * trimmed by exchanging its planes with a smaller set in the record; otherwise the float is kept
 * or committed. The document names the record that owns its float, and float undo and redo refuse
 * to run for another record. Select inverse and the alpha mask command end in the same entry
 * point.
 */
#include "raster/selection/selection_mask_command.h"

#include "raster/document/alloc.h"
#include "raster/document/format_services.h"
#include "raster/document/selection_mask.h"
#include "raster/selection/float_composite.h"
#include "raster/selection/float_state.h"
#include "raster/selection/floating_selection.h"
#include "raster/selection/selection_commands.h"
#include "raster/selection/selection_internal.h"

#include <cstring>
#include <utility>

using namespace tessel_selection_detail;

namespace {

// Subtract and intersect can only shrink the selection, so an uncut float has to be trimmed to
// fit; replace and add leave its pixels alone.
bool narrows(int32_t mode) {
    return mode == TESSEL_SELECTION_SUBTRACT || mode == TESSEL_SELECTION_INTERSECT;
}

// The cast turns a negative mode into a large unsigned value, -1 into 4294967295, so it cannot
// pass for one of the modes 0 to 3.
bool mode_ok(int32_t mode) {
    return tessel_selection_command_mask_mode_is_valid(static_cast<uint32_t>(mode)) != 0;
}

// The record starts zeroed, so its masks and planes are null until they are filled and
// discard_record can run at any stage. Returns null when the allocation fails.
TesselSelectionMaskCommand* new_record(TesselImageDocument* doc) {
    auto* cmd = tessel_mem_new_zeroed<TesselSelectionMaskCommand>();
    if (cmd) cmd->document = doc;
    return cmd;
}

// Frees a record that never took the float: its masks and buffers only.
void discard_record(TesselSelectionMaskCommand* cmd) {
    // Does not touch the document's float_command_owner. A caller that registered this record
    // there has to reset that field first, or the document would point at freed memory.
    if (!cmd) return;
    tessel_selection_command_release_float_buffers(cmd);
    tessel_vmarray_free(cmd->before_mask);
    tessel_vmarray_free(cmd->after_mask);
    tessel_mem_free(cmd);
}

// Puts a captured selection back, handing the captured mask over instead of
// cloning it, so that undoing a failed command cannot itself fail.
void reinstate(TesselImageDocument* doc, TesselPoint top_left, TesselPoint bottom_right,
               TesselVMArray** mask) {
    tessel_image_document_deselect(doc);
    // An empty captured selection needs nothing beyond the deselect; the mask pointer then stays
    // with the record, which frees it.
    if (tessel_rect_is_empty(top_left, bottom_right)) return;
    doc->selection_top_left = top_left;
    doc->selection_bottom_right = bottom_right;
    // Ownership moves to the document. The caller's pointer is cleared next, because
    // discard_record runs right after and would otherwise free the mask now in use.
    doc->selection_mask = *mask;
    *mask = nullptr;
}

// Records the selection as the update left it, for redo. The corner points are stored even if
// cloning the mask fails; the callers then discard the record.
int capture_after(TesselSelectionMaskCommand* cmd) {
    TesselPoint points[2] = {0, 0};
    int rc = tessel_selection_command_capture_state(cmd->document, points, &cmd->after_mask);
    cmd->after_top_left = points[0];
    cmd->after_bottom_right = points[1];
    return rc;
}

// The two kinds of plain command: capture, update, capture; a failure after
// the update puts the captured selection back.
template <typename Update>
int perform_plain(TesselImageDocument* doc, TesselSelectionMaskCommand** out, Update update) {
    TesselSelectionMaskCommand* cmd = new_record(doc);
    if (!cmd) return TESSEL_ERROR_ALLOCATION_FAILED;
    cmd->kind = TESSEL_SELECTION_COMMAND_PLAIN;
    TesselPoint before[2] = {0, 0};
    // This capture has to come before update(), which overwrites the state that undo needs.
    int rc = tessel_selection_command_capture_state(doc, before, &cmd->before_mask);
    cmd->before_top_left = before[0];
    cmd->before_bottom_right = before[1];
    if (rc != TESSEL_OK) {
        discard_record(cmd);
        return rc;
    }
    // A failed update has not changed the selection (every fallible step
    // comes before the change), so only a failed capture needs undoing.
    rc = update();
    if (rc == TESSEL_OK) {
        rc = capture_after(cmd);
        if (rc != TESSEL_OK)
            reinstate(doc, cmd->before_top_left, cmd->before_bottom_right, &cmd->before_mask);
    }
    // The caller's out pointer was nulled before this function ran, so a failure leaves it null
    // and the record never escapes.
    if (rc != TESSEL_OK) {
        discard_record(cmd);
        return rc;
    }
    *out = cmd;
    return TESSEL_OK;
}

// The length must be exactly rows x cols, without row padding: a document of 100 rows and 80
// columns takes 8000 bytes, no more and no fewer. The size check comes before document_area so
// that the product is formed from valid dimensions.
bool coverage_args_ok(const TesselImageDocument* doc, const uint8_t* bytes, uint64_t length,
                      int32_t mode) {
    return doc && bytes && tessel_image_document_valid_size(doc) && mode_ok(mode) &&
           length == document_area(doc);
}

// Exact size match, needed because planes are exchanged by pointer together with their rectangle.
bool matches(const TesselVMArray* plane, const Box& b) {
    return tessel_selection_command_float_array_matches_rect(plane, b.tl(), b.br()) != 0;
}

// Whether the record's float state and the document's can be exchanged.
bool swap_ready(const TesselSelectionMaskCommand* cmd) {
    if (!cmd || !cmd->document) return false;
    const TesselImageDocument* doc = cmd->document;
    // The record must be the registered owner of a float that still has its data. The plane count
    // is limited to 3 because the record has three slots for planes and three for the pixels below
    // them.
    if (cmd->kind != TESSEL_SELECTION_COMMAND_FLOAT_TRIMMED || doc->float_command_owner != cmd ||
        !tessel_image_document_has_float_data(doc) || cmd->plane_count < 1 || cmd->plane_count > 3)
        return false;
    const Box alt = box_of(cmd->alt_top_left, cmd->alt_bottom_right);
    const Box fb = float_box(doc);
    // Both states need a real rectangle and the same number of planes, since the exchange goes
    // slot by slot.
    if (alt.empty() || fb.empty() ||
        tessel_image_document_float_plane_count(doc) != cmd->plane_count)
        return false;
    // Masks are checked only if one takes part in the exchange. A null mask is accepted on either
    // side and stands for a float that fills its rectangle.
    if (cmd->alt_swap_mask || cmd->alt_mask) {
        if (cmd->alt_mask && !matches(cmd->alt_mask, alt)) return false;
        if (doc->float_mask && !matches(doc->float_mask, fb)) return false;
    }
    // The record's planes are measured against the record's rectangle and the document's planes
    // against the float rectangle; after a trim the two sizes usually differ.
    for (int32_t i = 0; i < cmd->plane_count; ++i) {
        if (!matches(cmd->alt_planes[i], alt) || !matches(cmd->alt_below_planes[i], alt) ||
            !matches(doc->float_planes[i], fb) || !matches(doc->float_below_planes[i], fb))
            return false;
    }
    return true;
}

// The drop mask of a trim: the part of the float (of the given size, with
// the given mask or none) that lies outside the kept mask placed at rel.
int make_drop_mask(const TesselVMArray* float_mask, const Box& whole, const TesselVMArray* kept,
                   const Box& rel, TesselVMArray** out) {
    // Coordinates here are relative to the float. With a 4 x 4 float without a mask and a solid
    // kept part at (1,1)-(3,3), the drop mask starts as 16 bytes of 255 and the inner 4 become 0,
    // leaving the 12 border bytes to drop. The caller owns the result.
    TesselVMArray* drop = nullptr;
    int rc;
    if (float_mask) {
        rc = tessel_vmarray_clone(float_mask, &drop);
    } else {
        // A float without a mask covers its whole rectangle, so the drop mask starts fully set.
        rc = tessel_vmarray_create(whole.height(), whole.width(), 1, &drop);
        if (rc == TESSEL_OK) tessel_vmarray_set_u8(drop, 255);
    }
    if (rc == TESSEL_OK)
        rc = kept ? tessel_selection_vmarray_subtract_u8_rect(drop, kept, rel.tl(), rel.br())
                  : tessel_selection_vmarray_set_u8_rect(drop, rel.tl(), rel.br(), 0);
    if (rc != TESSEL_OK) {
        tessel_vmarray_free(drop);
        return rc;
    }
    *out = drop;
    return TESSEL_OK;
}

// Puts back what a trim may have changed (pixels, selection, float) from a
// snapshot clone, keeping the document's own channel planes: a host that
// lends its planes to the document must get the same planes back, so their
// bytes are copied instead of the planes being replaced.
int restore_trimmed_document(TesselImageDocument* doc, const TesselImageDocument* snapshot) {
    // Works from a second clone, so the snapshot stays whole and its arrays can be handed over by
    // swapping. Cloning comes first: if it fails, the document has not been touched.
    TesselImageDocument* copy = nullptr;
    int rc = tessel_image_document_clone(snapshot, &copy);
    if (rc != TESSEL_OK) return rc;
    for (int32_t ch = 0; ch < doc->channels && ch < TESSEL_MAX_CHANNELS; ++ch) {
        if (doc->channel_arrays[ch] && copy->channel_arrays[ch])
            tessel_vmarray_copy_all_u8(copy->channel_arrays[ch], doc->channel_arrays[ch]);
    }
    // From here on arrays change hands by pointer, so these steps cannot fail. What the document
    // held goes into the copy.
    std::swap(doc->selection_top_left, copy->selection_top_left);
    std::swap(doc->selection_bottom_right, copy->selection_bottom_right);
    std::swap(doc->selection_mask, copy->selection_mask);
    std::swap(doc->float_active, copy->float_active);
    std::swap(doc->float_cut, copy->float_cut);
    std::swap(doc->float_source_channel, copy->float_source_channel);
    std::swap(doc->float_top_left, copy->float_top_left);
    std::swap(doc->float_bottom_right, copy->float_bottom_right);
    std::swap(doc->float_mask, copy->float_mask);
    for (int i = 0; i < TESSEL_FLOAT_PLANES; ++i) {
        std::swap(doc->float_planes[i], copy->float_planes[i]);
        std::swap(doc->float_below_planes[i], copy->float_below_planes[i]);
    }
    std::swap(doc->float_alpha, copy->float_alpha);
    // The dirty flag goes back too, so a failed trim does not mark the document as changed.
    doc->dirty = snapshot->dirty;
    // The copy now holds the document's trimmed state; it goes with the copy.
    tessel_image_document_free(copy);
    return TESSEL_OK;
}

}  // namespace

// ---- Supporting functions -------------------------------------------------------

int tessel_selection_command_capture_state(const TesselImageDocument* doc, TesselPoint points[2],
                                           TesselVMArray** mask) {
    if (!doc || !points || !mask) return TESSEL_ERROR_INVALID_ARGUMENT;
    // The points and a null mask are written before the clone, so the outputs are defined even
    // when cloning fails. A selection without a mask is captured as its rectangle alone; otherwise
    // the caller owns the cloned mask.
    points[0] = doc->selection_top_left;
    points[1] = doc->selection_bottom_right;
    *mask = nullptr;
    if (doc->selection_mask) return tessel_vmarray_clone(doc->selection_mask, mask);
    return TESSEL_OK;
}

namespace {

// The two variants have opposite preconditions: the plain one refuses while a float is active, the
// preserving one needs float data to be present. Everything that can be refused or can fail comes
// before the selection is cleared, so an error leaves the old selection in place.
int restore_common(TesselImageDocument* doc, TesselPoint top_left, TesselPoint bottom_right,
                   const TesselVMArray* mask, bool preserving_float) {
    if (!doc || !tessel_image_document_valid_size(doc)) return TESSEL_ERROR_INVALID_ARGUMENT;
    if (preserving_float ? !tessel_image_document_has_float_data(doc) : doc->float_active != 0)
        return TESSEL_ERROR_INVALID_ARGUMENT;
    if (!tessel_rect_is_valid_for_document(top_left, bottom_right, doc))
        return TESSEL_ERROR_INVALID_ARGUMENT;
    TesselVMArray* copy = nullptr;
    if (mask) {
        if (!tessel_selection_command_float_array_matches_rect(mask, top_left, bottom_right))
            return TESSEL_ERROR_INVALID_ARGUMENT;
        // The mask is cloned, not taken over, so the record keeps its own and can be undone and
        // redone repeatedly.
        int rc = tessel_vmarray_clone(mask, &copy);
        if (rc != TESSEL_OK) return rc;
    }
    if (preserving_float)
        tessel_image_document_clear_selection_preserving_float(doc);
    else
        tessel_image_document_deselect(doc);
    // An empty rectangle means nothing was selected; clearing was the whole job, and the clone is
    // dropped so that no mask remains without a rectangle.
    if (tessel_rect_is_empty(top_left, bottom_right)) {
        tessel_vmarray_free(copy);
        return TESSEL_OK;
    }
    doc->selection_top_left = top_left;
    doc->selection_bottom_right = bottom_right;
    doc->selection_mask = copy;
    return TESSEL_OK;
}

}  // namespace

// Serves undo and redo of plain commands, so it is refused while a float is active.
int tessel_selection_command_restore_state(TesselImageDocument* doc, TesselPoint top_left,
                                           TesselPoint bottom_right, const TesselVMArray* mask) {
    return restore_common(doc, top_left, bottom_right, mask, false);
}

// Serves redo of commands that left the float's data in the document; the selection changes and
// the float stays available for a later undo.
int tessel_selection_command_restore_state_preserving_float(TesselImageDocument* doc,
                                                            TesselPoint top_left,
                                                            TesselPoint bottom_right,
                                                            const TesselVMArray* mask) {
    return restore_common(doc, top_left, bottom_right, mask, true);
}

// The identity is the address of the first float plane seen when the command was made. If the
// float has been replaced since, or another command has become the owner, the record no longer
// applies and undo or redo is refused.
int tessel_selection_command_float_matches(const TesselSelectionMaskCommand* cmd) {
    if (!cmd || !cmd->document) return 0;
    const TesselImageDocument* doc = cmd->document;
    return doc->float_command_owner == cmd && cmd->float_identity &&
           cmd->float_identity == doc->float_planes[0] &&
           tessel_image_document_has_float_data(doc);
}

// Compares row_bytes, not a column count, with the width, so a padded plane fails: a rectangle 5
// wide needs rows of exactly 5 bytes, and 8 would not match. A null plane or one without data
// fails as well.
int tessel_selection_command_float_array_matches_rect(const TesselVMArray* plane,
                                                      TesselPoint top_left,
                                                      TesselPoint bottom_right) {
    if (!plane || !plane->data) return 0;
    return plane->rows == tessel_rect_height(top_left, bottom_right) &&
           plane->row_bytes == tessel_rect_width(top_left, bottom_right);
}

// Differs from the check above only for null, which passes: a saved selection may be a plain
// rectangle without a mask.
int tessel_selection_command_saved_mask_matches_rect(const TesselVMArray* plane,
                                                     TesselPoint top_left,
                                                     TesselPoint bottom_right) {
    if (!plane) return 1;
    return tessel_selection_command_float_array_matches_rect(plane, top_left, bottom_right);
}

// Frees just the record's side of the exchange. After a trim that may be the original, larger
// float, while the document holds the trimmed one.
void tessel_selection_command_release_float_buffers(TesselSelectionMaskCommand* cmd) {
    if (!cmd) return;
    cmd->alt_mask = tessel_vmarray_free(cmd->alt_mask);
    for (int i = 0; i < 3; ++i) {
        cmd->alt_planes[i] = tessel_vmarray_free(cmd->alt_planes[i]);
        cmd->alt_below_planes[i] = tessel_vmarray_free(cmd->alt_below_planes[i]);
    }
}

int tessel_selection_command_restore_document_snapshot(TesselImageDocument* doc,
                                                       const TesselImageDocument* snapshot) {
    // Replaces the whole document record, channel planes included, so plane pointers taken from
    // the document before this call must not be used afterwards. restore_trimmed_document is the
    // variant that keeps the channel planes.
    if (!doc || !snapshot || !tessel_image_document_valid_size(snapshot))
        return TESSEL_ERROR_INVALID_ARGUMENT;
    TesselImageDocument* copy = nullptr;
    // Cloned before the document's arrays are released, so a failed allocation leaves the document
    // as it was.
    int rc = tessel_image_document_clone(snapshot, &copy);
    if (rc != TESSEL_OK) return rc;
    tessel_image_document_release_owned_arrays(doc);
    std::memcpy(static_cast<void*>(doc), copy, sizeof(TesselImageDocument));
    // The planes now belong to the document; only the record shell goes.
    tessel_mem_free(copy);
    return TESSEL_OK;
}

// Moving by the negated origin of a float gives float-relative coordinates: (12,25)-(18,40) moved
// by (-10,-20) becomes (2,5)-(8,20).
TesselRect tessel_selection_command_rect_offset(TesselPoint top_left, TesselPoint bottom_right,
                                                int32_t dv, int32_t dh) {
    return rect_of(offset(box_of(top_left, bottom_right), dv, dh));
}

// ---- Exchanging float states ------------------------------------------------------

int tessel_selection_command_swap_float_state(TesselSelectionMaskCommand* cmd) {
    // The exchange is its own inverse: afterwards the record holds what the document had, so a
    // second call puts the first state back. Image pixels are not handled here; the callers take
    // the float out before and composite it after.
    if (!swap_ready(cmd)) return TESSEL_ERROR_INVALID_ARGUMENT;
    TesselFloatState state{};
    state.cut = cmd->alt_cut;
    state.top_left = cmd->alt_top_left;
    state.bottom_right = cmd->alt_bottom_right;
    state.swap_mask = cmd->alt_swap_mask;
    state.mask = cmd->alt_mask;
    for (int i = 0; i < 3; ++i) {
        state.planes[i] = cmd->alt_planes[i];
        state.below_planes[i] = cmd->alt_below_planes[i];
    }
    int rc = tessel_image_document_swap_float_state(cmd->document, &state);
    // On failure the record's fields are left as they were, since the state taken back is stored
    // only after a successful exchange.
    if (rc != TESSEL_OK) return rc;
    cmd->alt_cut = state.cut;
    cmd->alt_top_left = state.top_left;
    cmd->alt_bottom_right = state.bottom_right;
    cmd->alt_mask = state.mask;
    for (int i = 0; i < 3; ++i) {
        cmd->alt_planes[i] = state.planes[i];
        cmd->alt_below_planes[i] = state.below_planes[i];
    }
    return TESSEL_OK;
}

// One routine serves as perform, undo and redo of a trim that does not drop pixels, because each
// run exchanges the two float states.
int tessel_selection_command_toggle_trim_float(TesselSelectionMaskCommand* cmd) {
    if (!swap_ready(cmd)) return TESSEL_ERROR_INVALID_ARGUMENT;
    TesselImageDocument* doc = cmd->document;
    // Argument 0 puts the saved pixels under the current float back into the image. It must run
    // before the exchange, while the document still holds the planes that belong to this float.
    int rc = tessel_image_document_copy_float_below(doc, 0);
    if (rc == TESSEL_OK) rc = tessel_selection_command_swap_float_state(cmd);
    // Argument 1 saves the image under the new float into its below planes. Doing this after the
    // blend would save the float's own pixels as background.
    if (rc == TESSEL_OK) rc = tessel_image_document_copy_float_below(doc, 1);
    if (rc == TESSEL_OK) rc = tessel_image_document_blend_float(doc);
    if (rc == TESSEL_OK) rc = tessel_image_document_select_float(doc);
    return rc;
}

// Trims the float but leaves the part cut away in the image. Used for the first run as well as for
// redo, so it works only from the record and the current float.
int tessel_selection_command_apply_trim_drop_redo(TesselSelectionMaskCommand* cmd) {
    if (!swap_ready(cmd)) return TESSEL_ERROR_INVALID_ARGUMENT;
    TesselImageDocument* doc = cmd->document;
    const Box fb = float_box(doc);
    const Box alt = box_of(cmd->alt_top_left, cmd->alt_bottom_right);
    // With the float at (10,20)-(20,40) and the trimmed rectangle at (12,25)-(18,40), rel is
    // (2,5)-(8,20) inside a whole of 10 x 20. Both must be valid in the first float plane before
    // masks are built from them.
    const Box rel = offset(alt, -fb.top, -fb.left);
    const Box whole = sized(fb.height(), fb.width());
    const TesselVMArray* first = doc->float_planes[0];
    if (!tessel_vmarray_rect_is_valid(first, whole.tl(), whole.br()) ||
        !tessel_vmarray_rect_is_valid(first, rel.tl(), rel.br()))
        return TESSEL_ERROR_INVALID_ARGUMENT;
    TesselVMArray* drop = nullptr;
    // Built before the document changes, so a failed allocation here leaves image, selection and
    // float alone.
    int rc = make_drop_mask(doc->float_mask, whole, cmd->alt_mask, rel, &drop);
    if (rc != TESSEL_OK) return rc;
    tessel_image_document_deselect(doc);
    // The whole float is taken out first; otherwise the dropped part would be blended over itself.
    rc = tessel_image_document_copy_float_below(doc, 0);
    if (rc == TESSEL_OK) {
        // Only the part cut away is composited for good.
        TesselVMArray* kept = doc->float_mask;
        // The drop mask is only lent to the document for one blend. The float's own mask goes back
        // whether or not the blend succeeds, and before drop is freed, so the document never keeps
        // a dangling pointer.
        doc->float_mask = drop;
        rc = tessel_image_document_blend_float(doc);
        doc->float_mask = kept;
    }
    tessel_vmarray_free(drop);
    if (rc == TESSEL_OK) rc = tessel_selection_command_swap_float_state(cmd);
    // Saved after the dropped part was blended in, so the trimmed float's background contains it
    // and moving that float later does not erase it.
    if (rc == TESSEL_OK) rc = tessel_image_document_copy_float_below(doc, 1);
    if (rc == TESSEL_OK) rc = tessel_image_document_blend_float(doc);
    if (rc == TESSEL_OK) rc = tessel_image_document_select_float(doc);
    return rc;
}

// Takes the trimmed float out, exchanges the states, then rebuilds the image under the whole
// float. Its below planes still hold the pixels from before the trim, since the trim saved new
// background only into the trimmed float's planes; so nothing is saved here.
int tessel_selection_command_apply_trim_drop_undo(TesselSelectionMaskCommand* cmd) {
    if (!swap_ready(cmd)) return TESSEL_ERROR_INVALID_ARGUMENT;
    TesselImageDocument* doc = cmd->document;
    tessel_image_document_deselect(doc);
    int rc = tessel_image_document_copy_float_below(doc, 0);
    if (rc == TESSEL_OK) rc = tessel_selection_command_swap_float_state(cmd);
    // The cut-away part is still composited in the image: put back what the
    // whole float had under it before compositing it again, or soft edges
    // would be blended twice.
    if (rc == TESSEL_OK) rc = tessel_image_document_copy_float_below(doc, 0);
    if (rc == TESSEL_OK) rc = tessel_image_document_blend_float(doc);
    if (rc == TESSEL_OK) rc = tessel_image_document_select_float(doc);
    return rc;
}

// Nothing is exchanged when a trim leaves no float area: the planes stay with the document for
// undo. With drop_trimmed the pixels remain in the image and only the selection goes; without it
// the background is put back.
int tessel_selection_command_apply_empty_trim_redo(TesselSelectionMaskCommand* cmd) {
    if (!tessel_selection_command_float_matches(cmd)) return TESSEL_ERROR_INVALID_ARGUMENT;
    tessel_image_document_deselect(cmd->document);
    if (cmd->drop_trimmed) return TESSEL_OK;
    return tessel_image_document_copy_float_below(cmd->document, 0);
}

// Without drop_trimmed the image already shows the background, so blending the float back in is
// enough.
int tessel_selection_command_apply_empty_trim_undo(TesselSelectionMaskCommand* cmd) {
    if (!tessel_selection_command_float_matches(cmd)) return TESSEL_ERROR_INVALID_ARGUMENT;
    TesselImageDocument* doc = cmd->document;
    tessel_image_document_deselect(doc);
    int rc = TESSEL_OK;
    // A float left in the image is taken out before it is composited again,
    // so that its soft edges are not blended twice.
    if (cmd->drop_trimmed) rc = tessel_image_document_copy_float_below(doc, 0);
    if (rc == TESSEL_OK) rc = tessel_image_document_blend_float(doc);
    if (rc == TESSEL_OK) rc = tessel_image_document_select_float(doc);
    return rc;
}

// ---- Perform ----------------------------------------------------------------

int tessel_selection_command_perform_nonfloating_mask(TesselImageDocument* doc,
                                                      const uint8_t* bytes, uint64_t length,
                                                      int32_t mode,
                                                      TesselSelectionMaskCommand** out) {
    if (!out) return TESSEL_ERROR_INVALID_ARGUMENT;
    *out = nullptr;
    // coverage_args_ok rejects a null document first, so float_active can be read after it. An
    // active float is refused because plain undo cannot restore a selection while one exists.
    if (!coverage_args_ok(doc, bytes, length, mode) || doc->float_active != 0)
        return TESSEL_ERROR_INVALID_ARGUMENT;
    return perform_plain(doc, out, [&] {
        return tessel_image_document_update_selection_mask(doc, bytes, length, mode);
    });
}

int tessel_selection_command_perform_view_mismatched_mask(TesselImageDocument* doc,
                                                          const uint8_t* bytes, uint64_t length,
                                                          int32_t mode, int32_t channel,
                                                          int options,
                                                          TesselSelectionMaskCommand** out) {
    if (!out) return TESSEL_ERROR_INVALID_ARGUMENT;
    *out = nullptr;
    // Meant for an active, uncut float that came from another channel than the one given. It is
    // recorded as a plain command, so its undo and redo go through restore_state and need the
    // float to be inactive by then.
    if (!coverage_args_ok(doc, bytes, length, mode) || doc->float_active != 1 ||
        doc->float_cut != 0 || doc->float_source_channel == channel ||
        tessel_image_document_float_plane_count_for_channel(doc, channel) <= 0)
        return TESSEL_ERROR_INVALID_ARGUMENT;
    return perform_plain(doc, out, [&] {
        return tessel_image_document_update_selection_mask_in_channel_with_options(
            doc, bytes, length, mode, channel, options);
    });
}

// Narrows the selection of an uncut float and trims the float to the result. The record belongs to
// the caller, who discards it on failure; done becomes 1 only when the record is ready to hand
// out.
int tessel_selection_command_try_perform_floating_trim_swap(TesselImageDocument* doc,
                                                            const uint8_t* bytes, uint64_t length,
                                                            int32_t mode, int options,
                                                            TesselSelectionMaskCommand* cmd,
                                                            int* done) {
    if (!done) return TESSEL_ERROR_INVALID_ARGUMENT;
    *done = 0;
    if (!bytes || !doc || !cmd || !tessel_image_document_valid_size(doc) ||
        doc->float_active != 1 || doc->float_cut == 1 || !narrows(mode) ||
        !tessel_image_document_has_float(doc))
        return TESSEL_ERROR_INVALID_ARGUMENT;
    TesselVMArray* plane = nullptr;
    int rc = tessel_selection_command_plane_from_bytes(doc, bytes, length, &plane);
    if (rc != TESSEL_OK) return rc;
    TesselRect bounds_rect{0, 0};
    // Turns the plane into the narrowed coverage and gives its inner bounds, in document
    // coordinates.
    rc = tessel_selection_command_combine_for_trim(doc, plane, mode, &bounds_rect);
    if (rc != TESSEL_OK) {
        tessel_vmarray_free(plane);
        return rc;
    }
    const Box b = box_of(bounds_rect);
    // A byte counts as selected from 128 up. If the strongest byte left is 127, the float is
    // treated as gone even though the bounds are not empty.
    const bool anything = !b.empty() && tessel_selection_vmarray_rect_has_byte_at_least(
                                            plane, b.tl(), b.br(), 128);
    // Remembered so that a failure can give the float back to the command that owned it before.
    const void* previous_owner = doc->float_command_owner;

    if (!anything) {
        // Nothing of the float is left.
        cmd->kind = TESSEL_SELECTION_COMMAND_FLOAT_EMPTIED;
        cmd->document = doc;
        cmd->drop_trimmed = options ? 1 : 0;
        cmd->float_identity = doc->float_planes[0];
        doc->float_command_owner = cmd;
        // With options set, the float's pixels stay in the image for good; with 0 they are
        // replaced by the saved background.
        if (!options) {
            rc = tessel_image_document_copy_float_below(doc, 0);
            if (rc != TESSEL_OK) {
                doc->float_command_owner = const_cast<void*>(previous_owner);
                tessel_vmarray_free(plane);
                return rc;
            }
        }
        // Deselecting waits until the copy has succeeded, so a failed copy does not cost the user
        // the selection.
        tessel_image_document_deselect(doc);
        tessel_vmarray_free(plane);
        *done = 1;
        return TESSEL_OK;
    }

    // The result has to lie inside the float, and each float plane must fill the float rectangle
    // exactly, because the planes below are cut out with float-relative coordinates.
    const Box fb = float_box(doc);
    const Box rel = offset(b, -fb.top, -fb.left);
    const int32_t n = tessel_image_document_float_plane_count(doc);
    if (n < 1 || n > 3 || !tessel_vmarray_rect_is_valid(doc->float_planes[0], rel.tl(), rel.br())) {
        tessel_vmarray_free(plane);
        return TESSEL_ERROR_INVALID_ARGUMENT;
    }
    for (int32_t i = 0; i < n; ++i)
        if (!matches(doc->float_planes[i], fb)) {
            tessel_vmarray_free(plane);
            return TESSEL_ERROR_INVALID_ARGUMENT;
        }
    TesselVMArray* new_mask = nullptr;
    TesselVMArray* planes[3] = {};
    TesselVMArray* below[3] = {};
    TesselImageDocument* snapshot = nullptr;
    // A result that is 255 throughout needs no mask; null then means the trimmed float fills its
    // rectangle, and make_drop_mask reads it the same way.
    if (!tessel_selection_vmarray_rect_is_solid_value(plane, b.tl(), b.br(), 255))
        rc = tessel_selection_vmarray_copy_u8_rect_new(plane, b.tl(), b.br(), 1, &new_mask);
    for (int32_t i = 0; i < n && rc == TESSEL_OK; ++i) {
        const int32_t interleave = doc->float_planes[i]->interleave;
        rc = tessel_vmarray_copy_u8_rect_new(doc->float_planes[i], rel.tl(), rel.br(), interleave,
                                             &planes[i]);
        // The below plane only gets its size here. Its pixels are saved by copy_float_below with 1
        // once the trimmed float is in the document.
        if (rc == TESSEL_OK) rc = tessel_vmarray_create(b.height(), b.width(), interleave, &below[i]);
    }
    // The last allocation before the document changes. Up to here a failure only has to free the
    // local buffers; the snapshot covers the steps that follow.
    if (rc == TESSEL_OK) rc = tessel_image_document_clone(doc, &snapshot);
    tessel_vmarray_free(plane);
    if (rc != TESSEL_OK) {
        tessel_vmarray_free(new_mask);
        for (int i = 0; i < 3; ++i) {
            tessel_vmarray_free(planes[i]);
            tessel_vmarray_free(below[i]);
        }
        return rc;
    }

    // From here the record owns the new mask and planes, so they are freed with it and no longer
    // in this function.
    cmd->kind = TESSEL_SELECTION_COMMAND_FLOAT_TRIMMED;
    cmd->document = doc;
    cmd->alt_swap_mask = 1;
    cmd->alt_mask = new_mask;
    cmd->plane_count = n;
    cmd->alt_cut = 0;
    cmd->drop_trimmed = options ? 1 : 0;
    cmd->alt_top_left = b.tl();
    cmd->alt_bottom_right = b.br();
    // This plane moves into the record during the exchange, so undo and redo of a trim rely on
    // swap_ready and not on this identity.
    cmd->float_identity = doc->float_planes[0];
    for (int i = 0; i < 3; ++i) {
        cmd->alt_planes[i] = planes[i];
        cmd->alt_below_planes[i] = below[i];
    }
    // Both trim routines begin with swap_ready, which demands this owner, the kind and the filled
    // planes, so the record must be complete before they are called.
    doc->float_command_owner = cmd;
    if (options) {
        rc = tessel_selection_command_apply_trim_drop_redo(cmd);
    } else {
        // The toggle does not deselect by itself, while the drop variant does; hence the call in
        // this branch alone.
        tessel_image_document_deselect(doc);
        rc = tessel_selection_command_toggle_trim_float(cmd);
    }
    if (rc != TESSEL_OK) {
        // The record keeps whichever float state it holds now and frees it
        // with itself.
        int restored = restore_trimmed_document(doc, snapshot);
        if (restored == TESSEL_OK) doc->float_command_owner = const_cast<void*>(previous_owner);
        tessel_image_document_free(snapshot);
        return rc;
    }
    tessel_image_document_free(snapshot);
    *done = 1;
    return TESSEL_OK;
}

// An uncut float is trimmed by subtract or intersect and kept by replace or add. A float with
// float_cut 1 is committed in every mode.
int tessel_selection_command_perform_floating_mask(TesselImageDocument* doc, const uint8_t* bytes,
                                                   uint64_t length, int32_t mode, int options,
                                                   TesselSelectionMaskCommand** out) {
    if (!out) return TESSEL_ERROR_INVALID_ARGUMENT;
    *out = nullptr;
    if (!coverage_args_ok(doc, bytes, length, mode) || doc->float_active != 1 ||
        !tessel_image_document_has_float(doc))
        return TESSEL_ERROR_INVALID_ARGUMENT;
    TesselSelectionMaskCommand* cmd = new_record(doc);
    if (!cmd) return TESSEL_ERROR_ALLOCATION_FAILED;
    void* const previous_owner = doc->float_command_owner;

    if (narrows(mode) && doc->float_cut == 0) {
        int done = 0;
        int rc = tessel_selection_command_try_perform_floating_trim_swap(doc, bytes, length, mode,
                                                                         options, cmd, &done);
        if (rc != TESSEL_OK || !done) {
            // The trim can leave this record registered if its own restore fails. The owner is
            // reset before the record is freed, so the document does not refer to it afterwards.
            if (doc->float_command_owner == cmd) doc->float_command_owner = previous_owner;
            discard_record(cmd);
            // A trim that reports success without being done yields no usable record, so it is
            // turned into an error.
            return rc != TESSEL_OK ? rc : TESSEL_ERROR_INVALID_ARGUMENT;
        }
        *out = cmd;
        return TESSEL_OK;
    }

    // For example, add with float_cut 0 gives a kept float, and add with float_cut 1 a committed
    // one.
    cmd->kind = (narrows(mode) || doc->float_cut == 1) ? TESSEL_SELECTION_COMMAND_FLOAT_COMMITTED
                                                       : TESSEL_SELECTION_COMMAND_FLOAT_KEPT;
    // No selection is captured beforehand: undo selects the float again, and this identity lets it
    // check that the float is still the same.
    cmd->float_identity = doc->float_planes[0];
    doc->float_command_owner = cmd;
    int rc = cmd->kind == TESSEL_SELECTION_COMMAND_FLOAT_COMMITTED
                 ? tessel_image_document_update_selection_mask_with_options(doc, bytes, length,
                                                                            mode, options)
                 : tessel_image_document_update_selection_mask_with_options_preserving_float(
                       doc, bytes, length, mode, options);
    if (rc == TESSEL_OK) {
        rc = capture_after(cmd);
        // The selection has changed but the command cannot be handed out:
        // give the float its own selection back, as undo would.
        if (rc != TESSEL_OK) tessel_image_document_select_float(doc);
    }
    if (rc != TESSEL_OK) {
        // A failed update changed nothing; the float stays with whoever
        // owned it before.
        if (doc->float_command_owner == cmd) doc->float_command_owner = previous_owner;
        discard_record(cmd);
        return rc;
    }
    *out = cmd;
    return TESSEL_OK;
}

// Chooses the route for a command aimed at one channel. Without an active float the channel
// matters only for the validity check; an uncut float of another channel takes the mismatched
// route; a cut float goes to the floating route whatever the channel.
int tessel_image_document_perform_selection_mask_command_in_channel_with_options(
    TesselImageDocument* doc, const uint8_t* bytes, uint64_t length, int32_t mode, int32_t channel,
    int options, TesselSelectionMaskCommand** out) {
    if (!out) return TESSEL_ERROR_INVALID_ARGUMENT;
    *out = nullptr;
    if (!doc || tessel_image_document_float_plane_count_for_channel(doc, channel) <= 0)
        return TESSEL_ERROR_INVALID_ARGUMENT;
    if (doc->float_active != 1)
        return tessel_selection_command_perform_nonfloating_mask(doc, bytes, length, mode, out);
    if (doc->float_cut == 0 && !tessel_image_document_float_command_matches_channel(doc, channel))
        return tessel_selection_command_perform_view_mismatched_mask(doc, bytes, length, mode,
                                                                     channel, options, out);
    return tessel_selection_command_perform_floating_mask(doc, bytes, length, mode, options, out);
}

// Has no channel to compare, so an active float is always treated as the target and the mismatched
// route is not reached from here.
int tessel_image_document_perform_selection_mask_command_with_options(
    TesselImageDocument* doc, const uint8_t* bytes, uint64_t length, int32_t mode, int options,
    TesselSelectionMaskCommand** out) {
    if (!out) return TESSEL_ERROR_INVALID_ARGUMENT;
    *out = nullptr;
    if (!doc) return TESSEL_ERROR_INVALID_ARGUMENT;
    if (doc->float_active == 1)
        return tessel_selection_command_perform_floating_mask(doc, bytes, length, mode, options, out);
    return tessel_selection_command_perform_nonfloating_mask(doc, bytes, length, mode, out);
}

// Options 0 means that pixels cut from a float by a trim are not left in the image.
int tessel_image_document_perform_selection_mask_command(TesselImageDocument* doc,
                                                         const uint8_t* bytes, uint64_t length,
                                                         int32_t mode,
                                                         TesselSelectionMaskCommand** out) {
    return tessel_image_document_perform_selection_mask_command_with_options(doc, bytes, length,
                                                                             mode, 0, out);
}

// ---- Undo, redo, free -------------------------------------------------------------

int tessel_selection_mask_command_undo(TesselSelectionMaskCommand* cmd) {
    // Repeated undo without a redo between is not tracked here. A trim without dropped pixels
    // would simply toggle back to the trimmed state, so the caller has to keep undo and redo in
    // turn.
    if (!cmd || !cmd->document) return TESSEL_ERROR_INVALID_ARGUMENT;
    TesselImageDocument* doc = cmd->document;
    switch (cmd->kind) {
    case TESSEL_SELECTION_COMMAND_PLAIN:
        return tessel_selection_command_restore_state(doc, cmd->before_top_left,
                                                      cmd->before_bottom_right, cmd->before_mask);
    case TESSEL_SELECTION_COMMAND_FLOAT_KEPT:
    case TESSEL_SELECTION_COMMAND_FLOAT_COMMITTED:
        if (!tessel_selection_command_float_matches(cmd)) return TESSEL_ERROR_INVALID_ARGUMENT;
        // The selection before the command was the float's own, so it is derived from the float
        // again instead of being stored.
        return tessel_image_document_select_float(doc);
    case TESSEL_SELECTION_COMMAND_FLOAT_EMPTIED:
        return tessel_selection_command_apply_empty_trim_undo(cmd);
    case TESSEL_SELECTION_COMMAND_FLOAT_TRIMMED:
        return cmd->drop_trimmed ? tessel_selection_command_apply_trim_drop_undo(cmd)
                                 : tessel_selection_command_toggle_trim_float(cmd);
    default:
        return TESSEL_ERROR_INVALID_ARGUMENT;
    }
}

// Replays stored results; the coverage bytes and the mode are not kept in the record, so nothing
// is combined a second time.
int tessel_selection_mask_command_redo(TesselSelectionMaskCommand* cmd) {
    if (!cmd || !cmd->document) return TESSEL_ERROR_INVALID_ARGUMENT;
    TesselImageDocument* doc = cmd->document;
    switch (cmd->kind) {
    case TESSEL_SELECTION_COMMAND_PLAIN:
        return tessel_selection_command_restore_state(doc, cmd->after_top_left,
                                                      cmd->after_bottom_right, cmd->after_mask);
    case TESSEL_SELECTION_COMMAND_FLOAT_KEPT:
    case TESSEL_SELECTION_COMMAND_FLOAT_COMMITTED:
        if (!tessel_selection_command_float_matches(cmd)) return TESSEL_ERROR_INVALID_ARGUMENT;
        // The float data must survive this step, because a later undo selects the float from it.
        return tessel_selection_command_restore_state_preserving_float(
            doc, cmd->after_top_left, cmd->after_bottom_right, cmd->after_mask);
    case TESSEL_SELECTION_COMMAND_FLOAT_EMPTIED:
        return tessel_selection_command_apply_empty_trim_redo(cmd);
    case TESSEL_SELECTION_COMMAND_FLOAT_TRIMMED:
        return cmd->drop_trimmed ? tessel_selection_command_apply_trim_drop_redo(cmd)
                                 : tessel_selection_command_toggle_trim_float(cmd);
    default:
        return TESSEL_ERROR_INVALID_ARGUMENT;
    }
}

void tessel_selection_mask_command_free(TesselSelectionMaskCommand* cmd) {
    if (!cmd) return;
    // A range test, so the float kinds must stay contiguous in their enum, from kept to trimmed.
    // Plain records never register as owner and skip this step; the others must give up the float
    // before their memory goes.
    if (cmd->kind >= TESSEL_SELECTION_COMMAND_FLOAT_KEPT &&
        cmd->kind <= TESSEL_SELECTION_COMMAND_FLOAT_TRIMMED)
        tessel_image_document_release_float_command_owner(cmd->document, cmd);
    discard_record(cmd);
}

// ---- Commands built on the mask command -------------------------------------------

int tessel_image_document_perform_select_inverse_command_in_channel(
    TesselImageDocument* doc, int32_t channel, TesselSelectionMaskCommand** out) {
    if (!out) return TESSEL_ERROR_INVALID_ARGUMENT;
    *out = nullptr;
    // The area limit is 2147483647 bytes: 46340 x 46340 fits with 2147395600, while 46341 x 46341
    // gives 2147488281 and is refused.
    if (!doc || !tessel_image_document_valid_size(doc) || document_area(doc) > kMaxCoverageBytes ||
        tessel_image_document_float_plane_count_for_channel(doc, channel) <= 0)
        return TESSEL_ERROR_INVALID_ARGUMENT;
    TesselVMArray* plane = nullptr;
    int rc = tessel_vmarray_create(doc->rows, doc->cols, 1, &plane);
    if (rc != TESSEL_OK) return rc;
    uint8_t* previous = nullptr;
    uint8_t* inverse = nullptr;
    uint64_t size = 0;
    const Box all = sized(doc->rows, doc->cols);
    rc = tessel_image_document_copy_alpha_channel(doc, plane);
    // The coverage is copied before the inversion, and only for a float that matches this channel,
    // since only such a float can be trimmed away below.
    if (rc == TESSEL_OK && tessel_image_document_float_command_matches_channel(doc, channel))
        rc = tessel_selection_edges_copy_document_mask_bytes(doc, plane, &previous, &size);
    if (rc == TESSEL_OK) rc = tessel_selection_vmarray_invert_rect(plane, all.tl(), all.br());
    if (rc == TESSEL_OK) rc = tessel_selection_edges_copy_document_mask_bytes(doc, plane, &inverse, &size);
    if (rc == TESSEL_OK) {
        const uint8_t* chosen = inverse;
        int32_t mode = TESSEL_SELECTION_REPLACE;
        // Inverting a float's selection that covers everything leaves
        // nothing: trim the float away instead of failing.
        if (previous && !tessel_selection_vmarray_rect_has_byte_at_least(plane, all.tl(), all.br(), 128)) {
            // A fully selected 255 inverts to 0, and a soft 128 inverts to 127, which also counts
            // as unselected. Subtracting the old coverage from itself then takes the empty-trim
            // path, whose undo brings the float back.
            chosen = previous;
            mode = TESSEL_SELECTION_SUBTRACT;
        }
        rc = tessel_image_document_perform_selection_mask_command_in_channel_with_options(
            doc, chosen, document_area(doc), mode, channel, 0, out);
    }
    // Reached from each step above, so either buffer may still be null if an earlier step failed.
    tessel_free_bytes(previous);
    tessel_free_bytes(inverse);
    tessel_vmarray_free(plane);
    return rc;
}

int tessel_image_document_perform_select_inverse_command(TesselImageDocument* doc,
                                                         TesselSelectionMaskCommand** out) {
    if (!out) return TESSEL_ERROR_INVALID_ARGUMENT;
    *out = nullptr;
    if (!doc) return TESSEL_ERROR_INVALID_ARGUMENT;
    // A float is inverted in the channel it came from; without float data channel 0 is used.
    const int32_t channel =
        tessel_image_document_has_float_data(doc) ? doc->float_source_channel : 0;
    return tessel_image_document_perform_select_inverse_command_in_channel(doc, channel, out);
}

// Makes the given coverage plane the new selection. The previous coverage is optional and is read
// only when the plane has no byte of 128 or more; without it an empty plane goes through as an
// ordinary replace.
int tessel_selection_edges_perform_alpha_mask_command_in_channel(
    TesselImageDocument* doc, const TesselVMArray* plane, const uint8_t* previous,
    uint64_t previous_length, int32_t channel, TesselSelectionMaskCommand** out) {
    if (!out) return TESSEL_ERROR_INVALID_ARGUMENT;
    *out = nullptr;
    if (!doc || !plane || !tessel_image_document_valid_size(doc) ||
        document_area(doc) > kMaxCoverageBytes)
        return TESSEL_ERROR_INVALID_ARGUMENT;
    uint8_t* bytes = nullptr;
    uint64_t size = 0;
    int rc = tessel_selection_edges_copy_document_mask_bytes(doc, plane, &bytes, &size);
    if (rc != TESSEL_OK) return rc;
    const Box all = sized(doc->rows, doc->cols);
    if (previous && !tessel_selection_vmarray_rect_has_byte_at_least(plane, all.tl(), all.br(), 128)) {
        // Nothing selected any more: take the previous coverage away, which
        // also trims a float to nothing.
        rc = previous_length == document_area(doc)
                 ? tessel_image_document_perform_selection_mask_command_in_channel_with_options(
                       doc, previous, previous_length, TESSEL_SELECTION_SUBTRACT, channel, 0, out)
                 : TESSEL_ERROR_INVALID_ARGUMENT;
    } else {
        rc = tessel_image_document_perform_selection_mask_command_in_channel_with_options(
            doc, bytes, size, TESSEL_SELECTION_REPLACE, channel, 0, out);
    }
    tessel_free_bytes(bytes);
    return rc;
}

// Takes the channel from the document's float_source_channel; the remaining checks, including the
// one for a null plane, happen in the channel variant.
int tessel_selection_edges_perform_alpha_mask_command(TesselImageDocument* doc,
                                                      const TesselVMArray* plane,
                                                      const uint8_t* previous,
                                                      uint64_t previous_length,
                                                      TesselSelectionMaskCommand** out) {
    if (!out) return TESSEL_ERROR_INVALID_ARGUMENT;
    *out = nullptr;
    if (!doc) return TESSEL_ERROR_INVALID_ARGUMENT;
    return tessel_selection_edges_perform_alpha_mask_command_in_channel(
        doc, plane, previous, previous_length, doc->float_source_channel, out);
}
