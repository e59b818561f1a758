/*
 * Writes a floating selection into the image planes of an 8-bit document.
 * tessel_image_document_blend_float either copies the planes outright or builds an opacity ramp
 * and calls the one-channel or RGB loop. Both loops work in pieces in the same order: coverage
 * from the float mask and alpha, lowered by the range tables, mapped through the ramp, then used
 * to blend in place. Two boxes of equal size run through the code, overlap in document coordinates
 * and rel in float coordinates. Planes and boxes are checked before the first write, since
 * blending overwrites the samples it reads.
 */
#include "raster/selection/float_composite.h"

#include "raster/colour/grey.h"
#include "raster/colour/lut.h"
#include "raster/document/plane_kernels.h"
#include "raster/selection/float_kernels.h"
#include "raster/selection/float_state.h"
#include "raster/selection/selection_internal.h"

#include <algorithm>
#include <cstring>

using namespace tessel_selection_detail;

namespace {

// Rows are composited in pieces of this many pixels, with the coverage and
// grey work rows on the stack: compositing never allocates, so it cannot fail
// half way for want of memory (the float code relies on that when it puts a
// float back after a failure).
constexpr int32_t kChunk = 1024;

// No bounds check here: callers test the whole box with plane_holds first. The plane is const but
// the bytes returned are writable, so the same helper serves sources and targets.
uint8_t* row_at(const TesselVMArray* plane, int32_t row, int32_t col) {
    // Widened before multiplying, so that row times stride cannot overflow 32 bits on a large
    // plane.
    return plane->data + static_cast<size_t>(row) * static_cast<size_t>(plane->row_stride) +
           static_cast<size_t>(col);
}

// Coverage of one piece of a row before the ramp: the float mask (or full
// coverage), limited by the float alpha at the document position.
void start_coverage(const TesselImageDocument* doc, const Box& rel, const Box& overlap, int32_t y,
                    int32_t x0, int32_t len, uint8_t* cov) {
    if (doc->float_mask)
        std::memcpy(cov, row_at(doc->float_mask, rel.top + y, rel.left + x0),
                    static_cast<size_t>(len));
    else
        std::memset(cov, 255, static_cast<size_t>(len));
    // The alpha is addressed with overlap, not rel, because it lies in document coordinates while
    // the mask moves with the float. Taking the minimum means it can only lower coverage: mask 200
    // with alpha 90 gives 90.
    if (doc->float_alpha)
        tessel_plane_kernels()->min_into(
            cov, row_at(doc->float_alpha, overlap.top + y, overlap.left + x0), static_cast<size_t>(len));
}

// At full opacity (not indexed) the ramp maps every coverage to itself and
// the pass over the row is skipped.
bool ramp_is_identity(const uint8_t ramp[256]) {
    for (int i = 0; i < 256; ++i)
        if (ramp[i] != i) return false;
    return true;
}

void apply_ramp(uint8_t* cov, int32_t len, const uint8_t ramp[256], bool identity) {
    if (!identity) tessel_do_map_bytes_u8(cov, len, ramp);
}

}  // namespace

// ---- Paste controls -------------------------------------------------------

const TesselPasteControls* tessel_image_document_paste_controls(const TesselImageDocument* doc,
                                                                TesselPasteControls* scratch) {
    // The result points into the document or at scratch, so it is valid only as long as that
    // storage is, and the caller has nothing to release.
    if (doc && doc->has_paste_controls == 1) return &doc->paste_controls;
    tessel_paste_controls_default(scratch);
    return scratch;
}

// ---- Tables ---------------------------------------------------------------

void tessel_float_make_ramp(uint8_t map[256], int32_t opacity255) {
    if (!map) return;
    // Clamping keeps every product within 255 * 255, so each entry fits a byte.
    int32_t op = std::clamp(opacity255, 0, 255);
    // Adding 127 rounds to nearest. With an opacity of 128, coverage 200 becomes (25600 + 127) /
    // 255 = 100; with 255 each entry equals its index, which is the case ramp_is_identity looks
    // for.
    for (int32_t i = 0; i < 256; ++i) map[i] = static_cast<uint8_t>((i * op + 127) / 255);
}

