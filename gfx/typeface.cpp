/*
 * Opens a font file as a FreeType face and as a HarfBuzz face, brings both to the same variation
 * position and answers style, glyph, baseline and metric queries. Loading has a fixed order:
 * open_face, then the coordinates (read from the face, or copied and overridden for a clone), then
 * finish, which needs them in place. The result goes into a const Typeface; of the queries here,
 * only the baseline lookup writes to it, once. A Font adds a size and scales HarfBuzz positions at
 * each call.
 */
#include "gfx/typeface.h"

#include "gfx/typeface_impl.h"

#include FT_MULTIPLE_MASTERS_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ot.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace gfx {

namespace {

// One FreeType library for the process; creating and destroying faces
// through it must be serialised.
struct FtLibrary {
  std::mutex mutex;
  FT_Library lib = nullptr;
  FtLibrary() {
    if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
  }
};

FtLibrary& ft_library() {
  static FtLibrary* lib = new FtLibrary();  // lives to the end: faces may outlive statics
  return *lib;
}

std::atomic<std::uint32_t> g_next_id{1};

// A class of 0 counts as normal width 5; other values are clamped, so 12 becomes 9.
int width_class_from_os2(int w) { return std::clamp(w == 0 ? 5 : w, 1, 9); }

void read_style(Typeface::Impl& impl) {
  FT_Face face = impl.ft_face;
  impl.family = face->family_name ? face->family_name : "";
  int weight = (face->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
  int width = 5;
  // FreeType marks a missing OS/2 table with version 0xFFFF; the bold flag and width 5 then stand.
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)); os2 && os2->version != 0xFFFF) {
    if (os2->usWeightClass >= 1 && os2->usWeightClass <= 1000) weight = os2->usWeightClass;
    width = width_class_from_os2(os2->usWidthClass);
  }
  // OS/2 describes the default position of a variable face, so a wght coordinate overrides it:
  // 349.6 gives weight 350.
  for (const auto& c : impl.coords) {
    if (c.tag == FourByteTag('w', 'g', 'h', 't')) weight = std::clamp(int(std::lround(c.value)), 1, 1000);
  }
  impl.style.weight = weight;
  impl.style.width = width;
  impl.style.slant = (face->style_flags & FT_STYLE_FLAG_ITALIC) ? FontStyle::Slant::kItalic
                                                                : FontStyle::Slant::kUpright;
  std::string style_name = face->style_name ? face->style_name : "";
  // Comes after the italic flag because FreeType sets that flag for oblique faces too; the name
  // has the last word.
  if (style_name.find("Oblique") != std::string::npos) impl.style.slant = FontStyle::Slant::kOblique;
}

// Reads the axes and the current coordinates of a variable face.
void read_axes(Typeface::Impl& impl) {
  FT_Face face = impl.ft_face;
  if (!FT_HAS_MULTIPLE_MASTERS(face)) return;
  FT_MM_Var* mm = nullptr;
  if (FT_Get_MM_Var(face, &mm) != 0 || !mm) return;
  std::vector<FT_Fixed> fixed(mm->num_axis);
  bool have_coords = FT_Get_Var_Design_Coordinates(face, mm->num_axis, fixed.data()) == 0;
  for (FT_UInt i = 0; i < mm->num_axis; ++i) {
    const FT_Var_Axis& a = mm->axis[i];
    FT_UInt flags = 0;
    FT_Get_Var_Axis_Flags(mm, i, &flags);
    VariationAxis axis;
    axis.tag = std::uint32_t(a.tag);
    axis.min = float(a.minimum / 65536.0);
    axis.def = float(a.def / 65536.0);
    axis.max = float(a.maximum / 65536.0);
    axis.hidden = (flags & FT_VAR_AXIS_FLAG_HIDDEN) != 0;
    impl.axes.push_back(axis);
    // Entry i of coords belongs to entry i of axes; makeClone relies on this.
    impl.coords.push_back({axis.tag, have_coords ? float(fixed[i] / 65536.0) : axis.def});
  }
  FT_Done_MM_Var(ft_library().lib, mm);
}

