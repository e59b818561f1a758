/*
 * Checks how requests for fonts turn into faces, against a private font configuration with a known
 * set of installed fonts. Family lists are resolved through generic names and substitutes, weights
 * through the CSS order of preference, and single characters through fallback to another face. The
 * faces found are then examined for variation axes, clones, substitutions and size-dependent
 * metrics. Most tests share a fixture that must load the manager first. Expected names and files
 * depend on that configuration, so a change to the test fonts can require new values here.
 */
#include "gfx/font_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include <string>
#include <vector>

#include "tests/support/test_fonts.h"

namespace {

using gfx::FontStyle;

class FontManagerTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes the framework skip the test body, so the tests can use mgr
  // without a null check.
  void SetUp() override {
    mgr = tavelle::test::test_font_manager();
    ASSERT_NE(mgr, nullptr) << "private font configuration did not load";
  }
  // Returns the family chosen for a list. A null list is passed on as no list at all, which is
  // distinct from an empty string and could not be made into a string_view. A missing face gives a
  // printable marker instead of a crash.
  std::string legacy_family(const char* list, FontStyle style = {}) {
    auto face = list ? mgr->legacyMakeTypeface(std::string_view(list), style)
                     : mgr->legacyMakeTypeface(std::nullopt, style);
    return face ? face->familyName() : "<null>";
  }
  gfx::FontManagerPtr mgr;
};

TEST_F(FontManagerTest, MissingConfigFileGivesNoManager) {
  EXPECT_EQ(gfx::FontManager::MakeFromConfigFile("/nonexistent/fonts.conf"), nullptr);
}

// The font menu's list: every installed family once, sorted without case.
TEST_F(FontManagerTest, FamilyNamesListEachInstalledFamilyOnceInOrder) {
  const std::vector<std::string> names = mgr->familyNames();
  for (const char* family : {"DejaVu Sans", "DejaVu Serif", "Liberation Serif", "Inter"})
    EXPECT_NE(std::find(names.begin(), names.end(), family), names.end()) << family;
  for (std::size_t i = 1; i < names.size(); ++i) {
    std::string a = names[i - 1], b = names[i];
    // tolower is undefined for negative values, and bytes above 127 may be negative in a plain
    // char, hence the inner cast.
    for (char& c : a) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : b) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_LE(a, b) << names[i - 1] << " before " << names[i];
    // Order is judged on the lowered copies, repeats on the original spelling.
    EXPECT_NE(names[i - 1], names[i]);
  }
}

TEST_F(FontManagerTest, FamilyListsResolveLikeCss) {
  struct Case {
    const char* list;
    const char* family;
  };
  // The expected families are the ones the test configuration substitutes. The last three rows
  // show that an unknown name, an empty list and no list end at the same default.
  const Case cases[] = {
      {"serif", "DejaVu Serif"},
      {"Sans-Serif", "DejaVu Sans"},  // generic names compare case-blind
      {"monospace", "DejaVu Sans Mono"},
      {"system-ui", "Inter"},
      // Names of other systems go through the configuration's substitutes.
      {"Helvetica", "Liberation Sans"},
      {"Times", "Liberation Serif"},
      {"Courier", "Liberation Mono"},
      // Entries are tried in order; missing ones are skipped; quotes dropped.
      {"NoSuchFont, 'Liberation Mono', serif", "Liberation Mono"},
      {" , \"DejaVu Serif\"", "DejaVu Serif"},
      {"NoSuchFont, monospace, Liberation Sans", "DejaVu Sans Mono"},
      // Nothing installed: the default family "Times".
      {"NoSuchFont", "Liberation Serif"},
      {"", "Liberation Serif"},
      {nullptr, "Liberation Serif"},
  };
  // A null pointer must not be streamed as a string, so the message replaces it.
  for (const auto& c : cases) {
    EXPECT_EQ(legacy_family(c.list), c.family) << (c.list ? c.list : "(none)");
  }
}

TEST_F(FontManagerTest, StyleSelectsTheFace) {
  FontStyle bold;
  bold.weight = 700;
  auto face = mgr->matchFamilyStyle("DejaVu Sans", bold);
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->fontStyle().weight, 700);
  // The reported weight alone could come from the request; the path shows that the real bold file
  // was opened.
  EXPECT_NE(face->path().find("DejaVuSans-Bold.ttf"), std::string::npos) << face->path();

  FontStyle italic;
  italic.slant = FontStyle::Slant::kItalic;
  auto it = mgr->matchFamilyStyle("Liberation Serif", italic);
  ASSERT_NE(it, nullptr);
  EXPECT_EQ(it->fontStyle().slant, FontStyle::Slant::kItalic);

  // Unlike legacyMakeTypeface, this lookup does not fall back to a default family.
  EXPECT_EQ(mgr->matchFamilyStyle("NoSuchFont", {}), nullptr);
  // The same file and face come back as the same object.
  EXPECT_EQ(mgr->matchFamilyStyle("DejaVu Sans", bold), face);
}

