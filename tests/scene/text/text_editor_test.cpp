/*
 * Checks how TextEditor turns an SVG text element into flat content with one style map per
 * character, line starts and byte offsets, and how area and paragraph settings are read and
 * written back. A test parses a small SVG into TextEditorFixture, builds an editor on its text_id
 * and reads the editor's fields. The offsets and line starts derive from content_, so tests that
 * assign content_ directly rebuild them before asking for positions. Writes go through one session
 * that becomes a single Text step when it is committed or the editor is destroyed, so an editor
 * must end before its fixture.
 */
#include "scene/text/text_editor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "scene/core/reader.h"
#include "scene/core/writer.h"
#include "scene/text/para_styles.h"

namespace svgscene {
namespace {

// The first element whose local name is `name`, pre-order.
Node* text_editor_first_element(Node& n, std::string_view name) {
  if (n.is_element() && local_name(n.name) == name) return &n;
  for (Node& c : n.children) {
    if (Node* f = text_editor_first_element(c, name)) return f;
  }
  return nullptr;
}

struct TextEditorFixture {
  explicit TextEditorFixture(std::string_view svg) : scene(parse_document(svg)) {
    Node* t = text_editor_first_element(scene.root(), "text");
    text_id = t ? t->nid : 0;
  }
  std::string bytes() const { return serialize_document(scene.document()); }
  Scene scene;
  std::uint64_t text_id = 0;
};

struct ShapeCase {
  const char* name;
  const char* svg;
  bool editable;
  const char* content;
  bool area = false;
  bool text_path = false;
};

// Lines need both x and y on each direct tspan and nothing between them, so the indented form is
// refused. A tspan with an id, a lone x or a fill inside its style attribute is refused too, while
// a weight there is accepted. A refused shape reads as empty content. Text on a path is more
// tolerant and takes a positioned span.
TEST(TextEditorReload, EditableShapeTable) {
  // In area text the empty tspan is skipped and the rest are joined by single blanks, "a b c";
  // data-norv-text, when present, wins over the tspans. The row with a rect is editable because
  // the fixture looks up the first text element.
  const ShapeCase cases[] = {
      {"empty", "<svg><text/></svg>", true, ""},
      {"single text", "<svg><text>a &amp; b</text></svg>", true, "a & b"},
      {"two texts", "<svg><text>a<!--c-->b</text></svg>", false, ""},
      {"plain spans", "<svg><text>x<tspan font-weight=\"bold\">yz</tspan>w</text></svg>", true, "xyzw"},
      {"lines", "<svg><text><tspan x=\"0\" y=\"0\">ab</tspan><tspan x=\"0\" y=\"9\">c<tspan>d</tspan></tspan></text></svg>",
       true, "ab\ncd"},
      {"indented lines",
       "<svg><text>\n  <tspan x=\"0\" y=\"0\">ab</tspan>\n  <tspan x=\"0\" y=\"9\">c</tspan>\n</text></svg>", false,
       ""},
      {"span with id", "<svg><text><tspan id=\"s\">a</tspan></text></svg>", false, ""},
      {"span with x only", "<svg><text><tspan x=\"3\">a</tspan></text></svg>", false, ""},
      {"fill declaration", "<svg><text><tspan style=\"fill:red\">a</tspan></text></svg>", false, ""},
      {"weight declaration", "<svg><text><tspan style=\"font-weight: bold\">a</tspan></text></svg>", true, "a"},
      {"lines and plain span", "<svg><text><tspan x=\"0\" y=\"0\">a</tspan><tspan>b</tspan></text></svg>", false, ""},
      {"positioned child of a line", "<svg><text><tspan x=\"0\" y=\"0\"><tspan x=\"1\">a</tspan></tspan></text></svg>",
       false, ""},
      {"other element", "<svg><text><a>q</a></text></svg>", false, ""},
      {"not a text", "<svg><rect/><text>z</text></svg>", true, "z"},
      {"text path in white space",
       "<svg><text>\n <textPath href=\"#p\">on <tspan fill=\"red\">path</tspan></textPath>\n</text></svg>", true,
       "on path", false, true},
      {"two text paths", "<svg><text><textPath>a</textPath><textPath>b</textPath></text></svg>", false, ""},
      {"text path with positioned span",
       "<svg><text><textPath>a<tspan x=\"1\">b<tspan>c</tspan></tspan>d</textPath></text></svg>", true, "abcd",
       false, true},
      {"area from spans",
       "<svg><text data-norv-area=\"100,50\"><tspan>a</tspan><tspan/><tspan>b</tspan><tspan>c</tspan></text></svg>",
       true, "a b c", true},
      {"area from data-norv-text", "<svg><text data-norv-area=\"100,50\" data-norv-text=\"x &lt;y\"><tspan>q</tspan></text></svg>",
       true, "x <y", true},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    TextEditorFixture f(c.svg);
    TextEditor ed(f.scene, f.text_id);
    EXPECT_EQ(ed.editable_, c.editable);
    EXPECT_EQ(ed.content_, c.content);
    EXPECT_EQ(ed.area_, c.area);
    EXPECT_EQ(ed.textPath_, c.text_path);
    EXPECT_EQ(ed.graphemeOffsets_.size(), ed.content_.size() + 1);  // ASCII: one byte per character
    EXPECT_EQ(ed.caret_.anchor, 0u);
  }
}

TEST(TextEditorReload, MissingOrWrongElementIsNotEditable) {
  TextEditorFixture f("<svg><rect/></svg>");
  Node* rect = text_editor_first_element(f.scene.root(), "rect");
  // One id belongs to another kind of element, the other stands for a missing node. Both leave the
  // editor not editable, with the single offset 0 that empty content has.
  for (std::uint64_t id : {rect->nid, std::uint64_t{999}}) {
    TextEditor ed(f.scene, id);
    EXPECT_FALSE(ed.editable_);
    EXPECT_EQ(ed.content_, "");
    EXPECT_EQ(ed.graphemeOffsets_, std::vector<std::size_t>{0});
  }
}

TEST(TextEditorReload, SimpleTextRemembersItsTextNode) {
  TextEditorFixture f("<svg><text>h\xC3\xA9llo</text></svg>");
  TextEditor ed(f.scene, f.text_id);
  const Node* text = find_node(f.scene.root(), f.text_id);
  EXPECT_EQ(ed.childId_, text->children[0].nid);
  EXPECT_EQ(ed.graphemeCount(), 5u);  // the two-byte letter is one character
  EXPECT_EQ(ed.graphemeOffsets_, (std::vector<std::size_t>{0, 1, 3, 4, 5, 6}));
}

TEST(TextEditorReload, MalformedUtf8IsIndexedBytewise) {
  struct Case {
    std::string content;
    std::vector<std::size_t> offsets;
  };
  // A byte that doesn't belong to a valid sequence counts as one character, so the offsets still
  // end at the size of the content. The literal before b is split because a hex escape would take
  // b as another digit.
  const Case cases[] = {
      {"a\xC3", {0, 1, 2}},                // lone lead byte at the end
      {"\xE2\x82" "b", {0, 1, 2, 3}},      // three-byte sequence cut after two bytes
      {"\x80\xFF", {0, 1, 2}},             // stray continuation, invalid byte
      {"\xF0\x9F\x98\x80!", {0, 4, 5}},    // four-byte sequence
  };
  TextEditorFixture f("<svg><text/></svg>");
  TextEditor ed(f.scene, f.text_id);
  for (const Case& c : cases) {
    ed.content_ = c.content;
    ed.rebuildGraphemeOffsets();
    EXPECT_EQ(ed.graphemeOffsets_, c.offsets);
  }
}

TEST(TextEditorReload, StyledSpansGiveOneStylePerCharacter) {
  TextEditorFixture f(
      "<svg><text font-size=\"20\">a<tspan fill=\"red\" style=\"font-weight:bold\">\xC3\xA9"
      "c</tspan></text></svg>");
  TextEditor ed(f.scene, f.text_id);
  ASSERT_TRUE(ed.editable_);
  EXPECT_EQ(ed.content_, "a\xC3\xA9" "c");
  ASSERT_EQ(ed.charStyles_.size(), 3u);
  // The font size on the text element is the base for the whole text, not an override, so the
  // first character has an empty map.
  EXPECT_TRUE(ed.charStyles_[0].empty());
  EXPECT_EQ(ed.charStyles_[1], (CharStyle{{"fill", "red"}, {"fw", "bold"}}));
  EXPECT_EQ(ed.charStyles_[2], ed.charStyles_[1]);

  // Spans without any style leave the text unstyled.
  TextEditorFixture plain("<svg><text>a<tspan>b</tspan></text></svg>");
  TextEditor ed2(plain.scene, plain.text_id);
  EXPECT_TRUE(ed2.editable_);
  EXPECT_TRUE(ed2.charStyles_.empty());
}

TEST(TextEditorReload, MultiLineStylesIncludeTheLineFeeds) {
  TextEditorFixture f("<svg><text><tspan x=\"0\" y=\"0\">a</tspan><tspan x=\"0\" y=\"9\"><tspan fill=\"blue\">b</tspan></tspan></text></svg>");
  TextEditor ed(f.scene, f.text_id);
  EXPECT_EQ(ed.content_, "a\nb");
  // The line feed has an entry of its own, kept empty, so an index into the content's characters
  // fits charStyles_ too.
  ASSERT_EQ(ed.charStyles_.size(), 3u);
  EXPECT_TRUE(ed.charStyles_[1].empty());
  EXPECT_EQ(ed.charStyles_[2].at("fill"), "blue");
  EXPECT_TRUE(ed.multiline_);
}

TEST(TextEditorPlainSpan, Table) {
  struct Case {
    const char* svg;
    bool plain;
  };
  // Broken declarations, with an empty name or without a colon, are skipped and don't spoil the
  // span. An id, a position, a nested element or a fill in the style attribute does, though fill
  // as an attribute is accepted.
  const Case cases[] = {
      {"<tspan>a</tspan>", true},
      {"<tspan fill=\"red\" se:fill-swatch=\"s\" xml:space=\"preserve\">a</tspan>", true},
      {"<tspan style=\"font-weight:bold\">a</tspan>", true},
      {"<tspan style=\"fill:red\">a</tspan>", false},
      {"<tspan style=\" : x; font-size:3\">a</tspan>", true},
      {"<tspan style=\"font-size:3; junk\">a</tspan>", true},
      {"<tspan id=\"i\">a</tspan>", false},
      {"<tspan y=\"1\">a</tspan>", false},
      {"<tspan><tspan>a</tspan></tspan>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.svg);
    Document d = parse_document(c.svg);
    EXPECT_EQ(is_plain_style_span(d.root.children.at(0)), c.plain);
  }
}

TEST(TextEditorCharStyle, SuperscriptSizeIsUnscaled) {
  Document d = parse_document("<tspan baseline-shift=\"super\" style=\"font-size:11.66px\">a</tspan>");
  const Node& span = d.root.children.at(0);
  // 11.66 is 0.583 of 20, so the unscaled size is 20. With 20 as the inherited size that is no
  // override and fs is left out; with 24 it is reported.
  EXPECT_EQ(node_char_style(span, 20), (CharStyle{{"bs", "super"}}));
  EXPECT_EQ(node_char_style(span, 24), (CharStyle{{"bs", "super"}, {"fs", "20"}}));

  Document d2 = parse_document("<tspan letter-spacing=\"2\" font-size=\"20px\" baseline-shift=\"baseline\">a</tspan>");
  // Tracking is in thousandths of the span's own size: 2 / 20 * 1000 = 100. The inherited 16 would
  // give 125.
  EXPECT_EQ(node_char_style(d2.root.children.at(0), 16), (CharStyle{{"bs", "0"}, {"fs", "20"}, {"ts", "100"}}));
}

TEST(TextEditorValues, StyleNumbersAndTracking) {
  // Two decimals at most, without trailing zeros, and a value that rounds to zero loses its minus
  // sign.
  EXPECT_EQ(format_style_number(16), "16");
  EXPECT_EQ(format_style_number(12.5), "12.5");
  EXPECT_EQ(format_style_number(0.004), "0");
  EXPECT_EQ(format_style_number(-0.001), "0");
  EXPECT_EQ(format_style_number(12.3456), "12.35");
  EXPECT_EQ(format_style_number(-2.5), "-2.5");

  // 0.05em is 50 thousandths; 3pt is 4px, and 4 / 16 * 1000 = 250; 1 / 3 * 1000 is rounded to
  // 333.33. A font size of 0 gives empty text rather than a division by zero, and so does an
  // unknown word.
  EXPECT_EQ(tracking_from_letter_spacing("normal", 16), "0");
  EXPECT_EQ(tracking_from_letter_spacing("0.05em", 16), "50");
  EXPECT_EQ(tracking_from_letter_spacing("3pt", 16), "250");
  EXPECT_EQ(tracking_from_letter_spacing("1", 3), "333.33");
  EXPECT_EQ(tracking_from_letter_spacing("1px", 0), "");
  EXPECT_EQ(tracking_from_letter_spacing("wide", 16), "");

  EXPECT_EQ(normalize_baseline_shift(" sub "), "sub");
  EXPECT_EQ(normalize_baseline_shift("normal"), "0");
  EXPECT_EQ(normalize_baseline_shift("3.456"), "3.46");
  EXPECT_EQ(normalize_baseline_shift("up"), "");
  EXPECT_EQ(font_size_text("12.5px"), "12.5");

  Document d = parse_document("<tspan style=\"fill: ; font-size : 9px\" font-size=\"7\" fill=\"red\"/>");
  EXPECT_EQ(style_decl_or_attr(d.root.children[0], "font-size"), "9px");
  EXPECT_EQ(style_decl_or_attr(d.root.children[0], "fill"), "red");
  EXPECT_EQ(style_decl_or_attr(d.root.children[0], "stroke"), "");
}

TEST(TextEditorSession, DestructionCommitsExactlyOneTextStep) {
  TextEditorFixture f("<svg><text data-norv-area=\"100,50\">a</text></svg>");
  {
    TextEditor ed(f.scene, f.text_id);
  }
  EXPECT_FALSE(f.scene.canUndo());
  {
    TextEditor ed(f.scene, f.text_id);
    // Both writes use the same open session, since a second ensureSession call doesn't start
    // another; the destructor then commits them as one step.
    ed.ensureSession().setAttr(f.text_id, "data-norv-text", std::string_view("b"));
    ed.ensureSession().setAttr(f.text_id, "data-norv-text", std::string_view("bc"));
    ed.reloadFromModel();  // a reload keeps the open session
    EXPECT_TRUE(ed.session_.has_value());
    EXPECT_EQ(ed.content_, "bc");
  }
  EXPECT_EQ(f.scene.history().size(), 1u);
  EXPECT_EQ(f.scene.undoLabel(), "Text");
}

TEST(TextEditorSession, ResyncRestoresClampedCaretOnlyWithoutSession) {
  TextEditorFixture f("<svg><text>abcdef</text></svg>");
  TextEditor ed(f.scene, f.text_id);
  ed.caret_ = {2, 6};
  {
    // The change goes through another transaction, not the editor, so content_ is stale until
    // resyncFromModel runs. The new text has three characters: the anchor 2 still fits and the
    // focus 6 is cut to 3.
    Transaction tx(f.scene, "Edit");
    tx.setAttr(f.text_id, "data-norv-area", std::string_view("10,10"));
    tx.setAttr(f.text_id, "data-norv-text", std::string_view("xyz"));
    tx.commit();
  }
  EXPECT_TRUE(ed.resyncFromModel());
  EXPECT_EQ(ed.content_, "xyz");
  EXPECT_EQ(ed.caret_.anchor, 2u);
  EXPECT_EQ(ed.caret_.focus, 3u);
  EXPECT_FALSE(ed.resyncFromModel());  // unchanged content

  ed.ensureSession();
  ed.caret_ = {1, 1};
  EXPECT_FALSE(ed.resyncFromModel());
  EXPECT_EQ(ed.caret_.anchor, 1u);
}

// ---------------------------------------------------------------------------
// Lines and grapheme positions

TEST(TextEditorLines, AcceptsOnlyValidBoundaries) {
  TextEditorFixture f("<svg><text>abc</text></svg>");
  TextEditor ed(f.scene, f.text_id);
  ed.setGraphemeOffsets({0, 1, 3});
  EXPECT_EQ(ed.graphemeOffsets_, (std::vector<std::size_t>{0, 1, 3}));
  ed.setGraphemeOffsets({0, 3});
  EXPECT_EQ(ed.graphemeCount(), 1u);
  // A list must start at 0, rise strictly and end at the content size, 3 here. In turn these rows
  // are empty, end too early, repeat a value, start late and fall back; each is ignored and the
  // last valid list stays.
  for (const auto& bad : std::vector<std::vector<std::size_t>>{{}, {0, 2}, {0, 2, 2, 3}, {1, 3}, {0, 4, 3}}) {
    ed.setGraphemeOffsets(bad);
    EXPECT_EQ(ed.graphemeOffsets_, (std::vector<std::size_t>{0, 3}));
  }
  ed.content_ = "abcdefgh";
  ed.rebuildGraphemeOffsets();
  ed.caret_ = {7, 7};
  ed.content_ = "ab";
  // The caret at 7 outlives the shorter content until this call, which clamps both ends to the new
  // count of one grapheme.
  ed.setGraphemeOffsets({0, 2});
  EXPECT_EQ(ed.caret_.anchor, 1u);
  EXPECT_EQ(ed.caret_.focus, 1u);
}

TEST(TextEditorLines, LineStructureAndPositions) {
  TextEditorFixture f("<svg><text/></svg>");
  TextEditor ed(f.scene, f.text_id);
  // A closing line feed opens an empty last line: it starts at 2 and has length 0, since lineRange
  // gives start and length.
  ed.content_ = "a\n";
  ed.rebuildGraphemeOffsets();
  EXPECT_EQ(ed.lineStarts_, (std::vector<std::size_t>{0, 2}));
  EXPECT_TRUE(ed.multiline_);
  EXPECT_EQ(ed.lineOfGrapheme(2), 1u);  // caret at the very end
  EXPECT_EQ(ed.lineRange(1), (std::pair<std::size_t, std::size_t>{2, 0}));

  ed.content_ = "ab\ncde\r\nf";
  ed.rebuildGraphemeOffsets();
  // CR LF is now grapheme 6 (bytes 6 and 7) and f is grapheme 7. A line starts only after a
  // grapheme that is a lone line feed, so this list leaves just two lines.
  ed.setGraphemeOffsets({0, 1, 2, 3, 4, 5, 6, 8, 9});  // CR LF measured as one grapheme
  EXPECT_EQ(ed.lineStarts_, (std::vector<std::size_t>{0, 3}));
  EXPECT_EQ(ed.lineOfGrapheme(2), 0u);  // the line feed belongs to the line it ends
  EXPECT_EQ(ed.lineOfGrapheme(3), 1u);
  EXPECT_EQ(ed.lineOfGrapheme(100), 1u);
  EXPECT_EQ(ed.columnOfGrapheme(4), 1u);
  // The line is clamped to the last one, which starts at 3, but the position isn't: 20 - 3 = 17.
  EXPECT_EQ(ed.columnOfGrapheme(20), 17u);  // not clamped for the subtraction
  EXPECT_EQ(ed.lineRange(0), (std::pair<std::size_t, std::size_t>{0, 2}));
  EXPECT_EQ(ed.lineRange(9), (std::pair<std::size_t, std::size_t>{3, 5}));
  EXPECT_EQ(ed.byteOffset(7), 8u);  // the "f" after the CR LF grapheme
  EXPECT_EQ(ed.byteOffset(50), 9u);
  EXPECT_EQ(ed.graphemeAtByte(7), 6u);  // inside the CR LF grapheme
  EXPECT_EQ(ed.graphemeAtByte(99), 8u);
  EXPECT_EQ(ed.newlinesBefore(3), 1u);
  EXPECT_EQ(ed.newlinesBefore(2), 0u);
  // Counts line feed bytes, including the one within CR LF, so it is 2 where lineStarts_ has just
  // one break.
  EXPECT_EQ(ed.newlinesBefore(100), 2u);
}

// ---------------------------------------------------------------------------
// Area frames and paragraph styles

TEST(TextEditorArea, FrameAttributes) {
  struct Case {
    const char* attrs;
    double leading;
    bool leading_auto;
    double hscale;
    bool kerning;
    const char* valign;
  };
  // Automatic leading is 1.2 times the font size: 24 at 20, 19.2 at the default 16. Zero and auto
  // both select it. hscale is a percentage, and a zero, negative or unreadable one becomes 1.
  // data-norv-kerning wins over font-kerning, and middle isn't a known valign, so it reads as top.
  const Case cases[] = {
      {"font-size=\"20\"", 24, true, 1, true, "top"},
      {"font-size=\"20\" data-norv-leading=\"30\"", 30, false, 1, true, "top"},
      {"font-size=\"20\" data-norv-leading=\"auto\"", 24, true, 1, true, "top"},
      {"font-size=\"20\" data-norv-leading=\"0\"", 24, true, 1, true, "top"},
      {"data-norv-hscale=\"50\"", 19.2, true, 0.5, true, "top"},
      {"data-norv-hscale=\"-5\"", 19.2, true, 1, true, "top"},
      {"data-norv-hscale=\"0\"", 19.2, true, 1, true, "top"},
      {"data-norv-hscale=\"wide\"", 19.2, true, 1, true, "top"},
      {"data-norv-valign=\"middle\"", 19.2, true, 1, true, "top"},
      {"data-norv-valign=\"bottom\"", 19.2, true, 1, true, "bottom"},
      {"font-kerning=\"none\" data-norv-kerning=\"on\"", 19.2, true, 1, true, "top"},
      {"font-kerning=\"none\"", 19.2, true, 1, false, "top"},
      {"data-norv-kerning=\"off\"", 19.2, true, 1, false, "top"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attrs);
    TextEditorFixture f(std::string("<svg><text data-norv-area=\"100,50\" ") + c.attrs + "/></svg>");
    TextEditor ed(f.scene, f.text_id);
    const AreaAttrs a = ed.areaAttrs(f.text_id);
    EXPECT_DOUBLE_EQ(a.leading, c.leading);
    EXPECT_EQ(a.leading_auto, c.leading_auto);
    EXPECT_DOUBLE_EQ(a.hscale, c.hscale);
    EXPECT_EQ(a.kerning, c.kerning);
    EXPECT_EQ(a.valign, c.valign);
  }
  TextEditorFixture gone("<svg><text/></svg>");
  TextEditor ed(gone.scene, gone.text_id);
  const AreaAttrs d = ed.areaAttrs(12345);
  EXPECT_FALSE(d.leading_auto);
  EXPECT_EQ(d.font_family, "sans-serif");
  EXPECT_EQ(d.align, "l");
}

TEST(TextEditorArea, InsetsFitTheFrame) {
  const AreaInset all = area_inset("5", 100, 100);
  EXPECT_EQ(all.left, 5);
  EXPECT_EQ(all.bottom, 5);
  const AreaInset four = area_inset("1,2,-3,x", 100, 100);
  EXPECT_EQ(four.top, 1);
  EXPECT_EQ(four.right, 2);
  EXPECT_EQ(four.bottom, 0);
  EXPECT_EQ(four.left, 0);
  // One unit of the 21 stays free for text, so 30 + 10 must shrink into 20: both are halved, to 15
  // and 5.
  const AreaInset squeezed = area_inset("0,30,0,10", 21, 100);  // 40 into 20
  EXPECT_DOUBLE_EQ(squeezed.right, 15);
  EXPECT_DOUBLE_EQ(squeezed.left, 5);
  EXPECT_EQ(area_inset("", 10, 10).top, 0);

  TextEditorFixture f("<svg><text x=\"3\" y=\"4\" data-norv-area=\"0,40\" data-norv-inset=\"2\"/></svg>");
  TextEditor ed(f.scene, f.text_id);
  const AreaRect r = area_frame_rect(ed, f.text_id);
  EXPECT_EQ(r.x, 3);
  // The width 0 is raised to 1, and that one unit is reserved for text, which leaves 0 for the
  // side insets; the height of 40 keeps the top inset of 2.
  EXPECT_EQ(r.width, 1);
  EXPECT_EQ(r.height, 40);
  const AreaAttrs a = ed.areaAttrs(f.text_id);
  EXPECT_EQ(a.inset_left, 0);  // no room across a one-unit frame
  EXPECT_EQ(a.inset_top, 2);
}

std::string para_attr(std::vector<ParaStyle> list) { return write_para_styles(list); }

TEST(TextEditorArea, ParagraphReportMarksMixedValues) {
  ParaStyle third;
  third.indent_left = 12;
  const std::string para = para_attr({ParaStyle{}, ParaStyle{}, third});
  TextEditorFixture f("<svg><text data-norv-area=\"100,50\" data-norv-text=\"a\nb\nc\" data-norv-para=\"" + para +
            "\"/></svg>");
  TextEditor ed(f.scene, f.text_id);
  ASSERT_EQ(ed.content_, "a\nb\nc");
  // The range may be given backwards. il differs in the third paragraph and so reports " mixed",
  // with its leading blank. A range takes in each paragraph it touches: 0 to 2 below includes the
  // second, which starts at 2.
  auto all = ed.paraStyleReport(5, 0);
  EXPECT_EQ(all.at("il"), " mixed");
  EXPECT_EQ(all.at("ir"), "0");
  EXPECT_EQ(all.at("lead"), "auto");
  EXPECT_EQ(all.at("align"), "l");
  EXPECT_EQ(all.at("hy"), "0");
  EXPECT_EQ(all.size(), 8u);
  EXPECT_EQ(ed.paraStyleReport(0, 2).at("il"), "0");
  EXPECT_EQ(ed.paraStyleReport(4, 4).at("il"), "12");

  TextEditorFixture point("<svg><text>a</text></svg>");
  TextEditor ped(point.scene, point.text_id);
  EXPECT_TRUE(ped.paraStyleReport(0, 1).empty());
}

TEST(TextEditorArea, ApplyWritesOneUndoableStep) {
  TextEditorFixture f("<svg><text data-norv-area=\"100,50\" data-norv-text=\"a\nb\nc\"/></svg>");
  const std::string original = f.bytes();
  TextEditor ed(f.scene, f.text_id);
  // Without a measurer the paragraph palette cannot apply.
  EXPECT_FALSE(ed.applyParaStyle(4, 4, {{"lead", "auto"}}));
  ed.areaMeasure_ = [](const std::string& s, const AreaFont&) { return double(s.size()); };
  EXPECT_FALSE(ed.applyParaStyle(4, 4, {}));

  EXPECT_TRUE(ed.applyParaStyle(4, 4, {{"lead", "auto"}}));
  ed.commitSession();
  const Node* el = find_node(f.scene.root(), f.text_id);
  const auto list = parse_para_styles(get_attr(*el, "data-norv-para"));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_TRUE(list[0].empty());
  EXPECT_EQ(list[2].auto_leading, std::optional<bool>(true));
  EXPECT_EQ(f.scene.undoLabel(), "Text");
  EXPECT_EQ(ed.paraStyleReport(4, 4).at("lead"), "auto");

  // The same values again: nothing written, still true.
  const auto steps = f.scene.history().size();
  EXPECT_TRUE(ed.applyParaStyle(4, 4, {{"lead", "auto"}}));
  // True tells that the style applies, not that something was written; no session is opened, so no
  // empty step follows.
  EXPECT_FALSE(ed.session_.has_value());
  EXPECT_EQ(f.scene.history().size(), steps);

  // Values travel as text. 0 to 2 reaches the first two paragraphs and leaves the third with the
  // auto leading set before.
  EXPECT_TRUE(ed.applyParaStyle(0, 2, {{"il", "7.5"}, {"align", "c"}, {"lead", "18"}, {"hy", "1"}}));
  ed.commitSession();
  const auto rep = ed.paraStyleReport(0, 0);
  EXPECT_EQ(rep.at("il"), "7.5");
  EXPECT_EQ(rep.at("align"), "c");
  EXPECT_EQ(rep.at("lead"), "18");
  EXPECT_EQ(rep.at("hy"), "1");

  // Clearing every override removes the attribute again.
  EXPECT_TRUE(ed.applyParaStyle(0, 5, {{"il", ""}, {"align", ""}, {"lead", ""}, {"hy", ""}}));
  // An empty value removes an override. The session must be committed here so that the undo loop
  // below finds the change in the history.
  ed.commitSession();
  EXPECT_EQ(find_attr(*find_node(f.scene.root(), f.text_id), "data-norv-para"), nullptr);

  while (f.scene.canUndo()) f.scene.undo();
  EXPECT_EQ(f.bytes(), original);
}

}  // namespace
}  // namespace svgscene
