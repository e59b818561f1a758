/*
 * Stores a document as a pair of forks: the data fork holds raw rows, channel after channel, and
 * the resource fork holds the header, style, print info, colour table and disk info. Writing
 * checks sizes and ranges first, builds both forks in memory and then writes them. Reading goes
 * the other way: resources fix the shape and mode, a document is created from them, and only then
 * are the rows copied in. A document may also be split over several files, linked by a disk info
 * block whose last two bytes number the file. The writer and parser of the style block share one
 * byte layout and must change together.
 */
#include "raster/formats/internal_document.h"

#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "raster/formats/format_bytes.h"
#include "raster/formats/format_file.h"
#include "raster/formats/format_support.h"
#include "raster/formats/resource_fork.h"

namespace {

constexpr uint32_t kType = tessel_four_cc('8', 'D', 'O', 'D');
// Length of the fixed part of a style block: 156 bytes of fields, then 256 reserved bytes. Custom
// spot data starts here.
constexpr uint64_t kStyleBase = 412;
// One name length byte, 63 name bytes, two 4-byte tags and a 2-byte disk number: 1 + 63 + 4 + 4 +
// 2 = 74.
constexpr uint64_t kDiskInfo = 74;

// Guards the casts to 16 bits made when writing, so that no value is silently cut.
bool fits16(int64_t v) { return v >= -32768 && v <= 32767; }

// The header rules a document must meet to be written or created.
bool consistent(int32_t channels, int32_t rows, int32_t cols, int32_t depth, int32_t mode) {
  // Sizes stop at 32767 because the header stores them as signed 16-bit words.
  if (channels < 1 || channels > 16 || rows < 1 || rows > 32767 || cols < 1 || cols > 32767 || mode < 0 || mode > 7)
    return false;
  // Depth 1 and halftone mode imply each other; either one without the other is refused.
  if ((depth == 1) != (mode == TESSEL_MODE_HALFTONE)) return false;
  if (depth != 8 && depth != 1) return false;
  if ((mode == TESSEL_MODE_MONOCHROME || mode == TESSEL_MODE_INDEXED || mode == TESSEL_MODE_HALFTONE) && channels != 1)
    return false;
  // Least channel count, indexed by mode: mode 4 needs four channels, mode 7 needs two. The range
  // check on mode above keeps the index inside the table.
  static const int32_t kLeast[8] = {1, 1, 1, 3, 4, 3, 3, 2};
  return channels >= kLeast[mode];
}

// A negative shape is minus the byte length of the slot's spot data: shape -20 needs exactly 20
// bytes present. Widening to 64 bits before negating keeps the lowest value from overflowing.
bool custom_ok(const TesselImageDocument* d, int slot) {
  const int32_t shape = d->style.screens[slot].shape;
  if (shape >= 0) return true;
  return d->spot_data[slot] && d->spot_data_length[slot] == static_cast<uint64_t>(-static_cast<int64_t>(shape));
}

// Writes 12 bytes. The caller adds a zero long after it, which makes the 16-byte step that
// parse_style uses between screens.
void put_screen(TesselFormatWriter* w, const TesselHalftoneScreen& s) {
  tessel_format_writer_put_long(w, static_cast<uint32_t>(s.frequency));
  tessel_format_writer_put_word(w, static_cast<uint16_t>(s.frequency_unit));
  tessel_format_writer_put_long(w, static_cast<uint32_t>(s.angle));
  tessel_format_writer_put_word(w, static_cast<uint16_t>(s.shape));
}

// The fixed offsets rely on five points, 10 bytes for each transfer.
void put_transfer(TesselFormatWriter* w, const TesselTransferSpec& t) {
  for (const int32_t p : t.points) tessel_format_writer_put_word(w, static_cast<uint16_t>(p));
}

// Fills exactly the length computed by tessel_internal_print_style_length, which must have
// accepted the document first: the casts here check nothing. Screen and transfer 0 come together
// at 14 and 30, screens 1 to 4 start at 40, and transfers 1 to 4 at 104.
int write_style(const TesselImageDocument* d, uint8_t* out, uint64_t length) {
  TesselFormatWriter w{out, length, 0, 0};
  const TesselStyleInfo& s = d->style;
  tessel_format_writer_put_word(&w, 120);
  tessel_format_writer_put_long(&w, s.resolution);
  tessel_format_writer_put_word(&w, static_cast<uint16_t>(s.resolution_unit));
  tessel_format_writer_put_word(&w, static_cast<uint16_t>(s.width_unit));
  tessel_format_writer_put_word(&w, static_cast<uint16_t>(s.height_unit));
  tessel_format_writer_put_word(&w, static_cast<uint16_t>(s.style_reserved));
  put_screen(&w, s.screens[0]);
  tessel_format_writer_put_long(&w, 0);
  put_transfer(&w, s.transfers[0]);
  for (int i = 1; i <= 4; ++i) {
    put_screen(&w, s.screens[i]);
    tessel_format_writer_put_long(&w, 0);
  }
  for (int i = 1; i <= 4; ++i) put_transfer(&w, s.transfers[i]);
  tessel_format_writer_put_bytes(&w, s.style_flags, 6);
  tessel_format_writer_put_long(&w, static_cast<uint32_t>(s.style_fixed));
  tessel_format_writer_put_word(&w, static_cast<uint16_t>(s.style_unit));
  // Fills bytes 156 to 411, so the spot data begins at kStyleBase.
  tessel_format_writer_put_zeros(&w, 256);
  // Spot data has no directory of its own: the reader finds each piece from the slot order and the
  // negative shapes alone.
  for (int slot = 0; slot < 5; ++slot)
    if (s.screens[slot].shape < 0) tessel_format_writer_put_bytes(&w, d->spot_data[slot], d->spot_data_length[slot]);
  // Catches a layout that has drifted from the computed length, either short or over.
  return w.position == length ? TESSEL_OK : TESSEL_ERROR_IO;
}

// Everything the resources of one file hold, with the entry list over them.
struct Resources {
  uint8_t header[10];
  std::vector<uint8_t> style;
  uint8_t disk[kDiskInfo];
  // Five is the most build_resources can add. The entries point into header, style and disk of
  // this same object, so it must not be copied or moved once filled, and must live until the fork
  // is encoded.
  TesselResourceEntry entries[5];
  uint64_t count = 0;
};

// Validates the document and lists its resources in R, which must come in empty. Print info and
// the colour table are referenced in place, so the document must outlive R's use as well. A null
// disk_info leaves that resource out.
int build_resources(const TesselImageDocument* d, const uint8_t* disk_info, Resources* R) {
  if (!d || !tessel_image_document_valid_size(d) ||
      !consistent(d->channels, d->rows, d->cols, d->depth, d->mode))
    return TESSEL_ERROR_INVALID_ARGUMENT;
  const int16_t values[5] = {static_cast<int16_t>(d->channels), static_cast<int16_t>(d->rows),
                             static_cast<int16_t>(d->cols), static_cast<int16_t>(d->depth),
                             static_cast<int16_t>(d->mode)};
  for (int i = 0; i < 5; ++i) {
    // Big-endian words: 600 rows is 0x0258 and becomes the bytes 02 58.
    R->header[2 * i] = static_cast<uint8_t>(static_cast<uint16_t>(values[i]) >> 8);
    R->header[2 * i + 1] = static_cast<uint8_t>(values[i]);
  }
  const uint64_t style_length = tessel_internal_print_style_length(d);
  // Zero means that some style value does not fit its field or that spot data does not match its
  // shape.
  if (style_length == 0) return TESSEL_ERROR_INVALID_ARGUMENT;
  // Sized once, before its address goes into an entry; a later resize could leave that entry
  // dangling.
  R->style.assign(style_length, 0);
  int rc = write_style(d, R->style.data(), style_length);
  if (rc != TESSEL_OK) return rc;
  auto add = [R](int16_t id, const uint8_t* data, uint64_t n) {
    R->entries[R->count++] = TesselResourceEntry{kType, id, 0, data, n, nullptr, 0};
  };
  add(TESSEL_INTERNAL_HEADER_ID, R->header, 10);
  if (d->print_info_length) {
    if (!d->print_info) return TESSEL_ERROR_INVALID_ARGUMENT;
    add(TESSEL_INTERNAL_PRINT_INFO_ID, d->print_info, d->print_info_length);
  }
  add(TESSEL_INTERNAL_STYLE_ID, R->style.data(), style_length);
  if (d->mode == TESSEL_MODE_INDEXED) add(TESSEL_INTERNAL_COLOUR_TABLE_ID, &d->color_table[0][0], 768);
  if (disk_info) {
    std::memcpy(R->disk, disk_info, kDiskInfo);
    add(TESSEL_INTERNAL_DISK_INFO_ID, R->disk, kDiskInfo);
  }
  return TESSEL_OK;
}

// The encoded fork of the resources, with the document's miscellaneous
// resources after them when with_misc is set.
int encode_fork(const TesselImageDocument* d, const TesselResourceEntry* entries, uint64_t count, bool with_misc,
                std::vector<uint8_t>* out) {
  // Only an upper bound; the buffer is cut to the bytes really written further down.
  const uint64_t size = tessel_resource_fork_max_encoded_length(entries, count);
  if (size == 0) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  out->assign(size, 0);
  uint64_t n = 0;
  int rc = tessel_write_resource_fork_bytes(entries, count, out->data(), size, &n);
  if (rc != TESSEL_OK) return rc;
  out->resize(n);
  if (!with_misc || tessel_image_document_misc_resource_count(d) == 0) return TESSEL_OK;
  const uint64_t merged_size =
      tessel_image_document_resource_fork_with_misc_resources_byte_count(d, out->data(), out->size());
  if (merged_size == 0) return TESSEL_ERROR_IO;
  std::vector<uint8_t> merged(merged_size);
  rc = tessel_image_document_write_resource_fork_with_misc_resources_bytes(d, out->data(), out->size(),
                                                                           merged.data(), merged_size, &n);
  if (rc != TESSEL_OK) return rc;
  // Checked before the resize, which would otherwise pad the fork with zeros up to a wrong count.
  if (n > merged_size) return TESSEL_ERROR_IO;
  merged.resize(n);
  *out = std::move(merged);
  return TESSEL_OK;
}

// Expects a name of at most 63 bytes, as the caller has checked; a longer one would run into the
// tags at 64. Unused name bytes stay zero, which matters because whole blocks are compared when
// the next disk is sought. Disk 258 is stored as 01 02.
void make_disk_info(const TesselMultidiskOptions* o, uint32_t disk, uint8_t out[kDiskInfo]) {
  std::memset(out, 0, kDiskInfo);
  out[0] = static_cast<uint8_t>(o->name_length);
  if (o->name_length) std::memcpy(out + 1, o->name, o->name_length);
  for (int i = 0; i < 4; ++i) {
    out[64 + i] = static_cast<uint8_t>(o->tag1 >> (24 - 8 * i));
    out[68 + i] = static_cast<uint8_t>(o->tag2 >> (24 - 8 * i));
  }
  out[72] = static_cast<uint8_t>(disk >> 8);
  out[73] = static_cast<uint8_t>(disk);
}

// Reads the layout of write_style by absolute offset, without looking at the reserved bytes. The
// document's mode must already be set, since it decides the fix-up for version 119.
int parse_style(TesselImageDocument* d, const uint8_t* p, uint64_t n, uint32_t version) {
  if (n < kStyleBase) return TESSEL_ERROR_IO;
  TesselStyleInfo& s = d->style;
  auto s16 = [p](uint64_t at) { return tessel_read_be_i16_from_bytes(p + at); };
  auto s32 = [p](uint64_t at) { return static_cast<int32_t>(tessel_read_be32_from_bytes(p + at)); };
  s.resolution = tessel_read_be32_from_bytes(p + 2);
  s.resolution_unit = s16(6);
  s.width_unit = s16(8);
  s.height_unit = s16(10);
  s.style_reserved = s16(12);
  auto screen = [&](uint64_t at, TesselHalftoneScreen& sc) {
    sc.frequency = s32(at);
    sc.frequency_unit = s16(at + 4);
    sc.angle = s32(at + 6);
    sc.shape = s16(at + 10);
  };
  auto transfer = [&](uint64_t at, TesselTransferSpec& t) {
    for (int i = 0; i < 5; ++i) t.points[i] = s16(at + 2 * static_cast<uint64_t>(i));
  };
  screen(14, s.screens[0]);
  transfer(30, s.transfers[0]);
  for (int i = 1; i <= 4; ++i) screen(40 + 16 * static_cast<uint64_t>(i - 1), s.screens[i]);
  for (int i = 1; i <= 4; ++i) transfer(104 + 10 * static_cast<uint64_t>(i - 1), s.transfers[i]);
  // Any nonzero byte reads as 1, although the writer stores the flag bytes as they are.
  for (int i = 0; i < 6; ++i) s.style_flags[i] = p[144 + i] ? 1 : 0;
  s.style_fixed = s32(150);
  s.style_unit = s16(154);
  // Files of the previous version kept no dot-gain exponent for CMYK.
  if (version == 119 && d->mode == TESSEL_MODE_CMYK) s.style_reserved = 100;
  // Walks the spot data in slot order, moving on by each length: with shapes -20 in slot 0 and -8
  // in slot 3, the pieces lie at 412 and 432.
  uint64_t at = kStyleBase;
  for (int slot = 0; slot < 5; ++slot) {
    if (s.screens[slot].shape >= 0) continue;
    const uint64_t len = static_cast<uint64_t>(-static_cast<int64_t>(s.screens[slot].shape));
    if (!tessel_range_is_inside(at, len, n)) return TESSEL_ERROR_IO;
    // Kept aside and put back after the call, so the field holds the file's value whatever the
    // setter stores there.
    const int32_t shape = s.screens[slot].shape;
    const int rc = tessel_image_document_set_style_spot_data(d, static_cast<uint32_t>(slot), p + at, len);
    if (rc != TESSEL_OK) return rc;
    s.screens[slot].shape = shape;
    at += len;
  }
  return TESSEL_OK;
}

// Reads whole rows of one file's data fork into the planes from the given
// channel and row on. -4 for a size that is not whole rows, or rows beyond
// the last channel.
int read_data_rows(const char* path, TesselImageDocument* d, int32_t* channel, int32_t* row) {
  TesselByteBuffer file{nullptr, 0};
  const int rc = tessel_read_file_bytes(path, &file);
  if (rc != TESSEL_OK) return TESSEL_ERROR_IO;
  const uint64_t row_bytes = static_cast<uint64_t>(d->channel_arrays[0]->row_bytes);
  int result = file.size % row_bytes == 0 ? TESSEL_OK : TESSEL_ERROR_IO;
  for (uint64_t at = 0; result == TESSEL_OK && at < file.size; at += row_bytes) {
    // Tested before each row, so surplus data is refused instead of indexing past the last
    // channel.
    if (*channel >= d->channels) {
      result = TESSEL_ERROR_IO;
      break;
    }
    const TesselPlane p = tessel_vmarray_plane8(d->channel_arrays[*channel]);
    std::memcpy(p.data + static_cast<int64_t>(*row) * p.stride, file.data + at, row_bytes);
    // The row returns to 0 whenever a channel fills, so a complete document ends at channel ==
    // channels, row 0.
    if (++*row == d->rows) {
      *row = 0;
      ++*channel;
    }
  }
  tessel_format_free(file.data);
  return result;
}

// The disk info of the file at path, when its fork holds one.
bool disk_info_of(const char* path, uint8_t out[kDiskInfo]) {
  // A file without a readable fork, or with a block of another length, simply counts as no match,
  // so unrelated files in the folder do no harm to the search.
  TesselByteBuffer fork{nullptr, 0};
  if (tessel_read_internal_resource_fork(path, &fork) != TESSEL_OK) return false;
  TesselResourceData info{};
  const bool ok = tessel_resource_fork_find(fork.data, fork.size, kType, TESSEL_INTERNAL_DISK_INFO_ID, &info) ==
                      TESSEL_OK &&
                  info.length == kDiskInfo;
  // Copied out before the fork buffer is freed below.
  if (ok) std::memcpy(out, info.data, kDiskInfo);
  tessel_format_free(fork.data);
  return ok;
}

// Reads the given file first, then searches its folder for the following disks until the channels
// are full. File names play no part: the next file is the one whose 74-byte block equals the first
// one's with the disk number raised by one.
int read_multidisk(const char* path, TesselImageDocument* d, const uint8_t first_info[kDiskInfo]) {
  int32_t channel = 0, row = 0;
  int rc = read_data_rows(path, d, &channel, &row);
  uint8_t expected[kDiskInfo];
  std::memcpy(expected, first_info, kDiskInfo);
  char* folder = tessel_directory_path_for_path(path);
  if (!folder) return TESSEL_ERROR_ALLOCATION_FAILED;
  while (rc == TESSEL_OK && channel < d->channels) {
    // The number is carried across both bytes: 00 FF is followed by 01 00.
    const uint32_t next = (uint32_t{expected[72]} << 8 | expected[73]) + 1;
    expected[72] = static_cast<uint8_t>(next >> 8);
    expected[73] = static_cast<uint8_t>(next);
    DIR* dir = ::opendir(folder);
    if (!dir) {
      rc = TESSEL_ERROR_IO;
      break;
    }
    std::string found;
    while (const dirent* e = ::readdir(dir)) {
      const std::string name = e->d_name;
      // Skips the folder itself, its parent and AppleDouble side files, which carry a "._" prefix.
      if (name == "." || name == ".." || name.rfind("._", 0) == 0) continue;
      char* candidate = tessel_join_directory_name(folder, name.c_str());
      if (!candidate) continue;
      uint8_t info[kDiskInfo];
      const bool match = disk_info_of(candidate, info) && std::memcmp(info, expected, kDiskInfo) == 0;
      if (match) found = candidate;
      tessel_format_free(candidate);
      // The first match in directory order wins; further copies of the same disk are not looked
      // at.
      if (match) break;
    }
    ::closedir(dir);
    // A missing disk gives the unsupported-format code, which sets it apart from a failed read.
    rc = found.empty() ? TESSEL_ERROR_UNSUPPORTED_FORMAT : read_data_rows(found.c_str(), d, &channel, &row);
  }
  tessel_format_free(folder);
  if (rc == TESSEL_OK && row != 0) rc = TESSEL_ERROR_IO;
  return rc;
}

}  // namespace

