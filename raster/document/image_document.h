#pragma once
// The image document record: the one record through which the engine sees an
// image (geometry and mode, colour table, one plane array per channel, ruler
// origin, selection, floating selection, paste controls, file state, revert
// snapshot, print, style and resource blocks).
//
// The record is plain and trivially copyable: a host may keep a copy inside
// its own object, as long as the owner of every pointer in it is settled
// before either copy is freed. tessel_image_document_release_owned_arrays
// empties such an embedded record without freeing it.
#include <cstdint>
#include <type_traits>

#include "raster/document/conventions.h"
#include "raster/document/vmarray.h"

// Four-character codes: first character in the most significant byte.
constexpr std::uint32_t tessel_four_cc(char a, char b, char c, char d) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(a)) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(d));
}
inline constexpr std::uint32_t TESSEL_FILE_TYPE_NATIVE = tessel_four_cc('8', 'D', 'O', 'D');

// Paste blend modes.
inline constexpr std::int32_t TESSEL_PASTE_NORMAL = 0;
inline constexpr std::int32_t TESSEL_PASTE_COLOR_ONLY = 1;
inline constexpr std::int32_t TESSEL_PASTE_DARKEN_ONLY = 2;
inline constexpr std::int32_t TESSEL_PASTE_LIGHTEN_ONLY = 3;

// How a pasted float is blended: twenty signed 32-bit words. Ranges are grey,
// red, green, blue; a range whose low bound exceeds its high bound excludes the
// values between them instead.
struct TesselPasteControls {
  std::int32_t float_low[4];   // 0..255, default 0
  std::int32_t float_high[4];  // 0..255, default 255
  std::int32_t under_low[4];   // 0..255, default 0
  std::int32_t under_high[4];  // 0..255, default 255
  std::int32_t blend_mode;     // TESSEL_PASTE_*, default normal
  std::int32_t opacity;        // percent 0..100, default 100
  std::int32_t fuzziness;      // soft-edge width of every range 0..100, default 0
  std::int32_t matte;          // -1 none, else the value the float was composited against
};

// Screen of one ink: 16.16 frequency in lines per unit, unit (1 per inch),
// 16.16 angle in degrees, and shape (0 and up built-in dots; negative: minus
// the length of the custom spot data of the same slot).
struct TesselHalftoneScreen {
  std::int32_t frequency;
  std::int32_t frequency_unit;
  std::int32_t angle;
  std::int32_t shape;
};

// Transfer of one ink: outputs in percent at inputs 0, 25, 50, 75, 100 (-1 not set).
struct TesselTransferSpec {
  std::int32_t points[5];
};

// The style block, copied whole by tessel_image_document_copy_style_info_from_document
// and stored by the historical formats. Slot 0 is the single ink (grey and
// multichannel), slots 1..4 cyan, magenta, yellow, black.
struct TesselStyleInfo {
  std::uint32_t resolution;       // 16.16 pixels per unit, default 72.0
  std::int32_t resolution_unit;   // 1 per inch, 2 per centimetre
  std::int32_t width_unit;        // 1..5 inches, centimetres, points, picas, columns
  std::int32_t height_unit;       // 1..4
  std::int32_t style_reserved;    // default 140
  TesselHalftoneScreen screens[5];
  TesselTransferSpec transfers[5];
  std::uint8_t style_flags[6];
  std::int32_t style_fixed;       // 16.16
  std::int32_t style_unit;        // default 3
};

// One miscellaneous resource kept with the document.
struct TesselMiscResource {
  std::uint32_t type;     // four-character code
  std::int16_t id;
  std::int16_t reserved;  // always 0
  std::uint8_t* data;     // owned; null only when length is 0
  std::uint64_t length;
};

inline constexpr int TESSEL_FLOAT_PLANES = 3;
inline constexpr int TESSEL_SPOT_SLOTS = 5;
inline constexpr std::uint64_t TESSEL_MAX_SPOT_DATA = 32767;

struct TesselImageDocument {
  // Geometry and colour.
  std::int32_t rows;      // 1..32767
  std::int32_t cols;      // 1..32767
  std::int32_t depth;     // 8; 1 (halftone); 3..7 (one-channel indexed, one byte per pixel)
  std::int32_t channels;  // 1..16
  std::int32_t mode;      // TESSEL_MODE_*
  std::uint8_t color_table[3][256];  // red, green, blue
  TesselVMArray* channel_arrays[TESSEL_MAX_CHANNELS];  // owned; plane i for i < channels

  // Rulers and selection.
  TesselPoint ruler_origin;
  TesselPoint selection_top_left;  // empty rectangle: no selection
  TesselPoint selection_bottom_right;
  TesselVMArray* selection_mask;  // owned; null: the plain rectangle, else a plane of its size

  // Floating selection.
  std::uint8_t float_active;  // the selection is the float's own
  std::uint8_t float_cut;     // lifted with a fill, composited as an opaque rectangle
  std::int32_t float_source_channel;  // -1 the colour composite
  TesselPoint float_top_left;
  TesselPoint float_bottom_right;
  TesselVMArray* float_mask;  // owned
  TesselVMArray* float_planes[TESSEL_FLOAT_PLANES];        // owned
  TesselVMArray* float_below_planes[TESSEL_FLOAT_PLANES];  // owned
  TesselVMArray* float_alpha;  // owned; of the document's size
  void* float_command_owner;   // not owned