// Applies impl.coords to the FreeType face and builds the HarfBuzz font.
bool finish(Typeface::Impl& impl) {
  impl.upem = std::max<int>(1, hb_face_get_upem(impl.hb_face));
  impl.hb_font = hb_font_create(impl.hb_face);
  // With 1000 units per em the scale is 64000: 500 font units come back as 32000, which
  // to_pixels(12) turns into 6 pixels. The factor keeps fractions of a unit in integer positions.
  const int scale = impl.upem * Typeface::Impl::kUnitsScale;
  hb_font_set_scale(impl.hb_font, scale, scale);
  if (!impl.coords.empty()) {
    std::vector<hb_variation_t> vars;
    std::vector<FT_Fixed> fixed;
    for (const auto& c : impl.coords) {
      vars.push_back({hb_tag_t(c.tag), c.value});
      fixed.push_back(FT_Fixed(std::lround(double(c.value) * 65536.0)));
    }
    // Must precede hb_font_make_immutable: HarfBuzz ignores changes to an immutable font.
    hb_font_set_variations(impl.hb_font, vars.data(), unsigned(vars.size()));
    FT_Set_Var_Design_Coordinates(impl.ft_face, FT_UInt(fixed.size()), fixed.data());
  }
  hb_font_make_immutable(impl.hb_font);
  read_style(impl);
  return true;
}

std::unique_ptr<Typeface::Impl> open_face(const std::string& path, int index) {
  auto impl = std::make_unique<Typeface::Impl>();
  impl->path = path;
  impl->index = index;
  impl->id = g_next_id.fetch_add(1);
  {
    FtLibrary& lib = ft_library();
    // The mutex is not recursive and ~Impl takes it too, so the lock ends with this block; the
    // later returns destroy an impl that holds an open face.
    std::lock_guard lock(lib.mutex);
    if (!lib.lib || FT_New_Face(lib.lib, path.c_str(), FT_Long(index), &impl->ft_face) != 0) {
      impl->ft_face = nullptr;
      return nullptr;
    }
  }
  if (!FT_IS_SCALABLE(impl->ft_face)) return nullptr;
  impl->blob = hb_blob_create_from_file_or_fail(path.c_str());
  if (!impl->blob) return nullptr;
  // FreeType takes the whole index, HarfBuzz only the face number: 0x20001 is named instance 2 of
  // face 1 for FreeType and face 1 here. The instance's position reaches HarfBuzz through coords
  // in finish.
  impl->hb_face = hb_face_create(impl->blob, unsigned(index) & 0xFFFFu);
  return impl;
}

}  // namespace

Typeface::Impl::~Impl() {
  if (hb_font) hb_font_destroy(hb_font);
  if (hb_face) hb_face_destroy(hb_face);
  if (blob) hb_blob_destroy(blob);
  if (ft_face) {
    FtLibrary& lib = ft_library();
    std::lock_guard lock(lib.mutex);
    FT_Done_Face(ft_face);
  }
}

