/*
 * Reads and writes Scitex CT images: a 2048-byte header of text and binary fields, then 8-bit
 * samples row by row, with one line per channel in each row. The reader checks the header fields
 * it uses before it creates a document and copies the lines into its channels. The writer first
 * asks the can-write test and the length function, then formats the physical size and fills the
 * caller's buffer in file order. Both sides pad a line of odd width to an even number of bytes, so
 * that rule must change in both together.
 */
#include "raster/formats/scitex.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "raster/formats/format_bytes.h"
#include "raster/formats/format_file.h"
#include "raster/formats/format_support.h"

namespace {

constexpr uint64_t kHeader = 2048;

bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

// "+.dddddddd" "E+ee" at p (14 bytes); false for any other text.
bool parse_real(const uint8_t* p, double* out) {
  // The signs, the point and the E are checked by position first. For example, "+.12345678E+02"
  // gives 12345678 / 1e8 x 100 = 12.345678.
  if ((p[0] != '+' && p[0] != '-') || p[1] != '.' || p[10] != 'E' || (p[11] != '+' && p[11] != '-')) return false;
  double mantissa = 0;
  for (int i = 2; i < 10; ++i) {
    if (!is_digit(p[i])) return false;
    mantissa = mantissa * 10 + (p[i] - '0');
  }
  if (!is_digit(p[12]) || !is_digit(p[13])) return false;
  const int exponent = (p[12] - '0') * 10 + (p[13] - '0');
  double value = mantissa / 1e8;
  for (int i = 0; i < exponent; ++i) value = p[11] == '+' ? value * 10 : value / 10;
  *out = p[0] == '-' ? -value : value;
  return true;
}

// A sign and eleven digits at p.
bool parse_integer(const uint8_t* p, int64_t* out) {
  if (p[0] != '+' && p[0] != '-') return false;
  // Eleven digits can reach 99999999999, beyond 32 bits, so the value stays 64-bit until the
  // caller has checked its range.
  int64_t value = 0;
  for (int i = 1; i < 12; ++i) {
    if (!is_digit(p[i])) return false;
    value = value * 10 + (p[i] - '0');
  }
  *out = p[0] == '-' ? -value : value;
  return true;
}

// A multichannel document stores its first channel only, and the reader returns such a file as
// monochrome.
int32_t written_channels(const TesselImageDocument* d) { return d->mode == TESSEL_MODE_CMYK ? 4 : 1; }

// Writes value as digits, zero-padded on the left to width characters.
void put_padded(TesselFormatWriter* w, uint64_t value, int width) {
  // Room for the 20 digits of the largest 64-bit value. With width 5, 300 becomes 00300; a longer
  // number is written whole, not cut.
  char digits[24];
  const auto res = std::to_chars(digits, digits + sizeof digits, value);
  const int n = static_cast<int>(res.ptr - digits);
  for (int i = n; i < width; ++i) tessel_format_writer_put_byte(w, '0');
  tessel_format_writer_put_bytes(w, digits, static_cast<uint64_t>(n));
}

}  // namespace

int tessel_scitex_format_real(double value, char* out) {
  // Written as a negated comparison so that NaN is refused too; the upper bound also stops
  // infinity, which would never leave the first loop.
  if (!out || !(value > 0) || value > 1e300) return TESSEL_ERROR_INVALID_ARGUMENT;
  int exponent = 0;
  // The two loops bring the value into 0.1 up to but not including 1, counting the powers of ten.
  // Thus 8.5 becomes 0.85 with exponent 1 and is written as "+.85000000E+01".
  while (value >= 1) {
    value /= 10;
    ++exponent;
  }
  while (value < 0.1) {
    value *= 10;
    --exponent;
  }
  if (exponent < -99 || exponent > 99) return TESSEL_ERROR_INVALID_ARGUMENT;
  out[0] = '+';
  out[1] = '.';
  // Digits beyond the eighth are cut off, not rounded.
  for (int i = 2; i < 10; ++i) {
    value *= 10;
    int digit = static_cast<int>(value);
    // Keeps the output a single digit should the multiplication round up to 10.
    if (digit > 9) digit = 9;
    out[i] = static_cast<char>('0' + digit);
    value -= digit;
  }
  out[10] = 'E';
  out[11] = exponent < 0 ? '-' : '+';
  const int magnitude = exponent < 0 ? -exponent : exponent;
  char two[2];
  // Each call writes one digit, which gives small exponents their leading zero. The 14 characters
  // get no terminating null.
  std::to_chars(two, two + 2, magnitude / 10);
  std::to_chars(two + 1, two + 2, magnitude % 10);
  out[12] = two[0];
  out[13] = two[1];
  return TESSEL_OK;
}

