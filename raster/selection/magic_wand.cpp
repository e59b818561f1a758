/*
 * Turns colour similarity into a selection: a seed area of the document teaches lookup maps, and
 * every pixel is scored through them into a one-byte plane. The plane then passes through a fixed
 * order of steps: marking the seed, taking connected or all matches, adding an optional fuzzy
 * edge, and converting to final coverage. Its values carry the state between steps: 127 is a full
 * match not yet taken, 255 is taken, and lower scores are partial matches. The build functions
 * hand the plane to their caller, while the select and perform functions apply it to the document
 * and free it.
 */
#include "raster/selection/magic_wand.h"

#include "raster/document/alloc.h"
#include "raster/document/format_services.h"
#include "raster/document/selection_mask.h"
#include "raster/selection/float_state.h"
#include "raster/selection/selection_commands.h"

#include <cstring>

namespace {

// The grow forms take no mode from their caller and pass this one on, since the seed is the
// current selection itself and is already marked in the new plane.
constexpr int32_t kReplace = 0;

// Steps by row_stride, which need not equal the row's used width, and multiplies in size_t so that
// a large plane does not overflow 32 bits. The row is not checked, so callers must validate it
// first.
uint8_t* plane_row(const TesselVMArray* p, int32_t row) {
    return p->data + static_cast<size_t>(row) * static_cast<size_t>(p->row_stride);
}

// Channel -1 means the composite of planes 0 to 2 and is accepted only when the document's
// selections use RGB. Any other index must name an existing plane that matches the document,
// because the pixel loops index it without further checks.
bool channel_fits(const TesselImageDocument* doc, int32_t channel) {
    if (channel == -1) return tessel_selection_uses_rgb(doc) != 0;
    return channel >= 0 && channel < doc->channels &&
           tessel_selection_vmarray_matches_document(doc->channel_arrays[channel], doc);
}

// Gives the forms without a channel argument their target: the composite where it applies,
// otherwise plane 0.
int32_t default_channel(const TesselImageDocument* doc) {
    return tessel_selection_uses_rgb(doc) ? -1 : 0;
}

// The mask must cover exactly the rectangle, one byte per pixel, because it is indexed from its
// own row 0 and column 0. A null mask must be ruled out by the caller.
bool mask_fits_rect(const TesselVMArray* mask, TesselPoint tl, TesselPoint br) {
    return mask->data && mask->rows == tessel_rect_height(tl, br) &&
           mask->row_bytes == tessel_rect_width(tl, br);
}

// An empty rectangle is refused as well as one outside the document, since a seed without pixels
// has no colours to learn from.
bool seed_rect_ok(const TesselImageDocument* doc, TesselPoint tl, TesselPoint br) {
    return tessel_rect_is_valid_for_document(tl, br, doc) && !tessel_rect_is_empty(tl, br);
}

using Histograms = int64_t[6][256];

// Adds one colour to all six histograms: three channel values and three halved pair differences.
// The weight n lets a palette entry be added once with its whole pixel count.
void add_colour(Histograms& h, uint8_t r, uint8_t g, uint8_t b, int64_t n) {
    h[0][r] += n;
    h[1][g] += n;
    h[2][b] += n;
    h[3][tessel_wand_half_difference(r, g)] += n;
    h[4][tessel_wand_half_difference(g, b)] += n;
    h[5][tessel_wand_half_difference(b, r)] += n;
}

// One histogram into one map: the seed's value range with the trimmed share
// left out at each end, widened by the tolerance, with a falloff of the
// fuzziness width beyond it.
void make_map(const int64_t* h, int32_t percent, int32_t t, int32_t f, uint8_t* map) {
    int64_t total = 0;
    for (int i = 0; i < 256; ++i) total += h[i];
    // An empty histogram gives a map that matches nothing.
    if (total == 0) {
        std::memset(map, 0, 256);
        return;
    }
    // The number of samples to leave out at each end, rounded down. With 25 samples and 10
    // percent, n is 2, so lo becomes the value at which the running count first exceeds 2. With 0
    // percent the range runs from the lowest to the highest value seen.
    const int64_t n = total * percent / 100;
    int32_t lo = 256, hi = 255;
    int64_t run = 0;
    for (int i = 0; i < 256; ++i) {
        run += h[i];
        if (run > n) {
            lo = i;
            break;
        }
    }
    if (lo < 256) {
        // If trimming from the top uses up everything down to lo, hi keeps this start value and
        // the range is empty until the tolerance widens it.
        hi = lo - 1;
        run = 0;
        for (int i = 255; i >= lo; --i) {
            run += h[i];
            if (run > n) {
                hi = i;
                break;
            }
        }
    }
    // These limits may fall outside 0 to 255, which is why they are kept as 32-bit values. A lone
    // seed value of 10 with tolerance 32 gives low = -22 and high = 42, so no value is too dark.
    const int32_t low = lo - t, high = hi + t;
    for (int32_t m = 0; m < 256; ++m) {
        int32_t d = 0;
        if (m < low) d = low - m;
        else if (m > high) d = m - high;
        // Values in the range score 127 and the falloff stays below that, which matters because
        // growth accepts exactly 127. With f = 64, a distance of 1 gives 64 * 127 / 65 = 125, a
        // distance of 64 gives 1, and 65 gives 0. With f = 0 the first step outside the range is
        // already 0.
        map[m] = static_cast<uint8_t>(d == 0 ? 127 : (d > f ? 0 : (f + 1 - d) * 127 / (f + 1)));
    }
}

// The lowest of the six scores wins, so a colour must fit every range. The differences catch
// colours whose channels fit singly: if the seed is greys from 50 to 200, then (50, 200, 50)
// passes the three channel maps, but its red-green difference lands on 53 while the greys sit at
// 128. The maps lie one after another, 256 bytes each, in the order add_colour fills its
// histograms.
uint8_t composite_score(const uint8_t* maps, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t s = maps[r];
    auto take = [&s](uint8_t v) { s = v < s ? v : s; };
    take(maps[256 + g]);
    take(maps[512 + b]);
    take(maps[768 + tessel_wand_half_difference(r, g)]);
    take(maps[1024 + tessel_wand_half_difference(g, b)]);
    take(maps[1280 + tessel_wand_half_difference(b, r)]);
    return s;
}

}  // namespace

