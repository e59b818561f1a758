#pragma once
// Trapping for CMYK documents: where two inks meet, the lighter ink is spread
// a few pixels under the darker one so that misregistration on press leaves no
// white gap. Cyan, magenta and yellow are rewritten; black never changes. The
// spread is found down the columns (on transposed copies) and along the rows,
// keeping the stronger per pixel. Width 1..10 pixels; the whole image only.
#include <cstdint>

#include "raster/document/conventions.h"

struct TesselImageDocument;
struct TesselVMArray;

struct TesselTrapCommand {
  TesselImageDocument* document;  // not owned
  TesselVMArray* planes[3];       // owned: the cyan, magenta, yellow planes not in the document
};

TesselError tessel_image_document_trap(TesselImageDocument* doc, std::int32_t width);
TesselError tessel_image_document_perform_trap_command(TesselImageDocument* doc, std::int32_t width,
                                                       TesselTrapCommand** out_command);
TesselError tessel_trap_command_undo(TesselTrapCommand* command);
TesselError tessel_trap_command_redo(TesselTrapCommand* command);
void tessel_trap_command_free(TesselTrapCommand* command);

// The pieces, exposed for tests: the three trapped planes of a document, and
// one spread of ink B under ink A along a row of length bytes (each scratch
// buffer 2 x (width + length) bytes).
TesselError tessel_trap_compute(const TesselImageDocument* doc, std::int32_t width, TesselVMArray** out_planes);
void tessel_trap_spread_row(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* trap, std::uint8_t* scratch_a,
                            std::uint8_t* scratch_b, std::int32_t width, std::int32_t length);
