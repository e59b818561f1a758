// GIF decoding through giflib: the first frame on its logical screen.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "gfx/codec_internal.h"

namespace gfx::detail {
namespace {

// Read position over the caller's bytes. giflib keeps a pointer to it, so it must outlive the open
// GifFileType.
struct GifReader {
  std::span<const uint8_t> bytes;
  size_t pos = 0;
};

int GifRead(GifFileType* gif, GifByteType* out, int n) {
  auto* r = static_cast<GifReader*>(gif->UserData);
  if (n <= 0) return 0;
  // Clamped to what is left, so pos never passes the end. A short count is how giflib learns that
  // the data ran out.
  const size_t take = std::min(static_cast<size_t>(n), r->bytes.size() - r->pos);
  std::memcpy(out, r->bytes.data() + r->pos, take);
  r->pos += take;
  return static_cast<int>(take);
}

// Closes the file on each return path of DecodeGif, including errors in the middle of a frame.
struct GifCloser {
  GifFileType* gif;
  ~GifCloser() {
    int err = 0;
    if (gif) DGifCloseFile(gif, &err);
  }
};

kb::Error GifError(const char* what, int code) {
  // GifErrorString gives null for codes it does not know, so the text is optional.
  const char* msg = GifErrorString(code);
  return kb::make_error(std::string("GIF: ") + what + (msg ? std::string(" (") + msg + ")" : std::string()));
}

}  // namespace

kb::Result<ImagePtr> DecodeGif(std::span<const uint8_t> bytes, const DecodeOptions& options) {
  GifReader reader{bytes, 0};
  int err = 0;
  GifFileType* gif = DGifOpen(&reader, GifRead, &err);
  if (!gif) return GifError("corrupt or truncated header", err);
  GifCloser closer{gif};
  auto sink = RasterSink::Make(gif->SWidth, gif->SHeight, options, "GIF");
  if (!sink) return sink.error();
  // Indices are 0..255, so -1 matches no pixel and means no transparency.
  int transparent = -1;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return GifError("corrupt or truncated data", gif->Error);
    if (type == TERMINATE_RECORD_TYPE) return kb::make_error("GIF: the file holds no image");
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) return GifError("corrupt extension", gif->Error);
      // ext[0] is the block length, bit 0 of ext[1] says whether a transparent index exists, and
      // ext[4] is that index. A later control block before the image replaces an earlier one.
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) transparent = (ext[1] & 1) ? ext[4] : -1;
      // The remaining sub-blocks must be consumed, or the next record type would be read from the
      // middle of the extension.
      while (ext) {
        if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return GifError("corrupt extension", gif->Error);
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) == GIF_ERROR) return GifError("corrupt image descriptor", gif->Error);
    const GifImageDesc& d = gif->Image;
    // A frame's own colour table takes precedence over the global one.
    const ColorMapObject* cmap = d.ColorMap ? d.ColorMap : gif->SColorMap;
    if (!cmap || !cmap->Colors || cmap->ColorCount <= 0) return kb::make_error("GIF: the image has no colour table");
    if (d.Width <= 0 || d.Height <= 0) return kb::make_error("GIF: the first frame is empty");
    // The frame itself is decoded row by row, so only its width is allocated.
    if (d.Width > kMaxImageDimension || d.Height > kMaxImageDimension)
      return kb::make_error("GIF: frame size exceeds the largest side of " + std::to_string(kMaxImageDimension));
    std::vector<GifPixelType> line(static_cast<size_t>(d.Width));
    auto put_row = [&](int fy) {
      const int y = d.Top + fy;
      // A frame may extend past the logical screen. Such rows and columns are dropped here, after
      // decoding, so the LZW stream stays in step.
      if (y < 0 || y >= sink->height()) return;
      uint32_t* out = sink->row(y);
      for (int fx = 0; fx < d.Width; ++fx) {
        const int x = d.Left + fx;
        if (x < 0 || x >= sink->width()) continue;
        const int idx = line[static_cast<size_t>(fx)];
        // Skipped pixels keep the sink's transparent background.
        if (idx == transparent || idx >= cmap->ColorCount) continue;
        const GifColorType& c = cmap->Colors[idx];
        out[x] = ColorSetARGB(255, c.Red, c.Green, c.Blue);
      }
    };
    if (d.Interlace) {
      // Interlaced rows arrive in four passes. For height 10 the order is 0, 8, then 4, then 2, 6,
      // then 1, 3, 5, 7, 9, so each row is filled once.
      static constexpr int kStart[4] = {0, 4, 2, 1};
      static constexpr int kStep[4] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass) {
        for (int fy = kStart[pass]; fy < d.Height; fy += kStep[pass]) {
          if (DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR)
            return GifError("corrupt or truncated pixel data", gif->Error);
          put_row(fy);
        }
      }
    } else {
      for (int fy = 0; fy < d.Height; ++fy) {
        if (DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR)
          return GifError("corrupt or truncated pixel data", gif->Error);
        put_row(fy);
      }
    }
    // Returning here ends the record loop at the first image; later frames are not read.
    ImagePtr img = sink->finish();
    if (!img) return kb::make_error("GIF: could not create the image");
    return img;
  }
}

}  // namespace gfx::detail