int tessel_read_scitex_document_from_bytes(const uint8_t* data, uint64_t size, TesselImageDocument** out) {
  if (out) *out = nullptr;
  if (!out || (!data && size)) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (size < kHeader) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  const uint8_t units = data[1024];
  const int32_t channels = data[1025];
  double height = 0, width = 0;
  int64_t rows = 0, cols = 0;
  // The rows and columns are limited to 32767 here, which makes the later casts to 32 bits
  // lossless. The physical height and width only have to be positive; they are not stored in the
  // document.
  if (units > 1 || channels < 1 || channels > 16 || !parse_real(data + 1028, &height) || !(height > 0) ||
      !parse_real(data + 1042, &width) || !(width > 0) || !parse_integer(data + 1056, &rows) || rows < 1 ||
      rows > 32767 || !parse_integer(data + 1068, &cols) || cols < 1 || cols > 32767)
    return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  // Four to sixteen channels all become CMYK, and the document keeps every one of them.
  const int32_t mode = channels == 1   ? TESSEL_MODE_MONOCHROME
                       : channels == 2 ? TESSEL_MODE_MULTICHANNEL
                       : channels == 3 ? TESSEL_MODE_RGB
                                       : TESSEL_MODE_CMYK;
  TesselImageDocument* d = nullptr;
  int rc = tessel_format_create_read_document(static_cast<int32_t>(rows), static_cast<int32_t>(cols), 8, channels, mode, &d);
  if (rc != TESSEL_OK) return rc;
  TesselByteCursor cursor{data, size, kHeader};
  for (int64_t r = 0; r < rows && rc == TESSEL_OK; ++r) {
    for (int32_t ch = 0; ch < channels && rc == TESSEL_OK; ++ch) {
      const TesselPlane p = tessel_vmarray_plane8(d->channel_arrays[ch]);
      rc = tessel_cursor_read_bytes(&cursor, p.data + r * p.stride, static_cast<uint64_t>(cols));
      // Skips the pad byte of an odd line. With 3 columns and 4 channels a row takes 4 x 4 = 16
      // bytes.
      if (rc == TESSEL_OK && (cols & 1)) rc = tessel_cursor_skip(&cursor, 1);
    }
  }
  // A file that ends early loses the partly filled document, and out stays null.
  if (rc != TESSEL_OK) {
    tessel_image_document_free(d);
    return rc;
  }
  *out = d;
  return TESSEL_OK;
}

int tessel_read_scitex_document(const char* path, TesselImageDocument** out) {
  if (out) *out = nullptr;
  if (!path || !out) return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselByteBuffer file{nullptr, 0};
  const int rc = tessel_read_file_bytes(path, &file);
  if (rc != TESSEL_OK) return rc;
  const int result = tessel_read_scitex_document_from_bytes(file.data, file.size, out);
  // The samples were copied into the document's own planes, so the file buffer is released on
  // success and failure alike.
  tessel_format_free(file.data);
  return result;
}

int tessel_scitex_document_can_write(const TesselImageDocument* d) {
  if (!d || (d->mode != TESSEL_MODE_MONOCHROME && d->mode != TESSEL_MODE_MULTICHANNEL && d->mode != TESSEL_MODE_CMYK))
    return 0;
  // The writer divides by the resolution, so zero is refused here.
  if (!tessel_image_document_valid_size(d) || d->depth != 8 || d->style.resolution == 0 ||
      d->style.resolution > 0x7FFFFFFFu)
    return 0;
  const int32_t n = written_channels(d);
  if (d->channels < n) return 0;
  // Only the channels that will be written need data, and their rows must be at least cols bytes
  // long.
  for (int32_t i = 0; i < n; ++i) {
    const TesselVMArray* a = d->channel_arrays[i];
    if (!a || !a->data || a->rows != d->rows || a->row_bytes < d->cols) return 0;
  }
  return 1;
}

