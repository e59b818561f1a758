// Pasting outside artwork: the search order, image normalisation, what each
// kind becomes, and SVG links downloaded from a local HTTP server.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <map>
#include <thread>

#include <gtest/gtest.h>
#include <zlib.h>
#include <tiffio.h>

#include <future>

#include "canvas/view_tool_states.h"
#include "docmanager/bring_in.h"
#include "gfx/codec.h"
#include "tests/docmanager/doc_rig.h"
#include "tests/docmanager/fake_dialog_host.h"
#include "tests/docmanager/pdf_fixture.h"
#include "util/base64.h"
#include "util/klogger.h"

namespace docmanager {
namespace {

namespace fs = std::filesystem;

// Exercises the way artwork enters a document: from the clipboard, through a link, from a chosen
// file or by tracing an image. Plain tests call the search, conversion and size functions
// directly, while the fixture tests fill a shared in-memory pasteboard, run a command, drain the
// main queue and then inspect the serialised document, the undo label and the alerts. Downloads
// finish on another thread, so those tests poll the queue until a condition holds. A small server
// in the test process supplies the answers.
constexpr const char* kSvg = R"(<svg xmlns="http://www.w3.org/2000/svg"><circle id="pasted" r="5"/></svg>)";

// Fills every byte with 0x7f, alpha included, so the picture is a half-transparent grey. A 4 by 3
// image needs 4 * 3 * 4 = 48 bytes, with 16 bytes to a row.
std::string solid_png(int w, int h) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4, 0x7f);
  return *gfx::EncodePngRGBA(w, h, rgba.data(), static_cast<std::size_t>(w) * 4);
}

// The types are declared before any string is stored. The map iterates in key order, so the order
// in which a test lists its items has no effect, and a kind that wins does so through the search
// itself.
engine::MemoryPasteboard board(const std::map<std::string, std::string>& items) {
  engine::MemoryPasteboard pb;
  std::vector<std::string> types;
  for (const auto& [t, v] : items) types.push_back(t);
  pb.clearAndDeclare(types);
  for (const auto& [t, v] : items) pb.setString(t, v);
  return pb;
}

TEST(ClipboardArtwork, SvgOverPdfOverImagesAndImagesOnlyWhenAllowed) {
  const std::string pdf = pdftest::make_pdf({{100, 100}});
  const std::string png = solid_png(4, 3);
  // The SVG sits under the plain text type, so it is recognised by its contents and not by the
  // type it was declared with.
  EXPECT_EQ(find_artwork(board({{"text/plain", kSvg}, {kPdfPasteboardType, pdf}}), true).kind, ArtworkKind::svg);
  EXPECT_EQ(find_artwork(board({{kPdfPasteboardType, pdf}, {kPngPasteboardType, png}}), true).kind, ArtworkKind::pdf);
  EXPECT_EQ(find_artwork(board({{kPngPasteboardType, png}}), true).kind, ArtworkKind::bitmap);
  // Same board as the line before; only the flag differs, which shows that the flag alone shuts
  // images out.
  EXPECT_EQ(find_artwork(board({{kPngPasteboardType, png}}), false).kind, ArtworkKind::none);
  EXPECT_EQ(find_artwork(board({{"text/plain", "just words"}}), true).kind, ArtworkKind::none);
  // The SVG image type, in Latin-1.
  const ClipboardArtwork latin =
      find_artwork(board({{"image/svg+xml", "<svg xmlns=\"http://www.w3.org/2000/svg\"><text>\xe9</text></svg>"}}), true);
  EXPECT_EQ(latin.kind, ArtworkKind::svg);
  // The single byte E9 is not valid UTF-8 before a tag, so the payload must have been converted:
  // the same letter takes the two bytes C3 A9 in UTF-8.
  EXPECT_NE(latin.payload.find("\xc3\xa9"), std::string::npos);
}