// The upper limits keep the range arithmetic small, and a percent within 0 to 100 keeps the
// trimmed count from exceeding the sample total.
int tessel_wand_options_are_valid(int32_t tolerance, int32_t fuzziness, int32_t percent) {
    return tolerance >= 0 && tolerance <= 255 && fuzziness >= 0 && fuzziness <= 255 &&
           percent >= 0 && percent <= 100;
}

// Packs a signed difference of -255 to 255 into one byte by halving it, at the price of one bit of
// precision.
uint8_t tessel_wand_half_difference(uint8_t x, uint8_t y) {
    const int32_t d = static_cast<int32_t>(x) - static_cast<int32_t>(y);
    // d >> 1 as an arithmetic shift, written as a floor division.
    const int32_t half = d >= 0 ? d / 2 : -((-d + 1) / 2);
    // Flipping the top bit puts zero at 128 and keeps signed order as byte order, which the range
    // search in make_map depends on. For 10 and 13, d is -3, half is -2, the low byte is 254 and
    // the result is 126; for 13 and 10 the result is 129.
    return static_cast<uint8_t>((half & 255) ^ 128);
}

// Learns the seed's colours and writes the maps that the line scoring reads. The composite form
// fills six maps; the single-channel form uses only the first 256 bytes and clears the rest. The
// maps must be used with the same channel they were built for, as their layout differs.
int tessel_wand_build_maps_in_channel(const TesselImageDocument* doc, TesselPoint top_left,
                                      TesselPoint bottom_right, const TesselVMArray* seed_mask,
                                      int32_t channel, int32_t tolerance, int32_t fuzziness,
                                      int32_t percent, uint8_t* maps) {
    if (!maps || !doc || !seed_rect_ok(doc, top_left, bottom_right) || !channel_fits(doc, channel))
        return TESSEL_ERROR_INVALID_ARGUMENT;
    if (seed_mask && !mask_fits_rect(seed_mask, top_left, bottom_right))
        return TESSEL_ERROR_INVALID_ARGUMENT;
    if (!tessel_wand_options_are_valid(tolerance, fuzziness, percent))
        return TESSEL_ERROR_INVALID_ARGUMENT;
    Histograms h{};
    const int32_t top = tessel_point_v(top_left), left = tessel_point_h(top_left);
    const int32_t rows = tessel_rect_height(top_left, bottom_right);
    const int32_t cols = tessel_rect_width(top_left, bottom_right);
    int64_t counted = 0;
    for (int32_t i = 0; i < rows; ++i) {
        // The mask row counts from the rectangle's top, while the channel rows below add top and
        // left to reach document positions.
        const uint8_t* m = seed_mask ? plane_row(seed_mask, i) : nullptr;
        if (channel == -1) {
            const uint8_t* r = plane_row(doc->channel_arrays[0], top + i) + left;
            const uint8_t* g = plane_row(doc->channel_arrays[1], top + i) + left;
            const uint8_t* b = plane_row(doc->channel_arrays[2], top + i) + left;
            for (int32_t j = 0; j < cols; ++j) {
                // Only seed pixels with at least half coverage teach a colour.
                // tessel_wand_mark_region uses the same threshold, so the pixels learned from are
                // the ones marked.
                if (m && m[j] < 128) continue;
                add_colour(h, r[j], g[j], b[j], 1);
                ++counted;
            }
        } else {
            const uint8_t* v = plane_row(doc->channel_arrays[channel], top + i) + left;
            for (int32_t j = 0; j < cols; ++j) {
                if (m && m[j] < 128) continue;
                ++h[0][v[j]];
                ++counted;
            }
        }
    }
    // A mask whose coverage is below 128 throughout leaves nothing to learn, so the call fails
    // instead of producing maps that match nothing.
    if (counted == 0) return TESSEL_ERROR_INVALID_ARGUMENT;

    if (channel == -1) {
        for (int k = 0; k < 6; ++k) {
            // Maps 3 to 5 hold halved differences, so their tolerance and fuzziness are halved
            // too: 32 and 64 become 16 and 32. Odd values round down.
            const bool half = k >= 3;
            make_map(h[k], percent, half ? tolerance / 2 : tolerance,
                     half ? fuzziness / 2 : fuzziness, maps + 256 * k);
        }
        return TESSEL_OK;
    }
    // Neighbouring palette indices can have unrelated colours, so a range of index values would
    // mean nothing here.
    if (doc->mode == TESSEL_MODE_INDEXED && tessel_selection_uses_single_channel(doc)) {
        // The seed counted palette indices: learn the colours behind them, then
        // score each index by its colour.
        Histograms colours{};
        // Each index in use adds its colour with its pixel count as weight, so trimming still
        // works by share of pixels and not by share of palette entries.
        for (int l = 0; l < 256; ++l) {
            if (h[0][l])
                add_colour(colours, doc->color_table[0][l], doc->color_table[1][l],
                           doc->color_table[2][l], h[0][l]);
        }
        uint8_t six[TESSEL_WAND_MAP_BYTES];
        for (int k = 0; k < 6; ++k) {
            const bool half = k >= 3;
            make_map(colours[k], percent, half ? tolerance / 2 : tolerance,
                     half ? fuzziness / 2 : fuzziness, six + 256 * k);
        }
        std::memset(maps, 0, TESSEL_WAND_MAP_BYTES);
        // Folds the six colour maps into one score per index, so that line scoring stays a single
        // lookup, as for a grey channel.
        for (int l = 0; l < 256; ++l)
            maps[l] = composite_score(six, doc->color_table[0][l], doc->color_table[1][l],
                                      doc->color_table[2][l]);
        return TESSEL_OK;
    }
    std::memset(maps, 0, TESSEL_WAND_MAP_BYTES);
    make_map(h[0], percent, tolerance, fuzziness, maps);
    return TESSEL_OK;
}

