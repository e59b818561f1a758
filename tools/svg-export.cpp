// svg-export IN OUT [--dpi N] [--cmyk-swatches FILE]
//
// Exports the SVG document IN as a PNG, TIFF or PDF, chosen by OUT's
// extension (.png, .tif or .tiff, .pdf), through the rendered export: the
// whole page at N dots per inch (72 by default, one pixel per user unit; a
// PDF is sized in points and ignores N). Relative image references resolve
// against IN's folder.
//
// FILE holds a JSON swatch list (an array of objects with "id", "name",
// "hex" and the CMYK percentages "c", "m", "y", "k") that stands in for the
// document's own se:swatches, every CMYK swatch in it counting as used; a
// PDF then gets its matching colours rewritten as CMYK. PNG and TIFF ignore
// it. Without it the PDF stays RGB.
//
// OUT is written atomically. On any failure the reason goes to standard
// error, the exit status is 1 and OUT is left absent or unchanged.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "canvas/export/cmyk_swatches.h"
#include "canvas/export/pdf_cmyk.h"
#include "canvas/export/pdf_export.h"
#include "canvas/export/raster_export.h"
#include "util/file_io.h"

namespace {

int fail(const std::string& message) {
  std::fprintf(stderr, "svg-export: %s\n", message.c_str());
  return 1;
}

int usage() { return fail("usage: svg-export IN OUT [--dpi N] [--cmyk-swatches FILE]"); }

enum class OutFormat { kPNG, kTIFF, kPDF };

std::optional<OutFormat> format_of(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (ext == ".png") return OutFormat::kPNG;
  if (ext == ".tif" || ext == ".tiff") return OutFormat::kTIFF;
  if (ext == ".pdf") return OutFormat::kPDF;
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string in = argv[1];
  const std::string out = argv[2];
  double dpi = 72;
  std::optional<std::string> swatch_file;
  for (int i = 3; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--dpi" && i + 1 < argc) {
      const std::string_view v = argv[++i];
      const auto r = std::from_chars(v.data(), v.data() + v.size(), dpi);
      if (r.ec != std::errc() || r.ptr != v.data() + v.size() || !std::isfinite(dpi))
        return fail("--dpi needs a number, not \"" + std::string(v) + "\"");
    } else if (a == "--cmyk-swatches" && i + 1 < argc) {
      swatch_file = argv[++i];
    } else {
      return usage();
    }
  }
  const std::optional<OutFormat> format = format_of(out);
  if (!format) return fail("cannot tell the format from \"" + out + "\": use .png, .tif, .tiff or .pdf");

  auto svg = kb::read_file(in);
  if (!svg) return fail("cannot read " + in + ": " + svg.error().message);

  std::optional<svgexport::CmykSwatchMap> swatches;
  if (swatch_file) {
    auto list = kb::read_file(*swatch_file);
    if (!list) return fail("cannot read " + *swatch_file + ": " + list.error().message);
    const nlohmann::json parsed = nlohmann::json::parse(list.value(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_array())
      return fail(*swatch_file + " is not a JSON array of swatches");
    swatches = svgexport::cmyk_swatches_from_json(list.value());
  }

  std::error_code ec;
  const std::filesystem::path in_path = std::filesystem::absolute(in, ec);
  const std::string base_dir = ec ? std::string() : in_path.parent_path().string();

  std::string bytes;
  std::string error;
  std::string summary;
  if (*format == OutFormat::kPDF) {
    double w = 0, h = 0;
    if (!svgexport::render_pdf(svg.value(), base_dir, false, true, bytes, &w, &h, nullptr, &error))
      return fail(in + ": " + error);
    summary = std::to_string(static_cast<long long>(w)) + " x " + std::to_string(static_cast<long long>(h)) + " pt";
    if (swatches) {
      std::int32_t converted = 0;
      bytes = svgexport::pdf_to_cmyk_with_swatches(bytes, *swatches, &converted);
      summary += ", " + std::to_string(converted) + " colour operators set as CMYK";
    }
  } else {
    svgexport::ExportOptions options;
    options.dpi = dpi;
    int w = 0, h = 0;
    const bool ok = *format == OutFormat::kPNG
                        ? svgexport::render_png(svg.value(), base_dir, options, bytes, &w, &h, &error)
                        : svgexport::render_tiff(svg.value(), base_dir, options, bytes, &w, &h, &error);
    if (!ok) return fail(in + ": " + error);
    summary = std::to_string(w) + " x " + std::to_string(h) + " px";
  }
  if (bytes.empty()) return fail(in + ": the export produced no bytes");
  if (auto st = kb::write_file_to_destination(out, bytes); !st) return fail(st.error().message);
  std::printf("%s: %s\n", out.c_str(), summary.c_str());
  return 0;
}
