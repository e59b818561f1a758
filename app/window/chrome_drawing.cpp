/*
 * Paints the tab strip, the scrollbars and the round floating buttons from geometry and state
 * worked out elsewhere. Small helpers build paints and paths, and NorvChromeFont turns UTF-8 into
 * glyphs for both measuring and drawing. The tab strip is laid out with the measure from
 * NorvTabFonts and painted with the same fonts, so text widths agree between the two. Within each
 * function the order of calls is the stacking order: later shapes cover earlier ones.
 */
#include "app/window/chrome_drawing.h"

#include <algorithm>
#include <cmath>

#include "app/window/tab_thumbnails.h"
#include "gfx/font_manager.h"
#include "gfx/paint.h"
#include "gfx/path.h"
#include "gfx/text_blob.h"

namespace {

// The next code point of UTF-8 text (U+FFFD for a broken sequence).
char32_t chrome_next_code_point(std::string_view s, std::size_t& i) {
  // Needs i below s.size(), and moves i past the bytes it uses, so callers loop without an
  // increment of their own.
  const auto b = static_cast<unsigned char>(s[i++]);
  if (b < 0x80) return b;
  // The lead byte tells how many continuation bytes follow; -1 marks a stray continuation byte.
  int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
  if (extra < 0) return 0xFFFD;
  // The mask keeps the lead byte's payload, and each further byte adds six bits. For C3 A9, extra
  // is 1 and the mask 0x1F, so c starts as 3 and becomes (3 << 6) | 0x29 = 0xE9, "é".
  char32_t c = b & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    // The byte that breaks the sequence is not consumed: C3 41 gives U+FFFD and then "A".
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  return c;
}

// Replaces the alpha and does not multiply it: white with 0x28 becomes 0x28FFFFFF. The value must
// fit in 0 to 255.
std::uint32_t with_alpha(std::uint32_t argb, std::uint32_t a) { return (argb & 0x00FFFFFF) | (a << 24); }

gfx::Paint chrome_fill(std::uint32_t argb) {
  gfx::Paint p;
  p.setColor(argb);
  p.setAntiAlias(true);
  return p;
}

gfx::Paint chrome_stroke(std::uint32_t argb, double width) {
  gfx::Paint p = chrome_fill(argb);
  p.setStyle(gfx::Paint::Style::kStroke);
  p.setStrokeWidth(width);
  return p;
}

// A rectangle whose two top corners are rounded.
gfx::Path top_rounded(double x, double y, double w, double h, double rx, double ry) {
  // Limits the radii so that the two corner curves cannot cross on a narrow shape or reach below a
  // low one.
  rx = std::min(rx, w / 2);
  ry = std::min(ry, h);
  gfx::Path p;
  p.moveTo(x, y + h).lineTo(x, y + ry).quadTo(x, y, x + rx, y).lineTo(x + w - rx, y).quadTo(x + w, y, x + w, y + ry);
  p.lineTo(x + w, y + h).close();
  return p;
}

gfx::Rect to_rect(const NorvTabRect& r, double dx) { return gfx::Rect::MakeXYWH(r.x + dx, r.y, r.w, r.h); }

}  // namespace

NorvChromeFont::NorvChromeFont(int weight, float size) {
  gfx::TypefacePtr tf;
  // Without a font manager the typeface stays null, and draw then paints nothing.
  if (auto fm = gfx::FontManager::RefDefault()) {
    gfx::FontStyle style;
    style.weight = weight;
    tf = fm->matchSubstitute(std::nullopt, style);
  }
  font_ = gfx::Font(tf, size);
  font_.setEdging(gfx::Font::Edging::kAntiAlias);
}

double NorvChromeFont::measure(std::string_view s) const {
  double w = 0;
  // A plain sum of glyph advances, without kerning. draw moves its pen by the same advances, so
  // this is the width it will use.
  for (std::size_t i = 0; i < s.size();) w += font_.glyphAdvance(font_.unicharToGlyph(chrome_next_code_point(s, i)));
  return w;
}

