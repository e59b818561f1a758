/*
 * Turns UTF-8 text into positioned glyphs. Run iterators each divide the text by one property
 * (font, bidi level, script or language); shape() steps them together, has HarfBuzz shape each
 * piece in which none of them changes, then reports the pieces to the handler in visual order on
 * one line. Run ends are byte offsets from the start of the text throughout. An iterator starts
 * before its first run, so consume() has to come before its current values are read. Grapheme
 * boundaries are found separately, with ICU.
 */
#include "gfx/shaper.h"

#include <hb-icu.h>
#include <hb.h>
#include <unicode/ubidi.h>
#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <algorithm>
#include <clocale>
#include <limits>
#include <locale>

#include "gfx/typeface_impl.h"
#include "util/caught_failure.h"

namespace gfx {

namespace {

// Decodes one code point and advances `p`; a malformed sequence gives
// U+FFFD and advances one byte, so the walk always ends at `end`.
char32_t utf8_next(const char*& p, const char* end) {
  const auto* s = reinterpret_cast<const unsigned char*>(p);
  const auto avail = std::size_t(end - p);
  unsigned char c = s[0];
  // Checking the length here keeps a sequence cut off by the end of the text from being read past
  // it; such a lead byte decodes as U+FFFD.
  auto cont = [&](std::size_t i) { return i < avail && (s[i] & 0xC0) == 0x80; };
  char32_t cp = 0xFFFD;
  std::size_t n = 1;
  if (c < 0x80) {
    cp = c;
  } else if ((c & 0xE0) == 0xC0 && c >= 0xC2 && cont(1)) {
    cp = char32_t(c & 0x1F) << 6 | (s[1] & 0x3F);
    n = 2;
  } else if ((c & 0xF0) == 0xE0 && cont(1) && cont(2)) {
    cp = char32_t(c & 0x0F) << 12 | char32_t(s[1] & 0x3F) << 6 | (s[2] & 0x3F);
    // Three bytes can also spell values below 0x800 and surrogates, which are malformed. ED A0 80
    // would be U+D800, so it gives U+FFFD, and the two bytes after the first are then decoded on
    // their own as two more.
    if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) n = 3; else cp = 0xFFFD;
  } else if ((c & 0xF8) == 0xF0 && cont(1) && cont(2) && cont(3)) {
    cp = char32_t(c & 0x07) << 18 | char32_t(s[1] & 0x3F) << 12 | char32_t(s[2] & 0x3F) << 6 | (s[3] & 0x3F);
    if (cp >= 0x10000 && cp <= 0x10FFFF) n = 4; else cp = 0xFFFD;
  }
  p += n;
  return cp;
}

// Runs given as a list of (end offset, value); shared by the iterators
// that segment the whole text up front.
template <typename Base, typename Value>
class ListIterator : public Base {
 public:
  std::vector<std::pair<std::size_t, Value>> runs;
  std::size_t next = 0;  // index of the run consume() moves to
  void consume() override {
    if (next < runs.size()) ++next;
  }
  // Before the first consume() no run is current and the end is 0; afterwards next - 1 is the
  // current run.
  std::size_t endOfCurrentRun() const override { return next == 0 ? 0 : runs[next - 1].first; }
  // True as soon as the last run has become current, not after it, so callers still have that run
  // to use. An empty list is at its end from the start.
  bool atEnd() const override { return next >= runs.size(); }
  const Value& current() const { return runs[next == 0 ? 0 : next - 1].second; }
};

class ListBiDi : public ListIterator<Shaper::BiDiRunIterator, std::uint8_t> {
 public:
  std::uint8_t currentLevel() const override { return current(); }
};
class ListScript : public ListIterator<Shaper::ScriptRunIterator, std::uint32_t> {
 public:
  std::uint32_t currentScript() const override { return current(); }
};
class ListLanguage : public ListIterator<Shaper::LanguageRunIterator, std::string> {
 public:
  const std::string& currentLanguage() const override { return current(); }
};

// ---------------------------------------------------------------------------
// Font runs with fallback
// ---------------------------------------------------------------------------
class FontMgrRunIterator : public Shaper::FontRunIterator {
 public:
  FontMgrRunIterator(const char* utf8, std::size_t bytes, const Font& font, FontManagerPtr manager)
      : begin_(utf8), end_(utf8 + bytes), font_(font), fallback_(font), manager_(std::move(manager)) {
    fallback_.setTypeface(nullptr);
    if (font_.getTypeface()) {
      family_ = font_.getTypeface()->familyName();
      style_ = font_.getTypeface()->fontStyle();
    }
  }

