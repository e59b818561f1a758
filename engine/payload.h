#pragma once
// Payload parsers and value coercions: turn the loosely typed dictionaries
// that palettes and dialogs send (JSON values) into the exact values the
// master model is given, and print numbers for SVG and script text.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/norv_layer.h"

namespace engine {

using Payload = nlohmann::ordered_json;

struct NorvGradientRequest {
  std::string target = "fill";
  std::string kind = "linear";
  double angle = 0;
  std::string spread = "pad";
  std::vector<Payload> stops;       // dictionaries, passed on unchanged
  std::optional<Payload> params;    // "startRadius", "endRadius", "focusOffset"
};

// Never fails: keys of the wrong type take their defaults.
NorvGradientRequest parseGradientPayload(const Payload& payload);
// Stable ascending sort by "offset" (missing or not a number: 0).
void sortStopsByOffset(std::vector<Payload>& stops);
// Integral values below 1e15 in magnitude without a decimal point (-0 is 0),
// else the shortest round-trip text (1e+15, 1.5e-07); nan, inf, -inf.
std::string formatSVGNumber(double value);
// The one rule for numbers written into attributes and the text editor's
// style keys (the same form as formatSVGNumber).
inline std::string formatEditorNumber(double value) { return formatSVGNumber(value); }
// Trimmed; empty gives none; "none" in any case gives "none"; else a leading
// "#" is added when missing. Not checked as a colour.
std::optional<std::string> normalizeColorText(const std::optional<std::string>& text);
// A number, or text that is wholly a decimal number.
std::optional<double> anyToDouble(const Payload* value);
// Numbers (zero is false), booleans, text (empty, "0" and "false" are false).
std::optional<bool> anyToBool(const Payload* value);
// One optional "#", then exactly 3, 6 or 8 hexadecimal digits.
bool isHexColor(std::string_view text);
// Six upper-case hexadecimal digits of an RGB colour with components 0..1
// (alpha is not part of it); none when a component is not finite.
std::optional<std::string> colorHexDigits(double red, double green, double blue);

}  // namespace engine
