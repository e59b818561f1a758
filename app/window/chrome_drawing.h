#pragma once
// Drawing of the window's custom chrome into gfx canvases (in points): the
// document tab strip and the scrollbars. The widgets hand the finished
// pixels to the screen; nothing here knows a toolkit.
#include <cstdint>
#include <string_view>

#include "app/window/chrome_models.h"
#include "app/window/float_buttons.h"
#include "app/window/tab_strip.h"
#include "gfx/canvas.h"
#include "gfx/typeface.h"

// Plain left-to-right text in one typeface: enough for titles and numbers.
class NorvChromeFont {
 public:
  NorvChromeFont(int weight, float size);
  double measure(std::string_view utf8) const;
  // Draws with the baseline at y.
  void draw(gfx::Canvas& canvas, std::string_view utf8, double x, double y, std::uint32_t argb) const;
  // The baseline that centres the text vertically in [top, top + height].
  double centredBaseline(double top, double height) const;
  const gfx::Font& font() const { return font_; }

 private:
  gfx::Font font_;
};

// The three fonts of the tab strip and the measure the strip lays out with.
struct NorvTabFonts {
  NorvChromeFont label{400, 11.5f};
  NorvChromeFont selected{600, 11.5f};
  NorvChromeFont detail{400, 10.0f};
  NorvChromeFont mark{400, 13.0f};
  NorvTabMeasure measure() const;
};

// The whole strip (dark appearance), thumbnails from the shared cache.
void norv_draw_tab_strip(gfx::Canvas& canvas, NorvTabStrip& strip, const NorvTabFonts& fonts, double width,
                         double height, double backing_scale, std::uint32_t accent = 0xFF007AFF);

// One chrome scrollbar: the bar background, the two arrows and the knob.
// Arrows are 18 points at each end; `track` is what lies between them.
inline constexpr double kNorvScrollArrowLength = 18;
struct NorvScrollbarGeometry {
  double track_start = 0, track_length = 0;
};
NorvScrollbarGeometry norv_scrollbar_geometry(bool vertical, double width, double height);
void norv_draw_scrollbar(gfx::Canvas& canvas, bool vertical, double width, double height, const NorvKnob& knob);

// A round floating button `side` points across: its fill, its ring and its
// label centred (the look of a shadowed disc).
void norv_draw_float_button(gfx::Canvas& canvas, double side, const NorvFloatButtonLook& look, std::string_view label);