TEST(ClipboardArtwork, EightBitSrgbPngStaysByteForByteOthersAreConverted) {
  const std::string png = solid_png(5, 2);
  EXPECT_EQ(normalise_image(png), png);
  // TIFF: decoded and written as PNG with the same pixels.
  tavelle::test::TempDir dir;
  const fs::path tiff = dir / "rgb.tif";
  {
    TIFF* t = TIFFOpen(tiff.c_str(), "w");
    ASSERT_TRUE(t);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 3);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 2);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // One red, one green and one blue pixel, written for both rows. Pixel (1, 1) is therefore the
    // green one, which is why its green channel is expected to be 255 further down.
    std::uint8_t row[9] = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    for (std::uint32_t y = 0; y < 2; ++y) TIFFWriteScanline(t, row, y, 0);
    // Closing writes out the directory and any buffered data, so it must come before the file is
    // read back.
    TIFFClose(t);
  }
  std::ifstream in(tiff, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  auto out = normalise_image(bytes);
  ASSERT_TRUE(out);
  auto back = gfx::DecodeImage(std::string_view(*out));
  ASSERT_TRUE(back);
  EXPECT_EQ(gfx::SniffImageFormat(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(out->data()), out->size())),
            gfx::ImageFormat::kPNG);
  EXPECT_EQ((*back)->width(), 3);
  EXPECT_EQ(gfx::ColorGetG((*back)->getColor(1, 1)), 255u);
  // Bytes in no known image format give an empty result instead of being passed through.
  EXPECT_FALSE(normalise_image("neither"));
}

TEST(ClipboardArtwork, SvgLinksNeedHttpAHostAndASvgPath) {
  struct Row {
    const char* text;
    bool link;
  };
  // The accepted rows show that surrounding white space, the case of the extension and a query
  // after the path do not matter. The refused ones each break one condition: another scheme, an
  // empty host, a different extension, or further words after the link.
  const Row rows[] = {
      {" https://h/x.SVG ", true},        {"\nhttp://example.org/a/b.svg?size=2\n", true},
      {"ftp://h/x.svg", false},           {"https:///x.svg", false},
      {"https://h/x.svgz", false},        {"https://h/x.png", false},
      {"file:///tmp/x.svg", false},       {"https://h/x.svg extra words", false},
  };
  for (const Row& r : rows)
    EXPECT_EQ(svg_link_from_pasteboard(board({{"text/plain", r.text}})).has_value(), r.link) << r.text;
}

