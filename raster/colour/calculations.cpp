/*
 * Channel arithmetic on 8-bit image documents: blending, adding, multiplying, masking, copying and
 * filling planes, into an existing document, a new document or an undoable command. The byte
 * functions at the top check their arguments and hand one row at a time to the kernel table. The
 * document operations validate selectors and sizes, compute the result in scratch planes and then
 * store it, so a source may also be the destination. The command variants clone the destination
 * planes first, and undo swaps those clones with the document's planes. Selectors are channel
 * indexes, with -1 for the RGB composite and -2 for the selection.
 */
#include "raster/colour/calculations.h"

#include <cstring>

#include "raster/colour/calc_kernels.h"
#include "raster/colour/lut.h"
#include "raster/document/alloc.h"
#include "raster/document/channels.h"
#include "raster/selection/float_state.h"
#include "raster/selection/selection_commands.h"

// ---------------------------------------------------------------------------
// Byte kernels
// ---------------------------------------------------------------------------

namespace {

// Keeps scale and offset inside the range the add and subtract kernels expect. The byte functions
// return without writing when it fails, while prepare_spec turns the same failure into an error
// code.
bool add_params_ok(std::int32_t scale, std::int32_t offset) {
  return scale >= 1000 && scale <= 2000 && offset >= -255 && offset <= 255;
}

// Callers test for a positive length first; a negative one would convert to a huge size_t and run
// the kernel far past the row.
std::size_t len(std::int32_t n) { return static_cast<std::size_t>(n); }

}  // namespace

// Builds one weighted table for each side of a blend. Since 255 is odd, no rounding tie can occur,
// so the two entries at an index i always add up to exactly i. The sum of an entry from each table
// therefore never exceeds 255, and blending two equal bytes can keep their value. Percentages 0
// and 100 are refused.
TesselError tessel_calculate_make_blend_maps_u8(std::uint8_t* first_map, std::uint8_t* second_map,
                                                std::uint32_t percent) {
  if (!first_map || !second_map || percent < 1 || percent > 99) return TESSEL_ERROR_INVALID_ARGUMENT;
  // The first weight on a 0..255 scale, rounded to nearest: 50 percent gives (12750 + 50) / 100 =
  // 128, which leaves 127 for the second map. Over 1..99 percent it runs from 3 to 252, so neither
  // weight becomes 0.
  const std::uint32_t b = (percent * 255 + 50) / 100;
  for (std::uint32_t i = 0; i < 256; ++i) {
    // Adding 127 before the division rounds to nearest. With b = 128 and i = 100 this is (12800 +
    // 127) / 255 = 50, and the second map gets (12700 + 127) / 255 = 50.
    first_map[i] = static_cast<std::uint8_t>((b * i + 127) / 255);
    second_map[i] = static_cast<std::uint8_t>(((255 - b) * i + 127) / 255);
  }
  return TESSEL_OK;
}

// The destination map comes before the source map, while the source row comes before the
// destination row. Mixing up the maps would exchange the two blend weights.
void tessel_calculate_blend_bytes_u8(const std::uint8_t* source, std::uint8_t* destination, std::int32_t length,
                                     const std::uint8_t* destination_map, const std::uint8_t* source_map) {
  if (!source || !destination || !destination_map || !source_map || length < 1) return;
  tessel_calc_kernels()->blend(source, destination, len(length), destination_map, source_map);
}

// Parameters out of range leave the destination as it was and report nothing, so callers that need
// an error must check beforehand, as prepare_spec does.
void tessel_calculate_add_bytes_u8(const std::uint8_t* source, std::uint8_t* destination, std::int32_t length,
                                   std::int32_t scale, std::int32_t offset) {
  if (!source || !destination || length < 1 || !add_params_ok(scale, offset)) return;
  tessel_calc_kernels()->add(source, destination, len(length), scale, offset);
}

void tessel_calculate_subtract_bytes_u8(const std::uint8_t* source, std::uint8_t* destination, std::int32_t length,
                                        std::int32_t scale, std::int32_t offset) {
  if (!source || !destination || length < 1 || !add_params_ok(scale, offset)) return;
  tessel_calc_kernels()->subtract(source, destination, len(length), scale, offset);
}

void tessel_calculate_multiply_bytes_u8(const std::uint8_t* source, std::uint8_t* destination, std::int32_t length) {
  if (source && destination && length > 0) tessel_calc_kernels()->multiply(source, destination, len(length));
}

