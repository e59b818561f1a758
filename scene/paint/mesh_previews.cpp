/*
 * Walks the document for shapes painted with a mesh and emits one JSON member per shape, holding a
 * clipped raster image as markup. The path runs from shape collection through paint lookup and the
 * shape's box to the renderer callback, whose href goes into the fragment. The stock renderer
 * draws one pixel per unit while the box fits the cap, and otherwise evaluates the mesh itself and
 * paints the patches into a smaller buffer. A shape that yields no href is skipped, and the
 * document is left unchanged.
 */
#include "scene/paint/mesh_previews.h"

#include <algorithm>
#include <cmath>

#include "gfx/codec.h"
#include "scene/core/number_text.h"
#include "scene/core/path_data.h"
#include "scene/core/path_geometry.h"
#include "scene/paint/color_value.h"
#include "scene/paint/mesh_commands.h"
#include "scene/paint/paint_defs.h"  // append_markup_escaped
#include "scene/render/image_loading.h"  // encode_base64
#include "scene/render/mesh_gradient.h"  // fill_tensor_patch
#include "scene/render/render_parts.h"   // build_mesh, mesh_preview_data_uri

namespace svgscene {

namespace {



// A whole number in plain decimal digits.
void attr(std::string& out, std::string_view name, std::string_view value) {
  // The value is written as given, so text taken from the document has to pass through
  // xml_attr_text first.
  out += ' ';
  out += name;
  out += "=\"";
  out += value;
  out += '"';
}

// Attribute values in the fragment come from the document (ids, the
// renderer's href): escape what would end the value or start markup.
std::string xml_attr_text(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  append_markup_escaped(out, s);
  return out;
}

std::string fragment_for(const Node& root, const Node& shape, const std::string& shape_id,
                         const std::string& clip_id, const std::string& href, const Rect& box, double W,
                         double H) {
  const std::string sid = xml_attr_text(shape_id);
  std::string f = "<g";
  attr(f, "data-norv-mesh", "1");
  attr(f, "data-norv-mesh-shape", sid);
  attr(f, "pointer-events", "none");
  // The group takes the shape's accumulated transform, so the box coordinates used by the image
  // below can stay in the shape's own system.
  attr(f, "transform", format_matrix_blanks(accumulated_transform(root, shape.nid)));
  f += '>';
  f += "<clipPath";
  attr(f, "id", clip_id);
  attr(f, "clipPathUnits", "userSpaceOnUse");
  attr(f, "data-norv-mesh", "1");
  f += '>';
  f += "<use";
  attr(f, "xlink:href", "#" + sid);
  // A `use` draws its target with the target's own transform still applied. Putting the inverse on
  // the `use` cancels it, so the clip outline lines up with the untransformed box of the image.
  if (!get_attr(shape, "transform").empty())
    attr(f, "transform", format_matrix_blanks(invert_matrix(node_transform(shape)).value_or(Mat3{})));
  f += "/>";
  f += "</clipPath>";
  f += "<image";
  attr(f, "width", fixed_text(W, 0));
  attr(f, "height", fixed_text(H, 0));
  attr(f, "x", format_number_g(box.xmin));
  attr(f, "y", format_number_g(box.ymin));
  attr(f, "xlink:href", xml_attr_text(href));
  attr(f, "data-norv-mesh", "1");
  attr(f, "pointer-events", "none");
  attr(f, "clip-path", "url(#" + clip_id + ")");
  f += "/>";
  f += "</g>";
  return f;
}

}  // namespace

void collect_shape_elements(const Node& node, std::vector<const Node*>& out) {
  walk_preorder(node, [&](const Node& n, std::size_t) {
    if (n.is_element() && (is_basic_shape(n.tag) || n.tag == ElementKind::text)) out.push_back(&n);
    return true;
  });
}

std::string format_matrix_blanks(const Mat3& m) {
  return "matrix(" + format_number_g(m.a) + " " + format_number_g(m.b) + " " + format_number_g(m.c) + " " +
         format_number_g(m.d) + " " + format_number_g(m.e) + " " + format_number_g(m.f) + ")";
}

std::string mesh_previews_json(const Node& root, const MeshPreviewRenderer& render) {
  std::string out = "{";
  if (!render) return out + "}";
  std::vector<const Node*> shapes;
  collect_shape_elements(root, shapes);
  // Counts emitted fragments, not visited shapes: if the first shape is skipped and the second has
  // a mesh, the second gets clip id norv_mesh_clip_0 and no comma before it.
  int n = 0;
  for (const Node* shape : shapes) {
    const Node* mesh = nullptr;
    // Fill is tried first, so a shape with a mesh on both properties is previewed with the fill's
    // mesh.
    for (const char* prop : {"fill", "stroke"}) {
      const Node* ref = resolve_paint_url(root, get_attr(*shape, prop));
      if (ref != nullptr && local_name(ref->name) == "meshgradient") {
        mesh = ref;
        break;
      }
    }
    if (mesh == nullptr) continue;
    const Rect box = path_bbox(shape_path_data(*shape));
    // Written as a negated test so that NaN sides are rejected along with empty boxes, such as
    // that of a vertical line.
    if (!(box.xmin < box.xmax && box.ymin < box.ymax)) continue;
    const std::string href = render(*mesh, box);
    if (href.empty()) continue;
    // Must round the same way as mesh_preview_image, or the image's size in the markup and its
    // pixels drift apart. A box 10.2 wide gives 11.
    const double W = std::max(1.0, std::ceil(box.xmax - box.xmin));
    const double H = std::max(1.0, std::ceil(box.ymax - box.ymin));
    const std::string number = std::to_string(n);
    std::string shape_id = get_attr(*shape, "id");
    if (shape_id.empty()) shape_id = "norv_mesh_shape_" + number;
    const std::string clip_id = "norv_mesh_clip_" + number;
    const std::string fragment = fragment_for(root, *shape, shape_id, clip_id, href, box, W, H);
    if (n > 0) out += ',';
    out += '"';
    out += json_escape(shape_id);
    out += "\":\"";
    // The fragment is already escaped as markup; this second pass makes it fit inside a JSON
    // string.
    out += json_escape(fragment);
    out += '"';
    ++n;
  }
  out += '}';
  return out;
}

std::string mesh_preview_image(const Node& mesh, const Rect& box, int max_side) {
  if (!(box.xmin < box.xmax && box.ymin < box.ymax)) return {};
  const double W = std::max(1.0, std::ceil(box.xmax - box.xmin));
  const double H = std::max(1.0, std::ceil(box.ymax - box.ymin));
  // An infinite side would turn the scaled size below into NaN, which cannot be converted to int.
  if (!std::isfinite(W) || !std::isfinite(H)) return {};
  max_side = std::max(1, max_side);
  if (W <= max_side && H <= max_side) return mesh_preview_data_uri(mesh, box);

  // Too large for one pixel per unit: the same picture, scaled down.
  MeshGrid grid;
  if (!build_mesh(mesh, box, grid) || !grid.valid) return {};
  // One factor for both axes: 4096 x 1000 with a cap of 2048 gives 0.5, hence 2048 x 500. The
  // clamps keep a very thin box at one pixel at least.
  const double s = std::min(max_side / W, max_side / H);
  const int w = std::clamp(static_cast<int>(std::lround(W * s)), 1, max_side);
  const int h = std::clamp(static_cast<int>(std::lround(H * s)), 1, max_side);
  // Taken from the rounded pixel size rather than from s, so the mesh spans the raster fully. No
  // box origin is subtracted, which relies on the grid's points being relative to the box corner.
  const double sx = w / W, sy = h / H;
  for (Point& p : grid.points) p = {p.x * sx, p.y * sy};
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4, 0);
  // Neighbouring patches share a line of control points, so two patch columns need 7 point columns
  // and the second patch starts at column 3.
  const int ncols = 3 * grid.cols + 1;
  auto at = [&](int r, int c) { return grid.points[static_cast<std::size_t>(r) * ncols + c]; };
  auto color = [&](int r, int c) { return grid.colors[static_cast<std::size_t>(r) * (grid.cols + 1) + c]; };
  for (int i = 0; i < grid.rows; ++i)
    for (int j = 0; j < grid.cols; ++j) {
      Point P[4][4];
      for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b) P[a][b] = at(3 * i + a, 3 * j + b);
      fill_tensor_patch(px, w, h, P, color(i, j), color(i, j + 1), color(i + 1, j), color(i + 1, j + 1));
    }
  auto png = gfx::EncodePngRGBA(w, h, px.data(), static_cast<std::size_t>(w) * 4);
  if (!png || png.value().empty()) return {};
  return "data:image/png;base64," + encode_base64(png.value());
}

MeshPreviewRenderer mesh_preview_renderer() {
  return [](const Node& mesh, const Rect& box) { return mesh_preview_image(mesh, box); };
}

}  // namespace svgscene
