// JPEG decoding through libjpeg(-turbo), with embedded ICC profiles and CMYK
// converted to sRGB through lcms2.
#include <cstdio>  // before jpeglib.h, which uses FILE and size_t
#include <jpeglib.h>
#include <lcms2.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <cstdlib>
#include <optional>
#include <vector>

#include "gfx/codec_internal.h"

namespace gfx::detail {
namespace {

struct JpegErrorMgr {
  // Must stay the first member: libjpeg only knows this part, and JpegErrorExit casts its address
  // back to the whole struct.
  jpeg_error_mgr pub;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg does not expect error_exit to return, so control goes back to the setjmp in the running
// decode function. The message is formatted first, while the error's parameters are still in
// place.
void JpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegErrorMgr*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  longjmp(err->jump, 1);
}

// Replaces the default handler, which prints to stderr.
void JpegOutputMessage(j_common_ptr) {}

// An lcms2 transform from the embedded profile to sRGB, or none.
struct IccTransform {
  cmsHTRANSFORM transform = nullptr;
  ~IccTransform() {
    if (transform) cmsDeleteTransform(transform);
  }
};

// State of one decode. The caller owns it on the heap, outside the frame that longjmp returns to,
// so buffers, sink and transform are still destroyed normally after an error.
struct JpegCtx {
  jpeg_decompress_struct cinfo;
  JpegErrorMgr err;
  const DecodeOptions* options = nullptr;
  std::optional<RasterSink> sink;
  // Set when the size was refused, which lets the caller tell that apart from corrupt data.
  std::string cap_error;
  std::vector<uint8_t> row;  // one decoded scanline
  std::vector<uint8_t> rgb;  // one scanline after colour conversion
  IccTransform icc;
  JOCTET* icc_data = nullptr;
  unsigned icc_len = 0;
  bool created = false;
  int orientation = 0;  // Exif orientation 1..8, 0 when absent
};

// The orientation tag (0x0112) of IFD0 in an Exif APP1 segment; 0 when
// absent or malformed.
int ExifOrientation(const uint8_t* d, size_t n) {
  // 6 bytes of identifier and 8 bytes of TIFF header, enough for the fixed reads up to the IFD
  // offset.
  if (n < 14 || std::memcmp(d, "Exif\0\0", 6) != 0) return 0;
  const uint8_t* t = d + 6;  // TIFF header
  const size_t tn = n - 6;
  bool le;
  if (t[0] == 'I' && t[1] == 'I')
    le = true;
  else if (t[0] == 'M' && t[1] == 'M')
    le = false;
  else
    return 0;
  // Neither reader checks its position; the range tests before the calls do.
  auto u16 = [&](size_t at) -> uint32_t { return le ? t[at] | (t[at + 1] << 8) : (t[at] << 8) | t[at + 1]; };
  auto u32 = [&](size_t at) -> uint32_t {
    return le ? u16(at) | (u16(at + 2) << 16) : (u16(at) << 16) | u16(at + 2);
  };
  if (u16(2) != 42) return 0;
  // Offsets count from the TIFF header, not from the segment start. 64 bits keep the sums below
  // from wrapping.
  const uint64_t ifd = u32(4);
  if (ifd + 2 > tn) return 0;
  const uint32_t count = u16(static_cast<size_t>(ifd));
  for (uint32_t i = 0; i < count; ++i) {
    // Entries are 12 bytes each after the 2-byte count: with the IFD at 8, entry 1 starts at 8 + 2
    // + 12 = 22.
    const uint64_t e = ifd + 2 + 12ull * i;
    if (e + 12 > tn) return 0;
    // Type 3 is a 16-bit SHORT. Its value sits at the front of the 4-byte field at e + 8 in either
    // byte order, so u16 reads it directly.
    if (u16(static_cast<size_t>(e)) == 0x0112 && u16(static_cast<size_t>(e + 2)) == 3) {
      const uint32_t v = u16(static_cast<size_t>(e + 8));
      return v >= 1 && v <= 8 ? static_cast<int>(v) : 0;
    }
  }
  return 0;
}

// A copy of the image turned and mirrored from Exif orientation `o` (2..8)
// to the upright view.
kb::Result<ImagePtr> Orient(const Image& src, int o, const DecodeOptions& options) {
  const int w = src.width(), h = src.height();
  // Orientations 5 to 8 exchange the axes, so the target's width and height are swapped.
  const bool swap = o >= 5;
  auto sink = RasterSink::Make(swap ? h : w, swap ? w : h, options, "JPEG");
  if (!sink) return sink.error();
  for (int y = 0; y < h; ++y) {
    const uint32_t* row = src.row(y);
    for (int x = 0; x < w; ++x) {
      int dx = x, dy = y;
      switch (o) {
        case 2: dx = w - 1 - x; break;
        case 3: dx = w - 1 - x; dy = h - 1 - y; break;
        case 4: dy = h - 1 - y; break;
        case 5: dx = y; dy = x; break;
        // A clockwise quarter turn: in a 4 by 3 source, pixel (0, 0) goes to (2, 0), the top right
        // corner of the 3 by 4 result.
        case 6: dx = h - 1 - y; dy = x; break;
        case 7: dx = h - 1 - y; dy = w - 1 - x; break;
        case 8: dx = y; dy = w - 1 - x; break;
        default: break;
      }
      // The words are already premultiplied and are copied unchanged.
      sink->row(dy)[dx] = row[x];
    }
  }
  ImagePtr img = sink->finish();
  if (!img) return kb::make_error("JPEG: could not create the image");
  return img;
}

// Kept apart from RunJpegDecode so that the Result and its strings live in a frame no longjmp can
// skip; nothing in here calls libjpeg.
bool MakeJpegSink(JpegCtx& ctx) {
  auto sink = RasterSink::Make(ctx.cinfo.image_width, ctx.cinfo.image_height, *ctx.options, "JPEG");
  if (!sink) {
    ctx.cap_error = sink.error().message;
    return false;
  }
  ctx.sink.emplace(std::move(*sink));
  return true;
}

// Leaves the transform null when there is no profile, it cannot be opened, or its colour space
// differs from the decoded one; the scanline loop then uses its plain conversions. The match
// matters because the input format fixes how many bytes per pixel lcms2 reads.
void MakeIccTransform(JpegCtx& ctx, J_COLOR_SPACE out_space) {
  if (!ctx.icc_data || ctx.icc_len == 0) return;
  cmsHPROFILE src = cmsOpenProfileFromMem(ctx.icc_data, ctx.icc_len);
  if (!src) return;
  cmsUInt32Number in_format = 0;
  const cmsColorSpaceSignature space = cmsGetColorSpace(src);
  if (out_space == JCS_CMYK && space == cmsSigCmykData) {
    // Adobe writes CMYK inverted (0 = full ink).
    in_format = ctx.cinfo.saw_Adobe_marker ? TYPE_CMYK_8_REV : TYPE_CMYK_8;
  } else if (out_space == JCS_RGB && space == cmsSigRgbData) {
    in_format = TYPE_RGB_8;
  } else if (out_space == JCS_GRAYSCALE && space == cmsSigGrayData) {
    in_format = TYPE_GRAY_8;
  }
  if (in_format) {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    ctx.icc.transform = cmsCreateTransform(src, in_format, srgb, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    // The transform does not need the profiles once it is created, so both are closed here.
    cmsCloseProfile(srgb);
  }
  cmsCloseProfile(src);
}

bool RunJpegDecode(JpegCtx& ctx, std::span<const uint8_t> bytes) {
  // Errors raised by libjpeg below come back to this point and leave as false, with the text in
  // ctx.err.message.
  if (setjmp(ctx.err.jump)) return false;
  jpeg_create_decompress(&ctx.cinfo);
  ctx.created = true;
  jpeg_mem_src(&ctx.cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  // Must be requested before the header is read, or libjpeg drops the segments. APP2 carries ICC
  // profiles, APP1 Exif.
  jpeg_save_markers(&ctx.cinfo, JPEG_APP0 + 2, 0xFFFF);
  jpeg_save_markers(&ctx.cinfo, JPEG_APP0 + 1, 0xFFFF);
  if (jpeg_read_header(&ctx.cinfo, TRUE) != JPEG_HEADER_OK) return false;
  // The size check uses the header alone and comes before jpeg_start_decompress sets up its
  // working buffers.
  if (!MakeJpegSink(ctx)) return false;
  jpeg_read_icc_profile(&ctx.cinfo, &ctx.icc_data, &ctx.icc_len);
  // libjpeg turns YCCK into CMYK but not into RGB, so four-colour files are requested as CMYK and
  // converted below. The choice has to be made between reading the header and starting
  // decompression.
  J_COLOR_SPACE out = JCS_RGB;
  if (ctx.cinfo.jpeg_color_space == JCS_CMYK || ctx.cinfo.jpeg_color_space == JCS_YCCK)
    out = JCS_CMYK;
  else if (ctx.cinfo.jpeg_color_space == JCS_GRAYSCALE)
    out = JCS_GRAYSCALE;
  ctx.cinfo.out_color_space = out;
  MakeIccTransform(ctx, out);
  jpeg_start_decompress(&ctx.cinfo);
  const int w = static_cast<int>(ctx.cinfo.output_width);
  const int comps = ctx.cinfo.output_components;
  // The sink was sized from the header, so a different output size or an unexpected component
  // count must stop here, before rows are written.
  if (w != ctx.sink->width() || static_cast<int>(ctx.cinfo.output_height) != ctx.sink->height() ||
      (comps != 1 && comps != 3 && comps != 4))
    return false;
  ctx.row.resize(static_cast<size_t>(w) * static_cast<size_t>(comps));
  ctx.rgb.resize(static_cast<size_t>(w) * 3);
  while (ctx.cinfo.output_scanline < ctx.cinfo.output_height) {
    // Taken before jpeg_read_scanlines, which advances output_scanline.
    const int y = static_cast<int>(ctx.cinfo.output_scanline);
    JSAMPROW rows[1] = {ctx.row.data()};
    if (jpeg_read_scanlines(&ctx.cinfo, rows, 1) != 1) return false;
    const uint8_t* in = ctx.row.data();
    uint8_t* rgb = ctx.rgb.data();
    if (ctx.icc.transform) {
      // The count is in pixels, not bytes.
      cmsDoTransform(ctx.icc.transform, in, rgb, static_cast<cmsUInt32Number>(w));
    } else if (comps == 3) {
      std::copy(in, in + static_cast<size_t>(w) * 3, rgb);
    } else if (comps == 1) {
      for (int x = 0; x < w; ++x) rgb[3 * x] = rgb[3 * x + 1] = rgb[3 * x + 2] = in[x];
    } else {
      // CMYK without a profile: the naive conversion. Adobe files store
      // inverted values, so the stored byte is already 255 - ink.
      const bool inverted = ctx.cinfo.saw_Adobe_marker;
      for (int x = 0; x < w; ++x) {
        unsigned c = in[4 * x], m = in[4 * x + 1], ye = in[4 * x + 2], k = in[4 * x + 3];
        if (!inverted) {
          c = 255 - c;
          m = 255 - m;
          ye = 255 - ye;
          k = 255 - k;
        }
        // All four values are now 255 - ink, so each channel is the remaining light scaled by
        // black. Cyan ink 51 without black gives c = 204 and k = 255, hence red 204.
        rgb[3 * x] = static_cast<uint8_t>(MulDiv255(c, k));
        rgb[3 * x + 1] = static_cast<uint8_t>(MulDiv255(m, k));
        rgb[3 * x + 2] = static_cast<uint8_t>(MulDiv255(ye, k));
      }
    }
    uint32_t* out_row = ctx.sink->row(y);
    // Alpha is 255, so the words count as premultiplied without further work.
    for (int x = 0; x < w; ++x) out_row[x] = ColorSetARGB(255, rgb[3 * x], rgb[3 * x + 1], rgb[3 * x + 2]);
  }
  // The marker list must be read before jpeg_finish_decompress releases it. The search continues
  // past APP1 segments without a usable orientation, since XMP uses APP1 too.
  for (jpeg_saved_marker_ptr m = ctx.cinfo.marker_list; m; m = m->next) {
    if (m->marker == JPEG_APP0 + 1) {
      ctx.orientation = ExifOrientation(m->data, m->data_length);
      if (ctx.orientation) break;
    }
  }
  jpeg_finish_decompress(&ctx.cinfo);
  return true;
}

// Counterpart of JpegCtx for the native route, kept on the heap for the same reason. It needs no
// scanline buffers because rows decode straight into out.
struct JpegNativeCtx {
  jpeg_decompress_struct cinfo;
  JpegErrorMgr err;
  const DecodeOptions* options = nullptr;
  NativeImage out;
  std::string cap_error;
  JOCTET* icc_data = nullptr;
  unsigned icc_len = 0;
  bool created = false;
};

// Samples as stored: grey, RGB, or CMYK (YCCK converted by libjpeg) as ink
// amounts whatever the file's Adobe inversion.
bool RunJpegNative(JpegNativeCtx& ctx, std::span<const uint8_t> bytes) {
  if (setjmp(ctx.err.jump)) return false;
  jpeg_create_decompress(&ctx.cinfo);
  ctx.created = true;
  jpeg_mem_src(&ctx.cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_save_markers(&ctx.cinfo, JPEG_APP0 + 2, 0xFFFF);
  jpeg_save_markers(&ctx.cinfo, JPEG_APP0 + 1, 0xFFFF);
  if (jpeg_read_header(&ctx.cinfo, TRUE) != JPEG_HEADER_OK) return false;
  NativeImage& out = ctx.out;
  out.width = static_cast<int>(ctx.cinfo.image_width);
  out.height = static_cast<int>(ctx.cinfo.image_height);
  out.bits = 8;
  J_COLOR_SPACE space = JCS_RGB;
  out.model = ColorModel::kRGB;
  if (ctx.cinfo.jpeg_color_space == JCS_CMYK || ctx.cinfo.jpeg_color_space == JCS_YCCK) {
    space = JCS_CMYK;
    out.model = ColorModel::kCMYK;
  } else if (ctx.cinfo.jpeg_color_space == JCS_GRAYSCALE) {
    space = JCS_GRAYSCALE;
    out.model = ColorModel::kGray;
  }
  // Bits and model have to be set by now: they determine the row length that the scanline pointers
  // rely on.
  if (!AllocateNativeInto(out, *ctx.options, "JPEG", &ctx.cap_error)) return false;
  if (jpeg_read_icc_profile(&ctx.cinfo, &ctx.icc_data, &ctx.icc_len) && ctx.icc_data && ctx.icc_len)
    out.icc.assign(ctx.icc_data, ctx.icc_data + ctx.icc_len);
  if (ctx.cinfo.saw_JFIF_marker && ctx.cinfo.X_density > 0 && ctx.cinfo.Y_density > 0) {
    // Unit 1 is dots per inch, unit 2 dots per centimetre: 118 becomes 299.72 dpi. With unit 0 the
    // densities give only an aspect ratio, so the result stays 0.
    const double f = ctx.cinfo.density_unit == 1 ? 1.0 : ctx.cinfo.density_unit == 2 ? 2.54 : 0.0;
    out.dpi_x = ctx.cinfo.X_density * f;
    out.dpi_y = ctx.cinfo.Y_density * f;
  }
  ctx.cinfo.out_color_space = space;
  jpeg_start_decompress(&ctx.cinfo);
  // The rows written below are output_components wide, so this must agree with channels() or they
  // would not fit row_samples.
  if (static_cast<int>(ctx.cinfo.output_width) != out.width ||
      static_cast<int>(ctx.cinfo.output_height) != out.height ||
      ctx.cinfo.output_components != out.channels())
    return false;
  while (ctx.cinfo.output_scanline < ctx.cinfo.output_height) {
    JSAMPROW rows[1] = {out.samples8.data() + out.row_samples * ctx.cinfo.output_scanline};
    if (jpeg_read_scanlines(&ctx.cinfo, rows, 1) != 1) return false;
  }
  // Without the Adobe marker the samples are taken as ink amounts already. With it, a stored 255
  // becomes 0, no ink.
  if (out.model == ColorModel::kCMYK && ctx.cinfo.saw_Adobe_marker) {
    // Adobe files store 255 - ink.
    for (uint8_t& v : out.samples8) v = static_cast<uint8_t>(255 - v);
  }
  for (jpeg_saved_marker_ptr m = ctx.cinfo.marker_list; m; m = m->next) {
    if (m->marker == JPEG_APP0 + 1) {
      const int o = ExifOrientation(m->data, m->data_length);
      if (o) {
        // Only recorded; the samples keep the file's order. Without a valid tag the default of 1
        // remains.
        out.orientation = o;
        break;
      }
    }
  }
  jpeg_finish_decompress(&ctx.cinfo);
  return true;
}

}  // namespace

kb::Result<NativeImage> DecodeJpegNative(std::span<const uint8_t> bytes, const DecodeOptions& options) {
  auto ctx = std::make_unique<JpegNativeCtx>();
  ctx->options = &options;
  ctx->err.message[0] = '\0';
  // jpeg_std_error fills the whole table, so the two overrides must follow it. All of this
  // precedes jpeg_create_decompress, which can itself report an error.
  ctx->cinfo.err = jpeg_std_error(&ctx->err.pub);
  ctx->err.pub.error_exit = JpegErrorExit;
  ctx->err.pub.output_message = JpegOutputMessage;
  const bool ok = RunJpegNative(*ctx, bytes);
  // Runs after success and failure alike, but only if creation completed; otherwise cinfo was
  // never initialised.
  if (ctx->created) jpeg_destroy_decompress(&ctx->cinfo);
  // libjpeg hands the profile over in a malloc buffer that jpeg_destroy_decompress does not
  // release.
  if (ctx->icc_data) std::free(ctx->icc_data);
  // Tested before ok, since a refused size also returns false and would otherwise be reported as
  // corrupt data.
  if (!ctx->cap_error.empty()) return kb::make_error(ctx->cap_error);
  if (!ok) {
    return kb::make_error(std::string("JPEG: corrupt or truncated data (") +
                          (ctx->err.message[0] ? ctx->err.message : "failed") + ")");
  }
  return std::move(ctx->out);
}

kb::Result<ImagePtr> DecodeJpeg(std::span<const uint8_t> bytes, const DecodeOptions& options) {
  auto ctx = std::make_unique<JpegCtx>();
  ctx->options = &options;
  // Emptied so that the test below can tell whether libjpeg left a message; several failures
  // return false without one.
  ctx->err.message[0] = '\0';
  ctx->cinfo.err = jpeg_std_error(&ctx->err.pub);
  ctx->err.pub.error_exit = JpegErrorExit;
  ctx->err.pub.output_message = JpegOutputMessage;
  const bool ok = RunJpegDecode(*ctx, bytes);
  if (ctx->created) jpeg_destroy_decompress(&ctx->cinfo);
  if (ctx->icc_data) std::free(ctx->icc_data);
  if (!ctx->cap_error.empty()) return kb::make_error(ctx->cap_error);
  if (!ok || !ctx->sink) {
    return kb::make_error(std::string("JPEG: corrupt or truncated data (") +
                          (ctx->err.message[0] ? ctx->err.message : "failed") + ")");
  }
  ImagePtr img = ctx->sink->finish();
  if (!img) return kb::make_error("JPEG: could not create the image");
  // 0 (no tag) and 1 (upright) need no turn. Orient fills a second raster, so both exist in memory
  // for a moment.
  if (options.apply_orientation && ctx->orientation >= 2) return Orient(*img, ctx->orientation, options);
  return img;
}

}  // namespace gfx::detail
