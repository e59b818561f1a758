#pragma once
// PDF export: SVG text to a one-page vector PDF drawn with the scene
// renderer, optionally passed through the CMYK rewrite.
#include <cstdint>
#include <string>
#include <string_view>

namespace svgexport {

inline constexpr std::string_view kPdfCreator = "Norvane (Skia native export)";

// One page of page_width x page_height points (one user unit per point).
// With `cmyk`, colours equal to the document's CMYK swatches are rewritten
// as CMYK (`replaced` gets the count; 0 without). `base_dir` is the folder
// relative image references resolve against; with an empty one they do not
// resolve. Fails with "no <svg> root", "the PDF document could not be started", or
// "cancelled" when the thread's operation was cancelled (kb::CancelScope)
// while the page was being drawn.
bool render_pdf(std::string_view svg, const std::string& base_dir, bool cmyk, bool normalize, std::string& out,
                double* page_width = nullptr, double* page_height = nullptr, std::int32_t* replaced = nullptr,
                std::string* error = nullptr);

}  // namespace svgexport
