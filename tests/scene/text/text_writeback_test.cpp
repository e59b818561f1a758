/*
 * Opens TextEditor sessions on small SVG documents, edits them, and compares the markup the editor
 * writes back into the scene with exact strings. Most tests build an EditFixture from SVG source
 * and point an editor at its text_id. They then edit through type_text, delete_text or
 * applyCharStyle, or set editor state directly and call rewrite. Point text, text on a path and
 * area text each have their own expected shape. A second editor opened on the same node shows that
 * the markup reads back. The undo checks run once the first editor has committed its session,
 * which it also does when destroyed.
 */
#include "scene/text/text_writeback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "editing_fixture.h"
#include "scene/path/stroke_builders.h"
#include "scene/core/text_codecs.h"

namespace svgscene {
namespace {

using testing::decoded_runs;
using testing::delete_text;
using testing::EditFixture;
using testing::find_element;
using testing::type_text;

// Opens the session and writes the editor's state back unchanged.
void rewrite(TextEditor& ed) {
  ed.ensureSession();
  ed.writeBack();
}

// Fill and the swatch link become attributes, while the other keys become declarations inside one
// style attribute. The writer fixes the order of the declarations; the order in which a case lists
// its keys has no effect.
TEST(StyledTspan, AttributesAndDeclarations) {
  struct Case {
    const char* name;
    CharStyle style;
    // Picks one of two declaration orders. With true, text-decoration comes before the font
    // declarations; with false it follows font-weight.
    bool point_order;
    // The font size that a superscript or subscript is scaled from when its style has no fs of its
    // own.
    double base;
    const char* markup;
  };
  // Tracking is in thousandths of an em, so 100 gives 0.1em and -25 gives -0.025em. A super or sub
  // shift also writes a reduced font size, 0.583 of the full one: 20 becomes 11.66, and with no fs
  // the base of 16 becomes 9.33. A numeric shift such as 3 is written in px and leaves the size at
  // 12.5.
  const Case cases[] = {
      {"fill only", {{"fill", "#f00"}}, true, 16, R"(<tspan fill="#f00">t</tspan>)"},
      {"swatch link", {{"fsw", "S1"}, {"fill", "red"}}, true, 16, R"(<tspan fill="red" se:fill-swatch="S1">t</tspan>)"},
      {"point order",
       {{"td", "underline"}, {"fw", "bold"}, {"ff", "Serif"}, {"fs", "12.5"}, {"fv", "small-caps"}, {"tt", "uppercase"},
        {"fi", "italic"}, {"ts", "100"}, {"vf", "'wght' 600"}, {"bs", "3"}},
       true, 16,
       R"(<tspan style="text-decoration:underline;baseline-shift:3px;font-size:12.5px;font-variant:small-caps;)"
       R"(text-transform:uppercase;font-family:Serif;font-weight:bold;font-style:italic;letter-spacing:0.1em;)"
       R"(font-variation-settings:'wght' 600;">t</tspan>)"},
      {"area order", {{"td", "underline"}, {"fw", "bold"}}, false, 16,
       R"(<tspan style="font-weight:bold;text-decoration:underline;">t</tspan>)"},
      {"superscript scales its size", {{"bs", "super"}, {"fs", "20"}}, true, 16,
       R"(<tspan style="baseline-shift:super;font-size:11.66px;">t</tspan>)"},
      {"subscript without size scales the base", {{"bs", "sub"}}, true, 16,
       R"(<tspan style="baseline-shift:sub;font-size:9.33px;">t</tspan>)"},
      {"zero shift and empty values write nothing", {{"bs", "0"}, {"ff", ""}, {"ts", ""}, {"fw", "bold"}}, true, 16,
       R"(<tspan style="font-weight:bold;">t</tspan>)"},
      {"negative tracking", {{"ts", "-25"}}, true, 16, R"(<tspan style="letter-spacing:-0.025em;">t</tspan>)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(serialize_node(styled_tspan(c.style, "t", c.point_order, c.base)), c.markup);
  }
  // Empty text still gives an element with separate start and end tags, not a self-closing one.
  EXPECT_EQ(serialize_node(styled_tspan({{"fw", "bold"}}, "", true, 16)), R"(<tspan style="font-weight:bold;"></tspan>)");
}

TEST(StyledTspan, LineRunFlush) {
  Node line = new_element("tspan", {});
  LineRun run;
  flush_line_run(run, line, 16);  // nothing pending
  EXPECT_TRUE(line.children.empty());
  // A style whose values are all empty counts as no style, so this text lands directly in the line
  // with no tspan around it. The run holds raw text and the flush escapes it: a<b comes out as
  // a&lt;b.
  run = {true, "a<b", {{"fw", ""}}};
  flush_line_run(run, line, 16);
  run = {true, "c&", {{"fw", "bold"}}};
  flush_line_run(run, line, 16);
  // A flush also resets the run, so the next one starts without leftover text and a repeated flush
  // adds nothing.
  EXPECT_FALSE(run.active);
  EXPECT_TRUE(run.text.empty());
  EXPECT_EQ(serialize_node(line), R"(<tspan>a&lt;b<tspan style="font-weight:bold;">c&amp;</tspan></tspan>)");
}

TEST(TextWriteBack, SingleLinePlainText) {
  // The stale data-norv-text must disappear on the first write, because text on a single line does
  // not carry that attribute.
  EditFixture f(R"(<svg><text x="1" y="2" data-norv-text="stale">a</text></svg>)");
  TextEditor ed(f.scene, f.text_id);
  type_text(ed, 1, "<&>");
  EXPECT_EQ(f.text_markup(), R"(<text x="1" y="2">a&lt;&amp;&gt;</text>)");
  ASSERT_EQ(f.text().children.size(), 1u);
  // When the content is held by exactly one text node, childId_ is that node's nid. The tests
  // below expect 0 as soon as styled runs or several lines split the text over more nodes.
  EXPECT_EQ(ed.childId_, f.text().children[0].nid);
  EXPECT_EQ(ed.childIndex_, 0u);
}

TEST(TextWriteBack, SingleLineStyledRuns) {
  EditFixture f(R"(<svg><text font-size="20">ab<tspan font-weight="bold">cd</tspan>e</text></svg>)");
  TextEditor ed(f.scene, f.text_id);
  // Inserted text takes the style of the character before it. The tspan is rebuilt from the style
  // map rather than patched, which is why the font-weight attribute of the source comes back as a
  // style declaration.
  type_text(ed, 3, "X");  // after "c": bold
  EXPECT_EQ(f.text_markup(), R"(<text font-size="20">ab<tspan style="font-weight:bold;">cXd</tspan>e</text>)");
  EXPECT_EQ(ed.childId_, 0u);
  type_text(ed, 0, "<");  // at the start: the first character's (empty) style
  EXPECT_EQ(f.text_markup(), R"(<text font-size="20">&lt;ab<tspan style="font-weight:bold;">cXd</tspan>e</text>)");
  // Deleting the bold letters clears the styles: one text node again.
  delete_text(ed, 3, 3);
  // Once no character has a style left, the vector is emptied instead of being kept as a row of
  // empty maps. Here the content is <abcXde and graphemes 3 to 5, the bold cXd, are removed.
  EXPECT_TRUE(ed.charStyles_.empty());
  EXPECT_EQ(f.text_markup(), R"(<text font-size="20">&lt;abe</text>)");
  EXPECT_NE(ed.childId_, 0u);
}

TEST(TextWriteBack, MultiLineGivesOneTspanPerLine) {
  EditFixture f(R"(<svg><text x="12.3456" y="40" font-size="20">a&lt;b</text></svg>)");
  TextEditor ed(f.scene, f.text_id);
  // The content becomes a<b, cd and an empty last line, since a trailing line feed opens a line of
  // its own. With a font size of 20 the lines are 24 apart, giving y values of 40, 64 and 88. The
  // x of each line is rounded to two decimals, while the text element keeps its own 12.3456.
  type_text(ed, 3, "\ncd\n");
  ASSERT_TRUE(ed.multiline_);
  EXPECT_EQ(f.text_markup(),
            "<text x=\"12.3456\" y=\"40\" font-size=\"20\" data-norv-text=\"a&amp;lt;b\ncd\n\">"
            R"(<tspan x="12.35" y="40" xml:space="preserve">a&lt;b</tspan>)"
            R"(<tspan x="12.35" y="64" xml:space="preserve">cd</tspan>)"
            R"(<tspan x="12.35" y="88" xml:space="preserve"></tspan></text>)");
  // The attribute value is itself XML-escaped text, so serializing it escapes the ampersand a
  // second time and the markup above shows &amp;lt;.
  EXPECT_EQ(get_attr(f.text(), "data-norv-text"), "a&lt;b\ncd\n");
  EXPECT_EQ(ed.childId_, 0u);

  // Back to one line: the lines and data-norv-text go.
  delete_text(ed, 3, 4);
  // Four graphemes from position 3 take away both line feeds and cd. The child is then plain text
  // again, with the less-than sign escaped once.
  EXPECT_FALSE(ed.multiline_);
  EXPECT_EQ(f.text_markup(), R"(<text x="12.3456" y="40" font-size="20">a&lt;b</text>)");
}

TEST(TextWriteBack, MultiLineStyledRunsPerLine) {
  EditFixture f(
      R"(<svg><text x="0" y="10"><tspan x="0" y="10">a<tspan fill="red">b</tspan></tspan>)"
      R"(<tspan x="0" y="30"><tspan fill="red">c</tspan>d</tspan></text></svg>)");
  TextEditor ed(f.scene, f.text_id);
  // Each line tspan reads as one line, and the editor joins the lines with a line feed that is not
  // in the document.
  ASSERT_EQ(ed.content_, "ab\ncd");
  rewrite(ed);
  // Line positions are recomputed, not kept. The second line was at 30, but with no font size the
  // leading is 1.2 times 16, so it moves to 10 + 19.2 = 29.2.
  EXPECT_EQ(f.text_markup(),
            "<text x=\"0\" y=\"10\" data-norv-text=\"ab\ncd\">"
            R"(<tspan x="0" y="10" xml:space="preserve">a<tspan fill="red">b</tspan></tspan>)"
            R"(<tspan x="0" y="29.2" xml:space="preserve"><tspan fill="red">c</tspan>d</tspan></text>)");
}

TEST(TextWriteBack, MultiLineStylesFollowMeasuredGraphemes) {
  // "é" as e + combining acute is one measured grapheme; its style covers
  // both code points of the line.
  EditFixture f(R"(<svg><text>x</text></svg>)");
  TextEditor ed(f.scene, f.text_id);
  ed.content_ = "e\xCC\x81\nz";
  ed.rebuildGraphemeOffsets();
  // The four boundaries cut the five bytes into three graphemes: bytes 0 to 2 are the accented
  // letter, byte 3 the line feed and byte 4 the z. charStyles_ has one entry per grapheme, with
  // the line feed included, so the two lists must agree in length.
  ed.setGraphemeOffsets({0, 3, 4, 5});
  ed.charStyles_ = {{{"fw", "bold"}}, {}, {}};
  rewrite(ed);
  const Node& line = f.text().children.at(0);
  // The first line holds only the bold grapheme, and its combining mark stays inside the same
  // tspan. A text element without x and y places its first line at 0, 0.
  EXPECT_EQ(serialize_node(line), "<tspan x=\"0\" y=\"0\" xml:space=\"preserve\"><tspan style=\"font-weight:bold;\">e\xCC\x81</tspan></tspan>");
}

TEST(TextWriteBack, LeadingTable) {
  struct Case {
    const char* attrs;
    double leading;
  };
  // A positive number in data-norv-leading wins. Otherwise, for auto, zero or unreadable text, the
  // leading is 1.2 times the font size. A missing or zero font size counts as 16, hence 19.2. The
  // result is rounded to two decimals: 13.37 times 1.2 is 16.044 and gives 16.04.
  const Case cases[] = {
      {R"(font-size="20")", 24},
      {R"(font-size="20" data-norv-leading="auto")", 24},
      {R"(font-size="20" data-norv-leading="30")", 30},
      {R"(font-size="20" data-norv-leading="0")", 24},
      {R"(font-size="20" data-norv-leading="x")", 24},
      {"", 19.2},
      {R"(font-size="0")", 19.2},
      {R"(font-size="13.37px")", 16.04},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attrs);
    EditFixture f(std::string("<svg><text ") + c.attrs + "/></svg>");
    TextEditor ed(f.scene, f.text_id);
    EXPECT_DOUBLE_EQ(ed.leading(), c.leading);
  }
  EditFixture gone("<svg/>");
  // An editor may be opened on a nid that is not in the scene; leading() then falls back to the
  // default size instead of failing.
  TextEditor ed(gone.scene, 12345);
  EXPECT_DOUBLE_EQ(ed.leading(), 19.2);
}

TEST(TextWriteBack, TextOnAPath) {
  EditFixture f(
      R"(<svg><path id="p" d="M0 0H100"/><text font-size="30"><textPath href="#p" startOffset="5">on )"
      R"(<tspan fill="red">path</tspan></textPath></text></svg>)");
  TextEditor ed(f.scene, f.text_id);
  ASSERT_TRUE(ed.textPath_);
  // Position 7 is the end of "on path", so the exclamation mark takes the red of the h before it.
  // The write replaces the children of the textPath and leaves the element with its href and
  // startOffset in place.
  type_text(ed, 7, "!");
  EXPECT_EQ(f.text_markup(),
            R"(<text font-size="30"><textPath href="#p" startOffset="5">on <tspan fill="red">path!</tspan></textPath></text>)");
  EXPECT_EQ(ed.childId_, 0u);
  delete_text(ed, 3, 5);  // the styled letters go, and with them the styles
  EXPECT_EQ(f.text_markup(), R"(<text font-size="30"><textPath href="#p" startOffset="5">on </textPath></text>)");
  const Node* tp = find_element(f.scene.root(), "textPath");
  // The recorded child is the text node inside the textPath, not a direct child of the text
  // element.
  EXPECT_EQ(ed.childId_, tp->children.at(0).nid);
}

TEST(TextWriteBack, ReloadReadsBackWhatWasWritten) {
  struct Case {
    const char* name;
    const char* svg;
    std::vector<CharStyle> styles;
  };
  // Writing this style gives a font size of 30 times 0.583, or 17.49. The reader has to undo that
  // scaling to return 30.
  const CharStyle sup{{"bs", "super"}, {"fs", "30"}};
  const CharStyle mixed{{"ts", "50"}, {"bs", "-2.5"}, {"td", "underline"}, {"fsw", "S"}, {"fill", "#00f"}};
  // The second case has no fs, yet 11.66 is written for a base of 20. Reading must see that this
  // is just the scaled base and report no size. In the multi-line case the content is a, line
  // feed, b, c, so there are four styles; the one for the line feed is empty because a break
  // between tspans cannot carry any.
  const Case cases[] = {
      {"single line", R"(<svg><text font-size="20">abc</text></svg>)", {sup, mixed, {}}},
      {"superscript at the base size", R"(<svg><text font-size="20">abc</text></svg>)", {{{"bs", "sub"}}, {}, {}}},
      {"multi-line", "<svg><text font-size=\"20\"><tspan x=\"0\" y=\"0\">a</tspan><tspan x=\"0\" y=\"9\">bc</tspan></text></svg>",
       {mixed, {}, sup, sup}},
      {"text on a path", R"(<svg><text><textPath href="#p">abc</textPath></text></svg>)", {{}, mixed, mixed}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditFixture f(c.svg);
    TextEditor ed(f.scene, f.text_id);
    // Styles are set directly, one per grapheme, so this tests the writer and the reader without
    // the rules applyCharStyle adds.
    ed.charStyles_ = c.styles;
    rewrite(ed);
    ed.commitSession();
    TextEditor again(f.scene, f.text_id);
    EXPECT_EQ(again.content_, ed.content_);
    EXPECT_EQ(again.charStyles_, c.styles);
  }
}

TEST(TextWriteBack, SwatchLinkDeclaresTheEditorPrefix) {
  EditFixture f(R"(<svg><text>ab</text></svg>)");
  const std::string before = f.bytes();
  TextEditor ed(f.scene, f.text_id);
  // The range is half-open, so 0 to 1 styles only the a. Unlike this, delete_text takes a start
  // and a count.
  ASSERT_TRUE(ed.applyCharStyle(0, 1, {{"fill", "#f00"}, {"fsw", "S1"}}));
  ed.commitSession();
  EXPECT_EQ(f.bytes(),
            R"(<svg xmlns:se="http://svg-edit.googlecode.com"><text><tspan fill="#f00" se:fill-swatch="S1">a</tspan>b</text></svg>)");
  // A single undo removes both the tspan and the namespace declaration on the root, so the two
  // must belong to the same step. Splitting them would leave the declaration behind.
  f.scene.undo();
  EXPECT_EQ(f.bytes(), before);
}

TEST(TextWriteBack, MissingElementWritesNothing) {
  EditFixture f(R"(<svg><text>ab</text></svg>)");
  TextEditor ed(f.scene, f.text_id);
  {
    // The removal is a transaction of its own, finished before the editor opens its session, so
    // the editor is left holding the nid of a node that has gone.
    Transaction tx(f.scene, "remove");
    tx.removeNode(f.text_id);
    tx.commit();
  }
  // Taken after the removal, so the comparison shows that the late write neither restores the text
  // nor changes anything else.
  const std::string before = f.bytes();
  rewrite(ed);
  ed.commitSession();
  EXPECT_EQ(f.bytes(), before);
}

// Every kind of write-back, undone, gives back the original bytes, and
// redone gives the edited ones; the session is one step labelled "Text".
TEST(TextWriteBack, UndoRestoresTheOriginalBytes) {
  struct Case {
    const char* name;
    const char* svg;
    std::function<void(TextEditor&)> edit;
  };
  // The sources use mixed quotes, spaces around the equals sign, a comment and line breaks on
  // purpose. A fresh serialization would normalize some of these, so undo has to bring back the
  // source bytes and not just an equal tree. An empty value in a style map, as in the last case,
  // removes that property.
  const Case cases[] = {
      {"plain typing", "<svg>\n  <text x='1' y=\"2\" >a&amp;b</text>\n</svg>", [](TextEditor& ed) { type_text(ed, 1, "<x>"); }},
      {"styled typing",
       "<svg><!-- note --><text font-size=\"20\">ab<tspan font-weight = 'bold' >cd</tspan>e</text></svg>",
       [](TextEditor& ed) {
         type_text(ed, 3, "Q");
         delete_text(ed, 0, 1);
       }},
      {"to multi-line and back",
       "<svg><text x=\"3\" y=\"4\" data-norv-charstyles=\"old\">ab</text></svg>",
       [](TextEditor& ed) {
         type_text(ed, 1, "\n\xF0\x9F\x98\x80\n");
         // The content is now a, line feed, emoji, line feed, b, so the range covers the a and the
         // first line feed.
         ed.applyCharStyle(0, 2, {{"fw", "bold"}});
       }},
      {"multi-line lines",
       "<svg><text data-norv-text=\"a\nb\"><tspan x=\"0\" y=\"0\">a</tspan><tspan x=\"0\" y=\"9\">b</tspan></text></svg>",
       [](TextEditor& ed) { delete_text(ed, 1, 1); }},
      {"text on a path",
       "<svg><text><textPath href=\"#p\">on <tspan fill=\"red\">path</tspan></textPath></text></svg>",
       [](TextEditor& ed) {
         // The swatch link also makes the root declare the se prefix, so undo has to revert a
         // change outside the text element.
         ed.applyCharStyle(0, 2, {{"fsw", "S"}, {"fill", "#123"}});
         type_text(ed, 7, "&");
       }},
      {"style cleared", "<svg><text>a<tspan fill=\"red\">b</tspan></text></svg>",
       [](TextEditor& ed) { ed.applyCharStyle(0, 2, {{"fill", ""}}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditFixture f(c.svg);
    const std::string original = f.bytes();
    // An unedited document must serialize to its source exactly; without that, the later undo
    // comparison would prove nothing.
    ASSERT_EQ(original, c.svg);
    std::string edited;
    {
      TextEditor ed(f.scene, f.text_id);
      ASSERT_TRUE(ed.editable_);
      c.edit(ed);
      edited = f.bytes();
      // Guards against an edit that does nothing, which would pass the undo check trivially.
      EXPECT_NE(edited, original);
    }  // the editor commits its session when it goes
    EXPECT_EQ(f.bytes(), edited);
    f.expect_one_text_step(original);
  }
}

// ---------------------------------------------------------------------------
// Area text through a stand-in layout: every frame takes three bytes on one
// line; the first frame's line carries the first grapheme's style when asked.

struct FakeArea {
  // Counts the calls, while frames_seen and styled_seen describe just the latest one.
  int calls = 0;
  std::size_t frames_seen = 0;
  bool styled_seen = false;
  // The returned function keeps a pointer to this object, so it may be called only while the
  // FakeArea exists.
  AreaThreadLayouter layouter() {
    return [this](const TextEditor& ed, const std::vector<AreaRect>& frames, const std::vector<AreaAttrs>& attrs,
                  bool styled) {
      ++calls;
      frames_seen = frames.size();
      styled_seen = styled;
      EXPECT_EQ(frames.size(), attrs.size());
      std::vector<AreaFrameLines> out;
      std::size_t start = 0;
      // Stops when the text runs out, so the result can have fewer entries than there are frames.
      // For the 8 bytes of abcdefg< the frames start at 0, 3 and 6 and show abc, def and g<.
      for (std::size_t i = 0; i < frames.size() && start < ed.content_.size(); ++i) {
        AreaFrameLines fr;
        // Each frame receives all the text from its start onward, not only the part it shows. This
        // is the value the tests expect in that frame's data-norv-text.
        fr.text = ed.content_.substr(start);
        Node line = new_element("tspan", {{"x", format_style_number(frames[i].x)}});
        const std::string part = ed.content_.substr(start, 3);
        if (styled && i == 0) {
          line.children.push_back(styled_tspan(ed.charStyleAt(0), escape_xml_text(part), false, 16));
        } else {
          line.children.push_back(escaped_text_node(escape_xml_text(part)));
        }
        fr.lines.push_back(std::move(line));
        out.push_back(std::move(fr));
        // The start can step past the end, from 6 to 9 for 8 bytes. The loop condition is checked
        // before the next substr, which would throw for such a position.
        start += 3;
      }
      return out;
    };
  }
};

TEST(TextWriteBackArea, ThreadOfThreeFramesKeepsStylesInTheFirst) {
  // The links join a to b and b to c, and the next frame may be named with or without a leading #.
  // The old styles and the old tspan on c are there to be replaced.
  EditFixture f(
      R"(<svg><text id="a" x="5" data-norv-area="50,20" data-norv-thread-next="#b" data-norv-text="abcdefg&lt;"/>)"
      R"(<text id="b" x="6" data-norv-area="50,20" data-norv-thread-next="c"/>)"
      R"(<text id="c" x="7" data-norv-area="50,20" data-norv-charstyles="c3RhbGU="><tspan>old</tspan></text></svg>)");
  const std::string original = f.bytes();
  FakeArea fake;
  {
    TextEditor ed(f.scene, f.text_id);
    ASSERT_TRUE(ed.area_);
    ed.areaLayouter_ = fake.layouter();
    ed.areaMeasure_ = [](const std::string& s, const AreaFont&) { return 5.0 * static_cast<double>(s.size()); };
    ASSERT_TRUE(ed.applyCharStyle(0, 2, {{"fw", "bold"}}));
    EXPECT_EQ(fake.frames_seen, 3u);
    EXPECT_TRUE(fake.styled_seen);
    const Node* a = find_element(f.scene.root(), "a", true);
    const Node* b = find_element(f.scene.root(), "b", true);
    const Node* c = find_element(f.scene.root(), "c", true);
    // The styles of the whole thread are stored once, on its first frame, as ranges over the full
    // text. The leftover attribute on c must go, or the styles would be stored in two places.
    EXPECT_EQ(decoded_runs(get_attr(*a, "data-norv-charstyles")), R"([{"s":0,"e":2,"st":{"fw":"bold"}}])");
    EXPECT_EQ(find_attr(*b, "data-norv-charstyles"), nullptr);
    EXPECT_EQ(find_attr(*c, "data-norv-charstyles"), nullptr);
    EXPECT_EQ(get_attr(*a, "data-norv-text"), "abcdefg&lt;");
    EXPECT_EQ(get_attr(*b, "data-norv-text"), "defg&lt;");
    EXPECT_EQ(get_attr(*c, "data-norv-text"), "g&lt;");
    EXPECT_EQ(serialize_node(a->children.at(0)), R"(<tspan x="5"><tspan style="font-weight:bold;">abc</tspan></tspan>)");
    EXPECT_EQ(serialize_node(b->children.at(0)), R"(<tspan x="6">def</tspan>)");
    EXPECT_EQ(serialize_node(c->children.at(0)), R"(<tspan x="7">g&lt;</tspan>)");
    EXPECT_EQ(c->children.size(), 1u);
    EXPECT_EQ(ed.childId_, 0u);
  }
  // Checked after the block, since the editor commits when destroyed. The edits to all three
  // frames must form one undo step.
  f.expect_one_text_step(original);
}

TEST(TextWriteBackArea, ThreadEndsAtLoopsAndMissingFrames) {
  struct Case {
    const char* name;
    const char* svg;
    std::size_t frames;
  };
  // Following the links ends at a frame already visited, at an id that does not exist and at an
  // element that is not an area frame. In the second case s leads to t and t back to s, which
  // gives two frames.
  const Case cases[] = {
      {"names itself", R"(<svg><text id="s" data-norv-area="9,9" data-norv-thread-next="#s" data-norv-text="abc"/></svg>)", 1},
      {"loops back", R"(<svg><text id="s" data-norv-area="9,9" data-norv-thread-next="t" data-norv-text="abc"/>)"
                     R"(<text id="t" data-norv-area="9,9" data-norv-thread-next="s"/></svg>)", 2},
      {"names nothing", R"(<svg><text id="s" data-norv-area="9,9" data-norv-thread-next="#nope" data-norv-text="abc"/></svg>)", 1},
      {"next is no frame", R"(<svg><text id="s" data-norv-area="9,9" data-norv-thread-next="r" data-norv-text="abc"/><rect id="r"/></svg>)", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditFixture f(c.svg);
    FakeArea fake;
    TextEditor ed(f.scene, f.text_id);
    ed.areaLayouter_ = fake.layouter();
    ed.areaMeasure_ = [](const std::string&, const AreaFont&) { return 1.0; };
    rewrite(ed);
    // Exactly one layout per write, however the thread ends.
    EXPECT_EQ(fake.calls, 1);
    EXPECT_EQ(fake.frames_seen, c.frames);
    EXPECT_FALSE(fake.styled_seen);
  }
}

TEST(TextWriteBackArea, NoMeasurerOrNoLayoutWritesNothing) {
  EditFixture f(R"(<svg><text data-norv-area="9,9" data-norv-text="abc"><tspan>abc</tspan></text></svg>)");
  const std::string original = f.bytes();
  FakeArea fake;
  TextEditor ed(f.scene, f.text_id);
  ed.areaLayouter_ = fake.layouter();
  rewrite(ed);  // no measurer
  EXPECT_EQ(fake.calls, 0);
  ed.areaLayouter_ = nullptr;  // no layout of its own and none installed
  ed.areaMeasure_ = [](const std::string&, const AreaFont&) { return 1.0; };
  rewrite(ed);
  // Neither a missing measurer nor a missing layout may clear the existing lines; the document
  // stays as it was.
  EXPECT_EQ(f.bytes(), original);
  // The process-wide layout is used when the editor has none.
  set_area_thread_layouter(fake.layouter());
  rewrite(ed);
  // The process-wide layout points at the local fake, so it is taken out before that object goes
  // and before another test could use it.
  set_area_thread_layouter(nullptr);
  EXPECT_EQ(fake.calls, 1);
}

// Random editing sessions over every kind of editable text: after each step a
// fresh editor reads back the same content and styles, and at the end the
// session is one undo step "Text" whose undo gives the original bytes and
// whose redo gives the edited ones.
struct RandomSession {
  // A fixed seed repeats a session with the same build. The distribution's algorithm is left to
  // the standard library, so another platform may draw different steps from the same seed.
  std::mt19937 rng;
  explicit RandomSession(unsigned seed) : rng(seed) {}
  // Gives 0 to n - 1, so n must be at least 1; zero would wrap around to a huge upper bound.
  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); }

  void step(TextEditor& ed) {
    // Includes the characters XML must escape, a literal &amp; that has to survive as five typed
    // characters, multi-byte characters and a letter with a combining mark.
    static const char* pieces[] = {"a", "Z", "<", "&", ">", " ", "\n", "&amp;", "\xC3\xA9", "\xF0\x9F\x98\x80",
                                   "e\xCC\x81", "xy"};
    static const std::map<std::string, std::string> maps[] = {
        {{"fw", "bold"}},   {{"fw", ""}},        {{"fill", "#f00"}, {"fsw", "S"}}, {{"ff", "Fira & <Co>"}},
        {{"td", "underline"}}, {{"fs", "30"}},   {{"bs", "super"}},                {{"bs", ""}, {"fs", ""}},
        {{"ts", "50"}},     {{"fill", ""}, {"fsw", ""}, {"ff", ""}, {"td", ""}, {"ts", ""}}};
    const std::size_t n = ed.graphemeCount();
    switch (pick(3)) {
      case 0:
        type_text(ed, pick(n + 1), pieces[pick(std::size(pieces))]);
        break;
      case 1:
        if (n) {
          const std::size_t at = pick(n);
          // Removes one to three graphemes, cut to what is left: with five graphemes and a start
          // of 4, only one goes.
          delete_text(ed, at, std::min(n - at, 1 + pick(3)));
        }
        break;
      default: {
        const std::size_t a = pick(n + 1);
        const std::size_t b = pick(n + 1);
        // Both picks may equal n, so the range can reach one past the end or lie wholly beyond it.
        // With three graphemes, 3 to 4 covers nothing and must be harmless.
        ed.applyCharStyle(std::min(a, b), std::max(a, b) + 1, maps[pick(std::size(maps))]);
      }
    }
  }
};

// The styles of each grapheme that the write-back can carry (a line feed
// between lines of point text carries none).
std::vector<CharStyle> carried_styles(const TextEditor& ed) {
  std::vector<CharStyle> out;
  for (std::size_t i = 0; i < ed.graphemeCount(); ++i) {
    const bool line_feed = ed.content_.compare(ed.byteOffset(i), ed.byteOffset(i + 1) - ed.byteOffset(i), "\n") == 0;
    // In point text a line feed is only the gap between two line tspans, so a style on it is lost
    // when written. Both sides of the comparison blank it. Area text and text on a path keep it.
    out.push_back(line_feed && !ed.area_ && !ed.textPath_ ? CharStyle{} : ed.charStyleAt(i));
  }
  return out;
}

TEST(TextWriteBack, RandomSessionsReadBackAndUndoToTheOriginalBytes) {
  const char* fixtures[] = {
      "<svg>\n <text x=\"1\" y=\"2\">plain</text>\n</svg>",
      "<svg><text font-size=\"20\">ab<tspan font-weight=\"bold\">cd</tspan>e</text></svg>",
      "<svg><text x=\"3\" y=\"9\" data-norv-text=\"a\nb\"><tspan x=\"3\" y=\"9\">a</tspan><tspan x=\"3\" y=\"28\">b</tspan></text></svg>",
      "<svg><path id=\"p\" d=\"M0 0H9\"/><text><textPath href=\"#p\">on <tspan fill=\"red\">path</tspan></textPath></text></svg>",
      "<svg><text/></svg>",
      "<svg><text id=\"a\" data-norv-area=\"50,20\" data-norv-thread-next=\"b\" data-norv-text=\"area &amp; text\"/>"
      "<text id=\"b\" data-norv-area=\"50,20\"/></svg>",
  };
  for (std::size_t fx = 0; fx < std::size(fixtures); ++fx) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
      SCOPED_TRACE(std::string(fixtures[fx]) + " seed " + std::to_string(seed));
      EditFixture f(fixtures[fx]);
      const std::string original = f.bytes();
      // The factor is larger than the number of fixtures, so each pair of fixture and seed gets
      // its own sequence.
      RandomSession r(seed * 7919u + static_cast<unsigned>(fx));
      std::string edited;
      {
        TextEditor ed(f.scene, f.text_id);
        ASSERT_TRUE(ed.editable_);
        FakeArea fake;
        ed.areaLayouter_ = fake.layouter();
        ed.areaMeasure_ = [](const std::string& s, const AreaFont&) { return static_cast<double>(s.size()); };
        for (int i = 0; i < 25; ++i) {
          r.step(ed);
          // This editor reads the live tree while the first one still has its session open, so
          // each step must already be in the document before any commit.
          TextEditor reread(f.scene, f.text_id);
          // Stops the test when the contents differ, because styles compared grapheme by grapheme
          // would then mean little.
          ASSERT_EQ(reread.content_, ed.content_) << "step " << i;
          EXPECT_EQ(carried_styles(reread), carried_styles(ed)) << "step " << i;
        }
        edited = f.bytes();
      }
      ASSERT_LE(f.scene.history().size(), 1u);
      // A session may leave no history at all, for instance when its deletions hit empty text. The
      // bytes must then be unchanged.
      if (f.scene.history().size() == 0) {
        EXPECT_EQ(edited, original);
        continue;
      }
      f.expect_one_text_step(original);
    }
  }
}

TEST(TextWriteBack, FindByAttrId) {
  EditFixture f(R"(<svg><g id="g"><text id="t"/></g><rect id="#x"/></svg>)");
  TextEditor ed(f.scene, f.text_id);
  EXPECT_EQ(ed.findByAttrId("t"), f.text_id);
  EXPECT_EQ(ed.findByAttrId("#t"), f.text_id);
  // Just one leading # is dropped, so ##x finds the element whose id is literally #x.
  EXPECT_EQ(ed.findByAttrId("##x"), find_element(f.scene.root(), "rect")->nid);
  EXPECT_EQ(ed.findByAttrId(""), 0u);
  // Nothing is left after the # is dropped, and an empty id matches no element. Zero stands for
  // not found.
  EXPECT_EQ(ed.findByAttrId("#"), 0u);
  EXPECT_EQ(ed.findByAttrId("nope"), 0u);
}

}  // namespace
}  // namespace svgscene
