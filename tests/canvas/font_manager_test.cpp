// The web-compatible font manager over the private test fonts: generic
// families resolve through fontconfig's aliases (serif is DejaVu Serif in the
// test configuration, and the default face is the serif one).
#include <gtest/gtest.h>

#include "canvas/webkit_compat_font_mgr.h"
#include "tests/support/test_fonts.h"

namespace norvfont {
namespace {

class FontMgrTest : public ::testing::Test {
 protected:
  std::string family(std::optional<std::string_view> list) {
    gfx::TypefacePtr tf = mgr.legacyMakeTypeface(list, gfx::FontStyle{});
    return tf ? tf->familyName() : std::string("<null>");
  }
  WebKitCompatFontMgr mgr{tavelle::test::test_font_manager()};
};

TEST_F(FontMgrTest, FamilyListsResolveLikeWebPages) {
  struct Case {
    std::optional<std::string_view> list;
    const char* family;
  } cases[] = {
      {"'Liberation Mono', Arial, sans-serif", "Liberation Mono"},  // quotes removed before matching
      {"NoSuchFont, SERIF", "DejaVu Serif"},                         // generics in any case
      {"serif, 'Liberation Sans'", "DejaVu Serif"},                   // a generic ends the list
      {"NoSuchFont,,  ,''", "DejaVu Serif"},                          // empty pieces skipped, then the default
      {"", "DejaVu Serif"},
      {std::nullopt, "DejaVu Serif"},
      {"\"monospace\"", "DejaVu Sans Mono"},                          // quoted generics count too
      {"system-ui", "Inter"},
      {"'Liberation Sans, Inter", "Inter"},                           // an unmatched quote stays in the name
      {"\vLiberation Sans, sans-serif", "DejaVu Sans"},              // a vertical tab is part of the name
  };
  for (const Case& c : cases) EXPECT_EQ(family(c.list), c.family) << (c.list ? *c.list : "<null>");
}

TEST_F(FontMgrTest, OrdinaryRequestsAreNotMapped) {
  EXPECT_EQ(WebKitCompatFontMgr::genericFamily("sans-serif"), std::optional<std::string_view>("sans-serif"));
  EXPECT_FALSE(WebKitCompatFontMgr::genericFamily("Sans-Serif"));
  gfx::TypefacePtr direct = mgr.matchFamilyStyle("Liberation Serif", gfx::FontStyle{});
  ASSERT_NE(direct, nullptr);
  EXPECT_EQ(direct->familyName(), "Liberation Serif");
}

}  // namespace
}  // namespace norvfont
