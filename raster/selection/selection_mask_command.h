// Undoable selection mask commands: a coverage and a selection mode applied
// to the selection, with what undo and redo need. With an active floating
// selection the command owns the float; subtract and intersect trim it and
// the record keeps the other float state, exchanged on undo and redo.
#pragma once

#include "raster/document/image_document.h"

#include <cstdint>

// The values are separate states and not bit flags: 3 is a state of its own, not 1 and 2 together,
// so kind has to be compared for equality. PLAIN is 0, so a zero-filled record reads as a plain
// command.
enum : uint32_t {
    TESSEL_SELECTION_COMMAND_PLAIN = 0,
    TESSEL_SELECTION_COMMAND_FLOAT_KEPT = 1,
    TESSEL_SELECTION_COMMAND_FLOAT_COMMITTED = 2,
    TESSEL_SELECTION_COMMAND_FLOAT_EMPTIED = 3,
    TESSEL_SELECTION_COMMAND_FLOAT_TRIMMED = 4,
};

// The before_ and after_ groups each hold one end of the step as two corners and a mask, so undo
// and redo need no recomputing of the selection. The alt_ group is different: it is exchanged with
// the document's float state, so what it holds depends on the direction last run, and two
// exchanges in a row put back the state they started from.
struct TesselSelectionMaskCommand {
    uint32_t kind;
    TesselImageDocument* document;
    TesselPoint before_top_left;
    TesselPoint before_bottom_right;
    TesselVMArray* before_mask;
    TesselPoint after_top_left;
    TesselPoint after_bottom_right;
    TesselVMArray* after_mask;
    // The pointer is to const, so the array cannot be changed through this field, unlike the masks
    // and planes held beside it.
    const TesselVMArray* float_identity;
    // Both plane arrays below have three slots, so a loop over them that is bounded by this count
    // needs it to be at most 3.
    int32_t plane_count;
    uint8_t alt_cut;
    uint8_t drop_trimmed;
    uint8_t alt_swap_mask;
    // The corners, mask and planes from here on describe one float state and have to change
    // together. Exchanging only some of them would pair planes with the corners of another state.
    TesselPoint alt_top_left;
    TesselPoint alt_bottom_right;
    TesselVMArray* alt_mask;
    TesselVMArray* alt_planes[3];
    TesselVMArray* alt_below_planes[3];
};

// Perform (the out pointer is nulled first and is set only on success).
int tessel_image_document_perform_selection_mask_command_in_channel_with_options(
    TesselImageDocument* doc, const uint8_t* bytes, uint64_t length, int32_t mode, int32_t channel,
    int options, TesselSelectionMaskCommand** out);
// Takes no channel, so a caller that has to name one needs the _in_channel form above. The
// coverage is const here as there, and its size is given apart in length.
int tessel_image_document_perform_selection_mask_command_with_options(
    TesselImageDocument* doc, const uint8_t* bytes, uint64_t length, int32_t mode, int options,
    TesselSelectionMaskCommand** out);
int tessel_image_document_perform_selection_mask_command(TesselImageDocument* doc,
                                                         const uint8_t* bytes, uint64_t length,
                                                         int32_t mode,
                                                         TesselSelectionMaskCommand** out);
// The three perform variants differ in what they can be told: this one takes neither options nor a
// channel, the view-mismatched one takes both, and the floating one takes options only.
int tessel_selection_command_perform_nonfloating_mask(TesselImageDocument* doc,
                                                      const uint8_t* bytes, uint64_t length,
                                                      int32_t mode,
                                                      TesselSelectionMaskCommand** out);
int tessel_selection_command_perform_view_mismatched_mask(TesselImageDocument* doc,
                                                          const uint8_t* bytes, uint64_t length,
                                                          int32_t mode, int32_t channel,
                                                          int options,
                                                          TesselSelectionMaskCommand** out);
int tessel_selection_command_perform_floating_mask(TesselImageDocument* doc, const uint8_t* bytes,
                                                   uint64_t length, int32_t mode, int options,
                                                   TesselSelectionMaskCommand** out);
