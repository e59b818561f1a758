/*
 * Routes a file to one of the format readers or writers and carries the work that the formats have
 * in common. Reading picks a reader by the requested kind, then by extension, then by trying the
 * readers on the file's bytes; a document that was read then passes through finish_read, which
 * adds the resource fork's contents and records the kind. Writing turns the kind into a bounded
 * buffer through encode and writes it as the data fork, with separate paths for the own format and
 * for pictures kept as a resource. Results are passed as error codes, and the unsupported-format
 * code has a second meaning here: it lets the next candidate have its turn.
 */
#include "raster/formats/dispatch.h"

#include <algorithm>
#include <cstring>

#include "raster/formats/eps.h"
#include "raster/formats/format_file.h"
#include "raster/formats/format_support.h"
#include "raster/formats/gif.h"
#include "raster/formats/iff.h"
#include "raster/formats/internal_document.h"
#include "raster/formats/macpaint.h"
#include "raster/formats/pict.h"
#include "raster/formats/pixar.h"
#include "raster/formats/pixelpaint.h"
#include "raster/formats/psd.h"
#include "raster/formats/raw.h"
#include "raster/formats/resource_fork.h"
#include "raster/formats/scitex.h"
#include "raster/formats/targa.h"
#include "raster/formats/thunderscan.h"
#include "raster/formats/tiff.h"

