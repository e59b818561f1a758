/*
 * Feeds short byte strings to the document reader and checks which way each one is taken: by
 * raster signature, by file extension, as a PDF or PostScript page, or as SVG text. Photo formats
 * go to a port, and the one used in most tests records every call and then fails. The recorded
 * calls show which steps were tried and in what order, and the message shows where reading ended.
 * An SVG result is checked by its text, which has to be UTF-8.
 */
#include "app/document/read_dispatch.h"

#include <gtest/gtest.h>

#include "util/base64.h"

namespace {

using namespace norvdoc;

// Every method notes its call and returns an error, so no test gets a document from the port. The
// reasons differ on purpose, since the reader builds its own message from them.
struct RecordingPhotoPort : PhotoReadPort {
  std::vector<std::string> calls;
  kb::Status openImageData(std::string_view, const std::string& hint) override {
    calls.push_back("image " + hint);
    return kb::make_error("no photo model");
  }
  kb::Status openHistoricalAtPath(const std::string& path) override {
    calls.push_back("historical " + path);
    return kb::make_error("no");
  }
  kb::Status openCameraRawData(std::string_view, const std::string& path) override {
    calls.push_back("raw " + path);
    // The empty reason makes the reader put its own explanation in its place, as the camera raw
    // check further down expects.
    return kb::make_error("");
  }
};

std::string error_of(std::string_view bytes, const std::string& path = "/d/file.bin") {
  RecordingPhotoPort port;
  auto r = read_document_bytes(bytes, path, "public.data", port);
  // Success gives a text that equals no expected message, so a file opened by mistake fails the
  // comparison.
  return r ? std::string("(ok)") : r.error().message;
}

TEST(ReadDispatch, SignatureTable) {
  // Samples with a zero byte are given an explicit length, because a std::string made from a plain
  // literal ends at the first zero.
  struct Case {
    std::string bytes;
    RasterFormat f;
  } cases[] = {
      {"8BPS", RasterFormat::psd},
      {"BM\x01\x02", RasterFormat::bmp},
      {"GIF89a", RasterFormat::gif},
      {std::string("II\x2A\x00", 4), RasterFormat::tiff},
      {std::string("MM\x00\x2A", 4), RasterFormat::tiff},
      {"\x89PNG\r\n\x1a\n", RasterFormat::png},
      {"\xFF\xD8\xFF\xE0", RasterFormat::jpeg},
      {std::string("\xFF\x0A\x00\x00", 4), RasterFormat::jpeg_xl},
      {"v/1\x01", RasterFormat::openexr},
      {std::string("RIFF\x10\x00\x00\x00WEBP", 12), RasterFormat::webp},
      {std::string("RIFF\x10\x00\x00\x00WEB", 11), RasterFormat::none},  // WebP needs 12 bytes
      {std::string("\x00\x00\x00\x18", 4) + "ftypheic", RasterFormat::iso_media},
      {std::string("\x00\x00\x00\x0CJXL ", 8), RasterFormat::jpeg_xl},
      {"BM", RasterFormat::none},  // fewer than 4 bytes
      {"<svg", RasterFormat::none},
  };
  for (const Case& c : cases) EXPECT_EQ(raster_signature(c.bytes), c.f) << c.bytes;
}

TEST(ReadDispatch, TinyFilesAreNeitherImageNorPage) {
  // The samples run from 0 to 3 bytes, each below the 4 that a raster signature needs, so even
  // "BM" is not taken for a bitmap.
  for (std::string b : {std::string(), std::string("a"), std::string("BM"), std::string("<sv")})
    EXPECT_EQ(error_of(b), "This file is neither an image nor an SVG/PDF page.") << b;
  // Two bytes are enough to be known as PostScript, so a short file may not be refused for its
  // size before this is looked at.
  EXPECT_EQ(error_of("%!"), "Could not convert this PostScript/EPS file to PDF for editing.");
  EXPECT_EQ(error_of("<html>hello</html>"), "This file is neither an image nor an SVG/PDF page.");
}

TEST(ReadDispatch, PdfHeaderWithinTheFirst4096Bytes) {
  const std::string near = std::string(4000, 'j') + "%PDF-1.7\n";
  const std::string far = std::string(4092, 'j') + "%PDF-1.7\n";  // starts inside, ends outside
  const std::string beyond = std::string(4096, 'j') + "%PDF-1.7\n";
  EXPECT_TRUE(looks_like_pdf(near));
  EXPECT_FALSE(looks_like_pdf(far));
  EXPECT_FALSE(looks_like_pdf(beyond));
  // The four characters suffice without a version number. The next sample is just as long but
  // holds only three of them, after another byte.
  EXPECT_TRUE(looks_like_pdf("%PDF"));
  EXPECT_FALSE(looks_like_pdf("x%PD"));
  // rfind with position 0 tests for a prefix. What follows it is the reason for the failure, which
  // this test leaves open.
  EXPECT_EQ(error_of(near).rfind("Could not open the rasterized page: ", 0), 0u);
}

TEST(ReadDispatch, SvgTextOpensAsVectorInItsEncoding) {
  // The text comes back as UTF-8 whatever the file's encoding: mark,
  // declaration, UTF-8, else Latin-1.
  const std::string body = "<svg xmlns='http://www.w3.org/2000/svg'><title>Caf\xC3\xA9</title></svg>";
  // In Latin-1 the byte E9 is one letter, and in UTF-8 it becomes the pair C3 A9; likewise B1
  // becomes C2 B1 and FF becomes C3 BF. The UTF-16 sample has 14 bytes: 2 for the mark and 2 for
  // each of the 6 characters. A declaration is returned as written, so it may still name Latin-1
  // although the text is now UTF-8.
  struct Case {
    const char* what;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"UTF-8", body, body},
      {"UTF-8 with a mark", "\xEF\xBB\xBF" + body, body},
      {"declared Latin-1", "<?xml version='1.0' encoding='ISO-8859-1'?><svg><title>Caf\xE9</title></svg>",
       "<?xml version='1.0' encoding='ISO-8859-1'?><svg><title>Caf\xC3\xA9</title></svg>"},
      {"undeclared Latin-1", "<svg><title>Caf\xE9 \xB1\xFF</title></svg>",
       "<svg><title>Caf\xC3\xA9 \xC2\xB1\xC3\xBF</title></svg>"},
      {"UTF-16 LE with a mark", std::string("\xFF\xFE<\0s\0v\0g\0/\0>\0", 14), "<svg/>"},
  };
  for (const Case& c : cases) {
    RecordingPhotoPort port;
    auto r = read_document_bytes(c.bytes, "/d/a.svg", "public.svg-image", port);
    ASSERT_TRUE(r) << c.what << ": " << r.error().message;
    EXPECT_EQ(r->kind, ReadKind::vector_svg) << c.what;
    EXPECT_FALSE(r->embedded) << c.what;
    EXPECT_EQ(r->svg, c.text) << c.what;
    EXPECT_TRUE(port.calls.empty()) << c.what;
  }
  // Text without an svg element stays refused in any encoding.
  EXPECT_EQ(error_of("<html>Caf\xE9</html>"), "This file is neither an image nor an SVG/PDF page.");
}

