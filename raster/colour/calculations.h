#pragma once
// Channel calculations: two sources joined by an operator, three sources
// mixed through a mask (composite), a channel copied (optionally inverted) or
// filled with a constant; as row kernels, into a channel of a document, into
// a new document, or as an undoable command.
//
// Selectors: 0..channels-1 a channel; -1 the RGB composite (channels 0..2);
// -2 the selection as a plane (a mask source, a duplicate's source or
// destination); channels (one past the last) as a destination adds a channel.
// The destination is the composite exactly when a source is.
#include <cstdint>

#include "raster/document/image_document.h"

inline constexpr std::int32_t TESSEL_CALC_BLEND = 0;
inline constexpr std::int32_t TESSEL_CALC_ADD = 1;
inline constexpr std::int32_t TESSEL_CALC_SUBTRACT = 2;
inline constexpr std::int32_t TESSEL_CALC_MULTIPLY = 3;
inline constexpr std::int32_t TESSEL_CALC_LIGHTER = 4;
inline constexpr std::int32_t TESSEL_CALC_DARKER = 5;
inline constexpr std::int32_t TESSEL_CALC_DIFFERENCE = 6;
inline constexpr std::int32_t TESSEL_CALC_SCREEN = 7;

struct TesselCalculateSpec {
  std::int32_t operation;
  std::int32_t blend_percent;  // blend: 1..99, the first source's weight
  std::int32_t scale;          // add, subtract: 1000..2000
  std::int32_t offset;         // add, subtract: -255..255
};

struct TesselCalculateCommand {
  TesselImageDocument* document;  // not owned
  std::int32_t channel;           // -1 or an existing channel
  std::int32_t count;             // 3 for the composite, else 1
  TesselVMArray* planes[3];       // owned: the planes not in the document
};

// ---------------------------------------------------------------------------
// Byte kernels (in place on the destination; nothing for null pointers or a
// length below 1)
// ---------------------------------------------------------------------------

TesselError tessel_calculate_make_blend_maps_u8(std::uint8_t* first_map, std::uint8_t* second_map,
                                                std::uint32_t percent);
void tessel_calculate_blend_bytes_u8(const std::uint8_t* source, std::uint8_t* destination, std::int32_t length,
                                     const std::uint8_t* destination_map, const std::uint8_t* source_map);
// Nothing at all when scale is outside 1000..2000 or offset outside -255..255.
void tessel_calculate_add_bytes_u8(const std::uint8_t* source, std::uint8_t* destination, std::int32_t length,
                                   std::int32_t scale, std::int32_t offset);
void tessel_calculate_subtract_bytes_u8(const std::uint8_t* source, std::uint8_t* destination, std::int32_t length,
                                        std::int32_t scale, std::int32_t offset);
void tessel_calculate_multiply_bytes_u8(const std::uint8_t* source, std::uint8_t* destination, std::int32_t length);
void tessel_calculate_screen_bytes_u8(const std::uint8_t* source, std::uint8_t* destination, std::int32_t length);
// |destination - source|.
void tessel_calculate_difference_bytes_u8(const std::uint8_t* source, std::uint8_t* destination,
                                          std::int32_t length);
void tessel_calculate_lighter_bytes_u8(const std::uint8_t* source, std::uint8_t* destination, std::int32_t length);
void tessel_calculate_darker_bytes_u8(const std::uint8_t* source, std::uint8_t* destination, std::int32_t length);
// mask[i] becomes first where the mask is 255 and second where it is 0.
void tessel_calculate_composite_bytes_u8(const std::uint8_t* first, const std::uint8_t* second, std::uint8_t* mask,
                                         std::int32_t length);

// ---------------------------------------------------------------------------
// Document operations
// ---------------------------------------------------------------------------

TesselError tessel_image_document_calculate_binary_channel(TesselImageDocument* destination,
                                                           std::int32_t destination_channel,
                                                           const TesselImageDocument* first, std::int32_t first_channel,
                                                           const TesselImageDocument* second,
                                                           std::int32_t second_channel, TesselCalculateSpec spec);
TesselError tessel_image_document_perform_calculate_binary_command(
    TesselImageDocument* destination, std::int32_t destination_channel, const TesselImageDocument* first,
    std::int32_t first_channel, const TesselImageDocument* second, std::int32_t second_channel,
    TesselCalculateSpec spec, TesselCalculateCommand** out_command);
TesselError tessel_image_document_calculate_binary_document(const TesselImageDocument* template_document,
                                                            const TesselImageDocument* first,
                                                            std::int32_t first_channel,
                                                            const TesselImageDocument* second,
                                                            std::int32_t second_channel, TesselCalculateSpec spec,
                                                            TesselImageDocument** out);
TesselError tessel_image_document_calculate_composite_channel(
    TesselImageDocument* destination, std::int32_t destination_channel, const TesselImageDocument* first,
    std::int32_t first_channel, const TesselImageDocument* mask, std::int32_t mask_channel,
    const TesselImageDocument* second, std::int32_t second_channel);
TesselError tessel_image_document_perform_calculate_composite_command(
    TesselImageDocument* destination, std::int32_t destination_channel, const TesselImageDocument* first,
    std::int32_t first_channel, const TesselImageDocument* mask, std::int32_t mask_channel,
    const TesselImageDocument* second, std::int32_t second_channel, TesselCalculateCommand** out_command);
TesselError tessel_image_document_calculate_composite_document(
    const TesselImageDocument* template_document, const TesselImageDocument* first, std::int32_t first_channel,
    const TesselImageDocument* mask, std::int32_t mask_channel, const TesselImageDocument* second,
    std::int32_t second_channel, TesselImageDocument** out);
TesselError tessel_image_document_calculate_duplicate_channel(TesselImageDocument* destination,
                                                              std::int32_t destination_channel,
                                                              const TesselImageDocument* source,
                                                              std::int32_t source_channel, int invert);
TesselError tessel_image_document_perform_calculate_duplicate_command(TesselImageDocument* destination,
                                                                      std::int32_t destination_channel,
                                                                      const TesselImageDocument* source,
                                                                      std::int32_t source_channel, int invert,
                                                                      TesselCalculateCommand** out_command);
TesselError tessel_image_document_calculate_duplicate_document(const TesselImageDocument* template_document,
                                                               const TesselImageDocument* source,
                                                               std::int32_t source_channel, int invert,
                                                               TesselImageDocument** out);
TesselError tessel_image_document_calculate_constant_channel(TesselImageDocument* document,
                                                             std::int32_t destination_channel, std::uint32_t value);
TesselError tessel_image_document_perform_calculate_constant_command(TesselImageDocument* document,
                                                                     std::int32_t destination_channel,
                                                                     std::uint32_t value,
                                                                     TesselCalculateCommand** out_command);
TesselError tessel_image_document_calculate_constant_document(const TesselImageDocument* template_document,
                                                              int composite, std::uint32_t value,
                                                              TesselImageDocument** out);
TesselError tessel_calculate_command_undo(TesselCalculateCommand* command);
TesselError tessel_calculate_command_redo(TesselCalculateCommand* command);
void tessel_calculate_command_free(TesselCalculateCommand* command);

// 1 when the document is RGB with channels 0..2 valid planes of its size.
int tessel_image_document_has_rgb_composite(const TesselImageDocument* document);