namespace {

using Reader = int (*)(const char*, TesselImageDocument**);

// Goes on to the second layout only when the first reader says the format is not its own. Any
// other error, such as a failed allocation, comes back as it is and is not hidden by a second
// attempt.
int read_internal_kind(const char* path, TesselImageDocument** out) {
  const int rc = tessel_read_psd_document(path, out);
  if (rc != TESSEL_ERROR_UNSUPPORTED_FORMAT) return rc;
  return tessel_read_internal_document(path, out);
}

// Raw is missing because its reader also needs the read options, so the caller handles it before
// coming here. Null means that the kind has no reader of this signature.
Reader reader_for_kind(int32_t kind) {
  switch (kind) {
    case TESSEL_FILE_KIND_INTERNAL: return read_internal_kind;
    case TESSEL_FILE_KIND_EPS: return tessel_read_eps_document;
    case TESSEL_FILE_KIND_GIF: return tessel_read_gif_document;
    case TESSEL_FILE_KIND_IFF: return tessel_read_iff_document;
    case TESSEL_FILE_KIND_MACPAINT: return tessel_read_macpaint_document;
    case TESSEL_FILE_KIND_PICT: return tessel_read_pict_document;
    case TESSEL_FILE_KIND_PICT_RESOURCE: return tessel_read_pict_resource_document;
    case TESSEL_FILE_KIND_PIXAR: return tessel_read_pixar_document;
    case TESSEL_FILE_KIND_SCITEX: return tessel_read_scitex_document;
    case TESSEL_FILE_KIND_TARGA: return tessel_read_targa_document;
    case TESSEL_FILE_KIND_THUNDERSCAN: return tessel_read_thunderscan_document;
    case TESSEL_FILE_KIND_TIFF: return tessel_read_tiff_document;
    case TESSEL_FILE_KIND_PIXELPAINT: return tessel_read_pixelpaint_document;
    default: return nullptr;
  }
}

struct ExtensionKind {
  const char* extension;
  int32_t kind;
};

// A match here commits the read to that one reader, with no trial afterwards. Names such as .gif,
// .tif or .eps are absent and so are recognised by content. Each kind listed must have a case in
// reader_for_kind, because the lookup result is called without a null test.
constexpr ExtensionKind kReadExtensions[] = {
    {".tga", TESSEL_FILE_KIND_TARGA},      {".targa", TESSEL_FILE_KIND_TARGA},
    {".mac", TESSEL_FILE_KIND_MACPAINT},   {".pntg", TESSEL_FILE_KIND_MACPAINT},
    {".macpaint", TESSEL_FILE_KIND_MACPAINT}, {".pxr", TESSEL_FILE_KIND_PIXAR},
    {".px01", TESSEL_FILE_KIND_PIXELPAINT}, {".pixelpaint", TESSEL_FILE_KIND_PIXELPAINT},
    {".pict", TESSEL_FILE_KIND_PICT},      {".pct", TESSEL_FILE_KIND_PICT},
    {".scan", TESSEL_FILE_KIND_THUNDERSCAN}, {".ct", TESSEL_FILE_KIND_SCITEX},
};

// Wider than the reading table, since a file still to be written has no content to go by. The own
// format has no extension here and must be asked for by kind.
constexpr ExtensionKind kWriteExtensions[] = {
    {".tga", TESSEL_FILE_KIND_TARGA},       {".targa", TESSEL_FILE_KIND_TARGA},
    {".gif", TESSEL_FILE_KIND_GIF},         {".iff", TESSEL_FILE_KIND_IFF},
    {".ilbm", TESSEL_FILE_KIND_IFF},        {".eps", TESSEL_FILE_KIND_EPS},
    {".tif", TESSEL_FILE_KIND_TIFF},        {".tiff", TESSEL_FILE_KIND_TIFF},
    {".mac", TESSEL_FILE_KIND_MACPAINT},    {".pntg", TESSEL_FILE_KIND_MACPAINT},
    {".macpaint", TESSEL_FILE_KIND_MACPAINT}, {".pict", TESSEL_FILE_KIND_PICT},
    {".pct", TESSEL_FILE_KIND_PICT},        {".pxr", TESSEL_FILE_KIND_PIXAR},
    {".px01", TESSEL_FILE_KIND_PIXELPAINT}, {".pixelpaint", TESSEL_FILE_KIND_PIXELPAINT},
    {".raw", TESSEL_FILE_KIND_RAW},         {".ct", TESSEL_FILE_KIND_SCITEX},
    {".scan", TESSEL_FILE_KIND_THUNDERSCAN},
};

// Declared early because read_by_trial calls it before its definition.
int finish_read(const char* path, int32_t kind, TesselImageDocument** out);

// A reader of a file's bytes already in memory (path for readers that look
// beside the file).
using BytesReader = int (*)(const char* path, const uint8_t* data, uint64_t size, TesselImageDocument** out);

// Gives a reader that needs no path the common BytesReader signature. The reader is a template
// argument, so each use is a plain function whose address can stand in a constexpr table.
template <int (*Read)(const uint8_t*, uint64_t, TesselImageDocument**)>
int from_bytes(const char*, const uint8_t* data, uint64_t size, TesselImageDocument** out) {
  return Read(data, size, out);
}

// The own kind: a Photoshop file in the data fork, else the resource-fork
// layout (which reads the fork, not these bytes).
int read_internal_kind_bytes(const char* path, const uint8_t* data, uint64_t size, TesselImageDocument** out) {
  // An empty data fork is treated as not being a Photoshop file, which lets the resource-fork
  // layout have its turn.
  const int rc = size ? tessel_read_psd_document_from_bytes(data, size, out) : TESSEL_ERROR_UNSUPPORTED_FORMAT;
  if (rc != TESSEL_ERROR_UNSUPPORTED_FORMAT) return rc;
  return tessel_read_internal_document(path, out);
}

// Pairs a reader with the kind to record when it succeeds, as the trial has no other way to learn
// which format the file had.
struct TrialReader {
  int32_t kind;
  BytesReader read;
};

// The readers a name without a known extension is tried with, in order. The
// file is read once and every reader looks at the same bytes.
constexpr TrialReader kTrialReaders[] = {
    {TESSEL_FILE_KIND_GIF, from_bytes<tessel_read_gif_document_from_bytes>},
    {TESSEL_FILE_KIND_IFF, from_bytes<tessel_read_iff_document_from_bytes>},
    {TESSEL_FILE_KIND_TIFF, from_bytes<tessel_read_tiff_document_from_bytes>},
    {TESSEL_FILE_KIND_EPS, tessel_read_eps_document_from_bytes},
    {TESSEL_FILE_KIND_PIXAR, from_bytes<tessel_read_pixar_document_from_bytes>},
    {TESSEL_FILE_KIND_THUNDERSCAN, from_bytes<tessel_read_thunderscan_document_from_bytes>},
    {TESSEL_FILE_KIND_SCITEX, from_bytes<tessel_read_scitex_document_from_bytes>},
    {TESSEL_FILE_KIND_INTERNAL, read_internal_kind_bytes},
};

// Tries the readers in turn on the file's bytes. An empty or unopenable data
// fork (-3 from the file read) leaves only the own kind's resource fork to
// try, as every data-fork reader would have answered -3 itself.
int read_by_trial(const char* path, TesselImageDocument** out) {
  // Starts out null and empty; the bytes are owned here and are freed once after the loop,
  // whatever the readers answer.
  TesselByteBuffer file{nullptr, 0};
  const int read = tessel_read_file_bytes(path, &file);
  if (read == TESSEL_ERROR_UNSUPPORTED_FORMAT) {
    const int rc = tessel_read_internal_document(path, out);
    return rc == TESSEL_OK ? finish_read(path, TESSEL_FILE_KIND_INTERNAL, out) : rc;
  }
  // A failure other than unsupported format ends the read here, before a reader is tried.
  if (read != TESSEL_OK) return read;
  int rc = TESSEL_ERROR_UNSUPPORTED_FORMAT;
  int32_t kind = TESSEL_FILE_KIND_INTERNAL;
  for (const TrialReader& t : kTrialReaders) {
    rc = t.read(path, file.data, file.size, out);
    kind = t.kind;
    // The first answer other than unsupported format ends the trial, errors included. A GIF that
    // its reader recognises but cannot finish therefore reports that error and is not offered to
    // the IFF reader. On leaving, kind is that of the last reader tried, which on success is the
    // one that made the document.
    if (rc != TESSEL_ERROR_UNSUPPORTED_FORMAT) break;
  }
  // Freed before finish_read, so a document must not keep pointers into these bytes.
  tessel_format_free(file.data);
  return rc == TESSEL_OK ? finish_read(path, kind, out) : rc;
}

// Takes the file's resource fork into the document and records its kind.
int finish_read(const char* path, int32_t kind, TesselImageDocument** out) {
  // The fork is read from the path again, whichever reader produced the document, so data-fork
  // formats get their miscellaneous resources too.
  TesselByteBuffer fork{nullptr, 0};
  int rc = tessel_read_internal_resource_fork(path, &fork);
  if (rc == TESSEL_OK) {
    rc = tessel_image_document_read_misc_resources_from_resource_fork(*out, fork.data, fork.size);
    // Released whether or not the resources could be taken in, as the result is tested further
    // down.
    tessel_format_free(fork.data);
  } else if (rc == TESSEL_ERROR_UNSUPPORTED_FORMAT) {
    // A file without a readable resource fork is normal, so this answer counts as success with
    // nothing to add.
    rc = TESSEL_OK;
  }
  if (rc != TESSEL_OK) {
    // The document came in complete and belongs to this function until it succeeds. Freeing it and
    // clearing the pointer keeps the promise that out is null on failure.
    tessel_image_document_free(*out);
    *out = nullptr;
    return rc;
  }
  // Comes last, so the kind is recorded only on a document that is really handed out.
  tessel_format_mark_read(*out, kind);
  return TESSEL_OK;
}

// Encodes the document with one of the data-fork writers. 0 with a new buffer.
int encode(const TesselImageDocument* d, int32_t kind, uint8_t** out, uint64_t* out_size) {
  *out = nullptr;
  *out_size = 0;
  // Two switches work as a pair: the first asks for an upper bound, the second writes into a
  // buffer of that size. The options passed must agree, as with 32 for Targa in both places; a
  // bound asked for with other options could be too small. A new kind needs a case in both.
  uint64_t size = 0;
  switch (kind) {
    case TESSEL_FILE_KIND_EPS: size = tessel_eps_document_max_encoded_length(d, 0, 0); break;
    case TESSEL_FILE_KIND_GIF: size = tessel_gif_document_max_encoded_length(d); break;
    case TESSEL_FILE_KIND_IFF: size = tessel_iff_document_max_encoded_length(d); break;
    case TESSEL_FILE_KIND_MACPAINT: size = tessel_macpaint_document_max_encoded_length(d); break;
    case TESSEL_FILE_KIND_PICT: size = tessel_pict_document_max_encoded_length(d, 1); break;
    case TESSEL_FILE_KIND_PIXAR: size = tessel_pixar_document_max_encoded_length(d); break;
    case TESSEL_FILE_KIND_PIXELPAINT: size = tessel_pixelpaint_document_max_encoded_length(d, 0); break;
    case TESSEL_FILE_KIND_RAW: size = tessel_raw_document_data_fork_byte_count(d, 0); break;
    case TESSEL_FILE_KIND_SCITEX: size = tessel_scitex_document_max_encoded_length(d); break;
    case TESSEL_FILE_KIND_TARGA: size = tessel_targa_document_max_encoded_length(d, 32); break;
    case TESSEL_FILE_KIND_THUNDERSCAN: size = tessel_thunderscan_document_max_encoded_length(d, 1); break;
    case TESSEL_FILE_KIND_TIFF: size = tessel_tiff_document_max_encoded_length(d, 0); break;
    default: size = 0; break;  // formats without a writer here
  }
  // Zero stands both for a kind without a case above and for a document that the format cannot
  // hold.
  if (size == 0) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  auto* buffer = static_cast<uint8_t*>(tessel_format_alloc(size));
  if (!buffer) return TESSEL_ERROR_ALLOCATION_FAILED;
  uint64_t written = 0;
  int rc = TESSEL_ERROR_UNSUPPORTED_FORMAT;
  switch (kind) {
    case TESSEL_FILE_KIND_EPS: rc = tessel_eps_document_write_bytes(d, 0, 0, buffer, size, &written); break;
    case TESSEL_FILE_KIND_GIF: rc = tessel_gif_document_write_bytes(d, buffer, size, &written); break;
    case TESSEL_FILE_KIND_IFF: rc = tessel_iff_document_write_bytes(d, buffer, size, &written); break;
    case TESSEL_FILE_KIND_MACPAINT: rc = tessel_macpaint_document_write_bytes(d, 1, buffer, size, &written); break;
    case TESSEL_FILE_KIND_PICT: rc = tessel_pict_document_write_bytes(d, 1, buffer, size, &written); break;
    case TESSEL_FILE_KIND_PIXAR: rc = tessel_pixar_document_write_bytes(d, buffer, size, &written); break;
    case TESSEL_FILE_KIND_PIXELPAINT:
      rc = tessel_pixelpaint_document_write_bytes(d, 0, 1, buffer, size, &written);
      break;
    case TESSEL_FILE_KIND_RAW: rc = tessel_raw_document_write_bytes(d, 0, 0, buffer, size, &written); break;
    case TESSEL_FILE_KIND_SCITEX: rc = tessel_scitex_document_write_bytes(d, "", buffer, size, &written); break;
    case TESSEL_FILE_KIND_TARGA: rc = tessel_targa_document_write_bytes(d, 32, buffer, size, &written); break;
    case TESSEL_FILE_KIND_THUNDERSCAN:
      rc = tessel_thunderscan_document_write_bytes(d, 1, buffer, size, &written);
      break;
    case TESSEL_FILE_KIND_TIFF: rc = tessel_tiff_document_write_bytes(d, 1, 0, buffer, size, &written); break;
    default: break;
  }
  // The bound was a promise made by the same format, so a larger count is reported as an error and
  // the buffer is dropped.
  if (rc == TESSEL_OK && written > size) rc = TESSEL_ERROR_IO;
  if (rc != TESSEL_OK) {
    tessel_format_free(buffer);
    return rc;
  }
  *out = buffer;
  *out_size = written;
  return TESSEL_OK;
}


// The fork with the document's miscellaneous resources after its own.
int merge_misc(const TesselImageDocument* d, uint8_t** fork, uint64_t* size) {
  // On success the caller's pointer and size may have been replaced by a larger fork; on failure
  // they are untouched. Either way the caller owns whatever the pointer holds and frees it once.
  if (!*fork) return TESSEL_ERROR_INVALID_ARGUMENT;
  // Nothing to add, so the fork stays as it was built and no second buffer is made.
  if (tessel_image_document_misc_resource_count(d) == 0) return TESSEL_OK;
  const uint64_t merged_size = tessel_image_document_resource_fork_with_misc_resources_byte_count(d, *fork, *size);
  if (merged_size == 0) return TESSEL_ERROR_IO;
  auto* merged = static_cast<uint8_t*>(tessel_format_alloc(merged_size));
  if (!merged) return TESSEL_ERROR_ALLOCATION_FAILED;
  uint64_t n = 0;
  int rc = tessel_image_document_write_resource_fork_with_misc_resources_bytes(d, *fork, *size, merged, merged_size, &n);
  if (rc == TESSEL_OK && n > merged_size) rc = TESSEL_ERROR_IO;
  if (rc != TESSEL_OK) {
    tessel_format_free(merged);
    return rc;
  }
  // The old fork is released only after the merged one is complete, because the writer above reads
  // from it.
  tessel_format_free(*fork);
  *fork = merged;
  *size = n;
  return TESSEL_OK;
}

// Merges the miscellaneous resources into a built fork and attaches it.
int attach_fork(const char* path, const TesselImageDocument* d, uint8_t* fork, uint64_t size) {
  // Takes over the fork. The local pointer is passed by address, so the release below hits the
  // merged buffer if there is one and the given buffer otherwise.
  int rc = merge_misc(d, &fork, &size);
  if (rc == TESSEL_OK) rc = tessel_write_internal_resource_fork(path, fork, size);
  tessel_format_free(fork);
  return rc;
}

// A picture kept only as a resource: an empty data fork, then the fork.
int write_pict_resource_file(const char* path, const TesselImageDocument* d) {
  const char* slash = std::strrchr(path, '/');
  const char* name = slash ? slash + 1 : path;
  // A resource name is stored behind a single length byte, hence the cap of 255. For a path such
  // as art/Logo the name is Logo with length 4; a path ending in a slash gives length 0 and a null
  // pointer.
  const uint64_t name_length = std::min<uint64_t>(std::strlen(name), 255);
  const auto* name_bytes = name_length ? reinterpret_cast<const uint8_t*>(name) : nullptr;
  const uint64_t size = tessel_pict_resource_fork_max_encoded_length_with_name(d, 0, name_bytes, name_length);
  if (size == 0) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  auto* fork = static_cast<uint8_t*>(tessel_format_alloc(size));
  if (!fork) return TESSEL_ERROR_ALLOCATION_FAILED;
  uint64_t n = 0;
  int rc = tessel_pict_document_write_resource_fork_bytes_with_name(d, 0, name_bytes, name_length, fork, size, &n);
  if (rc == TESSEL_OK && n > size) rc = TESSEL_ERROR_IO;
  // From here on n is the length to write and no longer the bound's companion: the merge may
  // replace both the fork and n.
  if (rc == TESSEL_OK) rc = merge_misc(d, &fork, &n);
  // The fork is finished in memory before the disk is touched, so an encoding or merging error
  // leaves an existing file as it was. The empty data fork goes first because the resource fork is
  // then attached to the file at that path.
  if (rc == TESSEL_OK) rc = tessel_write_file_bytes(path, nullptr, 0);
  if (rc == TESSEL_OK) rc = tessel_write_internal_resource_fork(path, fork, n);
  tessel_format_free(fork);
  return rc;
}

// PixelPaint's thumbnail fork, written after its data fork.
int write_pixelpaint_fork(const char* path, const TesselImageDocument* d) {
  const uint64_t size = tessel_pixelpaint_resource_fork_max_encoded_length();
  if (size == 0) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  auto* fork = static_cast<uint8_t*>(tessel_format_alloc(size));
  if (!fork) return TESSEL_ERROR_ALLOCATION_FAILED;
  uint64_t n = 0;
  const int rc = tessel_pixelpaint_write_resource_fork_bytes(fork, size, &n);
  if (rc != TESSEL_OK) {
    tessel_format_free(fork);
    return rc;
  }
  // Ownership passes to attach_fork, which frees the buffer on success and on failure, so there is
  // no release here.
  return attach_fork(path, d, fork, n);
}

}  // namespace