  // Paste controls.
  std::uint8_t has_paste_controls;
  TesselPasteControls paste_controls;

  // Edit and file state.
  std::int32_t pending_marks;
  std::int32_t pending_marks_aux;
  std::uint8_t native_file;
  std::uint8_t foreign_file;
  std::uint8_t dirty;
  std::int32_t pending_change_count;
  std::int32_t file_format;     // 0 native, 1..13 historical formats
  std::uint32_t file_type;      // four-character code
  std::uint32_t file_creator;   // four-character code
  std::uint8_t save_data_fork;
  std::uint8_t save_resource_fork;
  std::uint8_t revert_flag;

  // Revert snapshot.
  std::int32_t saved_rows;
  std::int32_t saved_cols;
  std::int32_t saved_channels;
  std::int32_t saved_mode;
  TesselVMArray* magic_channel_arrays[TESSEL_MAX_CHANNELS];  // owned

  // Information blocks.
  std::uint8_t* print_info;  // owned
  std::uint64_t print_info_length;
  TesselMiscResource* misc_resources;  // owned array
  std::uint64_t misc_resource_count;

  // Style information and its spot data.
  TesselStyleInfo style;
  std::uint8_t* spot_data[TESSEL_SPOT_SLOTS];  // owned
  std::uint64_t spot_data_length[TESSEL_SPOT_SLOTS];
};

static_assert(std::is_trivially_copyable_v<TesselImageDocument>);
static_assert(std::is_trivially_copyable_v<TesselVMArray>);

// ---------------------------------------------------------------------------
// Creation, validation, copy, release
// ---------------------------------------------------------------------------

TesselError tessel_image_document_create(std::int32_t rows, std::int32_t cols, std::int32_t depth,
                                         std::int32_t channels, std::int32_t mode, TesselImageDocument** out);
void tessel_image_document_free(TesselImageDocument* document);
TesselError tessel_image_document_clone(const TesselImageDocument* document, TesselImageDocument** out);
void tessel_image_document_release_owned_arrays(TesselImageDocument* document);
void tessel_image_document_default_state(TesselImageDocument* document);
int tessel_image_document_valid_size(const TesselImageDocument* document);
std::int32_t tessel_image_document_interleave(const TesselImageDocument* document, std::int32_t channel);
void tessel_image_document_default_mode(TesselImageDocument* document);
TesselImageDocument* tessel_image_document_copy_file_state(TesselImageDocument* destination,
                                                           const TesselImageDocument* source);
TesselError tessel_image_document_swap_all_channel_buffers(TesselImageDocument* document, TesselVMArray** buffers,
                                                           std::int32_t count);

// ---------------------------------------------------------------------------
// Geometry queries
// ---------------------------------------------------------------------------

TesselRect tessel_image_document_bounds_rect(const TesselImageDocument* document);
TesselRect tessel_image_document_sect_bounds_rect(const TesselImageDocument* document, TesselPoint top_left,
                                                  TesselPoint bottom_right);
int tessel_image_document_has_selection(const TesselImageDocument* document);
int tessel_image_document_has_selection_mask(const TesselImageDocument* document);
TesselRect tessel_image_document_selection_rect(const TesselImageDocument* document);

// ---------------------------------------------------------------------------
// Print record
// ---------------------------------------------------------------------------

TesselError tessel_image_document_set_print_info(TesselImageDocument* document, const std::uint8_t* bytes,
                                                 std::uint64_t size);
std::uint64_t tessel_image_document_print_info_length(const TesselImageDocument* document);
TesselError tessel_image_document_copy_print_info(const TesselImageDocument* document, std::uint8_t* buffer,
                                                  std::uint64_t capacity, std::uint64_t* out_length);
void tessel_image_document_release_print_info(TesselImageDocument* document);

// ---------------------------------------------------------------------------
// Style information and spot data
// ---------------------------------------------------------------------------

TesselError tessel_image_document_copy_style_info_from_document(TesselImageDocument* destination,
                                                                const TesselImageDocument* source);
void tessel_image_document_clear_style_spots(TesselImageDocument* document);
TesselError tessel_image_document_set_style_spot_data(TesselImageDocument* document, std::uint32_t slot,
                                                      const std::uint8_t* bytes, std::uint64_t size);
std::uint64_t tessel_image_document_style_spot_length(const TesselImageDocument* document, std::uint32_t slot);
TesselError tessel_image_document_copy_style_spot_data(const TesselImageDocument* document, std::uint32_t slot,
                                                       std::uint8_t* buffer, std::uint64_t capacity,
                                                       std::uint64_t* out_length);

// ---------------------------------------------------------------------------
// Miscellaneous resource list
// ---------------------------------------------------------------------------

void tessel_image_document_clear_misc_resources(TesselImageDocument* document);
std::uint64_t tessel_image_document_misc_resource_count(const TesselImageDocument* document);
TesselError tessel_image_document_add_misc_resource(TesselImageDocument* document, std::uint32_t type,
                                                    std::int16_t id, const std::uint8_t* bytes,
                                                    std::uint64_t size);
TesselError tessel_image_document_copy_misc_resources_from_document(TesselImageDocument* destination,
                                                                    const TesselImageDocument* source);

// ---------------------------------------------------------------------------
// Paste controls
// ---------------------------------------------------------------------------

void tessel_paste_controls_default(TesselPasteControls* controls);
