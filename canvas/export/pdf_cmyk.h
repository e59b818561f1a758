#pragma once
// The CMYK rewrite of an exported PDF: the page and form content streams
// are decoded, their colours equal to a document CMYK swatch are set as
// CMYK, and the file is written again around the changed streams with a
// fresh cross-reference table. Built for the simple files the PDF writer
// produces (one revision, a classic cross-reference table, objects 1 to N,
// generation 0); anything else, and a file in which nothing matches, comes
// back unchanged. A pure function of its inputs.
#include <cstdint>
#include <string>
#include <string_view>

#include "canvas/export/cmyk_swatches.h"

namespace svgexport {

struct PdfObjectSpan {
  std::int32_t number = 0;
  std::size_t obj_start = 0;  // first digit of "N 0 obj"
  std::size_t obj_end = 0;    // after "endobj" (or after "endstream" and white space)
  std::size_t dict_start = 0;  // right after "obj"
  std::size_t dict_end = 0;    // after the dictionary's ">>" (or at "endobj")
  std::int64_t stream_start = -1;
  std::int64_t stream_length = -1;
};

// The new PDF, or a copy of the input; `count` gets the converted colour
// operators (0 whenever the input comes back unchanged). The swatches are
// read from the SVG text.
std::string pdf_to_cmyk(std::string_view pdf, std::string_view svg, std::int32_t* count = nullptr);
// The same with a swatch map given directly.
std::string pdf_to_cmyk_with_swatches(std::string_view pdf, const CmykSwatchMap& swatches,
                                      std::int32_t* count = nullptr);

// FlateDecode: a zlib stream (its two header bytes skipped when present;
// the checksum is not verified) to bytes, and bytes to a zlib stream with
// the header 0x78 0x5E and an Adler-32 checksum.
bool zlib_inflate(std::string_view in, std::string& out);
bool zlib_deflate(std::string_view in, std::string& out);
// One run of zlib's raw deflate coder over the whole input; true when the
// coder reached the end of its stream.
enum class ZlibDirection { kInflate, kDeflate };
bool run_zlib_stream(std::string_view in, ZlibDirection direction, std::string& out);

// The last trailer dictionary, "<<" to its ">>".
bool extract_trailer(std::string_view pdf, std::string& out);
// The integer value of object `number` ("N 0 obj 73 endobj"), or -1.
std::int64_t resolve_indirect_length(std::string_view pdf, std::int32_t number);

}  // namespace svgexport