int tessel_read_document_from_file(const char* path, const TesselReadOptions* options, TesselImageDocument** out) {
  // Cleared before the arguments are checked, so a caller with a null path also gets a null
  // document.
  if (out) *out = nullptr;
  if (!path || !out) return TESSEL_ERROR_INVALID_ARGUMENT;
  const int32_t kind = options ? options->kind : TESSEL_FILE_KIND_BY_EXTENSION;
  // Handled apart because the raw reader takes its description of the file from the options. They
  // cannot be null at this point, as the kind was read from them.
  if (kind == TESSEL_FILE_KIND_RAW) {
    const int rc = tessel_read_raw_document(path, options, out);
    return rc == TESSEL_OK ? finish_read(path, kind, out) : rc;
  }
  // An explicit kind overrides the extension and is final: if that reader refuses the file, the
  // others are not tried.
  if (kind != TESSEL_FILE_KIND_BY_EXTENSION) {
    const Reader reader = reader_for_kind(kind);
    if (!reader) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
    const int rc = reader(path, out);
    return rc == TESSEL_OK ? finish_read(path, kind, out) : rc;
  }
  for (const ExtensionKind& e : kReadExtensions) {
    if (!tessel_path_has_extension(path, e.extension)) continue;
    // The result of the lookup is used directly, which holds as long as the table lists no kind
    // without a reader.
    const int rc = reader_for_kind(e.kind)(path, out);
    return rc == TESSEL_OK ? finish_read(path, e.kind, out) : rc;
  }
  return read_by_trial(path, out);
}

