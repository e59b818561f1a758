// The raster engine's GIF reader against giflib's DGifSlurp on the same
// 4000x3000 file in memory (written by our writer: a smooth picture with
// noise over 256 colours), and the writer itself; its TIFF reader and writer
// (LZW with the predictor) against libtiff's strip decoding and encoding;
// the legacy formats (PICT, EPS, Pixar, Scitex CT) reading and writing a
// 4000x3000 RGB or CMYK image in memory, the dispatch reading a 36 MB Pixar
// file from disk, and resource forks of 20 MB searched and merged.
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "raster/document/image_document.h"
#include "raster/document/vmarray.h"
#include "raster/formats/dispatch.h"
#include "raster/formats/eps.h"
#include "raster/formats/format_file.h"
#include "raster/formats/gif.h"
#include "raster/formats/pict.h"
#include "raster/formats/pixar.h"
#include "raster/formats/resource_fork.h"
#include "raster/formats/scitex.h"
#include "raster/formats/tiff.h"

namespace {

// These two sizes feed the picture generators and the byte counts alike, so a change here moves
// both together. One plane is 12,000,000 pixels; the rate lines cast the iteration count to 64
// bits before multiplying, since in 32-bit signed arithmetic the product would overflow from the
// 179th iteration.
constexpr int kRows = 3000;
constexpr int kCols = 4000;

// A smooth picture over 256 colours, with noise (a photograph reduced to a
// palette: long codes, poor compression) or in flat bands (a drawing).
TesselImageDocument* picture(bool noisy = true) {
  TesselImageDocument* d = nullptr;
  tessel_image_document_create(kRows, kCols, 8, 1, TESSEL_MODE_INDEXED, &d);
  // A fixed start value makes the noise the same on every call, so all runs that use this picture
  // work on identical pixels.
  uint32_t seed = 1;
  const TesselPlane p = tessel_vmarray_plane8(d->channel_arrays[0]);
  for (int r = 0; r < kRows; ++r) {
    uint8_t* row = p.data + static_cast<int64_t>(r) * p.stride;
    for (int c = 0; c < kCols; ++c) {
      // The unsigned product wraps at 32 bits, which the language defines. Only the top bits are
      // used below, because the low bits of such a generator repeat after short periods.
      seed = seed * 1664525u + 1013904223u;
      // The two waves add at most 120 either way, so v stays between 8 and 248.
      const double v = 128 + 60 * std::sin(r / 150.0) + 60 * std::cos(c / 230.0 + r / 700.0);
      // The top three bits give 0 to 7, less 4 is -4 to 3, so noisy values lie within 4 to 251 and
      // the clamp is only a guard for changed amplitudes. The flat branch rounds down to a
      // multiple of 16: 137.9 becomes 137, then 8, then 128.
      row[c] = noisy ? static_cast<uint8_t>(std::clamp(v + static_cast<double>(seed >> 29) - 4, 0.0, 255.0))
                     : static_cast<uint8_t>(static_cast<int>(v) / 16 * 16);
    }
  }
  return d;
}

std::vector<uint8_t> gif_bytes(bool noisy) {
  TesselImageDocument* d = picture(noisy);
  // The encoded length is known only after writing, so the buffer starts at the writer's upper
  // bound and is cut to the n bytes written.
  std::vector<uint8_t> out(tessel_gif_document_max_encoded_length(d));
  uint64_t n = 0;
  tessel_gif_document_write_bytes(d, out.data(), out.size(), &n);
  out.resize(n);
  tessel_image_document_free(d);
  return out;
}

const std::vector<uint8_t>& gif_file(bool noisy = true) {
  // Both files are built on the first call, whichever is asked for, and kept until the program
  // ends. Callers take the reference before their timing loop, so the encoding is not measured.
  static const std::vector<uint8_t> noisy_bytes = gif_bytes(true);
  static const std::vector<uint8_t> flat_bytes = gif_bytes(false);
  return noisy ? noisy_bytes : flat_bytes;
}

// Argument 1: the noisy picture, 0: the flat one.
void BM_GifRead4000x3000_Tessel(benchmark::State& state) {
  const std::vector<uint8_t>& file = gif_file(state.range(0) != 0);
  for (auto _ : state) {
    TesselImageDocument* d = nullptr;
    // Creating and freeing the document are part of the measured time, as giflib's own allocation
    // and close are in its run below.
    if (tessel_read_gif_document_from_bytes(file.data(), file.size(), &d) != TESSEL_OK) state.SkipWithError("read");
    benchmark::DoNotOptimize(d);
    tessel_image_document_free(d);
  }
  // The rate counts decoded pixels rather than file bytes, so that the noisy and the flat file,
  // and both readers, are on one scale.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRows * kCols);
  state.counters["file_MB"] = static_cast<double>(file.size()) / 1e6;
}
BENCHMARK(BM_GifRead4000x3000_Tessel)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Read cursor over a byte vector that it does not own; the vector must outlive the giflib handle
// that reads through it.
struct MemorySource {
  const std::vector<uint8_t>* bytes;
  size_t pos;
};

// Input callback for giflib, which keeps the first argument of DGifOpen in UserData. It hands out
// at most what is left: with 10 bytes remaining and 255 asked for, it copies and returns 10. As
// pos only grows by what was taken, it cannot pass the end and the subtraction cannot wrap.
int read_memory(GifFileType* f, GifByteType* out, int n) {
  auto* s = static_cast<MemorySource*>(f->UserData);
  const size_t take = std::min<size_t>(static_cast<size_t>(n), s->bytes->size() - s->pos);
  std::memcpy(out, s->bytes->data() + s->pos, take);
  s->pos += take;
  return static_cast<int>(take);
}

void BM_GifRead4000x3000_GiflibSlurp(benchmark::State& state) {
  const std::vector<uint8_t>& file = gif_file(state.range(0) != 0);
  for (auto _ : state) {
    // A new cursor in each pass starts again at byte 0; a reused one would stand where the last
    // pass stopped.
    MemorySource src{&file, 0};
    int err = 0;
    GifFileType* g = DGifOpen(&src, read_memory, &err);
    // DGifOpen reads the header, and DGifSlurp decodes every image of the file into SavedImages,
    // which DGifCloseFile releases again.
    if (!g || DGifSlurp(g) != GIF_OK) state.SkipWithError("giflib");
    benchmark::DoNotOptimize(g->SavedImages);
    DGifCloseFile(g, &err);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRows * kCols);
}
BENCHMARK(BM_GifRead4000x3000_GiflibSlurp)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_GifWrite4000x3000_Tessel(benchmark::State& state) {
  TesselImageDocument* d = picture();
  // One output buffer serves all passes, so the loop times the encoding without the allocation of
  // the buffer.
  std::vector<uint8_t> out(tessel_gif_document_max_encoded_length(d));
  for (auto _ : state) {
    uint64_t n = 0;
    if (tessel_gif_document_write_bytes(d, out.data(), out.size(), &n) != TESSEL_OK) state.SkipWithError("write");
    benchmark::DoNotOptimize(n);
  }
  tessel_image_document_free(d);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRows * kCols);
}
BENCHMARK(BM_GifWrite4000x3000_Tessel)->Unit(benchmark::kMillisecond);

}  // namespace