TEST(CssNearestWeight, RequestsAgainstAvailableFaces) {
  const std::vector<double> noto = {100, 300, 400, 700, 900};  // thin, light, regular, bold, black
  // Has nothing below 400, so light requests are forced to look upwards.
  const std::vector<double> light_less = {400, 700, 900};
  // Has 500 but not 400, so a request for 400 must go up to 500 before it considers 200.
  const std::vector<double> medium = {200, 500, 600};
  struct Case {
    const std::vector<double>* faces;
    double wanted;
    double got;
  };
  // For 450 the search first goes up, but no further than 500: medium has 500 and takes it, while
  // noto has nothing there and drops to 400 instead of going on to 700. For 550 the search goes up
  // without that limit, so medium gives 600 although 500 is equally near.
  const Case cases[] = {
      {&noto, 400, 400},         {&noto, 100, 100},
      {&noto, 200, 100},         // lighter requests look down first...
      {&noto, 350, 300},         {&noto, 1, 100},         // ...and up only when nothing is lighter
      {&light_less, 300, 400},   {&light_less, 100, 400},
      {&noto, 450, 400},         // 400 to 500: up to 500, then down
      {&noto, 500, 400},         {&medium, 450, 500},     {&medium, 400, 500},
      {&medium, 480, 500},       {&light_less, 500, 400},
      {&medium, 420, 500},       {&noto, 600, 700},       // bolder requests look up first...
      {&noto, 800, 900},         {&noto, 1000, 900},      // ...and down only when nothing is heavier
      {&medium, 700, 600},       {&medium, 550, 600},
  };
  for (const Case& c : cases)
    EXPECT_EQ(gfx::css_nearest_weight(*c.faces, c.wanted), c.got) << "wanted " << c.wanted;
  // With no faces there is no nearest weight, so the result is empty rather than a default number.
  EXPECT_FALSE(gfx::css_nearest_weight({}, 400).has_value());
}

TEST_F(FontManagerTest, WeightsMatchAsCssDoesForNamedAndGenericFamilies) {
  // DejaVu Sans has ExtraLight (200), Book (400) and Bold (700). Nearest
  // either side would take Book for 350; CSS looks lighter first.
  struct Case {
    int wanted;
    const char* file;
  };
  // For 350 the Book face is only 50 away, but the search goes down first and takes 200. 500 finds
  // no face of its own and drops to 400, and 550 goes up to 700.
  const Case cases[] = {{350, "DejaVuSans-ExtraLight.ttf"}, {300, "DejaVuSans-ExtraLight.ttf"},
                        {500, "DejaVuSans.ttf"},            {550, "DejaVuSans-Bold.ttf"},
                        {900, "DejaVuSans-Bold.ttf"},       {100, "DejaVuSans-ExtraLight.ttf"}};
  for (const Case& c : cases) {
    FontStyle style;
    style.weight = c.wanted;
    // The named and the generic family must reach the same file, so the weight rule has to hold on
    // both paths.
    for (const char* list : {"DejaVu Sans", "sans-serif"}) {
      auto face = mgr->legacyMakeTypeface(std::string_view(list), style);
      ASSERT_NE(face, nullptr) << list;
      // The leading slash ties the match to the start of the file name, so a longer name with the
      // same ending does not pass.
      EXPECT_NE(face->path().find(std::string("/") + c.file), std::string::npos)
          << list << " at " << c.wanted << ": " << face->path();
    }
  }
  // A variable face takes a weight between its named instances on its axis.
  FontStyle semi;
  semi.weight = 650;
  auto inter = mgr->matchFamilyStyle("Inter", semi);
  ASSERT_NE(inter, nullptr);
  const std::vector<gfx::VariationCoordinate> at = inter->variationDesignPosition();
  const auto wght = std::find_if(at.begin(), at.end(), [](const gfx::VariationCoordinate& c) {
    return c.tag == gfx::FourByteTag('w', 'g', 'h', 't');
  });
  // Must stop the test here, since the next line reads through the iterator.
  ASSERT_NE(wght, at.end());
  EXPECT_EQ(wght->value, 650);
}

TEST_F(FontManagerTest, CharacterFallbackFindsAFaceWithTheGlyph) {
  // Liberation has no Arabic; DejaVu Sans has.
  auto lib = mgr->matchFamilyStyle("Liberation Sans", {});
  ASSERT_NE(lib, nullptr);
  // Glyph 0 stands for a missing glyph, which proves that the fallback below is really needed.
  EXPECT_EQ(lib->unicharToGlyph(U'\u0627'), 0);
  auto face = mgr->matchFamilyStyleCharacter(std::string_view("Liberation Sans"), {}, "", U'\u0627');
  ASSERT_NE(face, nullptr);
  EXPECT_NE(face->unicharToGlyph(U'\u0627'), 0);
  // A code point no test font has.
  EXPECT_EQ(mgr->matchFamilyStyleCharacter(std::nullopt, {}, "", U'\U0001F9FF'), nullptr);
}

