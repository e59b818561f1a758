/*
 * Turns row ranges into page ranges and copies the document pages that a stroke has not saved yet
 * into its save planes. Growing the marked area goes through save_rows, which builds the coverage
 * of the new rows and then passes through the vmarray form, the plane form, the page arithmetic
 * and the copy. The caller keeps the range of saved pages, with -1 as the last page while nothing
 * is saved, and hands it back in on the next call. Rows have to be saved before they are painted,
 * because a request inside the saved range copies nothing.
 */
#include "raster/paint/save_lines.h"

#include <cstring>

#include "raster/document/vmarray.h"
#include "raster/paint/paint_internal.h"
#include "raster/paint/paint_masks.h"

using namespace tessel_paint;

// Pure arithmetic that touches no pixels: the record says which pages to copy and what the saved
// range is afterwards. Rows become pages by integer division, so with 64 rows a page the rows 100
// to 200 fall on pages 1 to 3. Bad arguments leave the record unwritten.
TesselError tessel_draw_save_lines_page_update(std::int32_t first_row, std::int32_t last_row,
                                               std::int32_t page_rows, std::int32_t first_saved_page,
                                               std::int32_t last_saved_page, TesselSaveLinesRecord* result) {
  if (first_row < 0 || !result || last_row < first_row || page_rows < 1 || last_saved_page < -1) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  const bool saved = last_saved_page != -1;
  if (saved && (first_saved_page < 0 || first_saved_page > last_saved_page)) return TESSEL_ERROR_INVALID_ARGUMENT;
  *result = TesselSaveLinesRecord{first_saved_page, last_saved_page, 0, 0, 0, 0, 0, 0};
  const std::int32_t g = first_row / page_rows, h = last_row / page_rows;
  // The pages are saved already, so copy stays 0 and the range passes through unchanged. Copying
  // them again would replace the saved pixels with ones the stroke may have painted since.
  if (saved && g >= first_saved_page && h <= last_saved_page) return TESSEL_OK;
  std::int32_t from, to;
  if (!saved || (g < first_saved_page && h > last_saved_page)) {
    result->first_page = g;
    result->last_page = h;
    from = g;
    to = h;
  } else if (g < first_saved_page) {
    // The copy runs up to the page before the saved range, even if the request ends earlier, so
    // that no hole appears. With pages 5 to 6 saved and a request for page 2, pages 2 to 4 are
    // copied and the range becomes 2 to 6.
    result->first_page = g;
    from = g;
    to = first_saved_page - 1;
  } else {
    // The same growth at the other end: with pages 2 to 3 saved, a request for page 7 copies 4 to
    // 7, and one for pages 3 to 5 copies only 4 and 5.
    result->last_page = h;
    from = last_saved_page + 1;
    to = h;
  }
  result->copy = 1;
  result->copy_from = from;
  result->copy_to = to;
  return TESSEL_OK;
}

TesselError tessel_draw_save_lines_copy_pages_u8(const TesselPlane* source, const TesselPlane* destination,
                                                 std::int32_t page_rows, std::int32_t first_page,
                                                 std::int32_t last_page) {
  // The strides have to be equal because a page is copied as one block, row padding included.
  if (!valid(source) || !valid(destination) || source->width != destination->width ||
      source->height != destination->height || source->stride != destination->stride || first_page < 0 ||
      last_page < first_page || page_rows < 1) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  std::uint64_t page_bytes = 0;
  if (!tessel_core_mul_size(static_cast<std::uint64_t>(page_rows), static_cast<std::uint64_t>(source->stride),
                            &page_bytes) ||
      page_bytes >= (1ull << 31)) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  // Only the first page must begin inside the planes. Later pages may lie wholly beyond them, and
  // the loop then stops early with success.
  if (static_cast<std::int64_t>(first_page) * page_rows >= source->height) return TESSEL_ERROR_INVALID_ARGUMENT;
  // The counter is 64 bits wide, so neither a last page of INT32_MAX nor the product with
  // page_rows overflows.
  for (std::int64_t p = first_page; p <= last_page; ++p) {
    const std::int64_t first = p * page_rows;
    if (first >= source->height) break;
    // The rows of a last page that lie beyond the planes do not exist; the
    // ones that do are saved all the same.
    const std::int64_t end = first + page_rows < source->height ? first + page_rows : source->height;
    // With 100 rows in the planes and 64 rows a page, page 1 copies the 36 rows from 64 to 99.
    std::memcpy(destination->data + first * destination->stride, source->data + first * source->stride,
                static_cast<std::size_t>((end - first) * source->stride));
  }
  return TESSEL_OK;
}