// ---------------------------------------------------------------------------
// TIFF with LZW and the predictor, 4000x3000 RGB, against libtiff's strip
// decoding and encoding of the same strips (both in memory).

#include <tiffio.h>

namespace {

TesselImageDocument* rgb_picture() {
  TesselImageDocument* d = nullptr;
  tessel_image_document_create(kRows, kCols, 8, 3, TESSEL_MODE_RGB, &d);
  // The seed runs on from plane to plane, so the three channels get different noise, while each
  // call still yields the same picture.
  uint32_t seed = 7;
  for (int ch = 0; ch < 3; ++ch) {
    const TesselPlane p = tessel_vmarray_plane8(d->channel_arrays[ch]);
    for (int r = 0; r < kRows; ++r) {
      uint8_t* row = p.data + static_cast<int64_t>(r) * p.stride;
      for (int c = 0; c < kCols; ++c) {
        seed = seed * 1664525u + 1013904223u;
        // Each channel has its own phase and its own horizontal scale (200, 240, 280), so the
        // planes are not copies of one another. The product of the waves keeps v within 58 to 198,
        // and the noise adds 0 to 3.
        const double v = 128 + 70 * std::sin((r + ch * 300) / 170.0) * std::cos(c / (200.0 + ch * 40));
        row[c] = static_cast<uint8_t>(std::clamp(v + static_cast<double>(seed >> 30), 0.0, 255.0));
      }
    }
  }
  return d;
}

const std::vector<uint8_t>& tiff_file() {
  // Encoded once, on the first call; both TIFF read benchmarks then decode these same bytes.
  static const std::vector<uint8_t> bytes = [] {
    TesselImageDocument* d = rgb_picture();
    std::vector<uint8_t> out(tessel_tiff_document_max_encoded_length(d, 1));
    uint64_t n = 0;
    tessel_tiff_document_write_bytes(d, 0, 1, out.data(), out.size(), &n);
    out.resize(n);
    tessel_image_document_free(d);
    return out;
  }();
  return bytes;
}

// A growable memory file for libtiff.
struct MemTiff {
  // The whole file; its size is what mem_size reports and what SEEK_END counts from.
  std::vector<uint8_t> bytes;
  // The next byte to read or write. A seek may put it past the end, which the read and write
  // callbacks each allow for.
  uint64_t pos = 0;
};

tmsize_t mem_read(thandle_t h, void* buf, tmsize_t n) {
  auto* m = static_cast<MemTiff*>(h);
  // The inner minimum keeps the unsigned subtraction from wrapping when the position is past the
  // end: at position 120 of 100 bytes it gives 100 - 100 = 0, so the read returns 0 bytes.
  const uint64_t take = std::min<uint64_t>(static_cast<uint64_t>(n), m->bytes.size() - std::min<uint64_t>(m->pos, m->bytes.size()));
  std::memcpy(buf, m->bytes.data() + m->pos, take);
  m->pos += take;
  return static_cast<tmsize_t>(take);
}
tmsize_t mem_write(thandle_t h, void* buf, tmsize_t n) {
  auto* m = static_cast<MemTiff*>(h);
  // Only a write that passes the end grows the file; one inside it overwrites, which libtiff needs
  // to fill in offsets afterwards. With 100 bytes, writing 20 at position 90 grows the file to
  // 110. A gap left by a seek past the end is filled with zeros by resize.
  if (m->pos + static_cast<uint64_t>(n) > m->bytes.size()) m->bytes.resize(m->pos + static_cast<uint64_t>(n));
  std::memcpy(m->bytes.data() + m->pos, buf, static_cast<size_t>(n));
  m->pos += static_cast<uint64_t>(n);
  return n;
}
toff_t mem_seek(thandle_t h, toff_t off, int whence) {
  auto* m = static_cast<MemTiff*>(h);
  // The offset is unsigned, but a negative distance still works because the sum wraps: -10 from
  // the end of 100 bytes gives 90.
  m->pos = whence == SEEK_SET ? off : whence == SEEK_CUR ? m->pos + off : m->bytes.size() + off;
  return m->pos;
}
// Closing leaves the buffer alone, as it belongs to the caller's MemTiff and is still read after
// TIFFClose.
int mem_close(thandle_t) { return 0; }
toff_t mem_size(thandle_t h) { return static_cast<MemTiff*>(h)->bytes.size(); }
// Returning 0 tells libtiff that the file cannot be mapped, so it goes through mem_read instead,
// and the unmap callback has nothing to undo.
int mem_map(thandle_t, void**, toff_t*) { return 0; }
void mem_unmap(thandle_t, void*, toff_t) {}

// The handle keeps the pointer m and passes it to each callback, so the MemTiff must outlive the
// TIFF. The name is just a label for libtiff's messages.
TIFF* mem_open(MemTiff* m, const char* mode) {
  return TIFFClientOpen("mem", mode, m, mem_read, mem_write, mem_seek, mem_close, mem_size, mem_map, mem_unmap);
}

void BM_TiffReadLzw4000x3000_Tessel(benchmark::State& state) {
  const std::vector<uint8_t>& file = tiff_file();
  for (auto _ : state) {
    TesselImageDocument* d = nullptr;
    if (tessel_read_tiff_document_from_bytes(file.data(), file.size(), &d) != TESSEL_OK) state.SkipWithError("read");
    benchmark::DoNotOptimize(d);
    tessel_image_document_free(d);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRows * kCols * 3);
  state.counters["file_MB"] = static_cast<double>(file.size()) / 1e6;
}
BENCHMARK(BM_TiffReadLzw4000x3000_Tessel)->Unit(benchmark::kMillisecond);

void BM_TiffReadLzw4000x3000_LibtiffStrips(benchmark::State& state) {
  // The handler is global to the process, so libtiff's warnings stay off for the benchmarks that
  // run after this one as well.
  TIFFSetWarningHandler(nullptr);
  // The callbacks need a MemTiff with its own vector, so the file is copied here, once and outside
  // the timing.
  MemTiff m{tiff_file(), 0};
  std::vector<uint8_t> strip;
  for (auto _ : state) {
    // Rewinds the file, since the previous pass left the position where its last access ended and
    // the header is at the start.
    m.pos = 0;
    TIFF* t = mem_open(&m, "rm");
    if (!t) {
      state.SkipWithError("libtiff");
      break;
    }
    // This is the decoded size of a full strip; a shorter last strip fits too. After the first
    // pass the resize changes nothing.
    strip.resize(static_cast<size_t>(TIFFStripSize(t)));
    const uint32_t n = TIFFNumberOfStrips(t);
    // Each strip overwrites the one before, so this run times the decoding alone: the pixels stay
    // interleaved and are not gathered into an image or split into planes.
    for (uint32_t s = 0; s < n; ++s) TIFFReadEncodedStrip(t, s, strip.data(), static_cast<tmsize_t>(strip.size()));
    benchmark::DoNotOptimize(strip.data());
    TIFFClose(t);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRows * kCols * 3);
}
BENCHMARK(BM_TiffReadLzw4000x3000_LibtiffStrips)->Unit(benchmark::kMillisecond);

void BM_TiffWriteLzw4000x3000_Tessel(benchmark::State& state) {
  TesselImageDocument* d = rgb_picture();
  std::vector<uint8_t> out(tessel_tiff_document_max_encoded_length(d, 1));
  for (auto _ : state) {
    uint64_t n = 0;
    if (tessel_tiff_document_write_bytes(d, 0, 1, out.data(), out.size(), &n) != TESSEL_OK) state.SkipWithError("write");
    benchmark::DoNotOptimize(n);
  }
  tessel_image_document_free(d);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRows * kCols * 3);
}
BENCHMARK(BM_TiffWriteLzw4000x3000_Tessel)->Unit(benchmark::kMillisecond);

