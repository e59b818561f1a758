/*
 * Checks the pure layout and ordering rules of the tab strip, with text widths supplied by a fake
 * measure so that every number can be worked out by hand. Layout turns items, strip width and
 * scroll into rectangles, shortened titles and a detail for each tab. The remaining functions keep
 * one order across strips and build a signature that changes when something shown changes.
 */
#include "app/window/tab_strip_model.h"

#include <gtest/gtest.h>

#include <map>

#include "util/concat.h"

namespace {

// 6 points per character of a title, 5 of a detail; listed texts measure as
// given.
struct FixedAdvance {
  // The transparent comparison lets a string view be looked up without building a string. A listed
  // text has the same width in both fonts.
  std::map<std::string, double, std::less<>> fixed;
  double operator()(std::string_view text, NorvTabFont font) const {
    if (auto it = fixed.find(text); it != fixed.end()) return it->second;
    double chars = 0;
    // Skips UTF-8 continuation bytes, so the three-byte ellipsis counts as one character.
    for (unsigned char c : text) chars += (c & 0xC0) != 0x80;
    return chars * (font == NorvTabFont::detail ? 5 : 6);
  }
};

NorvDocumentTabItem tab(std::string id, std::string title, bool selected = false) {
  NorvDocumentTabItem it;
  it.identifier = std::move(id);
  it.title = std::move(title);
  it.selected = selected;
  return it;
}

std::vector<NorvDocumentTabItem> tabs(std::size_t n, const std::string& title, std::size_t selected) {
  std::vector<NorvDocumentTabItem> v;
  for (std::size_t i = 0; i < n; ++i) v.push_back(tab(kb::concat("d", std::to_string(i)), title, i == selected));
  return v;
}

TEST(TabStripLayout, WidthsShareTheStripThenOverflowAndScroll) {
  FixedAdvance m;
  NorvTabLayoutInput in;
  in.width = 1000;
  // A tab's natural width is its title plus 73, held between 93 and 340: 14 characters give 84 +
  // 73 = 157. Twenty tabs cannot share 988 points at 93 each, so they overflow, and the scroll
  // range 20 · 95 − 988 = 912 counts the gap of 2 after the last tab too.
  struct Case {
    const char* what;
    std::vector<NorvDocumentTabItem> items;
    double width;  // of every tab
    bool overflow;
    double maxScroll;
  } cases[] = {
      {"one tab at its natural width", {tab("a", "two-layers.svg")}, 157, false, 0},
      {"an empty title is measured empty", {tab("a", "")}, 93, false, 0},
      {"a long title stops at 340", {tab("a", std::string(60, 'x'))}, 340, false, 0},
      {"six tabs of 200 share 988 points", tabs(6, std::string(21, 'x') + "y", 0), 162, false, 0},  // 22·6−5
      {"twenty tabs overflow at 93", tabs(20, "plan.svg", 0), 93, true, 912},
  };
  m.fixed[std::string(21, 'x') + "y"] = 127;  // 127 + 73 = 200
  for (const Case& c : cases) {
    NorvTabLayout l = norv_tab_layout(c.items, in, m);
    ASSERT_EQ(l.geom.size(), c.items.size()) << c.what;
    for (const NorvTabGeom& g : l.geom) EXPECT_EQ(g.tab.w, c.width) << c.what;
    EXPECT_EQ(l.overflow, c.overflow) << c.what;
    EXPECT_EQ(l.maxScroll, c.maxScroll) << c.what;
    EXPECT_EQ(l.geom[0].tab.x, 6) << c.what;
    EXPECT_EQ(l.tabsRight, 996) << c.what;
  }
  // The untitled tab reads "Untitled", cut to its 42-point label.
  const NorvTabGeom untitled = norv_tab_layout({tab("a", "")}, in, m).geom[0];
  // "Untitled" needs 48 points; seven characters including the ellipsis take exactly 42. The
  // literal is split because a hex escape would swallow the "d" that follows it.
  EXPECT_EQ(untitled.labelText, "Untit\xE2\x80\xA6" "d");
  EXPECT_TRUE(untitled.labelTruncated);
}

TEST(TabStripLayout, SelectedTabIsScrolledIntoView) {
  FixedAdvance m;
  NorvTabLayoutInput in;
  in.width = 1000;
  in.revealSelected = true;
  NorvTabLayout last = norv_tab_layout(tabs(20, "p", 19), in, m);
  // This is 910, just enough to show the last tab and 2 short of the furthest scroll.
  EXPECT_EQ(last.scroll, 19 * 95 + 93 - 988);
  EXPECT_EQ(last.geom[19].tab.x + 93, 6 + 988) << "its right edge at the strip's";
  in.scroll = 500;
  EXPECT_EQ(norv_tab_layout(tabs(20, "p", 0), in, m).scroll, 0);
  in.dragging = true;
  EXPECT_EQ(norv_tab_layout(tabs(20, "p", 0), in, m).scroll, 500) << "not while a tab is dragged";
  // A drag switches off the scrolling to the selected tab but not the limit on the scroll.
  in.scroll = 5000;
  EXPECT_EQ(norv_tab_layout(tabs(20, "p", 0), in, m).scroll, 912) << "clamped";
}

TEST(TabStripLayout, PartsOfATab) {
  FixedAdvance m;
  // These two widths straddle the limit: a tab shows its thumbnail from 115 points up.
  m.fixed["narrow"] = 41;  // 114 wide
  m.fixed["wide"] = 42;    // 115 wide
  NorvTabLayoutInput in;
  in.width = 1000;
  NorvTabLayout l = norv_tab_layout({tab("a", "narrow"), tab("b", "wide")}, in, m);
  const NorvTabGeom& a = l.geom[0];
  const NorvTabGeom& b = l.geom[1];
  EXPECT_EQ(a.tab, (NorvTabRect{6, 2, 114, 24}));
  EXPECT_TRUE(a.thumbnail.empty());
  EXPECT_EQ(a.label.x, 6 + 9);
  EXPECT_EQ(b.tab.x, 6 + 114 + 2);
  EXPECT_EQ(b.thumbnail, (NorvTabRect{122 + 9, 14 - 8, 16, 16}));
  // The label starts after the thumbnail, 9 + 16 + 6 = 31 points in, instead of 9.
  EXPECT_EQ(b.label.x, 122 + 31);
  EXPECT_EQ(b.close, (NorvTabRect{122 + 115 - 23, 6, 16, 16}));
  // The thumbnail, the close button and this mark are all centred on y 14, the middle of a tab
  // that spans 2 to 26.
  EXPECT_EQ(b.mark, (NorvTabRect{122 + 115 - 36, 10.5, 7, 7}));
  // That leaves 42, exactly the title's width, so a tab at its natural width never has to shorten
  // its title.
  EXPECT_EQ(b.label.w, 115 - 42 - 31);
}

TEST(TabStripLayout, FirstDetailThatFitsElseTheTitleShortened) {
  FixedAdvance m;
  NorvDocumentTabItem it = tab("a", "plan.svg", true);  // 48 wide
  it.detailSteps = {"~/Documents/long/path", "", "Docs"};  // 105, skipped, 20
  NorvTabLayoutInput in;
  in.width = 1000;
  NorvTabLayout alone = norv_tab_layout({it}, in, m);
  EXPECT_EQ(alone.geom[0].tab.w, 232) << "48 + 73 + 6 + 105";
  EXPECT_EQ(alone.geom[0].detail, "~/Documents/long/path");
  EXPECT_EQ(alone.geom[0].label.w, 49);
  // Six to a strip: 162 wide, the label has 89 points; only the short step fits.
  std::vector<NorvDocumentTabItem> six(6, it);
  for (std::size_t i = 0; i < six.size(); ++i) six[i].identifier = kb::concat("d", std::to_string(i));
  NorvTabLayout shared = norv_tab_layout(six, in, m);
  const NorvTabGeom& g = shared.geom[0];
  // The long step would need 48 + 6 + 105 = 159 of the 89 points; "Docs" needs 48 + 6 + 20 = 74.
  // The detail therefore starts 54 points into the label.
  EXPECT_EQ(g.detail, "Docs");
  EXPECT_EQ(g.detailRect, (NorvTabRect{g.label.x + 54, 2, 20, 24}));
  EXPECT_FALSE(g.labelTruncated);
}

TEST(TabStripLayout, ShortenedTitlesKeepComposedCharacters) {
  FixedAdvance m;
  const NorvTabFont f = NorvTabFont::label;
  // Six characters fit into 40 points: three from the front, the ellipsis and two from the end, so
  // an extension stays readable.
  EXPECT_EQ(norv_shorten_tab_title("abcdefghij", 40, f, m), "abc\xE2\x80\xA6ij");
  EXPECT_EQ(norv_shorten_tab_title("abcdefghij", 60, f, m), "abcdefghij") << "fits";
  // "é" written as e and a combining accent stays one character.
  EXPECT_EQ(norv_shorten_tab_title("e\xCC\x81x", 6, f, m), "e\xCC\x81\xE2\x80\xA6");
  // One character and the ellipsis are the least a shortened title keeps, even where they do not
  // fit.
  EXPECT_EQ(norv_shorten_tab_title("abcdef", 0, f, m), "a\xE2\x80\xA6");
  EXPECT_EQ(norv_shorten_tab_title("abcdef", 1, f, m), "a\xE2\x80\xA6") << "nothing longer fits";
  EXPECT_EQ(norv_shorten_tab_title("", 1, f, m), "");
}

TEST(TabStripOrder, OneSharedOrderSignaturesAndSorting) {
  std::vector<std::string> order;
  // The result tells whether the order changed, so callers can skip work when it is false.
  EXPECT_TRUE(norv_merge_tab_order(order, {tab("a", "A"), tab("b", "B")}));
  EXPECT_FALSE(norv_merge_tab_order(order, {tab("b", "B"), tab("a", "A")})) << "known ones keep their place";
  // b is gone and is dropped, c is added once although listed twice, and a stays first although it
  // is listed after c.
  EXPECT_TRUE(norv_merge_tab_order(order, {tab("c", "C"), tab("a", "A"), tab("c", "C")}));
  EXPECT_EQ(order, (std::vector<std::string>{"a", "c"}));
  EXPECT_TRUE(norv_merge_tab_order(order, {}));
  EXPECT_TRUE(order.empty());

  auto sorted = norv_sort_tab_items({tab("x", "X"), tab("b", "B"), tab("y", "Y"), tab("a", "A")}, {"a", "b"});
  std::vector<std::string> ids;
  for (const auto& it : sorted) ids.push_back(it.identifier);
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "x", "y"})) << "unlisted ones follow in their order";

  NorvDocumentTabItem a = tab("a", "A");
  a.detailSteps = {"one", "two"};
  a.filePath = "/d/a.svg";
  a.fileModified = 788918400.4;
  // Absent values keep their separators, so fields cannot run together, and the date loses its
  // fraction. The literals are split so that a hex escape does not take the following A, B or
  // digits as its own.
  EXPECT_EQ(norv_tab_signature({a}), "a\x01" "A\x01one\x03two\x01" "00\x02/d/a.svg\x01" "788918400\x02");
  NorvDocumentTabItem edited = a;
  edited.edited = true;
  EXPECT_NE(norv_tab_signature({a}), norv_tab_signature({edited}));
  EXPECT_EQ(norv_tab_signature({tab("b", "B")}), "b\x01" "B\x01\x01" "00\x02\x01" "0\x02");
}

}  // namespace