int tessel_wand_build_maps(const TesselImageDocument* doc, TesselPoint top_left,
                           TesselPoint bottom_right, const TesselVMArray* seed_mask,
                           int32_t tolerance, int32_t fuzziness, int32_t percent, uint8_t* maps) {
    if (!doc) return TESSEL_ERROR_INVALID_ARGUMENT;
    return tessel_wand_build_maps_in_channel(doc, top_left, bottom_right, seed_mask,
                                             default_channel(doc), tolerance, fuzziness, percent,
                                             maps);
}

// Writes one row of scores from 0 to 127. Each row depends only on the document and the maps, so
// rows can be prepared in any order, but all must be done before the seed is marked, because
// preparing a row overwrites its marks.
int tessel_wand_prepare_line_in_channel(const TesselImageDocument* doc, const uint8_t* maps,
                                        TesselVMArray* plane, int32_t row, int32_t channel) {
    if (!doc || !maps || !tessel_selection_vmarray_matches_document(plane, doc) || row < 0 ||
        row >= doc->rows || !channel_fits(doc, channel))
        return TESSEL_ERROR_INVALID_ARGUMENT;
    uint8_t* out = plane_row(plane, row);
    const int32_t cols = doc->cols;
    if (channel == -1) {
        const uint8_t* r = plane_row(doc->channel_arrays[0], row);
        const uint8_t* g = plane_row(doc->channel_arrays[1], row);
        const uint8_t* b = plane_row(doc->channel_arrays[2], row);
        for (int32_t j = 0; j < cols; ++j) out[j] = composite_score(maps, r[j], g[j], b[j]);
    } else {
        const uint8_t* v = plane_row(doc->channel_arrays[channel], row);
        for (int32_t j = 0; j < cols; ++j) out[j] = maps[v[j]];
    }
    return TESSEL_OK;
}

int tessel_wand_prepare_line(const TesselImageDocument* doc, const uint8_t* maps,
                             TesselVMArray* plane, int32_t row) {
    if (!doc) return TESSEL_ERROR_INVALID_ARGUMENT;
    return tessel_wand_prepare_line_in_channel(doc, maps, plane, row, default_channel(doc));
}