void NorvChromeFont::draw(gfx::Canvas& canvas, std::string_view s, double x, double y, std::uint32_t argb) const {
  if (s.empty() || !font_.getTypeface()) return;
  std::vector<std::uint16_t> glyphs;
  for (std::size_t i = 0; i < s.size();) glyphs.push_back(font_.unicharToGlyph(chrome_next_code_point(s, i)));
  gfx::TextBlobBuilder builder;
  auto run = builder.allocRunPos(font_, glyphs.size());
  double pen = 0;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    run.glyphs[i] = glyphs[i];
    // Positions are relative to the start of the text; x and the baseline are added when the blob
    // is drawn.
    run.points[i] = {pen, 0};
    pen += font_.glyphAdvance(glyphs[i]);
  }
  if (auto blob = builder.make()) gfx::draw_text_blob(canvas, *blob, x, y, chrome_fill(argb));
}

double NorvChromeFont::centredBaseline(double top, double height) const {
  const gfx::FontMetrics m = font_.getMetrics();
  // Ascent is negative, as it lies above the baseline. With top 0, height 20, ascent -10 and
  // descent 2 the baseline is 10 + 4 = 14, so the text spans 4 to 16, centred on 10.
  return top + height / 2 - (m.ascent + m.descent) / 2;
}

NorvTabMeasure NorvTabFonts::measure() const {
  // The returned function keeps a pointer to this object, so the fonts must outlive the strip that
  // measures with it. Kinds other than selectedLabel and detail use the label font.
  return [this](std::string_view text, NorvTabFont f) {
    const NorvChromeFont& font = f == NorvTabFont::selectedLabel ? selected : f == NorvTabFont::detail ? detail : label;
    return font.measure(text);
  };
}

