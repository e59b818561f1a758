#pragma once
// A document as a list of channel planes: adding and deleting channels,
// directly or as undoable commands.
#include <cstdint>

#include "raster/document/image_document.h"

// kind 0: a channel was added; 1: a channel was deleted.
struct TesselChannelCommand {
  std::int32_t kind;
  TesselImageDocument* document;  // not owned
  TesselVMArray* plane;           // owned while the channel is outside the document
  std::int32_t index;
  std::int32_t old_mode;
  std::int32_t new_mode;
};

// Appends a channel filled with the value; a monochrome document becomes
// multichannel. out_index (optional) gets -1 first, then the new index.
TesselError tessel_image_document_new_channel(TesselImageDocument* document, std::int32_t value,
                                              std::int32_t* out_index);
TesselError tessel_image_document_delete_channel(TesselImageDocument* document, std::int32_t channel);
TesselError tessel_image_document_perform_new_channel_command(TesselImageDocument* document, std::int32_t value,
                                                              std::int32_t* out_index,
                                                              TesselChannelCommand** out_command);
TesselError tessel_image_document_perform_delete_channel_command(TesselImageDocument* document,
                                                                 std::int32_t channel,
                                                                 TesselChannelCommand** out_command);
TesselError tessel_channel_command_undo(TesselChannelCommand* command);
TesselError tessel_channel_command_redo(TesselChannelCommand* command);
void tessel_channel_command_free(TesselChannelCommand* command);

// ---------------------------------------------------------------------------
// Channel pixels as packed bytes (rows one after another, row_bytes each)
// ---------------------------------------------------------------------------

TesselError tessel_image_document_set_channel_data(TesselImageDocument* document, std::int32_t channel,
                                                   const std::uint8_t* bytes, std::uint64_t size);
TesselError tessel_image_document_copy_channel_data(const TesselImageDocument* document, std::int32_t channel,
                                                    std::uint8_t* buffer, std::uint64_t size);

// ---------------------------------------------------------------------------
// Revert snapshot: the channel planes as they were when the file was last
// opened or saved, with the geometry they had.
// ---------------------------------------------------------------------------

struct TesselRevertPreflight {
  std::int32_t verdict;  // 0 reload, 1 snapshot, 2 nothing to revert, 3 no file, 4 mode, 5 size, 6 channel
  std::uint8_t has_file;
  std::uint8_t changed;
  std::uint8_t can_revert;
  std::uint8_t needs_reload;
  std::uint8_t use_snapshot;
  std::uint8_t reserved[3];
};

TesselError tessel_image_document_set_magic_channel_data(TesselImageDocument* document, std::int32_t channel,
                                                         const std::uint8_t* bytes, std::uint64_t size);
TesselError tessel_image_document_copy_magic_channel_data(const TesselImageDocument* document, std::int32_t channel,
                                                          std::uint8_t* buffer, std::uint64_t size);
// Moves every channel plane of source into the document's snapshot; the
// source keeps null planes and is freed by the caller.
TesselError tessel_image_document_capture_magic_data_from_document(TesselImageDocument* document,
                                                                   TesselImageDocument* source);
int tessel_image_document_has_magic_data(const TesselImageDocument* document);
int tessel_image_document_magic_data_matches_current(const TesselImageDocument* document);
// tessel_image_document_clear_magic_data lives with the save states
// (raster/formats/save_state.h).
int tessel_image_document_can_revert(const TesselImageDocument* document);
TesselError tessel_image_document_preflight_magic_data(const TesselImageDocument* document, std::int32_t channel,
                                                       int require_changes, TesselRevertPreflight* out);
std::int32_t tessel_image_document_magic_data_preflight_historical_error(std::int32_t verdict);
std::int32_t tessel_image_document_magic_data_reload_historical_error(const TesselImageDocument* document,
                                                                      const TesselImageDocument* reloaded);

// ---------------------------------------------------------------------------
// Split and merge
// ---------------------------------------------------------------------------

TesselError tessel_image_document_split_channel_document(const TesselImageDocument* document, std::int32_t channel,
                                                         TesselImageDocument** out);
TesselError tessel_image_document_merge_channel_documents(const TesselImageDocument* const* documents,
                                                          std::int32_t count, std::int32_t mode,
                                                          TesselImageDocument** out);

// ---------------------------------------------------------------------------
// Ruler origin (does not make the document dirty)
// ---------------------------------------------------------------------------

struct TesselRulerCommand {
  TesselImageDocument* document;  // not owned
  TesselPoint old_origin;
  TesselPoint new_origin;
};

TesselError tessel_image_document_perform_ruler_origin_command(TesselImageDocument* document, TesselPoint origin,
                                                               TesselRulerCommand** out_command);
TesselError tessel_ruler_command_undo(TesselRulerCommand* command);
TesselError tessel_ruler_command_redo(TesselRulerCommand* command);
void tessel_ruler_command_free(TesselRulerCommand* command);
