// The character palette's side of the text editor: the report of the
// selected characters' settings, applying a style map, and the live preview
// whose scene changes live in the caller's scratch transaction.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "editing_fixture.h"
#include "scene/text/char_styles.h"

namespace svgscene {
namespace {

using testing::EditFixture;
using StyleMap = std::map<std::string, std::string>;

const CharStyle kCharStyleOpsBold{{"fw", "bold"}};

// An editor over a point text whose styles the test sets directly.
struct Styled {
  explicit Styled(std::string_view svg, std::vector<CharStyle> styles = {}) : f(svg), ed(f.scene, f.text_id) {
    ed.charStyles_ = std::move(styles);
  }
  std::string report(std::uint64_t a, std::uint64_t b, const char* key) const { return ed.charStyleReport(a, b).at(key); }
  EditFixture f;
  TextEditor ed;
};

TEST(ElementCharReport, ValuesAndDefaults) {
  struct Case {
    const char* name;
    const char* attrs;
    StyleMap expected;  // only the keys that differ from the defaults
  };
  const Case cases[] = {
      {"bare element", "", {}},
      {"font-size 0 reports 16", R"(font-size="0")", {}},
      {"attributes", R"(fill="#123" font-family="Serif" font-size="12.345px" font-weight="700" font-style="italic")",
       {{"fill", "#123"}, {"ff", "Serif"}, {"fs", "12.35"}, {"fw", "700"}, {"fi", "italic"}}},
      {"style declarations before attributes",
       R"(text-decoration="overline" style="text-decoration: underline ; text-transform:uppercase" font-variant="small-caps")",
       {{"td", "underline"}, {"tt", "uppercase"}, {"fv", "small-caps"}}},
      {"baseline shift normalised", R"(baseline-shift="normal")", {{"bs", "0"}}},
      {"baseline shift super", R"(style="baseline-shift:super")", {{"bs", "super"}}},
      {"data-norv-baseline when no shift is set", R"(data-norv-baseline="-3.456")", {{"bs", "-3.46"}}},
      {"a set shift wins over data-norv-baseline", R"(baseline-shift="sub" data-norv-baseline="4")", {{"bs", "sub"}}},
      {"tracking attribute rounded", R"(data-norv-tracking="12.345")", {{"ts", "12.35"}}},
      {"tracking attribute wins over letter-spacing", R"(data-norv-tracking="5" letter-spacing="2")", {{"ts", "5"}}},
      {"letter-spacing over the reported size", R"(font-size="20" letter-spacing="2")", {{"fs", "20"}, {"ts", "100"}}},
      {"letter-spacing in em", R"(style="letter-spacing:0.05em")", {{"ts", "50"}}},
      {"unreadable tracking reports 0", R"(data-norv-tracking="wide")", {}},
      {"variation settings", R"(font-variation-settings="'wght' 600")", {{"vf", "'wght' 600"}}},
  };
  const StyleMap defaults = element_char_report(nullptr);
  EXPECT_EQ(defaults, (StyleMap{{"fill", ""}, {"ff", ""}, {"fs", "16"}, {"fw", "normal"}, {"fi", "normal"}, {"td", ""},
                                {"bs", ""}, {"tt", ""}, {"fv", ""}, {"ts", "0"}, {"vf", ""}}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditFixture f(std::string("<svg><text ") + c.attrs + "/></svg>");
    StyleMap want = defaults;
    for (const auto& [k, v] : c.expected) want[k] = v;
    EXPECT_EQ(element_char_report(&f.text()), want);
  }
}

TEST(CharStyleReport, CaretReportsTheCharacterAfterIt) {
  Styled s(R"(<svg><text font-weight="300">abc</text></svg>)", {{}, kCharStyleOpsBold, {}});
  EXPECT_EQ(s.report(1, 1, "fw"), "bold");   // between a and the bold b
  EXPECT_EQ(s.report(0, 0, "fw"), "300");    // the element's own weight
  EXPECT_EQ(s.report(3, 3, "fw"), "300");    // at the end: the last character
  EXPECT_EQ(s.report(9, 9, "fw"), "300");    // past the end likewise
  Styled end(R"(<svg><text>ab</text></svg>)", {{}, kCharStyleOpsBold});
  EXPECT_EQ(end.report(2, 2, "fw"), "bold");
}

TEST(CharStyleReport, MixedValues) {
  const CharStyle swatch_a{{"fill", "#f00"}, {"fsw", "A"}};
  const CharStyle swatch_b{{"fill", "#f00"}, {"fsw", "B"}};
  Styled s(R"(<svg><text fill="#f00">abcd</text></svg>)", {kCharStyleOpsBold, {}, swatch_a, swatch_b});
  EXPECT_EQ(s.report(0, 2, "fw"), " mixed");
  EXPECT_EQ(s.report(2, 0, "fw"), " mixed");  // either order
  EXPECT_EQ(s.report(0, 1, "fw"), "bold");
  // Characters that differ only in their swatch link report nothing mixed,
  // and a character's own value equal to the element's is no difference.
  const StyleMap r = s.ed.charStyleReport(1, 4);
  for (const auto& [key, value] : r) EXPECT_NE(value, " mixed") << key;
  EXPECT_EQ(r.at("fill"), "#f00");
  EXPECT_EQ(r.count("fsw"), 0u);
  // Once mixed, a later equal value does not unmix it.
  Styled three(R"(<svg><text>abc</text></svg>)", {kCharStyleOpsBold, {}, kCharStyleOpsBold});
  EXPECT_EQ(three.report(0, 3, "fw"), " mixed");
}

TEST(CharStyleReport, ElementDefaultsFillTheGaps) {
  // No own fs inside an element whose font-size is 0: "16".
  Styled s(R"(<svg><text font-size="0">ab</text></svg>)", {{{"fs", "30"}}});
  EXPECT_EQ(s.report(1, 2, "fs"), "16");
  EXPECT_EQ(s.report(0, 2, "fs"), " mixed");
  // An own value left empty counts as absent.
  Styled e(R"(<svg><text font-weight="600">ab</text></svg>)", {{{"fw", ""}}});
  EXPECT_EQ(e.report(0, 1, "fw"), "600");
  // An empty text reports the element.
  Styled empty(R"(<svg><text font-size="9"/></svg>)");
  EXPECT_EQ(empty.ed.charStyleReport(0, 5), element_char_report(&empty.f.text()));
}

TEST(CharStyleApply, SetsAndRemovesKeysInOneTextStep) {
  EditFixture f(R"(<svg><text font-weight="300">abcd</text></svg>)");
  const std::string original = f.bytes();
  {
    TextEditor ed(f.scene, f.text_id);
    ASSERT_TRUE(ed.applyCharStyle(1, 3, {{"fw", "bold"}, {"ff", "Serif"}}));
    EXPECT_EQ(f.text_markup(),
              R"(<text font-weight="300">a<tspan style="font-family:Serif;font-weight:bold;">bc</tspan>d</text>)");
    // An empty value removes the key: the characters show the element's
    // weight again, keeping the family.
    ASSERT_TRUE(ed.applyCharStyle(0, 4, {{"fw", ""}}));
    EXPECT_EQ(ed.charStyleReport(1, 2).at("fw"), "300");
    EXPECT_EQ(f.text_markup(), R"(<text font-weight="300">a<tspan style="font-family:Serif;">bc</tspan>d</text>)");
    // Removing the last key clears the styles: one text node, no runs.
    ASSERT_TRUE(ed.applyCharStyle(0, 4, {{"ff", ""}}));
    EXPECT_TRUE(ed.charStyles_.empty());
    EXPECT_EQ(f.text_markup(), R"(<text font-weight="300">abcd</text>)");
    EXPECT_NE(ed.childId_, 0u);
  }
  f.expect_one_text_step(original);
}

TEST(CharStyleApply, RangesBeyondTheTextAndUneditableTextChangeNothing) {
  EditFixture f(R"(<svg><text>ab</text></svg>)");
  TextEditor ed(f.scene, f.text_id);
  EXPECT_FALSE(ed.applyCharStyle(2, 5, kCharStyleOpsBold));
  EXPECT_FALSE(ed.applyCharStyle(1, 1, kCharStyleOpsBold));
  EXPECT_FALSE(ed.session_.has_value());
  EXPECT_TRUE(ed.charStyles_.empty());
  // The end is clamped to the text.
  EXPECT_TRUE(ed.applyCharStyle(1, 99, kCharStyleOpsBold));
  EXPECT_EQ(ed.charStyles_, (std::vector<CharStyle>{{}, kCharStyleOpsBold}));

  EditFixture g(R"(<svg><text>a<tspan dy="3">b</tspan></text></svg>)");
  const std::string before = g.bytes();
  TextEditor locked(g.scene, g.text_id);
  ASSERT_FALSE(locked.editable_);
  EXPECT_FALSE(locked.applyCharStyle(0, 1, kCharStyleOpsBold));
  Transaction p(g.scene, "char-style-preview", true);
  EXPECT_FALSE(locked.previewCharStyle(0, 1, kCharStyleOpsBold, p));
  p.rollback();
  locked.commitSession();
  EXPECT_EQ(g.bytes(), before);
  EXPECT_EQ(g.scene.history().size(), 0u);
}

// The canvas's preview cycle: roll the last preview back, open a fresh
// scratch transaction, preview into it; at the end roll back and clear.
struct PreviewDriver {
  explicit PreviewDriver(Scene& s) : scene(s) {}
  bool preview(TextEditor& ed, std::uint64_t a, std::uint64_t b, const StyleMap& m) {
    end_transaction();
    tx.emplace(scene, "char-style-preview", true);
    const bool shown = ed.previewCharStyle(a, b, m, *tx);
    if (!shown) end_transaction();
    return shown;
  }
  void end_transaction() {
    if (tx && tx->isOpen()) tx->rollback();
    tx.reset();
  }
  Scene& scene;
  std::optional<Transaction> tx;
};

TEST(CharStylePreview, PreviewsDoNotStackAndEndingRestores) {
  EditFixture f(R"(<svg><text font-size="20">abc</text></svg>)");
  const std::string original = f.bytes();
  TextEditor ed(f.scene, f.text_id);
  ed.charStyles_ = {{}, kCharStyleOpsBold, {}};
  PreviewDriver d(f.scene);

  ASSERT_TRUE(d.preview(ed, 0, 2, {{"fs", "30"}}));
  EXPECT_TRUE(ed.charStylePreview_);
  EXPECT_EQ(ed.charStylesPreSave_, (std::vector<CharStyle>{{}, kCharStyleOpsBold, {}}));
  EXPECT_EQ(f.text_markup(),
            R"(<text font-size="20"><tspan style="font-size:30px;">a</tspan>)"
            R"(<tspan style="font-size:30px;font-weight:bold;">b</tspan>c</text>)");
  EXPECT_FALSE(ed.session_.has_value());  // the editing session is untouched
  EXPECT_EQ(d.tx->label(), "char-style-preview");

  // The second preview starts again from the saved styles: ff, no fs.
  ASSERT_TRUE(d.preview(ed, 0, 2, {{"ff", "Mono"}}));
  EXPECT_EQ(ed.charStyles_, (std::vector<CharStyle>{{{"ff", "Mono"}}, {{"ff", "Mono"}, {"fw", "bold"}}, {}}));
  EXPECT_EQ(f.text_markup(),
            R"(<text font-size="20"><tspan style="font-family:Mono;">a</tspan>)"
            R"(<tspan style="font-family:Mono;font-weight:bold;">b</tspan>c</text>)");

  d.end_transaction();
  ed.clearCharStylePreview();
  EXPECT_FALSE(ed.charStylePreview_);
  EXPECT_TRUE(ed.charStylesPreSave_.empty());
  EXPECT_EQ(ed.charStyles_, (std::vector<CharStyle>{{}, kCharStyleOpsBold, {}}));
  EXPECT_EQ(f.bytes(), original);
  ed.commitSession();
  EXPECT_EQ(f.scene.history().size(), 0u);  // previews never make undo steps
  ed.clearCharStylePreview();                // without a preview: nothing
  EXPECT_EQ(ed.charStyles_, (std::vector<CharStyle>{{}, kCharStyleOpsBold, {}}));
}

TEST(CharStylePreview, ApplyDuringPreviewUsesThePrePreviewStyles) {
  EditFixture f(R"(<svg><text>abc</text></svg>)");
  const std::string original = f.bytes();
  {
    TextEditor ed(f.scene, f.text_id);
    ed.charStyles_ = {kCharStyleOpsBold, {}, {}};
    PreviewDriver d(f.scene);
    ASSERT_TRUE(d.preview(ed, 0, 3, {{"fill", "#f00"}}));
    d.end_transaction();  // the canvas rolls its preview back before applying
    ASSERT_TRUE(ed.applyCharStyle(2, 3, {{"fi", "italic"}}));
    EXPECT_FALSE(ed.charStylePreview_);
    EXPECT_TRUE(ed.charStylesPreSave_.empty());
    EXPECT_EQ(ed.charStyles_, (std::vector<CharStyle>{kCharStyleOpsBold, {}, {{"fi", "italic"}}}));
    EXPECT_EQ(f.text_markup(),
              R"(<text><tspan style="font-weight:bold;">a</tspan>b<tspan style="font-style:italic;">c</tspan></text>)");
  }
  f.expect_one_text_step(original);
}

TEST(CharStylePreview, RefusedCases) {
  EditFixture f(R"(<svg><text>abc</text></svg>)");
  TextEditor ed(f.scene, f.text_id);
  PreviewDriver d(f.scene);
  EXPECT_FALSE(d.preview(ed, 0, 2, {}));             // empty map
  EXPECT_FALSE(d.preview(ed, 3, 5, kCharStyleOpsBold));          // beyond the text
  EXPECT_FALSE(d.preview(ed, 2, 2, kCharStyleOpsBold));          // empty range
  EXPECT_FALSE(ed.charStylePreview_);
  {
    // A transaction on another scene cannot collect this editor's changes.
    EditFixture other(R"(<svg/>)");
    Transaction foreign(other.scene, "char-style-preview", true);
    EXPECT_FALSE(ed.previewCharStyle(0, 1, kCharStyleOpsBold, foreign));
    foreign.rollback();
  }
  // While an editing session is open the preview is refused.
  ASSERT_TRUE(ed.applyCharStyle(0, 1, kCharStyleOpsBold));
  const std::string applied = f.bytes();
  EXPECT_FALSE(d.preview(ed, 0, 2, {{"fill", "red"}}));
  EXPECT_EQ(f.bytes(), applied);
  EXPECT_EQ(ed.charStyles_, (std::vector<CharStyle>{kCharStyleOpsBold, {}, {}}));
  ed.commitSession();
  EXPECT_TRUE(d.preview(ed, 0, 2, {{"fill", "red"}}));
  d.end_transaction();
  ed.clearCharStylePreview();
  EXPECT_EQ(f.bytes(), applied);

  // Area text without a measuring callback cannot be previewed.
  EditFixture area(R"(<svg><text data-norv-area="50,20" data-norv-text="abc"/></svg>)");
  TextEditor aed(area.scene, area.text_id);
  ASSERT_TRUE(aed.area_);
  PreviewDriver ad(area.scene);
  EXPECT_FALSE(ad.preview(aed, 0, 1, kCharStyleOpsBold));
  EXPECT_FALSE(aed.charStylePreview_);
}

}  // namespace
}  // namespace svgscene
