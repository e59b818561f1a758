#pragma once
// SVGSelectedPanel: the selection as the palettes see it, built from the
// selection report dictionary the engine hands the document manager after
// every commit and selection change. The builder is lenient: any key may be
// missing or of another type and the field then keeps its default; nothing
// is an error. The whole dictionary is kept too.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine {

struct PanelRect {
  double x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const PanelRect&, const PanelRect&) = default;
};

// An element's attributes as the palettes read them.
struct SVGAttributes {
  std::optional<std::string> id, stroke, fill, font_weight;
  std::optional<std::int64_t> stroke_width;        // rounded, 0 when unusable
  std::optional<double> stroke_width_exact;        // none when unusable
  std::optional<std::string> transform;
  std::optional<PanelRect> frame_attr;             // "boundingBox", else x, y, width, height
  std::optional<std::int64_t> rx, ry, cx, cy, x1, y1, x2, y2;
  std::optional<std::string> font_family;
  std::optional<std::int64_t> font_size;
  std::optional<std::string> text_anchor, style;

  static SVGAttributes fromDictionary(const nlohmann::ordered_json& dict);
};

struct SVGElement {
  std::shared_ptr<SVGAttributes> attributes;
  std::vector<SVGElement> children;
  std::optional<std::string> tag;
  std::optional<std::string> text;

  static SVGElement fromDictionary(const nlohmann::ordered_json& dict);
  // The id attribute; empty when there is none.
  std::string elementId() const { return attributes && attributes->id ? *attributes->id : std::string(); }
};

enum class NorvPPointEnum : std::int64_t { ep_straight = 4, ep_curve = 6 };
std::optional<NorvPPointEnum> norv_ppoint_type(std::int64_t raw);

struct NorvPPoint {
  std::optional<std::int64_t> x, y;
  std::optional<NorvPPointEnum> type;
  friend bool operator==(const NorvPPoint&, const NorvPPoint&) = default;
};

struct NorvGradientStop {
  double offset = 0;
  std::string color = "#000000";
  std::optional<double> opacity;
  friend bool operator==(const NorvGradientStop&, const NorvGradientStop&) = default;
};

struct NorvGradientPayload {
  std::string type;
  std::vector<NorvGradientStop> stops;
  std::optional<std::map<std::string, double>> coords;
  std::optional<std::string> units;
  std::optional<double> angle;
  friend bool operator==(const NorvGradientPayload&, const NorvGradientPayload&) = default;
};

// The gradient or pattern preview of a fill or stroke.
struct NorvPaintPreview {
  std::string type;
  std::string id;
  std::optional<NorvGradientPayload> gradient;
  std::string tile = "dots";
  double tileSize = 12.0;
  std::string color = "#808080";
  std::string background = "none";
  friend bool operator==(const NorvPaintPreview&, const NorvPaintPreview&) = default;

  // None without a text "type" or for a type other than a gradient or
  // "pattern".
  static std::optional<NorvPaintPreview> fromDictionary(const nlohmann::ordered_json& dict);
};

struct SVGSelectedPanel {
  std::optional<std::string> nodeName;
  std::optional<double> blur = 0.0;
  std::optional<std::string> currentLayerName;
  std::optional<std::map<std::string, std::string>> strokeStyles;
  std::int64_t multiselected = 0;
  std::optional<std::string> currentMode;
  std::optional<double> angle = 0.0;
  std::optional<std::string> tagName;
  std::optional<double> opacity = 100.0;
  bool opacity_mixed = false;
  bool stroke_width_mixed = false;
  bool stroke_miterlimit_mixed = false;
  std::optional<double> stroke_width_multi;
  std::optional<std::string> blend;
  std::optional<bool> knockout;
  std::optional<bool> knockout_group;
  std::optional<std::string> strokeStyle, strokeLinecap, strokeLinejoin;
  std::optional<double> strokeMiterlimit;
  std::optional<std::string> strokeAlign;
  std::optional<bool> strokeAlignClosed;
  std::optional<bool> nonScalingStroke;
  std::optional<std::string> markerStart, markerEnd;
  std::optional<double> markerScale;
  bool markerScaleMixed = false;
  std::optional<bool> markerEligible;
  // The paint box report decoded (an object), when the key held a JSON
  // object text.
  std::optional<nlohmann::ordered_json> paintbox;
  std::optional<NorvPaintPreview> fill_paint, stroke_paint;
  std::optional<SVGElement> svgElement;
  std::vector<SVGElement> svgMultiElements;
  std::optional<PanelRect> svgMultiElementsFrame, svgElementFrame;
  bool pathEdit = false;
  bool has_selection = false;
  bool fill_mixed = false;
  bool stroke_mixed = false;
  std::optional<NorvPPoint> ep_point;
  std::optional<std::string> text_content;
  std::optional<std::int64_t> path_x, path_y;
  nlohmann::ordered_json dictionary;  // everything that was reported

  // From the report dictionary; none unless it is an object.
  static std::optional<SVGSelectedPanel> fromDictionary(const nlohmann::ordered_json& dict);
  // From the report's JSON text; none when it is not a JSON object.
  static std::optional<SVGSelectedPanel> fromJSONText(std::string_view text);

  bool isMultiselected() const { return multiselected > 0; }
  bool isEditPath() const { return tagName && *tagName == "edit_path"; }
  bool isText() const { return tagName && *tagName == "text"; }
  bool isPath() const { return tagName && *tagName == "path"; }
  PanelRect selectionRect() const;
  double strokeWidthValue() const;
  // The paint box's solid colour, else the element's attribute, else empty.
  std::string fillValue() const;
  std::string strokeValue() const;
  std::string elementId() const { return svgElement ? svgElement->elementId() : std::string(); }

  friend bool operator==(const SVGSelectedPanel& a, const SVGSelectedPanel& b) { return a.dictionary == b.dictionary; }
};

// The whole text as one number the way the POSIX-locale standard conversion
// reads it (decimal, hexadecimal, infinity, not-a-number); none for empty
// text, leading white space or anything left over.
std::optional<double> panel_parse_number(std::string_view text);

}  // namespace engine