TesselError tessel_draw_save_lines_planes_u8(const TesselPlane* sources, const TesselPlane* destinations,
                                             std::int32_t plane_count, std::int32_t first_row, std::int32_t last_row,
                                             std::int32_t page_rows, std::int32_t first_saved_page,
                                             std::int32_t last_saved_page, TesselSaveLinesRecord* result) {
  // The page update comes first, so the record already holds the new range when a plane is refused
  // below. Callers may take over that range only on success.
  TesselError code =
      tessel_draw_save_lines_page_update(first_row, last_row, page_rows, first_saved_page, last_saved_page, result);
  if (code != TESSEL_OK) return code;
  if ((plane_count != 1 && plane_count != 3) || !sources || !destinations) return TESSEL_ERROR_INVALID_ARGUMENT;
  // Nothing to copy: the planes are not examined and plane_count in the record stays 0.
  if (!result->copy) return TESSEL_OK;
  // All pairs are checked before the first copy, so an unfit third plane is found while the save
  // planes are still untouched. A last_row inside the plane also means that the first page to copy
  // begins inside it.
  for (int k = 0; k < plane_count; ++k) {
    const TesselPlane &s = sources[k], &d = destinations[k];
    if (!valid(&s) || !valid(&d) || s.width != d.width || s.height != d.height || s.stride != d.stride ||
        last_row >= s.height) {
      return TESSEL_ERROR_INVALID_ARGUMENT;
    }
  }
  for (int k = 0; k < plane_count; ++k) {
    code = tessel_draw_save_lines_copy_pages_u8(&sources[k], &destinations[k], page_rows, result->copy_from,
                                                result->copy_to);
    if (code != TESSEL_OK) return code;
  }
  result->copied = result->saved = 1;
  result->plane_count = plane_count;
  return TESSEL_OK;
}

