// PDF pages converted to SVG: operators, colours, numbers, counts and the
// page and failure rules.
#include <gtest/gtest.h>

#include "photodoc/smart_object/pdf_to_svg.h"
#include "tests/photodoc/smart/pdf_fixture.h"

namespace {

using namespace photodoc::smart_object;

// Feeds small generated PDFs to the page converter and checks the SVG text, the counts and the
// messages that come back. Content streams go through make_pdf into convert, which passes on the
// raw bytes and a page number counted from 1. Tests that care about the markup alone use the
// shorter helper after it. Damage inside a page still gives a usable result with a message, while
// input that is no PDF gives none, so ok and message are checked separately.
PdfToSvgResult convert(const std::string& pdf, int page = 1) {
  return pdf_page_to_svg(reinterpret_cast<const std::uint8_t*>(pdf.data()), pdf.size(), page);
}

// Drops ok and the message, so a failed conversion shows up as an expected substring that is
// missing.
std::string page_svg(const std::string& content) { return convert(fixtures::make_pdf({content})).svg; }

TEST(PdfToSvg, RectangleFillPage) {
  const PdfToSvgResult r = convert(fixtures::make_pdf({"0 0 10 20 re f"}));
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.message, "");
  // Path points stay in PDF coordinates, where y points up. The group's matrix turns the page
  // over: y = 0 lands on 200, the bottom edge in SVG.
  EXPECT_EQ(r.svg,
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"200\" viewBox=\"0 0 100 200\">\n"
            "<g transform=\"matrix(1 0 0 -1 0 200)\">\n"
            "<path fill=\"#000000\" d=\"M0 0 L10 0 L10 20 L0 20 Z\"/>\n"
            "</g>\n</svg>\n");
  EXPECT_EQ(r.paths, 1);
  EXPECT_EQ(r.fills, 1);
  EXPECT_EQ(r.strokes, 0);
  EXPECT_EQ(r.media_box, (std::array<double, 4>{0, 0, 100, 200}));
}

TEST(PdfToSvg, OperatorTable) {
  struct Case {
    const char* content;
    const char* expect;  // a substring of the SVG
  };
  // The cm case shows the matrix applied to the points and the line width: (1, 1) becomes 2 * 1 +
  // 10 = 12 and the width 1 becomes 2. Width 0 is drawn as 1, and a grey of .5 rounds up to 80
  // hex. The v curve repeats the current point as its first control point, and y repeats the end
  // point as its second. An l without a current point starts the path, a Q without its q is
  // ignored, and an l with a name for an operand adds nothing.
  const Case cases[] = {
      {"2 0 0 2 10 10 cm 0 0 m 1 1 l S", "<path fill=\"none\" stroke=\"#000000\" stroke-width=\"2\" d=\"M10 10 L12 12\"/>"},
      {"0 w 0 0 m 5 0 l S", "stroke-width=\"1\""},
      {".5 g 0 0 1 1 re f", "fill=\"#808080\""},
      {"1 0 0 rg 0 0 1 1 re f", "fill=\"#ff0000\""},
      {"0 0 0 1 k 0 0 1 1 re f", "fill=\"#000000\""},
      {"1 0 0 0 k 0 0 1 1 re f", "fill=\"#00ffff\""},
      {"0 0 1 RG 0 0 1 1 re S", "stroke=\"#0000ff\""},
      {"1 0 0 rg 0 1 0 sc 0 0 1 1 re f", "fill=\"#ff0000\""},
      {"5 5 l 6 6 l f", "d=\"M5 5 L6 6\""},
      {"0 0 m 1 2 3 4 5 6 c f", "d=\"M0 0 C1 2 3 4 5 6\""},
      {"0 0 m 3 4 5 6 v f", "d=\"M0 0 C0 0 3 4 5 6\""},
      {"0 0 m 1 2 5 6 y f", "d=\"M0 0 C1 2 5 6 5 6\""},
      {"0 0 m 4 0 l 4 4 l h f*", "fill-rule=\"evenodd\" d=\"M0 0 L4 0 L4 4 Z\""},
      {"0 0 m 4 0 l b", "fill=\"#000000\" stroke=\"#000000\" stroke-width=\"1\" d=\"M0 0 L4 0 Z\""},
      {"q 1 0 0 rg Q 0 0 1 1 re f", "fill=\"#000000\""},
      {"Q 0 0 1 1 re f", "d=\"M0 0 L1 0 L1 1 L0 1 Z\""},
      {"12.5 3 m 0.00004 -0.00004 l 1.23456 1 l S", "d=\"M12.5 3 L0 0 L1.2346 1\""},
      {"0 0 m /x l S", "d=\"M0 0\""},
  };
  // Each fragment becomes a page of its own, so colours and matrices set by one case cannot reach
  // the next.
  for (const Case& c : cases) {
    const std::string svg = page_svg(c.content);
    // The closing quote in a d="..." pattern pins the end of the path, so an extra segment would
    // fail the match.
    EXPECT_NE(svg.find(c.expect), std::string::npos) << c.content << "\n" << svg;
  }
}

