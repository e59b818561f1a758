// Opening images and converting PDF pages for photo documents, each beside
// its library's own work on the same input, in one run:
// - a 4000 × 3000 16-bit RGBA PNG opened as a photo document, against
//   libpng's plain decode of the same file (goal: at most 1.3×);
// - a PDF page of 10 000 path operators converted to SVG, against qpdf's
//   parse of that content alone (goal: at most 2×).
#include <benchmark/benchmark.h>
#include <png.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <bit>
#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/codec.h"
#include "photodoc/decode.h"
#include "photodoc/smart_object/pdf_to_svg.h"

namespace {

// libpng calls this with successive pieces of the encoded file. The io pointer is the output
// vector given to png_set_write_fn, and the pieces are appended in order.
void append_bytes(png_structp png, png_bytep data, size_t n) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
// Memory needs no flushing, but the callback must be given: with a null one libpng falls back to
// its default, which treats the io pointer as a stdio FILE.
void no_flush(png_structp) {}

// A photo-like 16-bit RGBA image: smooth gradients with fine noise, so the
// file is about the size a camera's would be.
const std::vector<std::uint8_t>& png16_file() {
  // Encoded once and kept for the whole run. The PNG benchmarks fetch it before their loops, so
  // they share one input and do not time the encoding.
  static const std::vector<std::uint8_t> file = [] {
    const int w = 4000, h = 3000;
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, append_bytes, no_flush);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, w, h, 16, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    // Four samples of two bytes make 8 bytes a pixel, 32 000 a row.
    std::vector<std::uint8_t> row(static_cast<size_t>(w) * 8);
    std::uint32_t seed = 1;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        seed = seed * 1664525u + 1013904223u;
        // The top six bits of the generator give noise from 0 to 63.
        const std::uint16_t noise = static_cast<std::uint16_t>(seed >> 26);
        // The factors keep the samples within 16 bits, so the gradients never wrap: the first
        // peaks at 3999 * 16 + 63 = 64 047 and the second at 2999 * 21 + 63 = 63 042. Alpha runs
        // from 65 529 to 65 535, so it is nearly opaque but not constant.
        const std::uint16_t v[4] = {static_cast<std::uint16_t>(x * 16 + noise), static_cast<std::uint16_t>(y * 21 + noise),
                                    static_cast<std::uint16_t>((x + y) * 9), static_cast<std::uint16_t>(65535 - (x % 7))};
        for (int k = 0; k < 4; ++k) {
          // PNG stores 16-bit samples with the high byte first, whatever the host's order: 0x1234
          // is written as 0x12, 0x34.
          row[static_cast<size_t>(x) * 8 + 2 * k] = static_cast<std::uint8_t>(v[k] >> 8);
          row[static_cast<size_t>(x) * 8 + 2 * k + 1] = static_cast<std::uint8_t>(v[k]);
        }
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
  }();
  return file;
}

// A read position over a file held elsewhere; the vector is not copied and must outlive the
// decode.
struct MemReader {
  const std::vector<std::uint8_t>* bytes;
  size_t pos = 0;
};
// Hands libpng the next n bytes and advances the position, so successive calls walk the file from
// front to back.
void read_bytes(png_structp png, png_bytep out, size_t n) {
  auto* r = static_cast<MemReader*>(png_get_io_ptr(png));
  std::memcpy(out, r->bytes->data() + r->pos, n);
  r->pos += n;
}

