// WebP decoding through libwebp; animations give their first frame.
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>

#include "gfx/codec_internal.h"

namespace gfx::detail {

// Reads the header, then takes one of two routes into a RasterSink: a still image is decoded
// straight into the raster rows, while the first frame of an animation is composed by libwebp and
// copied over. On both routes the rows hold R, G, B, A bytes until convertRGBAInPlace runs, which
// must come before finish.
kb::Result<ImagePtr> DecodeWebp(std::span<const uint8_t> bytes, const DecodeOptions& options) {
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK)
    return kb::make_error("WebP: corrupt or truncated header");
  if (!features.has_animation) {
    auto sink = RasterSink::Make(features.width, features.height, options, "WebP");
    if (!sink) return sink.error();
    // libwebp gets the whole raster as one buffer and checks this size against the stride and
    // height.
    const size_t size = sink->rowBytes() * static_cast<size_t>(sink->height());
    if (!WebPDecodeRGBAInto(bytes.data(), bytes.size(), reinterpret_cast<uint8_t*>(sink->row(0)), size,
                            static_cast<int>(sink->rowBytes())))
      return kb::make_error("WebP: corrupt or truncated data");
    sink->convertRGBAInPlace();
    ImagePtr img = sink->finish();
    if (!img) return kb::make_error("WebP: could not create the image");
    return img;
  }
  WebPData data{bytes.data(), bytes.size()};
  // Check the canvas size before the animation decoder allocates it.
  WebPDemuxer* demux = WebPDemux(&data);
  if (!demux) return kb::make_error("WebP: corrupt or truncated animation");
  const uint32_t cw = WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH);
  const uint32_t ch = WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT);
  // Only the canvas size was needed, so the demuxer is released before any return below.
  WebPDemuxDelete(demux);
  auto sink = RasterSink::Make(cw, ch, options, "WebP");
  if (!sink) return sink.error();
  WebPAnimDecoderOptions opts;
  WebPAnimDecoderOptionsInit(&opts);
  opts.color_mode = MODE_RGBA;
  opts.use_threads = 0;
  WebPAnimDecoder* dec = WebPAnimDecoderNew(&data, &opts);
  if (!dec) return kb::make_error("WebP: corrupt animation");
  uint8_t* buf = nullptr;
  int timestamp = 0;
  // The first call gives the first frame, already drawn onto the full canvas.
  const bool ok = WebPAnimDecoderGetNext(dec, &buf, &timestamp) && buf;
  if (ok) {
    // buf belongs to the decoder, so its rows, cw * 4 bytes apart, are copied out before the
    // decoder is deleted.
    for (int y = 0; y < sink->height(); ++y)
      std::memcpy(sink->row(y), buf + static_cast<size_t>(y) * cw * 4, static_cast<size_t>(cw) * 4);
  }
  WebPAnimDecoderDelete(dec);
  if (!ok) return kb::make_error("WebP: corrupt or truncated animation frame");
  sink->convertRGBAInPlace();
  ImagePtr img = sink->finish();
  if (!img) return kb::make_error("WebP: could not create the image");
  return img;
}

}  // namespace gfx::detail