Typeface::Typeface(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Typeface::~Typeface() = default;

TypefacePtr Typeface::MakeFromFile(const std::string& path, int index) {
  auto impl = open_face(path, index);
  if (!impl) return nullptr;
  read_axes(*impl);
  if (!finish(*impl)) return nullptr;
  // std::make_shared cannot reach the private constructor.
  return TypefacePtr(new Typeface(std::move(impl)));
}

const std::string& Typeface::path() const { return impl_->path; }
int Typeface::index() const { return impl_->index; }
std::string Typeface::familyName() const { return impl_->family; }
FontStyle Typeface::fontStyle() const { return impl_->style; }
int Typeface::unitsPerEm() const { return impl_->upem; }
std::uint32_t Typeface::uniqueID() const { return impl_->id; }

// Fetches the tags in batches of 64. HarfBuzz sets count to the number written and returns the
// total: for 150 features the batches start at 0, 64 and 128, and the last holds 22, which brings
// start to 150 and ends the search.
bool Typeface::hasSubstitution(std::uint32_t tag) const {
  hb_tag_t tags[64];
  unsigned start = 0;
  for (;;) {
    unsigned count = 64;
    const unsigned total = hb_ot_layout_table_get_feature_tags(impl_->hb_face, HB_OT_TAG_GSUB, start, &count, tags);
    for (unsigned i = 0; i < count; ++i)
      if (tags[i] == hb_tag_t(tag)) return true;
    start += count;
    if (count == 0 || start >= total) return false;
  }
}

bool Typeface::hasVerticalMetrics() const {
  hb_blob_t* blob = hb_face_reference_table(impl_->hb_face, HB_TAG('v', 'm', 't', 'x'));
  const bool present = hb_blob_get_length(blob) > 0;
  hb_blob_destroy(blob);
  return present;
}

std::optional<double> Typeface::baselineFromTable(BaselineTag tag) const {
  // Threads asking at the same time wait for one fill. A face without the table leaves the array
  // empty, and that result is kept as well.
  std::call_once(impl_->baselines_once, [impl = impl_.get()] {
    if (!impl->hb_face || !impl->hb_font) return;
    hb_blob_t* blob = hb_face_reference_table(impl->hb_face, HB_TAG('B', 'A', 'S', 'E'));
    const bool present = hb_blob_get_length(blob) > 0;
    hb_blob_destroy(blob);
    if (!present) return;
    // In the order of Typeface::BaselineTag, whose value indexes the result; roman has to stay
    // first because raw[0] is the reference below.
    constexpr hb_ot_layout_baseline_tag_t kTags[] = {
        HB_OT_LAYOUT_BASELINE_TAG_ROMAN, HB_OT_LAYOUT_BASELINE_TAG_HANGING,
        HB_OT_LAYOUT_BASELINE_TAG_IDEO_EMBOX_BOTTOM_OR_LEFT, HB_OT_LAYOUT_BASELINE_TAG_IDEO_EMBOX_TOP_OR_RIGHT,
        HB_OT_LAYOUT_BASELINE_TAG_MATH};
    std::array<std::optional<double>, 5> raw;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      for (hb_tag_t script : {HB_TAG('l', 'a', 't', 'n'), HB_TAG('D', 'F', 'L', 'T')}) {
        hb_position_t coord = 0;
        if (hb_ot_layout_get_baseline(impl->hb_font, kTags[i], HB_DIRECTION_LTR, script, HB_OT_TAG_DEFAULT_LANGUAGE,
                                      &coord)) {
          raw[i] = double(coord) / Impl::kUnitsScale;
          break;
        }
      }
    }
    // Offsets are taken from the roman baseline, or from 0 if the table omits it: with roman at 10
    // and an ideographic bottom at -120, the latter is stored as -130.
    const double roman = raw[0].value_or(0.0);
    for (std::size_t i = 0; i < raw.size(); ++i)
      if (raw[i]) impl->baselines[i] = *raw[i] - roman;
  });
  return impl_->baselines[std::size_t(tag)];
}

std::uint16_t Typeface::unicharToGlyph(char32_t c) const {
  hb_codepoint_t g = 0;
  if (!hb_font_get_nominal_glyph(impl_->hb_font, hb_codepoint_t(c), &g)) return 0;
  return std::uint16_t(g);
}

std::vector<VariationAxis> Typeface::variationDesignParameters() const { return impl_->axes; }
std::vector<VariationCoordinate> Typeface::variationDesignPosition() const { return impl_->coords; }