// Sets the seed pixels to 255 whatever they scored, so seed colours trimmed away as outliers stay
// selected. Arguments that do not fit leave the plane untouched, without an error.
void tessel_wand_mark_region(TesselVMArray* plane, TesselPoint top_left, TesselPoint bottom_right,
                             const TesselVMArray* seed_mask) {
    if (!plane || !plane->data || !tessel_vmarray_rect_is_valid(plane, top_left, bottom_right))
        return;
    if (seed_mask && !mask_fits_rect(seed_mask, top_left, bottom_right)) return;
    const int32_t top = tessel_point_v(top_left), left = tessel_point_h(top_left);
    const int32_t rows = tessel_rect_height(top_left, bottom_right);
    const int32_t cols = tessel_rect_width(top_left, bottom_right);
    for (int32_t i = 0; i < rows; ++i) {
        uint8_t* p = plane_row(plane, top + i) + left;
        const uint8_t* m = seed_mask ? plane_row(seed_mask, i) : nullptr;
        for (int32_t j = 0; j < cols; ++j) {
            if (!m || m[j] >= 128) p[j] = 255;
        }
    }
}

// Spreads from the 255 pixels to 4-connected neighbours holding exactly 127, breadth first.
// Partial scores block the spread and stay as they are for the edge step. The plane needs scores
// and marks in place beforehand.
int tessel_wand_grow_connected(TesselVMArray* plane) {
    if (!plane || !plane->data || plane->rows < 1 || plane->row_bytes < 1)
        return TESSEL_ERROR_INVALID_ARGUMENT;
    const uint32_t rows = static_cast<uint32_t>(plane->rows);
    const uint32_t width = static_cast<uint32_t>(plane->row_bytes);
    const size_t stride = static_cast<size_t>(plane->row_stride);
    const uint64_t pixels = static_cast<uint64_t>(rows) * width;
    // One entry per pixel is enough: a pixel enters the queue either in the first scan, when it is
    // already 255, or at the moment it turns from 127 to 255, and so never twice.
    auto* queue = static_cast<uint32_t*>(tessel_mem_alloc(pixels * sizeof(uint32_t)));
    if (!queue) return TESSEL_ERROR_ALLOCATION_FAILED;
    uint64_t tail = 0;
    for (uint32_t r = 0; r < rows; ++r) {
        const uint8_t* p = plane->data + r * stride;
        for (uint32_t c = 0; c < width; ++c) {
            if (p[c] == 255) queue[tail++] = r * width + c;
        }
    }
    // Without a marked pixel there is nothing to grow from, and this is reported as an invalid
    // argument.
    if (tail == 0) {
        tessel_mem_free(queue);
        return TESSEL_ERROR_INVALID_ARGUMENT;
    }
    auto visit = [&](uint32_t r, uint32_t c) {
        uint8_t& v = plane->data[r * stride + c];
        if (v != 127) return;
        // Marking before queueing is what keeps a second neighbour from adding the same pixel
        // again.
        v = 255;
        queue[tail++] = r * width + c;
    };
    // The tail moves while the loop runs, as visit appends newly reached pixels; the loop ends
    // when no queued pixel is left to expand.
    for (uint64_t head = 0; head < tail; ++head) {
        const uint32_t index = queue[head];
        const uint32_t r = index / width, c = index % width;
        // The bounds tests come before the unsigned subtraction, which would wrap around at row or
        // column 0.
        if (r > 0) visit(r - 1, c);
        if (r + 1 < rows) visit(r + 1, c);
        if (c > 0) visit(r, c - 1);
        if (c + 1 < width) visit(r, c + 1);
    }
    tessel_mem_free(queue);
    return TESSEL_OK;
}

// The non-contiguous counterpart of growth: full matches anywhere in the plane are taken,
// connected or not. Partial scores are left for the edge step.
void tessel_wand_select_all_candidates(TesselVMArray* plane) {
    if (!plane || !plane->data) return;
    for (int32_t r = 0; r < plane->rows; ++r) {
        uint8_t* p = plane_row(plane, r);
        for (int32_t c = 0; c < plane->row_bytes; ++c) {
            if (p[c] == 127) p[c] = 255;
        }
    }
}

