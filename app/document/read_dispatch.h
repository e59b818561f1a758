#pragma once
// What a file's bytes are, and what reading makes of them. SVG text, and PDF,
// AI or EPS files that carry their source SVG, open as vector documents as
// they are (never rasterised). Raster images, camera raw and the historical
// formats belong to photo documents, which go through a port: without a
// photo model the port refuses them with a message. Everything else is
// refused with the reading messages users see.
#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace norvdoc {

enum class RasterFormat { none, psd, bmp, gif, tiff, png, jpeg, jpeg_xl, openexr, webp, iso_media };

// The raster signature of the first bytes (the table of the reading rules;
// fewer than 4 bytes never match).
RasterFormat raster_signature(std::string_view bytes);
std::string_view raster_format_name(RasterFormat f);

// "%PDF" at the start, or "%PDF-" within the first 4096 bytes (5 bytes or
// more only).
bool looks_like_pdf(std::string_view bytes);
bool looks_like_postscript(std::string_view bytes);

// The source SVG a PDF, AI or EPS file of ours carries between
// "%NORVANE-SOURCE-SVG-BEGIN" and "%NORVANE-SOURCE-SVG-END" (Base64, comment
// marks and line breaks ignored); none when absent, broken or empty.
std::optional<std::string> read_embedded_source_svg(std::string_view bytes);

// Extensions of the historical raster formats ("pct", "tga", …), lower case.
bool is_historical_extension(std::string_view lower_ext);
bool is_camera_raw_extension(std::string_view lower_ext);

// The photo model's side of reading. Without a photo model the default port
// refuses every image.
class PhotoReadPort {
 public:
  virtual ~PhotoReadPort() = default;
  // Opens image bytes as a photo document; an error message otherwise.
  virtual kb::Status openImageData(std::string_view bytes, const std::string& hint) = 0;
  // The historical readers and camera raw, by path.
  virtual kb::Status openHistoricalAtPath(const std::string& path) = 0;
  virtual kb::Status openCameraRawData(std::string_view bytes, const std::string& path) = 0;
};

class NoPhotoModelPort final : public PhotoReadPort {
 public:
  static constexpr std::string_view kMessage = "photo documents cannot be opened in this version of Tavelle";
  kb::Status openImageData(std::string_view, const std::string&) override;
  kb::Status openHistoricalAtPath(const std::string&) override;
  kb::Status openCameraRawData(std::string_view, const std::string&) override;
};

enum class ReadKind { vector_svg, photo };

struct ReadOutcome {
  ReadKind kind = ReadKind::vector_svg;
  std::string svg;        // the vector document's text, as UTF-8
  bool embedded = false;  // taken from a PDF, AI or EPS file (not the file's own text)
};

// Reading the bytes of a file (path may be empty: then `type_name` is the
// hint and the path-based steps are skipped). Vector content comes back as
// text; photo content goes to the port. Errors carry the message users see.
kb::Result<ReadOutcome> read_document_bytes(std::string_view bytes, const std::string& path,
                                            const std::string& type_name, PhotoReadPort& photo);

// The reading messages.
inline constexpr std::string_view kNeitherImageNorPage = "This file is neither an image nor an SVG/PDF page.";
inline constexpr std::string_view kPostScriptConversion = "Could not convert this PostScript/EPS file to PDF for editing.";

}  // namespace norvdoc