// Opens the file anew instead of changing this face, whose HarfBuzz font is immutable and which
// others may share. If a tag occurs twice in coords, the later usable value wins.
TypefacePtr Typeface::makeClone(std::span<const VariationCoordinate> coords) const {
  if (impl_->axes.empty()) return nullptr;
  auto impl = open_face(impl_->path, impl_->index);
  if (!impl) return nullptr;
  impl->axes = impl_->axes;
  impl->coords = impl_->coords;
  for (const auto& c : coords) {
    for (std::size_t i = 0; i < impl->axes.size(); ++i) {
      // NaN would pass through std::clamp unchanged, so non-finite values leave the axis where it
      // is. On an axis of 100 to 900, 950 becomes 900.
      if (impl->axes[i].tag != c.tag || !std::isfinite(c.value)) continue;
      impl->coords[i].value = std::clamp(c.value, impl->axes[i].min, impl->axes[i].max);
    }
  }
  if (!finish(*impl)) return nullptr;
  return TypefacePtr(new Typeface(std::move(impl)));
}

// ---------------------------------------------------------------------------
// Font
// ---------------------------------------------------------------------------

Font::Font(TypefacePtr typeface, float size) : typeface_(std::move(typeface)) { setSize(size); }

void Font::setSize(float size) { size_ = std::isfinite(size) && size > 0 ? size : 0; }

FontMetrics Font::getMetrics() const {
  FontMetrics m;
  if (!typeface_) return m;
  const auto& impl = typeface_->impl();
  const double k = impl.to_pixels(size_);
  hb_font_t* f = impl.hb_font;
  auto get = [&](hb_ot_metrics_tag_t tag) {
    hb_position_t v = 0;
    hb_ot_metrics_get_position_with_fallback(f, tag, &v);
    return double(v) * k;
  };
  // HarfBuzz measures upwards, FontMetrics downwards, hence the sign change: at 20 pixels and 1000
  // units per em an ascender of 800 gives -16 and a descender of -200 gives 4.
  m.ascent = float(-get(HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER));
  m.descent = float(-get(HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER));
  m.leading = float(get(HB_OT_METRICS_TAG_HORIZONTAL_LINE_GAP));
  m.xHeight = float(get(HB_OT_METRICS_TAG_X_HEIGHT));
  m.capHeight = float(get(HB_OT_METRICS_TAG_CAP_HEIGHT));
  hb_position_t v = 0;
  // No fallback from here on: a flag is set only when the font itself supplies the number.
  if (hb_ot_metrics_get_position(f, HB_OT_METRICS_TAG_UNDERLINE_SIZE, &v)) {
    m.underlineThickness = float(v * k);
    m.flags |= FontMetrics::kUnderlineThicknessIsValid;
  }
  if (hb_ot_metrics_get_position(f, HB_OT_METRICS_TAG_UNDERLINE_OFFSET, &v)) {
    m.underlinePosition = float(-v * k);
    m.flags |= FontMetrics::kUnderlinePositionIsValid;
  }
  if (hb_ot_metrics_get_position(f, HB_OT_METRICS_TAG_STRIKEOUT_SIZE, &v)) {
    m.strikeoutThickness = float(v * k);
    m.flags |= FontMetrics::kStrikeoutThicknessIsValid;
  }
  if (hb_ot_metrics_get_position(f, HB_OT_METRICS_TAG_STRIKEOUT_OFFSET, &v)) {
    m.strikeoutPosition = float(-v * k);
    m.flags |= FontMetrics::kStrikeoutPositionIsValid;
  }
  if (hb_ot_metrics_get_position(f, HB_OT_METRICS_TAG_SUPERSCRIPT_EM_Y_OFFSET, &v) && v > 0)
    m.superscriptOffset = float(v * k);
  if (hb_ot_metrics_get_position(f, HB_OT_METRICS_TAG_SUBSCRIPT_EM_Y_OFFSET, &v) && v > 0)
    m.subscriptOffset = float(v * k);
  return m;
}

std::uint16_t Font::unicharToGlyph(char32_t c) const {
  return typeface_ ? typeface_->unicharToGlyph(c) : 0;
}

float Font::glyphAdvance(std::uint16_t glyph) const {
  if (!typeface_) return 0;
  const auto& impl = typeface_->impl();
  return float(hb_font_get_glyph_h_advance(impl.hb_font, glyph) * impl.to_pixels(size_));
}

}  // namespace gfx