// Returns the size of the style block, or 0 when it cannot be stored. Fields written as 32-bit
// longs are not checked here, only those squeezed into 16 bits. One custom screen with 20 bytes of
// spot data gives 412 + 20 = 432.
uint64_t tessel_internal_print_style_length(const TesselImageDocument* d) {
  if (!d) return 0;
  const TesselStyleInfo& s = d->style;
  const int64_t small[] = {s.resolution_unit, s.width_unit, s.height_unit, s.style_reserved, s.style_unit};
  for (const int64_t v : small)
    if (!fits16(v)) return 0;
  uint64_t length = kStyleBase;
  for (int slot = 0; slot < 5; ++slot) {
    const TesselHalftoneScreen& sc = s.screens[slot];
    if (!fits16(sc.frequency_unit) || !fits16(sc.shape) || !custom_ok(d, slot)) return 0;
    for (const int32_t p : s.transfers[slot].points)
      if (!fits16(p)) return 0;
    if (sc.shape < 0) length += d->spot_data_length[slot];
  }
  return length;
}

// Returns rows * row bytes * channels, or 0 when a channel is absent or its geometry disagrees
// with the document. Three channels of 100 rows at 200 bytes give 60000. Callers use a nonzero
// result as proof that the channel arrays can be read.
uint64_t tessel_internal_document_data_fork_byte_count(const TesselImageDocument* d) {
  if (!d || !tessel_image_document_valid_size(d) || d->channels < 1) return 0;
  const int32_t row = tessel_image_document_logical_size(d->cols, d->depth);
  if (row <= 0) return 0;
  for (int32_t i = 0; i < d->channels; ++i) {
    const TesselVMArray* a = d->channel_arrays[i];
    if (!a || !a->data || a->rows < d->rows || a->row_bytes != row || a->row_stride < row) return 0;
  }
  uint64_t size = 0;
  if (!tessel_core_mul_size(static_cast<uint64_t>(d->rows) * static_cast<uint64_t>(row),
                            static_cast<uint64_t>(d->channels), &size))
    return 0;
  return size;
}