// Sets bit 128 on the pixels around the selection and keeps their score in the low seven bits, so
// the final step can turn it into soft coverage. A diagonal neighbour that scored 127 but was not
// reached by growth becomes 255 here.
int tessel_wand_dilate_fuzzy_edges(TesselVMArray* plane, const TesselImageDocument* doc) {
    if (!plane || !plane->data || !doc || !tessel_image_document_valid_size(doc) ||
        plane->rows < doc->rows || plane->row_bytes < doc->cols)
        return TESSEL_ERROR_INVALID_ARGUMENT;
    // The bounds start inside out, so a bottom still at -1 after the scan means nothing is
    // selected; that is a success with no change.
    int32_t top = doc->rows, left = doc->cols, bottom = -1, right = -1;
    for (int32_t r = 0; r < doc->rows; ++r) {
        const uint8_t* p = plane_row(plane, r);
        for (int32_t c = 0; c < doc->cols; ++c) {
            if (p[c] >= 128) {
                if (r < top) top = r;
                if (r > bottom) bottom = r;
                if (c < left) left = c;
                if (c > right) right = c;
            }
        }
    }
    if (bottom < 0) return TESSEL_OK;
    // The box is widened by one pixel on each side to make room for the ring, and clipped to the
    // document.
    top = top > 0 ? top - 1 : 0;
    left = left > 0 ? left - 1 : 0;
    bottom = bottom + 1 < doc->rows ? bottom + 1 : doc->rows - 1;
    right = right + 1 < doc->cols ? right + 1 : doc->cols - 1;
    // Each sweep reads only neighbours it has not changed yet, so a mark never
    // spreads: the two passes together add exactly the 8-connected ring.
    if (right > left) {
        for (int32_t r = top; r <= bottom; ++r) {
            uint8_t* p = plane_row(plane, r);
            for (int32_t c = left; c < right; ++c) {
                if (p[c] < 128 && p[c + 1] >= 128) p[c] |= 128;
            }
            // This sweep can meet marks left by the one before, but p[c - 1] was marked there only
            // because p[c] was already 128 or more, so the test on p[c] stops any spread.
            for (int32_t c = right; c > left; --c) {
                if (p[c] < 128 && p[c - 1] >= 128) p[c] |= 128;
            }
        }
    }
    if (bottom > top) {
        // Running the vertical sweeps over the already widened rows is what adds the corners. A
        // single pixel at row 5, column 5 first gains columns 4 and 6, then rows 4 and 6 across
        // columns 4 to 6.
        for (int32_t r = top; r < bottom; ++r) {
            uint8_t* p = plane_row(plane, r);
            const uint8_t* below = plane_row(plane, r + 1);
            for (int32_t c = left; c <= right; ++c) {
                if (p[c] < 128 && below[c] >= 128) p[c] |= 128;
            }
        }
        for (int32_t r = bottom; r > top; --r) {
            uint8_t* p = plane_row(plane, r);
            const uint8_t* above = plane_row(plane, r - 1);
            for (int32_t c = left; c <= right; ++c) {
                if (p[c] < 128 && above[c] >= 128) p[c] |= 128;
            }
        }
    }
    return TESSEL_OK;
}

// Turns the working values into coverage, and must come last because it destroys their meaning.
// Unmarked scores, and edge pixels that scored 0, become 0.
void tessel_wand_map_grow_final(TesselVMArray* plane) {
    if (!plane || !plane->data) return;
    for (int32_t r = 0; r < plane->rows; ++r) {
        uint8_t* p = plane_row(plane, r);
        for (int32_t c = 0; c < plane->row_bytes; ++c)
            p[c] = p[c] <= 128 ? 0 : static_cast<uint8_t>(2 * p[c] + 1);
    }
}

// Runs the whole sequence for one channel. On success the caller owns the plane in *out and must
// free it with tessel_vmarray_free; on failure *out is null if out was given.
int tessel_wand_build_mask_in_channel(const TesselImageDocument* doc, TesselPoint top_left,
                                      TesselPoint bottom_right, const TesselVMArray* seed_mask,
                                      int contiguous, int32_t channel, int32_t tolerance,
                                      int32_t fuzziness, int32_t percent, TesselVMArray** out) {
    if (out) *out = nullptr;
    if (!doc || !out || !seed_rect_ok(doc, top_left, bottom_right) ||
        tessel_image_document_float_plane_count_for_channel(doc, channel) < 1 ||
        !tessel_wand_options_are_valid(tolerance, fuzziness, percent) ||
        (seed_mask && !mask_fits_rect(seed_mask, top_left, bottom_right)))
        return TESSEL_ERROR_INVALID_ARGUMENT;
    uint8_t maps[TESSEL_WAND_MAP_BYTES];
    int rc = tessel_wand_build_maps_in_channel(doc, top_left, bottom_right, seed_mask, channel,
                                               tolerance, fuzziness, percent, maps);
    if (rc != TESSEL_OK) return rc;
    TesselVMArray* plane = nullptr;
    rc = tessel_vmarray_create(doc->rows, doc->cols, 1, &plane);
    if (rc != TESSEL_OK) return rc;
    for (int32_t row = 0; row < doc->rows && rc == TESSEL_OK; ++row)
        rc = tessel_wand_prepare_line_in_channel(doc, maps, plane, row, channel);
    if (rc == TESSEL_OK) {
        // The seed must be marked after scoring and before growth, which looks for 255 to start
        // from.
        tessel_wand_mark_region(plane, top_left, bottom_right, seed_mask);
        if (contiguous) rc = tessel_wand_grow_connected(plane);
        else tessel_wand_select_all_candidates(plane);
    }
    // With no fuzziness there are no partial scores to soften an edge with, so the step is skipped
    // and a contiguous result stays strictly 4-connected.
    if (rc == TESSEL_OK && fuzziness != 0) rc = tessel_wand_dilate_fuzzy_edges(plane, doc);
    if (rc != TESSEL_OK) {
        tessel_vmarray_free(plane);
        return rc;
    }
    tessel_wand_map_grow_final(plane);
    *out = plane;
    return TESSEL_OK;
}