// Kinds start at 0 and the error is negative, so one integer carries both and the range test in
// the writing function catches a name without a match.
int32_t tessel_file_kind_for_write_path(const char* path) {
  for (const ExtensionKind& e : kWriteExtensions)
    if (tessel_path_has_extension(path, e.extension)) return e.kind;
  return TESSEL_ERROR_UNSUPPORTED_FORMAT;
}

int tessel_write_document_to_file(const char* path, const TesselImageDocument* d, int32_t kind) {
  if (!path || !d) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (kind == TESSEL_FILE_KIND_BY_EXTENSION) kind = tessel_file_kind_for_write_path(path);
  // Relies on TIFF being the highest kind number. A kind added after it would be refused here
  // until this limit moves.
  if (kind < 0 || kind > TESSEL_FILE_KIND_TIFF) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  // The own format writes both of its forks itself.
  if (kind == TESSEL_FILE_KIND_INTERNAL) return tessel_internal_document_write_file(path, d);
  // Kept out of encode because its picture goes into the resource fork, while encode yields
  // data-fork bytes.
  if (kind == TESSEL_FILE_KIND_PICT_RESOURCE) return write_pict_resource_file(path, d);
  uint8_t* bytes = nullptr;
  uint64_t n = 0;
  int rc = encode(d, kind, &bytes, &n);
  if (rc != TESSEL_OK) return rc;
  // The whole file is in memory by now, so an encoding error has already returned without touching
  // the path.
  rc = tessel_write_file_bytes(path, bytes, n);
  tessel_format_free(bytes);
  // The data fork stays written when the fork cannot be.
  if (rc == TESSEL_OK && kind == TESSEL_FILE_KIND_PIXELPAINT) rc = write_pixelpaint_fork(path, d);
  return rc;
}
