/*
 * Reduces each span's white space to plain spaces, carrying the collapse flag from span to span so
 * that blanks meeting at a boundary can still merge.
 */
#include "scene/text/text_chunk.h"

namespace svgscene {

std::string span_display_text(const TextSpan& span, bool preserve, bool& collapse) {
  std::string out;
  out.reserve(span.text.size());
  for (char c : span.text) {
    if (preserve) {
      const bool white = c == ' ' || c == '\t' || c == '\n';
      out.push_back(c == '\t' || c == '\n' ? ' ' : c);
      // A preserved span keeps the flag current, so a collapsing span after its final blank drops
      // its own leading ones.
      collapse = white;
      continue;
    }
    if (c == '\n') continue;  // dropped, state unchanged
    if (c == ' ' || c == '\t') {
      if (!collapse) out.push_back(' ');
      collapse = true;
      continue;
    }
    out.push_back(c);
    collapse = false;
  }
  return out;
}

}  // namespace svgscene
