/*
 * Checks free helper functions that read values off nodes, build elements, look nodes up and
 * measure boxes in world space. Most tests run a table of small markup samples through one helper
 * and print the sample when a result differs. Parsed holds the document where a single element is
 * enough; a Scene is used where node ids, transforms or references between elements matter. The
 * tests share no state, so each one can be read and run alone.
 */
#include "vectormodel/model_helpers.h"

#include <gtest/gtest.h>

#include <cmath>

#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/writer.h"

namespace vectormodel {
namespace {

using svgscene::Node;

// The first element in document order whose local name is `tag`.
const Node* model_helpers_first_tag(const Node& root, std::string_view tag) {
  // Stays null when no element matches. Parsed::tag uses the result without a check, so it may
  // only be asked for a tag that the markup contains.
  const Node* found = nullptr;
  svgscene::walk_preorder(root, [&](const Node& n, std::size_t) {
    if (found == nullptr && n.is_element() && svgscene::local_name(n.name) == tag) found = &n;
    return found == nullptr;
  });
  return found;
}

// One element parsed from markup, kept alive with its document.
struct Parsed {
  // Owns the tree that the references from the two accessors lead into, so those are good only as
  // long as this object lives. A temporary one lasts to the end of the full expression, which is
  // enough for a call that takes the node and returns a number.
  svgscene::Document doc;
  explicit Parsed(std::string_view markup) : doc(svgscene::parse_document(markup)) {}
  // The first child of the document root. The markup has to begin with the wanted element, with no
  // text or comment before it.
  const Node& el() const { return doc.root.children.front(); }
  const Node& tag(std::string_view t) const { return *model_helpers_first_tag(doc.root, t); }
};

TEST(NodeTextContent, ConcatenatesDecodedTextInDocumentOrder) {
  // The rows fix what counts as text: nested elements add theirs in place, CDATA and comments add
  // nothing, known and numeric entities are decoded, and an unknown entity stays as written.
  struct Case {
    const char* markup;
    const char* text;
  } cases[] = {
      {"<text>A<tspan>B</tspan>C</text>", "ABC"},
      {"<text>&lt;b&gt;</text>", "<b>"},
      {"<text>x<![CDATA[hidden]]><!-- c -->y</text>", "xy"},
      {"<text><tspan/></text>", ""},
      {"<text>a &amp; &unknown; &#65;</text>", "a & &unknown; A"},
  };
  for (const Case& c : cases) {
    Parsed p(c.markup);
    EXPECT_EQ(norv_node_text_content(p.el()), c.text) << c.markup;
  }
  // A text node given directly has no children.
  Parsed p("<text>abc</text>");
  // The helper collects from the children of the node it is given, so the text node's own content
  // is not part of the answer.
  EXPECT_EQ(norv_node_text_content(p.el().children.front()), "");
}

TEST(StrokeOutset, AlignFactorAndOutset) {
  // The outset is stroke width times alignment factor times scale, with a factor of 0.5 for
  // centred, 1 for outside and 0 for inside. Width 4 at scale 2 gives 4 when centred and 8
  // outside. A missing width counts as 1, so scale 3 gives 1.5. Only the exact word none or a
  // missing attribute means no stroke; a stroke set in the style is not looked at, and a negative
  // width gives a negative outset.
  struct Case {
    const char* markup;
    double scale;
    double outset;
  } cases[] = {
      {"<rect stroke-width=\"5\"/>", 1, 0},
      {"<rect stroke=\"none\" stroke-width=\"5\"/>", 1, 0},
      {"<rect stroke=\"None\" stroke-width=\"4\"/>", 1, 2},
      {"<rect stroke=\" none\" stroke-width=\"4\"/>", 1, 2},
      {"<rect style=\"stroke:red\" stroke-width=\"4\"/>", 1, 0},
      {"<rect stroke=\"red\" stroke-width=\"4\"/>", 2, 4},
      {"<rect stroke=\"red\" stroke-width=\"4\" data-norv-stroke-align=\" Outside \"/>", 2, 8},
      {"<rect stroke=\"red\" stroke-width=\"4\" data-norv-stroke-align=\"INSIDE\"/>", 2, 0},
      {"<rect stroke=\"red\" stroke-width=\"3px\"/>", 1, 1.5},
      {"<rect stroke=\"red\"/>", 3, 1.5},
      {"<rect stroke=\"red\" stroke-width=\"-2\"/>", 1, -1},
  };
  for (const Case& c : cases) {
    Parsed p(c.markup);
    EXPECT_DOUBLE_EQ(norvStrokeInkOutset(p.el(), c.scale), c.outset) << c.markup;
  }
  EXPECT_EQ(norvStrokeAlignFactor(Parsed("<rect data-norv-stroke-align=\"center\"/>").el()), 0.5);
  EXPECT_EQ(norvStrokeAlignFactor(Parsed("<rect/>").el()), 0.5);
  EXPECT_EQ(norvStrokeAlignFactor(Parsed("<rect data-norv-stroke-align=\"outside\"/>").el()), 1.0);
  // Only blanks, tabs and line breaks are trimmed: form feeds and vertical
  // tabs leave a value that names no alignment.
  struct AlignCase {
    const char* value;
    double factor;
  } align_cases[] = {
      {"\n\toutside\r ", 1.0}, {"\finside\f", 0.5}, {"\vOUTSIDE", 0.5}, {"Inside", 0.0}, {"", 0.5}, {"in side", 0.5},
  };
  for (const AlignCase& c : align_cases) {
    // Built directly and not parsed from markup, so the control characters reach the helper
    // exactly as written here.
    const Node n = norv_make_element("rect", {{"data-norv-stroke-align", c.value}});
    EXPECT_EQ(norvStrokeAlignFactor(n), c.factor) << c.value;
  }
}

TEST(FilterReach, SumsPrimitiveReach) {
  // A blur reaches three times its deviation, and an offset reaches its distance whatever its
  // sign. A drop shadow adds both: dx -3 with deviation 1 gives 3+3=6. With no attributes it uses
  // 2 for all of them, so 2+6=8. Reaches add up along the filter, so offsets of 5 and -5 give 10
  // and do not cancel out. If the second deviation cannot be read, the first serves for both axes.
  struct Case {
    const char* markup;
    double rx, ry;
  } cases[] = {
      {"<filter><feGaussianBlur stdDeviation=\"2\"/></filter>", 6, 6},
      {"<filter><feGaussianBlur stdDeviation=\"2 0\"/></filter>", 6, 0},
      {"<filter><feGaussianBlur stdDeviation=\"4,2\"/></filter>", 12, 6},
      {"<filter><feGaussianBlur stdDeviation=\"4,x\"/></filter>", 12, 12},
      {"<filter><feGaussianBlur stdDeviation=\"abc\"/></filter>", 0, 0},
      {"<filter><feGaussianBlur/></filter>", 0, 0},
      {"<filter><feDropShadow/></filter>", 8, 8},
      {"<filter><feDropShadow dx=\"-3\" dy=\"1\" stdDeviation=\"1\"/></filter>", 6, 4},
      {"<filter><feOffset dx=\"5\"/><feOffset dx=\"-5\"/></filter>", 10, 0},
      {"<filter><feFlood/><feColorMatrix/></filter>", 0, 0},
      {"<filter><feMerge><feOffset dy=\"7\"/></feMerge></filter>", 0, 7},
      {"<filter dx=\"9\"><svg:feOffset dx=\"1\"/></filter>", 1, 0},
  };
  for (const Case& c : cases) {
    Parsed p(c.markup);
    // Set to zero for each row because the helper adds to these values and does not overwrite
    // them.
    double rx = 0, ry = 0;
    norv_filter_reach(p.el(), rx, ry);
    EXPECT_DOUBLE_EQ(rx, c.rx) << c.markup;
    EXPECT_DOUBLE_EQ(ry, c.ry) << c.markup;
  }
  // Reach adds to what the caller already has.
  Parsed p("<filter><feOffset dx=\"1\" dy=\"2\"/></filter>");
  // Starts from values other than zero: 10+1 and 20+2 are expected, so a caller can gather the
  // reach of several filters in one pair.
  double rx = 10, ry = 20;
  norv_filter_reach(p.el(), rx, ry);
  EXPECT_EQ(rx, 11);
  EXPECT_EQ(ry, 22);
}

TEST(AttrNumberOrPercent, ReadsNumbersAndPercentages) {
  // A percentage is divided by 100, with or without a blank before the sign, and a unit after a
  // plain number is ignored. The fallback of -99 is a value no readable row yields, so it shows
  // clearly when the helper gave up: on an absent or empty attribute, or where no number is found.
  struct Case {
    const char* value;  // null: attribute absent
    double expected;
  } cases[] = {
      {"-10%", -0.1}, {" 120% ", 1.2}, {"50 %", 0.5}, {"12px", 12}, {"7", 7},
      {nullptr, -99}, {"", -99},       {"abc", -99},  {"%", -99},    {"1e2", 100},
  };
  for (const Case& c : cases) {
    std::string markup = "<filter";
    // A null value leaves the attribute out altogether, which is a different case from an
    // attribute with empty text.
    if (c.value) markup += std::string(" x=\"") + c.value + "\"";
    markup += "/>";
    Parsed p(markup);
    EXPECT_DOUBLE_EQ(norv_attr_number_or_percent(p.el(), "x", -99), c.expected) << markup;
  }
}

TEST(XmlEscape, EscapesMarkupCharactersOnly) {
  // The ampersand must be escaped once only: if it were replaced after the other characters, the
  // entities just written for them would be escaped again.
  EXPECT_EQ(norv_xml_escape("a<b & \"c\""), "a&lt;b &amp; &quot;c&quot;");
  // A single quote and bytes outside ASCII pass through unchanged, so the result fits attributes
  // in double quotes but not ones in single quotes.
  EXPECT_EQ(norv_xml_escape("it's \xC3\xA9>"), "it's \xC3\xA9&gt;");
  EXPECT_EQ(norv_xml_escape(""), "");
}

TEST(ComparableStyleValue, NormalisesAndDefaults) {
  // The result is meant for comparing, so letters are lowered and blanks removed. A filled
  // attribute wins over the style, an empty one gives way to it, and a property set nowhere gets
  // its default. A property without a known default, such as the dash pattern here, gives empty
  // text.
  struct Case {
    const char* markup;
    const char* property;
    const char* expected;
  } cases[] = {
      {"<rect style=\"fill: #FFF\"/>", "fill", "#fff"},
      {"<rect/>", "fill", "#000000"},
      {"<rect/>", "stroke", "none"},
      {"<rect/>", "stroke-width", "1"},
      {"<rect/>", "opacity", "1"},
      {"<rect/>", "mix-blend-mode", "normal"},
      {"<rect/>", "stroke-dasharray", ""},
      {"<rect fill=\"rgb(255, 0, 0)\"/>", "fill", "rgb(255,0,0)"},
      {"<rect fill=\"Red\" style=\"fill:blue\"/>", "fill", "red"},
      {"<rect fill=\"\" style=\"fill:blue\"/>", "fill", "blue"},
      // "fill" inside "stroke-fill" does not count; the later declaration does.
      {"<rect style=\"x-fill:red;fill :GREEN ;\"/>", "fill", "green"},
  };
  for (const Case& c : cases) {
    Parsed p(c.markup);
    // The property is printed too, because several rows share the same markup.
    EXPECT_EQ(norv_comparable_style_value(p.el(), c.property), c.expected) << c.markup << " " << c.property;
  }
}

TEST(PushUniqueNid, KeepsFirstOccurrenceAndSkipsZero) {
  std::vector<std::uint64_t> ids;
  std::unordered_set<std::uint64_t> seen;
  // The first 5 is kept, 0 is skipped because it stands for no node, the second 5 is already in
  // the set, and 7 is added. The set answers whether an id was seen while the vector keeps the
  // order, so both must be passed on together from call to call.
  for (std::uint64_t id : {5, 0, 5, 7}) norv_push_unique_nid(ids, seen, id);
  EXPECT_EQ(ids, (std::vector<std::uint64_t>{5, 7}));
}

TEST(ElementBuilders, MakeElementAndSetAttrWriteTheNewAttributeForm) {
  Node rect = norv_make_element("rect", {{"x", "1"}, {"fill", "a\"b"}, {"style", "pointer-events:inherit"}});
  // The element kind has to follow from the name, since code that looks at the kind would
  // otherwise not recognise the new node. The node id stays 0 because the node is not part of a
  // scene yet.
  EXPECT_EQ(rect.tag, svgscene::ElementKind::rect);
  EXPECT_EQ(rect.nid, 0u);
  EXPECT_TRUE(rect.children.empty());
  // The quote inside the value is escaped, and an element without children is written in its
  // self-closing form.
  EXPECT_EQ(svgscene::serialize_node(rect),
            "<rect x=\"1\" fill=\"a&quot;b\" style=\"pointer-events:inherit\"/>");

  // An existing attribute is matched by local name and rewritten in place;
  // a missing one is appended.
  Parsed p("<use  xlink:href = '#a' y='2' />");
  // A copy, because the parsed document is only handed out as const.
  Node use = p.el();
  norv_set_node_attr(use, "href", "#b");
  norv_set_node_attr(use, "x", "3");
  // Changing href keeps its prefix and single quotes but drops the blanks around the equals sign.
  // The untouched parts keep their form, down to the two blanks after the name and the one before
  // the end, and the new attribute is written in double quotes.
  EXPECT_EQ(svgscene::serialize_node(use), "<use  xlink:href='#b' y='2' x=\"3\" />");
}

TEST(PaintAttrs, AppendsByStrokeAndRound) {
  // Fill and stroke width are written in every row. The stroke is left out when it is empty, none
  // or transparent, and the round join and cap then go with it even if they were asked for. The
  // test for no paint is exact, so None with a capital is written like a colour.
  struct Case {
    const char* stroke;
    bool round;
    AttrPairList expected;
  } cases[] = {
      {"#000", false, {{"fill", "#fff"}, {"stroke", "#000"}, {"stroke-width", "2"}}},
      {"#000",
       true,
       {{"fill", "#fff"},
        {"stroke", "#000"},
        {"stroke-width", "2"},
        {"stroke-linejoin", "round"},
        {"stroke-linecap", "round"}}},
      {"none", true, {{"fill", "#fff"}, {"stroke-width", "2"}}},
      {"transparent", false, {{"fill", "#fff"}, {"stroke-width", "2"}}},
      {"", false, {{"fill", "#fff"}, {"stroke-width", "2"}}},
      {"None", false, {{"fill", "#fff"}, {"stroke", "None"}, {"stroke-width", "2"}}},
  };
  for (const Case& c : cases) {
    AttrPairList list;
    norv_append_paint_attrs(list, "#fff", c.stroke, "2", c.round);
    EXPECT_EQ(list, c.expected) << c.stroke;
  }
  // An empty fill is still written, so unlike the stroke it is not treated as something to leave
  // out.
  AttrPairList empty_fill;
  norv_append_paint_attrs(empty_fill, "", "none", "1", false);
  EXPECT_EQ(empty_fill, (AttrPairList{{"fill", ""}, {"stroke-width", "1"}}));

  // Nothing is trimmed before the comparison: a blank on either side makes the value count as
  // paint.
  EXPECT_FALSE(norv_is_no_paint(" none"));
  EXPECT_FALSE(norv_is_no_paint("transparent "));
  EXPECT_TRUE(norv_is_no_paint("none"));

  // Without a width the fallback text is used as it stands. A given width becomes text that may
  // take exponent form, as 10 does here, so compare such widths as numbers and not as text.
  EXPECT_EQ(norv_stroke_width_text(std::nullopt, "1"), "1");
  EXPECT_EQ(norv_stroke_width_text(2.5, "1"), "2.5");
  EXPECT_EQ(norv_stroke_width_text(10.0, "1"), "1e+01");
}

TEST(TreeLookups, NidForIdAndParents) {
  // The id r occurs twice and R differs from it only in case. The lookup has to take the first
  // match in document order and must not fold case.
  svgscene::Scene scene(svgscene::parse_document(
      "<svg><defs><linearGradient id=\"g\"/></defs><g id=\"L\"><rect id=\"r\"/><rect id=\"R\"/>"
      "<rect id=\"r\"/></g></svg>"));
  // These references lead into the scene's tree and hold because nothing in this test edits it.
  const Node& root = scene.root();
  const Node& svg = root.children.front();
  const Node& layer = svg.children[1];
  EXPECT_EQ(norv_nid_for_id(root, "g"), svg.children[0].children[0].nid);
  EXPECT_EQ(norv_nid_for_id(root, "r"), layer.children[0].nid);
  EXPECT_EQ(norv_nid_for_id(root, "R"), layer.children[1].nid);
  // Zero means not found, which works because no node in a scene has that id.
  EXPECT_EQ(norv_nid_for_id(root, "x"), 0u);

  std::uint64_t parent = 0;
  std::size_t index = 0;
  // The parent and index are only meaningful when the call returns true. Index 1 is the place
  // among the parent's children, counted from 0.
  ASSERT_TRUE(svgscene::find_parent_nid(root, layer.children[1].nid, parent, index));
  EXPECT_EQ(parent, layer.nid);
  EXPECT_EQ(index, 1u);
  // The search covers only what lies below the given node. The node it starts from has no parent
  // there, so both forms of the lookup report none, although the layer does have a parent in the
  // whole tree.
  EXPECT_FALSE(svgscene::find_parent_nid(layer, layer.nid, parent, index));
  EXPECT_EQ(svgscene::find_parent(layer, layer.nid), nullptr);
  EXPECT_EQ(svgscene::find_parent(root, layer.children[2].nid), &layer);
}

TEST(SubtreeWorldBounds, DefinitionsContributeNothing) {
  // The huge rects sit in defs and in a clipPath, where they are not drawn, so either one would
  // blow up the box if it were counted. The visible rect covers 0 to 10 by 0 to 20, is moved right
  // by 10 and grows by half its stroke of 2, which gives 9 to 21 by -1 to 21.
  svgscene::Scene scene(svgscene::parse_document(
      "<svg><defs><rect width=\"500\" height=\"500\"/></defs>"
      "<g transform=\"translate(10,0)\"><rect x=\"0\" y=\"0\" width=\"10\" height=\"20\" stroke=\"red\" "
      "stroke-width=\"2\"/><clipPath><rect width=\"900\" height=\"900\"/></clipPath></g></svg>"));
  const Node& svg = scene.root().children.front();
  // Starting at the defs element itself also gives an empty box, so the rule holds for the start
  // node and not only for nodes met on the way down.
  EXPECT_TRUE(norv_subtree_world_bounds(scene, svg.children[0]).empty());
  const svgscene::Rect box = norv_subtree_world_bounds(scene, svg.children[1]);
  EXPECT_DOUBLE_EQ(box.xmin, 9);
  EXPECT_DOUBLE_EQ(box.ymin, -1);
  EXPECT_DOUBLE_EQ(box.xmax, 21);
  EXPECT_DOUBLE_EQ(box.ymax, 21);
}

// Allows a tiny difference because rotation and percentages do not come out exact in floating
// point.
void expect_box(const svgscene::Rect& box, double xmin, double ymin, double xmax, double ymax) {
  EXPECT_NEAR(box.xmin, xmin, 1e-9);
  EXPECT_NEAR(box.ymin, ymin, 1e-9);
  EXPECT_NEAR(box.xmax, xmax, 1e-9);
  EXPECT_NEAR(box.ymax, ymax, 1e-9);
}

TEST(ElementWorldBounds, MapsTheLocalBoxCornersAndGrowsByTheScaledStroke) {
  // The three rects cover a transform on a parent, outside alignment under a scale, and a
  // transform that collapses everything to one point.
  svgscene::Scene scene(svgscene::parse_document(
      "<svg><g transform=\"rotate(45)\"><rect width=\"10\" height=\"10\" stroke=\"red\" stroke-width=\"2\"/></g>"
      "<rect transform=\"scale(2)\" x=\"1\" y=\"1\" width=\"4\" height=\"3\" stroke=\"#000\" stroke-width=\"2\" "
      "data-norv-stroke-align=\"outside\"/>"
      "<rect transform=\"scale(0)\" width=\"4\" height=\"4\" stroke=\"#000\"/></svg>"));
  // The helper gets the root as well as the element, because transforms on the ancestors count
  // towards world space.
  const Node& root = scene.root();
  const Node& svg = root.children.front();
  // The local box's corners are mapped, not the outline: a rotated square's
  // world box is that of its rotated bounding box.
  const double h = 10 * std::sqrt(0.5);
  // The corners of the square land at 0,0, at h to either side with height h, and at 0,2h. The
  // centred stroke of 2 then adds 1 on each side.
  expect_box(norv_element_world_bounds(root, svg.children[0].children[0]), -h - 1, -1, h + 1, 2 * h + 1);
  // A group has no geometry of its own.
  EXPECT_TRUE(norv_element_world_bounds(root, svg.children[0]).empty());
  // Outside alignment at scale 2: the whole width, doubled.
  expect_box(norv_element_world_bounds(root, svg.children[1]), 2 - 4, 2 - 4, 10 + 4, 8 + 4);
  // A collapsed transform scales the stroke by 1.
  expect_box(norv_element_world_bounds(root, svg.children[2]), -0.5, -0.5, 0.5, 0.5);
}

TEST(FilterWorldBounds, AddsTheFilterRegionAndReachOverTheSubtree) {
  // On each side the box grows to the larger of filter region and reach, not to their sum. For the
  // soft blur on a box of 100 the region adds 10 and the reach is only 3x2=6, so 10 wins; on the
  // small box of 10 the region adds 1 and the 6 wins. In the huge filter, x plus width exceeds the
  // largest double and becomes infinite.
  svgscene::Scene scene(svgscene::parse_document(
      "<svg><defs>"
      "<filter id=\"soft\"><feGaussianBlur stdDeviation=\"2\"/></filter>"
      "<filter id=\"user\" filterUnits=\"userSpaceOnUse\" x=\"0\" y=\"0\" width=\"50\" height=\"50\">"
      "<feGaussianBlur stdDeviation=\"5\"/></filter>"
      "<filter id=\"huge\" filterUnits=\"userSpaceOnUse\" x=\"1e308\" width=\"1e308\"/></defs>"
      "<rect width=\"100\" height=\"100\" filter=\"url(#soft)\"/>"
      "<rect width=\"100\" height=\"100\" style=\"filter: url(#user)\"/>"
      "<g><rect width=\"10\" height=\"10\"/><rect x=\"20\" width=\"10\" height=\"10\" filter=\"url(#soft)\"/></g>"
      "<rect width=\"100\" height=\"100\" filter=\"url(#huge)\"/>"
      "<rect width=\"100\" height=\"100\" filter=\"url(#missing)\"/>"
      "<rect width=\"100\" height=\"100\" style=\"filter:url(&quot;#soft&quot;)\"/>"
      "<rect width=\"100\" height=\"100\" filter=\"url('#soft'\"/></svg>"));
  // Child 0 is the defs element, so the shapes start at index 1. In the group only the second rect
  // has the filter: it grows from 20..30 to 14..36 across and to -6..16 down, and joining it with
  // the first rect gives 0 to 36.
  const Node& svg = scene.root().children.front();
  // Default region: 10 % of the box beyond each side; the blur reaches 6.
  expect_box(norv_filter_world_bounds(scene, svg.children[1]), -10, -10, 110, 110);
  // A user-space region smaller than the blur's reach: the reach wins.
  expect_box(norv_filter_world_bounds(scene, svg.children[2]), -15, -15, 115, 115);
  // A group unites its children's filtered boxes.
  expect_box(norv_filter_world_bounds(scene, svg.children[3]), 0, -6, 36, 16);
  // An effect box that overflows is dropped; an unknown filter adds nothing.
  expect_box(norv_filter_world_bounds(scene, svg.children[4]), 0, 0, 100, 100);
  // A reference that leads nowhere leaves the plain box, so a missing filter does not make the
  // shape vanish from the bounds.
  expect_box(norv_filter_world_bounds(scene, svg.children[5]), 0, 0, 100, 100);
  // Quoted references and one without its closing parenthesis still count.
  expect_box(norv_filter_world_bounds(scene, svg.children[6]), -10, -10, 110, 110);
  expect_box(norv_filter_world_bounds(scene, svg.children[7]), -10, -10, 110, 110);
}

TEST(NodeIdentities, ClearNidsAndStripKeys) {
  svgscene::Scene scene(svgscene::parse_document(
      "<svg><g data-norv-nid=\"1\"><rect data-norv-nid=\"2\" id=\"a\"/>t</g></svg>"));
  // A deep copy of the group, taken out of the scene. Both helpers change the node they are given,
  // so they must not be run on the scene's own tree here.
  Node copy = scene.root().children.front().children.front();
  // Has to reach every level and every kind of node: the checks below cover the group, the rect
  // and the text node.
  norv_clear_nids(copy);
  norv_strip_nid_attrs(copy);
  EXPECT_EQ(copy.nid, 0u);
  EXPECT_EQ(copy.children[0].nid, 0u);
  EXPECT_EQ(copy.children[1].nid, 0u);
  // The keys are gone from the group and the rect alike, while the ordinary id is kept.
  EXPECT_EQ(svgscene::serialize_node(copy), "<g><rect id=\"a\"/>t</g>");
}

TEST(ProcessValues, SampleText) {
  EXPECT_EQ(norv_sample_text.size(), 43u);
  EXPECT_EQ(norv_sample_text, "The quick brown fox jumps over the lazy dog");
  // The same address on both calls means the engine is one shared object, so anything a caller
  // changes in it is seen by the next one.
  EXPECT_EQ(&norv_font_axes_engine(), &norv_font_axes_engine());
}

}  // namespace
}  // namespace vectormodel
