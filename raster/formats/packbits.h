#pragma once
// PackBits run-length coding (PSD rows, TIFF compression 32773, PICT, ...).
#include <cstdint>

struct TesselByteCursor;

// n + ceil(n / 127); 0 when n is 0 or the sum overflows.
uint64_t tessel_pack_bits_max_encoded_length(uint64_t n);

// Encodes n bytes in chunks of 127 (no packet crosses a chunk): runs of 3 or
// more become repeat packets, everything else literal packets. 0, or -1 for
// bad arguments, a capacity below the maximum length or a packet that does not
// fit (written then holds what was written).
int tessel_pack_bits_bytes(const uint8_t* source, uint64_t n, uint8_t* destination, uint64_t capacity,
                           uint64_t* written);

// Decodes exactly n bytes from the cursor, which ends just after the last
// packet used. -1 for a null cursor or destination or n < 1; -4 when the input
// ends or a packet overruns n.
int tessel_unpack_bits_cursor(TesselByteCursor* cursor, uint8_t* destination, int64_t n);

// Decodes exactly n bytes from a byte range. -1 for null pointers or n <= 0;
// -4 unless exactly n bytes were produced before the input ran out.
int tessel_psd_decode_packbits_row(const uint8_t* source, uint64_t source_length, uint8_t* destination, int64_t n);