void norv_draw_tab_strip(gfx::Canvas& c, NorvTabStrip& strip, const NorvTabFonts& fonts, double W, double H,
                         double backing_scale, std::uint32_t accent) {
  constexpr std::uint32_t kLabel = 0xFFFFFFFF;  // the dark appearance's label colour
  c.drawRect(gfx::Rect::MakeWH(W, H), chrome_fill(0xFF2C2C2C));
  c.drawRect(gfx::Rect::MakeLTRB(0, H - 1, W, H), chrome_fill(0xFF464646));
  const NorvTabLayout& L = strip.layout();
  const auto& items = strip.items();
  // Items and geometry are indexed together, so the shorter list sets the limit.
  const int n = static_cast<int>(std::min(items.size(), L.geom.size()));
  gfx::AutoCanvasRestore keep(&c, true);
  // Keeps the tabs, a dragged one included, from painting to the right of the tab area.
  c.clipRect(gfx::Rect::MakeLTRB(0, 0, std::max(L.tabsRight, 0.0), H));
  // An index past the drawn tabs is treated as no lifted tab.
  const int lifted = strip.liftedTab() < n ? strip.liftedTab() : -1;
  if (lifted >= 0) {
    const NorvTabRect& t = L.geom[lifted].tab;
    // Marks the empty slot the lifted tab came from, while the tab itself is drawn at liftedX.
    c.drawPath(top_rounded(t.x, t.y, t.w, t.h, 6, 6), chrome_fill(with_alpha(kLabel, 0x1A)));
  }
  auto drawTab = [&](int i) {
    const NorvTabGeom& g = L.geom[i];
    const NorvDocumentTabItem& item = items[i];
    const bool isLifted = i == lifted;
    // The layout holds slot positions. With a slot at 200 and liftedX at 260, dx is 60, and adding
    // it to each rectangle moves the tab's parts together.
    const double dx = isLifted ? strip.liftedX() - g.tab.x : 0;
    const double x = g.tab.x + dx;
    if (x + g.tab.w < 0 || x > W) return;
    const bool hot = i == strip.hoverTab() || i == strip.menuTab() || isLifted;
    const double y = g.tab.y, w = g.tab.w, h = g.tab.h;
    // The first match wins: lifted, then selected, then hot. A tab that is none of these shows the
    // strip's background.
    if (isLifted) {
      c.drawPath(top_rounded(x + 1, y + 1, w - 2, h, 6, 6), chrome_fill(0x78000000));
      c.drawPath(top_rounded(x, y, w, h, 6, 6), chrome_fill(0xFF4A4A4A));
    } else if (item.selected) {
      c.drawPath(top_rounded(x, y, w, h, 6, 6), chrome_fill(0xFF3E3E3E));
    } else if (hot) {
      c.drawPath(top_rounded(x, y, w, h, 6, 6), chrome_fill(0xFF363636));
    }
    if (item.selected) c.drawPath(top_rounded(x, y, w, 2.5, 6, 2), chrome_fill(accent));
    if (!g.thumbnail.empty()) {
      const gfx::Rect r = to_rect(g.thumbnail, dx);
      gfx::ImagePtr img = NorvTabThumbnails::shared().thumbnail(item, g.thumbnail.w, backing_scale);
      if (img && img->width() > 0 && img->height() > 0) {
        // The smaller ratio fits the whole image and keeps its proportions. A 200 x 100 image in a
        // 20 x 20 box gets s = 0.1, so it is drawn 20 x 10 with 5 points free above and below.
        const double s = std::min(r.width() / img->width(), r.height() / img->height());
        const double iw = img->width() * s, ih = img->height() * s;
        gfx::AutoCanvasRestore clip(&c, true);
        gfx::Path rr;
        rr.addRoundRect(r, 2.5, 2.5);
        c.clipPath(rr, true);
        c.drawImageRect(img, gfx::Rect::MakeXYWH(r.left + (r.width() - iw) / 2, r.top + (r.height() - ih) / 2, iw, ih),
                        gfx::SamplingOptions{gfx::FilterMode::kLinear});
      } else if (!img) {
        // With no image yet to show, a page outline with a folded top right corner stands in its
        // place; the second contour is the fold.
        const double gx = r.left, gy = r.top, gw = r.width(), gh = r.height();
        gfx::Path glyph;
        glyph.moveTo(gx + 0.5, gy + 0.5).lineTo(gx + gw - 4, gy + 0.5).lineTo(gx + gw - 0.5, gy + 4);
        glyph.lineTo(gx + gw - 0.5, gy + gh - 0.5).lineTo(gx + 0.5, gy + gh - 0.5).close();
        glyph.moveTo(gx + gw - 4, gy + 0.5).lineTo(gx + gw - 4, gy + 4).lineTo(gx + gw - 0.5, gy + 4);
        c.drawPath(glyph, chrome_stroke(with_alpha(kLabel, item.selected ? 0xC8 : 0x82), 1.1));
      }
    }
    const NorvChromeFont& titleFont = item.selected ? fonts.selected : fonts.label;
    if (!g.labelText.empty() && g.label.w > 0) {
      // Text wider than its rectangle is cut off here; the clip ends with this block.
      gfx::AutoCanvasRestore clip(&c, true);
      const gfx::Rect r = to_rect(g.label, dx);
      c.clipRect(r);
      titleFont.draw(c, g.labelText, r.left, titleFont.centredBaseline(r.top, r.height()),
                     item.selected ? kLabel : with_alpha(kLabel, 0xA5));
    }
    if (!g.detail.empty() && g.detailRect.w > 1) {
      gfx::AutoCanvasRestore clip(&c, true);
      const gfx::Rect r = to_rect(g.detailRect, dx);
      c.clipRect(r);
      fonts.detail.draw(c, g.detail, r.left, fonts.detail.centredBaseline(r.top, r.height()),
                        with_alpha(kLabel, item.selected ? 0x96 : 0x78));
    }
    if (item.edited && !g.mark.empty()) {
      const gfx::Rect r = to_rect(g.mark, dx);
      const double mw = fonts.mark.measure("*");
      // An asterisk sits high in its line, so it is lowered by 3 points to look centred.
      fonts.mark.draw(c, "*", r.left + (r.width() - mw) / 2, fonts.mark.centredBaseline(r.top, r.height()) + 3,
                      with_alpha(kLabel, item.selected ? 0xFF : 0xBE));
    }
    if (hot && !isLifted && !g.close.empty()) {
      const gfx::Rect r = to_rect(g.close, dx);
      std::uint32_t cross = with_alpha(kLabel, 0xAA);
      // A tab can be hot because its menu is open, so the highlight also checks that the pointer
      // is over this very tab.
      if (strip.hoverClose() && i == strip.hoverTab()) {
        gfx::Path bg;
        bg.addRoundRect(r, 4, 4);
        c.drawPath(bg, chrome_fill(with_alpha(kLabel, 0x28)));
        cross = kLabel;
      }
      gfx::Paint p = chrome_stroke(cross, 1.4);
      p.setStrokeCap(gfx::Paint::Cap::kRound);
      c.drawLine({r.left + 4.5, r.top + 4.5}, {r.right - 4.5, r.bottom - 4.5}, p);
      c.drawLine({r.right - 4.5, r.top + 4.5}, {r.left + 4.5, r.bottom - 4.5}, p);
    }
    const int next = i + 1;
    // Each tab draws the separator on its right, and leaves it out when it or its right neighbour
    // is selected, hovered or lifted.
    if (!item.selected && !hot && next < n && next != lifted && !items[next].selected && next != strip.hoverTab())
      c.drawRect(gfx::Rect::MakeXYWH(x + w + 0.5, y + 6, 1, h - 12), chrome_fill(with_alpha(kLabel, 0x28)));
  };
  for (int i = 0; i < n; ++i)
    if (i != lifted) drawTab(i);
  // Drawn last so that the lifted tab covers the ones it passes over.
  if (lifted >= 0) drawTab(lifted);
}