// Runs after the ramp has been filled, since it thresholds the values already in the map. At 50
// percent opacity (128 of 255) entry 255 holds 128 and becomes 255, while entry 254 holds 127 and
// becomes 0, so only full coverage replaces a pixel.
void tessel_float_make_map_legal(const TesselImageDocument* doc, uint8_t map[256]) {
    if (!doc || !map || doc->mode != TESSEL_MODE_INDEXED) return;
    // Indexed pixels are palette numbers: they can be replaced, never mixed.
    for (int i = 0; i < 256; ++i) map[i] = map[i] >= 128 ? 255 : 0;
}

// Same change with a status: null arguments are reported, while a document that is not indexed
// returns success with its map untouched.
int tessel_float_make_map_legal_u8(const TesselImageDocument* doc, uint8_t* map) {
    if (!doc || !map) return TESSEL_ERROR_INVALID_ARGUMENT;
    tessel_float_make_map_legal(doc, map);
    return TESSEL_OK;
}

// Fills the table with 255 for values inside low..high, 0 outside, and a linear slope about
// fuzziness + 1 values wide centred on each bound. Bounds are clamped to 0..255 and a negative
// fuzziness counts as 0. The lut must not be null; tessel_float_build_mask_lut_u8 is the form that
// checks.
int tessel_float_make_range_lut(uint8_t lut[256], int32_t low, int32_t high, int32_t fuzziness) {
    low = std::clamp(low, 0, 255);
    high = std::clamp(high, 0, 255);
    fuzziness = std::max(fuzziness, 0);
    // With low 200, high 100 and no fuzziness, the table for 100..200 is built and then
    // complemented: 100 to 200 give 0 and the rest 255. The recursion goes one level deep, because
    // the swapped bounds are in order.
    if (high < low) {
        // An inverted range excludes the values between its bounds.
        int flag = tessel_float_make_range_lut(lut, high, low, fuzziness);
        for (int i = 0; i < 256; ++i) lut[i] = static_cast<uint8_t>(255 - lut[i]);
        return flag;
    }
    // w is the divisor of the slope and m the distance from the bound to where it reaches 0.
    // Without fuzziness both are 1, which leaves a hard edge with the bound itself inside the
    // range.
    const int32_t w = fuzziness + 1;
    const int32_t m = (fuzziness + 2) / 2;
    std::memset(lut, 255, 256);
    // A lower bound of 0 gets no slope, otherwise fuzziness would thin out black although nothing
    // is excluded below it. An upper bound of 255 is treated likewise.
    if (low > 0) {
        int32_t last = std::min(255, low + w / 2 - 1);
        // Example with low 100 and fuzziness 3, so w = 4 and m = 2: up to 98 the entry is 0, then
        // 99, 100 and 101 give 63, 127 and 191, and 102 keeps the 255 from the memset.
        for (int32_t i = 0; i <= last; ++i)
            lut[i] = i <= low - m ? 0 : static_cast<uint8_t>(std::min(255, (i - low + m) * 255 / w));
    }
    if (high < 255) {
        // Mirror image of the lower slope: with high 200 and fuzziness 3, entries 199, 200 and 201
        // are 191, 127 and 63, and from 202 on 0.
        for (int32_t i = std::max(0, high - w / 2 + 1); i <= 255; ++i) {
            int32_t v = i >= high + m ? 0 : std::min(255, (high + m - i) * 255 / w);
            // In a narrow range the two slopes can overlap; the minimum keeps the stricter one
            // instead of letting the upper slope overwrite the lower.
            lut[i] = static_cast<uint8_t>(std::min<int32_t>(lut[i], v));
        }
    }
    return (low > 0 || high < 255) ? 1 : 0;
}

int tessel_float_build_mask_lut_u8(uint8_t* lut, uint32_t low, uint32_t high, uint32_t fuzziness,
                                   uint8_t* restricts) {
    // Out-of-range input is refused here, where the range function would clamp it. An inverted
    // range is still accepted.
    if (fuzziness > 100 || !lut || low > 255 || high > 255) return TESSEL_ERROR_INVALID_ARGUMENT;
    int flag = tessel_float_make_range_lut(lut, static_cast<int32_t>(low),
                                           static_cast<int32_t>(high),
                                           static_cast<int32_t>(fuzziness));
    if (restricts) *restricts = static_cast<uint8_t>(flag);
    return TESSEL_OK;
}