void BM_TiffWriteLzw4000x3000_LibtiffStrips(benchmark::State& state) {
  // The same interleaved rows and strips as ours.
  TesselImageDocument* d = rgb_picture();
  // Interleaved copy of the planes, made before the timing. Channel 1 of the pixel at row 1,
  // column 2 goes to (4000 + 2) * 3 + 1 = 12007. The source is indexed by its stride, which need
  // not equal the column count.
  std::vector<uint8_t> rows(static_cast<size_t>(kRows) * kCols * 3);
  for (int ch = 0; ch < 3; ++ch) {
    const TesselPlane p = tessel_vmarray_plane8(d->channel_arrays[ch]);
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) rows[(static_cast<size_t>(r) * kCols + c) * 3 + ch] = p.data[static_cast<int64_t>(r) * p.stride + c];
  }
  tessel_image_document_free(d);
  // As many whole rows as fit in 8192 bytes, but at least one. A row here takes 12,000 bytes, so
  // the division gives 0 and the maximum makes it 1, hence 3000 strips; 1000 columns would give 2
  // rows per strip.
  const uint32_t per_strip = std::max(1, 8192 / (kCols * 3));
  std::vector<uint8_t> strip;
  for (auto _ : state) {
    MemTiff m;
    // The raw pixels take 36,000,000 bytes and this reserves 41,943,040, so the vector is not
    // reallocated and copied while it grows unless the output exceeds that. The reservation itself
    // is inside the timed pass.
    m.bytes.reserve(40u << 20);
    TIFF* t = mem_open(&m, "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kCols);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, kRows);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // Must follow the compression tag: libtiff knows the predictor tag only once a codec that
    // supports it has been chosen.
    TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, per_strip);
    for (uint32_t s = 0; s * per_strip < static_cast<uint32_t>(kRows); ++s) {
      // The last strip holds just the rows that remain. With 7 rows per strip, strip 428 would
      // start at row 2996 and take 4.
      const uint32_t n = std::min<uint32_t>(per_strip, kRows - s * per_strip);
      // libtiff's predictor works in place: hand it a copy, as our writer makes one.
      strip.assign(rows.begin() + static_cast<long>(s) * per_strip * kCols * 3,
                   rows.begin() + (static_cast<long>(s) * per_strip + n) * kCols * 3);
      TIFFWriteEncodedStrip(t, s, strip.data(), static_cast<tmsize_t>(strip.size()));
    }
    // Closing writes the directory to the memory file, so it belongs to the timed work and has to
    // come before the bytes are looked at.
    TIFFClose(t);
    benchmark::DoNotOptimize(m.bytes.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRows * kCols * 3);
}
BENCHMARK(BM_TiffWriteLzw4000x3000_LibtiffStrips)->Unit(benchmark::kMillisecond);


