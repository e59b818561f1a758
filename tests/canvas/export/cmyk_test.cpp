// The CMYK PDF path: swatch map, content-stream rewriter and file rewrite.
#include <gtest/gtest.h>

#include "canvas/export/cmyk_swatches.h"
#include "canvas/export/content_rewrite.h"
#include "canvas/export/pdf_cmyk.h"
#include "tests/canvas/export/export_test_util.h"
#include "util/base64.h"

namespace svgexport {
namespace {

using export_test::make_pdf;
using export_test::stream_body;

// The key is 0xRRGGBB and the inks are fractions, so the 0,100,100,0 percent of the swatch JSON
// below becomes 0, 1, 1, 0 here.
const CmykSwatchMap kRed = {{0xFF0000, Cmyk{0, 1, 1, 0}}};

// --- swatch map -------------------------------------------------------------

std::string swatch_json(std::string_view hex, std::string_view id = "s1", std::string_view cmyk = "0,100,100,0") {
  std::string c(cmyk);
  std::string parts[4];
  int i = 0;
  // Splits "c,m,y,k" at the commas. The text must hold exactly three of them, because i indexes
  // the four parts without a check.
  for (char ch : c) {
    if (ch == ',') ++i;
    else parts[i] += ch;
  }
  return "{\"id\":\"" + std::string(id) + "\",\"name\":\"n\",\"hex\":\"" + std::string(hex) + "\",\"c\":" + parts[0] +
         ",\"m\":" + parts[1] + ",\"y\":" + parts[2] + ",\"k\":" + parts[3] + "}";
}

// The JSON is placed inside a double-quoted attribute, where a raw quote would end the value
// early.
std::string escape_quotes(const std::string& s) {
  std::string out;
  for (char c : s) out += c == '"' ? std::string("&quot;") : std::string(1, c);
  return out;
}

TEST(CmykSwatches, ReadFromTheSvgText) {
  const std::string red = swatch_json("#FF0000");
  struct Case {
    const char* name;
    std::string svg;
    CmykSwatchMap want;
  };
  const std::string b64_red = kb::base64_encode("[" + red + "]");
  // The same swatch is kept without any user when the list is plain JSON, but a Base64 list needs
  // an element that names its id or its colour. One element without an id discards the whole map,
  // good swatches included, whereas a swatch with an unusable colour or no ink numbers is merely
  // left out. Inks are divided by 100 with no limits applied, so 120 becomes 1.2 and -10 becomes
  // -0.1.
  const Case cases[] = {
      {"no attribute", "<svg/>", {}},
      {"JSON list counts its own colours as used", "<svg se:swatches=\"[" + escape_quotes(red) + "]\"/>", kRed},
      {"Base64 list: unused", "<svg se:swatches=\"" + b64_red + "\"/>", {}},
      {"Base64 list: used by id", "<svg se:swatches=\"" + b64_red + "\"><rect se:fill-swatch=\"s1\"/></svg>", kRed},
      {"Base64 list: used by colour", "<svg se:swatches=\"" + b64_red + "\"><rect fill=\"#ff0000\"/></svg>", kRed},
      {"single quotes are not read", "<svg se:swatches='[" + red + "]'/>", {}},
      {"an element without id empties the map",
       "<svg se:swatches=\"[" + escape_quotes(red) + ",{&quot;name&quot;:&quot;x&quot;,&quot;hex&quot;:&quot;#00ff00&quot;}]\"/>",
       {}},
      {"the earlier of two equal colours wins",
       "<svg se:swatches=\"[" + escape_quotes(red) + "," + escape_quotes(swatch_json("#ff0000", "s2", "1,2,3,4")) + "]\"/>",
       kRed},
      {"three digits, alpha pairs and none are skipped",
       "<svg se:swatches=\"[" + escape_quotes(swatch_json("#f00")) + "," + escape_quotes(swatch_json("#ff000080")) + "," +
           escape_quotes(swatch_json("none")) + "]\"/>",
       {}},
      {"percentages are not clamped",
       "<svg se:swatches=\"[" + escape_quotes(swatch_json("#00FF00", "g", "120,-10,0,50")) + "]\"/>",
       {{0x00FF00, Cmyk{1.2, -0.1, 0, 0.5}}}},
      {"swatches without CMYK numbers are skipped",
       "<svg se:swatches=\"[{&quot;id&quot;:1,&quot;name&quot;:&quot;n&quot;,&quot;hex&quot;:&quot;#ff0000&quot;}]\"/>",
       {}},
      {"broken Base64", "<svg se:swatches=\"@@@\"/>", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(read_cmyk_swatches(c.svg), c.want) << c.name;
}

TEST(CmykSwatches, PrefersCmyk) {
  // A mode of CMYK or rgb settles the answer whatever the list says. With no mode, or with an
  // unknown one such as "other", a usable swatch list is enough to prefer CMYK.
  const std::string list = "se:swatches=\"[" + escape_quotes(swatch_json("#FF0000")) + "]\"";
  EXPECT_FALSE(svg_prefers_cmyk("<svg/>"));
  EXPECT_TRUE(svg_prefers_cmyk("<svg " + list + "/>"));
  EXPECT_TRUE(svg_prefers_cmyk("<svg data-norv-color-mode=\"CMYK\"/>"));
  EXPECT_FALSE(svg_prefers_cmyk("<svg data-norv-color-mode=\"rgb\" " + list + "/>"));
  EXPECT_TRUE(svg_prefers_cmyk("<svg data-norv-color-mode=\"other\" " + list + "/>"));
}

// --- content streams --------------------------------------------------------

TEST(ContentRewrite, Table) {
  // Names a stream may select with cs or CS. The family tells how the numbers of a later sc are
  // read: three for RGB, one for grey, and no conversion for the rest.
  const ColorSpaceResources resources = {{"/CS0", ColorSpaceFamily::kRGB},
                                         {"/CS1", ColorSpaceFamily::kOther},
                                         {"/G0", ColorSpaceFamily::kGray}};
  struct Case {
    const char* in;
    const char* out;  // null: not rewritten
    int count;
  };
  // A swatch colour set through sc needs a switch to /DeviceCMYK. The next colour that isn't a
  // swatch must therefore select /CS0 again, once, or its three numbers would be read in the wrong
  // space. When the switch happens between q and Q, Q brings the old space back and nothing is
  // added. Text in strings and comments is never taken for operators, and an inline image leaves
  // the whole stream as it was, even the rg before it.
  const Case cases[] = {
      {"1 0 0 rg 0 0 5 5 re f", "0 1 1 0 k 0 0 5 5 re f", 1},
      {"1 0 0 RG", "0 1 1 0 K", 1},
      {"0.5 0 0 rg", nullptr, 0},
      {"1.0 0.0 0.0 rg", "0 1 1 0 k", 1},
      {"1 0 0 0 rg", nullptr, 0},
      {"/CS0 cs 1 0 0 sc 0 0 1 sc 0 0 1 sc", "/CS0 cs /DeviceCMYK cs 0 1 1 0 scn /CS0 cs 0 0 1 sc 0 0 1 sc", 1},
      {"/CS0 cs q 1 0 0 sc Q 0 0 1 sc", "/CS0 cs q /DeviceCMYK cs 0 1 1 0 scn Q 0 0 1 sc", 1},
      {"/P0 scn 1 0 0 0 k", nullptr, 0},
      {"BT 1 0 0 rg (hi) Tj ET", "BT 0 1 1 0 k (hi) Tj ET", 1},
      {"1 0 0 rg BI /W 1 /H 1 ID x EI", nullptr, 0},
      {"(1 0 0 rg) Tj", nullptr, 0},
      {"% 1 0 0 rg\n<31 30> Tj", nullptr, 0},
      {"1 g", nullptr, 0},
      {"/CS1 cs 1 0 0 sc", nullptr, 0},        // an indexed or other space: never a swatch colour
      {"1 0 0 sc", nullptr, 0},                // the initial space is grey
      {"/DeviceRGB CS 1 0 0 SC", "/DeviceRGB CS /DeviceCMYK CS 0 1 1 0 SCN", 1},
      {"[1 0 0] 0 d 1 0 0 rg", "[1 0 0] 0 d 0 1 1 0 k", 1},
  };
  for (const Case& c : cases) {
    std::string out;
    // Starts at -1 so that an expected 0 proves the function sets the count even when it changes
    // nothing.
    std::int32_t count = -1;
    const bool changed = rewrite_content_stream(c.in, kRed, out, count, resources);
    EXPECT_EQ(changed, c.out != nullptr) << c.in;
    EXPECT_EQ(count, c.count) << c.in;
    if (c.out) {
      EXPECT_EQ(out, c.out) << c.in;
    }
  }
  // Grey converts only when white is a swatch; a grey space takes one number.
  const CmykSwatchMap white = {{0xFFFFFF, Cmyk{0, 0, 0, 0}}};
  std::string out;
  std::int32_t count = 0;
  // Grey 1 stands for white, 0xFFFFFF, so both the g operator and the sc in the grey space match
  // the swatch, giving a count of 2.
  ASSERT_TRUE(rewrite_content_stream("1 g /G0 cs 1 sc", white, out, count, resources));
  EXPECT_EQ(out, "0 0 0 0 k /G0 cs /DeviceCMYK cs 0 0 0 0 scn");
  EXPECT_EQ(count, 2);
}

TEST(ContentRewrite, Numbers) {
  // Numbers are rounded to four decimals and lose their trailing zeros. A tiny negative value
  // keeps its sign and comes out as "-0", while negative zero itself is written "0".
  const std::pair<double, const char*> cases[] = {{1, "1"},          {0, "0"},       {-0.0, "0"},
                                                  {0.5, "0.5"},      {0.12345, "0.1235"}, {0.00001, "0"},
                                                  {-0.00001, "-0"}, {-2, "-2"},      {1.2, "1.2"}};
  for (const auto& [v, want] : cases) EXPECT_EQ(format_pdf_number(v), want) << v;
  EXPECT_EQ(format_cmyk(Cmyk{0, 1, 0.25, 1.2}), "0 1 0.25 1.2");
  // Token 4 is the rg operator, and operands are gathered backwards from it. Getting four for a
  // limit of three is how a run such as "1 0 0 0 rg" can be told from a proper one.
  const std::vector<ContentToken> tokens = tokenize_content("9 1 0 0 rg");
  EXPECT_EQ(collect_operands(tokens, 4, 3).size(), 4u);  // one more than the limit shows a longer run
}

// --- file rewrite -----------------------------------------------------------

std::string deflated(std::string_view s) {
  std::string z;
  EXPECT_TRUE(zlib_deflate(s, z));
  return z;
}

// The bodies refer to one another by number, and make_pdf() numbers them by position. The catalog
// must therefore come first, the page tree second and the page third.
std::string page_objects_prefix() { return "<< /Type /Catalog /Pages 2 0 R >>"; }
std::string pages_object() { return "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"; }

// The stream data of object `number` in a file, inflated when asked.
std::string stream_of(const std::string& pdf, int number, bool inflate) {
  // Takes the first place where this text occurs, so the number must not be the tail of an earlier
  // one: "4 0 obj" is also found inside "14 0 obj". The files here stay below ten objects.
  const std::string header = std::to_string(number) + " 0 obj";
  const std::size_t at = pdf.find(header);
  if (at == std::string::npos) return "<missing>";
  // The 7 is the length of "stream\n". The search simply runs on from the header, so the object
  // asked for must have a stream, or the data of a later object would be returned.
  const std::size_t s = pdf.find("stream\n", at) + 7;
  const std::size_t e = pdf.find("\nendstream", s);
  const std::string data = pdf.substr(s, e - s);
  if (!inflate) return data;
  std::string out;
  return zlib_inflate(data, out) ? out : "<not inflated>";
}

// Every cross-reference entry points at the first digit of its object.
void expect_valid_xref(const std::string& pdf) {
  // The newline in front keeps the search from stopping at "startxref", which also ends in "xref".
  const std::size_t x = pdf.rfind("\nxref\n");
  ASSERT_NE(x, std::string::npos);
  std::size_t p = pdf.find('\n', pdf.find('\n', x + 6) + 1) + 1;  // after "0 N" and the free entry
  for (int n = 1;; ++n) {
    if (pdf.compare(p, 7, "trailer") == 0) break;
    // An entry opens with a ten-digit byte offset. It is exactly 20 bytes long with its line end,
    // which is why p moves on by 20 below.
    const std::size_t off = std::stoull(pdf.substr(p, 10));
    // The added 6 is the length of " 0 obj". Comparing at the offset itself catches a table left
    // stale after a stream before the object grew or shrank.
    EXPECT_EQ(pdf.compare(off, std::to_string(n).size() + 6, std::to_string(n) + " 0 obj"), 0) << "object " << n;
    p += 20;
  }
  const std::size_t sx = pdf.rfind("startxref\n");
  // x is the newline before the table, so the table itself starts at x + 1.
  EXPECT_EQ(std::stoull(pdf.substr(sx + 10)), x + 1);
}

TEST(PdfCmyk, FlateStreamRewritten) {
  // One swatch colour in a compressed stream. The new content has another length, so the
  // dictionary's /Length and the offsets in the cross-reference table must be worked out again.
  // The extra /Info entry shows that the trailer's other keys are carried over.
  const std::string content = "q 1 0 0 rg 0 0 10 10 re f Q";
  const std::string pdf = make_pdf({page_objects_prefix(), pages_object(),
                                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R >>",
                                    stream_body(" /Filter /FlateDecode", deflated(content))},
                                   " /Info 1 0 R");
  std::int32_t count = -1;
  const std::string out = pdf_to_cmyk_with_swatches(pdf, kRed, &count);
  EXPECT_EQ(count, 1);
  const std::string data = stream_of(out, 4, false);
  ASSERT_GE(data.size(), 2u);
  // The first two bytes of a zlib stream state its window size and compression level class, so
  // these checks pin the settings used for deflating.
  EXPECT_EQ(static_cast<unsigned char>(data[0]), 0x78);
  EXPECT_EQ(static_cast<unsigned char>(data[1]), 0x5E);
  EXPECT_EQ(stream_of(out, 4, true), "q 0 1 1 0 k 0 0 10 10 re f Q");
  EXPECT_NE(out.find("/Length " + std::to_string(data.size())), std::string::npos);
  // Size 5 is the four objects plus the free entry 0.
  EXPECT_NE(out.find("trailer\n<< /Size 5 /Root 1 0 R /Info 1 0 R >>"), std::string::npos);
  // 15 bytes cover the version line (9) and the binary comment line (6).
  EXPECT_EQ(out.substr(0, 15), pdf.substr(0, 15));
  expect_valid_xref(out);
}

TEST(PdfCmyk, IndirectLengthArraysAndForms) {
  // Object 4 takes its length from object 5, and the 8 there matches "1 0 0 RG". The rewritten "0
  // 1 1 0 K" has 9 bytes, so keeping the reference would cut the stream short. Objects 4, 6 and 7
  // hold one swatch colour each, which makes the count 3. The image is named in the resources like
  // the form, yet stays untouched.
  const std::string pdf = make_pdf({
      page_objects_prefix(), pages_object(),
      "<< /Type /Page /Parent 2 0 R /Contents [4 0 R 6 0 R] /Resources << /XObject << /F 7 0 R /I 8 0 R >> >> >>",
      "<< /Length 5 0 R >>\nstream\n1 0 0 RG\nendstream",
      "8",
      stream_body("", "1 0 0 rg /F Do /I Do"),
      stream_body(" /Type /XObject /Subtype /Form /BBox [0 0 1 1]", "1 0 0 rg"),
      stream_body(" /Type /XObject /Subtype /Image /Width 1 /Height 1", "1 0 0 rg"),
  });
  std::int32_t count = 0;
  const std::string out = pdf_to_cmyk_with_swatches(pdf, kRed, &count);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(stream_of(out, 4, false), "0 1 1 0 K");
  // The dictionary keeps the white space that followed "obj"; the indirect
  // length became a direct one.
  EXPECT_NE(out.find("4 0 obj\n\n<< /Length 9 >>"), std::string::npos);
  EXPECT_NE(out.find("5 0 obj\n8\nendobj"), std::string::npos);       // its object stays
  EXPECT_EQ(stream_of(out, 6, false), "0 1 1 0 k /F Do /I Do");
  EXPECT_EQ(stream_of(out, 7, false), "0 1 1 0 k");
  EXPECT_EQ(stream_of(out, 8, false), "1 0 0 rg");  // an image is never content
  expect_valid_xref(out);
}

TEST(PdfCmyk, ColourSpacesFromThePageResources) {
  // The page has no resources of its own and inherits them from the page tree, where the colour
  // spaces sit behind a further reference. An ICC profile with three components is treated as RGB.
  // The indexed space and the four-component profile are left alone, although the same numbers
  // follow them.
  const std::string pdf = make_pdf({
      page_objects_prefix(),
      "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources << /ColorSpace 5 0 R >> >>",
      "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>",
      stream_body("", "/CS0 cs 1 0 0 sc /CS1 cs 1 0 0 sc /CS2 cs 1 0 0 sc"),
      "<< /CS0 [/ICCBased 6 0 R] /CS1 [/Indexed /DeviceRGB 1 <ff000000ff00>] /CS2 [/ICCBased 7 0 R] >>",
      stream_body(" /N 3", "icc"),
      stream_body(" /N 4", "icc"),
  });
  std::int32_t count = 0;
  const std::string out = pdf_to_cmyk_with_swatches(pdf, kRed, &count);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(stream_of(out, 4, false), "/CS0 cs /DeviceCMYK cs 0 1 1 0 scn /CS1 cs 1 0 0 sc /CS2 cs 1 0 0 sc");
}

TEST(PdfCmyk, UnchangedInputs) {
  const std::string page = "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>";
  struct Case {
    const char* name;
    std::string pdf;
  };
  // Apart from the first case, each input holds "1 0 0 rg", which would be converted in a plain
  // file. The feature in the case's name is thus what stops the rewrite. An object stream, an
  // /Encrypt entry or a gap in the numbering holds back the whole file, even where the page's own
  // stream is readable.
  const Case cases[] = {
      {"no matching colour", make_pdf({page_objects_prefix(), pages_object(), page, stream_body("", "0 0 1 rg")})},
      {"inline image", make_pdf({page_objects_prefix(), pages_object(), page,
                                 stream_body("", "1 0 0 rg BI /W 1 /H 1 /CS /G /BPC 8 ID \x01 EI")})},
      {"DCT stream", make_pdf({page_objects_prefix(), pages_object(), page,
                               stream_body(" /Filter /DCTDecode", "1 0 0 rg")})},
      {"filter chain", make_pdf({page_objects_prefix(), pages_object(), page,
                                 stream_body(" /Filter [/FlateDecode /ASCIIHexDecode]", deflated("1 0 0 rg"))})},
      {"decode parameters", make_pdf({page_objects_prefix(), pages_object(), page,
                                      stream_body(" /DecodeParms << /Predictor 1 >>", "1 0 0 rg")})},
      {"object stream", make_pdf({page_objects_prefix(), pages_object(), page, stream_body("", "1 0 0 rg"),
                                  stream_body(" /Type /ObjStm /N 0 /First 0", "")})},
      {"encrypted", make_pdf({page_objects_prefix(), pages_object(), page, stream_body("", "1 0 0 rg")},
                             " /Encrypt << >>")},
      {"numbering gap", make_pdf({page_objects_prefix(), pages_object(), page, stream_body("", "1 0 0 rg")})
                            .replace(0, 0, "")},
      {"stream length past the end", make_pdf({page_objects_prefix(), pages_object(), page,
                                               "<< /Length 99999 >>\nstream\n1 0 0 rg\nendstream"})},
      {"not a PDF", "%PS-Adobe 1 0 0 rg trailer"},
  };
  for (const Case& c : cases) {
    std::string pdf = c.pdf;
    // make_pdf() can't leave a gap, so the header of object 4 is turned into "5 0 obj" afterwards.
    // The page then refers to an object 4 that doesn't exist.
    if (std::string_view(c.name) == "numbering gap") {
      const std::size_t at = pdf.find("4 0 obj");
      pdf.at(at) = '5';
    }
    std::int32_t count = -1;
    // Compares with the local copy, since the numbering case was edited after it was built.
    EXPECT_EQ(pdf_to_cmyk_with_swatches(pdf, kRed, &count), pdf) << c.name;
    EXPECT_EQ(count, 0) << c.name;
  }
  const std::string plain = make_pdf({page_objects_prefix(), pages_object(), page, stream_body("", "1 0 0 rg")});
  std::int32_t count = -1;
  // The red fill would convert with kRed. Here the swatches come from the SVG text, which has
  // none, so the file comes back byte for byte.
  EXPECT_EQ(pdf_to_cmyk(plain, "<svg/>", &count), plain);  // no swatches
  EXPECT_EQ(count, 0);
}

TEST(PdfCmyk, Helpers) {
  std::string trailer;
  // The copy must run to the ">>" that closes the outer dictionary: the one after /Y 1 ends the
  // inner dictionary, and the single brackets of the ID strings don't count as nesting.
  EXPECT_TRUE(extract_trailer("x trailer\n<< /Size 3 /ID [<a> <b>] /X << /Y 1 >> >>\nstartxref", trailer));
  EXPECT_EQ(trailer, "<< /Size 3 /ID [<a> <b>] /X << /Y 1 >> >>");
  EXPECT_FALSE(extract_trailer("trailer x", trailer));
  EXPECT_EQ(resolve_indirect_length("1 0 obj 5 endobj 12 0 obj\n 73 \nendobj", 12), 73);
  // "112 0 obj" contains "12 0 obj", but the number must match as a whole. A missing object and
  // one that isn't a plain number both give -1.
  EXPECT_EQ(resolve_indirect_length("112 0 obj 5 endobj", 12), -1);
  EXPECT_EQ(resolve_indirect_length("12 0 obj << >> endobj", 12), -1);

  std::string big(300000, 'a'), z, back;
  // 7919 leaves 15 when divided by 26, so the letters run a, p, e and so on, repeating after 26.
  // Such text packs very small, and inflating it must grow the output far beyond the size of the
  // input.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + (i * 7919) % 26);
  ASSERT_TRUE(zlib_deflate(big, z));
  ASSERT_TRUE(zlib_inflate(z, back));
  EXPECT_EQ(back, big);
  EXPECT_FALSE(zlib_inflate("xy", back));
  // Half a stream still starts with a valid header, so the failure has to come from noticing that
  // the end was never reached.
  EXPECT_FALSE(zlib_inflate(z.substr(0, z.size() / 2), back));  // truncated
}

}  // namespace
}  // namespace svgexport