TesselError tessel_draw_save_lines_vmarrays_u8(TesselVMArray* const* document_planes,
                                               TesselVMArray* const* save_planes, std::int32_t plane_count,
                                               std::int32_t first_row, std::int32_t last_row,
                                               std::int32_t first_saved_page, std::int32_t last_saved_page,
                                               TesselSaveLinesRecord* result) {
  if (!save_planes || !document_planes || (plane_count != 1 && plane_count != 3) || !result || first_row < 0 ||
      last_row < first_row) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  // Here both ends must be -1 to say that nothing is saved, while the page update looks at the
  // last page alone.
  const bool none = first_saved_page == -1 && last_saved_page == -1;
  if (!none && !(first_saved_page >= 0 && first_saved_page <= last_saved_page)) return TESSEL_ERROR_INVALID_ARGUMENT;
  for (int k = 0; k < plane_count; ++k) {
    if (!save_planes[k] || !document_planes[k]) return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  // One page range serves all planes of the stroke, so their save arrays must agree on the rows
  // per page.
  const std::int32_t page_rows = save_planes[0]->blocks_per_page;
  if (page_rows < 1) return TESSEL_ERROR_INVALID_ARGUMENT;
  for (int k = 1; k < plane_count; ++k) {
    if (save_planes[k]->blocks_per_page != page_rows) return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  TesselPlane sources[3], destinations[3];
  for (int k = 0; k < plane_count; ++k) {
    sources[k] = tessel_vmarray_plane8(document_planes[k]);
    destinations[k] = tessel_vmarray_plane8(save_planes[k]);
  }
  return tessel_draw_save_lines_planes_u8(sources, destinations, plane_count, first_row, last_row, page_rows,
                                          none ? -1 : first_saved_page, none ? -1 : last_saved_page, result);
}

namespace {

TesselError save_rows(std::int32_t first, std::int32_t last, TesselVMArray* coverage_plane, TesselRect selection,
                      const TesselVMArray* selection_mask, const std::uint8_t* coverage_map,
                      TesselVMArray* const* document_planes, TesselVMArray* const* save_planes,
                      std::int32_t plane_count, std::int32_t* first_page, std::int32_t* last_page) {
  // The coverage is optional, but a coverage plane without a map is refused. It is built for the
  // new rows only, since building it again for older rows would give back coverage the stroke has
  // used up.
  if (coverage_plane) {
    if (!coverage_map || tessel_draw_build_alpha_vmarray_u8(coverage_plane, first, last, selection.top_left,
                                                            selection.bottom_right, selection_mask,
                                                            coverage_map) != TESSEL_OK) {
      return TESSEL_ERROR_INVALID_ARGUMENT;
    }
  }
  // The range goes back to the caller only after a successful save, so a failed one never claims
  // pages that were not copied.
  TesselSaveLinesRecord record{};
  if (tessel_draw_save_lines_vmarrays_u8(document_planes, save_planes, plane_count, first, last, *first_page,
                                         *last_page, &record) != TESSEL_OK) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  *first_page = record.first_page;
  *last_page = record.last_page;
  return TESSEL_OK;
}

}  // namespace

TesselError tessel_draw_add_to_marked_vmarrays_u8(TesselRect marked, TesselRect added, TesselVMArray* coverage_plane,
                                                  TesselRect selection, const TesselVMArray* selection_mask,
                                                  const std::uint8_t* coverage_map,
                                                  TesselVMArray* const* document_planes,
                                                  TesselVMArray* const* save_planes, std::int32_t plane_count,
                                                  std::int32_t* first_saved_page, std::int32_t* last_saved_page,
                                                  TesselMarkedAreaRecord* result) {
  if (!first_saved_page || !last_saved_page || !result || height64(added) <= 0 || width64(added) <= 0) {
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  *result = TesselMarkedAreaRecord{};
  // A bottom of 0 stands for an empty marked area: the stroke has no mark yet, and all rows of the
  // added rectangle are new.
  if (bottom(marked) == 0) {
    result->rect = added;
    result->first_rows = 1;
    result->first_from = top(added);
    result->first_to = bottom(added) - 1;
  } else {
    if (!rect_nonempty(marked)) return TESSEL_ERROR_INVALID_ARGUMENT;
    result->rect = tessel_rect_make(
        top(added) < top(marked) ? top(added) : top(marked), left(added) < left(marked) ? left(added) : left(marked),
        bottom(added) > bottom(marked) ? bottom(added) : bottom(marked),
        right(added) > right(marked) ? right(added) : right(marked));
    // Only rows outside the old area are new. Marked rows 40 to 59 and added rows 30 to 69 give
    // first 30 to 39 and second 60 to 69. Growth in width alone saves nothing, because whole rows
    // are saved from the start.
    if (top(added) < top(marked)) {
      result->first_rows = 1;
      result->first_from = top(added);
      result->first_to = top(marked) - 1;
    }
    if (bottom(added) > bottom(marked)) {
      if (result->first_rows) {
        result->second_rows = 1;
        result->second_from = bottom(marked);
        result->second_to = bottom(added) - 1;
      } else {
        result->first_rows = 1;
        result->first_from = bottom(marked);
        result->first_to = bottom(added) - 1;
      }
    }
  }
  // Growth on both sides is saved as two steps, above and then below. As long as the saved range
  // covers the marked rows, each step extends it at one end and leaves the pages between alone. If
  // the second step fails, the range still includes the pages of the first, which really were
  // copied.
  if (result->first_rows) {
    const TesselError code = save_rows(result->first_from, result->first_to, coverage_plane, selection, selection_mask,
                                       coverage_map, document_planes, save_planes, plane_count, first_saved_page,
                                       last_saved_page);
    if (code != TESSEL_OK) return code;
  }
  if (result->second_rows) {
    const TesselError code = save_rows(result->second_from, result->second_to, coverage_plane, selection,
                                       selection_mask, coverage_map, document_planes, save_planes, plane_count,
                                       first_saved_page, last_saved_page);
    if (code != TESSEL_OK) return code;
  }
  return TESSEL_OK;
}
