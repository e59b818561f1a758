// Smart-object sources: content tests, kinds, probes, the embedded source
// SVG, the two caches and temporary file names.
#include <gtest/gtest.h>

#include "photodoc/smart_object/smart_object.h"
#include "tests/photodoc/smart/pdf_fixture.h"
#include "tests/support/image_fixtures.h"

namespace {

using namespace photodoc;
using namespace photodoc::smart_object;

// Follows a smart-object source from recognising its bytes, through probing its size, title and
// pages, to the SVG text or decoded image made from it. Sources are built in memory and passed
// either as raw bytes or inside a layer. Converted pages and decoded images are kept in two caches
// shared by the whole process, so the tests that count entries clear them first. Content usually
// decides the kind, and the file name helps only where the content leaves it open.
Bytes bytes_of(const std::string& s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

// The fixed id of 7 is what appears as the "7-" prefix in the temporary file names.
std::unique_ptr<SmartObjectLayer> layer_of(const std::string& bytes, std::string name, Kind kind = svg) {
  auto l = std::make_unique<SmartObjectLayer>();
  l->source.assign(bytes.begin(), bytes.end());
  l->source_name = std::move(name);
  l->source_kind = kind;
  l->id = 7;
  return l;
}

// 2in by 1in is 144 by 72 points, and the blanks around the title let the probe show that it trims
// them.
const std::string kSvg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2in\" height=\"1in\"><title> Logo </title>"
                         "<rect width=\"10\" height=\"10\"/></svg>";

TEST(SmartSources, ContentTests) {
  EXPECT_FALSE(looks_like_pdf(bytes_of("%PDF")));
  // 4091 blanks plus the five-character marker end exactly at byte 4096. One more blank pushes the
  // marker over that limit, and it is no longer found.
  std::string at_end(4091, ' ');
  at_end += "%PDF-";
  EXPECT_EQ(at_end.size(), 4096u);
  EXPECT_TRUE(looks_like_pdf(bytes_of(at_end)));
  EXPECT_FALSE(looks_like_pdf(bytes_of(" " + at_end)));

  // A byte order mark and blank space may come before the root element. The tag itself is
  // case-sensitive, and blank space alone is not SVG.
  EXPECT_TRUE(looks_like_svg(bytes_of("\xEF\xBB\xBF\n\n  <svg/>")));
  EXPECT_TRUE(looks_like_svg(bytes_of("<?xml version=\"1.0\"?><svg/>")));
  EXPECT_FALSE(looks_like_svg(bytes_of("<SVG/>")));
  EXPECT_FALSE(looks_like_svg(bytes_of("   ")));

  // The length is given because building the string from the literal alone would stop at its zero
  // byte.
  EXPECT_TRUE(looks_like_tiff(bytes_of(std::string("MM\0*", 4))));
  // The BigTIFF signature, 43 in place of 42. In the next line the bytes of 42 are in the wrong
  // order for a little-endian "II" file.
  EXPECT_TRUE(looks_like_tiff(bytes_of(std::string("II+\0", 4))));
  EXPECT_FALSE(looks_like_tiff(bytes_of(std::string("II\0*", 4))));

  const std::string pdf_bytes = fixtures::make_pdf({"0 0 1 1 re f"});
  // PDF content with an .ai name, in any letter case, is Illustrator; with another extension it is
  // plain PDF, even as .eps.
  EXPECT_EQ(sniff_kind(bytes_of(pdf_bytes), "a/b.AI"), ai);
  EXPECT_EQ(sniff_kind(bytes_of(pdf_bytes), "x.eps"), pdf);
  // A dot in a directory name is no extension, so unknown bytes fall back to SVG. With a real
  // .tiff extension the name decides.
  EXPECT_EQ(sniff_kind(bytes_of("junk"), "dir.ai/file"), svg);
  EXPECT_EQ(sniff_kind(bytes_of("junk"), "file.tiff"), tiff);
  // A value outside the enumeration is named like SVG instead of failing.
  EXPECT_STREQ(kind_name(static_cast<Kind>(9)), "SVG");
  EXPECT_STREQ(kind_extension(tiff), ".tif");
}

TEST(SmartSources, ProbeKindsAndMessages) {
  SourceInfo info;
  std::string err;
  ASSERT_TRUE(probe(bytes_of(kSvg), "logo.svg", info, &err)) << err;
  EXPECT_EQ(info.kind, svg);
  EXPECT_DOUBLE_EQ(info.width_pt, 144);
  EXPECT_DOUBLE_EQ(info.height_pt, 72);
  EXPECT_EQ(info.title, "Logo");

  const std::string three = fixtures::make_pdf({"0 0 1 1 re f", "", ""}, "  My Page  ", "0 0 300 400");
  ASSERT_TRUE(probe(bytes_of(three), "p.pdf", info, &err)) << err;
  EXPECT_EQ(info.kind, pdf);
  EXPECT_EQ(info.page_count, 3);
  EXPECT_DOUBLE_EQ(info.width_pt, 300);
  EXPECT_EQ(info.title, "My Page");
  // A MediaBox of 0 0 0 400 has no width, so the file is refused although it can be read.
  EXPECT_FALSE(probe(bytes_of(fixtures::make_pdf({""}, "", "0 0 0 400")), "e.pdf", info, &err));
  EXPECT_EQ(err, "e.pdf: empty MediaBox");

  struct Case {
    std::string bytes, name, message;
  };
  const std::string embedded_svg = "<svg width=\"10\" height=\"20\"/>";
  // Most messages start with the file name. "<svgfont/>" gets past the content test because it
  // begins like an svg tag, then fails in the geometry parser, whose message has no name. Junk
  // named .tif is treated as an image, so its message speaks of one.
  const Case cases[] = {
      {"", "a.svg", "a.svg: empty file"},
      {"not svg at all", "a.svg", "a.svg: not an SVG, PDF or PDF-based Illustrator file"},
      {"<svgfont/>", "a.svg", "no <svg> root element"},
      {"%PDF-1.4 garbage", "b.pdf", "b.pdf: not a readable PDF"},
      {"junk bytes", "c.tif", "c.tif: not a readable image"},
      // The PostScript test comes before any search for the embedded block.
      {"%!PS-Adobe-3.0 EPSF-3.0\n%NORVANE-SOURCE-SVG-BEGIN\n" + fixtures::base64(embedded_svg) +
           "\n%NORVANE-SOURCE-SVG-END\n",
       "d.eps",
       "d.eps: PostScript-only Illustrator/EPS file (no PDF inside) — not placeable; the app converts it with "
       "Document.postscript_to_pdf first"},
  };
  for (const Case& c : cases) {
    // Cleared so that a message left by the previous case cannot satisfy the check.
    err.clear();
    EXPECT_FALSE(probe(bytes_of(c.bytes), c.name, info, &err)) << c.name;
    EXPECT_EQ(err, c.message);
  }
}

TEST(SmartSources, EmbeddedSourceSvgAndGuides) {
  const std::string inner =
      "<svg width=\"30\" height=\"40\"><g id=\"a\"><g id=\"norv_guides_layer\"><g><line/></g></g></g></svg>";
  const std::string block = "%NORVANE-SOURCE-SVG-BEGIN\n" + fixtures::base64(inner) + "\n%NORVANE-SOURCE-SVG-END\n";
  // The block sits between the PDF header and the first object, and the offsets allow for it, so
  // the file is still a valid PDF.
  const std::string ai_file = fixtures::make_pdf({"0 0 1 1 re f"}, "From PDF", "0 0 500 500", "%" + block);
  std::string out;
  ASSERT_TRUE(extract_embedded_svg(bytes_of(ai_file), out));
  // The 92 bytes encode to 124 characters, which base64 breaks after 76, so extraction has to read
  // across a line end.
  EXPECT_EQ(out, inner);
  // Cut at the nested group's end tag, the first after the id.
  EXPECT_EQ(strip_guides_layer(inner), "<svg width=\"30\" height=\"40\"><g id=\"a\"></g></g></svg>");
  // Text without a guides group comes back unchanged.
  EXPECT_EQ(strip_guides_layer("<svg/>"), "<svg/>");

  SourceInfo info;
  std::string err;
  ASSERT_TRUE(probe(bytes_of(ai_file), "art.ai", info, &err)) << err;
  EXPECT_EQ(info.kind, ai);
  EXPECT_TRUE(info.has_embedded_svg);
  // The embedded SVG sets the size, 30 against the MediaBox's 500, while the page count and the
  // title still come from the PDF.
  EXPECT_DOUBLE_EQ(info.width_pt, 30);
  EXPECT_EQ(info.page_count, 1);
  EXPECT_EQ(info.title, "From PDF");

  // A byte outside the alphabet: the block is ignored, the file read as PDF.
  std::string bad = ai_file;
  // The marker is 25 characters and its newline one more, so the star becomes the first character
  // of the encoded data.
  bad.insert(bad.find("%NORVANE-SOURCE-SVG-BEGIN") + 26, "*");
  EXPECT_FALSE(extract_embedded_svg(bytes_of(bad), out));
  ASSERT_TRUE(probe(bytes_of(bad), "art.ai", info, &err));
  EXPECT_FALSE(info.has_embedded_svg);
  // With the block ignored, the size comes from the MediaBox.
  EXPECT_DOUBLE_EQ(info.width_pt, 500);

  // A layer stored as ai keeps that kind whatever its name.
  auto layer = layer_of(bad, "renamed.pdf", ai);
  ASSERT_TRUE(probe_layer(*layer, info, &err));
  EXPECT_EQ(info.kind, ai);
}

TEST(SmartSources, ConvertedPagesAreCachedByContentAndPage) {
  clear_converted_pages();
  const std::string three = fixtures::make_pdf({"0 0 1 1 re f", "0 0 2 2 re f", "0 0 3 3 re f"});
  auto layer = layer_of(three, "three.pdf", pdf);
  std::string svg_text, err;
  // Pages count from 0 here, unlike in the converter. Index 7 is past the end and is clamped to
  // the third page before the cache key is formed.
  ASSERT_TRUE(svg_source_for(*layer, 7, svg_text, nullptr, &err)) << err;
  EXPECT_NE(svg_text.find("L3 3"), std::string::npos);
  ASSERT_TRUE(svg_source_for(*layer, 2, svg_text, nullptr, &err));
  EXPECT_EQ(converted_page_count(), 1u);  // page 7 was cached as index 2

  // Nine distinct sources push the first one out.
  for (int i = 0; i < 9; ++i) {
    // The changing width gives each file different bytes; identical ones would share an entry.
    auto l = layer_of(fixtures::make_pdf({"0 0 " + std::to_string(i + 5) + " 1 re f"}), "n.pdf", pdf);
    ASSERT_TRUE(svg_source_for(*l, 0, svg_text, nullptr, &err));
  }
  // Ten pages have been converted by now, one before the loop and nine in it, but the cache keeps
  // at most eight.
  EXPECT_EQ(converted_page_count(), 8u);

  auto tif = layer_of("II*\0", "", tiff);
  // A TIFF layer has no SVG form, so the call fails.
  EXPECT_FALSE(svg_source_for(*tif, 0, svg_text, nullptr, &err));
}

TEST(SmartSources, DecodedImagesAndTiffProbe) {
  clear_decoded_images();
  fixtures::TiffSpec spec;
  spec.width = 288;
  spec.height = 144;
  spec.dpi = 144;
  spec.samples.assign(288 * 144 * 3, 128);
  const std::vector<std::uint8_t> t = fixtures::make_tiff(spec);
  const std::string tiff_bytes(t.begin(), t.end());
  SourceInfo info;
  std::string err;
  ASSERT_TRUE(probe(bytes_of(tiff_bytes), "scan.tif", info, &err)) << err;
  EXPECT_EQ(info.kind, tiff);
  // 288 pixels at 144 dpi are 2 inches, or 144 points.
  EXPECT_DOUBLE_EQ(info.width_pt, 144);
  EXPECT_DOUBLE_EQ(info.height_pt, 72);
  EXPECT_EQ(info.pixel_width, 288);
  // Probing a TIFF decodes it, and the image stays cached for a later draw.
  EXPECT_EQ(decoded_image_count(), 1u);
  spec.dpi = 0;
  const std::vector<std::uint8_t> t2 = fixtures::make_tiff(spec);
  ASSERT_TRUE(probe(Bytes(t2), "plain.tif", info, &err));
  // Without a resolution one pixel counts as one point.
  EXPECT_DOUBLE_EQ(info.width_pt, 288);

  for (int i = 0; i < 4; ++i) {
    // A new sample value per round changes the bytes and so the content hash, which forces a
    // separate entry.
    spec.samples.assign(288 * 144 * 3, static_cast<std::uint16_t>(i));
    const std::vector<std::uint8_t> ti = fixtures::make_tiff(spec);
    DecodedImage d;
    ASSERT_TRUE(decode_image(Bytes(ti), "x.tif", d, &err));
  }
  // Six different images were decoded, two by probing and four here; the cache keeps four.
  EXPECT_EQ(decoded_image_count(), 4u);
  forget_decoded_image(source_hash(Bytes(t2)));
  EXPECT_EQ(decoded_image_count(), 4u);  // already pushed out
}

TEST(SmartSources, RepeatedDecodeSharesTheCachedImage) {
  clear_decoded_images();
  fixtures::TiffSpec spec;
  spec.width = 2;
  // Six samples are two RGB pixels.
  spec.samples = {10, 20, 30, 40, 50, 60};
  const std::vector<std::uint8_t> a = fixtures::make_tiff(spec);
  DecodedImage da, db;
  std::string err;
  ASSERT_TRUE(decode_image(Bytes(a), "a.tif", da, &err));
  ASSERT_TRUE(decode_image(Bytes(a), "a.tif", db, &err));
  EXPECT_EQ(da.image.get(), db.image.get());  // a hit shares the image
}

TEST(SmartSources, TempFileNames) {
  struct Case {
    std::string name;
    Kind kind;
    std::string expect;
  };
  // The directory part is dropped, and a colon or a tab becomes an underscore. A blank name turns
  // into "Smart Object". The extension follows the layer's kind, and the leading dot of ".hidden"
  // does not start one, so .tif is added after the whole name.
  const Case cases[] = {
      {"/x/y/a:b.c.svg", svg, "7-a_b.c.svg"},
      {"   ", pdf, "7-Smart Object.pdf"},
      {".hidden", tiff, "7-.hidden.tif"},
      {"tab\there.ai", ai, "7-tab_here.ai"},
  };
  for (const Case& c : cases) EXPECT_EQ(temp_file_name(*layer_of("", c.name, c.kind)), c.expect) << c.name;
}

}  // namespace
