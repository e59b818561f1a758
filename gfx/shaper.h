#pragma once
// Shaper: turns UTF-8 text into positioned glyphs (HarfBuzz), run by run,
// where the runs are split by font (with fallback for missing characters),
// bidirectional level (ICU), script and language. The result reaches the
// caller through a RunHandler, in visual order on one line: there is no
// line breaking.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/font_manager.h"
#include "gfx/path.h"
#include "gfx/typeface.h"

namespace gfx {

class Shaper {
 public:
  // An OpenType feature setting over a byte range of the text.
  struct Feature {
    std::uint32_t tag = 0;
    std::uint32_t value = 0;
    std::size_t start = 0;
    std::size_t end = 0;
  };

  // Iterators start before their first run; consume() moves to the next
  // run; atEnd() is true once the run that ends at the end of the text has
  // been consumed.
  class RunIterator {
   public:
    virtual ~RunIterator() = default;
    virtual void consume() = 0;
    virtual std::size_t endOfCurrentRun() const = 0;
    virtual bool atEnd() const = 0;
  };
  class FontRunIterator : public RunIterator {
   public:
    virtual const Font& currentFont() const = 0;
  };
  class BiDiRunIterator : public RunIterator {
   public:
    // Even levels run left to right, odd ones right to left.
    virtual std::uint8_t currentLevel() const = 0;
  };
  class ScriptRunIterator : public RunIterator {
   public:
    // ISO 15924 script as a four-byte tag ("Latn", "Arab"); 0 for unknown.
    virtual std::uint32_t currentScript() const = 0;
  };
  class LanguageRunIterator : public RunIterator {
   public:
    // BCP 47 tag; empty for unknown.
    virtual const std::string& currentLanguage() const = 0;
  };

  class RunHandler {
   public:
    struct Range {
      std::size_t begin = 0;
      std::size_t size = 0;
    };
    struct RunInfo {
      const Font& fFont;
      std::uint8_t fBidiLevel;
      Point fAdvance;
      std::size_t glyphCount;
      Range utf8Range;
    };
    // Arrays the shaper fills: glyphs and positions always; offsets when not
    // null (positions then omit them); clusters (byte offsets into the whole
    // text) when not null. `point` is where the run starts.
    struct Buffer {
      std::uint16_t* glyphs = nullptr;
      Point* positions = nullptr;
      Point* offsets = nullptr;
      std::uint32_t* clusters = nullptr;
      Point point;
    };
    // Sizes a handler's own arrays for `count` glyphs and points a buffer
    // starting at `at` into them; offsets and clusters stay out when null.
    static Buffer SizedBuffer(std::size_t count, Point at, std::vector<std::uint16_t>& glyphs,
                              std::vector<Point>& positions, std::vector<Point>* offsets,
                              std::vector<std::uint32_t>* clusters) {
      glyphs.assign(count, 0);
      positions.assign(count, Point());
      Buffer b;
      b.glyphs = glyphs.data();
      b.positions = positions.data();
      if (offsets) {
        offsets->assign(count, Point());
        b.offsets = offsets->data();
      }
      if (clusters) {
        clusters->assign(count, 0);
        b.clusters = clusters->data();
      }
      b.point = at;
      return b;
    }
    virtual ~RunHandler() = default;
    virtual void beginLine() = 0;
    virtual void runInfo(const RunInfo&) = 0;
    virtual void commitRunInfo() = 0;
    virtual Buffer runBuffer(const RunInfo&) = 0;
    virtual void commitRunBuffer(const RunInfo&) = 0;
    virtual void commitLine() = 0;
  };

  // Font runs of `font`, switching to a fallback typeface from `manager`
  // for characters the font lacks. Null without a manager.
  static std::unique_ptr<FontRunIterator> MakeFontMgrRunIterator(const char* utf8, std::size_t bytes,
                                                                 const Font& font, FontManagerPtr manager);
  // Bidirectional runs at the paragraph level `level`; null when ICU fails.
  static std::unique_ptr<BiDiRunIterator> MakeBiDiRunIterator(const char* utf8, std::size_t bytes,
                                                              std::uint8_t level);
  // Script runs (common and inherited characters join their neighbours).
  static std::unique_ptr<ScriptRunIterator> MakeScriptRunIterator(const char* utf8, std::size_t bytes);
  // One run in the language of the process locale.
  static std::unique_ptr<LanguageRunIterator> MakeStdLanguageRunIterator(const char* utf8, std::size_t bytes);
  // Single runs over the whole text.
  static std::unique_ptr<BiDiRunIterator> MakeTrivialBiDiRunIterator(std::uint8_t level, std::size_t bytes);
  static std::unique_ptr<ScriptRunIterator> MakeTrivialScriptRunIterator(std::uint32_t script, std::size_t bytes);
  static std::unique_ptr<LanguageRunIterator> MakeTrivialLanguageRunIterator(std::string language,
                                                                             std::size_t bytes);

  // The HarfBuzz shaper driven by the run iterators.
  static std::unique_ptr<Shaper> MakeShaperDrivenWrapper(FontManagerPtr manager);

  // Shapes the text into the handler as one line. `width` is accepted for
  // the Skia call shape; lines are never broken.
  void shape(const char* utf8, std::size_t bytes, FontRunIterator& font, BiDiRunIterator& bidi,
             ScriptRunIterator& script, LanguageRunIterator& language, const Feature* features,
             std::size_t feature_count, float width, RunHandler* handler) const;

 private:
  explicit Shaper(FontManagerPtr manager) : manager_(std::move(manager)) {}
  FontManagerPtr manager_;
};

// Byte offsets 0 < i < text size where an extended grapheme cluster starts
// (ICU's character boundaries); nullopt when ICU cannot segment the text.
std::optional<std::vector<std::size_t>> grapheme_starts_utf8(std::string_view text);

}  // namespace gfx