  // The first character picks the font: the requested one, then the fallback already in use, then
  // a new match. With a Latin-only font and a match for the other script, "a", a three-byte CJK
  // character and "b" give runs ending at 1, 4 and 5.
  void consume() override {
    if (begin_ >= end_) return;
    const char* p = begin_;
    char32_t u = utf8_next(p, end_);
    if (font_.unicharToGlyph(u)) {
      current_ = &font_;
    } else if (fallback_.getTypeface() && fallback_.unicharToGlyph(u)) {
      current_ = &fallback_;
    } else if (auto candidate = match(u)) {
      // Replaces the typeface in place, so a reference obtained earlier from currentFont() changes
      // with it; shape() copies the font into each run before it moves on.
      fallback_.setTypeface(std::move(candidate));
      current_ = &fallback_;
    } else {
      current_ = &font_;
    }
    begin_ = p;
    while (begin_ < end_) {
      const char* prev = begin_;
      u = utf8_next(begin_, end_);
      // Back to the requested font as soon as it has the character.
      if (current_ != &font_ && font_.unicharToGlyph(u)) {
        begin_ = prev;
        break;
      }
      // Another font has a character the current one lacks.
      if (!current_->unicharToGlyph(u) && !is_ignorable(u) && match(u)) {
        // The split happens only when match() finds another font. A character for which it finds
        // none stays in this run instead of breaking it up.
        begin_ = prev;
        break;
      }
    }
    run_end_ = std::size_t(begin_ - start_of_text());
  }
  std::size_t endOfCurrentRun() const override { return run_end_; }
  bool atEnd() const override { return begin_ >= end_; }
  const Font& currentFont() const override { return current_ ? *current_ : font_; }

  // Has to be called with the same pointer as the constructor before consume(), which measures run
  // ends from it.
  void set_text_start(const char* s) { text_ = s; }

 private:
  static bool is_ignorable(char32_t u) {
    // Joiners and variation selectors shape with their neighbours.
    return u == 0x200C || u == 0x200D || (u >= 0xFE00 && u <= 0xFE0F);
  }
  const char* start_of_text() const { return text_; }
  TypefacePtr match(char32_t u) const {
    if (!manager_) return nullptr;
    std::optional<std::string_view> fam;
    if (!family_.empty()) fam = family_;
    return manager_->matchFamilyStyleCharacter(fam, style_, {}, u);
  }

  const char* text_ = nullptr;
  const char* begin_;
  const char* end_;
  Font font_;
  Font fallback_;
  const Font* current_ = nullptr;
  FontManagerPtr manager_;
  std::string family_;
  FontStyle style_;
  std::size_t run_end_ = 0;
};

// Common and inherited characters belong to the run around them.
bool is_weak_script(hb_script_t s) {
  return s == HB_SCRIPT_COMMON || s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_UNKNOWN;
}

// Gives a language tag such as en-US from en_US.UTF-8, taken from the C++ global locale or, if
// that names no language, from the C library's LC_CTYPE setting. With an empty result shape() sets
// no language on the buffer itself.
std::string process_language() {
  std::string name;
  try {
    name = std::locale().name();
  } catch (...) {
    kb::log_caught_failure("reading the process locale's name", klog_level::debug);
  }
  if (name.empty() || name == "C" || name == "POSIX" || name == "*") {
    const char* ctype = std::setlocale(LC_CTYPE, nullptr);
    name = ctype ? ctype : "";
  }
  if (name == "C" || name == "POSIX" || name == "*" || name.find(';') != std::string::npos) return {};
  name = name.substr(0, name.find_first_of(".@"));
  std::replace(name.begin(), name.end(), '_', '-');
  return name;
}

}  // namespace

// ---------------------------------------------------------------------------
// Factories
// ---------------------------------------------------------------------------

std::unique_ptr<Shaper::FontRunIterator> Shaper::MakeFontMgrRunIterator(const char* utf8, std::size_t bytes,
                                                                        const Font& font, FontManagerPtr manager) {
  if (!manager) return nullptr;
  auto it = std::make_unique<FontMgrRunIterator>(utf8, bytes, font, std::move(manager));
  it->set_text_start(utf8);
  return it;
}