// The exact file size, or 0 when the document cannot be written. For 100 rows, 75 columns and CMYK
// it is 2048 + 100 x 4 x 76 = 32448.
uint64_t tessel_scitex_document_max_encoded_length(const TesselImageDocument* d) {
  if (!tessel_scitex_document_can_write(d)) return 0;
  const uint64_t even = static_cast<uint64_t>(d->cols + (d->cols & 1));
  return kHeader + static_cast<uint64_t>(d->rows) * static_cast<uint64_t>(written_channels(d)) * even;
}

int tessel_scitex_document_write_bytes(const TesselImageDocument* d, const char* name, uint8_t* out,
                                       uint64_t capacity, uint64_t* written) {
  if (written) *written = 0;
  const uint64_t need = tessel_scitex_document_max_encoded_length(d);
  if (!written || !out || need == 0 || capacity < need) return TESSEL_ERROR_INVALID_ARGUMENT;
  const bool millimetres = d->style.resolution_unit == 2;
  // The resolution is 16.16 fixed point: 4718592 means 72 per inch, so 144 rows measure 2 inches
  // or 50.8 millimetres.
  const double ppi = d->style.resolution / 65536.0;
  char height[14], width[14];
  const double scale = millimetres ? 25.4 : 1.0;
  // Both sizes are formatted before the first byte goes out, so a failure here leaves the buffer
  // untouched.
  if (tessel_scitex_format_real(d->rows / ppi * scale, height) != TESSEL_OK ||
      tessel_scitex_format_real(d->cols / ppi * scale, width) != TESSEL_OK)
    return TESSEL_ERROR_INVALID_ARGUMENT;
  const int32_t n = written_channels(d);
  TesselFormatWriter w{out, capacity, 0, 0};
  const uint64_t name_length = name ? std::min<uint64_t>(std::strlen(name), 80) : 0;
  tessel_format_writer_put_bytes(&w, name, name_length);
  // Fills the name field to 80 bytes, which places "CT" at offset 80; a null name gives 80 spaces.
  for (uint64_t i = name_length; i < 80; ++i) tessel_format_writer_put_byte(&w, ' ');
  tessel_format_writer_put_bytes(&w, "CT", 2);
  tessel_format_writer_put_zeros(&w, 1024 - w.position);
  tessel_format_writer_put_byte(&w, millimetres ? 0 : 1);
  tessel_format_writer_put_byte(&w, static_cast<uint32_t>(n));
  tessel_format_writer_put_word(&w, n == 1 ? 8 : 15);
  tessel_format_writer_put_bytes(&w, height, 14);
  tessel_format_writer_put_bytes(&w, width, 14);
  // A sign and six zeros plus five padded digits form the twelve characters that parse_integer
  // expects.
  tessel_format_writer_put_bytes(&w, "+000000", 7);
  put_padded(&w, static_cast<uint64_t>(d->rows), 5);
  tessel_format_writer_put_bytes(&w, "+000000", 7);
  put_padded(&w, static_cast<uint64_t>(d->cols), 5);
  tessel_format_writer_put_zeros(&w, kHeader - w.position);
  for (int32_t r = 0; r < d->rows; ++r) {
    for (int32_t ch = 0; ch < n; ++ch) {
      int rc = tessel_format_writer_put_raw_rows(&w, d->channel_arrays[ch], d->cols, r, 1);
      if (rc == TESSEL_OK && (d->cols & 1)) rc = tessel_format_writer_put_byte(&w, 0);
      // On a failed line written is still 0, though part of the buffer has been filled.
      if (rc != TESSEL_OK) return rc;
    }
  }
  *written = w.position;
  return TESSEL_OK;
}