NorvScrollbarGeometry norv_scrollbar_geometry(bool vertical, double width, double height) {
  const double along = vertical ? height : width;
  // A bar 200 points long has a track from 18 with length 164. Below 36 points the length is 0,
  // not negative.
  return {kNorvScrollArrowLength, std::max(0.0, along - 2 * kNorvScrollArrowLength)};
}

void norv_draw_scrollbar(gfx::Canvas& c, bool vertical, double W, double H, const NorvKnob& knob) {
  c.drawRect(gfx::Rect::MakeWH(W, H), chrome_fill(kNorvChromeBar));
  const NorvScrollbarGeometry g = norv_scrollbar_geometry(vertical, W, H);
  const double across = vertical ? W : H;
  // The arrows: small triangles at both ends.
  auto arrow = [&](double along, bool forward) {
    const double a = 3.5, mid = across / 2;
    gfx::Path p;
    // The tip points away from the track. In the first 18 points the centre is 9, so the tip lies
    // at 5.5 and the base at 12.5.
    const double tip = forward ? along + a : along - a, back = forward ? along - a : along + a;
    if (vertical)
      p.moveTo(mid - a, back).lineTo(mid + a, back).lineTo(mid, tip).close();
    else
      p.moveTo(back, mid - a).lineTo(back, mid + a).lineTo(tip, mid).close();
    c.drawPath(p, chrome_fill(kNorvChromeArrow));
  };
  arrow(kNorvScrollArrowLength / 2, false);
  arrow((vertical ? H : W) - kNorvScrollArrowLength / 2, true);
  // The arrows are already drawn here, so a bar too short for a track still shows them.
  if (knob.length <= 0 || g.track_length <= 0) return;
  const double start = g.track_start + knob.offset;
  // The model's minimum knob length can exceed a short track, so the length is capped again.
  const double len = std::min(knob.length, g.track_length);
  gfx::Path k;
  const double inset = 4;
  gfx::Rect r = vertical ? gfx::Rect::MakeXYWH(inset, start, across - 2 * inset, len)
                         : gfx::Rect::MakeXYWH(start, inset, len, across - 2 * inset);
  // The radius is half the knob's thickness, which makes both ends round.
  k.addRoundRect(r, (across - 2 * inset) / 2, (across - 2 * inset) / 2);
  c.drawPath(k, chrome_fill(kNorvChromeKnob));
}

void norv_draw_float_button(gfx::Canvas& c, double side, const NorvFloatButtonLook& look, std::string_view label) {
  // The disc sits one point above the middle to leave room for the shadow. For side 40 the radius
  // is 17 and the centre (20, 19): the disc spans 2 to 36 vertically, the shadow 4 to 38.
  const double r = side / 2 - 3, cx = side / 2, cy = side / 2 - 1;
  gfx::Path shadow;
  shadow.addCircle(cx, cy + 2, r);
  c.drawPath(shadow, chrome_fill(0x40000000));
  gfx::Path disc;
  disc.addCircle(cx, cy, r);
  c.drawPath(disc, chrome_fill(look.fill));
  c.drawPath(disc, chrome_stroke(look.ring, look.ring_width));
  // Built on the first call and shared by later ones, which saves a font lookup at each repaint.
  static const NorvChromeFont font(400, 20);
  const double w = font.measure(label);
  // The box passed here is the disc's own, so the label is centred on the disc and not on the full
  // square.
  font.draw(c, label, cx - w / 2, font.centredBaseline(cy - r, 2 * r), 0xFFFFFFFF);
}
