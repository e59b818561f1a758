#pragma once
// Helpers of the image trace operations that tests and the program reach.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "scene/structure/image/trace_options.h"

namespace vectormodel {

// The tracer settings from the caller's values: each value below its valid
// range (colors, colorPrecision and cornerThreshold under 1, pathomit and
// filterSpeckle under 0, ltres and qtres not above 0) keeps the default;
// a negative blur is 0; mode "gray" is 1, "bw" 2, anything else 0; engine
// exactly "hq" selects the native tracer. Values beyond 32 bits are clamped.
svgscene::TraceOptions norv_make_trace_options(const std::optional<std::string>& mode, std::int64_t colors,
                                               std::int64_t pathomit, std::int64_t blur, double ltres, double qtres,
                                               const std::optional<std::string>& engine, std::int64_t colorPrecision,
                                               std::int64_t filterSpeckle, std::int64_t cornerThreshold);

// The absolute path of a file of the embedded editor's resources: the
// program's resource folder, then "pallum", then `relative`; "" when no
// resource folder is known.
std::string norv_editor_resource_path(std::string_view relative);

// The program's resource folder: the one set here (the program at start, or
// a test), else "resources" beside the executable or in its parent folder,
// else "share/tavelle/resources" in the executable's parent folder; "" when
// none of them exists. Setting none returns to the search.
void norv_set_resource_folder(std::optional<std::string> folder);
std::string norv_resource_folder();

}  // namespace vectormodel