// Entry k holds the float's range and entry 4 + k the underlying one, with k = 0 for grey and 1 to
// 3 for red, green and blue. All eight tables are filled, and the loops consult just those whose
// flag is set.
int tessel_float_prepare_rgb_paste_masks(const TesselPasteControls* c, TesselPasteMasks* masks) {
    if (!c || !masks) return TESSEL_ERROR_INVALID_ARGUMENT;
    std::memset(masks, 0, sizeof *masks);
    for (int k = 0; k < 4; ++k) {
        masks->restricts[k] = static_cast<uint8_t>(
            tessel_float_make_range_lut(masks->luts[k], c->float_low[k], c->float_high[k],
                                        c->fuzziness));
        masks->restricts[4 + k] = static_cast<uint8_t>(
            tessel_float_make_range_lut(masks->luts[4 + k], c->under_low[k], c->under_high[k],
                                        c->fuzziness));
    }
    return TESSEL_OK;
}

int tessel_float_prepare_single_paste_masks(const TesselImageDocument* doc,
                                            const TesselPasteControls* c,
                                            TesselPasteMasks* masks) {
    if (!doc || !c || !masks) return TESSEL_ERROR_INVALID_ARGUMENT;
    std::memset(masks, 0, sizeof *masks);
    // For plain samples the grey range, index 0 of the controls, applies to the channel whatever
    // it is; the three colour ranges are not used.
    if (doc->mode != TESSEL_MODE_INDEXED) {
        masks->restricts[0] = static_cast<uint8_t>(
            tessel_float_make_range_lut(masks->luts[0], c->float_low[0], c->float_high[0],
                                        c->fuzziness));
        masks->restricts[4] = static_cast<uint8_t>(
            tessel_float_make_range_lut(masks->luts[4], c->under_low[0], c->under_high[0],
                                        c->fuzziness));
        return TESSEL_OK;
    }
    // Indexed: the ranges speak of colours, so the tables are indexed by
    // palette number and hard edged.
    uint8_t grey_table[TESSEL_GRAY_LUT_BYTES];
    tessel_init_gray_lut(grey_table);
    const uint8_t* red = doc->color_table[0];
    const uint8_t* green = doc->color_table[1];
    const uint8_t* blue = doc->color_table[2];
    // Starts from tables that let everything through, because the ranges below are merged in one
    // at a time by minimum.
    std::memset(masks->luts[0], 255, 256);
    std::memset(masks->luts[4], 255, 256);
    for (int k = 0; k < 4; ++k) {
        for (int side = 0; side < 2; ++side) {
            uint8_t range[256];
            int32_t low = side == 0 ? c->float_low[k] : c->under_low[k];
            int32_t high = side == 0 ? c->float_high[k] : c->under_high[k];
            // Fuzziness is passed as 0 since partial coverage has no meaning between palette
            // numbers. A range that restricts nothing is skipped and leaves the flag alone.
            if (!tessel_float_make_range_lut(range, low, high, 0)) continue;
            // Side 0 lands in table 0 for the float and side 1 in table 4 for the underlying
            // image, the two entries the one-channel loop reads.
            uint8_t* table = masks->luts[side * 4];
            for (int l = 0; l < 256; ++l) {
                uint8_t component;
                switch (k) {
                case 0: component = tessel_float_gray_lut_value(grey_table, red[l], green[l], blue[l]); break;
                case 1: component = red[l]; break;
                case 2: component = green[l]; break;
                default: component = blue[l]; break;
                }
                // A palette entry must pass all four ranges. If entry 7 has red 200 and the red
                // range is 0..100, range[200] is 0, so table[7] becomes 0 whatever its grey, green
                // and blue allow.
                table[l] = std::min(table[l], range[component]);
            }
            masks->restricts[side * 4] = 1;
        }
    }
    return TESSEL_OK;
}

