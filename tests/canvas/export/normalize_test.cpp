/*
 * Runs normalize() on small documents and compares the whole output text with a literal, then the
 * counters, the changed flag and the warnings. The pass expands entities declared in the doctype,
 * drops that doctype, and turns style sheet rules into attributes on the elements they match.
 * Entities go first, so markup that comes out of one is styled too. Input that can't be handled is
 * left as written, and a warning says why. The last test calls the declaration parser directly.
 */
#include "canvas/export/normalize.h"

#include <gtest/gtest.h>

#include "canvas/export/style_inline.h"
#include "scene/core/doctype_entities.h"

namespace svgexport {
namespace {

// Input with nothing to expand or inline must survive exactly, including an undeclared entity, a
// class with no style sheet to use it, a doctype without an internal subset, and text that isn't
// markup.
TEST(Normalize, UntouchedTextComesBackByteForByte) {
  const std::string texts[] = {
      "",
      "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"><rect class=\"a\" fill='red'/>"
      "<text>caf\xC3\xA9 &amp; &unknown;</text></svg>",
      "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"x.dtd\"><svg/>",  // no internal subset
      "not markup at all <<< >>>",
  };
  for (const std::string& t : texts) {
    const NormalizedSVG r = normalize(t);
    EXPECT_EQ(r.text, t);
    EXPECT_FALSE(r.changed);
    EXPECT_FALSE(r.doctype_removed);
    EXPECT_EQ(r.entities_expanded + r.css_rules + r.css_rules_used + r.css_rules_skipped + r.styled_elements +
                  r.declarations_applied + r.class_attrs_removed,
              0);
    EXPECT_TRUE(r.warnings.empty());
  }
}

TEST(Normalize, EntityExpansion) {
  struct Case {
    std::string in;
    std::string out;
    int expanded;
  };
  // The reference built from this name is too long to be taken for an entity, so it stays in the
  // text and counts as 0 expansions, although its declaration is removed.
  const std::string long_name(40, 'n');  // ";" 41 bytes after "&"
  // In the first case &a; becomes x&b;y and the separate &b; becomes z, which makes 2 expansions;
  // the &b; that came in with a's value is not scanned again. Of two declarations with one name
  // the later wins. Parameter and external entities are not expanded, and a declared amp replaces
  // the predefined one.
  const Case cases[] = {
      // a's value is inserted as written: no nesting, no recursion.
      {"<!DOCTYPE svg [<!ENTITY b \"z\"><!ENTITY a \"x&b;y\">]><svg>&a;|&b;</svg>", "<svg>x&b;y|z</svg>", 2},
      {"<!DOCTYPE svg [<!ENTITY a 'one'><!ENTITY a 'two'>]><t>&a;</t>", "<t>two</t>", 1},
      {"<!DOCTYPE svg [ ]><svg/>", "<svg/>", 0},
      {"<?xml version='1.0' encoding='&e;'?><!DOCTYPE s [<!ENTITY e 'utf-8'>]><s/>",
       "<?xml version='1.0' encoding='utf-8'?><s/>", 1},
      {"<!DOCTYPE s [<!ENTITY " + long_name + " 'v'>]><s>&" + long_name + ";</s>", "<s>&" + long_name + ";</s>", 0},
      {"<!DOCTYPE s [<!ENTITY % p 'v'><!ENTITY x SYSTEM 'f'>]><s>&p;&x;&amp;&#65;</s>", "<s>&p;&x;&amp;&#65;</s>",
       0},
      {"<!DOCTYPE s [<!ENTITY amp 'AND'>]><s>&amp;</s>", "<s>AND</s>", 1},
      // An unterminated declaration runs to the end of the text.
      {"<s/><!DOCTYPE s [<!ENTITY a 'v'> &a;", "<s/>", 0},
  };
  for (const Case& c : cases) {
    const NormalizedSVG r = normalize(c.in);
    EXPECT_EQ(r.text, c.out) << c.in;
    EXPECT_EQ(r.entities_expanded, c.expanded) << c.in;
    // The doctype goes even when no reference was expanded, which is why changed is true for the
    // cases that count 0.
    EXPECT_TRUE(r.doctype_removed) << c.in;
    EXPECT_TRUE(r.changed) << c.in;
  }
}

TEST(Normalize, EntityValuesWithMarkupAreStyledLikeOtherMarkup) {
  // The rect exists only inside the entity value, so its blue fill shows that styling ran on the
  // expanded text.
  const NormalizedSVG r = normalize(
      "<!DOCTYPE svg [<!ENTITY shape '<rect class=\"a\"/>'>]><svg><style>.a{fill:blue}</style>&shape;</svg>");
  EXPECT_EQ(r.text, "<svg><rect fill=\"blue\"/></svg>");
}

TEST(Normalize, EntityBombIsLeftUnexpandedWithAWarning) {
  // A source of little more than 1 MiB would grow to 20 MiB. The limit is all or nothing: the text
  // comes back with its doctype and all 20 references, not expanded up to the cap.
  std::string text = "<!DOCTYPE svg [<!ENTITY big '" + std::string(1 << 20, 'x') + "'>]><svg>";
  for (int i = 0; i < 20; ++i) text += "&big;";
  text += "</svg>";
  const NormalizedSVG r = normalize(text);
  EXPECT_EQ(r.text, text);
  EXPECT_FALSE(r.changed);
  EXPECT_EQ(r.entities_expanded, 0);
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_NE(r.warnings[0].find("entity expansion"), std::string::npos);
  // Below the cap the same document expands.
  const svgscene::DoctypeExpansion small = svgscene::expand_doctype_entities(text, std::size_t{64} << 20);
  // 20 MiB fits under the 64 MiB passed here, so it was the size alone that stopped normalize()
  // above.
  EXPECT_FALSE(small.limit_reached);
  EXPECT_EQ(small.entities_expanded, 20u);
}

struct CssCase {
  const char* name;
  std::string in;
  std::string out;
};

TEST(Normalize, StyleSheetInlining) {
  const std::string sheet = "<style>rect{fill:red}.a{fill:blue}#b{fill:green}</style>";
  // New attributes are added last in double quotes, while an overwritten value keeps the quotes it
  // had. Once the document has a style sheet, class attributes are dropped whether or not a rule
  // used them; the one exception here is an empty class on an element without an id.
  const CssCase cases[] = {
      {"id beats class beats type", "<svg>" + sheet + "<rect class=\"a\" id=\"b\"/><rect class=\"a\"/><rect/></svg>",
       "<svg><rect id=\"b\" fill=\"green\"/><rect fill=\"blue\"/><rect fill=\"red\"/></svg>"},
      {"later rule wins a tie, across style elements",
       "<svg><style>.a{stroke:red}</style><style>.a{stroke:blue}</style><g class='a'/></svg>",
       "<svg><g stroke=\"blue\"/></svg>"},
      {"inline style wins over any rule and stays",
       "<svg><style>#x{fill:red}</style><rect id='x' style='fill:blue' fill='gray'/></svg>",
       "<svg><rect id='x' style='fill:blue' fill='gray'/></svg>"},
      {"quoted attribute overwritten in place, unquoted kept",
       "<svg><style>rect{fill:red}</style><rect fill='blue'/><rect fill=blue/></svg>",
       "<svg><rect fill='red'/><rect fill=blue/></svg>"},
      {"values escaped", "<svg><style>text{font-family:\"A&B\" 'C'<x}</style><text/></svg>",
       "<svg><text font-family=\"&quot;A&amp;B&quot; &apos;C&apos;&lt;x\"/></svg>"},
      {"self-closing style stays", "<svg><style/><rect class='a'/></svg>", "<svg><style/><rect class='a'/></svg>"},
      {"empty class stays without rules or id", "<svg><style>@media print{}</style><g class=''/><g id='i' class=''/></svg>",
       "<svg><g class=''/><g id='i'/></svg>"},
      {"unsupported properties change nothing but the class", "<svg><style>.a{transform:scale(2)}</style><g class='a'/></svg>",
       "<svg><g/></svg>"},
      {"the rule after an at-rule block applies",
       "<svg><style>@media screen{rect{fill:red}} .a{fill:blue}</style><rect class='a'/></svg>",
       "<svg><rect fill=\"blue\"/></svg>"},
      {"a descendant selector matches nothing", "<svg><style>g rect{fill:red}</style><grect/><rect/></svg>",
       "<svg><grect/><rect/></svg>"},
      {"prefixed elements match by local name", "<svg><style>rect{fill:red}</style><svg:rect/></svg>",
       "<svg><svg:rect fill=\"red\"/></svg>"},
  };
  for (const CssCase& c : cases) {
    const NormalizedSVG r = normalize(c.in);
    EXPECT_EQ(r.text, c.out) << c.name;
    // The flag must follow the text: the self-closing style case comes back equal to its input, so
    // changed has to be false there.
    EXPECT_EQ(r.changed, c.out != c.in) << c.name;
  }
}

TEST(Normalize, CssCountersAndWarnings) {
  const NormalizedSVG r = normalize(
      "<svg><style>/* c */ rect, circle:hover{fill:red;stroke:blue} @import url(very-long-file-name.css){}"
      " .a{fill:blue} g  rect{fill:green} x{unknown:1}</style>"
      "<rect class='a'/><rect/><circle class='a'/></svg>");
  // Rules are counted whole but skips are counted per selector, so the two overlap. The first rule
  // is used through rect and also adds a skip for circle:hover. The rule for x counts as used
  // although it matches no element and sets no supported property.
  EXPECT_EQ(r.css_rules, 4);         // rect,circle:hover / .a / g rect / x
  EXPECT_EQ(r.css_rules_used, 3);    // all but g rect
  EXPECT_EQ(r.css_rules_skipped, 3);  // the at-rule, circle:hover, g rect
  ASSERT_EQ(r.warnings.size(), 3u);
  // Warnings follow source order. The selector list is quoted without the space after its comma,
  // and the double space in the descendant selector shrinks to one.
  EXPECT_EQ(r.warnings[0], "unsupported selector left unapplied: rect,circle:hover");
  // The quoted at-rule is cut after 24 characters.
  EXPECT_EQ(r.warnings[1], "unsupported at-rule skipped: @import url(very-long-fi");
  EXPECT_EQ(r.warnings[2], "unsupported selector left unapplied: g rect");
  EXPECT_EQ(r.styled_elements, 3);
  EXPECT_EQ(r.declarations_applied, 5);  // rect: fill+stroke; rect: fill+stroke; circle: fill
  EXPECT_EQ(r.class_attrs_removed, 2);
  // The first rect takes fill and stroke from the rect rule, then .a replaces the fill, so it
  // counts 2 declarations and not 3.
  EXPECT_EQ(r.text, "<svg><rect fill=\"blue\" stroke=\"blue\"/><rect fill=\"red\" stroke=\"blue\"/>"
                    "<circle fill=\"blue\"/></svg>");

  const NormalizedSVG cut = normalize(
      "<svg><style>.aaaaaaaaaa, .bbbbbbbbbb, .cccccccccc, .dddddddddd:hover{fill:red}</style></svg>");
  ASSERT_EQ(cut.warnings.size(), 1u);
  // Only the fourth selector is unsupported, yet the warning quotes the list from its start and
  // cuts it before :hover.
  EXPECT_EQ(cut.warnings[0], "unsupported selector left unapplied: .aaaaaaaaaa,.bbbbbbbbbb,.cccccccccc,.dddd");
}

TEST(Normalize, UnclosedStyleIsLeftAsWrittenWithAWarning) {
  // The first sheet is closed and still applies. From the second style tag on, the text is kept,
  // since without an end tag there is no telling where the sheet stops.
  const std::string text = "<svg><style>.a{fill:red}</style><rect class='a'/><style>rect{fill:blue}<circle/></svg>";
  const NormalizedSVG r = normalize(text);
  EXPECT_EQ(r.text, "<svg><rect fill=\"red\"/><style>rect{fill:blue}<circle/></svg>");
  ASSERT_EQ(r.warnings.size(), 1u);
  EXPECT_NE(r.warnings[0].find("unclosed <style>"), std::string::npos);
}

TEST(Normalize, ParseDeclarations) {
  // Names are lower-cased, values keep their case, and both are trimmed. Pieces that are empty,
  // have no colon or have no value yield no entry; neither do the opacity behind the comment and
  // color. The priority mark stays part of the value.
  const std::vector<CssDeclaration> d =
      parse_declarations(" FILL : Red ; stroke-width:2 !important;; nope; /* c */ opacity:0.5; color:red; fill:");
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].name, "fill");
  EXPECT_EQ(d[0].value, "Red");
  EXPECT_EQ(d[1].name, "stroke-width");
  EXPECT_EQ(d[1].value, "2 !important");
}

}  // namespace
}  // namespace svgexport
