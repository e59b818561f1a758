// The colour-lookup preview of the canvas: the content part of every frame
// (page, grid, document, border, margin) is shown through a lookup table read
// from a .cube or .3dl file; the document itself is not touched.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "canvas/norv_skia_view.h"
#include "photodoc/color_lookup.h"

namespace canvas {

namespace {

// The largest lookup file read. The largest table we accept (128 points per
// axis, two million lines of three numbers) stays well below it.
constexpr std::uintmax_t kMaxLutFileBytes = std::uintmax_t(192) << 20;

// The whole file, or none when it cannot be read, is empty or too large.
std::optional<std::string> read_lut_file(const std::string& path, bool* too_large) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size == 0) return std::nullopt;
  if (size > kMaxLutFileBytes) {
    *too_large = true;
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  if (bytes.empty()) return std::nullopt;
  return bytes;
}

std::string lower_extension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

}  // namespace

bool NorvSkiaView::setLUTPreviewPath(const std::optional<std::string>& path, bool enabled, std::string* error) {
  const bool wasShown = lutPreviewOn_ && lutPreviewFilter_;
  auto off = [&](const std::string& message) {
    lutPreviewOn_ = false;
    if (error) *error = message;
    if (wasShown) setNeedsRender();
    return false;
  };
  const bool hasPath = path && !path->empty();
  if (enabled && hasPath) {
    if (lutPreviewFilter_ && lutPreviewPath_ == *path) {
      lutPreviewOn_ = true;
      setNeedsRender();
      return true;
    }
    lutPreviewFilter_.reset();
    lutPreviewPath_.reset();
    ++lutPreviewReads_;
    bool tooLarge = false;
    std::optional<std::string> bytes = read_lut_file(*path, &tooLarge);
    if (!bytes)
      return off(tooLarge ? "The preview LUT file is too large." : "Could not read the preview LUT file.");
    photodoc::ColorLookup table;
    std::string message;
    if (!photodoc::load_color_lookup(bytes->data(), bytes->size(), lower_extension(*path), table, &message))
      return off(message.empty() ? "The preview LUT could not be read." : message);
    auto filter = photodoc::lut_color_filter(table);
    if (!filter) return off("The preview LUT could not be applied.");
    lutPreviewFilter_ = std::move(filter);
    lutPreviewPath_ = *path;
    ++lutPreviewEpoch_;
    lutPreviewOn_ = true;
    setNeedsRender();
    return true;
  }
  lutPreviewOn_ = false;
  if (!hasPath) {
    lutPreviewFilter_.reset();
    lutPreviewPath_.reset();
  }
  if (wasShown) setNeedsRender();
  return true;
}

}  // namespace canvas
