/*
 * Runs prune_unsupported() over short documents and checks the text, the counters and the sorted
 * list of removed names. Removing an unsupported element takes out its tags and keeps what stood
 * between them. References that point outside the document are cut as well, as whole use elements
 * or as single attributes.
 */
#include "canvas/export/prune.h"

#include <gtest/gtest.h>

namespace svgexport {
namespace {

TEST(Prune, Table) {
  struct Case {
    const char* name;
    const char* in;
    const char* out;
  };
  // In the url case a reference goes only if the value starts with url( and is closed. The mask
  // with a leading space and the clip-path without a closing bracket therefore stay, though both
  // name another file.
  const Case cases[] = {
      {"children of an unsupported element stay in place", "<svg><foo a='1'><g/></foo></svg>", "<svg><g/></svg>"},
      {"prefixed names are not on the list", "<svg><svg:rect/><se:title>t</se:title></svg>",
       "<svg><se:title>t</se:title></svg>"},
      {"local use stays, external and missing links go",
       "<svg><use href='#a'/><use xlink:href='o.svg#a'>x</use><use></use></svg>", "<svg><use href='#a'/>x</svg>"},
      {"xlink:href decides over href", "<svg><use xlink:href='#a' href='b.svg'/></svg>",
       "<svg><use xlink:href='#a' href='b.svg'/></svg>"},
      {"external gradient link removed, stops kept",
       "<svg><linearGradient id='g' xlink:href='lib.svg#g' href='x'><stop/></linearGradient></svg>",
       "<svg><linearGradient id='g'><stop/></linearGradient></svg>"},
      {"url references", "<svg><rect fill='url(#g)' stroke='url(other.svg#g)' mask=' url(x.svg#m)' "
                         "filter=\"url('f.svg#f')\" clip-path='url(x.svg#c'/></svg>",
       "<svg><rect fill='url(#g)' mask=' url(x.svg#m)' clip-path='url(x.svg#c'/></svg>"},
  };
  for (const Case& c : cases) EXPECT_EQ(prune_unsupported(c.in).text, c.out) << c.name;
}

TEST(Prune, Counters) {
  const PrunedSVG r = prune_unsupported(
      "<svg><foo><bar/></foo><foo></foo><use href='x.svg'/><pattern href='p.svg#p' xlink:href='q.svg'/>"
      "<rect fill='url(a.svg#b)'/><zed>never closed</svg>");
  // Two foo elements and one bar; the list of names below holds each name once.
  EXPECT_EQ(r.unsupported_removed, 3);
  EXPECT_EQ(r.external_uses_removed, 1);
  // The pattern has both href and xlink:href, and each removed attribute counts.
  EXPECT_EQ(r.external_links_removed, 2);
  EXPECT_EQ(r.external_refs_removed, 1);
  EXPECT_EQ(r.unclosed_skipped, 1);  // zed: its tags cannot be paired
  EXPECT_EQ(r.removed_elements, (std::vector<std::string>{"bar", "foo"}));
  EXPECT_TRUE(r.changed);
  EXPECT_EQ(r.text, "<svg><pattern/><rect/><zed>never closed</svg>");

  const PrunedSVG same = prune_unsupported("<svg><g><rect/></g></svg>");
  EXPECT_FALSE(same.changed);
  EXPECT_EQ(same.text, "<svg><g><rect/></g></svg>");
  EXPECT_TRUE(prune_unsupported("").text.empty());
}

}  // namespace
}  // namespace svgexport