void tessel_calculate_screen_bytes_u8(const std::uint8_t* source, std::uint8_t* destination, std::int32_t length) {
  if (source && destination && length > 0) tessel_calc_kernels()->screen(source, destination, len(length));
}

void tessel_calculate_difference_bytes_u8(const std::uint8_t* source, std::uint8_t* destination,
                                          std::int32_t length) {
  if (source && destination && length > 0) tessel_calc_kernels()->difference(source, destination, len(length));
}

void tessel_calculate_lighter_bytes_u8(const std::uint8_t* source, std::uint8_t* destination, std::int32_t length) {
  if (source && destination && length > 0) tessel_calc_kernels()->lighter(source, destination, len(length));
}

void tessel_calculate_darker_bytes_u8(const std::uint8_t* source, std::uint8_t* destination, std::int32_t length) {
  if (source && destination && length > 0) tessel_calc_kernels()->darker(source, destination, len(length));
}

// The mask row is input and output at once: each mask byte is overwritten by the result. A caller
// that still needs the mask must pass a copy.
void tessel_calculate_composite_bytes_u8(const std::uint8_t* first, const std::uint8_t* second, std::uint8_t* mask,
                                         std::int32_t length) {
  if (first && second && mask && length > 0) tessel_calc_kernels()->composite(first, second, mask, len(length));
}

// ---------------------------------------------------------------------------
// Document operations
// ---------------------------------------------------------------------------