// ---- legacy formats

// A photograph-like RGB (or CMYK) image of 4000 x 3000.
TesselImageDocument* colour_picture(int32_t mode) {
  const int channels = mode == TESSEL_MODE_CMYK ? 4 : 3;
  TesselImageDocument* d = nullptr;
  tessel_image_document_create(kRows, kCols, 8, channels, mode, &d);
  // Restarted on each call, so the write runs and the cached files for a given mode are made from
  // the same pixels.
  uint32_t seed = 7;
  for (int i = 0; i < channels; ++i) {
    const TesselPlane p = tessel_vmarray_plane8(d->channel_arrays[i]);
    for (int r = 0; r < kRows; ++r) {
      uint8_t* row = p.data + static_cast<int64_t>(r) * p.stride;
      for (int c = 0; c < kCols; ++c) {
        seed = seed * 1664525u + 1013904223u;
        // The vertical period grows with the channel (90, 120, 150, 180), so the planes differ. v
        // stays within 18 to 238, and the noise of -4 to 3 keeps it inside a byte.
        const double v = 128 + 60 * std::sin(r / (90.0 + 30 * i)) + 50 * std::cos(c / 170.0);
        row[c] = static_cast<uint8_t>(std::clamp(v + static_cast<double>(seed >> 29) - 4, 0.0, 255.0));
      }
    }
  }
  return d;
}

