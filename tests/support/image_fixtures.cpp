/*
 * Builds small PNG, JPEG and TIFF files from a spec and returns their bytes. Each maker stands
 * alone: it sets the header fields first, because the libraries derive row layout and colour
 * handling from them, then feeds the interleaved samples row by row. PNG and JPEG are written to
 * memory, while TIFF goes through a temporary file that is read back and deleted. The sample
 * vector must hold width × height × channels entries, since the loops index it without a check.
 */
#include "tests/support/image_fixtures.h"

#include <cstdio>
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>
#include <tiffio.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

namespace fixtures {
namespace {

// libpng hands over its output piece by piece; the io pointer is the vector given to
// png_set_write_fn.
void png_append(png_structp png, png_bytep data, size_t n) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
// Nothing is buffered here, but a null flush callback would make libpng fall back to its own,
// which expects a FILE pointer.
void png_flush_none(png_structp) {}

// Appends the high byte first, as PNG wants: 13 becomes 0, 0, 0, 13.
void put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<std::uint8_t>(x >> s));
}

}  // namespace

std::vector<std::uint8_t> make_png(const PngSpec& spec) {
  std::vector<std::uint8_t> out;
  // The header is put together by hand, so sizes and types that libpng would refuse can be written
  // too, and no samples are needed.
  if (spec.header_only) {
    const std::uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    out.assign(sig, sig + 8);
    std::vector<std::uint8_t> ihdr = {'I', 'H', 'D', 'R'};
    put32(ihdr, static_cast<std::uint32_t>(spec.width));
    put32(ihdr, static_cast<std::uint32_t>(spec.height));
    ihdr.push_back(static_cast<std::uint8_t>(spec.bit_depth));
    ihdr.push_back(static_cast<std::uint8_t>(spec.color_type));
    ihdr.push_back(0);
    ihdr.push_back(0);
    ihdr.push_back(0);
    // The length counts only the data, 4 + 4 + 5 bytes, not the four type letters.
    put32(out, 13);
    out.insert(out.end(), ihdr.begin(), ihdr.end());
    // A PNG chunk's CRC covers the type and the data but not the length, which is why ihdr begins
    // with the letters.
    put32(out, static_cast<std::uint32_t>(crc32(0, ihdr.data(), static_cast<unsigned>(ihdr.size()))));
    const std::uint8_t iend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    out.insert(out.end(), iend, iend + 12);
    return out;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports a fatal error by jumping back here, so this must be set before the calls below.
  // The error then leaves as an exception.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("png fixture failed");
  }
  png_set_write_fn(png, &out, png_append, png_flush_none);
  png_set_IHDR(png, info, static_cast<png_uint_32>(spec.width), static_cast<png_uint_32>(spec.height),
               spec.bit_depth, spec.color_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  if (spec.color_type == PNG_COLOR_TYPE_PALETTE) {
    std::vector<png_color> plte;
    // An incomplete triple at the end is dropped: 7 bytes give 2 colours.
    for (size_t i = 0; i + 2 < spec.palette.size(); i += 3)
      plte.push_back({spec.palette[i], spec.palette[i + 1], spec.palette[i + 2]});
    png_set_PLTE(png, info, plte.data(), static_cast<int>(plte.size()));
  }
  if (!spec.icc.empty())
    png_set_iCCP(png, info, "test profile", 0, spec.icc.data(), static_cast<png_uint_32>(spec.icc.size()));
  // Writes the chunks that come before the pixel data, so the palette and the profile have to be
  // set by now.
  png_write_info(png, info);
  const int channels = spec.color_type == 2 ? 3 : spec.color_type == 6 ? 4 : spec.color_type == 4 ? 2 : 1;
  const size_t per_row = static_cast<size_t>(spec.width) * static_cast<size_t>(channels);
  std::vector<std::uint8_t> row(png_get_rowbytes(png, info) + 8);
  for (int y = 0; y < spec.height; ++y) {
    // The packed branch ORs bits into the row, so bits left from the row before would mix with the
    // new ones.
    std::fill(row.begin(), row.end(), 0);
    for (size_t i = 0; i < per_row; ++i) {
      const std::uint16_t v = spec.samples[static_cast<size_t>(y) * per_row + i];
      if (spec.bit_depth == 16) {
        // 16-bit PNG samples are stored high byte first.
        row[2 * i] = static_cast<std::uint8_t>(v >> 8);
        row[2 * i + 1] = static_cast<std::uint8_t>(v);
      } else if (spec.bit_depth == 8) {
        row[i] = static_cast<std::uint8_t>(v);
      } else {
        const int b = spec.bit_depth, per = 8 / b;
        // The first sample takes the highest bits. At depth 2 there are 4 per byte, and sample 1
        // is shifted by 8 - 2 * 2 = 4, so a value of 3 adds 0x30. A value must fit its depth or it
        // spills into its neighbour.
        row[i / per] |= static_cast<std::uint8_t>(v << (8 - (static_cast<int>(i % per) + 1) * b));
      }
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::vector<std::uint8_t> make_jpeg(const JpegSpec& spec) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  // libjpeg allocates and grows this buffer itself; the caller must free it, which happens below
  // once the bytes are copied.
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = static_cast<JDIMENSION>(spec.width);
  c.image_height = static_cast<JDIMENSION>(spec.height);
  c.input_components = spec.cmyk ? 4 : 3;
  c.in_color_space = spec.cmyk ? JCS_CMYK : JCS_RGB;
  // The defaults depend on the input colour space, so that has to be set first.
  jpeg_set_defaults(&c);
  if (spec.cmyk) jpeg_set_colorspace(&c, JCS_CMYK);
  // Even at 100 the result is lossy: RGB is stored as YCbCr with subsampled chroma by default, so
  // decoded values only come near the samples.
  jpeg_set_quality(&c, 100, TRUE);
  jpeg_start_compress(&c, TRUE);
  // A marker can go in only after compression has started and before the first scanline.
  if (spec.exif_orientation) {
    // Exif header, little-endian TIFF header, IFD0 with one entry: the
    // orientation tag (0x0112, SHORT, count 1).
    const std::uint8_t o = static_cast<std::uint8_t>(spec.exif_orientation);
    // The offset 8 counts from the "II", so the directory follows the TIFF header directly. The
    // value o sits in the low byte of its field, and the last four zeros say that no other
    // directory follows.
    const std::uint8_t exif[] = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
                                 0x12, 0x01, 3, 0, 1, 0, 0, 0, o, 0, 0, 0, 0, 0, 0, 0};
    jpeg_write_marker(&c, JPEG_APP0 + 1, exif, sizeof exif);
  }
  const int comps = c.input_components;
  // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
  while (c.next_scanline < c.image_height) {
    JSAMPROW r = const_cast<JSAMPROW>(spec.samples.data() +
                                      static_cast<size_t>(c.next_scanline) * static_cast<size_t>(spec.width * comps));
    jpeg_write_scanlines(&c, &r, 1);
  }
  // Flushes the remaining data; mem and size are final only after this.
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<std::uint8_t> out(mem, mem + size);
  std::free(mem);
  return out;
}

std::vector<std::uint8_t> make_tiff(const TiffSpec& spec) {
  char path[] = "/tmp/tavelle-fixture-XXXXXX";
  // Replaces the X's with a unique name and creates the file, so parallel test processes do not
  // collide. The descriptor is closed because libtiff opens the file by name.
  const int fd = mkstemp(path);
  if (fd < 0) throw std::runtime_error("mkstemp");
  close(fd);
  TIFF* t = TIFFOpen(path, "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(spec.width));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(spec.height));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(spec.bits));
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(spec.samples_per_pixel));
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, static_cast<std::uint16_t>(spec.photometric));
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_ORIENTATION, static_cast<std::uint16_t>(spec.orientation));
  if (spec.photometric == PHOTOMETRIC_SEPARATED) TIFFSetField(t, TIFFTAG_INKSET, INKSET_CMYK);
  if (spec.extra_alpha) {
    // Any non-zero value other than 1 means unassociated. samples_per_pixel must already count
    // this channel.
    std::uint16_t kind = spec.extra_alpha == 1 ? EXTRASAMPLE_ASSOCALPHA : EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &kind);
  }
  if (spec.dpi > 0) {
    TIFFSetField(t, TIFFTAG_XRESOLUTION, static_cast<float>(spec.dpi));
    TIFFSetField(t, TIFFTAG_YRESOLUTION, static_cast<float>(spec.dpi));
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  }
  if (spec.photometric == PHOTOMETRIC_PALETTE) {
    // The colormap holds all reds, then all greens, then all blues: 8 bits need 3 × 256 = 768
    // entries.
    const size_t n = size_t{1} << spec.bits;
    std::vector<std::uint16_t> r(spec.colormap.begin(), spec.colormap.begin() + static_cast<long>(n));
    std::vector<std::uint16_t> g(spec.colormap.begin() + static_cast<long>(n), spec.colormap.begin() + static_cast<long>(2 * n));
    std::vector<std::uint16_t> b(spec.colormap.begin() + static_cast<long>(2 * n), spec.colormap.end());
    TIFFSetField(t, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
  }
  const size_t per_row = static_cast<size_t>(spec.width) * static_cast<size_t>(spec.samples_per_pixel);
  // The scanline size is worked out from the tags, so they must all be set before this.
  std::vector<std::uint8_t> row(static_cast<size_t>(TIFFScanlineSize(t)) + 8);
  for (int y = 0; y < spec.height; ++y) {
    std::fill(row.begin(), row.end(), 0);
    for (size_t i = 0; i < per_row; ++i) {
      const std::uint16_t v = spec.samples[static_cast<size_t>(y) * per_row + i];
      if (spec.bits == 16) {
        // libtiff takes 16-bit samples in the machine's byte order, unlike the PNG rows above.
        std::memcpy(row.data() + 2 * i, &v, 2);
      } else if (spec.bits == 8) {
        row[i] = static_cast<std::uint8_t>(v);
      } else {
        const int b = spec.bits, per = 8 / b;
        row[i / per] |= static_cast<std::uint8_t>(v << (8 - (static_cast<int>(i % per) + 1) * b));
      }
    }
    TIFFWriteScanline(t, row.data(), static_cast<std::uint32_t>(y), 0);
  }
  // Closing writes the directory, so the file is complete only after this.
  TIFFClose(t);
  std::vector<std::uint8_t> out;
  if (FILE* f = std::fopen(path, "rb")) {
    // An int, so that the byte 0xFF is not taken for EOF.
    int ch;
    while ((ch = std::fgetc(f)) != EOF) out.push_back(static_cast<std::uint8_t>(ch));
    std::fclose(f);
  }
  std::remove(path);
  return out;
}

}  // namespace fixtures
