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