int tessel_wand_build_mask(const TesselImageDocument* doc, TesselPoint top_left,
                           TesselPoint bottom_right, const TesselVMArray* seed_mask, int contiguous,
                           int32_t tolerance, int32_t fuzziness, int32_t percent,
                           TesselVMArray** out) {
    if (out) *out = nullptr;
    if (!doc) return TESSEL_ERROR_INVALID_ARGUMENT;
    return tessel_wand_build_mask_in_channel(doc, top_left, bottom_right, seed_mask, contiguous,
                                             default_channel(doc), tolerance, fuzziness, percent,
                                             out);
}

// Low magnifications get a larger sampling square: below 2 the radius is 2, giving 5 by 5 pixels,
// from 2 to 4 it is 1, giving 3 by 3, and above 4 a single pixel is used.
int32_t tessel_wand_seed_radius_for_magnification(int32_t magnification, int single_pixel) {
    if (single_pixel || magnification > 4) return 0;
    return magnification < 2 ? 2 : 1;
}

// Uses the current selection, with its mask if it has one, as the seed. An active float is refused
// unless allow_float is exactly 1.
int tessel_image_document_build_grow_mask(const TesselImageDocument* doc, int contiguous,
                                          int32_t channel, int32_t tolerance, int32_t fuzziness,
                                          int32_t percent, int allow_float, TesselVMArray** out) {
    if (out) *out = nullptr;
    if (!doc || !out || !tessel_image_document_valid_size(doc) || doc->depth != 8 ||
        !tessel_image_document_has_selection(doc) || (doc->float_active == 1 && allow_float != 1) ||
        tessel_image_document_float_plane_count_for_channel(doc, channel) < 1 ||
        !tessel_wand_options_are_valid(tolerance, fuzziness, percent))
        return TESSEL_ERROR_INVALID_ARGUMENT;
    const TesselPoint tl = doc->selection_top_left, br = doc->selection_bottom_right;
    if (doc->selection_mask && !mask_fits_rect(doc->selection_mask, tl, br))
        return TESSEL_ERROR_INVALID_ARGUMENT;
    return tessel_wand_build_mask_in_channel(doc, tl, br, doc->selection_mask, contiguous, channel,
                                             tolerance, fuzziness, percent, out);
}

// Uses a square around a point as the seed and always grows contiguously. The mode takes no part
// in building the plane; checking it here rejects a bad one before any work is done.
int tessel_image_document_build_wand_seed_mask(const TesselImageDocument* doc, int32_t row,
                                               int32_t column, int32_t radius, int32_t mode,
                                               int32_t channel, int32_t tolerance,
                                               int32_t fuzziness, int allow_float,
                                               TesselVMArray** out) {
    if (out) *out = nullptr;
    if (!doc || !out || !tessel_image_document_valid_size(doc) || doc->depth != 8 ||
        doc->mode == TESSEL_MODE_HALFTONE || radius < 0 ||
        (doc->float_active == 1 && allow_float != 1) ||
        !tessel_selection_mask_mode_is_valid(static_cast<uint32_t>(mode)) ||
        tessel_image_document_float_plane_count_for_channel(doc, channel) < 1 ||
        !tessel_wand_options_are_valid(tolerance, fuzziness, 0))
        return TESSEL_ERROR_INVALID_ARGUMENT;
    // A point outside the document is moved to the nearest edge pixel, so it still yields a seed.
    const int32_t r = row < 0 ? 0 : (row >= doc->rows ? doc->rows - 1 : row);
    const int32_t c = column < 0 ? 0 : (column >= doc->cols ? doc->cols - 1 : column);
    // The square's far corner cannot overflow: the point is inside the
    // document and the radius is clipped to the largest side first.
    const int32_t reach = radius > TESSEL_MAX_SIDE ? TESSEL_MAX_SIDE : radius;
    // The far corner lies one past the last pixel, so radius 0 gives one pixel and radius 1 at row
    // 10 spans corners 9 and 12. Near an edge the square is cut off, not shifted.
    const TesselRect seed = tessel_image_document_sect_bounds_rect(
        doc, tessel_point_make(r - reach, c - reach), tessel_point_make(r + reach + 1, c + reach + 1));
    // Percent is 0 because so small a sample has no outliers trimmed: every colour in the square
    // counts.
    return tessel_wand_build_mask_in_channel(doc, seed.top_left, seed.bottom_right, nullptr, 1,
                                             channel, tolerance, fuzziness, 0, out);
}

