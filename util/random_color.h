#pragma once
// Random opaque sRGB colours (used for debugging overlays).

struct KBColorRGBA {
  double red = 0, green = 0, blue = 0, opacity = 1;
};

// Red, green and blue each uniform in [0, 1], both ends included; opacity 1.
KBColorRGBA kb_random_color();