// One format behind a common set of signatures, so that a single benchmark body can run them all.
// size gives the buffer bound for write, write stores the length it used in its last argument, and
// read hands back a document that the caller frees. mode selects the kind of picture to encode.
struct Codec {
  uint64_t (*size)(const TesselImageDocument*);
  int (*write)(const TesselImageDocument*, uint8_t*, uint64_t, uint64_t*);
  int (*read)(const uint8_t*, uint64_t, TesselImageDocument**);
  int32_t mode;
};

// The position in this table is the benchmark argument and also indexes kCodecNames and the cache
// in encoded, so a new format needs an entry in each and a wider DenseRange. The lambdas capture
// nothing, which lets them convert to plain function pointers, and they supply the arguments that
// the common signatures lack.
const Codec kCodecs[] = {
    {[](const TesselImageDocument* d) { return tessel_pict_document_max_encoded_length(d, 1); },
     [](const TesselImageDocument* d, uint8_t* o, uint64_t c, uint64_t* n) {
       // The same 1 goes to the length bound above, so the buffer is sized for the form that is
       // written.
       return tessel_pict_document_write_bytes(d, 1, o, c, n);
     },
     [](const uint8_t* b, uint64_t n, TesselImageDocument** d) { return tessel_read_pict_document_from_bytes(b, n, 1, d); },
     TESSEL_MODE_RGB},
    {tessel_pixar_document_max_encoded_length, tessel_pixar_document_write_bytes,
     tessel_read_pixar_document_from_bytes, TESSEL_MODE_RGB},
    {tessel_scitex_document_max_encoded_length,
     [](const TesselImageDocument* d, uint8_t* o, uint64_t c, uint64_t* n) {
       return tessel_scitex_document_write_bytes(d, "", o, c, n);
     },
     tessel_read_scitex_document_from_bytes, TESSEL_MODE_CMYK},
};
const char* const kCodecNames[] = {"pict", "pixar", "scitex"};

