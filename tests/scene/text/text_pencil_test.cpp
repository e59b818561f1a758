/*
 * Checks how text is cut to fit a drawn stroke and how the resulting runs are written into a
 * document. A slice is computed from the text, one advance per grapheme and the grapheme
 * boundaries; drawing speed can then scale and colour its graphemes, and neighbours with equal
 * styling are joined into runs. The stroke tests pass hand-made runs to the writer, which inserts
 * an invisible path and a text that refers to it. They compare the serialized markup, the
 * selection and the undo history. A refused stroke has to leave the document and its history as
 * they were.
 */
#include "scene/text/text_pencil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/scene/text/editing_fixture.h"

namespace svgscene {
namespace {

using testing::EditFixture;
using testing::find_element;

// One byte per grapheme, each `advance` wide.
struct Ascii {
  std::string text;
  std::vector<double> advances;
  // Byte offsets with one entry more than there are graphemes: grapheme i covers bounds[i] up to
  // bounds[i + 1], and the last entry is the text's size.
  std::vector<std::size_t> bounds;
  // The body reads the member text, not t, because t has already been moved from.
  Ascii(std::string t, double advance) : text(std::move(t)) {
    for (std::size_t i = 0; i <= text.size(); ++i) bounds.push_back(i);
    advances.assign(text.size(), advance);
  }
  TextPencilSlice slice(double length, const TextPencilOptions& o = {}, std::uint64_t start = 0) const {
    return text_pencil_slice(text, advances, bounds, start, o, length);
  }
};

void expect_empty(const TextPencilSlice& s) {
  EXPECT_EQ(s.first, 0u);
  EXPECT_EQ(s.next, 0u);
  EXPECT_EQ(s.count, 0u);
  EXPECT_TRUE(s.text.empty());
  EXPECT_EQ(s.width, 0);
  EXPECT_EQ(s.extraSpacing, 0);
  EXPECT_TRUE(s.runs.empty() && s.scales.empty() && s.fills.empty());
}

TEST(TextPencilSlice, UnusableInputGivesAnEmptySlice) {
  const Ascii abc("abc", 10);
  // A grapheme is taken only if it fits completely; 9 units cannot hold one that is 10 wide.
  expect_empty(abc.slice(9));     // shorter than the first grapheme
  expect_empty(abc.slice(0));     // no length
  expect_empty(abc.slice(-5));
  expect_empty(Ascii("   ", 10).slice(100));  // only white space
  // Advances and boundaries have to agree with each other: n advances need n + 1 boundaries. Here
  // the advances are missing, and in the next call three advances come with only three boundaries.
  expect_empty(text_pencil_slice("abc", {}, {0}, 0, {}, 100));
  expect_empty(text_pencil_slice("abc", {10, 10, 10}, {0, 1, 2}, 0, {}, 100));  // boundaries short
  expect_empty(text_pencil_slice("", {10}, {0, 1}, 0, {}, 100));
}

TEST(TextPencilSlice, CutsAtTheStrokeEndOrBetweenWords) {
  const Ascii two("ab cd", 10);
  // 40 / 10 takes exactly four graphemes, the blank included; one that ends right at the stroke's
  // end still fits.
  const TextPencilSlice plain = two.slice(40);
  EXPECT_EQ(plain.text, "ab c");
  EXPECT_EQ(plain.count, 4u);
  EXPECT_EQ(plain.next, 4u);
  EXPECT_EQ(plain.width, 40);

  TextPencilOptions per_word;
  per_word.perWord = true;
  // The same length would cut into "cd", so the slice goes back to the end of "ab". Width and
  // count leave out the blank, but next steps over it so that the following stroke starts with c.
  const TextPencilSlice word = two.slice(40, per_word);
  EXPECT_EQ(word.text, "ab");
  EXPECT_EQ(word.first, 0u);
  EXPECT_EQ(word.count, 2u);
  EXPECT_EQ(word.next, 3u);  // the second word's first grapheme
  EXPECT_EQ(word.width, 20);
  // One long word: the cut stays where the stroke ends.
  EXPECT_EQ(Ascii("abcdef", 10).slice(40, per_word).text, "abcd");
}

TEST(TextPencilSlice, SkipsLeadingAndDropsTrailingBlanks) {
  const Ascii lead("  ab", 10);
  const TextPencilSlice s = lead.slice(100);
  // first and next are indices into the whole text, so next is 2 + 2 = 4 here and not the count of
  // 2.
  EXPECT_EQ(s.first, 2u);
  EXPECT_EQ(s.text, "ab");
  EXPECT_EQ(s.next, 4u);

  const TextPencilSlice t = Ascii("ab  cd", 10).slice(40);
  EXPECT_EQ(t.text, "ab");
  EXPECT_EQ(t.count, 2u);
  EXPECT_EQ(t.next, 4u);  // the blanks are still used up

  // Start index: the call's own, else the options', else 0.
  TextPencilOptions o;
  o.start = 1;
  // The text has three graphemes, so 2 is a usable start and 7 is not. The first call uses its own
  // 2, the second falls back to the options' 1, and in the last both 7 and 9 are out of range,
  // which leaves 0.
  EXPECT_EQ(Ascii("abc", 10).slice(100, o, 2).first, 2u);
  EXPECT_EQ(Ascii("abc", 10).slice(100, o, 7).first, 1u);
  o.start = 9;
  EXPECT_EQ(Ascii("abc", 10).slice(100, o, 7).first, 0u);
}

TEST(TextPencilSlice, NaturalSpacingSpreadsOverTheLength) {
  TextPencilOptions o;
  o.naturalSpacing = true;
  const TextPencilSlice three = Ascii("abc", 10).slice(50, o);
  EXPECT_EQ(three.width, 30);
  // The unused 50 - 30 = 20 units are shared by the two gaps between three letters. A single
  // letter has no gap, so its extra spacing has to be 0 instead of a division by zero.
  EXPECT_DOUBLE_EQ(three.extraSpacing, 10);
  EXPECT_EQ(Ascii("a", 10).slice(50, o).extraSpacing, 0);
  EXPECT_EQ(Ascii("abc", 10).slice(50).extraSpacing, 0);  // option off
}

TEST(TextPencilSlice, MultiByteGraphemesKeepTheirBytes) {
  const std::string text = "é€x";
  // The characters take 2, 3 and 1 bytes, hence the uneven boundaries. Two advances of 10 fit into
  // 25, and the cut has to fall at byte 5, not at byte 2.
  const TextPencilSlice s = text_pencil_slice(text, {10, 10, 10}, {0, 2, 5, 6}, 0, {}, 25);
  EXPECT_EQ(s.text, "é€");
  ASSERT_EQ(s.runs.size(), 1u);
  EXPECT_EQ(s.runs[0].text, "é€");
}

// Two samples of equal speed give a constant speed from 0 to 1000, which covers the stroke length
// used with them.
TextPencilOptions speed_options(double speed) {
  TextPencilOptions o;
  o.scaleBySpeed = true;
  o.samplePositions = {0, 1000};
  o.sampleSpeeds = {speed, speed};
  return o;
}

TEST(TextPencilSlice, ScaleFollowsTheDrawingSpeed) {
  struct Row {
    double speed;
    double scale;
  };
  // Speed 400 leaves the size alone. The scale stops at 2.5 from 1200 upwards and at 0.6 for
  // speeds of 0 or less.
  for (const Row r : {Row{400, 1}, Row{1200, 2.5}, Row{5000, 2.5}, Row{0, 0.6}, Row{-3, 0.6}}) {
    const TextPencilSlice s = Ascii("abc", 10).slice(1000, speed_options(r.speed));
    ASSERT_EQ(s.scales.size(), 3u) << r.speed;
    for (const double u : s.scales) EXPECT_DOUBLE_EQ(u, r.scale) << r.speed;
    // The width adds up the scaled advances: at 2.5 it is 3 * 10 * 2.5 = 75.
    EXPECT_DOUBLE_EQ(s.width, 30 * r.scale);
  }
  // Between the limits the scale is a multiple of 0.05.
  const TextPencilSlice mid = Ascii("ab", 10).slice(1000, speed_options(700));
  const double steps = mid.scales[0] / 0.05;
  EXPECT_NEAR(steps, std::round(steps), 1e-9);
  EXPECT_GT(mid.scales[0], 1);
  EXPECT_LT(mid.scales[0], 2.5);
  // Malformed settings turn the scaling off.
  TextPencilOptions bad = speed_options(5000);
  // Leaves two positions but only one speed; lists of unequal length count as malformed, and the
  // scales fall back to 1.
  bad.sampleSpeeds.pop_back();
  EXPECT_EQ(Ascii("ab", 10).slice(1000, bad).scales, (std::vector<double>{1, 1}));
}

TEST(TextPencilSlice, SpeedChangesSplitRunsAndColourThem) {
  TextPencilOptions o = speed_options(400);
  // The speed jumps between 15 and 16. At scale 1 the letters a and b start at 0 and 10, before
  // the jump, and c starts at 20, after it.
  o.samplePositions = {0, 15, 16, 1000};
  o.sampleSpeeds = {400, 400, 1200, 1200};
  o.smoothRadius = 0;
  o.fillBySpeed = true;
  o.fillSlow = "#000";
  o.fillFast = "#ffffff";
  const TextPencilSlice s = Ascii("abcd", 10).slice(1000, o);
  ASSERT_EQ(s.runs.size(), 2u);
  EXPECT_EQ(s.runs[0].text, "ab");
  EXPECT_EQ(s.runs[0].scale, 1);
  // Speed 400 lies halfway in the colour mix, so black and white give #808080; at 1200 the mix has
  // reached the fast colour.
  EXPECT_EQ(s.runs[0].fill, "#808080");
  EXPECT_EQ(s.runs[1].text, "cd");
  EXPECT_EQ(s.runs[1].scale, 2.5);
  EXPECT_EQ(s.runs[1].fill, "#ffffff");
  // fills has one entry per grapheme, while runs has one per stretch of equal styling.
  EXPECT_EQ(s.fills, (std::vector<std::string>{"#808080", "#808080", "#ffffff", "#ffffff"}));
}

TEST(TextPencilSpeed, FormulasAtTheLimits) {
  TextPencilOptions o;
  const TextPencilSpeedScale at_ref = text_pencil_speed_scale(o, 400);
  EXPECT_DOUBLE_EQ(at_ref.scale, 1);
  EXPECT_DOUBLE_EQ(at_ref.lower, 0.6);
  EXPECT_DOUBLE_EQ(at_ref.upper, 2.5);
  EXPECT_DOUBLE_EQ(text_pencil_speed_scale(o, 0).scale, 0.6);
  EXPECT_DOUBLE_EQ(text_pencil_speed_scale(o, 1200).scale, 2.5);
  // The first member is the share of the fast colour: 0 at rest, 0.5 at 400, and never above 1
  // however large the speed.
  EXPECT_DOUBLE_EQ(text_pencil_speed_mix(o, 400).first, 0.5);
  EXPECT_DOUBLE_EQ(text_pencil_speed_mix(o, 0).first, 0);
  EXPECT_DOUBLE_EQ(text_pencil_speed_mix(o, 1e9).first, 1);
  o.scaleMax = 0.2;  // below the lower limit: the upper limit is raised to it
  EXPECT_DOUBLE_EQ(text_pencil_speed_scale(o, 1200).upper, 0.6);
}

TEST(TextPencilColours, ParseAndMix) {
  int r = -1, g = -1, b = -1;
  // Surrounding spaces, upper case and the short form are accepted. Each short digit is doubled,
  // so Fa0 reads as ff, aa, 00, that is 255, 170, 0.
  EXPECT_TRUE(parse_rgb_code(" #Fa0 ", r, g, b));
  EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{255, 170, 0}));
  // The # may be missing, and the last two of eight digits are dropped.
  EXPECT_TRUE(parse_rgb_code("102030ff", r, g, b));
  EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{16, 32, 48}));
  for (const char* bad : {"", "#", "#12", "#1234", "#12345g", "red", "##123"}) {
    EXPECT_FALSE(parse_rgb_code(bad, r, g, b)) << bad;
  }
  // Halfway between 0 and 255 is 127.5, which rounds up to 128, or 80 in hex. Shares outside 0 to
  // 1 are clamped, and an unreadable colour gives an empty string.
  EXPECT_EQ(mix_rgb_colors("#000", "#ffffff", 0.5), "#808080");
  EXPECT_EQ(mix_rgb_colors("#000", "#ffffff", 7), "#ffffff");
  EXPECT_EQ(mix_rgb_colors("#102030", "#000", -1), "#102030");
  EXPECT_EQ(mix_rgb_colors("#000", "nope", 0.5), "");
}

