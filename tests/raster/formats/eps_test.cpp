// EPS and DCS files: hand-written files read to the expected planes, the
// writer's layout lines and data, the screen and spot-function rules, and
// the DCS plate names and file writing that must stay inside their folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "raster/formats/eps.h"
#include "raster/formats/pict.h"
#include "raster/formats/resource_fork.h"
#include "tests/raster/formats/format_test_support.h"

namespace eps_tests {

namespace fs = std::filesystem;
using format_test::Doc;
using tavelle::test::TempDir;

// Tests the EPS code from both ends: text built by hand is read into planes, and documents are
// written to text that is searched for exact lines or read back. write_eps asks for the largest
// encoded size, writes into a buffer of that size and keeps only the bytes reported. read_text
// saves a string to a file first, because the reader takes a path, and header supplies the opening
// lines of hand-made files. The options are passed by pointer and the writer may change them, so a
// test that reuses them has to allow for that. The DCS test works on real files, since a master
// refers to its plates by file name.
std::string write_eps(const TesselImageDocument* d, int binary, TesselEPSOptions* opt = nullptr) {
  const uint64_t cap = tessel_eps_document_max_encoded_length_with_options(d, binary, 0, opt);
  EXPECT_GT(cap, 0u);
  std::vector<uint8_t> out(cap);
  uint64_t n = 0;
  EXPECT_EQ(tessel_eps_document_write_bytes_with_options(d, binary, 0, opt, out.data(), cap, &n), TESSEL_OK);
  return std::string(out.begin(), out.begin() + static_cast<long>(n));
}

// Doc takes over whatever the reader produced, so callers interested only in the status can drop
// the result.
Doc read_text(const TempDir& dir, const std::string& name, const std::string& text, int* rc) {
  tavelle::test::write_bytes(dir / name, text);
  TesselImageDocument* d = nullptr;
  *rc = tessel_read_eps_document((dir / name).c_str(), &d);
  return Doc(d);
}

// Builds everything up to the first data byte. The quoted name at the end of the ImageData line
// says which line the data follows, so beginimage has to appear again on a line of its own. The
// fixed 2 before it goes with hexadecimal data, as in the writer's own output below.
std::string header(int cols, int rows, int bits, int channels, int pad, int row_bytes) {
  return "%!PS-Adobe-2.0 EPSF-1.2\n%ImageData: " + std::to_string(cols) + " " + std::to_string(rows) + " " +
         std::to_string(bits) + " " + std::to_string(channels) + " " + std::to_string(pad) + " " +
         std::to_string(row_bytes) + " 2 \"beginimage\"\nbeginimage\n";
}

TEST(EpsRead, BitmapRowsAndTheirPadding) {
  TempDir dir;
  int rc = 0;
  // 9 columns: 2 data bytes, a plane row of 2; file bits are 1 for white.
  Doc nine = read_text(dir, "nine.eps", header(9, 1, 1, 1, 0, 2) + "7F7F\n", &rc);
  ASSERT_EQ(rc, TESSEL_OK);
  // Each file byte is inverted on the way in: 7F becomes 80.
  EXPECT_EQ(format_test::pixels(nine.get(), 0), (std::vector<uint8_t>{0x80, 0x80}));
  // 17 columns: 3 data bytes, the plane's fourth byte zeroed.
  Doc seventeen = read_text(dir, "seventeen.eps", header(17, 1, 1, 1, 0, 3) + "00 FF 7f\n", &rc);
  ASSERT_EQ(rc, TESSEL_OK);
  // 00, FF and 7F become FF, 00 and 80. Plane rows have an even length, so 3 data bytes get a
  // fourth. The input also shows that spaces between bytes and lower-case digits are accepted.
  EXPECT_EQ(format_test::pixels(seventeen.get(), 0), (std::vector<uint8_t>{0xFF, 0x00, 0x80, 0x00}));
  // Refusals: no data start line, a wrong row length, two channels, short data.
  read_text(dir, "nostart.eps", "%!PS-Adobe-2.0 EPSF-1.2\n%ImageData: 9 1 1 1 0 2 2 \"beginimage\"\n", &rc);
  EXPECT_EQ(rc, TESSEL_ERROR_IO);
  // 9 one-bit columns need 2 bytes, so a stated row length of 3 contradicts the width.
  read_text(dir, "rowbytes.eps", header(9, 1, 1, 1, 0, 3) + "7F7F7F\n", &rc);
  EXPECT_EQ(rc, TESSEL_ERROR_UNSUPPORTED_FORMAT);
  read_text(dir, "two.eps", header(2, 1, 8, 2, 0, 2) + "0000\n", &rc);
  EXPECT_EQ(rc, TESSEL_ERROR_UNSUPPORTED_FORMAT);
  // Two rows of 2 bytes need 4 bytes, but the text holds only 3.
  read_text(dir, "short.eps", header(9, 2, 1, 1, 0, 2) + "7F7F\n7F", &rc);
  EXPECT_EQ(rc, TESSEL_ERROR_IO);
  // An empty start name is a header that cannot be used, so it gives a different status from a
  // named line that is never found.
  read_text(dir, "empty-start.eps", "%!PS-Adobe-2.0 EPSF-1.2\n%ImageData: 9 1 1 1 0 2 2 \"\"\n7F7F\n", &rc);
  EXPECT_EQ(rc, TESSEL_ERROR_UNSUPPORTED_FORMAT);
  read_text(dir, "nops.eps", "GIF89a-----------\n", &rc);
  EXPECT_EQ(rc, TESSEL_ERROR_UNSUPPORTED_FORMAT);
}

TEST(EpsWrite, RoundTripsAndDataLayout) {
  TempDir dir;
  Doc cmyk = format_test::make_doc(4, 6, 8, 4, TESSEL_MODE_CMYK);
  // The i * 3 offset makes the planes differ, so swapped channels would fail the comparison. The
  // largest value is 3 * 40 + 5 * 7 + 9 = 164, which fits a byte.
  for (int i = 0; i < 4; ++i) format_test::fill_plane(cmyk.get(), i, [i](int r, int c) { return r * 40 + c * 7 + i * 3; });
  for (int binary : {0, 1}) {
    SCOPED_TRACE(binary);
    const std::string file = write_eps(cmyk.get(), binary);
    EXPECT_NE(file.find("%%DocumentProcessColors: Cyan Magenta Yellow Black\n"), std::string::npos);
    int rc = 0;
    Doc back = read_text(dir, "c.eps", file, &rc);
    ASSERT_EQ(rc, TESSEL_OK);
    ASSERT_EQ(back->mode, TESSEL_MODE_CMYK);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(format_test::pixels(back.get(), i), format_test::pixels(cmyk.get(), i));
  }
  // RGB 10 x 3 in hexadecimal: three data lines of 80 digits.
  Doc rgb = format_test::make_doc(3, 10, 8, 3, TESSEL_MODE_RGB);
  const std::string file = write_eps(rgb.get(), 0);
  // 12 is the length of the searched text, ten letters and two newlines. The leading newline keeps
  // the search from stopping at the quoted name in the ImageData line.
  const size_t start = file.find("\nbeginimage\n") + 12;
  const size_t end = file.find("grestore end");
  ASSERT_NE(end, std::string::npos);
  // A row holds 10 bytes for each of three colours and one pad channel: 40 bytes, or 80 digits.
  // The untouched document is black, so the pad is zero as well.
  EXPECT_EQ(file.substr(start, end - start),
                                                 std::string(80, '0') + "\n" + std::string(80, '0') + "\n" +
                                                 std::string(80, '0') + "\n");
  // The fields are columns, rows, bits, channels, pad channels, bytes in one channel's row, and
  // the 2 for hexadecimal.
  EXPECT_NE(file.find("%ImageData: 10 3 8 3 1 10 2 \"beginimage\"\n"), std::string::npos);
  // Indexed writes RGB with a grey pad channel; it reads back as RGB.
  Doc indexed = format_test::make_doc(2, 2, 8, 1, TESSEL_MODE_INDEXED);
  // The pixels are all left at index 0, so changing this one entry is enough to see 200 in the
  // first plane read back.
  indexed->color_table[0][0] = 200;
  int rc = 0;
  Doc back = read_text(dir, "i.eps", write_eps(indexed.get(), 0), &rc);
  ASSERT_EQ(rc, TESSEL_OK);
  EXPECT_EQ(back->mode, TESSEL_MODE_RGB);
  EXPECT_EQ(format_test::pixels(back.get(), 0)[0], 200);
}

TEST(EpsWrite, OptionsBoxAndResolution) {
  Doc grey = format_test::make_doc(20, 30, 8, 1, TESSEL_MODE_MONOCHROME);
  // Resolution is 16.16 fixed point: 144 << 16 is 9437184, the number expected in the scale line
  // below.
  grey->style.resolution = 144u << 16;
  TesselEPSOptions opt{};
  opt.bitmap_as_mask = 1;
  const std::string file = write_eps(grey.get(), 0, &opt);
  // The mask option does not apply to an 8-bit image, and the writer clears it in the caller's own
  // struct.
  EXPECT_EQ(opt.bitmap_as_mask, 0);
  // The negative row term flips the image, because rows are stored from the top while PostScript
  // counts upwards.
  EXPECT_NE(file.find("cols rows 8 [cols 0 0 rows neg 0 rows]\n"), std::string::npos);
  // The box is the pixel size in points; at 144 per inch the image is scaled
  // by a half and fills its lower-left quarter.
  EXPECT_NE(file.find("%%BoundingBox: 0 0 30 20\n"), std::string::npos);
  // 72 * 65536 / 9437184 is 0.5, the factor applied to both the columns and the rows.
  EXPECT_NE(file.find("72 65536 mul 9437184 div dup cols mul exch rows mul scale\n"), std::string::npos);
  opt = TesselEPSOptions{};
  opt.has_bounding_box = 1;
  // Equal corners enclose no area. Such a box is refused through a maximum length of 0, so no
  // write is attempted.
  opt.bounding_box_min = tessel_point_make(10, 5);
  opt.bounding_box_max = tessel_point_make(10, 5);
  EXPECT_EQ(tessel_eps_document_max_encoded_length_with_options(grey.get(), 0, 0, &opt), 0u);
  EXPECT_EQ(tessel_eps_document_max_encoded_length(grey.get(), 0, 1), 0u);  // the unsupported flag
}

TEST(EpsScreens, CustomCellsAndSpotFunctionText) {
  int32_t first = 0, last = 0, scale = 0;
  // Angles are 16.16 fixed point degrees. 30 has no custom cells, while 0, 45 and 90 do.
  EXPECT_EQ(tessel_eps_custom_cell_ids(30 << 16, &first, &last, &scale), TESSEL_ERROR_UNSUPPORTED_FORMAT);
  ASSERT_EQ(tessel_eps_custom_cell_ids(45 << 16, &first, &last, &scale), TESSEL_OK);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(last, 8);
  // The scale is 16.16 as well: 92405 / 65536 is just under 1.41, close to the square root of two.
  EXPECT_EQ(scale, 92405);
  ASSERT_EQ(tessel_eps_custom_cell_ids(0, &first, &last, &scale), TESSEL_OK);
  EXPECT_EQ(first, 3);
  EXPECT_EQ(last, 15);
  ASSERT_EQ(tessel_eps_custom_cell_ids(90 << 16, &first, &last, &scale), TESSEL_OK);
  EXPECT_EQ(first, 3);

  Doc grey = format_test::make_doc(2, 2, 8, 1, TESSEL_MODE_MONOCHROME);
  grey->style.screens[0].angle = 30 << 16;
  TesselEPSOptions opt{};
  opt.halftone_screens = 1;
  const std::string file = write_eps(grey.get(), 0, &opt);
  // 1966080 is 30 * 65536. With no custom cells for this angle, the file holds just the spot
  // procedure and no screenid test.
  EXPECT_NE(file.find(" 65536 div 1966080 65536 div\n{abs exch abs"), std::string::npos);
  EXPECT_EQ(file.find("screenid"), std::string::npos);
  // At 45 degrees the custom cells are ids 2..8 scaled by the square root
  // of two; at 0 (and 90) ids 3..15.
  grey->style.screens[0].angle = 45 << 16;
  const std::string at45 = write_eps(grey.get(), 0, &opt);
  EXPECT_NE(at45.find("2 sqrt div 0.5 add cvi def\n"), std::string::npos);
  // The first and last ids must be there and the next one must not, which pins the range. The
  // leading newline matters: without it, a search for 2 would also match 12.
  EXPECT_NE(at45.find("\n2 screenid eq {setcustomscreen} if\n"), std::string::npos);
  EXPECT_NE(at45.find("\n8 screenid eq {setcustomscreen} if\n"), std::string::npos);
  EXPECT_EQ(at45.find("\n9 screenid eq"), std::string::npos);
  grey->style.screens[0].angle = 0;
  const std::string at0 = write_eps(grey.get(), 0, &opt);
  EXPECT_EQ(at0.find("2 sqrt div"), std::string::npos);
  EXPECT_NE(at0.find("\n3 screenid eq {setcustomscreen} if\n"), std::string::npos);
  EXPECT_NE(at0.find("\n15 screenid eq {setcustomscreen} if\n"), std::string::npos);
  EXPECT_EQ(at0.find("\n2 screenid eq"), std::string::npos);
  grey->style.screens[0].angle = 30 << 16;
  // Custom spot functions go into the file only as printable, balanced text.
  struct Case {
    std::string text;
    bool ok;
  };
  // The third text has as many closing as opening braces but closes one that was never opened, so
  // counting alone would not reject it. The length 12 covers the 11 characters of the procedure
  // and the control byte after it. The last text holds bytes outside ASCII.
  const Case cases[] = {{"{dup mul exch dup mul add 1 exch sub}", true},
                        {"{pop\tpop 0}\r\n", true},
                        {"{dup mul} } {", false},
                        {"{dup mul", false},
                        {std::string("{pop pop 0}\x01", 12), false},
                        {"{pop pop (\xC3\xA9)}", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Storing the text succeeds for all cases, the bad ones included; the rules are applied when
    // the encoded length is asked for, which then gives 0.
    ASSERT_EQ(tessel_image_document_set_style_spot_data(grey.get(), 0, reinterpret_cast<const uint8_t*>(c.text.data()),
                                                        c.text.size()),
              TESSEL_OK);
    const uint64_t cap = tessel_eps_document_max_encoded_length_with_options(grey.get(), 0, 0, &opt);
    EXPECT_EQ(cap > 0, c.ok);
    if (!c.ok) continue;
    // At 0 degrees the default spot did get cells above, so their absence below is due to the
    // custom text and not to the angle.
    grey->style.screens[0].angle = 0;
    const std::string f = write_eps(grey.get(), 0, &opt);
    EXPECT_NE(f.find(c.text), std::string::npos);
    EXPECT_EQ(f.find("screenid"), std::string::npos);  // custom spots get no cells
  }
  // Transfers: the curve procedure and the dot-gain comment.
  Doc plain = format_test::make_doc(2, 2, 8, 1, TESSEL_MODE_MONOCHROME);
  TesselEPSOptions transfers{};
  transfers.transfer_functions = 1;
  const std::string t = write_eps(plain.get(), 0, &transfers);
  EXPECT_NE(t.find("%%SuppressDotGainCompensation\n"), std::string::npos);
  EXPECT_NE(t.find("%ImageStyle: 200 0 15 32 55 100\n"), std::string::npos);
  EXPECT_NE(t.find("{mark 1000\n1000 "), std::string::npos);
  // The exponent is written as a division, 140 / 100, which gives 1.4.
  EXPECT_NE(t.find("{140 100 div exp}\n"), std::string::npos);
}

TEST(EpsDcs, FilesArePlacedTogetherAndPlatesStayInTheirFolder) {
  TempDir dir;
  Doc cmyk = format_test::make_doc(3, 5, 8, 4, TESSEL_MODE_CMYK);
  // Within a plane the values run from 0 to 2 * 9 + 4 = 22, so steps of 60 keep the four planes
  // from sharing any value. A plate read into the wrong channel cannot match.
  for (int i = 0; i < 4; ++i) format_test::fill_plane(cmyk.get(), i, [i](int r, int c) { return r * 9 + c + i * 60; });
  const std::string m = (dir / "m.eps").string(), c = (dir / "m.C").string(), mg = (dir / "m.M").string(),
                    y = (dir / "m.Y").string(), k = (dir / "m.K").string();
  ASSERT_EQ(tessel_eps_document_write_dcs_files(cmyk.get(), 0, m.c_str(), c.c_str(), mg.c_str(), y.c_str(), k.c_str()),
            TESSEL_OK);
  TesselImageDocument* raw = nullptr;
  // Only the master is named here; the four planes compared below show that its plates were found
  // and joined.
  ASSERT_EQ(tessel_read_eps_document(m.c_str(), &raw), TESSEL_OK);
  Doc back(raw);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(format_test::pixels(back.get(), i), format_test::pixels(cmyk.get(), i));

  // A failed write leaves what was there and no temporaries; files it did
  // not write are never removed.
  tavelle::test::write_bytes(dir / "keep.K", "keep");
  // The folder does not exist, so the yellow plate cannot be written, although the paths before
  // and after it can.
  const std::string bad_yellow = (dir / "missing-folder" / "m.Y").string();
  const std::string keep = (dir / "keep.K").string();
  EXPECT_NE(tessel_eps_document_write_dcs_files(cmyk.get(), 0, m.c_str(), c.c_str(), mg.c_str(), bad_yellow.c_str(),
                                                keep.c_str()),
            TESSEL_OK);
  EXPECT_EQ(tavelle::test::read_bytes(dir / "keep.K"), "keep");
  // Temporaries are recognised by .tessel in their names, so none may remain in the folder.
  for (const auto& e : fs::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename().string().find(".tessel"), std::string::npos) << e.path();
  // The document raw pointed to now belongs to back, so reusing the pointer loses nothing.
  ASSERT_EQ(tessel_read_eps_document(m.c_str(), &raw), TESSEL_OK);  // the old master is untouched
  tessel_image_document_free(raw);

  // Plate names that leave the folder, and a plate that names plates.
  for (const std::string& name : {std::string("/etc/passwd"), std::string(".."), std::string("../m.C")}) {
    // Only the cyan name varies; the other three are the valid plates written above, so the
    // refusal is due to that name.
    EXPECT_EQ(tessel_eps_read_dcs_plates(m.c_str(), name.c_str(), "m.M", "m.Y", "m.K", &raw),
              TESSEL_ERROR_UNSUPPORTED_FORMAT)
        << name;
    // On the first pass raw still holds the address freed just above, so this shows that a refused
    // call resets the output to null.
    EXPECT_EQ(raw, nullptr);
  }
  // The master stands in as its own plate. It lies in the right folder, but it refers to plates
  // itself.
  EXPECT_EQ(tessel_eps_read_dcs_plates(m.c_str(), "m.eps", "m.M", "m.Y", "m.K", &raw), TESSEL_ERROR_UNSUPPORTED_FORMAT);
  EXPECT_EQ(tessel_eps_read_dcs_plates(m.c_str(), "", "m.M", "m.Y", "m.K", &raw), TESSEL_ERROR_UNSUPPORTED_FORMAT);
}

TEST(EpsPreview, PictPreviewForks) {
  Doc rgb = format_test::make_doc(40, 60, 8, 3, TESSEL_MODE_RGB);
  for (int i = 0; i < 3; ++i) format_test::fill_plane(rgb.get(), i, [](int r, int c) { return r * 6 + c; });
  struct Case {
    const TesselImageDocument* doc;
    // The size asked for, which the preview need not reach; the source images are 40 rows by 60
    // columns.
    int32_t depth, rows, cols;
    int32_t mode;
  };
  Doc grey = format_test::make_doc(40, 60, 8, 1, TESSEL_MODE_MONOCHROME);
  Doc cmyk = format_test::make_doc(40, 60, 8, 4, TESSEL_MODE_CMYK);
  const Case cases[] = {{rgb.get(), 1, 20, 30, TESSEL_MODE_HALFTONE},
                        {cmyk.get(), 1, 40, 60, TESSEL_MODE_HALFTONE},
                        {grey.get(), 8, 20, 30, TESSEL_MODE_INDEXED},
                        {grey.get(), 8, 80, 90, TESSEL_MODE_INDEXED},
                        // RGB and CMYK previews are 8-bit pictures through a colour cube.
                        {rgb.get(), 8, 20, 30, TESSEL_MODE_INDEXED},
                        {rgb.get(), 8, 80, 90, TESSEL_MODE_INDEXED},
                        {cmyk.get(), 8, 20, 30, TESSEL_MODE_INDEXED},
                        {cmyk.get(), 8, 40, 60, TESSEL_MODE_INDEXED}};
  for (const Case& c : cases) {
    // Packs depth and rows into one number: 8020 is an 8-bit preview of 20 rows.
    SCOPED_TRACE(c.depth * 1000 + c.rows);
    const uint64_t cap = tessel_eps_preview_resource_fork_max_encoded_length(c.doc, c.depth, c.rows, c.cols);
    ASSERT_GT(cap, 0u);
    std::vector<uint8_t> fork(cap);
    uint64_t n = 0;
    ASSERT_EQ(tessel_eps_document_write_preview_resource_fork_bytes(c.doc, c.depth, c.rows, c.cols, fork.data(), cap,
                                                                   &n),
              TESSEL_OK);
    TesselResourceData r{};
    // Looks only at the n bytes written, not at the whole buffer. The preview is the PICT resource
    // with id 256.
    ASSERT_EQ(tessel_resource_fork_find(fork.data(), n, tessel_four_cc('P', 'I', 'C', 'T'), 256, &r), TESSEL_OK);
    TesselImageDocument* raw = nullptr;
    ASSERT_EQ(tessel_parse_pict_bytes(r.data, r.length, 0, &raw), TESSEL_OK);
    Doc preview(raw);
    EXPECT_EQ(preview->mode, c.mode);
    // An 8-bit preview is never taller than its source: 80 rows asked of a 40-row image give 40,
    // while 20 stay 20.
    EXPECT_EQ(preview->rows, c.depth == 8 ? std::min(c.rows, 40) : c.rows);
  }
  // Pure colours keep their colour in an 8-bit preview.
  Doc red = format_test::make_doc(4, 6, 8, 3, TESSEL_MODE_RGB);
  // The left three columns are pure red and the right three pure blue. The preview below is asked
  // for at the same 4 x 6 size, so no scaling blends them at the border.
  format_test::fill_plane(red.get(), 0, [](int, int c) { return c < 3 ? 255 : 0; });
  format_test::fill_plane(red.get(), 1, [](int, int) { return 0; });
  format_test::fill_plane(red.get(), 2, [](int, int c) { return c < 3 ? 0 : 255; });
  const uint64_t cap = tessel_eps_preview_resource_fork_max_encoded_length(red.get(), 8, 4, 6);
  std::vector<uint8_t> fork(cap);
  uint64_t n = 0;
  ASSERT_EQ(tessel_eps_document_write_preview_resource_fork_bytes(red.get(), 8, 4, 6, fork.data(), cap, &n), TESSEL_OK);
  TesselResourceData r{};
  ASSERT_EQ(tessel_resource_fork_find(fork.data(), n, tessel_four_cc('P', 'I', 'C', 'T'), 256, &r), TESSEL_OK);
  TesselImageDocument* raw = nullptr;
  ASSERT_EQ(tessel_parse_pict_bytes(r.data, r.length, 0, &raw), TESSEL_OK);
  Doc preview(raw);
  // The preview is indexed and the source is not, so both are turned into RGB before they are
  // compared.
  EXPECT_EQ(format_test::as_rgb(preview.get()), format_test::as_rgb(red.get()));
  // Unusable requests give a length of 0: first a depth of 4, then a height of zero rows.
  EXPECT_EQ(tessel_eps_preview_resource_fork_max_encoded_length(rgb.get(), 4, 10, 10), 0u);
  EXPECT_EQ(tessel_eps_preview_resource_fork_max_encoded_length(rgb.get(), 1, 0, 10), 0u);
}

}  // namespace eps_tests