namespace {

// Both special selectors are negative so that they cannot clash with a channel index. They must be
// handled before a selector is used to index channel_arrays.
constexpr std::int32_t kSelection = -2;
constexpr std::int32_t kComposite = -1;

// A plane fits when it has one byte per pixel of the document. The stride may be larger than the
// width, so rows have to be reached through row_of and not by multiplying with cols.
bool plane_fits(const TesselImageDocument* d, const TesselVMArray* p) {
  return p && p->data && p->rows == d->rows && p->row_bytes == d->cols && p->row_stride >= p->row_bytes;
}

// The kernels work on single bytes, hence the depth of 8. Indexed documents are refused, as
// arithmetic on palette indexes would not give meaningful colours.
bool document_ok(const TesselImageDocument* d) {
  return d && tessel_image_document_valid_size(d) && d->depth == 8 && d->mode != TESSEL_MODE_INDEXED;
}

// The range test has to come first, as it keeps -1, -2 and indexes past the channel count away
// from the array access.
bool is_channel(const TesselImageDocument* d, std::int32_t sel) {
  return sel >= 0 && sel < d->channels && plane_fits(d, d->channel_arrays[sel]);
}

// The index one past the last channel asks for a channel to be created. With at most 15 channels
// present, the highest new index is 15. For a document with 4 channels only selector 4 qualifies,
// and its slot must still be empty.
bool is_new_slot(const TesselImageDocument* d, std::int32_t sel) {
  return sel == d->channels && d->channels <= 15 && !d->channel_arrays[sel];
}

// A selection counts as a source only where the caller allows it and the document has one.
bool source_ok(const TesselImageDocument* d, std::int32_t sel, bool allow_selection) {
  if (!document_ok(d)) return false;
  if (sel == kComposite) return tessel_image_document_has_rgb_composite(d) != 0;
  if (sel == kSelection) return allow_selection && tessel_image_document_has_selection(d);
  return is_channel(d, sel);
}

// Unlike a source, the destination may be a channel that does not exist yet, or a selection that
// is not there yet, because store_result creates or commits it.
bool destination_ok(const TesselImageDocument* d, std::int32_t sel, bool allow_selection) {
  if (!document_ok(d)) return false;
  if (sel == kComposite) return tessel_image_document_has_rgb_composite(d) != 0;
  if (sel == kSelection) return allow_selection;
  return is_channel(d, sel) || is_new_slot(d, sel);
}

bool same_size(const TesselImageDocument* a, const TesselImageDocument* b) {
  return a->rows == b->rows && a->cols == b->cols;
}

// Owns the scratch planes of one operation and frees them on every return path, which is why the
// operations can return early without cleanup. Copying is disabled because two owners would free
// the same planes.
struct Planes {
  TesselVMArray* p[3] = {nullptr, nullptr, nullptr};
  int count = 0;
  Planes() = default;
  Planes(const Planes&) = delete;
  Planes& operator=(const Planes&) = delete;
  ~Planes() {
    for (TesselVMArray*& a : p) a = tessel_vmarray_free(a);
  }
};

// On failure the planes created so far stay in out, whose destructor frees them. The third
// argument of the create call counts the planes still to be made, the current one included: 3, 2,
// 1 for a composite.
TesselError alloc_planes(const TesselImageDocument* d, int count, Planes& out) {
  out.count = count;
  for (int i = 0; i < count; ++i) {
    const TesselError rc = tessel_vmarray_create(d->rows, d->cols, count - i, &out.p[i]);
    if (rc != TESSEL_OK) return rc;
  }
  return TESSEL_OK;
}

// For a composite, plane i is channel i. For a single channel i is ignored, so selector 4 yields
// channel 4 for all three planes and one grey channel can be combined with an RGB composite. The
// selection must not be passed here, since -2 would index before the array.
const TesselVMArray* source_plane(const TesselImageDocument* d, std::int32_t sel, int i) {
  return d->channel_arrays[sel == kComposite ? i : sel];
}

// The selection has no entry in channel_arrays, so it is copied through its own function before
// source_plane is reached. The output is a scratch plane the caller may overwrite.
TesselError copy_source_plane(const TesselImageDocument* d, std::int32_t sel, int i, TesselVMArray* out) {
  if (sel == kSelection) return tessel_image_document_copy_alpha_channel(d, out);
  const TesselVMArray* p = source_plane(d, sel, i);
  if (!plane_fits(d, p)) return TESSEL_ERROR_INVALID_ARGUMENT;
  return tessel_vmarray_copy_all_u8(p, out);
}

// The casts come before the multiplication because a 32-bit product can overflow: row 50000 with a
// stride of 50000 is 2,500,000,000, above the int32 limit. The plane may be const but the returned
// row is writable, so callers must not write to rows of a source.
std::uint8_t* row_of(const TesselVMArray* p, std::int32_t r) {
  return p->data + static_cast<std::size_t>(r) * static_cast<std::size_t>(p->row_stride);
}

// Runs after all planes are computed; until then the destination's pixels are untouched. That lets
// an operation read a channel it is about to replace.
TesselError store_result(TesselImageDocument* d, std::int32_t sel, Planes& planes, bool allow_selection) {
  TesselError rc = TESSEL_OK;
  if (sel == kComposite) {
    for (int i = 0; i < 3 && rc == TESSEL_OK; ++i) rc = tessel_vmarray_copy_all_u8(planes.p[i], d->channel_arrays[i]);
  } else if (sel == kSelection) {
    // A selection is a single plane, and only the duplicate operation passes allow_selection as
    // true.
    if (!allow_selection || planes.count != 1) return TESSEL_ERROR_INVALID_ARGUMENT;
    const TesselRect all = tessel_image_document_bounds_rect(d);
    return tessel_image_document_commit_alpha_selection(d, planes.p[0], all.top_left, all.bottom_right);
  } else {
    // The selector equals the channel count only when destination_ok accepted it as a new slot, so
    // the channel has to be created before there is a plane to copy into.
    if (sel == d->channels) {
      std::int32_t index = -1;
      rc = tessel_image_document_new_channel(d, 0, &index);
      if (rc != TESSEL_OK) return rc;
    }
    rc = tessel_vmarray_copy_all_u8(planes.p[0], d->channel_arrays[sel]);
  }
  if (rc == TESSEL_OK) d->dirty = 1;
  return rc;
}

// Validates the operation before planes are allocated. Only a blend fills the maps; for the other
// operations they stay uninitialised, which is fine because apply_row reads them for a blend
// alone.
TesselError prepare_spec(const TesselCalculateSpec& s, std::uint8_t* first_map, std::uint8_t* second_map) {
  switch (s.operation) {
    case TESSEL_CALC_BLEND:
      // A negative percentage becomes a very large unsigned number in this cast and is refused by
      // the upper limit of 99.
      return tessel_calculate_make_blend_maps_u8(first_map, second_map, static_cast<std::uint32_t>(s.blend_percent));
    case TESSEL_CALC_ADD:
    case TESSEL_CALC_SUBTRACT:
      return add_params_ok(s.scale, s.offset) ? TESSEL_OK : TESSEL_ERROR_INVALID_ARGUMENT;
    case TESSEL_CALC_MULTIPLY:
    case TESSEL_CALC_LIGHTER:
    case TESSEL_CALC_DARKER:
    case TESSEL_CALC_DIFFERENCE:
    case TESSEL_CALC_SCREEN:
      return TESSEL_OK;
    default:
      return TESSEL_ERROR_INVALID_ARGUMENT;
  }
}

// dst already holds the first source and receives the result, while src is the second source. So
// first_map, with the weight blend_percent, applies to the bytes in dst. prepare_spec must have
// accepted the spec, as a refused one would leave the row unchanged without an error.
void apply_row(const std::uint8_t* src, std::uint8_t* dst, std::int32_t n, const TesselCalculateSpec& s,
               const std::uint8_t* first_map, const std::uint8_t* second_map) {
  switch (s.operation) {
    case TESSEL_CALC_BLEND: tessel_calculate_blend_bytes_u8(src, dst, n, first_map, second_map); break;
    case TESSEL_CALC_ADD: tessel_calculate_add_bytes_u8(src, dst, n, s.scale, s.offset); break;
    case TESSEL_CALC_SUBTRACT: tessel_calculate_subtract_bytes_u8(src, dst, n, s.scale, s.offset); break;
    case TESSEL_CALC_MULTIPLY: tessel_calculate_multiply_bytes_u8(src, dst, n); break;
    case TESSEL_CALC_LIGHTER: tessel_calculate_lighter_bytes_u8(src, dst, n); break;
    case TESSEL_CALC_DARKER: tessel_calculate_darker_bytes_u8(src, dst, n); break;
    case TESSEL_CALC_DIFFERENCE: tessel_calculate_difference_bytes_u8(src, dst, n); break;
    case TESSEL_CALC_SCREEN: tessel_calculate_screen_bytes_u8(src, dst, n); break;
    default: break;
  }
}

// Takes size, style and print info from the template but not its pixels. The result has three RGB
// channels or one monochrome channel. The caller owns it, and on failure it is freed here and out
// stays null.
TesselError new_result_document(const TesselImageDocument* t, bool composite, TesselImageDocument** out) {
  *out = nullptr;
  TesselImageDocument* d = nullptr;
  TesselError rc = tessel_image_document_create(t->rows, t->cols, 8, composite ? 3 : 1,
                                                composite ? TESSEL_MODE_RGB : TESSEL_MODE_MONOCHROME, &d);
  if (rc != TESSEL_OK) return rc;
  rc = tessel_image_document_copy_style_info_from_document(d, t);
  // Print info is optional in the template, so its absence is not an error.
  if (rc == TESSEL_OK && t->print_info) rc = tessel_image_document_set_print_info(d, t->print_info, t->print_info_length);
  if (rc != TESSEL_OK) {
    tessel_image_document_free(d);
    return rc;
  }
  d->dirty = 1;
  *out = d;
  return TESSEL_OK;
}

// Runs a channel operation into a new document made from the template.
template <class Op>
TesselError into_new_document(const TesselImageDocument* t, bool composite, TesselImageDocument** out, Op op) {
  // The output is cleared before the other checks, so after a failure the caller finds null and
  // has nothing to free.
  if (!out) return TESSEL_ERROR_INVALID_ARGUMENT;
  *out = nullptr;
  if (!document_ok(t)) return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselImageDocument* d = nullptr;
  TesselError rc = new_result_document(t, composite, &d);
  if (rc != TESSEL_OK) return rc;
  // The operation gets the composite or channel 0, both of which the fresh document already has,
  // so no channel is added. It also checks the sources against this document, which means they
  // must match the template's size.
  rc = op(d, composite ? kComposite : 0);
  if (rc != TESSEL_OK) {
    tessel_image_document_free(d);
    return rc;
  }
  *out = d;
  return TESSEL_OK;
}

// ---- Commands ----------------------------------------------------------------

TesselError command_create(TesselImageDocument* d, std::int32_t sel, TesselCalculateCommand** out) {
  // Saves clones of the planes about to change. Only existing planes are accepted: a new slot or
  // the selection has no plane to clone, so the command functions refuse destinations that the
  // plain channel functions can take.
  if (!document_ok(d)) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (sel == kComposite ? !tessel_image_document_has_rgb_composite(d) : !is_channel(d, sel)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  // Zeroed memory matters for the error path below: if the second of three clones fails, the free
  // function walks over all plane pointers and must find null in those not yet filled.
  auto* c = tessel_mem_new_zeroed<TesselCalculateCommand>();
  if (!c) return TESSEL_ERROR_ALLOCATION_FAILED;
  // The command keeps a plain pointer and does not own the document, so the document has to stay
  // alive for as long as undo or redo may be called.
  c->document = d;
  c->channel = sel;
  c->count = sel == kComposite ? 3 : 1;
  for (int i = 0; i < c->count; ++i) {
    const TesselError rc = tessel_vmarray_clone(source_plane(d, sel, i), &c->planes[i]);
    if (rc != TESSEL_OK) {
      tessel_calculate_command_free(c);
      return rc;
    }
  }
  *out = c;
  return TESSEL_OK;
}

// Shared by perform and undo, the two places where a command changes the document's planes.
void drop_pending_state(TesselImageDocument* d) {
  d->pending_marks = 0;
  d->pending_marks_aux = 0;
  tessel_image_document_free_float(d);
}

// The perform frame: the destination's planes are saved first; the float is
// dropped only once every check of the operation has passed.
template <class Check, class Op>
TesselError perform(TesselImageDocument* d, std::int32_t sel, TesselCalculateCommand** out, Check check, Op op) {
  if (!out) return TESSEL_ERROR_INVALID_ARGUMENT;
  *out = nullptr;
  // The operation repeats these checks itself, but running them here first keeps a refused call
  // from dropping the float and the pending marks.
  if (!check()) return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselCalculateCommand* c = nullptr;
  TesselError rc = command_create(d, sel, &c);
  if (rc != TESSEL_OK) return rc;
  drop_pending_state(d);
  // The clones must exist by now, as the operation overwrites the destination planes. If it fails,
  // the command is freed and the caller's output stays null.
  rc = op();
  if (rc != TESSEL_OK) {
    tessel_calculate_command_free(c);
    return rc;
  }
  *out = c;
  return TESSEL_OK;
}

// Sizes must match exactly; nothing is scaled or cropped. The last test ties the destination to
// the sources: it must be the composite if at least one source is, and a single channel otherwise.
// A composite with channel 4 needs destination -1, while channels 0 and 1 cannot be written to the
// composite.
bool binary_ok(const TesselImageDocument* dst, std::int32_t ds, const TesselImageDocument* a, std::int32_t as,
               const TesselImageDocument* b, std::int32_t bs) {
  if (!dst || !a || !b || as == kSelection || bs == kSelection || ds == kSelection) return false;
  if (!source_ok(a, as, false) || !source_ok(b, bs, false) || !destination_ok(dst, ds, false)) return false;
  if (!same_size(dst, a) || !same_size(dst, b)) return false;
  return (ds == kComposite) == (as == kComposite || bs == kComposite);
}

// Follows the rules of binary_ok, but the mask may also be a selection. A selection counts as a
// single plane here, so with two single-channel sources the destination must be a channel too.
bool composite_ok(const TesselImageDocument* dst, std::int32_t ds, const TesselImageDocument* a, std::int32_t as,
                  const TesselImageDocument* m, std::int32_t ms, const TesselImageDocument* b, std::int32_t bs) {
  if (!dst || !a || !m || !b || as == kSelection || bs == kSelection || ds == kSelection) return false;
  if (!source_ok(a, as, false) || !source_ok(m, ms, true) || !source_ok(b, bs, false) ||
      !destination_ok(dst, ds, false)) {
    return false;
  }
  if (!same_size(dst, a) || !same_size(dst, m) || !same_size(dst, b)) return false;
  return (ds == kComposite) == (as == kComposite || ms == kComposite || bs == kComposite);
}

// The selection is allowed on both sides. Composite goes only to composite and single plane only
// to single plane. Copying a plane onto itself is refused because it would change nothing, unless
// it is inverted.
bool duplicate_ok(const TesselImageDocument* dst, std::int32_t ds, const TesselImageDocument* s, std::int32_t ss,
                  int invert) {
  if (!dst || !s || !source_ok(s, ss, true) || !destination_ok(dst, ds, true) || !same_size(dst, s)) return false;
  if ((ds == kComposite) != (ss == kComposite)) return false;
  return !(dst == s && ds == ss && !invert);
}

bool constant_ok(const TesselImageDocument* d, std::int32_t ds, std::uint32_t value) {
  return value < 256 && d && ds != kSelection && destination_ok(d, ds, false);
}

}  // namespace

// Needs RGB mode and three fitting planes in the first three slots. Further channels may follow
// and do not matter, which is why composite operations touch channels 0 to 2 only.
int tessel_image_document_has_rgb_composite(const TesselImageDocument* d) {
  if (!d || d->mode != TESSEL_MODE_RGB || d->channels < 3) return 0;
  for (int i = 0; i < 3; ++i) {
    if (!plane_fits(d, d->channel_arrays[i])) return 0;
  }
  return 1;
}

// Copies the first source into scratch planes, combines the second into them row by row and stores
// the result at the end. Because the sources are only read, a, b and dst may be the same document
// or even the same channel.
TesselError tessel_image_document_calculate_binary_channel(TesselImageDocument* dst, std::int32_t ds,
                                                           const TesselImageDocument* a, std::int32_t as,
                                                           const TesselImageDocument* b, std::int32_t bs,
                                                           TesselCalculateSpec spec) {
  if (!binary_ok(dst, ds, a, as, b, bs)) return TESSEL_ERROR_INVALID_ARGUMENT;
  std::uint8_t first_map[256], second_map[256];
  if (prepare_spec(spec, first_map, second_map) != TESSEL_OK) return TESSEL_ERROR_INVALID_ARGUMENT;
  Planes planes;
  TesselError rc = alloc_planes(dst, ds == kComposite ? 3 : 1, planes);
  if (rc != TESSEL_OK) return rc;
  for (int i = 0; i < planes.count; ++i) {
    if (copy_source_plane(a, as, i, planes.p[i]) != TESSEL_OK) return TESSEL_ERROR_INVALID_ARGUMENT;
    // If the composite is only one of the two sources, the single channel on the other side comes
    // back here for each of the three planes.
    const TesselVMArray* second = source_plane(b, bs, i);
    if (!plane_fits(b, second)) return TESSEL_ERROR_INVALID_ARGUMENT;
    for (std::int32_t r = 0; r < dst->rows; ++r) {
      apply_row(row_of(second, r), row_of(planes.p[i], r), dst->cols, spec, first_map, second_map);
    }
  }
  return store_result(dst, ds, planes, false);
}

TesselError tessel_image_document_perform_calculate_binary_command(
    TesselImageDocument* dst, std::int32_t ds, const TesselImageDocument* a, std::int32_t as,
    const TesselImageDocument* b, std::int32_t bs, TesselCalculateSpec spec, TesselCalculateCommand** out) {
  std::uint8_t m1[256], m2[256];
  // The maps are filled only as part of checking the spec. The operation builds its own from the
  // same spec, so these are discarded.
  return perform(
      dst, ds, out, [&] { return binary_ok(dst, ds, a, as, b, bs) && prepare_spec(spec, m1, m2) == TESSEL_OK; },
      [&] { return tessel_image_document_calculate_binary_channel(dst, ds, a, as, b, bs, spec); });
}

TesselError tessel_image_document_calculate_binary_document(const TesselImageDocument* t,
                                                            const TesselImageDocument* a, std::int32_t as,
                                                            const TesselImageDocument* b, std::int32_t bs,
                                                            TesselCalculateSpec spec, TesselImageDocument** out) {
  // The same condition as in binary_ok, which therefore finds destination and sources in
  // agreement: one composite source is enough for an RGB result.
  return into_new_document(t, as == kComposite || bs == kComposite, out, [&](TesselImageDocument* d, std::int32_t ds) {
    return tessel_image_document_calculate_binary_channel(d, ds, a, as, b, bs, spec);
  });
}

// The scratch plane starts as a copy of the mask and is turned into the result in place. Where the
// mask is 255 the byte of a is taken, where it is 0 the byte of b, and the original mask is
// preserved.
TesselError tessel_image_document_calculate_composite_channel(TesselImageDocument* dst, std::int32_t ds,
                                                              const TesselImageDocument* a, std::int32_t as,
                                                              const TesselImageDocument* m, std::int32_t ms,
                                                              const TesselImageDocument* b, std::int32_t bs) {
  if (!composite_ok(dst, ds, a, as, m, ms, b, bs)) return TESSEL_ERROR_INVALID_ARGUMENT;
  Planes planes;
  TesselError rc = alloc_planes(dst, ds == kComposite ? 3 : 1, planes);
  if (rc != TESSEL_OK) return rc;
  for (int i = 0; i < planes.count; ++i) {
    if (copy_source_plane(m, ms, i, planes.p[i]) != TESSEL_OK) return TESSEL_ERROR_INVALID_ARGUMENT;
    const TesselVMArray* first = source_plane(a, as, i);
    const TesselVMArray* second = source_plane(b, bs, i);
    if (!plane_fits(a, first) || !plane_fits(b, second)) return TESSEL_ERROR_INVALID_ARGUMENT;
    for (std::int32_t r = 0; r < dst->rows; ++r) {
      tessel_calculate_composite_bytes_u8(row_of(first, r), row_of(second, r), row_of(planes.p[i], r), dst->cols);
    }
  }
  return store_result(dst, ds, planes, false);
}

TesselError tessel_image_document_perform_calculate_composite_command(
    TesselImageDocument* dst, std::int32_t ds, const TesselImageDocument* a, std::int32_t as,
    const TesselImageDocument* m, std::int32_t ms, const TesselImageDocument* b, std::int32_t bs,
    TesselCalculateCommand** out) {
  return perform(
      dst, ds, out, [&] { return composite_ok(dst, ds, a, as, m, ms, b, bs); },
      [&] { return tessel_image_document_calculate_composite_channel(dst, ds, a, as, m, ms, b, bs); });
}

TesselError tessel_image_document_calculate_composite_document(const TesselImageDocument* t,
                                                               const TesselImageDocument* a, std::int32_t as,
                                                               const TesselImageDocument* m, std::int32_t ms,
                                                               const TesselImageDocument* b, std::int32_t bs,
                                                               TesselImageDocument** out) {
  // A composite mask alone also makes the result RGB, since each of its planes then masks a
  // different result plane.
  const bool composite = as == kComposite || ms == kComposite || bs == kComposite;
  return into_new_document(t, composite, out, [&](TesselImageDocument* d, std::int32_t ds) {
    return tessel_image_document_calculate_composite_channel(d, ds, a, as, m, ms, b, bs);
  });
}

TesselError tessel_image_document_calculate_duplicate_channel(TesselImageDocument* dst, std::int32_t ds,
                                                              const TesselImageDocument* s, std::int32_t ss,
                                                              int invert) {
  if (!duplicate_ok(dst, ds, s, ss, invert)) return TESSEL_ERROR_INVALID_ARGUMENT;
  Planes planes;
  TesselError rc = alloc_planes(dst, ds == kComposite ? 3 : 1, planes);
  if (rc != TESSEL_OK) return rc;
  for (int i = 0; i < planes.count; ++i) {
    if (copy_source_plane(s, ss, i, planes.p[i]) != TESSEL_OK) return TESSEL_ERROR_INVALID_ARGUMENT;
    if (invert) {
      std::uint8_t inverse[256];
      // Inversion through a lookup table: 0 becomes 255 and 200 becomes 55. It works on the
      // scratch copy, so the source keeps its values even when only dst differs.
      for (int v = 0; v < 256; ++v) inverse[v] = static_cast<std::uint8_t>(255 - v);
      for (std::int32_t r = 0; r < dst->rows; ++r) tessel_do_map_bytes_u8(row_of(planes.p[i], r), dst->cols, inverse);
    }
  }
  // The only operation that may store into the selection, matching the permission given in
  // duplicate_ok.
  return store_result(dst, ds, planes, true);
}

// A selection as destination passes the check but is refused by command_create, before the pending
// state is dropped, so the document stays unchanged.
TesselError tessel_image_document_perform_calculate_duplicate_command(TesselImageDocument* dst, std::int32_t ds,
                                                                      const TesselImageDocument* s, std::int32_t ss,
                                                                      int invert, TesselCalculateCommand** out) {
  return perform(
      dst, ds, out, [&] { return duplicate_ok(dst, ds, s, ss, invert); },
      [&] { return tessel_image_document_calculate_duplicate_channel(dst, ds, s, ss, invert); });
}

TesselError tessel_image_document_calculate_duplicate_document(const TesselImageDocument* t,
                                                               const TesselImageDocument* s, std::int32_t ss,
                                                               int invert, TesselImageDocument** out) {
  return into_new_document(t, ss == kComposite, out, [&](TesselImageDocument* d, std::int32_t ds) {
    return tessel_image_document_calculate_duplicate_channel(d, ds, s, ss, invert);
  });
}

// Fills scratch planes and stores them like the other operations, so a new channel can be created
// by filling it. For the composite, all three planes get the same value, which gives a neutral
// grey.
TesselError tessel_image_document_calculate_constant_channel(TesselImageDocument* d, std::int32_t ds,
                                                             std::uint32_t value) {
  if (!constant_ok(d, ds, value)) return TESSEL_ERROR_INVALID_ARGUMENT;
  Planes planes;
  const TesselError rc = alloc_planes(d, ds == kComposite ? 3 : 1, planes);
  if (rc != TESSEL_OK) return rc;
  for (int i = 0; i < planes.count; ++i) tessel_vmarray_set_u8(planes.p[i], static_cast<std::int32_t>(value));
  return store_result(d, ds, planes, false);
}

TesselError tessel_image_document_perform_calculate_constant_command(TesselImageDocument* d, std::int32_t ds,
                                                                     std::uint32_t value,
                                                                     TesselCalculateCommand** out) {
  return perform(
      d, ds, out, [&] { return constant_ok(d, ds, value); },
      [&] { return tessel_image_document_calculate_constant_channel(d, ds, value); });
}

TesselError tessel_image_document_calculate_constant_document(const TesselImageDocument* t, int composite,
                                                              std::uint32_t value, TesselImageDocument** out) {
  // Tested before a document is created, to avoid building one just to free it. As
  // into_new_document is not reached, the output has to be cleared here.
  if (value >= 256) {
    if (out) *out = nullptr;
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  return into_new_document(t, composite != 0, out, [&](TesselImageDocument* d, std::int32_t ds) {
    return tessel_image_document_calculate_constant_channel(d, ds, value);
  });
}

// Exchanges the saved planes with the document's by pointer, without copying pixels. Afterwards
// the command holds what the document showed before, so the next call reverses this one.
TesselError tessel_calculate_command_undo(TesselCalculateCommand* c) {
  if (!c || !c->document || (c->count != 1 && c->count != 3)) return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselImageDocument* d = c->document;
  if (!document_ok(d)) return TESSEL_ERROR_INVALID_ARGUMENT;
  // The document may have changed since the command was made, so the channel or composite must
  // still be present and fit the document's size.
  if (c->count == 3 ? (c->channel != kComposite || !tessel_image_document_has_rgb_composite(d))
                    : !is_channel(d, c->channel)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  // All planes are checked before the first is exchanged, so a refusal cannot leave a composite
  // half undone. The strides must be equal because the saved plane itself becomes part of the
  // document.
  for (int i = 0; i < c->count; ++i) {
    const TesselVMArray* mine = c->planes[i];
    const TesselVMArray* theirs = source_plane(d, c->channel, i);
    if (!plane_fits(d, mine) || mine->row_stride != theirs->row_stride) return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  drop_pending_state(d);
  for (int i = 0; i < c->count; ++i) {
    // A reference to the slot, so the assignment below changes the document itself. Ownership
    // moves with the pointers: each plane has exactly one owner after the swap, and pointers to
    // the old channel plane now refer to one held by the command.
    TesselVMArray*& slot = d->channel_arrays[c->channel == kComposite ? i : c->channel];
    TesselVMArray* held = slot;
    slot = c->planes[i];
    c->planes[i] = held;
  }
  d->dirty = 1;
  return TESSEL_OK;
}

// With A as the old plane and B as the result, undo puts A in the document and B in the command,
// and the same swap brings B back. The command does not record which side it is on, so two undos
// in a row act as undo and redo.
TesselError tessel_calculate_command_redo(TesselCalculateCommand* c) { return tessel_calculate_command_undo(c); }

// Frees the planes the command holds at that moment: the old ones after perform or redo, the
// results after undo. The document is left alone. It also serves half-built commands from
// command_create.
void tessel_calculate_command_free(TesselCalculateCommand* c) {
  if (!c) return;
  for (TesselVMArray*& p : c->planes) p = tessel_vmarray_free(p);
  tessel_mem_free(c);
}
