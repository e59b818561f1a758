/*
 * Cuts a piece of text to fit a drawn length and puts it into the scene as text running along the
 * drawn path. The slicing step walks the graphemes, gives them a size and colour from the speed
 * samples, and groups equal neighbours into runs; its next index tells where a following slice can
 * go on. The stroke step takes such runs, builds an unpainted path and a text element that refers
 * to it by id, and inserts both in one transaction. The steps share no state, so the caller
 * carries the runs and the index between them.
 */
#include "scene/text/text_pencil.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "scene/core/text_chars.h"
#include "scene/core/transaction.h"
#include "scene/path/element_builders.h"
#include "scene/path/number_format.h"
#include "scene/core/text_codecs.h"
#include "scene/text/text_writeback.h"
#include "util/concat.h"

namespace svgscene {

namespace {

constexpr std::string_view kTextPencilLabel = "Dizu Vezovu";

// Bytes of grapheme g; empty when its boundaries are not a valid piece of
// the text.
std::string_view grapheme_bytes(std::string_view text, const std::vector<std::size_t>& b, std::size_t g) {
  const std::size_t from = b[g];
  const std::size_t to = b[g + 1];
  if (from >= to || to > text.size()) return {};
  return text.substr(from, to - from);
}

bool is_white(std::string_view text, const std::vector<std::size_t>& b, std::size_t g) {
  // Only the first byte is tested, so a grapheme of carriage return and line feed is white, while
  // a no-break space is not. An invalid grapheme counts as not white.
  const std::string_view bytes = grapheme_bytes(text, b, g);
  if (bytes.empty()) return false;
  const char c = bytes.front();
  return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

// The per-sample value at distance m: clamped to the ends, linear between
// the two samples around m (the lower one's value when they coincide).
double sample_at(const std::vector<double>& pos, const std::vector<double>& values, double m) {
  // Needs two lists of equal size that aren't empty; the slicing code asks for at least two
  // samples before it gets here.
  if (m <= pos.front()) return values.front();
  if (m >= pos.back()) return values.back();
  // The search stops at the last pair, so k + 1 stays in range. With positions 0, 10, 20 and
  // values 1, 2, 4, a distance of 15 gives k = 1, t = 0.5 and the result 3.
  std::size_t k = 0;
  while (k + 2 < pos.size() && pos[k + 1] <= m) ++k;
  const double span = pos[k + 1] - pos[k];
  if (!(span > 0)) return values[k];
  const double t = (m - pos[k]) / span;
  return values[k] + (values[k + 1] - values[k]) * t;
}

// Places a speed on a logarithmic scale from -1 to 1, with 0 at the reference speed. With
// reference 100 and base 3, a speed of 300 gives 1 and one of 900 is still 1. Zero, negative and
// NaN speeds count as slowest.
double speed_offset(const TextPencilOptions& o, double v) {
  if (!(v > 0)) return -1;
  const double r = o.speedRef > 0 ? o.speedRef : 1;
  const double base = o.speedBase > 1 ? std::log(o.speedBase) : std::log(3.0);
  const double off = std::log(v / r) / base;
  // Has to come before the clamp, which would let NaN through.
  if (std::isnan(off)) return -1;
  return std::clamp(off, -1.0, 1.0);
}

Node element_with_end_tag(std::string_view tag, const AttrPairs& attrs) {
  Node n;
  n.kind = NodeKind::element;
  n.name = std::string(tag);
  n.tag = element_kind(tag);
  for (const auto& [name, value] : attrs) n.attrs.push_back(make_attr(name, value));
  n.tail = '>';
  n.close_text = kb::concat("</", tag, ">");
  return n;
}

}  // namespace

TextPencilSpeedScale text_pencil_speed_scale(const TextPencilOptions& o, double speed) {
  const double off = speed_offset(o, speed);
  TextPencilSpeedScale r;
  r.lower = o.scaleMin > 0 ? o.scaleMin : 1;
  r.upper = std::max(o.scaleMax, r.lower);
  // The two halves are scaled separately, so the reference speed gives exactly 1. With limits 0.5
  // and 2, an offset of -0.5 gives 0.75 and one of 0.5 gives 1.5.
  const double s = off < 0 ? 1 + off * (1 - r.lower) : 1 + off * (r.upper - 1);
  // The two results differ only when the lower limit is above 1: with a limit of 1.2, the
  // reference speed gives 1 here and 1.2 below.
  r.scaleUpperOnly = std::min(s, r.upper);
  r.scale = std::clamp(s, r.lower, r.upper);
  return r;
}

std::pair<double, double> text_pencil_speed_mix(const TextPencilOptions& o, double speed) {
  // Maps the offset to a mix from 0 for slow to 1 for fast; the reference speed gives 0.5.
  return {(speed_offset(o, speed) + 1) / 2, 0.5};
}

TextPencilSlice text_pencil_slice(std::string_view text, const std::vector<double>& advances,
                                  const std::vector<std::size_t>& boundaries, std::uint64_t start,
                                  const TextPencilOptions& o, double length) {
  const std::size_t n = advances.size();
  // There must be one boundary more than advances, since grapheme g lies between boundaries g and
  // g + 1.
  if (n == 0 || !(length > 0) || boundaries.size() != n + 1 || text.empty()) return {};
  // A start past the end falls back to the start in the options, and if that is past the end too,
  // to the beginning of the text.
  std::size_t i = start < n ? start : (o.start < n ? o.start : 0);
  while (i < n && is_white(text, boundaries, i)) ++i;
  if (i == n) return {};

  const std::vector<double>& pos = o.samplePositions;
  const std::vector<double>& speeds = o.sampleSpeeds;
  // Failed conditions only switch the speed effects off: the scale stays 1 and the fill empty, and
  // the text is still cut.
  const bool samples_ok = pos.size() >= 2 && pos.size() == speeds.size() && o.speedRef > 0 && o.speedBase > 1;
  const bool by_scale = o.scaleBySpeed && samples_ok && o.scaleMin > 0 && o.scaleMax >= o.scaleMin;
  const bool by_fill = o.fillBySpeed && samples_ok && !o.fillSlow.empty() && !o.fillFast.empty();
  std::vector<double> sample_scale, sample_mix;
  if (by_scale || by_fill) {
    const std::size_t radius = static_cast<std::size_t>(std::max(o.smoothRadius, 0));
    for (std::size_t j = 0; j < speeds.size(); ++j) {
      // The smoothing window is cut at the ends and the sum is divided by the real count. With
      // radius 2 the first sample averages three values, not five.
      const std::size_t from = j >= radius ? j - radius : 0;
      const std::size_t to = std::min(speeds.size() - 1, j + radius);
      double sum = 0;
      for (std::size_t k = from; k <= to; ++k) sum += speeds[k];
      const double avg = sum / static_cast<double>(to - from + 1);
      sample_scale.push_back(text_pencil_speed_scale(o, avg).scale);
      sample_mix.push_back(text_pencil_speed_mix(o, avg).first);
    }
  }

  std::vector<double> scales;
  std::vector<std::string> fills;
  double m = 0;
  std::size_t j = i;
  for (; j < n; ++j) {
    double u = 1;
    if (by_scale) {
      // Steps of 0.05 let neighbouring graphemes share a value and so a run; 1.07 becomes 1.05.
      // Rounding can leave the limits, as 1.13 becomes 1.15, hence the clamp after it.
      u = std::round(sample_at(pos, sample_scale, m) / 0.05) * 0.05;
      u = std::clamp(u, o.scaleMin, o.scaleMax);
    }
    // A grapheme that ends exactly at the length still fits. The negated test also stops on NaN.
    if (!(m + u * advances[j] <= length)) break;
    std::string fill;
    if (by_fill) {
      const double mix = std::clamp(std::round(sample_at(pos, sample_mix, m) / 0.05) * 0.05, 0.0, 1.0);
      fill = mix_rgb_colors(o.fillSlow, o.fillFast, mix);
    }
    scales.push_back(u);
    fills.push_back(std::move(fill));
    m += u * advances[j];
  }
  if (j == i) return {};

  std::size_t end = j;
  std::size_t next = j;
  // Only text that was cut short is taken back to a space. If "hello world" is cut after "hello
  // wo", the slice is "hello" and the next one starts at the "w". Without a space the word itself
  // is split.
  if (j < n && o.perWord && j > i) {
    for (std::size_t w = j - 1; w >= i + 1; --w) {
      if (is_white(text, boundaries, w)) {
        end = w;
        next = w + 1;
        break;
      }
    }
  }
  while (end > i && is_white(text, boundaries, end - 1)) --end;
  if (end == i) return {};

  TextPencilSlice s;
  s.first = i;
  // White space trimmed from the end still counts as used, so the next slice doesn't begin with
  // it.
  s.next = std::max(end, next);
  s.count = end - i;
  for (std::size_t g = i; g < end; ++g) {
    const std::string_view bytes = grapheme_bytes(text, boundaries, g);
    s.text += bytes;
    const double u = scales[g - i];
    s.width += advances[g] * u;
    s.scales.push_back(u);
    s.fills.push_back(fills[g - i]);
    // Comparing doubles exactly works here because equal steps are rounded the same way.
    if (s.runs.empty() || s.runs.back().scale != u || s.runs.back().fill != fills[g - i]) {
      s.runs.push_back({std::string(bytes), u, fills[g - i]});
    } else {
      s.runs.back().text += bytes;
    }
  }
  // The rest of the length is spread over the gaps: 5 graphemes 80 wide on a length of 100 get 5
  // more per gap. The width itself stays without this spacing.
  if (o.naturalSpacing && s.count >= 2 && length > s.width) {
    s.extraSpacing = (length - s.width) / static_cast<double>(s.count - 1);
  }
  return s;
}

bool parse_rgb_code(std::string_view text, int& red, int& green, int& blue) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  // With 8 digits the last two must be hex digits too, but their value is ignored.
  if (text.size() != 3 && text.size() != 6 && text.size() != 8) return false;
  // The digits are checked before anything is written, so a failed call leaves the outputs as they
  // were.
  for (const char c : text) {
    if (hex_digit_value(c) < 0) return false;
  }
  if (text.size() == 3) {
    // Multiplying by 17 doubles the digit: "a" is 10 and gives 170, the same as "aa".
    red = hex_digit_value(text[0]) * 17;
    green = hex_digit_value(text[1]) * 17;
    blue = hex_digit_value(text[2]) * 17;
  } else {
    red = hex_digit_value(text[0]) * 16 + hex_digit_value(text[1]);
    green = hex_digit_value(text[2]) * 16 + hex_digit_value(text[3]);
    blue = hex_digit_value(text[4]) * 16 + hex_digit_value(text[5]);
  }
  return true;
}

std::string mix_rgb_colors(std::string_view a, std::string_view b, double t) {
  int ar = 0, ag = 0, ab = 0, br = 0, bg = 0, bb = 0;
  // An unreadable colour gives an empty string, which the stroke step takes as no fill of its own.
  if (!parse_rgb_code(a, ar, ag, ab) || !parse_rgb_code(b, br, bg, bb)) return {};
  t = std::isnan(t) ? 0 : std::clamp(t, 0.0, 1.0);
  auto channel = [t](int x, int y) {
    // Halfway between 0 and 255 is 127.5, which rounds to 128 and is written as 80.
    const double v = std::round(x + (y - x) * t);
    return static_cast<int>(std::clamp(v, 0.0, 255.0));
  };
  // Exactly enough for the hash sign, six digits and the end mark; the clamp above holds a channel
  // to two digits.
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", channel(ar, br), channel(ag, bg), channel(ab, bb));
  return buf;
}

TextPencilResult text_pencil_stroke(Scene& scene, std::uint64_t parent, std::uint64_t index,
                                    std::string_view path_data, const std::vector<TextPencilRun>& runs,
                                    const TextPencilStyle& style, const TextPencilIdSource& next_id, bool select) {
  std::string full;
  bool styled = false;
  for (const TextPencilRun& r : runs) {
    full += r.text;
    // If no run with text differs from the base style, the text goes in as one node without spans.
    if (!r.text.empty() && (r.scale != 1 || !r.fill.empty())) styled = true;
  }
  // Tested before ids are requested, so a stroke refused here uses none up.
  if (path_data.empty() || parent == 0 || full.empty() || !next_id) return {};
  std::string path_id = next_id();
  std::string text_id = next_id();
  if (path_id.empty() || text_id.empty()) return {};

  const Node path = new_path_element({{"id", path_id},
                                      {"d", std::string(path_data)},
                                      {"fill", "none"},
                                      {"stroke", "none"},
                                      {"style", "pointer-events:inherit"}});
  const double font_size = style.fontSize > 0 ? style.fontSize : 24;
  AttrPairs text_attrs = {{"id", text_id}, {"fill", style.fill.empty() ? "#000000" : style.fill}};
  if (!style.stroke.empty() && style.stroke != "none") {
    text_attrs.emplace_back("stroke", style.stroke);
    text_attrs.emplace_back("stroke-width", "0");
  }
  text_attrs.emplace_back("font-size", format_number(font_size));
  text_attrs.emplace_back("font-family", style.fontFamily.empty() ? "Helvetica" : style.fontFamily);
  if (style.letterSpacing != 0) text_attrs.emplace_back("letter-spacing", format_number(style.letterSpacing));
  // Keeps spaces at the edges of runs and several in a row from being collapsed.
  text_attrs.emplace_back("xml:space", "preserve");
  Node text = element_with_end_tag("text", text_attrs);
  Node text_path = element_with_end_tag("textPath", {{"xlink:href", "#" + path_id}});
  if (styled) {
    for (const TextPencilRun& r : runs) {
      if (r.text.empty()) continue;
      AttrPairs attrs;
      if (r.scale != 1) {
        // The size is absolute, not relative to the parent: 24 at scale 1.05 is written as 25.2.
        attrs.emplace_back("font-size", format_number(std::round(font_size * r.scale * 100) / 100));
      }
      if (!r.fill.empty()) attrs.emplace_back("fill", r.fill);
      // The node holds markup text, so characters such as & and < have to be escaped first.
      Node content = escaped_text_node(escape_xml_text(r.text));
      if (attrs.empty()) {
        text_path.children.push_back(std::move(content));
      } else {
        Node span = element_with_end_tag("tspan", attrs);
        span.children.push_back(std::move(content));
        text_path.children.push_back(std::move(span));
      }
    }
  } else {
    text_path.children.push_back(escaped_text_node(escape_xml_text(full)));
  }
  text.children.push_back(std::move(text_path));

  Transaction tx(scene, std::string(kTextPencilLabel));
  TextPencilResult result;
  result.pathNid = tx.insertNode(parent, index, path);
  // The text goes right behind its path. The append mark is passed on unchanged, because adding 1
  // would make it another index. If the path was not inserted, the text is left out.
  result.textNid = result.pathNid != 0 ? tx.insertNode(parent, index == append_index ? append_index : index + 1, std::move(text)) : 0;
  if (select && result.textNid != 0) tx.setSelection({result.textNid});
  tx.commit();
  // The ids and the label are filled in even when an insertion failed, so callers have to test ok.
  result.ok = result.pathNid != 0 && result.textNid != 0;
  result.pathId = std::move(path_id);
  result.textId = std::move(text_id);
  result.label = std::string(kTextPencilLabel);
  return result;
}

TextPencilResult text_pencil_stroke_plain(Scene& scene, std::uint64_t parent, std::uint64_t index,
                                          std::string_view path_data, std::string_view text,
                                          const TextPencilStyle& style, const TextPencilIdSource& next_id,
                                          bool select) {
  if (text.empty()) return {};
  // Scale 1 and no fill make this a single unstyled run, so no span is written.
  return text_pencil_stroke(scene, parent, index, path_data, {{std::string(text), 1, {}}}, style, next_id, select);
}

}  // namespace svgscene
