#include "scene/effects/referenced_defs.h"

#include <gtest/gtest.h>

#include <string>

#include "scene/core/reader.h"

namespace svgscene {
namespace {

constexpr std::size_t kRoomy = 262144;

std::string collect(const std::string& body, const std::string& markup, std::size_t limit = kRoomy) {
  const Document doc = parse_document("<svg id=\"root\">" + body + "</svg>");
  return collect_referenced_defs(doc.root, markup, limit);
}

TEST(ReferencedDefs, FollowsReferencesBreadthFirst) {
  const std::string defs =
      R"svg(<defs id="d"><linearGradient id="g1" data-norv-nid="7" xlink:href="#g0"/>)svg"
      R"svg(<linearGradient id="g0"><stop offset="0"/></linearGradient></defs>)svg";
  EXPECT_EQ(collect(defs, R"svg(<path fill="url(#g1)"/>)svg"),
            R"svg(<linearGradient id="g1" xlink:href="#g0"/><linearGradient id="g0"><stop offset="0"/></linearGradient>)svg");
  // Both forms to one id: included once.
  EXPECT_EQ(collect(defs, R"svg(<path fill="url(#g0)"/><use href="#g0"/>)svg"),
            R"svg(<linearGradient id="g0"><stop offset="0"/></linearGradient>)svg");
}

TEST(ReferencedDefs, ReferenceForms) {
  const std::string body = R"svg(<pattern id="a" href="#b"/><pattern id="b" href="#a"/><rect id="r"/>)svg";
  struct Case {
    const char* markup;
    const char* want;
  };
  const Case cases[] = {
      // Two patterns that reference each other: each once.
      {R"svg(<rect fill="url(#a)"/>)svg", R"svg(<pattern id="a" href="#b"/><pattern id="b" href="#a"/>)svg"},
      // Blanks and single quotes inside the parentheses.
      {R"svg(<rect style="fill:url(  'b' )"/>)svg", ""},
      {R"svg(<rect style="fill:url(  '#r' )"/>)svg", R"svg(<rect id="r"/>)svg"},
      // A blank ends the id.
      {R"svg(<rect style="fill:url(#r x)"/>)svg", R"svg(<rect id="r"/>)svg"},
      // Not a local reference.
      {R"svg(<image href="data:#r"/><rect fill="url(data:#r)"/>)svg", ""},
      // The document's svg and a defs element add nothing.
      {R"svg(<use href="#root"/><use href='#d'/>)svg", ""},
      // An id the markup defines itself is still looked up.
      {R"svg(<rect id="r"/><use href="#r"/>)svg", R"svg(<rect id="r"/>)svg"},
      {R"svg(<use href="#missing"/><use href="#r)svg", R"svg(<rect id="r"/>)svg"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(collect(body + "<defs id=\"d\"/>", c.markup), c.want) << c.markup;
}

TEST(ReferencedDefs, LimitLeavesOutWhatDoesNotFit) {
  const std::string body =
      R"svg(<linearGradient id="big" href="#tiny"><stop offset="0"/><stop offset="1"/></linearGradient>)svg"
      R"svg(<rect id="tiny"/><rect id="small"/>)svg";
  const std::string markup = R"svg(<path fill="url(#big)" stroke="url(#small)"/>)svg";
  const std::string big = R"svg(<linearGradient id="big" href="#tiny"><stop offset="0"/><stop offset="1"/></linearGradient>)svg";
  EXPECT_EQ(collect(body, markup, 0), "");
  EXPECT_EQ(collect(body, markup, big.size()), big);
  // Too big for the limit: big and what only it references are left out,
  // the later, smaller one still fits.
  EXPECT_EQ(collect(body, markup, big.size() - 1), R"svg(<rect id="small"/>)svg");
  EXPECT_EQ(collect(body, markup), big + R"svg(<rect id="small"/><rect id="tiny"/>)svg");
}

}  // namespace
}  // namespace svgscene