// The table holds three runs of 256 bytes, the contributions of red, green and blue, which are
// added to give the grey. A sum above 255 would wrap, not saturate.
uint8_t tessel_float_gray_lut_value(const uint8_t* table, uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<uint8_t>((table[r] + table[256 + g] + table[512 + b]) & 0xFF);
}

// ---- One sample, one pixel ------------------------------------------------

uint8_t tessel_float_blend_below_u8(uint8_t a, uint8_t f, uint8_t c, int32_t blend_mode,
                                    int32_t matte) {
    // Uses the same scalar rule as the row kernels, so single samples and whole rows agree.
    return tessel_float_blend_below_scalar(a, f, c, blend_mode, matte);
}

// Scales the three channels by target / current grey, which changes the brightness and roughly
// keeps the ratios between them. The RGB loop calls it after blending to bring back the grey each
// pixel had before.
void tessel_float_blend_color_only_pixel(uint8_t* r, uint8_t* g, uint8_t* b, uint8_t target,
                                         const uint8_t* grey_table) {
    if (!r || !g || !b || !grey_table) return;
    const int32_t t = target;
    const int32_t d = tessel_float_gray_lut_value(grey_table, *r, *g, *b);
    if (d == t) return;
    // A current grey of 0 has no ratio to keep and would divide by zero below. A target of 255 can
    // only be white; returning here also leaves t at 254 or less for the division by q.
    if (t == 255 || d == 0) {
        *r = *g = *b = static_cast<uint8_t>(t);
        return;
    }
    // Adding d / 2 rounds to nearest: red 201 at grey 100 with target 50 gives (10050 + 50) / 100
    // = 101.
    int32_t v[3] = {(*r * t + d / 2) / d, (*g * t + d / 2) / d, (*b * t + d / 2) / d};
    int32_t x = std::max({v[0], v[1], v[2]});
    if (x >= 256) {
        // Scaled past white: pull the colour back into range and lift it so
        // that its brightest channel is white.
        int32_t q = x - t;
        // Example for (200, 100, 50) with current grey 100 and target 200: scaling gives 400, 200,
        // 100, so x = 400 and q = 200. This step yields 110, 55, 28, and adding s = 145 ends at
        // 255, 200, 173. q is at least 2, since x is 256 or more and t at most 254.
        for (int32_t& c : v) c = ((255 - t) * c + q / 2) / q;
        int32_t s = 255 - std::max({v[0], v[1], v[2]});
        for (int32_t& c : v) c += s;
    }
    *r = static_cast<uint8_t>(std::clamp(v[0], 0, 255));
    *g = static_cast<uint8_t>(std::clamp(v[1], 0, 255));
    *b = static_cast<uint8_t>(std::clamp(v[2], 0, 255));
}

// Lowers the mask wherever the table gives less for the sample, and never raises it, so several
// tables can be applied in turn in any order. An empty row succeeds even with null pointers.
int tessel_draw_zap_mask_lut_u8(const uint8_t* values, uint8_t* mask, int32_t length,
                                const uint8_t* lut) {
    if (length < 0) return TESSEL_ERROR_INVALID_ARGUMENT;
    if (length == 0) return TESSEL_OK;
    if (!values || !mask || !lut) return TESSEL_ERROR_INVALID_ARGUMENT;
    for (int32_t i = 0; i < length; ++i) mask[i] = std::min(mask[i], lut[values[i]]);
    return TESSEL_OK;
}

// Same as the one-sample form, but the table is looked up with the grey of the three channels.
int tessel_draw_zap_mask_rgb_u8(const uint8_t* r, const uint8_t* g, const uint8_t* b,
                                const uint8_t* grey_table, uint8_t* mask, int32_t length,
                                const uint8_t* lut) {
    if (length < 0) return TESSEL_ERROR_INVALID_ARGUMENT;
    if (length == 0) return TESSEL_OK;
    if (!r || !g || !b || !grey_table || !mask || !lut) return TESSEL_ERROR_INVALID_ARGUMENT;
    for (int32_t i = 0; i < length; ++i)
        mask[i] = std::min(mask[i], lut[tessel_float_gray_lut_value(grey_table, r[i], g[i], b[i])]);
    return TESSEL_OK;
}