// A tiny HTTP/1.0 server on 127.0.0.1: answers each path from a table and
// closes the connection.
class LocalHttpServer {
 public:
  struct Answer {
    int status = 200;
    std::string type, body;
  };
  // Binds to port 0 so that the system picks a free port, then reads the number back for url().
  // The socket is already listening when the thread starts, so a client may connect as soon as the
  // constructor returns.
  explicit LocalHttpServer(std::map<std::string, Answer> answers) : answers_(std::move(answers)) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    listen(fd_, 8);
    thread_ = std::thread([this] { serve(); });
  }
  // Shutting down the listening socket makes a blocked accept fail, which lets serve() return and
  // the join finish.
  ~LocalHttpServer() {
    stop_ = true;
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  // Handles one connection at a time on the server's own thread, reading the answer table without
  // a lock because it is not changed after construction.
  void serve() {
    while (!stop_) {
      const int c = accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      std::string req;
      char buf[2048];
      // A request may arrive in several reads, so it is collected until the blank line that ends
      // the headers. A GET has no body to wait for.
      while (req.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = read(c, buf, sizeof buf);
        if (n <= 0) break;
        req.append(buf, static_cast<std::size_t>(n));
      }
      const std::size_t sp = req.find(' ');
      // Takes the text between the first two spaces. For "GET /ok.svg HTTP/1.1" the spaces are at
      // 3 and 11, so 7 characters from position 4 give "/ok.svg".
      const std::string path = sp == std::string::npos ? "" : req.substr(sp + 1, req.find(' ', sp + 1) - sp - 1);
      auto it = answers_.find(path);
      // A path not in the table becomes a 404, which the tests use to get a missing file without
      // listing one.
      const Answer a = it == answers_.end() ? Answer{404, "text/plain", "no"} : it->second;
      std::string out = "HTTP/1.0 " + std::to_string(a.status) + " X\r\nContent-Type: " + a.type +
                        "\r\nContent-Length: " + std::to_string(a.body.size()) + "\r\n\r\n" + a.body;
      // A write may accept only part of the data, which matters for the body that exceeds the size
      // cap, so the loop continues from what has been sent.
      for (std::size_t done = 0; done < out.size();) {
        const ssize_t n = write(c, out.data() + done, out.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      close(c);
    }
  }
  std::map<std::string, Answer> answers_;
  int fd_ = -1;
  int port_ = 0;
  // Atomic because the destructor sets it on one thread while serve() reads it on another.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class PasteTest : public DocRig {
 protected:
  // The pasteboard is installed as the general one, so the commands under test read what put()
  // stores.
  void SetUp() override {
    DocRig::SetUp();
    pb = std::make_shared<engine::MemoryPasteboard>();
    engine::Pasteboard::setGeneral(pb);
  }
  void TearDown() override {
    // Leaves a fresh client in the shared slot, so nothing a test did to it carries over to the
    // next.
    Http::shared() = make_curl_http();
    DocRig::TearDown();
  }
  // Fills the shared pasteboard in the same order as board(): types first, then values.
  void put(const std::map<std::string, std::string>& items) {
    std::vector<std::string> types;
    for (const auto& [t, v] : items) types.push_back(t);
    pb->clearAndDeclare(types);
    for (const auto& [t, v] : items) pb->setString(t, v);
  }
  std::string out() { return *e().native_model->serializeMaster(); }
  // Runs the main queue until `done` holds (the download answers on a worker).
  void run_until(const std::function<bool()>& done) {
    // Sleeps 2 ms only in rounds where the queue had nothing to run, so an idle wait ends after
    // about 5000 * 2 ms = 10 seconds. Running out of rounds is not reported here, so callers must
    // assert their condition again afterwards.
    for (int i = 0; i < 5000 && !done(); ++i)
      if (queue->runPending() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    queue->runPending();
  }
  std::shared_ptr<engine::MemoryPasteboard> pb;
};

TEST_F(PasteTest, ArtworkCommandPlacesEachKind) {
  open(tavelle::test::data_path("docmanager/two-layers.svg"));
  const auto [pw, ph] = e().documentPageSize();
  put({{"text/plain", "only words"}});
  x_paste_illustrator(m());
  // Nothing to paste: a note in the status area that goes by itself, no
  // error window.
  EXPECT_EQ(host->lastError, "");
  EXPECT_EQ(m().svg_bottom_panel_sui_vm.svg_status_message.get(), "There is no artwork on the clipboard.");
  queue->advance(NorvDocManager::kStatusMessageTime);
  queue->runPending();
  EXPECT_FALSE(m().svg_bottom_panel_sui_vm.svg_status_message.get());

  // An 8-bit sRGB PNG: placed byte for byte at its pixel size, centred.
  const std::string png = solid_png(40, 20);
  put({{kPngPasteboardType, png}});
  x_paste_illustrator(m());
  queue->runPending();
  EXPECT_EQ(e().native_model->undoLabel(), "Place Image");
  std::string svg = out();
  std::size_t at = svg.find("<image");
  ASSERT_NE(at, std::string::npos);
  EXPECT_NE(svg.find("xlink:href=\"data:image/png;base64," + kb::base64_encode(png) + "\"", at), std::string::npos);
  EXPECT_NE(svg.find(" width=\"40\" height=\"20\"", at), std::string::npos);
  // The left edge is the page centre less half the image's 40 pixels. On a page 600 wide that
  // would be 300 - 20 = 280.
  EXPECT_NE(svg.find("x=\"" + svgscene::format_number_g(pw / 2 - 20) + "\"", at), std::string::npos);

  // A 0 x 0 image is placed 100 x 100, centred on the page.
  place_image_centred(m(), "data:image/png;base64,ZZZZ", 0, 0);
  queue->runPending();
  svg = out();
  at = svg.find("ZZZZ");
  ASSERT_NE(at, std::string::npos);
  // Steps back from the marker to the start of its own tag, as an image placed earlier is also in
  // the document. The slice ends at the marker, so the position and size must be written ahead of
  // the data.
  const std::size_t start = svg.rfind("<image", at);
  EXPECT_NE(svg.substr(start, at - start).find("x=\"" + svgscene::format_number_g(pw / 2 - 50) + "\" y=\"" +
                                                svgscene::format_number_g(ph / 2 - 50) +
                                                "\" width=\"100\" height=\"100\""),
            std::string::npos)
      << svg.substr(start, at - start);

  // SVG text wins over a PDF; a PDF alone is rasterised at 300/72.
  put({{"text/plain", kSvg}, {kPdfPasteboardType, pdftest::make_pdf({{612, 792}})}});
  x_paste_illustrator(m());
  queue->runPending();
  EXPECT_EQ(e().native_model->undoLabel(), "Import SVG");
  // The second page has another size, so the check below also shows that the first page is the one
  // placed. At 300/72 its raster would be 2550 by 3300 pixels, yet it keeps its 612 by 792 size in
  // the document.
  put({{kPdfPasteboardType, pdftest::make_pdf({{612, 792}, {100, 100}})}});
  x_paste_illustrator(m());
  queue->runPending();
  EXPECT_EQ(e().native_model->undoLabel(), "Place Image");
  svg = out();
  const std::size_t pdfImage = svg.rfind("<image");
  EXPECT_NE(svg.find("width=\"612\" height=\"792\"", pdfImage), std::string::npos);
}

TEST_F(PasteTest, PlainPasteOfSvgTextBringsTheArtwork) {
  open(tavelle::test::data_path("docmanager/two-layers.svg"));
  put({{"text/plain", kSvg}});
  // Uses the ordinary paste instead of the artwork command, so SVG source must become artwork here
  // too, not a piece of text.
  m().paste_from_clipboard();
  queue->runPending();
  EXPECT_NE(out().find("<circle"), std::string::npos);
}

TEST_F(PasteTest, SvgLinksAreDownloadedAndRefusedWithOneAlert) {
  open(tavelle::test::data_path("docmanager/two-layers.svg"));
  LocalHttpServer server({
      {"/ok.svg", {200, "image/svg+xml", "<!DOCTYPE svg><svg xmlns=\"http://www.w3.org/2000/svg\"><rect id=\"dl\" width=\"3\" height=\"3\"/></svg>"}},
      {"/plain.svg", {200, "text/plain", "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"><ellipse rx=\"2\" ry=\"1\"/></svg>"}},
      {"/html.svg", {200, "text/html", "<html>not svg</html>"}},
  });
  // Kept to show that a refused link leaves the document exactly as it was.
  const std::string before = out();
  put({{"text/plain", server.url("/missing.svg")}});
  m().paste_from_clipboard();
  run_until([&] { return !host->alerts.empty(); });
  ASSERT_EQ(host->alerts.size(), 1u);
  EXPECT_EQ(host->alerts[0],
            "Could not load SVG from URL. / The pasted link could not be downloaded, or it does not point to an SVG file.");
  EXPECT_EQ(out(), before);

  // This answer has status 200 and a path ending in .svg, so only its type or contents can give it
  // away.
  put({{"text/plain", server.url("/html.svg")}});
  m().paste_from_clipboard();
  run_until([&] { return host->alerts.size() == 2; });
  EXPECT_EQ(host->alerts.size(), 2u);
  EXPECT_EQ(out(), before);

  // The padding around the link has to be trimmed before the download. The served file begins with
  // a DOCTYPE, which must not stop it from being taken as SVG.
  put({{"text/plain", "  " + server.url("/ok.svg") + "\n"}});
  m().paste_from_clipboard();
  run_until([&] { return out().find("width=\"3\" height=\"3\"") != std::string::npos; });
  EXPECT_NE(out().find("width=\"3\" height=\"3\""), std::string::npos);

  // Served as plain text with an XML declaration first, so the content type alone must not cause a
  // refusal.
  put({{"text/plain", server.url("/plain.svg")}});
  m().paste_from_clipboard();
  run_until([&] { return out().find("<ellipse") != std::string::npos; });
  EXPECT_NE(out().find("<ellipse"), std::string::npos);
  // Still the two alerts from the refused links: a successful download adds none.
  EXPECT_EQ(host->alerts.size(), 2u);
}

// The client's own limits: a redirect to another scheme, a body past the cap,
// and a cancelled transfer all end as transfer failures.
TEST(CurlHttp, RedirectsStayOnHttpAndBodiesAreCapped) {
  // One byte over the limit, the smallest body that must be rejected.
  LocalHttpServer server({
      {"/big", {200, "image/svg+xml", std::string(kMaxLinkBody + 1, 'x')}},
  });
  std::shared_ptr<Http> http = make_curl_http();
  // Turns the callback into a blocking call. The lambda refers to the local promise, which is
  // sound because the function waits for the answer before it returns. The client must answer
  // once: a second call would throw, and no call would hang the test.
  auto fetch = [&](const std::string& url, kb::CancelToken cancel = {}) {
    std::promise<HttpResponse> p;
    http->get(url, cancel, [&](HttpResponse r) { p.set_value(std::move(r)); });
    return p.get_future().get();
  };
  const HttpResponse big = fetch(server.url("/big"));
  EXPECT_TRUE(big.transferFailed);
  // The part received before the cap was hit must not be handed on.
  EXPECT_TRUE(big.body.empty());
  EXPECT_TRUE(fetch("file:///etc/hostname").transferFailed);
  kb::CancelToken cancelled;
  cancelled.cancel();
  EXPECT_TRUE(fetch(server.url("/big"), cancelled).transferFailed);
  const HttpResponse missing = fetch(server.url("/nothing"));
  // A 404 is a completed transfer. The caller has to look at the status as well as the failure
  // flag.
  EXPECT_FALSE(missing.transferFailed);
  EXPECT_EQ(missing.status, 404);
}

TEST_F(PasteTest, TraceSourceSizeAndTheTraceDialog) {
  EXPECT_EQ(trace_source_size(6000, 3000), (std::pair<std::int64_t, std::int64_t>{4096, 2048}));
  // The longer side is brought down to 4096 and the other follows in proportion, with the fraction
  // dropped: 333 * 4096 / 5000 = 272.8 becomes 272.
  EXPECT_EQ(trace_source_size(5000, 333), (std::pair<std::int64_t, std::int64_t>{4096, 272}));
  EXPECT_EQ(trace_source_size(4096, 4096), (std::pair<std::int64_t, std::int64_t>{4096, 4096}));

  open(tavelle::test::data_path("docmanager/two-layers.svg"));
  auto dialogs = std::make_shared<FakeDialogHost>();
  m().dialog_host = dialogs;
  std::vector<std::uint8_t> rgba(32 * 32 * 4, 0);
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    // Dividing by 4 turns the byte offset into a pixel number, and the remainder by 32 is its
    // column. Columns 0 to 15 are black and the rest white, which gives the tracer one clear edge.
    const bool dark = (i / 4) % 32 < 16;
    rgba[i] = rgba[i + 1] = rgba[i + 2] = dark ? 0 : 255;
    rgba[i + 3] = 255;
  }
  const fs::path img = tmp / "trace.png";
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // dialog opens it.
  std::ofstream(img, std::ios::binary) << *gfx::EncodePngRGBA(32, 32, rgba.data(), 32 * 4);
  open_trace_dialog(m(), img.string());
  ASSERT_EQ(dialogs->dialogs.size(), 1u);
  EXPECT_EQ(dialogs->last_title(), "Trace Image");
  // A second request brings the open dialog forward instead.
  open_trace_dialog(m(), img.string());
  EXPECT_EQ(dialogs->dialogs.size(), 1u);
  EXPECT_EQ(dialogs->last_window().raises, 1);
  EXPECT_EQ(dialogs->last_form().chosen("engine"), 1);
  dialogs->last_form().press("trace");
  queue->runPending();
  EXPECT_FALSE(m().aux_dialog);
  EXPECT_EQ(e().native_model->undoLabel(), "Image Trace");
}

// A PNG with a pHYs chunk of `per_metre` pixels per metre (unit 1).
std::string png_at_resolution(int w, int h, std::uint32_t per_metre) {
  const std::string png = solid_png(w, h);
  // The length is given explicitly because the text starts with zero bytes, which would otherwise
  // end it at once. The chunk length is 9: two 4-byte densities and one unit byte.
  std::string chunk("\0\0\0\x09pHYs", 8);
  for (int i = 0; i < 2; ++i)
    for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<char>((per_metre >> shift) & 0xFF));
  chunk.push_back('\x01');
  // A PNG checksum covers the chunk's type and data but not its length field, hence the 4 bytes
  // skipped.
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(chunk.data() + 4), static_cast<uInt>(chunk.size() - 4));
  for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<char>((crc >> shift) & 0xFF));
  // The signature takes 8 bytes and the IHDR chunk 25 (length 4, type 4, data 13, checksum 4),
  // which makes 33. The density chunk has to stand before the pixel data.
  return png.substr(0, 33) + chunk + png.substr(33);  // after the signature and IHDR
}