std::unique_ptr<Shaper::BiDiRunIterator> Shaper::MakeBiDiRunIterator(const char* utf8, std::size_t bytes,
                                                                     std::uint8_t level) {
  // UTF-16 copy with the byte offset where each code unit's character ends.
  std::vector<UChar> text;
  std::vector<std::size_t> unit_end;
  text.reserve(bytes);
  unit_end.reserve(bytes);
  const char* p = utf8;
  const char* end = utf8 + bytes;
  while (p < end) {
    char32_t cp = utf8_next(p, end);
    std::size_t off = std::size_t(p - utf8);
    if (cp >= 0x10000) {
      // U+1F600 becomes D83D DE00. Both halves get the same end offset, so the two arrays stay the
      // same length.
      text.push_back(UChar(0xD800 + ((cp - 0x10000) >> 10)));
      unit_end.push_back(off);
      text.push_back(UChar(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      text.push_back(UChar(cp));
    }
    unit_end.push_back(off);
  }
  if (text.size() > std::size_t(std::numeric_limits<int32_t>::max())) return nullptr;
  auto it = std::make_unique<ListBiDi>();
  if (text.empty()) return it;
  UErrorCode status = U_ZERO_ERROR;
  UBiDi* bidi = ubidi_openSized(int32_t(text.size()), 0, &status);
  if (U_FAILURE(status) || !bidi) return nullptr;
  ubidi_setPara(bidi, text.data(), int32_t(text.size()), UBiDiLevel(level), nullptr, &status);
  if (U_FAILURE(status)) {
    ubidi_close(bidi);
    return nullptr;
  }
  int32_t pos = 0;
  const int32_t n = int32_t(text.size());
  while (pos < n) {
    int32_t limit = n;
    UBiDiLevel lvl = 0;
    ubidi_getLogicalRun(bidi, pos, &limit, &lvl);
    if (limit <= pos) break;
    // limit counts UTF-16 units, so the end is looked up in bytes. For "a" followed by a two-byte
    // Hebrew letter at paragraph level 0, the runs end at 1 with level 0 and at 3 with level 1.
    it->runs.emplace_back(unit_end[std::size_t(limit - 1)], std::uint8_t(lvl));
    pos = limit;
  }
  ubidi_close(bidi);
  return it;
}

std::unique_ptr<Shaper::ScriptRunIterator> Shaper::MakeScriptRunIterator(const char* utf8, std::size_t bytes) {
  auto it = std::make_unique<ListScript>();
  hb_unicode_funcs_t* ufuncs = hb_unicode_funcs_get_default();
  const char* p = utf8;
  const char* end = utf8 + bytes;
  hb_script_t current = HB_SCRIPT_COMMON;
  while (p < end) {
    char32_t cp = utf8_next(p, end);
    hb_script_t s = hb_unicode_script(ufuncs, hb_codepoint_t(cp));
    // After the first character, a weak one only extends the current run. For "1a" and then a
    // two-byte Greek letter, the digit opens a common run, "a" turns it into a Latin one ending at
    // 2, and the letter starts a Greek run ending at 4.
    if (!is_weak_script(s) && s != current) {
      if (!is_weak_script(current) && !it->runs.empty()) {
        // The previous run ends before this character.
        const char* q = p;
        // step back over the character just read
        std::size_t len = 1;
        while (len < 4 && q - len > utf8 && (static_cast<unsigned char>(*(q - len)) & 0xC0) == 0x80) ++len;
        it->runs.back().first = std::size_t(q - utf8) - len;
        it->runs.emplace_back(std::size_t(p - utf8), std::uint32_t(s));
      } else if (!it->runs.empty()) {
        it->runs.back().second = std::uint32_t(s);  // leading common characters take the first script
        it->runs.back().first = std::size_t(p - utf8);
      }
      current = s;
    }
    if (it->runs.empty()) it->runs.emplace_back(std::size_t(p - utf8), std::uint32_t(current));
    it->runs.back().first = std::size_t(p - utf8);
  }
  return it;
}

std::unique_ptr<Shaper::LanguageRunIterator> Shaper::MakeStdLanguageRunIterator(const char*, std::size_t bytes) {
  return MakeTrivialLanguageRunIterator(process_language(), bytes);
}

std::unique_ptr<Shaper::BiDiRunIterator> Shaper::MakeTrivialBiDiRunIterator(std::uint8_t level, std::size_t bytes) {
  auto it = std::make_unique<ListBiDi>();
  if (bytes > 0) it->runs.emplace_back(bytes, level);
  return it;
}

std::unique_ptr<Shaper::ScriptRunIterator> Shaper::MakeTrivialScriptRunIterator(std::uint32_t script,
                                                                                std::size_t bytes) {
  auto it = std::make_unique<ListScript>();
  if (bytes > 0) it->runs.emplace_back(bytes, script);
  return it;
}

std::unique_ptr<Shaper::LanguageRunIterator> Shaper::MakeTrivialLanguageRunIterator(std::string language,
                                                                                    std::size_t bytes) {
  auto it = std::make_unique<ListLanguage>();
  if (bytes > 0) it->runs.emplace_back(bytes, std::move(language));
  return it;
}

std::unique_ptr<Shaper> Shaper::MakeShaperDrivenWrapper(FontManagerPtr manager) {
  return std::unique_ptr<Shaper>(new Shaper(std::move(manager)));
}

// ---------------------------------------------------------------------------
// Shaping
// ---------------------------------------------------------------------------

namespace {

// One piece with a single font, level, script and language. The four vectors run in parallel, one
// entry per glyph; begin and end are byte offsets, and clusters hold byte offsets into the whole
// text, not into the piece.
struct ShapedRun {
  Font font;
  std::uint8_t level = 0;
  std::size_t begin = 0;
  std::size_t end = 0;
  std::vector<std::uint16_t> glyphs;
  std::vector<Point> advances;
  std::vector<Point> offsets;
  std::vector<std::uint32_t> clusters;
  Point advance;
};

struct BufferDeleter {
  void operator()(hb_buffer_t* b) const { hb_buffer_destroy(b); }
};

}  // namespace

void Shaper::shape(const char* utf8, std::size_t bytes, FontRunIterator& font, BiDiRunIterator& bidi,
                   ScriptRunIterator& script, LanguageRunIterator& language, const Feature* features,
                   std::size_t feature_count, float /*width*/, RunHandler* handler) const {
  if (!handler || !utf8 || bytes == 0 || bytes > std::size_t(std::numeric_limits<int>::max())) return;
  RunIterator* its[] = {&font, &bidi, &script, &language};
  for (RunIterator* it : its) {
    // Each iterator is moved onto its first run. One with no runs ends the call before the handler
    // hears of anything.
    if (it->atEnd()) return;
    it->consume();
  }

  std::vector<hb_feature_t> hb_features;
  for (std::size_t i = 0; i < feature_count; ++i) {
    const Feature& f = features[i];
    auto clamp_u = [](std::size_t v) {
      return v >= std::size_t(HB_FEATURE_GLOBAL_END) ? HB_FEATURE_GLOBAL_END : unsigned(v);
    };
    hb_features.push_back({hb_tag_t(f.tag), f.value, clamp_u(f.start), clamp_u(f.end)});
  }

  std::unique_ptr<hb_buffer_t, BufferDeleter> buffer(hb_buffer_create());
  std::vector<ShapedRun> runs;
  std::size_t pos = 0;
  while (pos < bytes) {
    std::size_t end = bytes;
    // The piece ends where the first of the iterators changes. Font runs ending at 5 and 10 and
    // script runs ending at 3 and 10 give pieces 0-3, 3-5 and 5-10.
    for (RunIterator* it : its) end = std::min(end, it->endOfCurrentRun());
    if (end <= pos) break;  // an iterator that does not move on: stop rather than loop

    ShapedRun run;
    run.font = font.currentFont();
    run.level = bidi.currentLevel();
    run.begin = pos;
    run.end = end;

    hb_buffer_t* buf = buffer.get();
    hb_buffer_clear_contents(buf);
    hb_buffer_set_cluster_level(buf, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
    // The whole text is passed along with the piece's range so that HarfBuzz sees the neighbouring
    // characters, which matters for letters that join across a font change.
    hb_buffer_add_utf8(buf, utf8, int(bytes), unsigned(pos), int(end - pos));
    hb_buffer_set_direction(buf, (run.level & 1) ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    if (std::uint32_t s = script.currentScript(); s != 0) hb_buffer_set_script(buf, hb_script_t(s));
    if (const std::string& lang = language.currentLanguage(); !lang.empty()) {
      hb_buffer_set_language(buf, hb_language_from_string(lang.c_str(), int(lang.size())));
    }
    // Fills in only the properties still unset, so it has to follow the explicit settings.
    hb_buffer_guess_segment_properties(buf);

    const TypefacePtr& face = run.font.getTypeface();
    // Without a typeface the empty font is used and k is 0, so every advance and offset comes out
    // as 0.
    hb_font_t* hb_font = face ? face->impl().hb_font : hb_font_get_empty();
    const double k = face ? face->impl().to_pixels(run.font.getSize()) : 0.0;
    hb_shape(hb_font, buf, hb_features.data(), unsigned(hb_features.size()));

    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
    const hb_glyph_position_t* gpos = hb_buffer_get_glyph_positions(buf, &count);
    run.glyphs.resize(count);
    run.advances.resize(count);
    run.offsets.resize(count);
    run.clusters.resize(count);
    for (unsigned i = 0; i < count; ++i) {
      run.glyphs[i] = std::uint16_t(info[i].codepoint);
      run.clusters[i] = info[i].cluster;
      // HarfBuzz has y pointing up and the canvas has it pointing down, hence the minus signs.
      run.advances[i] = {gpos[i].x_advance * k, -gpos[i].y_advance * k};
      run.offsets[i] = {gpos[i].x_offset * k, -gpos[i].y_offset * k};
      run.advance += run.advances[i];
    }
    runs.push_back(std::move(run));

    pos = end;
    if (pos >= bytes) break;
    for (RunIterator* it : its) {
      // Only iterators whose run has ended here move on. With font runs ending at 5 and 10 and
      // script runs at 3 and 10, the script moves at 3 while the font stays until 5.
      if (it->endOfCurrentRun() <= pos && !it->atEnd()) it->consume();
    }
  }
  if (runs.empty()) return;

  // Visual order of the runs on the line.
  std::vector<UBiDiLevel> levels(runs.size());
  for (std::size_t i = 0; i < runs.size(); ++i) levels[i] = runs[i].level;
  std::vector<int32_t> visual(runs.size());
  // visual[i] is the index of the run to draw at place i: levels 0, 1, 1, 0 give 0, 2, 1, 3.
  ubidi_reorderVisual(levels.data(), int32_t(runs.size()), visual.data());

  auto info_of = [&](const ShapedRun& r) {
    return RunHandler::RunInfo{r.font, r.level, r.advance, r.glyphs.size(), {r.begin, r.end - r.begin}};
  };
  handler->beginLine();
  // Every run is announced before any buffer is requested, so the handler knows the full line's
  // advances and glyph counts first.
  for (int32_t li : visual) handler->runInfo(info_of(runs[std::size_t(li)]));
  handler->commitRunInfo();
  for (int32_t li : visual) {
    const ShapedRun& r = runs[std::size_t(li)];
    const RunHandler::RunInfo info = info_of(r);
    RunHandler::Buffer b = handler->runBuffer(info);
    // HarfBuzz returns right-to-left glyphs in visual order, so the pen moves the same way for
    // both directions.
    Point pen = b.point;
    for (std::size_t i = 0; i < r.glyphs.size(); ++i) {
      if (b.glyphs) b.glyphs[i] = r.glyphs[i];
      // A handler that asks for offsets gets the bare pen position beside them; otherwise the
      // offset is added in. Pen x 10 and offset 2 give 10 and 2, or 12. Null arrays are skipped.
      if (b.offsets) {
        b.offsets[i] = r.offsets[i];
        if (b.positions) b.positions[i] = pen;
      } else if (b.positions) {
        b.positions[i] = pen + r.offsets[i];
      }
      if (b.clusters) b.clusters[i] = r.clusters[i];
      pen += r.advances[i];
    }
    handler->commitRunBuffer(info);
  }
  handler->commitLine();
}

// ---------------------------------------------------------------------------
// Grapheme boundaries
// ---------------------------------------------------------------------------

std::optional<std::vector<std::size_t>> grapheme_starts_utf8(std::string_view text) {
  if (text.size() > std::size_t(std::numeric_limits<int32_t>::max())) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  // One character break iterator per thread, re-pointed at each text.
  thread_local std::unique_ptr<UBreakIterator, void (*)(UBreakIterator*)> iter(nullptr, ubrk_close);
  if (!iter) {
    iter.reset(ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status));
    if (U_FAILURE(status) || !iter) {
      iter.reset();
      return std::nullopt;
    }
  }
  // The UText reads the UTF-8 in place, so boundaries come out as byte offsets.
  UText* ut = utext_openUTF8(nullptr, text.data(), int64_t(text.size()), &status);
  if (U_FAILURE(status)) {
    utext_close(ut);
    return std::nullopt;
  }
  ubrk_setUText(iter.get(), ut, &status);
  std::vector<std::size_t> out;
  if (U_SUCCESS(status)) {
    for (int32_t b = ubrk_first(iter.get()); b != UBRK_DONE; b = ubrk_next(iter.get())) {
      // The start and the end of the text are left out: "e" with a two-byte combining accent
      // followed by "x" gives just 3.
      if (b > 0 && std::size_t(b) < text.size()) out.push_back(std::size_t(b));
    }
  }
  // Detach the text before closing it.
  UErrorCode ignore = U_ZERO_ERROR;
  ubrk_setText(iter.get(), nullptr, 0, &ignore);
  utext_close(ut);
  if (U_FAILURE(status)) return std::nullopt;
  return out;
}

}  // namespace gfx
