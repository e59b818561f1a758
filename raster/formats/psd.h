#pragma once
// The merged (flattened) image of a PSD file, 8 bits per sample: greyscale,
// indexed, RGB, CMYK and multichannel, raw or PackBits. Layers, masks and
// image resources are not read.
#include <cstdint>

struct TesselImageDocument;

// 0; -1 null argument; -3 not an acceptable PSD (too short, signature,
// version, header values, mode or compression); -4 a section or the image
// data outside the file or damaged; -2 no memory; out is null on failure.
int tessel_read_psd_document(const char* path, TesselImageDocument** out);
int tessel_read_psd_document_from_bytes(const uint8_t* data, uint64_t size, TesselImageDocument** out);

// Fills the document's planes from the merged image whose compression word
// is at compression_at. 0, -1, -3 (bits not 8 or 16, compression not 0 or 1),
// -4 (data outside the file or PackBits damage), -2.
int tessel_psd_read_image_data(const uint8_t* file, uint64_t size, uint64_t compression_at, int bits,
                               TesselImageDocument* document);
