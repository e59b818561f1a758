// The one entity reader and expander under its two rule sets: XML's (the
// drawing) and the flat one of pasting and the export normaliser.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "scene/core/doctype_entities.h"
#include "util/concat.h"

namespace svgscene {
namespace {

std::string expand_with(std::string_view decl, std::string_view text, const EntityRules& rules,
                        std::size_t cap = 1 << 20) {
  EntityTable table;
  read_entity_declarations(decl, rules, table);
  std::string out;
  EXPECT_TRUE(expand_entity_references(text, table, rules, cap, out));
  return out;
}

TEST(DoctypeEntityRules, XmlAndFlatRulesDifferAsDocumented) {
  struct Case {
    const char* decl;
    const char* text;
    const char* xml;
    const char* flat;
  };
  const Case cases[] = {
      // The first declaration binds in XML; the flat rules keep the last.
      {"<!ENTITY a '1'><!ENTITY a '2'>", "&a;", "1", "2"},
      // Values nest in XML; the flat rules insert them as written.
      {"<!ENTITY a '&b;!'><!ENTITY b 'x'>", "&a;", "x!", "&b;!"},
      // Predefined, numeric and undeclared references stay.
      {"<!ENTITY a 'v'>", "&amp;&#65;&zz;&a;&", "&amp;&#65;&zz;v&", "&amp;&#65;&zz;v&"},
      // Parameter and external entities declare nothing.
      {"<!ENTITY % p 'x'><!ENTITY e SYSTEM 'f.xml'>", "&p;&e;", "&p;&e;", "&p;&e;"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(expand_with(c.decl, c.text, kXmlEntityRules), c.xml) << c.decl;
    EXPECT_EQ(expand_with(c.decl, c.text, kFlatEntityRules), c.flat) << c.decl;
  }
  // A value that refers to itself stops at the nesting depth.
  const std::string self = expand_with("<!ENTITY a 'x&a;'>", "&a;", kXmlEntityRules);
  EXPECT_EQ(self, "xxxxxxxx&a;");
}

TEST(DoctypeEntityRules, GrowthIsCapped) {
  EntityTable table;
  read_entity_declarations(kb::concat("<!ENTITY k '", std::string(100, 'k'), "'>"), kXmlEntityRules, table);
  std::string out;
  std::uint32_t count = 0;
  EXPECT_FALSE(expand_entity_references("&k;&k;&k;", table, kXmlEntityRules, 250, out, &count));
  EXPECT_EQ(out.size(), 250u);
  const DoctypeExpansion d = expand_doctype_entities("<!DOCTYPE s [<!ENTITY k 'kkkk'>]>&k;&k;&k;", 2);
  EXPECT_TRUE(d.limit_reached);
  EXPECT_EQ(d.text, "<!DOCTYPE s [<!ENTITY k 'kkkk'>]>&k;&k;&k;");
  const DoctypeExpansion ok = expand_doctype_entities("<!DOCTYPE s [<!ENTITY k 'kkkk'>]>&k;&k;&k;", 64);
  EXPECT_FALSE(ok.limit_reached);
  EXPECT_EQ(ok.text, "kkkkkkkkkkkk");
  EXPECT_EQ(ok.entities_expanded, 3u);
}

}  // namespace
}  // namespace svgscene