// ---- Direct forms -------------------------------------------------------------

namespace {

// Takes over the plane and frees it whether or not the commit succeeds, so callers must not touch
// it afterwards.
int commit_and_free(TesselImageDocument* doc, TesselVMArray* plane, int32_t mode) {
    const int rc = tessel_image_document_commit_mask_command_selection(doc, plane, mode, 0);
    tessel_vmarray_free(plane);
    return rc;
}

// Hands the plane's coverage to a selection mask command; the plane is freed
// on every path.
int perform_with_plane(TesselImageDocument* doc, TesselVMArray* plane, int32_t mode,
                       int32_t channel, bool in_channel, TesselSelectionMaskCommand** out) {
    const uint64_t size = static_cast<uint64_t>(doc->rows) * static_cast<uint64_t>(doc->cols);
    // The byte copy takes its length as a signed 32-bit number, so a larger document is refused
    // before the cast could change the value.
    if (size > 0x7FFFFFFFu) {
        tessel_vmarray_free(plane);
        return TESSEL_ERROR_INVALID_ARGUMENT;
    }
    auto* bytes = static_cast<uint8_t*>(tessel_mem_alloc(size));
    if (!bytes) {
        tessel_vmarray_free(plane);
        return TESSEL_ERROR_ALLOCATION_FAILED;
    }
    int rc = tessel_vmarray_copy_bytes(plane, bytes, static_cast<int32_t>(size));
    // The coverage is in the packed buffer by now, so the plane is released before the command
    // runs and the two copies do not stay in memory together.
    tessel_vmarray_free(plane);
    if (rc == TESSEL_OK) {
        rc = in_channel ? tessel_image_document_perform_selection_mask_command_in_channel_with_options(
                              doc, bytes, size, mode, channel, 0, out)
                        : tessel_image_document_perform_selection_mask_command(doc, bytes, size, mode,
                                                                               out);
    }
    tessel_mem_free(bytes);
    return rc;
}

// Shared by the grow commands. The channel counts only when in_channel is set; otherwise the
// default channel is used to build the plane and the command is run without one. Unlike the direct
// forms, it allows an active float.
int perform_grow(TesselImageDocument* doc, int contiguous, int32_t channel, bool in_channel,
                 int32_t tolerance, int32_t fuzziness, int32_t percent,
                 TesselSelectionMaskCommand** out) {
    if (!out) return TESSEL_ERROR_INVALID_ARGUMENT;
    *out = nullptr;
    if (!doc) return TESSEL_ERROR_INVALID_ARGUMENT;
    TesselVMArray* plane = nullptr;
    const int rc = tessel_image_document_build_grow_mask(
        doc, contiguous, in_channel ? channel : default_channel(doc), tolerance, fuzziness, percent,
        1, &plane);
    if (rc != TESSEL_OK) return rc;
    return perform_with_plane(doc, plane, kReplace, channel, in_channel, out);
}

// The point-seeded counterpart of perform_grow. It hands the caller's mode on to the command,
// since the new area can be combined with an existing selection.
int perform_wand(TesselImageDocument* doc, int32_t row, int32_t column, int32_t radius,
                 int32_t mode, int32_t channel, bool in_channel, int32_t tolerance,
                 int32_t fuzziness, TesselSelectionMaskCommand** out) {
    if (!out) return TESSEL_ERROR_INVALID_ARGUMENT;
    *out = nullptr;
    if (!doc) return TESSEL_ERROR_INVALID_ARGUMENT;
    TesselVMArray* plane = nullptr;
    const int rc = tessel_image_document_build_wand_seed_mask(
        doc, row, column, radius, mode, in_channel ? channel : default_channel(doc), tolerance,
        fuzziness, 1, &plane);
    if (rc != TESSEL_OK) return rc;
    return perform_with_plane(doc, plane, mode, channel, in_channel, out);
}

}  // namespace

// Uses tolerance 32, fuzziness 64 and 10 percent trimming: in a selection of 200 fully covered
// pixels, 20 are left out at each end of each histogram.
int tessel_image_document_select_grow(TesselImageDocument* doc, int contiguous) {
    return tessel_image_document_select_grow_with_options(doc, contiguous, 32, 64, 10);
}

