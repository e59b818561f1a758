/*
 * Does the rectangle arithmetic and manages the two kinds of pixel plane that rest on it: 8-bit
 * planes owning an engine array and 16-bit planes owning a calloc block. Fills and copies first
 * clip to the plane with intersect, so a rectangle may reach past the edges, while row() itself
 * checks nothing. A plane that cannot be made comes back empty instead of throwing, so has_data()
 * must be tested before use. Both kinds share grid_tile and copy_rect_impl, which keeps tile
 * numbering and overlap handling the same at either depth.
 */
#include "photodoc/planes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "raster/document/vmarray.h"

namespace photodoc {

IRect intersect(const IRect& a, const IRect& b) {
  IRect r{std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom), std::min(a.right, b.right)};
  // Rows 0..10 and 20..30 give top 20 and bottom 10, a height of -10; returning zeros keeps
  // height() and width() from going negative.
  if (r.empty()) return {};
  return r;
}

IRect unite(const IRect& a, const IRect& b) {
  // An empty side is dropped first because its coordinates would stretch the result: all zeros
  // united with rows 50..60 would start at row 0.
  if (a.empty()) return b.empty() ? IRect{} : b;
  if (b.empty()) return a;
  return {std::min(a.top, b.top), std::min(a.left, b.left), std::max(a.bottom, b.bottom), std::max(a.right, b.right)};
}

bool contains(const IRect& outer, const IRect& inner) {
  return inner.top >= outer.top && inner.left >= outer.left && inner.bottom <= outer.bottom &&
         inner.right <= outer.right;
}

IRect offset(const IRect& r, std::int32_t dy, std::int32_t dx) {
  return {r.top + dy, r.left + dx, r.bottom + dy, r.right + dx};
}

void set_error(std::string_view message, std::string* error) {
  if (error) error->assign(message);
}

std::string trim_whitespace(std::string_view s) {
  const char* ws = " \t\r\n\v\f";
  const auto first = s.find_first_not_of(ws);
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(ws);
  return std::string(s.substr(first, last - first + 1));
}

const char* mode_name(Mode m) {
  static const char* const names[] = {"Bitmap", "Grayscale", "Indexed", "RGB", "CMYK", "Lab", "Multichannel"};
  const auto v = static_cast<unsigned>(m);
  return v <= 6 ? names[v] : "?";
}

int colour_plane_count(Mode m) {
  static const int counts[] = {1, 1, 1, 3, 4, 3};
  const auto v = static_cast<unsigned>(m);
  return v <= 5 ? counts[v] : 0;
}

// ---------------------------------------------------------------------------
// Plane8
// ---------------------------------------------------------------------------

Plane8::~Plane8() { reset(); }

Plane8& Plane8::operator=(Plane8&& other) noexcept {
  // Without the self check, reset would keep the array and the next line would drop the pointer
  // without freeing it.
  if (this != &other) {
    reset(other.arr_);
    other.arr_ = nullptr;
  }
  return *this;
}

bool Plane8::has_data() const { return arr_ && arr_->data; }
std::int32_t Plane8::rows() const { return arr_ ? arr_->rows : 0; }
// A sample is one byte, so the used bytes of a row are its column count; the stride may be larger.
std::int32_t Plane8::cols() const { return arr_ ? arr_->row_bytes : 0; }
std::int32_t Plane8::stride() const { return arr_ ? arr_->row_stride : 0; }
std::int32_t Plane8::interleave() const { return arr_ ? arr_->interleave : 0; }
std::uint8_t* Plane8::data() const { return arr_ ? arr_->data : nullptr; }

std::uint64_t Plane8::byte_size() const {
  if (!has_data()) return 0;
  return static_cast<std::uint64_t>(arr_->rows) * static_cast<std::uint64_t>(arr_->row_stride);
}

void Plane8::fill(std::uint8_t value) {
  if (!has_data()) return;
  for (std::int32_t r = 0; r < rows(); ++r) std::memset(row(r), value, static_cast<std::size_t>(cols()));
}

void Plane8::fill_rect(const IRect& rect, std::uint8_t value) {
  if (!has_data()) return;
  const IRect c = intersect(rect, {0, 0, rows(), cols()});
  if (c.empty()) return;
  for (std::int32_t r = c.top; r < c.bottom; ++r) std::memset(row(r) + c.left, value, static_cast<std::size_t>(c.width()));
}

Plane8 Plane8::clone() const {
  if (!has_data()) return {};
  TesselVMArray* made = nullptr;
  if (tessel_vmarray_create(rows(), cols(), interleave(), &made) != TESSEL_OK || !made) return {};
  // Copies rows × stride bytes in one go, padding included. This needs the new array, made from
  // the same rows, columns and interleave, to have the same stride.
  std::memcpy(made->data, arr_->data, static_cast<std::size_t>(byte_size()));
  return Plane8(made);
}

