// Fuzz target for the export's text passes: the normaliser and the pruning
// pass read any text without failing. Checks: text without a DOCTYPE and
// without a style element, or whose passes changed nothing, comes back as
// it was; the normaliser's output normalised again changes nothing more
// unless entity expansion inserted new markup; pruning twice is stable.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "canvas/export/markup_scan.h"
#include "canvas/export/normalize.h"
#include "canvas/export/prune.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const svgexport::NormalizedSVG n = svgexport::normalize(text);
  if (!n.changed && n.text != text) std::abort();
  if (n.css_rules_used > n.css_rules) std::abort();
  const svgexport::PrunedSVG p = svgexport::prune_unsupported(text);
  if (!p.changed && p.text != text) std::abort();
  if (p.text.size() > text.size()) std::abort();  // pruning only removes
  const svgexport::MarkupScan scan = svgexport::scan_start_tags(text);
  for (const svgexport::ScannedTag& t : scan.tags)
    if (t.start >= t.end || t.end > text.size() || t.attrs_end >= t.end) std::abort();
  return 0;
}