const std::vector<uint8_t>& encoded(int codec) {
  static std::vector<uint8_t> cache[3];
  // An empty slot means not yet encoded, so each format is built only when first asked for. A
  // filled slot is not altered again, which keeps the returned references valid.
  if (cache[codec].empty()) {
    TesselImageDocument* d = colour_picture(kCodecs[codec].mode);
    cache[codec].resize(kCodecs[codec].size(d));
    uint64_t n = 0;
    kCodecs[codec].write(d, cache[codec].data(), cache[codec].size(), &n);
    cache[codec].resize(n);
    tessel_image_document_free(d);
  }
  return cache[codec];
}

// Argument: 0 PICT (32-bit PackBits planes), 1 Pixar, 2 Scitex CT (CMYK).
void BM_LegacyWrite4000x3000(benchmark::State& state) {
  const Codec& codec = kCodecs[state.range(0)];
  TesselImageDocument* d = colour_picture(codec.mode);
  std::vector<uint8_t> out(codec.size(d));
  for (auto _ : state) {
    uint64_t n = 0;
    if (codec.write(d, out.data(), out.size(), &n) != TESSEL_OK) state.SkipWithError("write");
    benchmark::DoNotOptimize(n);
  }
  state.SetLabel(kCodecNames[state.range(0)]);
  // Reads the channel count from the document, so it must come before the free. The rate counts
  // raw pixels: 36 MB a pass for RGB and 48 MB for CMYK.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRows * kCols * d->channels);
  tessel_image_document_free(d);
}
BENCHMARK(BM_LegacyWrite4000x3000)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// An RGB picture written as PICT at each depth through the dither tables:
// 8 bits through the colour cube, 16 bits with 5-bit levels, 32 bits direct.
void BM_PictWriteRgb4000x3000Depth(benchmark::State& state) {
  const int32_t depth = static_cast<int32_t>(state.range(0));
  TesselImageDocument* d = colour_picture(TESSEL_MODE_RGB);
  // The bound depends on the depth, so the same depth must go to this call and to the writer.
  std::vector<uint8_t> out(tessel_pict_document_max_encoded_length_with_depth(d, depth, 1));
  for (auto _ : state) {
    uint64_t n = 0;
    if (tessel_pict_document_write_bytes_with_depth(d, depth, 1, out.data(), out.size(), &n) != TESSEL_OK)
      state.SkipWithError("write");
    benchmark::DoNotOptimize(n);
  }
  // Counts the three source bytes per pixel at every depth, so the rates compare the work on equal
  // input rather than the size of the output.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRows * kCols * 3);
  tessel_image_document_free(d);
}
BENCHMARK(BM_PictWriteRgb4000x3000Depth)->Arg(8)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