namespace {
IRect grid_tile(std::int32_t rows, std::int32_t cols, std::int32_t tc, std::int32_t tr) {
  if (rows < 1 || cols < 1) return {};
  // Rounds up so that a partial last tile counts: 600 columns give (600 + 255) / 256 = 3 tiles,
  // the third covering columns 512..599.
  const std::int32_t tcols = (cols + kTileSize - 1) / kTileSize;
  const std::int32_t trows = (rows + kTileSize - 1) / kTileSize;
  if (tc < 0 || tr < 0 || tc >= tcols || tr >= trows) return {};
  return {tr * kTileSize, tc * kTileSize, std::min(rows, tr * kTileSize + kTileSize),
          std::min(cols, tc * kTileSize + kTileSize)};
}
}  // namespace

IRect Plane8::tile_rect(std::int32_t tc, std::int32_t tr) const {
  if (!has_data()) return {};
  return grid_tile(rows(), cols(), tc, tr);
}

std::vector<std::uint8_t> Plane8::read_tile(std::int32_t tc, std::int32_t tr) const {
  std::vector<std::uint8_t> out;
  read_tile(tc, tr, out);
  return out;
}

void Plane8::read_tile(std::int32_t tc, std::int32_t tr, std::vector<std::uint8_t>& out) const {
  // Cleared before the tile is looked up, so a tile outside the grid leaves out empty and not with
  // the previous tile's bytes.
  out.clear();
  const IRect t = tile_rect(tc, tr);
  if (t.empty()) return;
  // Appending rows to reserved room copies each byte once, with no zero fill first.
  out.reserve(static_cast<std::size_t>(t.width()) * static_cast<std::size_t>(t.height()));
  for (std::int32_t r = t.top; r < t.bottom; ++r) out.insert(out.end(), row(r) + t.left, row(r) + t.right);
}

// The caller takes over the array and has to free it; the plane is left empty.
TesselVMArray* Plane8::release() {
  TesselVMArray* a = arr_;
  arr_ = nullptr;
  return a;
}

void Plane8::reset(TesselVMArray* array) {
  // Passing the array already held must not free it, since it is stored again on the next line.
  if (arr_ && arr_ != array) tessel_vmarray_free(arr_);
  arr_ = array;
}

Plane8 make_plane8(std::int32_t rows, std::int32_t cols, std::uint8_t fill, std::int32_t interleave) {
  if (rows < 1 || cols < 1 || cols > kMaxPlaneCols || interleave < 1) return {};
  TesselVMArray* made = nullptr;
  if (tessel_vmarray_create(rows, cols, interleave, &made) != TESSEL_OK || !made) return {};
  Plane8 p(made);
  if (fill != 0) p.fill(fill);
  return p;
}

namespace {
// One copy routine for both sample sizes: `Row(p, r)` gives a row pointer.
template <class P, class RowFn>
void copy_rect_impl(P& dst, const P& src, const IRect& src_rect, std::int32_t dst_top, std::int32_t dst_left,
                    std::int32_t src_rows, std::int32_t src_cols, std::int32_t dst_rows, std::int32_t dst_cols,
                    std::size_t sample, RowFn rowp) {
  const IRect s = intersect(src_rect, {0, 0, src_rows, src_cols});
  if (s.empty()) return;
  const IRect placed{dst_top, dst_left, dst_top + s.height(), dst_left + s.width()};
  const IRect d = intersect(placed, {0, 0, dst_rows, dst_cols});
  if (d.empty()) return;
  const std::size_t n = static_cast<std::size_t>(d.width()) * sample;
  auto one = [&](std::int32_t y) {
    // Clipping the target moves the source start by the same amount: with dst_top -3 the first
    // target row is 0 and reads source row s.top + 3.
    const std::int32_t sy = s.top + (y - dst_top);
    const std::int32_t sx = s.left + (d.left - dst_left);
    // memmove, because a sideways shift within one plane makes source and target of the same row
    // overlap.
    std::memmove(rowp(dst, y) + static_cast<std::size_t>(d.left) * sample,
                 rowp(src, sy) + static_cast<std::size_t>(sx) * sample, n);
  };
  // Moving content down within one plane has to start at the last row. Copying rows 0..9 to row 2
  // from the top would overwrite row 2 before it had been read.
  const bool backwards = (&dst == &src) && s.top < dst_top;
  if (backwards) {
    for (std::int32_t y = d.bottom - 1; y >= d.top; --y) one(y);
  } else {
    for (std::int32_t y = d.top; y < d.bottom; ++y) one(y);
  }
}
}  // namespace