void tessel_float_blend_below_row_u8(const uint8_t* coverage, const uint8_t* floating,
                                     uint8_t* image, int32_t length, int32_t blend_mode,
                                     int32_t matte) {
    // There is no status to return, so null pointers or a length of zero or less leave the image
    // row unchanged.
    if (!coverage || !floating || !image || length <= 0) return;
    tessel_float_kernels()->blend_row(coverage, floating, image, static_cast<size_t>(length), blend_mode,
                                      matte);
}

// ---- Pixel loops ----------------------------------------------------------

int tessel_image_document_blend_float_single(TesselImageDocument* doc,
                                             const TesselPasteControls* controls,
                                             const uint8_t ramp[256],
                                             TesselPoint overlap_top_left,
                                             TesselPoint overlap_bottom_right,
                                             TesselPoint rel_top_left,
                                             TesselPoint rel_bottom_right) {
    if (!doc || !controls || !ramp) return TESSEL_ERROR_INVALID_ARGUMENT;
    const Box overlap = box_of(overlap_top_left, overlap_bottom_right);
    const Box rel = box_of(rel_top_left, rel_bottom_right);
    // The float has one plane here, and it goes to the channel it was taken from.
    TesselVMArray* image = channel_plane(doc, doc->float_source_channel);
    const TesselVMArray* floating = doc->float_planes[0];
    // Both boxes must have the same size, because one y and x0 step through the two together.
    // These tests stand before the loop so that a refusal leaves the image untouched.
    if (!image || !floating || !plane_holds(floating, rel) || !plane_holds(image, overlap) ||
        rel.height() != overlap.height() || rel.width() != overlap.width())
        return TESSEL_ERROR_INVALID_ARGUMENT;
    if ((doc->float_mask && !plane_holds(doc->float_mask, rel)) ||
        (doc->float_alpha && !plane_holds(doc->float_alpha, overlap)))
        return TESSEL_ERROR_INVALID_ARGUMENT;
    TesselPasteMasks masks;
    int rc = tessel_float_prepare_single_paste_masks(doc, controls, &masks);
    if (rc != TESSEL_OK) return rc;
    const bool identity = ramp_is_identity(ramp);
    uint8_t cov[kChunk];
    for (int32_t y = 0; y < overlap.height(); ++y) {
        for (int32_t x0 = 0; x0 < overlap.width(); x0 += kChunk) {
            const int32_t len = std::min(kChunk, overlap.width() - x0);
            const uint8_t* fv = row_at(floating, rel.top + y, rel.left + x0);
            uint8_t* iv = row_at(image, overlap.top + y, overlap.left + x0);
            // From here the order matters: the underlying range has to read iv before the blend
            // overwrites it, and the ramp comes after the range tables so that opacity, or the
            // indexed threshold, acts on the final coverage.
            start_coverage(doc, rel, overlap, y, x0, len, cov);
            if (masks.restricts[0]) tessel_draw_zap_mask_lut_u8(fv, cov, len, masks.luts[0]);
            if (masks.restricts[4]) tessel_draw_zap_mask_lut_u8(iv, cov, len, masks.luts[4]);
            apply_ramp(cov, len, ramp, identity);
            tessel_float_blend_below_row_u8(cov, fv, iv, len, controls->blend_mode,
                                            controls->matte);
        }
    }
    return TESSEL_OK;
}

