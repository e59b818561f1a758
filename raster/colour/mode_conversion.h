#pragma once
// Colour-mode conversions of a document in place: to RGB, CMYK, HSL, HSB,
// multichannel and monochrome (8-bit grey), the grey planes made from an
// indexed or a colour document, the RGB <-> HSL/HSB row kernels, and the rule
// that picks the channel to show after a conversion.
//
// A conversion builds every new plane first; only then does it drop the
// selection and the float and install the planes. A failure leaves the
// document as it was and frees what it made. Separations use the engine's
// default setup, whose tables are built once per process.
#include <cstdint>

#include "raster/document/conventions.h"

struct TesselImageDocument;
struct TesselVMArray;

TesselError tessel_image_document_convert_to_rgb(TesselImageDocument* doc);
TesselError tessel_image_document_convert_to_cmyk(TesselImageDocument* doc);
TesselError tessel_image_document_convert_to_hsl(TesselImageDocument* doc);
TesselError tessel_image_document_convert_to_hsb(TesselImageDocument* doc);
TesselError tessel_image_document_convert_to_hsl_or_hsb(TesselImageDocument* doc, std::int32_t target_mode);
TesselError tessel_image_document_convert_to_multichannel(TesselImageDocument* doc);
// channel -1: the grey of the first three planes; 0 or more: a copy of that channel.
TesselError tessel_image_document_convert_to_monochrome(TesselImageDocument* doc, std::int32_t channel);

// New grey planes (interleave 1); the document is not changed.
TesselError tessel_map_indexed_plane_to_monochrome(const TesselImageDocument* doc, TesselVMArray** out);
TesselError tessel_composite_to_monochrome(const TesselImageDocument* doc, TesselVMArray** out);

TesselError tessel_do_rgb_to_hsl_or_hsb_u8(const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b,
                                           std::uint8_t* out0, std::uint8_t* out1, std::uint8_t* out2,
                                           std::int32_t count, int hsb);
TesselError tessel_do_hsl_or_hsb_to_rgb_u8(const std::uint8_t* in0, const std::uint8_t* in1,
                                           const std::uint8_t* in2, std::uint8_t* r, std::uint8_t* g,
                                           std::uint8_t* b, std::int32_t count, int hsb);

// The channel to show after converting (-1 the colour composite).
TesselError tessel_mode_conversion_fixup_view_channel(int enabled, std::int32_t from_mode, std::int32_t to_mode,
                                                      std::int32_t channel_count, std::int32_t view_channel,
                                                      std::int32_t fallback, std::int32_t* out);

// Plane installation shared with the indexed and halftone conversions.
int tessel_image_document_plane_is_usable(const TesselImageDocument* doc, std::int32_t index);
void tessel_install_monochrome_plane(TesselImageDocument* doc, TesselVMArray* plane);
void tessel_set_identity_color_table(TesselImageDocument* doc);