// Zeroes written before the checks, so a refused call reports no bytes. Row padding from the
// stride is not stored: each row takes its logical size.
int tessel_internal_document_write_data_fork_bytes(const TesselImageDocument* d, uint8_t* out, uint64_t capacity,
                                                   uint64_t* written) {
  if (written) *written = 0;
  const uint64_t size = tessel_internal_document_data_fork_byte_count(d);
  if (!written || !out || size == 0 || capacity < size) return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselFormatWriter w{out, capacity, 0, 0};
  const int32_t row = tessel_image_document_logical_size(d->cols, d->depth);
  for (int32_t i = 0; i < d->channels; ++i) {
    const int rc = tessel_format_writer_put_raw_rows(&w, d->channel_arrays[i], row, 0, d->rows);
    if (rc != TESSEL_OK) return rc;
  }
  *written = w.position;
  return w.position == size ? TESSEL_OK : TESSEL_ERROR_IO;
}

// Both forks are complete in memory before the path is touched, so a document that cannot be
// encoded leaves an existing file alone.
int tessel_internal_document_write_file(const char* path, const TesselImageDocument* d) {
  if (!path || !d) return TESSEL_ERROR_INVALID_ARGUMENT;
  const uint64_t size = tessel_internal_document_data_fork_byte_count(d);
  if (size == 0) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  Resources R;
  int rc = build_resources(d, nullptr, &R);
  if (rc != TESSEL_OK) return rc;
  std::vector<uint8_t> fork;
  rc = encode_fork(d, R.entries, R.count, true, &fork);
  if (rc != TESSEL_OK) return rc;
  std::vector<uint8_t> data(size);
  uint64_t n = 0;
  rc = tessel_internal_document_write_data_fork_bytes(d, data.data(), size, &n);
  if (rc == TESSEL_OK && n != size) rc = TESSEL_ERROR_IO;
  if (rc == TESSEL_OK) rc = tessel_write_file_bytes(path, data.data(), n);
  if (rc == TESSEL_OK) rc = tessel_write_internal_resource_fork(path, fork.data(), fork.size());
  return rc;
}