TEST(PlacedImageSize, ThePixelsAtTheFilesResolution) {
  tavelle::test::TempDir dir;
  const struct {
    std::string bytes;
    double width, height;
  } cases[] = {
      {png_at_resolution(200, 120, 2835), 200, 120},    // 72 per inch: a point a pixel
      {png_at_resolution(200, 120, 11811), 48, 28.8},   // 300 per inch
      {png_at_resolution(200, 120, 5669), 100, 60},     // 144 per inch
      {solid_png(200, 120), 200, 120},                  // none stated: 72
      {png_at_resolution(200, 120, 0), 200, 120},       // a zero resolution is none
  };
  for (const auto& c : cases) {
    const fs::path file = dir.path() / "p.png";
    std::ofstream(file, std::ios::binary) << c.bytes;
    const std::optional<PlacedImageRecord> r = image_file_record(file.string());
    ASSERT_TRUE(r);
    // The tight tolerance requires the density to be rounded to whole pixels per inch. 11811 per
    // metre is 299.9994 per inch; rounded to 300 it gives 200 * 72 / 300 = 48, while the raw value
    // would miss by about 0.0001.
    EXPECT_NEAR(r->width, c.width, 1e-9);
    EXPECT_NEAR(r->height, c.height, 1e-9);
  }
  // JFIF densities in dots per inch and per centimetre.
  std::string jfif("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x01\x01\x2C\x01\x2C\x00\x00", 20);
  // Byte 13 is the unit, 1 for inches, and the next two bytes, 01 2C, are the horizontal density:
  // 256 + 44 = 300.
  EXPECT_EQ(image_file_resolution(jfif), 300);
  jfif[13] = 2;
  // With unit 2 the same 300 counts per centimetre, so it is multiplied by 2.54 to give 762 per
  // inch.
  EXPECT_NEAR(*image_file_resolution(jfif), 300 * 2.54, 1e-9);
  jfif[13] = 0;  // an aspect ratio only
  EXPECT_FALSE(image_file_resolution(jfif));
  EXPECT_FALSE(image_file_resolution("GIF89a"));
}