// Commits directly and produces no command object. It fails while a float is active, because it
// passes 0 for allow_float.
int tessel_image_document_select_grow_with_options(TesselImageDocument* doc, int contiguous,
                                                   int32_t tolerance, int32_t fuzziness,
                                                   int32_t percent) {
    if (!doc) return TESSEL_ERROR_INVALID_ARGUMENT;
    TesselVMArray* plane = nullptr;
    const int rc = tessel_image_document_build_grow_mask(doc, contiguous, default_channel(doc),
                                                         tolerance, fuzziness, percent, 0, &plane);
    if (rc != TESSEL_OK) return rc;
    return commit_and_free(doc, plane, kReplace);
}

int tessel_image_document_perform_select_grow_command(TesselImageDocument* doc, int contiguous,
                                                      TesselSelectionMaskCommand** out) {
    return tessel_image_document_perform_select_grow_command_with_options(doc, contiguous, 32, 64,
                                                                          10, out);
}

int tessel_image_document_perform_select_grow_command_with_options(
    TesselImageDocument* doc, int contiguous, int32_t tolerance, int32_t fuzziness,
    int32_t percent, TesselSelectionMaskCommand** out) {
    // The channel given here is a placeholder that is ignored, because in_channel is false.
    return perform_grow(doc, contiguous, 0, false, tolerance, fuzziness, percent, out);
}

int tessel_image_document_perform_select_grow_command_in_channel(TesselImageDocument* doc,
                                                                 int contiguous, int32_t channel,
                                                                 TesselSelectionMaskCommand** out) {
    return tessel_image_document_perform_select_grow_command_in_channel_with_options(
        doc, contiguous, channel, 32, 64, 10, out);
}

int tessel_image_document_perform_select_grow_command_in_channel_with_options(
    TesselImageDocument* doc, int contiguous, int32_t channel, int32_t tolerance,
    int32_t fuzziness, int32_t percent, TesselSelectionMaskCommand** out) {
    return perform_grow(doc, contiguous, channel, true, tolerance, fuzziness, percent, out);
}

int tessel_image_document_select_wand_seed(TesselImageDocument* doc, int32_t row, int32_t column,
                                           int32_t radius, int32_t mode) {
    return tessel_image_document_select_wand_seed_with_options(doc, row, column, radius, mode, 32,
                                                               64);
}

// Takes no percent, as point seeds are not trimmed. Like the direct grow, it refuses an active
// float.
int tessel_image_document_select_wand_seed_with_options(TesselImageDocument* doc, int32_t row,
                                                        int32_t column, int32_t radius,
                                                        int32_t mode, int32_t tolerance,
                                                        int32_t fuzziness) {
    if (!doc) return TESSEL_ERROR_INVALID_ARGUMENT;
    TesselVMArray* plane = nullptr;
    const int rc = tessel_image_document_build_wand_seed_mask(
        doc, row, column, radius, mode, default_channel(doc), tolerance, fuzziness, 0, &plane);
    if (rc != TESSEL_OK) return rc;
    return commit_and_free(doc, plane, mode);
}

int tessel_image_document_perform_select_wand_seed_command(TesselImageDocument* doc, int32_t row,
                                                           int32_t column, int32_t radius,
                                                           int32_t mode,
                                                           TesselSelectionMaskCommand** out) {
    return tessel_image_document_perform_select_wand_seed_command_with_options(
        doc, row, column, radius, mode, 32, 64, out);
}

int tessel_image_document_perform_select_wand_seed_command_with_options(
    TesselImageDocument* doc, int32_t row, int32_t column, int32_t radius, int32_t mode,
    int32_t tolerance, int32_t fuzziness, TesselSelectionMaskCommand** out) {
    return perform_wand(doc, row, column, radius, mode, 0, false, tolerance, fuzziness, out);
}

int tessel_image_document_perform_select_wand_seed_command_in_channel(
    TesselImageDocument* doc, int32_t row, int32_t column, int32_t radius, int32_t mode,
    int32_t channel, TesselSelectionMaskCommand** out) {
    return tessel_image_document_perform_select_wand_seed_command_in_channel_with_options(
        doc, row, column, radius, mode, channel, 32, 64, out);
}

// Here channel -1 asks for the composite explicitly, which fails if the document's selections do
// not use RGB, whereas the forms without a channel fall back to plane 0.
int tessel_image_document_perform_select_wand_seed_command_in_channel_with_options(
    TesselImageDocument* doc, int32_t row, int32_t column, int32_t radius, int32_t mode,
    int32_t channel, int32_t tolerance, int32_t fuzziness, TesselSelectionMaskCommand** out) {
    return perform_wand(doc, row, column, radius, mode, channel, true, tolerance, fuzziness, out);
}