// Splits the data fork over the paths in order, at most disk_bytes of row data in each. Paths
// beyond those needed stay unused, while too few are refused before anything is written.
int tessel_internal_document_write_multidisk_files(const char* const* paths, uint64_t count,
                                                   const TesselImageDocument* d,
                                                   const TesselMultidiskOptions* o) {
  if (!paths || count == 0 || !d || !o || o->disk_bytes == 0 || o->name_length > 63 || (!o->name && o->name_length))
    return TESSEL_ERROR_INVALID_ARGUMENT;
  for (uint64_t i = 0; i < count; ++i)
    if (!paths[i]) return TESSEL_ERROR_INVALID_ARGUMENT;
  const uint64_t size = tessel_internal_document_data_fork_byte_count(d);
  if (size == 0) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  const uint64_t row = static_cast<uint64_t>(d->channel_arrays[0]->row_bytes);
  // Rounded down to whole rows, since the reader refuses a file that ends inside one: 1000 bytes
  // with 300-byte rows gives 900.
  const uint64_t per_file = o->disk_bytes / row * row;
  if (per_file == 0) return TESSEL_ERROR_INVALID_ARGUMENT;
  // Files needed after the first. With 900 a file, 2700 bytes gives 2699 / 900 = 2, three files in
  // all; taking 1 from size avoids an empty fourth.
  const uint64_t further = (size - 1) / per_file;
  // The upper limit keeps the highest disk number, further + 1, within 32767.
  if (further >= count || further > 32766) return TESSEL_ERROR_INVALID_ARGUMENT;
  std::vector<uint8_t> data(size);
  uint64_t n = 0;
  int rc = tessel_internal_document_write_data_fork_bytes(d, data.data(), size, &n);
  if (rc != TESSEL_OK) return rc;
  for (uint64_t j = 0; j <= further && rc == TESSEL_OK; ++j) {
    uint8_t info[kDiskInfo];
    make_disk_info(o, static_cast<uint32_t>(j + 1), info);
    std::vector<uint8_t> fork;
    if (j == 0) {
      // Only the first file gets the full resources. Its entries point into R, so the fork is
      // encoded before R goes out of scope.
      Resources R;
      rc = build_resources(d, info, &R);
      if (rc == TESSEL_OK) rc = encode_fork(d, R.entries, R.count, true, &fork);
    } else {
      // Later files carry the disk info alone. Without a header they cannot be opened by
      // themselves; reading has to start from the first file.
      const TesselResourceEntry only{kType, TESSEL_INTERNAL_DISK_INFO_ID, 0, info, kDiskInfo, nullptr, 0};
      rc = encode_fork(d, &only, 1, false, &fork);
    }
    if (rc != TESSEL_OK) break;
    const uint64_t from = j * per_file;
    // The last file takes what is left, which may be less than per_file.
    const uint64_t to = std::min(size, from + per_file);
    rc = tessel_write_file_bytes(paths[j], data.data() + from, to - from);
    if (rc == TESSEL_OK) rc = tessel_write_internal_resource_fork(paths[j], fork.data(), fork.size());
  }
  return rc;
}

