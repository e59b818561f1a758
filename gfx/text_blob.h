#pragma once
// TextBlob: positioned glyph runs ready to draw (the SkTextBlob model), built
// with TextBlobBuilder and drawn through a Canvas as glyph outlines, so every
// paint (colours, shaders, strokes, dashes) applies to text as to paths.
#include <cstdint>
#include <memory>
#include <vector>

#include "gfx/canvas.h"
#include "gfx/paint.h"
#include "gfx/path.h"
#include "gfx/typeface.h"

namespace gfx {

class TextBlob {
 public:
  struct Run {
    Font font;
    std::vector<std::uint16_t> glyphs;
    std::vector<Point> positions;  // glyph origins relative to the blob's origin
  };

  const std::vector<Run>& runs() const { return runs_; }
  std::size_t glyphCount() const;
  // The outlines of all glyphs (colour glyphs by their layers' outlines when
  // they have no plain outline), relative to the blob's origin.
  Path outline() const;

 private:
  friend class TextBlobBuilder;
  std::vector<Run> runs_;
};
using TextBlobPtr = std::shared_ptr<const TextBlob>;

class TextBlobBuilder {
 public:
  struct RunBuffer {
    std::uint16_t* glyphs = nullptr;
    Point* points = nullptr;
  };
  // Room for `count` glyphs of one run; the arrays stay valid until the next
  // allocation or make().
  RunBuffer allocRunPos(const Font& font, std::size_t count);
  // The blob of the runs allocated so far, and a fresh builder; null when
  // no glyph was allocated.
  TextBlobPtr make();

 private:
  std::vector<TextBlob::Run> runs_;
};

// Draws the blob with its origin at (x, y). The font's edging decides
// anti-aliasing (the paint's own flag is ignored, as for text in Skia).
// Colour glyphs without a plain outline draw their layers: layers with a
// palette colour in that colour (the paint's alpha applied), the others
// with the paint.
void draw_text_blob(Canvas& canvas, const TextBlob& blob, double x, double y, const Paint& paint);

}  // namespace gfx
