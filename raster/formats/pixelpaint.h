#pragma once
// PixelPaint pictures: version 1 is an indexed 8-bit canvas of one of four
// sizes, a colour table, a pattern block and rows of sixteen 64-pixel
// PackBits segments; version 2 carries a PICT picture after its header. The
// writer produces version 1 and a resource fork with a fixed picture.
#include <cstdint>

struct TesselImageDocument;

int tessel_read_pixelpaint_document(const char* path, TesselImageDocument** out);
int tessel_read_pixelpaint_document_from_bytes(const uint8_t* data, uint64_t size, TesselImageDocument** out);

// size_code 0 chooses the canvas from the document: 1 (720 x 576), 4 (768 x
// 1024) or 3 (1024 x 1024); 0 when nothing fits.
int32_t tessel_pixelpaint_canvas_code(const TesselImageDocument* document, int32_t size_code);
int tessel_pixelpaint_document_can_write(const TesselImageDocument* document, int32_t size_code);
uint64_t tessel_pixelpaint_document_max_encoded_length(const TesselImageDocument* document, int32_t size_code);
int tessel_pixelpaint_document_write_bytes(const TesselImageDocument* document, int32_t size_code, int centred,
                                           uint8_t* out, uint64_t capacity, uint64_t* written);

uint64_t tessel_pixelpaint_resource_fork_max_encoded_length();
int tessel_pixelpaint_write_resource_fork_bytes(uint8_t* out, uint64_t capacity, uint64_t* written);
