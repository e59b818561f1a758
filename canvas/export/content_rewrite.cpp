/*
 * Swaps RGB and grey colours that match a swatch for CMYK ones in a PDF content stream. The stream
 * is cut into tokens that remember their byte offsets; one walk over them tracks the fill and
 * stroke colour spaces, with q and Q saving and restoring both, and queues replacements. These are
 * spliced in at the end, so token offsets keep referring to the unchanged input throughout the
 * walk.
 */
#include "canvas/export/content_rewrite.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "scene/core/number_text.h"

namespace svgexport {
namespace {

// These characters end a running token. The slash is among them, so "/CS0/CS1" splits into two
// names.
bool content_delimiter(char c) {
  switch (c) {
    case '\0': case '\t': case '\n': case '\f': case '\r': case ' ':
    case '%': case '(': case ')': case '/': case '<': case '>': case '[': case ']': case '{': case '}':
      return true;
    default:
      return false;
  }
}

// The delimiters that are stepped over singly. "%", "(", "<", ">" and "/" are left out because
// each opens something the tokenizer handles in its own way.
bool content_skipped(char c) {
  switch (c) {
    case '\0': case '\t': case '\n': case '\f': case '\r': case ' ':
    case ')': case '[': case ']': case '{': case '}':
      return true;
    default:
      return false;
  }
}

// A token made only of digits, "+", "-" and "." that reads whole as a number.
bool content_number(std::string_view t, double& v) {
  if (t.empty()) return false;
  // Checking the characters first keeps out forms from_chars would accept, such as "1e3" or "inf".
  for (char c : t)
    if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')) return false;
  std::string_view s = t;
  // from_chars does not take a leading plus sign, so it is removed beforehand.
  if (s.front() == '+') s.remove_prefix(1);
  if (s.empty() || s.front() == '+') return false;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

struct SidePair {
  ColorSpaceState fill;
  ColorSpaceState stroke;
};

struct PendingReplacement {
  std::size_t start;
  std::size_t end;
  std::string text;
};

// The swatch key of (r, g, b), or -1 when a component is out of 0..255.
std::int64_t rgb_key(double r, double g, double b) {
  std::int64_t key = 0;
  for (double v : {r, g, b}) {
    const double q = std::round(v * 255);
    // Written as a negated range test so that NaN, which fails both comparisons, is rejected too.
    if (!(q >= 0 && q <= 255)) return -1;
    // Packs the components with red highest: (1, 0.5, 0) rounds to 255, 128, 0 and gives 0xFF8000.
    key = key * 256 + static_cast<std::int64_t>(q);
  }
  return key;
}

// Names keep their slash, here and in the resource keys. A name that is not found counts as
// kOther, which keeps its colours from being converted.
ColorSpaceFamily family_of(std::string_view name, const ColorSpaceResources& resources) {
  if (name == "/DeviceRGB") return ColorSpaceFamily::kRGB;
  if (name == "/DeviceGray") return ColorSpaceFamily::kGray;
  const auto it = resources.find(std::string(name));
  return it == resources.end() ? ColorSpaceFamily::kOther : it->second;
}

}  // namespace

// Returns views into `s`, so the tokens are valid only while that text lives. Comments and strings
// yield no tokens, which keeps text such as "(1 0 0 rg)" from being taken for an operator. Array
// brackets are dropped but the items between them become tokens.
std::vector<ContentToken> tokenize_content(std::string_view s) {
  std::vector<ContentToken> tokens;
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    const char c = s[i];
    if (c == '%') {
      while (i < n && s[i] != '\n' && s[i] != '\r') ++i;
    } else if (c == '(') {
      int depth = 1;
      ++i;
      while (i < n && depth > 0) {
        // A backslash hides the next byte, so an escaped parenthesis does not change the depth.
        // The jump may pass the end of the text, which the clamp after the loop corrects.
        if (s[i] == '\\') i += 2;
        else {
          if (s[i] == '(') ++depth;
          else if (s[i] == ')') --depth;
          ++i;
        }
      }
      i = std::min(i, n);
    } else if (c == '<') {
      if (i + 1 < n && s[i + 1] == '<') {
        // Only the dictionary mark is skipped, so keys and values inside are tokenized; a hex
        // string is skipped whole, up to the end of the stream if it is unclosed.
        i += 2;
      } else {
        const std::size_t gt = s.find('>', i + 1);
        i = gt == std::string_view::npos ? n : gt + 1;
      }
    } else if (c == '>') {
      i += (i + 1 < n && s[i + 1] == '>') ? 2 : 1;
    } else if (content_skipped(c)) {
      ++i;
    } else {
      // The first character is taken unconditionally, which lets a name begin with its slash
      // although the slash is a delimiter.
      const std::size_t start = i++;
      while (i < n && !content_delimiter(s[i])) ++i;
      tokens.push_back({s.substr(start, i - start), start, i});
    }
  }
  return tokens;
}

std::vector<double> collect_operands(const std::vector<ContentToken>& tokens, std::size_t op, std::size_t limit) {
  std::vector<double> out;
  // Walks backwards from the operator and stops at the first token that is not a number. With
  // limit 3, "9 1 0 0 rg" collects four values, so the caller sees a count other than 3 and leaves
  // the operator alone.
  for (std::size_t k = op; k-- > 0 && out.size() <= limit;) {
    double v = 0;
    if (!content_number(tokens[k].text, v)) break;
    out.insert(out.begin(), v);
  }
  return out;
}

std::string format_pdf_number(double v) {
  if (!std::isfinite(v)) return svgscene::fixed_text(v, 0);
  // Negative zero compares equal to 0 and is written "0" as well.
  if (v == 0) return "0";
  return svgscene::format_fixed_trimmed(v, 4, svgscene::NegativeZero::kept);
}

std::string format_cmyk(const Cmyk& c) {
  return format_pdf_number(c.c) + " " + format_pdf_number(c.m) + " " + format_pdf_number(c.y) + " " +
         format_pdf_number(c.k);
}

bool rewrite_content_stream(std::string_view stream, const CmykSwatchMap& swatches, std::string& out,
                            std::int32_t& count, const ColorSpaceResources& resources) {
  count = 0;
  const std::vector<ContentToken> tokens = tokenize_content(stream);
  SidePair sides;
  std::vector<SidePair> stack;
  std::vector<PendingReplacement> replacements;

  auto lookup = [&](const std::vector<double>& v) -> const Cmyk* {
    // A single value is a grey level and is looked up as equal red, green and blue: 0.5 becomes
    // 0x808080.
    const std::int64_t key = v.size() == 1 ? rgb_key(v[0], v[0], v[0]) : rgb_key(v[0], v[1], v[2]);
    if (key < 0) return nullptr;
    const auto it = swatches.find(static_cast<std::uint32_t>(key));
    return it == swatches.end() ? nullptr : &it->second;
  };

  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const std::string_view op = tokens[i].text;
    if (op == "BI") {  // inline image data cannot be tokenised: leave it all
      count = 0;
      return false;
    }
    if (op == "q") {
      stack.push_back(sides);
    } else if (op == "Q") {
      // A Q without a matching q leaves the current state unchanged.
      if (!stack.empty()) {
        sides = stack.back();
        stack.pop_back();
      }
    } else if (op == "cs" || op == "CS") {
      ColorSpaceState& side = op == "cs" ? sides.fill : sides.stroke;
      if (i > 0 && tokens[i - 1].text.starts_with('/')) {
        // The cs operator stays in the stream and really selects this space, so any earlier switch
        // to CMYK no longer applies and `converted` starts as false.
        side = ColorSpaceState{std::string(tokens[i - 1].text), true, false, family_of(tokens[i - 1].text, resources)};
      }
    } else if (op == "rg" || op == "RG" || op == "g" || op == "G" || op == "k" || op == "K") {
      const bool fill = op == "rg" || op == "g" || op == "k";
      ColorSpaceState& side = fill ? sides.fill : sides.stroke;
      const bool cmyk_op = op == "k" || op == "K";
      const bool rgb = op == "rg" || op == "RG";
      const std::size_t expected = cmyk_op ? 4 : rgb ? 3 : 1;
      const std::vector<double> v = collect_operands(tokens, i, expected);
      // Too few or too many operands: neither the text nor the tracked state is touched.
      if (v.size() != expected) continue;
      if (cmyk_op) {
        // Already CMYK: never converted, but the side is no longer in a space
        // whose sc / scn colours may be swatch colours.
        side = ColorSpaceState{{}, false, false, ColorSpaceFamily::kOther};
        continue;
      }
      const ColorSpaceFamily family = rgb ? ColorSpaceFamily::kRGB : ColorSpaceFamily::kGray;
      if (const Cmyk* cmyk = lookup(v)) {
        // The operands are the tokens directly before the operator, so the splice runs from the
        // first operand to the end of the operator: "1 0 0 rg" with a swatch of 0, 1, 1, 0 becomes
        // "0 1 1 0 k".
        const std::size_t first = i - expected;
        replacements.push_back({tokens[first].start, tokens[i].end, format_cmyk(*cmyk) + (fill ? " k" : " K")});
        ++count;
        side = ColorSpaceState{{}, false, true, family};
      } else {
        side = ColorSpaceState{{}, false, false, family};
      }
    } else if (op == "sc" || op == "scn" || op == "SC" || op == "SCN") {
      const bool fill = op == "sc" || op == "scn";
      ColorSpaceState& side = fill ? sides.fill : sides.stroke;
      const std::vector<double> v = collect_operands(tokens, i, 4);
      if (v.size() != 1 && v.size() != 3) continue;
      const std::size_t first = i - v.size();
      // Only colours of an RGB or grey space can be RGB swatch colours: the
      // same numbers in an indexed, separation or Lab space mean something
      // else entirely.
      const bool fits = (side.family == ColorSpaceFamily::kRGB && v.size() == 3) ||
                        (side.family == ColorSpaceFamily::kGray && v.size() == 1);
      const Cmyk* cmyk = fits ? lookup(v) : nullptr;
      if (cmyk) {
        // The space is switched inside the replacement because the one in force takes one or three
        // components, not four.
        replacements.push_back({tokens[first].start, tokens[i].end,
                                std::string("/DeviceCMYK ") + (fill ? "cs " : "CS ") + format_cmyk(*cmyk) +
                                    (fill ? " scn" : " SCN")});
        ++count;
        side.converted = true;
      } else if (side.converted && side.set_by_operator) {
        // An earlier replacement left this side in DeviceCMYK, so a colour without a swatch must
        // first select its own space again: "0.2 0.3 0.4 scn" becomes "/CS0 cs 0.2 0.3 0.4 scn".
        // Clearing the flag avoids repeating this for the colours that follow.
        std::string text = side.name + (fill ? " cs" : " CS");
        for (double x : v) {
          text += ' ';
          text += format_pdf_number(x);
        }
        text += " ";
        text += op;
        replacements.push_back({tokens[first].start, tokens[i].end, std::move(text)});
        side.converted = false;
      }
    }
  }
  // Space restorations are queued only after a conversion, so a zero count means there is nothing
  // to splice.
  if (count < 1) return false;
  out.clear();
  out.reserve(stream.size() + replacements.size() * 16);
  std::size_t copied = 0;
  // Replacements were queued in stream order and cannot overlap, since operand runs stop at
  // operators; a single forward copy is enough.
  for (const PendingReplacement& r : replacements) {
    out.append(stream.substr(copied, r.start - copied));
    out.append(r.text);
    copied = r.end;
  }
  out.append(stream.substr(copied));
  return true;
}

}  // namespace svgexport