TEST_F(PasteTest, PlaceCommandsAskForTheRightFiles) {
  open(tavelle::test::data_path("docmanager/two-layers.svg"));
  // The upper-case extension checks that the choice between importing SVG and placing an image
  // ignores case.
  const fs::path svg = tmp / "art.SVG";
  std::ofstream(svg) << kSvg;
  host->chosenFile = svg.string();
  x_place_image(m());
  queue->runPending();
  EXPECT_EQ(host->chooserMessage, "Choose an image or SVG to place on the canvas");
  EXPECT_EQ(host->chooserExtensions.back(), "svg");
  EXPECT_EQ(e().native_model->undoLabel(), "Import SVG");
  const fs::path png = tmp / "pic.png";
  std::ofstream(png, std::ios::binary) << solid_png(1000, 500);
  host->chosenFile = png.string();
  x_place_linked_image(m());
  queue->runPending();
  EXPECT_EQ(host->chooserMessage, "Choose an image to link (keeps a reference to the file)");
  // The linking chooser must not offer SVG, unlike the one for placing.
  EXPECT_EQ(std::count(host->chooserExtensions.begin(), host->chooserExtensions.end(), "svg"), 0);
  const std::string o = out();
  const std::size_t at = o.find("<image");
  ASSERT_NE(at, std::string::npos);
  EXPECT_NE(o.find("width=\"1000\" height=\"500\"", at), std::string::npos) << "a pixel a point without a resolution";
  // Linked as the chooser says: the file is referenced beside the pixels.
  EXPECT_NE(o.find("se:link-name=\"pic.png\"", at), std::string::npos);
  // The name attribute holds only the file's last component, while this one holds the full path.
  EXPECT_NE(o.find("se:link-href=\"" + png.string() + "\"", at), std::string::npos);
  // The menu rows exist for every command.
  for (const char* a : {"x_place", "x_place_image", "x_place_linked_image", "x_import_pdf", "x_trace_image",
                        "x_paste_illustrator"})
    EXPECT_TRUE(m().responds_to(NorvCommand{a})) << a;
}

}  // namespace
}  // namespace docmanager