// Returns a new document through out, which stays null on failure. The mode is settled in steps,
// each able to override the one before: header, colour table, then an older style block.
int tessel_read_internal_document(const char* path, TesselImageDocument** out) {
  if (out) *out = nullptr;
  if (!path || !out) return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselByteBuffer fork{nullptr, 0};
  int rc = tessel_read_internal_resource_fork(path, &fork);
  if (rc != TESSEL_OK) return rc;
  TesselImageDocument* d = nullptr;
  TesselResourceData header{}, table{}, style{}, info{}, disk{};
  rc = tessel_resource_fork_find(fork.data, fork.size, kType, TESSEL_INTERNAL_HEADER_ID, &header);
  // Eight bytes cover channels, rows, columns and depth; the mode word after them is optional.
  if (rc == TESSEL_OK && header.length < 8) rc = TESSEL_ERROR_IO;
  int32_t channels = 0, rows = 0, cols = 0, depth = 0, mode = 0;
  if (rc == TESSEL_OK) {
    channels = tessel_read_be_i16_from_bytes(header.data);
    rows = tessel_read_be_i16_from_bytes(header.data + 2);
    cols = tessel_read_be_i16_from_bytes(header.data + 4);
    depth = tessel_read_be_i16_from_bytes(header.data + 6);
    // Without a mode word the mode is guessed from depth and channel count: 8-bit data with one
    // channel is monochrome, two is multichannel, three or more is RGB.
    mode = header.length >= 10 ? tessel_read_be_i16_from_bytes(header.data + 8)
           : depth == 1        ? TESSEL_MODE_HALFTONE
           : channels == 1     ? TESSEL_MODE_MONOCHROME
           : channels == 2     ? TESSEL_MODE_MULTICHANNEL
                               : TESSEL_MODE_RGB;
    // Makes a resource optional: when it is absent the result is OK with null data, while other
    // errors still pass through.
    auto find = [&fork](int16_t id, TesselResourceData* r) {
      const int f = tessel_resource_fork_find(fork.data, fork.size, kType, id, r);
      if (f == TESSEL_ERROR_UNSUPPORTED_FORMAT) *r = TesselResourceData{nullptr, 0};
      return f == TESSEL_ERROR_UNSUPPORTED_FORMAT ? TESSEL_OK : f;
    };
    rc = find(TESSEL_INTERNAL_COLOUR_TABLE_ID, &table);
    if (rc == TESSEL_OK && table.data && table.length == 768) mode = TESSEL_MODE_INDEXED;
    if (rc == TESSEL_OK) rc = find(TESSEL_INTERNAL_STYLE_ID, &style);
    if (rc == TESSEL_OK && style.data && style.length >= 4) {
      const uint32_t version = tessel_read_be16_from_bytes(style.data);
      // In these versions bytes 2 and 3 hold the mode, where versions 119 and 120 hold the start
      // of the resolution.
      if (version >= 106 && version <= 115) mode = tessel_read_be_i16_from_bytes(style.data + 2);
    }
    if (rc == TESSEL_OK) rc = find(TESSEL_INTERNAL_PRINT_INFO_ID, &info);
    // Must follow the last change of mode and come before the document is created, so impossible
    // sizes from the file never reach the allocation.
    if (rc == TESSEL_OK && !consistent(channels, rows, cols, depth, mode)) rc = TESSEL_ERROR_INVALID_ARGUMENT;
    if (rc == TESSEL_OK) rc = find(TESSEL_INTERNAL_DISK_INFO_ID, &disk);
    if (rc == TESSEL_OK && disk.data && disk.length != kDiskInfo) rc = TESSEL_ERROR_IO;
  }
  if (rc == TESSEL_OK) rc = tessel_format_create_read_document(rows, cols, depth, channels, mode, &d);
  if (rc == TESSEL_OK && table.data && table.length == 768) std::memcpy(d->color_table, table.data, 768);
  if (rc == TESSEL_OK && info.data && info.length) rc = tessel_image_document_set_print_info(d, info.data, info.length);
  if (rc == TESSEL_OK && style.data && style.length >= 2) {
    const uint32_t version = tessel_read_be16_from_bytes(style.data);
    // Blocks of other versions are passed over, leaving the style as the new document has it.
    if (version == 119 || version == 120) rc = parse_style(d, style.data, style.length, version);
  }
  uint8_t first_info[kDiskInfo];
  const bool set = rc == TESSEL_OK && disk.data;
  // The resource data lies in the fork buffer freed on the next line, so the block needed for the
  // disk search is copied first.
  if (set) std::memcpy(first_info, disk.data, kDiskInfo);
  tessel_format_free(fork.data);
  if (rc == TESSEL_OK) {
    if (set) {
      rc = read_multidisk(path, d, first_info);
    } else {
      int32_t channel = 0, row = 0;
      rc = read_data_rows(path, d, &channel, &row);
      // A single file must fill the document exactly; too few rows fail here, too many already
      // inside read_data_rows.
      if (rc == TESSEL_OK && (channel != d->channels || row != 0)) rc = TESSEL_ERROR_IO;
    }
  }
  if (rc != TESSEL_OK) {
    tessel_image_document_free(d);
    return rc;
  }
  *out = d;
  return TESSEL_OK;
}
