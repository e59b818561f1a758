// JPEG decoding through libjpeg(-turbo), with embedded ICC profiles and CMYK
// converted to sRGB through lcms2.
#include <cstdio>  // before jpeglib.h, which uses FILE and size_t
#include <jpeglib.h>
#include <lcms2.h>

#include <algorithm>
#include <csetjmp>
#include <memory>
#include <cstdlib>
#include <optional>
#include <vector>

#include "gfx/codec_internal.h"

namespace gfx::detail {
namespace {

struct JpegErrorMgr {
  jpeg_error_mgr pub;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void JpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegErrorMgr*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  longjmp(err->jump, 1);
}

void JpegOutputMessage(j_common_ptr) {}

// An lcms2 transform from the embedded profile to sRGB, or none.
struct IccTransform {
  cmsHTRANSFORM transform = nullptr;
  ~IccTransform() {
    if (transform) cmsDeleteTransform(transform);
  }
};

struct JpegCtx {
  jpeg_decompress_struct cinfo;
  JpegErrorMgr err;
  const DecodeOptions* options = nullptr;
  std::optional<RasterSink> sink;
  std::string cap_error;
  std::vector<uint8_t> row;  // one decoded scanline
  std::vector<uint8_t> rgb;  // one scanline after colour conversion
  IccTransform icc;
  JOCTET* icc_data = nullptr;
  unsigned icc_len = 0;
  bool created = false;
};

bool MakeSink(JpegCtx& ctx) {
  auto sink = RasterSink::Make(ctx.cinfo.image_width, ctx.cinfo.image_height, *ctx.options, "JPEG");
  if (!sink) {
    ctx.cap_error = sink.error().message;
    return false;
  }
  ctx.sink.emplace(std::move(*sink));
  return true;
}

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
    cmsCloseProfile(srgb);
  }
  cmsCloseProfile(src);
}

bool RunJpegDecode(JpegCtx& ctx, std::span<const uint8_t> bytes) {
  if (setjmp(ctx.err.jump)) return false;
  jpeg_create_decompress(&ctx.cinfo);
  ctx.created = true;
  jpeg_mem_src(&ctx.cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_save_markers(&ctx.cinfo, JPEG_APP0 + 2, 0xFFFF);
  if (jpeg_read_header(&ctx.cinfo, TRUE) != JPEG_HEADER_OK) return false;
  if (!MakeSink(ctx)) return false;
  jpeg_read_icc_profile(&ctx.cinfo, &ctx.icc_data, &ctx.icc_len);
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
  if (w != ctx.sink->width() || static_cast<int>(ctx.cinfo.output_height) != ctx.sink->height() ||
      (comps != 1 && comps != 3 && comps != 4))
    return false;
  ctx.row.resize(static_cast<size_t>(w) * static_cast<size_t>(comps));
  ctx.rgb.resize(static_cast<size_t>(w) * 3);
  while (ctx.cinfo.output_scanline < ctx.cinfo.output_height) {
    const int y = static_cast<int>(ctx.cinfo.output_scanline);
    JSAMPROW rows[1] = {ctx.row.data()};
    if (jpeg_read_scanlines(&ctx.cinfo, rows, 1) != 1) return false;
    const uint8_t* in = ctx.row.data();
    uint8_t* rgb = ctx.rgb.data();
    if (ctx.icc.transform) {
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
        rgb[3 * x] = static_cast<uint8_t>(MulDiv255(c, k));
        rgb[3 * x + 1] = static_cast<uint8_t>(MulDiv255(m, k));
        rgb[3 * x + 2] = static_cast<uint8_t>(MulDiv255(ye, k));
      }
    }
    uint32_t* out_row = ctx.sink->row(y);
    for (int x = 0; x < w; ++x) out_row[x] = ColorSetARGB(255, rgb[3 * x], rgb[3 * x + 1], rgb[3 * x + 2]);
  }
  jpeg_finish_decompress(&ctx.cinfo);
  return true;
}

}  // namespace

kb::Result<ImagePtr> DecodeJpeg(std::span<const uint8_t> bytes, const DecodeOptions& options) {
  auto ctx = std::make_unique<JpegCtx>();
  ctx->options = &options;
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
  return img;
}

}  // namespace gfx::detail
