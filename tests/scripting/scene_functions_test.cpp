// The functions of `__scene`, called from scripts: handles and created
// nodes, insertion and moves, clones, queries, text and runs, fonts, boxes,
// gradient definitions and raster sampling.
#include "tests/scripting/script_host_fixture.h"

namespace scripting_test {
namespace {

// The expected values below lean on this layout. Inside `grp` the element children are r, c, inner
// in that order, with a comment node between the first two. `deep` sits one level further down,
// `t` mixes direct text with a tspan, and the id `dup` occurs twice with different widths.
constexpr const char* kSceneDoc =
    R"x(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100" id="main">)x"
    R"x(<g id="layer"><title>L</title>)x"
    R"x(<g id="grp" transform="translate(10 20)"><rect id="r" x="10" y="20" width="30" height="40" transform="scale(2)"/>)x"
    R"x(<!-- note --><circle id="c" cx="5" cy="5" r="5"/><g id="inner"><rect id="deep" width="1" height="1"/></g></g>)x"
    R"x(<text id="t" x="100" y="50">A<tspan style="font-weight:bold">B</tspan></text>)x"
    R"x(<rect id="dup" width="2" height="2"/><rect id="dup" width="3" height="3"/>)x"
    R"x(</g></svg>)x";

class SceneFunctions : public ScriptHostTest {
 protected:
  // The base class installs the object-model files and the dialog handler first. Loading then
  // gives each test its own unedited scene; a test that needs another document, or a clean one
  // midway, calls load() again.
  void SetUp() override {
    ScriptHostTest::SetUp();
    load(kSceneDoc);
  }
  // Runs statements on `var S = __scene;` and answers the last expression.
  std::string js(const std::string& body) { return eval("var S = __scene; " + body); }
};

TEST_F(SceneFunctions, CreatedNodesGetHandlesFromTwoToTheThirtiethAndBecomeSceneNodesWhenInserted) {
  // 1073741825 is 2^30 + 1, so the first created handle lies just above 2^30 and the next one
  // follows it.
  EXPECT_EQ(js("[S.create('g'), S.create('rect')].join(',')"), "1073741825,1073741826");
  // The handle of `r` is used on both sides of the insertion: width is set while the node is
  // loose, height after its group went into the layer. Both must reach the same element, so a
  // handle has to survive its node becoming part of the scene.
  const auto r = run(
      "var S = __scene; var g = S.create('g'), r = S.create('rect');"
      "S.append(g, r); S.setAttr(g, 'id', 'made'); S.setAttr(r, 'width', '5');"
      "S.append(S.getElementById('layer'), g);"
      "S.setAttr(r, 'height', '6');"
      "[S.getAttr(r, 'width'), S.parent(r) === S.getElementById('made'), S.tag(S.parent(r))].join(',')");
  EXPECT_EQ(r.value, "5,true,g") << r.error;
  const svgscene::Node* made = scene->findById("made");
  ASSERT_NE(made, nullptr);
  ASSERT_EQ(made->children.size(), 1u);
  // A nonzero nid shows that the inserted child, too, received a scene id, and not just the group
  // that was appended.
  EXPECT_NE(made->children[0].nid, 0u);
  EXPECT_NE(text().find(R"x(<g id="made"><rect width="5" height="6"></rect></g>)x"), std::string::npos) << text();
}

TEST_F(SceneFunctions, CreatedAttributesMatchByLocalName) {
  // `href` and `xlink:href` share the local name, so the second call overwrites the value but
  // keeps the name first written: one `href` attribute holding b.png.
  EXPECT_EQ(js("var i = S.create('image'); S.setAttr(i, 'href', 'a.png'); S.setAttr(i, 'xlink:href', 'b.png');"
               "S.append(S.getElementById('layer'), i); S.serialize().indexOf('<image href=\"b.png\">') >= 0"),
            "true");
  // A removed attribute reads as the empty string.
  EXPECT_EQ(js("var n = S.create('rect'); S.setAttr(n, 'x', '1'); S.removeAttr(n, 'x'); S.getAttr(n, 'x')"), "");
}

TEST_F(SceneFunctions, InsertBeforeMovesAppendsAndRemoveNeedsItsSecondArgument) {
  struct Row {
    const char* script;
    const char* order;  // ids of grp's element children afterwards
  };
  // Each row starts from r,c,inner. In the first, `t` lies outside `grp`, so r goes to the end:
  // c,inner,r. In the second, r leaves its place and lands directly before inner: c,r,inner. A
  // reference of 0 also appends. remove() takes the node as its second argument, so the call with
  // one argument changes nothing.
  const Row rows[] = {
      // A reference that is no child of the parent appends.
      {"S.insertBefore(g, S.getElementById('r'), S.getElementById('t'))", "c,inner,r"},
      // A later move lands just before the reference.
      {"S.insertBefore(g, S.getElementById('r'), S.getElementById('inner'))", "c,r,inner"},
      {"S.insertBefore(g, S.getElementById('inner'), S.getElementById('r'))", "inner,r,c"},
      {"S.insertBefore(g, S.getElementById('c'), 0)", "r,inner,c"},
      {"S.remove(S.getElementById('r'))", "r,c,inner"},
      {"S.remove(0, S.getElementById('r'))", "c,inner"},
  };
  for (const Row& row : rows) {
    // Moves stay in the scene between runs, so without a reload a row would start from the order
    // the previous one left.
    load(kSceneDoc);
    EXPECT_EQ(js(std::string("var g = S.getElementById('grp');") + row.script +
                 "; S.children(g).map(function (h) { return S.getAttr(h, 'id'); }).join(',')"),
              row.order)
        << row.script;
  }
}

TEST_F(SceneFunctions, TextOfCreatedNodesIsEscapedOnInsertion) {
  // In element content `<` and `&` must be escaped, while a double quote may stay as it is. The
  // closing `0` gives the script a plain last value.
  js("var t = S.create('text'); S.setText(t, '<&\"'); S.append(S.getElementById('layer'), t); 0");
  EXPECT_NE(text().find("<text>&lt;&amp;\"</text>"), std::string::npos) << text();
}

TEST_F(SceneFunctions, ACreatedCycleIsRefusedAndTheRunEnds) {
  // The first append is valid. The second would make `a` its own ancestor and the third its own
  // parent; both leave the tree alone, so `a` keeps one child and `b` none. Reaching the result
  // matters as well, since a walk down a real cycle has no end.
  const auto r = run(
      "var S = __scene; var a = S.create('g'), b = S.create('g');"
      "S.append(a, b); S.append(b, a); S.append(a, a);"
      "S.append(S.getElementById('layer'), a); [S.children(a).length, S.children(b).length].join(',')");
  EXPECT_EQ(r.value, "1,0") << r.error;
}

TEST_F(SceneFunctions, ClonesAreCreatedNodesAndADeepCloneKeepsOnlyItsOwnText) {
  // A shallow clone has no child for the tspan, yet its text is the whole AB of the source. The
  // comparison with 2^30 shows that the clone's handle is in the range of created nodes.
  EXPECT_EQ(js("var c = S.clone(S.getElementById('t'), false); [c > 1073741824, S.getText(c)].join(',')"), "true,AB");
  // In a deep clone the tspan is a child with its own B, so the clone itself answers just A. Were
  // it to hold AB as well, the B would be written twice on insertion.
  EXPECT_EQ(js("var c = S.clone(S.getElementById('t'), true); [S.getText(c), S.children(c).length,"
               " S.getText(S.children(c)[0])].join(',')"),
            "A,1,B");
  // Cloning without inserting leaves no undo step.
  EXPECT_FALSE(scene->canUndo());
  // Inserted, the copy says its text once.
  js("S.append(S.getElementById('layer'), S.clone(S.getElementById('t'), true)); 0");
  // The closing `</g>` right after the text ties the match to the appended copy: the original `t`
  // is followed by the `dup` rectangles.
  EXPECT_NE(text().find(R"x(<text id="t" x="100" y="50">A<tspan style="font-weight:bold">B</tspan></text></g>)x"),
            std::string::npos)
      << text();
}

TEST_F(SceneFunctions, LookupsAndNavigation) {
  const std::string svg = std::to_string(nid("main"));
  // The root element has the id `main`, but scripts reach it under the name `svgcontent`.
  EXPECT_EQ(js("S.getElementById('svgcontent')"), svg);
  // With a repeated id the first element in document order wins, here the one of width 2.
  EXPECT_EQ(js("S.getElementById('dup') === S.getElementById('dup') && S.getAttr(S.getElementById('dup'), 'width')"),
            "2");
  EXPECT_EQ(js("S.getElementById('nothing')"), "0");
  // The 0 and the id that belongs to no node are dropped from the selection; just the circle is
  // left.
  EXPECT_EQ(run("JSON.stringify(__scene.selection())", {0, nid("c"), 999999}).value,
            "[" + std::to_string(nid("c")) + "]");
  // Comments between elements are never answered.
  EXPECT_EQ(js("S.getAttr(S.nextSibling(S.getElementById('r')), 'id')"), "c");
  // 0 stands for no sibling: inner is the last child of `grp` and r the first.
  EXPECT_EQ(js("S.nextSibling(S.getElementById('inner'))"), "0");
  EXPECT_EQ(js("S.prevSibling(S.getElementById('r'))"), "0");
  EXPECT_EQ(js("S.parent(S.getElementById('svgcontent'))"), std::to_string(scene->root().nid));
  // The search goes through all levels and answers in document order, so the nested `deep` comes
  // after c.
  EXPECT_EQ(js("S.descendants(S.getElementById('grp'), 'rect, circle').map(function (h) {"
               " return S.getAttr(h, 'id'); }).join(',')"),
            "r,c,deep");
  // An empty selector matches nothing, and tag names are case-sensitive. The sum is 0 only if both
  // lists are empty.
  EXPECT_EQ(js("S.descendants(S.getElementById('grp'), '').length + S.descendants(S.getElementById('grp'), 'RECT').length"),
            "0");
  // The parent's translate is applied outside the element's own scale, so the offset stays 10,20.
  // In the opposite order it would be 20,40.
  EXPECT_EQ(js("S.matrix(S.getElementById('r')).join(',')"), "2,0,0,2,10,20");
  EXPECT_EQ(js("S.matrix(S.create('g')).join(',')"), "1,0,0,1,0,0");
  // Created, not inserted: their own little tree.
  EXPECT_EQ(js("var g = S.create('g'), a = S.create('rect'), b = S.create('rect'); S.append(g, a); S.append(g, b);"
               "[S.children(g).length, S.nextSibling(a) === b, S.parent(b) === g].join(',')"),
            "2,true,true");
}

TEST_F(SceneFunctions, TextAndRuns) {
  EXPECT_EQ(js("S.getText(S.getElementById('t'))"), "AB");
  // Direct text and the tspan are separate runs, and a missing style or fill is given as an empty
  // string.
  EXPECT_EQ(js("JSON.stringify(S.textRuns(S.getElementById('t')))"),
            R"x([{"text":"A","style":"","fill":""},{"text":"B","style":"font-weight:bold","fill":""}])x");
  js("S.setText(S.getElementById('t'), 'one'); 0");
  // Setting plain text replaces the old text and the tspan with a single child; an empty string
  // leaves no child at all.
  ASSERT_EQ(scene->findById("t")->children.size(), 1u);
  js("S.setText(S.getElementById('t'), ''); 0");
  EXPECT_TRUE(scene->findById("t")->children.empty());

  load(kSceneDoc);
  // A run without attributes becomes bare text, the empty run vanishes despite its fill, and the
  // styled one becomes a tspan that preserves its spaces.
  js("S.setTextRuns(S.getElementById('t'), JSON.stringify([{text: 'x'}, {text: '', fill: 'red'},"
     " {text: 'y', fill: 'blue', style: 'font-size:3px'}])); 0");
  EXPECT_NE(text().find(R"x(<text id="t" x="100" y="50">x<tspan fill="blue" style="font-size:3px" )x"
                        R"x(xml:space="preserve">y</tspan></text>)x"),
            std::string::npos)
      << text();
  const std::string before = text();
  // The argument must be a JSON array. An object is ignored and the existing text survives.
  js("S.setTextRuns(S.getElementById('t'), '{\"text\": \"no\"}'); 0");
  EXPECT_EQ(text(), before);
}

TEST_F(SceneFunctions, FontsAndTextBoxes) {
  EXPECT_EQ(js("S.fontAxes('Inter').some(function (a) { return a.tag === 'wght' && a.max > a.min; })"), "true");
  EXPECT_EQ(js("S.fontAxes('DejaVu Sans').length + S.fontAxes('').length"), "0");
  EXPECT_EQ(js("var f = S.fontList(); f.length > 0 && f.every(function (x) {"
               " return x.name.charAt(0) !== '.' && x.family.charAt(0) !== '.' && x.style !== ''; })"),
            "true");

  // No transform counts; text is measured from its own font properties.
  EXPECT_EQ(js("S.bbox(S.getElementById('r')).join(',')"), "10,20,30,40");
  EXPECT_EQ(js("S.bbox(S.getElementById('inner')).join(',')"), "0,0,1,1");
  load(R"x(<svg xmlns="http://www.w3.org/2000/svg"><text id="m" x="100" text-anchor="middle">Wide text</text>)x"
       R"x(<text id="s" style="font-size: 48px;font-weight:bold">Wide text</text>)x"
       R"x(<text id="w" font-size="12" style="font-size: 48px">Wide text</text><g id="img"><image width="5"/></g></svg>)x");
  // With text-anchor middle, x is the centre of the box, so its left edge plus half its width must
  // come to 100.
  EXPECT_EQ(js("var b = S.bbox(S.getElementById('m')); Math.abs(b[0] + b[2] / 2 - 100) < 0.01 && b[2] > 0"), "true");
  // `w` has both a font-size attribute of 12 and a style of 48px. The attribute wins here, which
  // makes `s` about four times as tall; if the style won, both heights would be close and the
  // factor 3 would fail.
  EXPECT_EQ(js("S.bbox(S.getElementById('s'))[3] > 3 * S.bbox(S.getElementById('w'))[3]"), "true");
  // The image has no height, so its group has an empty box.
  EXPECT_EQ(js("S.bbox(S.getElementById('img')).join(',')"), "0,0,0,0");
  EXPECT_EQ(js("var r = S.create('rect'); S.setAttr(r, 'x', '1'); S.setAttr(r, 'width', '2'); S.setAttr(r, 'height', '3');"
               "S.bbox(r).join(',')"),
            "1,0,2,3");
}

TEST_F(SceneFunctions, GradientDefinitionsAreReused) {
  const std::string two = R"x({"stops":[{"offset":0,"color":"#ff0000"},{"offset":1}]})x";
  // One stop is too few for a gradient, and the answer is an empty string.
  EXPECT_EQ(js("S.gradientDef('{\"stops\":[{\"offset\":0}]}')"), "");
  const auto r = run("var S = __scene; var a = S.gradientDef('" + two + "'), b = S.gradientDef('" + two +
                     "'); [a === b, typeof a].join(',')");
  EXPECT_EQ(r.value, "true,string") << r.error;
  std::size_t defs = 0;
  // Searching on from `at + 1` counts each opening tag once. Two equal requests must leave one
  // definition.
  for (std::size_t at = text().find("<linearGradient"); at != std::string::npos;
       at = text().find("<linearGradient", at + 1))
    ++defs;
  EXPECT_EQ(defs, 1u);
}

// A 100 x 50 bitmap (red left half, blue right half) in a 200 x 200 box.
std::string image_doc(const char* par) {
  // `par` goes in as a finished attribute or as nothing. The extra rectangle `no` serves as the
  // element that has no raster.
  return std::string(R"x(<svg xmlns="http://www.w3.org/2000/svg"><image id="i" width="200" height="200" )x") + par +
         " href=\"data:image/png;base64," + tavelle::test::read_bytes(tavelle::test::data_path("scripting/100x50.b64")) +
         "\"/><rect id=\"no\" width=\"1\" height=\"1\"/></svg>";
}

TEST_F(SceneFunctions, RasterSampling) {
  load(image_doc(""));
  EXPECT_EQ(js("S.rasterSize(S.getElementById('i')).join(',')"), "100,50");
  EXPECT_EQ(js("String(S.rasterSize(S.getElementById('no')))"), "null");
  // Pixel coordinates may be fractional: 99.5 falls into column 99, the last one, which is blue.
  EXPECT_EQ(js("S.rasterPixel(S.getElementById('i'), 99.5, 0).join(',')"), "0,0,255,1");
  // Valid x runs from 0 up to but not including the width. -0.5 must not be rounded into column 0.
  EXPECT_EQ(js("String(S.rasterPixel(S.getElementById('i'), 100, 0)) + String(S.rasterPixel(S.getElementById('i'), -0.5, 0))"),
            "nullnull");
  // The last six numbers map bitmap pixels into the element's box. The scale is the smaller of
  // 200/100 and 200/50, so 2; the picture is then 100 high and centring leaves 50 above it.
  EXPECT_EQ(js("S.rasterMatrix(S.getElementById('i')).slice(6).join(',')"), "2,0,0,2,0,50");
  // The rectangle is in the box's coordinates, not in pixels. Undoing scale 2 and offset 50 turns
  // x 10..30 and y 60..80 into pixels 5..15 both ways, inside the red half.
  EXPECT_EQ(js("S.rasterAverage(S.getElementById('i'), '{\"rect\": [10, 60, 20, 20]}').join(',')"), "255,0,0,1");
  load(image_doc("preserveAspectRatio=\"none\""));
  // Without aspect ratio each axis fills the box by itself: 200/100 = 2 and 200/50 = 4, with no
  // offset.
  EXPECT_EQ(js("S.rasterMatrix(S.getElementById('i')).slice(6).join(',')"), "2,0,0,4,0,0");
}

}  // namespace
}  // namespace scripting_test