TEST(PdfToSvg, ClipsAndSkippedKinds) {
  PdfToSvgResult r = convert(fixtures::make_pdf({"0 0 5 5 re W n"}));
  // A clip is counted but not written as a path; when the same path is also filled, as in the next
  // case, it adds to both counts.
  EXPECT_EQ(r.paths, 0);
  EXPECT_EQ(r.clips, 1);
  r = convert(fixtures::make_pdf({"0 0 5 5 re W f"}));
  EXPECT_EQ(r.paths, 1);
  EXPECT_EQ(r.clips, 1);

  // A text-only page: valid SVG, empty group, "text" once per BT, Tj, TJ.
  r = convert(fixtures::make_pdf({"BT /F1 12 Tf (Hi) Tj [(a) 2 (b)] TJ ET /Im1 Do /a0 gs /Sh sh 0 1 0 scn"}));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.paths, 0);
  EXPECT_NE(r.svg.find("<g transform=\"matrix(1 0 0 -1 0 200)\">\n</g>"), std::string::npos);
  // Kinds are listed in the order they first appear, and the counts run parallel to them.
  ASSERT_EQ(r.skipped_kinds, (std::vector<std::string>{"text", "xobject", "gstate", "shading", "colorspace"}));
  EXPECT_EQ(r.skipped_counts, (std::vector<std::int32_t>{3, 1, 1, 1, 1}));

  r = convert(fixtures::make_pdf({"BI /W 1 /H 1 /BPC 8 /CS /G ID x EI 0 0 1 1 re f"}));
  ASSERT_TRUE(r.ok);
  // The raw bytes between ID and EI are stepped over without stopping the scanner, so the
  // rectangle after the image is still drawn.
  EXPECT_EQ(r.message, "");
  EXPECT_EQ(r.skipped_kinds, (std::vector<std::string>{"inline-image"}));
  EXPECT_EQ(r.paths, 1);
}

TEST(PdfToSvg, PagesAndFailures) {
  const std::string three = fixtures::make_pdf({"0 0 1 1 re f", "0 0 2 2 re f", "0 0 3 3 re f"});
  // Page numbers outside the file are clamped: 0 gives the first page and 9 the last of three.
  EXPECT_NE(convert(three, 0).svg.find("L1 1"), std::string::npos);
  EXPECT_NE(convert(three, 2).svg.find("L2 2"), std::string::npos);
  EXPECT_NE(convert(three, 9).svg.find("L3 3"), std::string::npos);

  PdfToSvgResult r = pdf_page_to_svg(nullptr, 0, 1);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "empty input");
  r = convert("this is not a PDF at all");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "not a readable PDF");
  EXPECT_TRUE(r.svg.empty());

  // Damaged content: what was read before the damage is kept.
  r = convert(fixtures::make_pdf({"0 0 4 4 re f (unterminated"}));
  ASSERT_TRUE(r.ok);
  // A message does not mean failure here; ok stays true and the rectangle before the open string
  // is kept.
  EXPECT_EQ(r.message, "scanner stopped early (partial content)");
  EXPECT_EQ(r.paths, 1);

  // A damaged cross-reference table is repaired by the reader.
  std::string broken = fixtures::make_pdf({"0 0 4 4 re f"});
  // The marker and its newline are 10 characters, so this overwrites the three digits of the
  // offset. 999 lies beyond the end of this small file.
  broken.replace(broken.find("startxref\n") + 10, 3, "999");
  r = convert(broken);
  EXPECT_TRUE(r.ok) << r.message;

  // A file that cannot be opened is reported with its path.
  r = pdf_file_page_to_svg("/nonexistent/file.pdf", 1);
  EXPECT_EQ(r.message, "cannot open /nonexistent/file.pdf");
}

TEST(PdfToSvg, NumberAndColourText) {
  EXPECT_EQ(format_pdf_number(12.5), "12.5");
  EXPECT_EQ(format_pdf_number(3), "3");
  EXPECT_EQ(format_pdf_number(0), "0");
  // Rounds to zero at four decimals and must lose its sign as well, so that "-0" does not get into
  // path data.
  EXPECT_EQ(format_pdf_number(-0.00001), "0");
  EXPECT_EQ(format_pdf_number(1.23456), "1.2346");
  EXPECT_EQ(format_pdf_number(-7.25), "-7.25");
  EXPECT_EQ(format_pdf_number(100), "100");
  // Components are clamped to 0 to 1, scaled by 255 and rounded: 0.5 gives 127.5, then 128, or 80
  // hex; 0.1 gives 25.5, then 26, or 1a.
  EXPECT_EQ(rgb_color_text(0.5, 1, 0), "#80ff00");
  EXPECT_EQ(rgb_color_text(-1, 2, 0.1), "#00ff1a");
}

}  // namespace
