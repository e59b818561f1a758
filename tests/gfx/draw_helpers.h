/*
 * Builds the white surfaces and the fill and stroke paints that drawing tests start from, and
 * compares two colours within a tolerance.
 */
#pragma once
// Small helpers shared by the drawing tests.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "gfx/canvas.h"
#include "gfx/surface.h"

namespace gfxtest {

// Returns null when the surface cannot be made, so a test that passes doubtful sizes must check
// before drawing.
inline std::unique_ptr<gfx::Surface> WhiteSurface(int w, int h) {
  auto s = gfx::Surface::MakeRaster(w, h);
  if (s) s->getCanvas()->clear(gfx::kColorWhite);
  return s;
}

inline gfx::Paint Fill(gfx::Color c, bool aa = true) {
  gfx::Paint p(c);
  p.setAntiAlias(aa);
  return p;
}

inline gfx::Paint Stroke(gfx::Color c, double width, bool aa = true) {
  gfx::Paint p(c);
  p.setAntiAlias(aa);
  p.setStyle(gfx::Paint::Style::kStroke);
  p.setStrokeWidth(width);
  return p;
}

// Compares all four bytes, alpha included; a difference equal to tol still passes, and the first
// channel beyond it fails with both whole colours in the message.
inline ::testing::AssertionResult ColorNear(gfx::Color expected, gfx::Color actual, int tol) {
  for (int shift = 0; shift < 32; shift += 8) {
    const int a = static_cast<int>((expected >> shift) & 0xFF), b = static_cast<int>((actual >> shift) & 0xFF);
    if (std::abs(a - b) > tol) {
      char buf[80];
      std::snprintf(buf, sizeof buf, "expected %08X, got %08X (tolerance %d)", expected, actual, tol);
      return ::testing::AssertionFailure() << buf;
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace gfxtest