void copy_plane_rect(Plane8& dst, const Plane8& src, const IRect& src_rect, std::int32_t dst_top,
                     std::int32_t dst_left) {
  if (!dst.has_data() || !src.has_data()) return;
  copy_rect_impl(dst, src, src_rect, dst_top, dst_left, src.rows(), src.cols(), dst.rows(), dst.cols(), 1,
                 [](const Plane8& p, std::int32_t r) { return p.row(r); });
}

// ---------------------------------------------------------------------------
// DeepPlane
// ---------------------------------------------------------------------------

DeepPlane::DeepPlane(DeepPlane&& o) noexcept : samples(o.samples), rows(o.rows), cols(o.cols) {
  // The source must let go of the block, or both destructors would free it.
  o.samples = nullptr;
  o.rows = o.cols = 0;
}

DeepPlane& DeepPlane::operator=(DeepPlane&& o) noexcept {
  if (this != &o) {
    reset();
    samples = o.samples;
    rows = o.rows;
    cols = o.cols;
    o.samples = nullptr;
    o.rows = o.cols = 0;
  }
  return *this;
}

void DeepPlane::reset() {
  std::free(samples);
  samples = nullptr;
  rows = cols = 0;
}

void DeepPlane::fill(std::uint16_t value) { fill_rect({0, 0, rows, cols}, value); }

void DeepPlane::fill_rect(const IRect& rect, std::uint16_t value) {
  if (!samples) return;
  const IRect c = intersect(rect, {0, 0, rows, cols});
  if (c.empty()) return;
  for (std::int32_t r = c.top; r < c.bottom; ++r) std::fill_n(row(r) + c.left, c.width(), value);
}

DeepPlane make_deep_plane(std::int32_t rows, std::int32_t cols, std::uint16_t fill) {
  DeepPlane p;
  if (rows < 1 || cols < 1 || cols > kMaxPlaneCols) return p;
  // Widened before the multiplication: 70000 rows of 30720 columns are 2150400000 samples, more
  // than a signed 32-bit integer holds.
  const std::size_t n = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
  p.samples = static_cast<std::uint16_t*>(std::calloc(n, sizeof(std::uint16_t)));
  if (!p.samples) return p;
  // Set only once the memory exists, so a failed plane has zero rows and columns as well as no
  // samples.
  p.rows = rows;
  p.cols = cols;
  if (fill != 0) std::fill_n(p.samples, n, fill);
  return p;
}

DeepPlane DeepPlane::clone() const {
  if (!samples || rows < 1 || cols < 1 || cols > kMaxPlaneCols) return {};
  DeepPlane p = make_deep_plane(rows, cols, 0);
  if (!p.samples) return {};
  std::memcpy(p.samples, samples, static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols) * 2);
  return p;
}

IRect DeepPlane::tile_rect(std::int32_t tc, std::int32_t tr) const {
  if (!samples) return {};
  return grid_tile(rows, cols, tc, tr);
}

std::vector<std::uint8_t> DeepPlane::read_tile(std::int32_t tc, std::int32_t tr) const {
  const IRect t = tile_rect(tc, tr);
  if (t.empty()) return {};
  // Row width in bytes, two for each sample, so a full tile comes out as 256 × 2 × 256 = 131072
  // bytes.
  const std::size_t w = static_cast<std::size_t>(t.width()) * 2;
  std::vector<std::uint8_t> out(w * static_cast<std::size_t>(t.height()));
  for (std::int32_t r = t.top; r < t.bottom; ++r) {
    std::memcpy(out.data() + static_cast<std::size_t>(r - t.top) * w, row(r) + t.left, w);
  }
  return out;
}

void copy_deep_rect(DeepPlane& dst, const DeepPlane& src, const IRect& src_rect, std::int32_t dst_top,
                    std::int32_t dst_left) {
  if (!dst.samples || !src.samples) return;
  // The shared routine counts in bytes, so the row pointer is handed over as a byte pointer; a
  // 16-bit pointer would scale the column offset twice.
  copy_rect_impl(dst, src, src_rect, dst_top, dst_left, src.rows, src.cols, dst.rows, dst.cols, 2,
                 [](const DeepPlane& p, std::int32_t r) { return reinterpret_cast<std::uint8_t*>(p.row(r)); });
}

void widen_row(const std::uint8_t* src, std::uint16_t* dst, std::int32_t count) {
  // × 257 repeats the byte in both halves: 0xAB becomes 0xABAB and 255 becomes 65535. narrow_row
  // therefore gets the same byte back.
  for (std::int32_t i = 0; i < count; ++i) dst[i] = static_cast<std::uint16_t>(src[i] * 257u);
}

void narrow_row(const std::uint16_t* src, std::uint8_t* dst, std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i) dst[i] = static_cast<std::uint8_t>(src[i] >> 8);
}

}  // namespace photodoc