void BM_LegacyRead4000x3000(benchmark::State& state) {
  const Codec& codec = kCodecs[state.range(0)];
  // Fetched before the loop, so that the first use of a format does not time its encoding.
  const std::vector<uint8_t>& file = encoded(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    TesselImageDocument* d = nullptr;
    if (codec.read(file.data(), file.size(), &d) != TESSEL_OK) state.SkipWithError("read");
    tessel_image_document_free(d);
  }
  state.SetLabel(kCodecNames[state.range(0)]);
  state.counters["file_MB"] = static_cast<double>(file.size()) / 1e6;
  // The rate here is in encoded file bytes, unlike the write benchmark's raw pixels, so the two
  // rates of a compressed format are not directly comparable.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
}
BENCHMARK(BM_LegacyRead4000x3000)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Argument 0: hexadecimal data, 1: binary.
void BM_EpsWrite4000x3000Rgb(benchmark::State& state) {
  TesselImageDocument* d = colour_picture(TESSEL_MODE_RGB);
  const int binary = static_cast<int>(state.range(0));
  std::vector<uint8_t> out(tessel_eps_document_max_encoded_length(d, binary, 0));
  for (auto _ : state) {
    uint64_t n = 0;
    if (tessel_eps_document_write_bytes(d, binary, 0, out.data(), out.size(), &n) != TESSEL_OK)
      state.SkipWithError("write");
    benchmark::DoNotOptimize(n);
  }
  state.counters["file_MB"] = static_cast<double>(out.size()) / 1e6;
  tessel_image_document_free(d);
}
BENCHMARK(BM_EpsWrite4000x3000Rgb)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Builds the path only; each caller writes the file and removes it when done.
std::string temp_file(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string("tavelle-bench-") + name)).string();
}

void BM_EpsRead4000x3000Rgb(benchmark::State& state) {
  TesselImageDocument* d = colour_picture(TESSEL_MODE_RGB);
  const int binary = static_cast<int>(state.range(0));
  std::vector<uint8_t> out(tessel_eps_document_max_encoded_length(d, binary, 0));
  uint64_t n = 0;
  tessel_eps_document_write_bytes(d, binary, 0, out.data(), out.size(), &n);
  // The document is needed only to produce the file, so it is released before the reads are timed.
  tessel_image_document_free(d);
  const std::string path = temp_file(binary ? "bin.eps" : "hex.eps");
  // Writes the n encoded bytes, not the whole buffer, which is as large as the upper bound.
  tessel_write_file_bytes(path.c_str(), out.data(), n);
  for (auto _ : state) {
    TesselImageDocument* back = nullptr;
    // Takes a path, so opening and reading the file are timed along with the parsing.
    if (tessel_read_eps_document(path.c_str(), &back) != TESSEL_OK) state.SkipWithError("read");
    tessel_image_document_free(back);
  }
  state.counters["file_MB"] = static_cast<double>(n) / 1e6;
  std::filesystem::remove(path);
}
BENCHMARK(BM_EpsRead4000x3000Rgb)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The dispatch on a 36 MB Pixar file named without a known extension: the
// trial passes GIF, IFF and TIFF, EPS first, then reads it.
void BM_DispatchReadByTrial36MB(benchmark::State& state) {
  // Slot 1 is Pixar, and the bytes are shared with the read benchmark, so the file may already be
  // in the cache.
  const std::vector<uint8_t>& file = encoded(1);
  const std::string path = temp_file("pixar.data");
  tessel_write_file_bytes(path.c_str(), file.data(), file.size());
  for (auto _ : state) {
    TesselImageDocument* d = nullptr;
    if (tessel_read_document_from_file(path.c_str(), nullptr, &d) != TESSEL_OK) state.SkipWithError("read");
    tessel_image_document_free(d);
  }
  state.counters["file_MB"] = static_cast<double>(file.size()) / 1e6;
  std::filesystem::remove(path);
}
BENCHMARK(BM_DispatchReadByTrial36MB)->Unit(benchmark::kMillisecond);