TEST_F(FontManagerTest, VariableFontAxesAndClones) {
  FontStyle bold;
  bold.weight = 700;
  auto face = mgr->matchFamilyStyle("Inter", bold);
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->fontStyle().weight, 700);
  auto axes = face->variationDesignParameters();
  const gfx::VariationAxis* wght = nullptr;
  for (const auto& a : axes) {
    // Points into axes, so that list must stay alive and unchanged while wght is in use.
    if (a.tag == gfx::FourByteTag('w', 'g', 'h', 't')) wght = &a;
  }
  ASSERT_NE(wght, nullptr);
  EXPECT_FLOAT_EQ(wght->min, 100);
  EXPECT_FLOAT_EQ(wght->max, 900);

  gfx::VariationCoordinate thin{gfx::FourByteTag('w', 'g', 'h', 't'), 100};
  gfx::VariationCoordinate black{gfx::FourByteTag('w', 'g', 'h', 't'), 5000};  // clamped to 900
  // Both clones are made from the bold face, so each must replace the weight of 700 already set on
  // it.
  auto t = face->makeClone(std::span(&thin, 1));
  auto b = face->makeClone(std::span(&black, 1));
  ASSERT_NE(t, nullptr);
  ASSERT_NE(b, nullptr);
  gfx::Font ft(t, 100), fb(b, 100);
  const auto g = ft.unicharToGlyph(U'm');
  ASSERT_NE(g, 0);
  // A heavier m is wider, so differing advances show that the axis value reaches the glyph metrics
  // and is not merely stored.
  EXPECT_LT(ft.glyphAdvance(g), fb.glyphAdvance(g));
  for (const auto& c : b->variationDesignPosition()) {
    if (c.tag == thin.tag) {
      EXPECT_FLOAT_EQ(c.value, 900);
    }
  }
  // A static face has no axes and no clones.
  auto dejavu = mgr->matchFamilyStyle("DejaVu Sans", {});
  ASSERT_NE(dejavu, nullptr);
  EXPECT_TRUE(dejavu->variationDesignParameters().empty());
  // The request names a valid axis tag, but the face has no such axis, so the result is null and
  // not an unchanged copy.
  EXPECT_EQ(dejavu->makeClone(std::span(&thin, 1)), nullptr);
}

TEST_F(FontManagerTest, FaceReportsItsSubstitutionsAndVerticalMetrics) {
  auto dejavu = mgr->matchFamilyStyle("DejaVu Sans", {});
  auto liberation = mgr->matchFamilyStyle("Liberation Sans", {});
  ASSERT_NE(dejavu, nullptr);
  ASSERT_NE(liberation, nullptr);
  EXPECT_TRUE(dejavu->hasSubstitution(gfx::FourByteTag('l', 'i', 'g', 'a')));
  // The two fonts differ in what they offer, so an answer that ignored the font's own tables would
  // fail one of these checks.
  EXPECT_FALSE(liberation->hasSubstitution(gfx::FourByteTag('l', 'i', 'g', 'a')));
  EXPECT_TRUE(liberation->hasSubstitution(gfx::FourByteTag('s', 'u', 'p', 's')));
  EXPECT_FALSE(dejavu->hasSubstitution(gfx::FourByteTag('s', 'm', 'c', 'p')));
  // Positioning features are not substitutions.
  EXPECT_FALSE(dejavu->hasSubstitution(gfx::FourByteTag('k', 'e', 'r', 'n')));
  EXPECT_FALSE(dejavu->hasVerticalMetrics());
}

TEST_F(FontManagerTest, FontMetricsFollowTheSize) {
  auto face = mgr->matchFamilyStyle("DejaVu Sans", {});
  ASSERT_NE(face, nullptr);
  gfx::Font small(face, 10), big(face, 20);
  auto ms = small.getMetrics(), mb = big.getMetrics();
  // The y axis points down: distances above the baseline are negative and those below it positive.
  EXPECT_LT(ms.ascent, 0);
  EXPECT_GT(ms.descent, 0);
  // Doubling the size must double the metrics almost exactly, which rules out rounding them to
  // whole pixels.
  EXPECT_NEAR(mb.ascent, 2 * ms.ascent, 1e-4);
  EXPECT_NEAR(mb.descent, 2 * ms.descent, 1e-4);
  // The thickness means something only while its flag is set, so the flag is checked first.
  EXPECT_TRUE(ms.flags & gfx::FontMetrics::kUnderlineThicknessIsValid);
  EXPECT_GT(ms.underlineThickness, 0);
  EXPECT_GT(ms.underlinePosition, 0);  // below the baseline
  EXPECT_LT(ms.strikeoutPosition, 0);  // above it

  // The empty typeface has no glyphs and no metrics.
  gfx::Font empty(nullptr, 12);
  EXPECT_EQ(empty.unicharToGlyph(U'a'), 0);
  EXPECT_EQ(empty.getMetrics().ascent, 0);
  // A negative size is stored as zero.
  gfx::Font negative(face, -5);
  EXPECT_EQ(negative.getSize(), 0);
}

}  // namespace