TEST(ReadDispatch, OurPdfAiAndEpsOpenAsTheirSourceSvg) {
  const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg'><rect width='3' height='4'/></svg>";
  const std::string b64 = kb::base64_encode(svg);
  // Each line of the block starts with a percent sign, which makes it a comment in both PDF and
  // PostScript. The reader has to drop the signs and join the pieces, here 20 characters and the
  // rest, before decoding.
  const std::string carried = "%NORVANE-SOURCE-SVG-BEGIN\n%" + b64.substr(0, 20) + "\n%" + b64.substr(20) +
                              "\n%NORVANE-SOURCE-SVG-END\n";
  // The path ends in .ai for both heads, so it is the content that leads to the carried SVG.
  for (std::string head : {"%PDF-1.4\n", "%!PS-Adobe-3.0 EPSF-3.0\n"}) {
    RecordingPhotoPort port;
    auto r = read_document_bytes(head + "junk\n" + carried + "%%EOF", "/d/a.ai", "", port);
    ASSERT_TRUE(r) << head;
    EXPECT_EQ(r->kind, ReadKind::vector_svg);
    EXPECT_EQ(r->svg, svg);
    EXPECT_TRUE(port.calls.empty()) << "never rasterised";
  }
  // A block with nothing in it is refused, not read as an empty drawing. The next one fails
  // because @ is not a base64 character.
  EXPECT_FALSE(read_embedded_source_svg("%NORVANE-SOURCE-SVG-BEGIN\n%%NORVANE-SOURCE-SVG-END"));
  EXPECT_FALSE(read_embedded_source_svg("%NORVANE-SOURCE-SVG-BEGIN\n%@@@@\n%NORVANE-SOURCE-SVG-END"));
  EXPECT_FALSE(read_embedded_source_svg("%NORVANE-SOURCE-SVG-BEGIN\n" + b64));  // no end marker
}

TEST(ReadDispatch, PhotoFormatsGoToThePortAndAreRefusedWithItsMessage) {
  // One port serves three reads, so its list also proves their order. The image step is given the
  // bare file name, the other two the whole path.
  RecordingPhotoPort port;
  auto png = read_document_bytes("\x89PNG\r\n\x1a\n....", "/d/p.png", "", port);
  ASSERT_FALSE(png);
  EXPECT_EQ(png.error().message, "Could not open this image: no photo model");
  // These bytes match no signature, so the extension alone sends them to the raw step.
  auto raw = read_document_bytes("whatever", "/d/p.CR2", "", port);
  ASSERT_FALSE(raw);
  EXPECT_EQ(raw.error().message, "Could not open this camera raw file: the system's raw decoder could not render it");
  // A historical reader that fails falls through to the other steps.
  auto tga = read_document_bytes("<svg/>", "/d/x.tga", "", port);
  EXPECT_TRUE(tga);
  EXPECT_EQ(port.calls, (std::vector<std::string>{"image p.png", "raw /d/p.CR2", "historical /d/x.tga"}));

  NoPhotoModelPort none;
  // With an empty path the signature still leads to the image step. This port's reason follows the
  // same opening words as the recording port's.
  auto jpeg = read_document_bytes("\xFF\xD8\xFF\xE0", "", "public.jpeg", none);
  ASSERT_FALSE(jpeg);
  EXPECT_EQ(jpeg.error().message, "Could not open this image: photo documents cannot be opened in this version of Tavelle");
}

}  // namespace