int tessel_image_document_blend_float_rgb(TesselImageDocument* doc,
                                          const TesselPasteControls* controls,
                                          const uint8_t ramp[256], TesselPoint overlap_top_left,
                                          TesselPoint overlap_bottom_right,
                                          TesselPoint rel_top_left,
                                          TesselPoint rel_bottom_right) {
    if (!doc || !controls || !ramp) return TESSEL_ERROR_INVALID_ARGUMENT;
    const Box overlap = box_of(overlap_top_left, overlap_bottom_right);
    const Box rel = box_of(rel_top_left, rel_bottom_right);
    if (rel.height() != overlap.height() || rel.width() != overlap.width())
        return TESSEL_ERROR_INVALID_ARGUMENT;
    TesselVMArray* image[3];
    const TesselVMArray* floating[3];
    // All three channels are checked before any is written, otherwise a bad blue plane would leave
    // red and green already blended.
    for (int i = 0; i < 3; ++i) {
        image[i] = channel_plane(doc, i);
        floating[i] = doc->float_planes[i];
        if (!image[i] || !floating[i] || !plane_holds(image[i], overlap) ||
            !plane_holds(floating[i], rel))
            return TESSEL_ERROR_INVALID_ARGUMENT;
    }
    if ((doc->float_mask && !plane_holds(doc->float_mask, rel)) ||
        (doc->float_alpha && !plane_holds(doc->float_alpha, overlap)))
        return TESSEL_ERROR_INVALID_ARGUMENT;
    TesselPasteMasks masks;
    int rc = tessel_float_prepare_rgb_paste_masks(controls, &masks);
    if (rc != TESSEL_OK) return rc;
    uint8_t grey_table[TESSEL_GRAY_LUT_BYTES];
    tessel_init_gray_lut(grey_table);
    const bool colour_only = controls->blend_mode == TESSEL_PASTE_COLOR_ONLY;
    const bool identity = ramp_is_identity(ramp);
    uint8_t cov[kChunk];
    uint8_t grey_before[kChunk];
    for (int32_t y = 0; y < overlap.height(); ++y) {
        for (int32_t x0 = 0; x0 < overlap.width(); x0 += kChunk) {
            const int32_t len = std::min(kChunk, overlap.width() - x0);
            const uint8_t* fv[3];
            uint8_t* iv[3];
            for (int i = 0; i < 3; ++i) {
                fv[i] = row_at(floating[i], rel.top + y, rel.left + x0);
                iv[i] = row_at(image[i], overlap.top + y, overlap.left + x0);
            }
            start_coverage(doc, rel, overlap, y, x0, len, cov);
            if (masks.restricts[0])
                tessel_draw_zap_mask_rgb_u8(fv[0], fv[1], fv[2], grey_table, cov, len,
                                            masks.luts[0]);
            // Tables 1 to 3 belong to red, green and blue, hence k - 1 for the plane; the
            // underlying tables 5 to 7 use k - 5 below.
            for (int k = 1; k < 4; ++k)
                if (masks.restricts[k])
                    tessel_draw_zap_mask_lut_u8(fv[k - 1], cov, len, masks.luts[k]);
            if (masks.restricts[4])
                tessel_draw_zap_mask_rgb_u8(iv[0], iv[1], iv[2], grey_table, cov, len,
                                            masks.luts[4]);
            for (int k = 5; k < 8; ++k)
                if (masks.restricts[k])
                    tessel_draw_zap_mask_lut_u8(iv[k - 5], cov, len, masks.luts[k]);
            // The grey has to be taken before the blend, as the three channels are replaced in
            // place and the old grey could not be recovered afterwards.
            if (colour_only)
                tessel_do_make_monochrome_u8(iv[0], grey_table, iv[1], grey_table + 256, iv[2],
                                             grey_table + 512, grey_before, len);
            apply_ramp(cov, len, ramp, identity);
            for (int i = 0; i < 3; ++i)
                tessel_float_blend_below_row_u8(cov, fv[i], iv[i], len, controls->blend_mode,
                                                controls->matte);
            // A second pass is needed because the grey depends on all three channels, which are
            // blended one after the other.
            if (colour_only)
                for (int32_t x = 0; x < len; ++x)
                    tessel_float_blend_color_only_pixel(&iv[0][x], &iv[1][x], &iv[2][x],
                                                        grey_before[x], grey_table);
        }
    }
    return TESSEL_OK;
}

// ---- Entry points ---------------------------------------------------------

