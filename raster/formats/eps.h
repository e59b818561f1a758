#pragma once
// Encapsulated PostScript images: a single EPS file (hexadecimal or binary
// image data under a prolog that prints on grey, colour and separating
// devices) and the five-file DCS form of a CMYK document (a master that
// names one plate file per process ink, and the four plates).
#include <cstdint>

#include "raster/document/conventions.h"

struct TesselByteCursor;
struct TesselImageDocument;

struct TesselEPSOptions {
  uint8_t transfer_functions;
  uint8_t halftone_screens;
  uint8_t bitmap_as_mask;
  uint8_t bottom_up;
  uint8_t has_bounding_box;
  TesselPoint bounding_box_min;  // PostScript points
  TesselPoint bounding_box_max;
};

struct TesselEPSLayout {
  int32_t depth;
  int32_t colour_channels;
  int32_t pad_channels;
  int32_t total_channels;
  int32_t row_bytes;
  int32_t plate;
  uint64_t data_bytes;
};

// ---- reading

// An EPS file of this engine's layout or a DCS master. 0; -1 null argument;
// -3 not such a file or an image layout not read here; -4 data shorter than
// the image or no data start line; -2 no memory. out is null on failure.
int tessel_read_eps_document(const char* path, TesselImageDocument** out);
// The same from the file's bytes already read; path names the master for
// the plates a DCS file points to.
int tessel_read_eps_document_from_bytes(const char* path, const uint8_t* data, uint64_t size,
                                        TesselImageDocument** out);
// The four plates of a master: plain file names in the master's folder only;
// a plate that names plates itself is -3.
int tessel_eps_read_dcs_plates(const char* master_path, const char* cyan, const char* magenta, const char* yellow,
                               const char* black, TesselImageDocument** out);
int tessel_eps_next_line(TesselByteCursor* cursor, char* buffer, uint64_t capacity);
int32_t tessel_eps_parse_int(const char** text);
int tessel_eps_read_data_byte(TesselByteCursor* cursor, int binary, uint8_t* out);
int tessel_eps_copy_header_value(const char* line, const char* key, char* out, uint64_t capacity);

// ---- layout and sizes (0: cannot be written)

int tessel_eps_document_layout(const TesselImageDocument* document, int binary, int flag, TesselEPSLayout* out);
int tessel_eps_document_dcs_plate_layout(const TesselImageDocument* document, int binary, int32_t plate,
                                         TesselEPSLayout* out);
uint64_t tessel_eps_document_max_encoded_length(const TesselImageDocument* document, int binary, int flag);
uint64_t tessel_eps_document_max_encoded_length_with_options(const TesselImageDocument* document, int binary,
                                                             int flag, TesselEPSOptions* options);
uint64_t tessel_eps_document_max_dcs_master_encoded_length(const TesselImageDocument* document, int binary);
uint64_t tessel_eps_document_max_dcs_master_encoded_length_with_options(const TesselImageDocument* document,
                                                                        int binary, const TesselEPSOptions* options);
uint64_t tessel_eps_document_max_dcs_plate_encoded_length(const TesselImageDocument* document, int binary);
uint64_t tessel_eps_document_max_dcs_plate_encoded_length_with_options(const TesselImageDocument* document,
                                                                       int binary, const TesselEPSOptions* options);

// 0 for text a PostScript procedure may carry into the file: printable
// ASCII, tab, CR and LF with balanced braces; -3 otherwise.
int tessel_eps_check_spot_function_text(const uint8_t* text, uint64_t n);

// ---- writing into a caller buffer (written is 0 first)

int tessel_eps_document_write_bytes(const TesselImageDocument* document, int binary, int flag, uint8_t* out,
                                    uint64_t capacity, uint64_t* written);
int tessel_eps_document_write_bytes_with_options(const TesselImageDocument* document, int binary, int flag,
                                                 TesselEPSOptions* options, uint8_t* out, uint64_t capacity,
                                                 uint64_t* written);
int tessel_eps_document_write_dcs_master_bytes(const TesselImageDocument* document, int binary, const char* cyan,
                                               const char* magenta, const char* yellow, const char* black,
                                               uint8_t* out, uint64_t capacity, uint64_t* written);
int tessel_eps_document_write_dcs_master_bytes_with_options(const TesselImageDocument* document, int binary,
                                                            const char* cyan, const char* magenta,
                                                            const char* yellow, const char* black,
                                                            const TesselEPSOptions* options, uint8_t* out,
                                                            uint64_t capacity, uint64_t* written);
int tessel_eps_document_write_dcs_plate_bytes(const TesselImageDocument* document, int binary, int32_t plate,
                                              uint8_t* out, uint64_t capacity, uint64_t* written);
int tessel_eps_document_write_dcs_plate_bytes_with_options(const TesselImageDocument* document, int binary,
                                                           int32_t plate, const TesselEPSOptions* options,
                                                           uint8_t* out, uint64_t capacity, uint64_t* written);

// The master and its four plates. Every file is first written to a
// temporary beside it; only when all five are written are they renamed into
// place, so a failure leaves the old files and removes only the temporaries.
int tessel_eps_document_write_dcs_files(const TesselImageDocument* document, int binary, const char* master_path,
                                        const char* cyan_path, const char* magenta_path, const char* yellow_path,
                                        const char* black_path);
int tessel_eps_document_write_dcs_files_with_options(const TesselImageDocument* document, int binary,
                                                     const char* master_path, const char* cyan_path,
                                                     const char* magenta_path, const char* yellow_path,
                                                     const char* black_path, const TesselEPSOptions* options);

// The cell ids a custom threshold screen is written for at this 16.16 angle:
// 0 with first..last and the 16.16 cell scale per id, or -3 when the angle
// gets no custom cell (not a multiple of 45 degrees).
int tessel_eps_custom_cell_ids(int32_t angle, int32_t* first, int32_t* last, int32_t* scale);

// ---- the PICT preview kept as resource "PICT" 256 in the file's fork

// The preview of rows x cols at depth 1 (error-diffused) or 8; out_owned
// says whether the caller frees it (the document itself may serve). -3 for
// a size, depth or document the preview cannot be made of.
int tessel_eps_make_preview_document(const TesselImageDocument* document, int32_t depth, int32_t rows, int32_t cols,
                                     TesselImageDocument** out, int* out_owned);
uint64_t tessel_eps_preview_resource_fork_max_encoded_length(const TesselImageDocument* document, int32_t depth,
                                                             int32_t rows, int32_t cols);
int tessel_eps_document_write_preview_resource_fork_bytes(const TesselImageDocument* document, int32_t depth,
                                                          int32_t rows, int32_t cols, uint8_t* out,
                                                          uint64_t capacity, uint64_t* written);
