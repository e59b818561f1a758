/*
 * Checks how SVG text goes onto a pasteboard and comes back off it, using the in-memory
 * pasteboard. Writing puts the same text under three types; reading tries those types in a fixed
 * order and takes the first usable one. A type is declared before its string is set.
 */
#include <gtest/gtest.h>

#include "engine/pasteboard.h"

namespace engine {
namespace {

TEST(Pasteboard, WriteFillsAllThreeTypesAndDropsEarlierOnes) {
  MemoryPasteboard pb;
  // An unrelated type is put there first, to show that the write replaces the whole declaration
  // and does not add to it.
  pb.clearAndDeclare({"text/uri-list"});
  pb.setString("text/uri-list", "file:///x");
  writeSVGToPasteboard(pb, "<svg/>");
  EXPECT_EQ(pb.stringForType(norvElementsPasteboardType), "<svg/>");
  EXPECT_EQ(pb.stringForType(svgImagePasteboardType), "<svg/>");
  EXPECT_EQ(pb.stringForType(plainTextPasteboardType), "<svg/>");
  EXPECT_EQ(pb.stringForType("text/uri-list"), std::nullopt);
}

TEST(Pasteboard, ReaderPrefersOwnTypeThenNeedsSvg) {
  struct Case {
    const char* own;
    const char* image;
    const char* plain;
    std::optional<std::string> expected;
  } cases[] = {
      {nullptr, nullptr, "just text", std::nullopt},
      {nullptr, nullptr, "before <svg> after", std::string("before <svg> after")},
      {"not svg at all", nullptr, "<svg/>", std::string("not svg at all")},  // the own type is trusted
      {"", "<svg id='i'/>", "<svg id='p'/>", std::string("<svg id='i'/>")},  // empty own type falls through
      {"", "no svg here", "<svg id='p'/>", std::string("<svg id='p'/>")},
      {nullptr, "<SVG/>", nullptr, std::nullopt},  // the test is case-sensitive
  };
  for (const Case& c : cases) {
    MemoryPasteboard pb;
    pb.clearAndDeclare({norvElementsPasteboardType, svgImagePasteboardType, plainTextPasteboardType});
    // A null in the table leaves the type declared but without a string, which is a different case
    // from an empty string.
    if (c.own) pb.setString(norvElementsPasteboardType, c.own);
    if (c.image) pb.setString(svgImagePasteboardType, c.image);
    if (c.plain) pb.setString(plainTextPasteboardType, c.plain);
    EXPECT_EQ(readSVGFromPasteboard(pb), c.expected);
  }
}

}  // namespace
}  // namespace engine