int tessel_image_document_copy_float_planes_to_image(TesselImageDocument* doc,
                                                     TesselVMArray* const planes[3]) {
    // Plain replacement: float mask, alpha and paste controls play no part. The caller supplies
    // the planes, which need not be the document's own float planes.
    if (!planes || !doc || !tessel_image_document_valid_size(doc) ||
        !tessel_image_document_has_float_data(doc) || doc->depth != 8)
        return TESSEL_ERROR_INVALID_ARGUMENT;
    const int32_t n = tessel_image_document_float_plane_count(doc);
    if (n <= 0) return TESSEL_ERROR_INVALID_ARGUMENT;
    const Box overlap = box_of(tessel_image_document_float_overlap_rect(doc));
    // A float lying wholly off the image is a success with nothing to do, and the document is not
    // marked dirty.
    if (overlap.empty()) return TESSEL_OK;
    const Box fb = box_of(doc->float_top_left, doc->float_bottom_right);
    // Shifts the overlap into float coordinates. If the float's top is -10 and the overlap starts
    // at row 0, rel starts at row 10, skipping the rows above the image.
    const Box rel = offset(overlap, -fb.top, -fb.left);
    // Every plane is checked before the first is written, so a bad plane
    // leaves the image as it was.
    for (int32_t i = 0; i < n; ++i) {
        TesselVMArray* ch =
            channel_plane(doc, tessel_image_document_float_source_channel(doc->float_source_channel, i));
        if (!planes[i] || !ch || !plane_holds(planes[i], rel) || !plane_holds(ch, overlap))
            return TESSEL_ERROR_INVALID_ARGUMENT;
    }
    for (int32_t i = 0; i < n; ++i) {
        TesselVMArray* ch =
            channel_plane(doc, tessel_image_document_float_source_channel(doc->float_source_channel, i));
        int rc = tessel_vmarray_move_u8_rect(planes[i], ch, rel.tl(), rel.br(), overlap.tl(),
                                             overlap.br());
        if (rc != TESSEL_OK) return rc;
    }
    doc->dirty = 1;
    return TESSEL_OK;
}

int tessel_image_document_blend_float(TesselImageDocument* doc) {
    if (!doc || !tessel_image_document_valid_size(doc) ||
        !tessel_image_document_has_float_data(doc) || doc->depth != 8)
        return TESSEL_ERROR_INVALID_ARGUMENT;
    // A cut float, or one with neither mask, alpha nor paste controls, has nothing to modulate it,
    // so the faster copy does the job.
    if (doc->float_cut == 1 ||
        (!doc->float_mask && !doc->float_alpha && doc->has_paste_controls != 1))
        return tessel_image_document_copy_float_planes_to_image(doc, doc->float_planes);
    const int32_t n = tessel_image_document_float_plane_count(doc);
    if (n <= 0) return TESSEL_ERROR_INVALID_ARGUMENT;
    const Box overlap = box_of(tessel_image_document_float_overlap_rect(doc));
    if (overlap.empty()) return TESSEL_OK;
    const Box fb = box_of(doc->float_top_left, doc->float_bottom_right);
    const Box rel = offset(overlap, -fb.top, -fb.left);
    if ((doc->float_mask && !plane_holds(doc->float_mask, rel)) ||
        (doc->float_alpha && !plane_holds(doc->float_alpha, overlap)))
        return TESSEL_ERROR_INVALID_ARGUMENT;
    TesselPasteControls scratch;
    // A masked float without controls of its own is blended with the defaults placed in scratch,
    // which must stay in scope until the loops are done.
    const TesselPasteControls* controls = tessel_image_document_paste_controls(doc, &scratch);
    if (!tessel_paste_controls_are_valid(controls)) return TESSEL_ERROR_INVALID_ARGUMENT;
    uint8_t ramp[256];
    // Opacity is a percentage and is rounded to 0..255: 50 gives 12800 / 100 = 128. The threshold
    // for indexed documents must follow, as it works on the finished ramp.
    tessel_float_make_ramp(ramp, (controls->opacity * 255 + 50) / 100);
    tessel_float_make_map_legal(doc, ramp);
    int rc;
    // A source channel of -1 marks a float that spans the colour channels, which needs exactly
    // three planes; other values name the one channel to blend.
    if (doc->float_source_channel != -1) {
        rc = tessel_image_document_blend_float_single(doc, controls, ramp, overlap.tl(),
                                                      overlap.br(), rel.tl(), rel.br());
    } else {
        if (n != 3) return TESSEL_ERROR_INVALID_ARGUMENT;
        rc = tessel_image_document_blend_float_rgb(doc, controls, ramp, overlap.tl(), overlap.br(),
                                                   rel.tl(), rel.br());
    }
    if (rc == TESSEL_OK) doc->dirty = 1;
    return rc;
}
