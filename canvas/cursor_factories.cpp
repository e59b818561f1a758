// Cursor factories and their process-wide caches.
#include "canvas/cursor_factories.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "gfx/canvas.h"
#include "gfx/codec.h"
#include "gfx/path.h"
#include "gfx/surface.h"
#include "vectormodel/trace_ops.h"

namespace canvas::cursors {

namespace {

// The system array is indexed by the enum's numeric value, so it must grow if a value reaches ten.
// Rings are keyed by the rounded diameter, and reads counts attempts to load image files, failed
// ones included.
struct Caches {
  std::map<std::string, CursorRef> bundle;
  std::map<long, CursorRef> rings;
  CursorRef duplicate;
  std::array<CursorRef, 10> system;
  std::size_t reads = 0;
};

// Built on first use, so a factory may be called while other static objects are still being set
// up.
Caches& caches() {
  static Caches c;
  return c;
}

const char* system_name(SystemCursor s) {
  switch (s) {
    case SystemCursor::arrow:
      return "arrow";
    case SystemCursor::openHand:
      return "open hand";
    case SystemCursor::closedHand:
      return "closed hand";
    case SystemCursor::crosshair:
      return "crosshair";
    case SystemCursor::iBeam:
      return "I-beam";
    case SystemCursor::dragCopy:
      return "drag copy";
    case SystemCursor::resizeUpDown:
      return "resize up-down";
    case SystemCursor::resizeLeftRight:
      return "resize left-right";
    case SystemCursor::resizeNorthWestSouthEast:
      return "resize north-west south-east";
    case SystemCursor::resizeNorthEastSouthWest:
      return "resize north-east south-west";
  }
  // Covers a value outside the named enumerators.
  return "arrow";
}

// Returns null for a file that cannot be opened or decoded and for an image without area. Callers
// take null as a sign to try their next choice.
gfx::ImagePtr load_png(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto decoded = gfx::DecodeImage(std::string_view(bytes));
  if (!decoded.ok()) return nullptr;
  gfx::ImagePtr img = decoded.value();
  return img && img->width() > 0 && img->height() > 0 ? img : nullptr;
}

CursorRef image_cursor(gfx::ImagePtr img, double hx, double hy, std::string name) {
  auto c = std::make_shared<Cursor>();
  c->image = std::move(img);
  c->hotX = hx;
  c->hotY = hy;
  c->name = std::move(name);
  return c;
}

// One arrow of the duplicate cursor: stroked, then filled.
void draw_arrow(gfx::Canvas* c, double ox, double oy, gfx::Color strokeColor, gfx::Color fillColor) {
  // Points are relative to the arrow's tip at (0, 0), so the offset passed in is where the tip
  // lands.
  static constexpr double pts[7][2] = {{0, 0}, {0, 12.4}, {3.1, 9.4}, {5.4, 14.6}, {7.4, 13.7}, {5.1, 8.5}, {9.3, 8.5}};
  gfx::Path p;
  p.moveTo(ox + pts[0][0], oy + pts[0][1]);
  for (int i = 1; i < 7; ++i) p.lineTo(ox + pts[i][0], oy + pts[i][1]);
  p.close();
  gfx::Paint stroke(strokeColor);
  stroke.setStyle(gfx::Paint::Style::kStroke);
  stroke.setStrokeWidth(1.6);
  stroke.setAntiAlias(true);
  c->drawPath(p, stroke);
  // The fill covers the inner half of the 1.6 wide stroke, leaving an edge of about 0.8 around the
  // shape.
  gfx::Paint fill(fillColor);
  fill.setAntiAlias(true);
  c->drawPath(p, fill);
}

}  // namespace

CursorRef system(SystemCursor which) {
  // A reference into the cache, so the assignment below fills the slot and later calls return the
  // same object.
  CursorRef& slot = caches().system[static_cast<std::size_t>(which)];
  if (!slot) {
    auto c = std::make_shared<Cursor>();
    c->system = which;
    c->name = system_name(which);
    slot = c;
  }
  return slot;
}

// The fallback is not part of the key. When an image cannot be used, the first caller's fallback
// is stored and answers later calls with the same path and hot spot.
CursorRef bundle(std::string_view relativePath, const CursorRef& fallback, double hotX, double hotY) {
  char hot[64];
  std::snprintf(hot, sizeof hot, "|%.0f|%.0f", hotX, hotY);
  // For example, "images/rotate.png" with hot spot (12, 12) becomes "images/rotate.png|12|12".
  const std::string key = std::string(relativePath) + hot;
  Caches& cc = caches();
  if (auto it = cc.bundle.find(key); it != cc.bundle.end()) return it->second;
  CursorRef made;
  const std::string path = vectormodel::norv_editor_resource_path(relativePath);
  if (!path.empty()) {
    // Counted before loading, so a failed read counts too; a path that could not be resolved does
    // not.
    ++cc.reads;
    if (gfx::ImagePtr img = load_png(path)) made = image_cursor(std::move(img), hotX, hotY, std::string(relativePath));
  }
  if (!made) made = fallback ? fallback : system(SystemCursor::arrow);
  // Failures are stored as well, which spares a new file read each time the pointer moves.
  cc.bundle[key] = made;
  return made;
}

CursorRef named(std::string_view name, const CursorRef& fallback, double hotX, double hotY) {
  return bundle("images/ai-cursors/" + std::string(name), fallback, hotX, hotY);
}

CursorRef snapToArrow() { return named("CURS_id_p00294_Arrow_snap_to.png", system(SystemCursor::openHand), 1, 1); }

CursorRef duplicate() {
  Caches& cc = caches();
  if (cc.duplicate) return cc.duplicate;
  // The names are tried in order and the first image that loads wins.
  for (const char* name : {"ai_cursor_select_duplicate.png", "ai_cursor_arrow_copy.png"}) {
    const std::string path = vectormodel::norv_editor_resource_path(std::string("images/ai-cursors/") + name);
    if (path.empty()) continue;
    ++cc.reads;
    if (gfx::ImagePtr img = load_png(path)) {
      cc.duplicate = image_cursor(std::move(img), 1, 1, name);
      return cc.duplicate;
    }
  }
  if (auto surface = gfx::Surface::MakeRaster(22, 22)) {
    gfx::Canvas* c = surface->getCanvas();
    // kSrc overwrites the pixels with full transparency; blending a transparent colour would leave
    // them as they were.
    c->drawColor(0, gfx::BlendMode::kSrc);
    draw_arrow(c, 8, 8, 0xFF000000, 0xFFFFFFFF);
    // Drawn second so that the black arrow with its white edge lies on top, its tip on the hot
    // spot (1, 1).
    draw_arrow(c, 1, 1, 0xFFFFFFFF, 0xFF000000);
    if (gfx::ImagePtr img = surface->makeImageSnapshot())
      cc.duplicate = image_cursor(std::move(img), 1, 1, "duplicate");
  }
  if (!cc.duplicate) cc.duplicate = system(SystemCursor::dragCopy);
  return cc.duplicate;
}

// Opposite grips share one cursor. Names not tested here, "ne" and "sw" among them, get the
// north-east south-west one.
CursorRef handleResize(std::string_view h) {
  if (h == "n" || h == "s") return system(SystemCursor::resizeUpDown);
  if (h == "e" || h == "w") return system(SystemCursor::resizeLeftRight);
  if (h == "nw" || h == "se") return system(SystemCursor::resizeNorthWestSouthEast);
  return system(SystemCursor::resizeNorthEastSouthWest);
}

CursorRef brushRing(const CursorRef& fallback, double diameter) {
  const CursorRef fb = fallback ? fallback : system(SystemCursor::crosshair);
  // Must come before the rounding, since lround has no defined result for NaN or infinity.
  if (!std::isfinite(diameter) || diameter < 1) return fb;
  const long n = std::lround(diameter);
  Caches& cc = caches();
  if (auto it = cc.rings.find(n); it != cc.rings.end()) return it->second;
  CursorRef made;
  // A diameter of 20.4 gives n = 20 and side = 24; the oval spans 2 to 22 and the hot spot is 12.
  // The margin of 2 holds the white stroke, which reaches 1.25 beyond the oval.
  const int side = static_cast<int>(n + 4);
  if (auto surface = gfx::Surface::MakeRaster(side, side)) {
    gfx::Canvas* c = surface->getCanvas();
    c->drawColor(0, gfx::BlendMode::kSrc);
    const gfx::Rect box = gfx::Rect::MakeXYWH(2, 2, static_cast<double>(n), static_cast<double>(n));
    gfx::Paint white(0xEBFFFFFF);  // alpha 0.92
    white.setStyle(gfx::Paint::Style::kStroke);
    white.setStrokeWidth(2.5);
    white.setAntiAlias(true);
    c->drawOval(box, white);
    // The thin black line on the wider white one leaves 0.75 of white on either side, so the ring
    // shows on dark and light artwork.
    gfx::Paint black(0xD9000000);  // alpha 0.85
    black.setStyle(gfx::Paint::Style::kStroke);
    black.setStrokeWidth(1);
    black.setAntiAlias(true);
    c->drawOval(box, black);
    if (gfx::ImagePtr img = surface->makeImageSnapshot()) {
      // An odd size rounds up: n = 21 gives side 25 and hot spot 13.
      const double hot = std::round(side / 2.0);
      made = image_cursor(std::move(img), hot, hot, "ring " + std::to_string(n));
    }
  }
  if (!made) made = fb;
  cc.rings[n] = made;
  return made;
}

std::size_t bundleImageReads() { return caches().reads; }

// Replaces the whole struct, so the read counter also returns to zero. Cursors still held
// elsewhere stay alive through their shared pointers.
void resetCachesForTests() { caches() = Caches{}; }

}  // namespace canvas::cursors
