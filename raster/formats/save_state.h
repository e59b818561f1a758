#pragma once
// The file state of a document around save, open and revert: which
// historical format a file is in and what each format can store, the default
// save information of each format, the size of an EPS file's image data, and
// the small state changes the host makes when it saves, opens or reverts.
//
// Every function returns 0 on success and -1 for a null document or a null
// required pointer unless its line says otherwise.
#include <cstdint>

#include "raster/document/conventions.h"

struct TesselImageDocument;

// Historical formats 0..13; 0 is the native format.
inline constexpr int32_t TESSEL_FILE_FORMAT_COUNT = 14;

struct TesselSaveInfo {
  uint32_t file_type;     // four-character code, first character most significant
  uint32_t file_creator;
  uint8_t data_fork;
  uint8_t resource_fork;
  uint8_t reserved[2];    // always 0
};

// The table row of a format. For a format other than -1 the info is first set
// to type "????", creator "8DOD" and no forks; -1 for format -1, a null info or
// a format outside 0..13.
TesselError tessel_image_format_default_save_info(int32_t format, TesselSaveInfo* info);

// 1 when the document is valid and the format can store its mode and size.
int tessel_image_document_historical_format_can_write(const TesselImageDocument* document, int32_t format);
int tessel_eps_document_can_write(const TesselImageDocument* document);
// Bytes of an EPS file's image data: rows x cols, an eighth of it for
// halftone, four times for indexed and RGB, five for CMYK (0 with omit_cmyk),
// doubled unless binary. 0 for an invalid document, modes 5 and 6 or overflow.
uint64_t tessel_eps_document_data_fork_byte_count(const TesselImageDocument* document, int binary, int omit_cmyk);

// ---- saving

TesselError tessel_image_document_save_again_state(TesselImageDocument* document);
TesselError tessel_image_document_prepare_save_dispatch_state(const TesselImageDocument* document,
                                                              int use_file_format, int choose_second, int32_t first,
                                                              int32_t second, int32_t* out_format,
                                                              int32_t* out_value);
TesselError tessel_image_document_prepare_save_dispatch_historical_state(const TesselImageDocument* document,
                                                                         int choose_second, int32_t first,
                                                                         int32_t second, int32_t* out_format,
                                                                         int32_t* out_value);
TesselError tessel_image_document_about_to_save_state(TesselImageDocument* document, const TesselSaveInfo* info,
                                                      int with_resource);
// Adds the byte counts of the parts a save writes to the running totals; -1
// (totals unchanged) for a null total or a sum that overflows.
TesselError tessel_image_document_add_save_disk_space_bytes(int with_data, int with_resource, int with_extra,
                                                            uint64_t data_bytes, uint64_t resource_bytes,
                                                            uint64_t extra_bytes, uint64_t* data_total,
                                                            uint64_t* resource_total);
TesselError tessel_image_document_finish_save_state(TesselImageDocument* document);
TesselError tessel_image_document_saved_on_state(TesselImageDocument* document);
TesselError tessel_image_document_get_save_file_info(const TesselImageDocument* document, int32_t* out_first,
                                                     int32_t* out_second);

// ---- opening

TesselError tessel_image_document_already_open_prepare_state(TesselImageDocument* document);
TesselError tessel_image_document_already_open_fix_state(TesselImageDocument* document);

// The host's test of whether one of the open documents shows a file: stores
// the index of that document through index, or leaves -1.
using TesselAlreadyOpenMatch = int (*)(TesselImageDocument* const* documents, int32_t count, int32_t* index,
                                       const void* argument, int32_t* out_index, const void* second_argument,
                                       const void* third_argument, void* user_data);
// Runs match with every document prepared as having a native file and fixes
// them afterwards; the callback's code when not 0, else the index (which must
// lie in -1..count - 1) through out_index when given.
TesselError tessel_image_documents_already_open_state(TesselImageDocument* const* documents, int32_t count,
                                                      TesselAlreadyOpenMatch match, const void* argument,
                                                      int32_t* out_index, const void* second_argument,
                                                      const void* third_argument, void* user_data);

// ---- reverting

TesselError tessel_image_document_my_revert_prepare_state(TesselImageDocument* document, int32_t* out_format);
TesselError tessel_image_document_my_revert_finish_state(TesselImageDocument* document);

// Frees and clears the revert snapshot planes and takes the current geometry
// as the saved one; null is ignored.
void tessel_image_document_clear_magic_data(TesselImageDocument* document);