constexpr const char* kLayer =
    R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"><g id="L"><rect/></g></svg>)";

struct PencilFixture : EditFixture {
  PencilFixture() : EditFixture(kLayer) { layer = find_element(scene.root(), "L", true)->nid; }
  // Hands out tp1, tp2 and so on. The lambda captures the fixture, so it must not be used after
  // the fixture is gone; calls lets a test see how many ids were requested.
  TextPencilIdSource ids() {
    return [this] { return "tp" + std::to_string(++calls); };
  }
  // Looks the layer up by its nid each time instead of holding a node reference across edits.
  std::string layer_markup() const { return serialize_node(*find_node(scene.root(), layer)); }
  std::uint64_t layer = 0;
  int calls = 0;
};

TEST(TextPencilStroke, StyledRunsBecomeSpansAlongAnInvisiblePath) {
  PencilFixture f;
  const std::string original = f.bytes();
  TextPencilStyle style;
  // An empty fill falls back to #000000 and an empty family to Helvetica, as the markup below
  // shows. A stroke colour with no width set is written with a stroke-width of 0.
  style.fill = "";
  style.stroke = "#00f";
  style.fontFamily = "";
  style.fontSize = 20;
  style.letterSpacing = 10;  // the slice's extra spacing
  // The first run has no styling of its own and becomes bare text. The second has no text and
  // leaves no trace despite its scale and fill. The third gets 20 * 1.333 = 26.66 as its size, and
  // the fourth only a fill because its scale is 1.
  const std::vector<TextPencilRun> runs = {
      {"a<&\"'", 1, ""}, {"", 3, "#fff"}, {"bc", 1.333, "#ff0000"}, {"d", 1, "#00ff00"}};
  // Index 1 inserts after the rect; the path comes first and the text follows it. The last
  // argument asks for the new text to be selected.
  const TextPencilResult r = text_pencil_stroke(f.scene, f.layer, 1, "M0 0L100 0", runs, style, f.ids(), true);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.pathId, "tp1");
  EXPECT_EQ(r.textId, "tp2");
  EXPECT_EQ(r.label, "Dizu Vezovu");
  EXPECT_EQ(f.layer_markup(),
            R"(<g id="L"><rect/><path id="tp1" d="M0 0L100 0" fill="none" stroke="none" style="pointer-events:inherit"/>)"
            R"(<text id="tp2" fill="#000000" stroke="#00f" stroke-width="0" font-size="20" font-family="Helvetica" )"
            R"(letter-spacing="10" xml:space="preserve"><textPath xlink:href="#tp1">a&lt;&amp;"')"
            R"(<tspan font-size="26.66" fill="#ff0000">bc</tspan><tspan fill="#00ff00">d</tspan></textPath></text></g>)");
  EXPECT_EQ(find_node(f.scene.root(), r.pathNid)->nid, r.pathNid);
  EXPECT_EQ(get_attr(*find_node(f.scene.root(), r.textNid), "id"), "tp2");
  // Only the text is selected, not the invisible path that was inserted with it.
  EXPECT_EQ(f.scene.selection_, (std::vector<std::uint64_t>{r.textNid}));

  // One undo step takes both away.
  ASSERT_EQ(f.scene.history().size(), 1u);
  EXPECT_EQ(f.scene.undoLabel(), "Dizu Vezovu");
  const std::string edited = f.bytes();
  f.scene.undo();
  EXPECT_EQ(f.bytes(), original);
  f.scene.redo();
  EXPECT_EQ(f.bytes(), edited);
}