// Here cmd is the record itself and not the address of a pointer, so no new record can be handed
// back through it. There are two results, the return value and *done, and a caller has to look at
// both.
int tessel_selection_command_try_perform_floating_trim_swap(TesselImageDocument* doc,
                                                            const uint8_t* bytes, uint64_t length,
                                                            int32_t mode, int options,
                                                            TesselSelectionMaskCommand* cmd,
                                                            int* done);
// Only the record is passed to undo and redo, so the document they act on has to come from its
// document field and must still exist at the time of the call.
int tessel_selection_mask_command_undo(TesselSelectionMaskCommand* cmd);
int tessel_selection_mask_command_redo(TesselSelectionMaskCommand* cmd);
// The pointer is passed by value, so the caller's own copy keeps the old address after this call
// and must not be used again.
void tessel_selection_mask_command_free(TesselSelectionMaskCommand* cmd);

// Takes no coverage and no mode, so apart from the channel the outcome can depend only on the
// document.
int tessel_image_document_perform_select_inverse_command_in_channel(
    TesselImageDocument* doc, int32_t channel, TesselSelectionMaskCommand** out);
int tessel_image_document_perform_select_inverse_command(TesselImageDocument* doc,
                                                         TesselSelectionMaskCommand** out);
int tessel_selection_edges_perform_alpha_mask_command_in_channel(
    TesselImageDocument* doc, const TesselVMArray* plane, const uint8_t* previous,
    uint64_t previous_length, int32_t channel, TesselSelectionMaskCommand** out);
int tessel_selection_edges_perform_alpha_mask_command(TesselImageDocument* doc,
                                                      const TesselVMArray* plane,
                                                      const uint8_t* previous,
                                                      uint64_t previous_length,
                                                      TesselSelectionMaskCommand** out);

// Supporting functions.
int tessel_selection_command_capture_state(const TesselImageDocument* doc, TesselPoint points[2],
                                           TesselVMArray** mask);
// The corners and the mask are the same three values that the before_ and after_ groups hold, so
// one function can put back either end of a step.
int tessel_selection_command_restore_state(TesselImageDocument* doc, TesselPoint top_left,
                                           TesselPoint bottom_right, const TesselVMArray* mask);
int tessel_selection_command_restore_state_preserving_float(TesselImageDocument* doc,
                                                            TesselPoint top_left,
                                                            TesselPoint bottom_right,
                                                            const TesselVMArray* mask);
int tessel_selection_command_float_matches(const TesselSelectionMaskCommand* cmd);
int tessel_selection_command_float_array_matches_rect(const TesselVMArray* plane,
                                                      TesselPoint top_left,
                                                      TesselPoint bottom_right);
int tessel_selection_command_saved_mask_matches_rect(const TesselVMArray* plane,
                                                     TesselPoint top_left,
                                                     TesselPoint bottom_right);
void tessel_selection_command_release_float_buffers(TesselSelectionMaskCommand* cmd);
int tessel_selection_command_restore_document_snapshot(TesselImageDocument* doc,
                                                       const TesselImageDocument* snapshot);
// Both shifts are plain int32_t values with dv before dh, so arguments given in the wrong order
// still compile.
TesselRect tessel_selection_command_rect_offset(TesselPoint top_left, TesselPoint bottom_right,
                                                int32_t dv, int32_t dh);

// The float-state exchange and the moves built on it.
int tessel_selection_command_swap_float_state(TesselSelectionMaskCommand* cmd);
// An exchange is its own inverse, so one toggle can serve undo and redo alike. The drop and
// empty-trim moves below come in pairs instead, and the one called has to match the direction.
int tessel_selection_command_toggle_trim_float(TesselSelectionMaskCommand* cmd);
int tessel_selection_command_apply_trim_drop_redo(TesselSelectionMaskCommand* cmd);
int tessel_selection_command_apply_trim_drop_undo(TesselSelectionMaskCommand* cmd);
int tessel_selection_command_apply_empty_trim_redo(TesselSelectionMaskCommand* cmd);
int tessel_selection_command_apply_empty_trim_undo(TesselSelectionMaskCommand* cmd);