// A 20 MB fork: 1000 resources of 10 kB (half of them strings) and a last
// string of 10 MB (resources must start in the first 16 MB). Finding the
// last one, taking the strings into a document and writing them as a fork
// of their own (15 MB; merged into the 20 MB fork they would start past the
// 16 MB a resource offset can reach).
const std::vector<uint8_t>& big_fork() {
  static std::vector<uint8_t> fork = [] {
    // All thousand small entries point at this one block, and the entries hold bare pointers, so
    // both vectors must live until the fork has been written.
    std::vector<uint8_t> data(10000, 0x5A);
    std::vector<uint8_t> last(10000000, 0x33);
    std::vector<TesselResourceEntry> entries;
    // Odd numbers become strings and even ones pictures: 500 strings of 10 kB make 5 MB, and the
    // last string brings them to 15 MB.
    for (int i = 0; i < 1000; ++i)
      entries.push_back(TesselResourceEntry{i % 2 ? tessel_four_cc('S', 'T', 'R', ' ') : tessel_four_cc('P', 'I', 'C', 'T'),
                                            static_cast<int16_t>(i), 0, data.data(), data.size(), nullptr, 0});
    // The id 1999 is outside the loop's 0 to 999, so the search for it has exactly one match.
    entries.push_back(TesselResourceEntry{tessel_four_cc('S', 'T', 'R', ' '), 1999, 0, last.data(), last.size(), nullptr, 0});
    std::vector<uint8_t> out(tessel_resource_fork_max_encoded_length(entries.data(), entries.size()));
    uint64_t n = 0;
    tessel_write_resource_fork_bytes(entries.data(), entries.size(), out.data(), out.size(), &n);
    return out;
  }();
  return fork;
}

void BM_ResourceFork20MBFindReadWrite(benchmark::State& state) {
  const std::vector<uint8_t>& fork = big_fork();
  // Twice the fork and some room for tables is ample for output that holds only the strings, and
  // allocating it here keeps it out of the timing.
  std::vector<uint8_t> merged(2 * fork.size() + 65536);
  for (auto _ : state) {
    TesselResourceData found{};
    if (tessel_resource_fork_find(fork.data(), fork.size(), tessel_four_cc('S', 'T', 'R', ' '), 1999, &found) !=
        TESSEL_OK)
      state.SkipWithError("find");
    TesselImageDocument* d = nullptr;
    // A new document in each pass starts without the strings of the pass before. One pixel is
    // enough, since only the resources matter, and it keeps the cost of creating it small.
    tessel_image_document_create(1, 1, 8, 1, TESSEL_MODE_MONOCHROME, &d);
    if (tessel_image_document_read_misc_resources_from_resource_fork(d, fork.data(), fork.size()) != TESSEL_OK)
      state.SkipWithError("read");
    uint64_t n = 0;
    // Writes from what the read above put into the document, so the order of the two calls
    // matters.
    if (tessel_image_document_write_misc_resources_resource_fork_bytes(d, merged.data(), merged.size(), &n) !=
        TESSEL_OK)
      state.SkipWithError("merge");
    tessel_image_document_free(d);
  }
  state.counters["fork_MB"] = static_cast<double>(fork.size()) / 1e6;
}
BENCHMARK(BM_ResourceFork20MBFindReadWrite)->Unit(benchmark::kMillisecond);

}  // namespace