TEST(TextPencilStroke, UnstyledRunsAreOnePlainText) {
  PencilFixture f;
  TextPencilStyle style;
  style.fill = "#123456";
  style.stroke = "none";
  style.fontFamily = "Inter";
  // A size of 0 falls back to 24, and the stroke value none writes no stroke attributes at all.
  style.fontSize = 0;
  // Index 0 puts the new pair before the rect. Both runs are unstyled, so they are joined into one
  // text, "abc>", without any tspan.
  const TextPencilResult r = text_pencil_stroke(f.scene, f.layer, 0, "M0 0", {{"ab", 1, ""}, {"c>", 1, ""}}, style,
                                                f.ids(), false);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(f.layer_markup(),
            R"(<g id="L"><path id="tp1" d="M0 0" fill="none" stroke="none" style="pointer-events:inherit"/>)"
            R"(<text id="tp2" fill="#123456" font-size="24" font-family="Inter" xml:space="preserve">)"
            R"(<textPath xlink:href="#tp1">abc&gt;</textPath></text><rect/></g>)");
  EXPECT_TRUE(f.scene.selection_.empty());
  // The plain form with one text writes the same shape.
  const TextPencilResult p = text_pencil_stroke_plain(f.scene, f.layer, 0, "M1 1", "x", style, f.ids(), true);
  EXPECT_TRUE(p.ok);
  EXPECT_EQ(p.pathId, "tp3");
}

TEST(TextPencilStroke, RefusesWithoutEffect) {
  PencilFixture f;
  const std::string original = f.bytes();
  const std::vector<TextPencilRun> runs = {{"a", 1, ""}};
  const TextPencilStyle style;
  int empty_calls = 0;
  // Gives a usable id on its first call and an empty one on its second, so the stroke is refused
  // only after the path's id has been obtained.
  const TextPencilIdSource second_empty = [&] { return ++empty_calls == 1 ? std::string("x") : std::string(); };
  // One refusal per row: no path data, no parent, no text left in the runs, no id source, an empty
  // second id, and the plain form without text.
  const TextPencilResult results[] = {
      text_pencil_stroke(f.scene, f.layer, 0, "", runs, style, f.ids(), true),
      text_pencil_stroke(f.scene, 0, 0, "M0 0", runs, style, f.ids(), true),
      text_pencil_stroke(f.scene, f.layer, 0, "M0 0", {{"", 2, "#fff"}}, style, f.ids(), true),
      text_pencil_stroke(f.scene, f.layer, 0, "M0 0", runs, style, nullptr, true),
      text_pencil_stroke(f.scene, f.layer, 0, "M0 0", runs, style, second_empty, true),
      text_pencil_stroke_plain(f.scene, f.layer, 0, "M0 0", "", style, f.ids(), true),
  };
  for (const TextPencilResult& r : results) {
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.pathNid, 0u);
    EXPECT_EQ(r.textNid, 0u);
    EXPECT_TRUE(r.pathId.empty() && r.textId.empty() && r.label.empty());
  }
  // The arguments are checked before ids are requested, so the rows refused for them use none up.
  // Only the row with the empty second id reaches its source, which is then called twice.
  EXPECT_EQ(f.calls, 0);
  EXPECT_EQ(empty_calls, 2);
  EXPECT_EQ(f.bytes(), original);
  EXPECT_EQ(f.scene.history().size(), 0u);
}

}  // namespace
}  // namespace svgscene