// The baseline decode: fills samples with the image's 16-bit values in host byte order, row after
// row without padding. It returns false if libpng reports an error.
bool libpng_decode(const std::vector<std::uint8_t>& file, std::vector<std::uint16_t>& samples) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  MemReader reader{&file};
  // libpng reports errors by jumping back here with a non-zero value, so this must be set before
  // the first read call. The branch frees the read structures.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &reader, read_bytes);
  png_read_info(png, info);
  // The file's samples are big-endian, so a little-endian host has to swap them to use them as
  // uint16_t.
  if (std::endian::native == std::endian::little) png_set_swap(png);
  // Applies the requested transformations to info; it must follow them and precede
  // png_get_rowbytes, which reports the resulting row size.
  png_read_update_info(png, info);
  const png_uint_32 h = png_get_image_height(png, info);
  const size_t row_bytes = png_get_rowbytes(png, info);
  // row_bytes counts bytes and the vector counts samples, hence the halving: 32 000 bytes make 16
  // 000 samples a row, 48 000 000 in total.
  samples.assign(row_bytes / 2 * h, 0);
  // The image is written without interlacing, so one pass over the rows yields the final pixels.
  for (png_uint_32 y = 0; y < h; ++y)
    png_read_row(png, reinterpret_cast<png_bytep>(samples.data() + row_bytes / 2 * y), nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

void BM_Png16_LibpngDecode(benchmark::State& state) {
  const auto& file = png16_file();
  for (auto _ : state) {
    // A fresh buffer each time, as a decode into a new image has.
    std::vector<std::uint16_t> samples;
    libpng_decode(file, samples);
    benchmark::DoNotOptimize(samples.data());
  }
  state.counters["file_MB"] = static_cast<double>(file.size()) / 1e6;
}
BENCHMARK(BM_Png16_LibpngDecode)->Unit(benchmark::kMillisecond)->Iterations(3);

// The codec's part alone: samples as stored, before the document is made.
void BM_Png16_NativeDecodeOnly(benchmark::State& state) {
  const auto& file = png16_file();
  for (auto _ : state) {
    // The span only views the encoded bytes, so no copy of the file is added to the timing.
    auto native = gfx::DecodeNative(std::span<const std::uint8_t>(file.data(), file.size()));
    if (!native) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(native.value().samples16.data());
  }
}
BENCHMARK(BM_Png16_NativeDecodeOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Png16_OpenAsPhotoDocument(benchmark::State& state) {
  const auto& file = png16_file();
  for (auto _ : state) {
    std::string err;
    auto doc = photodoc::decode_image_data(file.data(), file.size(), "", &err);
    // The depth is checked as well, because a document reduced to 8 bits would not be doing the
    // work being compared.
    if (!doc || doc->depth != 16) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(doc.get());
  }
}
BENCHMARK(BM_Png16_OpenAsPhotoDocument)->Unit(benchmark::kMillisecond)->Iterations(3);

// One page whose content is 10 000 path operators (moves, lines, curves,
// rectangles, paints and colour changes).
const std::string& pdf_file() {
  // Assembles a minimal four-object PDF by hand, once, so that the content stream is exactly the
  // text built here and both PDF benchmarks read the same bytes.
  static const std::string file = [] {
    std::string content;
    int ops = 0;
    // A pass writes six operators (g, m, l, c, h, f), so the loop ends after 1667 passes with 10
    // 002 of them.
    for (int i = 0; ops < 10000; ++i) {
      // Shapes run 500 to a row; the integer division picks the row. For i = 750, x is 250 * 1.25
      // = 312.5 and y is 1 * 2.5 = 2.5.
      const double x = i % 500 * 1.25, y = i / 500 * 2.5;
      content += std::to_string(i % 10 / 10.0) + " g " + std::to_string(x) + " " + std::to_string(y) + " m " +
                 std::to_string(x + 3) + " " + std::to_string(y + 1) + " l " + std::to_string(x + 1) + " " +
                 std::to_string(y) + " " + std::to_string(x + 2) + " " + std::to_string(y + 4) + " " +
                 std::to_string(x + 5) + " " + std::to_string(y + 2) + " c h f\n";
      ops += 6;
    }
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>";
    std::string out = "%PDF-1.4\n";
    std::vector<size_t> offs;
    // Objects are numbered by their place here plus one, and the references such as "4 0 R" rely
    // on that order. The stream length counts the content alone, not the line break before
    // endstream.
    const std::string objs[4] = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", page,
                                 "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                                     "\nendstream"};
    for (int i = 0; i < 4; ++i) {
      // The cross-reference table needs the byte offset where an object starts, so it is taken
      // before the object is appended.
      offs.push_back(out.size());
      out += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    // Five entries: the head of the free list for object 0, then the four objects.
    out += "xref\n0 5\n0000000000 65535 f \n";
    for (size_t o : offs) {
      char line[32];
      // A cross-reference entry must be exactly 20 bytes, so the space before the newline is
      // required.
      std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
      out += line;
    }
    out += "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
  }();
  return file;
}

// Receives the parsed content from qpdf and just counts it, which leaves the parse itself as
// nearly the whole cost. Operands are counted along with operators, so the total exceeds the
// operator count.
class NoOp final : public QPDFObjectHandle::ParserCallbacks {
 public:
  void handleObject(QPDFObjectHandle) override { ++objects; }
  void handleEOF() override {}
  long objects = 0;
};

void BM_PdfPage_QpdfParseOnly(benchmark::State& state) {
  const std::string& file = pdf_file();
  for (auto _ : state) {
    QPDF pdf;
    // qpdf reads from this memory without copying it, which works because the string is static and
    // outlives the QPDF object.
    pdf.processMemoryFile("bench", file.data(), file.size());
    QPDFPageObjectHelper page = QPDFPageDocumentHelper(pdf).getAllPages().at(0);
    NoOp cb;
    page.parseContents(&cb);
    benchmark::DoNotOptimize(cb.objects);
  }
}
BENCHMARK(BM_PdfPage_QpdfParseOnly)->Unit(benchmark::kMillisecond);

void BM_PdfPage_ConvertToSvg(benchmark::State& state) {
  const std::string& file = pdf_file();
  for (auto _ : state) {
    auto r = photodoc::smart_object::pdf_page_to_svg(reinterpret_cast<const std::uint8_t*>(file.data()), file.size(), 1);
    // The page fills 1667 paths, so a result with fewer than 1000 is treated as a failure and not
    // reported as a fast conversion.
    if (!r.ok || r.paths < 1000) state.SkipWithError("conversion failed");
    benchmark::DoNotOptimize(r.svg.data());
  }
}
BENCHMARK(BM_PdfPage_ConvertToSvg)->Unit(benchmark::kMillisecond);

}  // namespace
