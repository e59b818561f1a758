#pragma once
// What every transform gesture of the canvas shares: how a written
// `transform` is spelled, which elements move together with a selected one
// (the frame of an area text, the path of a text on a path) and the geometry
// signature handed to the host for checking a write-back.
#include <cstdint>
#include <string>
#include <string_view>

#include "scene/core/geometry.h"
#include "scene/core/node.h"

namespace canvas {

// A number of a written transform: four decimals, trailing zeros and then a
// trailing point dropped ("1", "0.25", "-0"). Locale-free.
std::string formatTransformNumber(double v);

// "translate(tx,ty)", "matrix(a,b,c,d,e,f)" and "rotate(a cx cy)".
std::string transform_translate_text(double tx, double ty);
std::string transform_matrix_text(const svgscene::Mat3& m);
std::string transform_rotate_text(double angle, double cx, double cy);

// The new operation in front of the element's previous transform text.
std::string prepend_transform(const std::string& op, const std::string& previous);

// A world offset taken into the coordinates below `parent` (the parent's
// accumulated transform): the inverse of its linear part, or the world offset
// itself when that part is singular (|det| < 1e-12).
svgscene::Point local_offset_in(const svgscene::Mat3& parent, double dx, double dy);

// The element linked with an area text ("text") or its frame ("rect"), 0 when
// none: the reference must be "#id" of an element of the expected kind whose
// back reference is empty or names the node's own id.
std::uint64_t area_text_partner(const svgscene::Node& root, const svgscene::Node& node);

// The element that the first textPath child of `node` follows, 0 when none.
std::uint64_t text_path_target(const svgscene::Node& root, const svgscene::Node& node);

// "name=normalised value|" for each non-empty geometry attribute, in a fixed
// order; numbers written with three decimals and one blank, letters with one
// blank, everything else skipped.
std::string nodeGeometrySignature(const svgscene::Node& element);

}  // namespace canvas
