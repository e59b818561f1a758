#pragma once
// What a caller tells the readers about a file: its kind, and for raw files
// (which carry no description of their own) their geometry and layout.
#include <cstdint>

struct TesselReadOptions {
  int32_t kind;          // TesselFileKind; -1 chooses by the file name
  int32_t rows;          // raw files only, from here on
  int32_t cols;
  int32_t channels;
  int32_t header_bytes;
  uint8_t interleaved;   // 1: pixel-interleaved samples; anything else: plane after plane
  int32_t mode;          // display mode of the new document
};
