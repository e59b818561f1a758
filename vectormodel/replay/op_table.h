#pragma once
// The replay table: one row per master-model operation, from its selector
// text ("masterLayerRename:to:", "undo") to an adapter that reads the call's
// JSON arguments, calls the operation and turns its answer into JSON.
//
// The model-replay tool and the tests drive a model through it. Each group
// of operations keeps its rows in its own source under vectormodel/replay/
// and adds them through one add_..._ops function listed below; a new group
// adds its function here and one line to op_table.cpp.
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "vectormodel/norv_skia_model.h"

namespace vectormodel::replay {

using Json = nlohmann::ordered_json;

// Reads the arguments (a JSON array, possibly shorter than the selector
// asks: missing ones count as null) and returns the call's result: true or
// false, a text, an array, an object, or null for an absent result or none.
// Throws ArgError when an argument has the wrong type.
using Adapter = std::function<Json(NorvSkiaModel& model, const Json& args)>;

struct Op {
  // Every row names its selector with a literal, so the table keeps a view.
  // (Moving a std::string built from a long literal into the table also made
  // GCC 12 at -O3 report a false -Warray-bounds on the string's copy.)
  std::string_view selector;
  Adapter call;
};
using OpTable = std::vector<Op>;

// ---------------------------------------------------------------------------
// Groups of rows
// ---------------------------------------------------------------------------
void add_object_ops(OpTable& table);        // current paint and font (object_ops.cpp)
void add_document_ops(OpTable& table);      // load, ingest, round trip, serialise (document_ops.cpp)
void add_history_ops(OpTable& table);       // undo, redo, dirty state (history_ops.cpp)
void add_key_ops(OpTable& table);           // key seeding and ids (key_ops.cpp)
void add_scene_access_ops(OpTable& table);  // selection keys, node ids, panel report (scene_access_ops.cpp)
void add_layer_ops(OpTable& table);         // layers (layers_ops.cpp)
void add_area_target_ops(OpTable& table);   // paint targets of area text (area_targets_ops.cpp)
void add_attribute_ops(OpTable& table);     // attribute setters (attributes_ops.cpp)
void add_effect_ops(OpTable& table);        // blur, drop shadow, image effects (effects_ops.cpp)
void add_swatch_ops(OpTable& table);        // document swatches (swatch_ops.cpp)
void add_color_ops(OpTable& table);         // colour edits, blends, markers, non-scaling strokes (color_ops.cpp)
void add_paint_ops(OpTable& table);         // colours, gradient stops, paint switch, eyedropper (paint_ops.cpp)
void add_preview_ops(OpTable& table);       // colour previews, eyedropper options (preview_ops.cpp)
void add_mesh_ops(OpTable& table);          // mesh gradients (mesh_ops.cpp)
void add_gradient_ops(OpTable& table);      // gradients and their preview (gradient_ops.cpp)
void add_pattern_ops(OpTable& table);       // pattern fills and tile markup (pattern_ops.cpp)
void add_text_create_ops(OpTable& table);   // point, path and pencil text (text_create_ops.cpp)
void add_area_text_ops(OpTable& table);     // area text and text threads (area_text_ops.cpp)
void add_linked_image_ops(OpTable& table);  // linked image attributes (linked_image_ops.cpp)
void add_raster_plan_ops(OpTable& table);   // rasterize plan, replacing by an image (raster_plan_ops.cpp)
void add_select_ops(OpTable& table);        // advanced selection (select_ops.cpp)
void add_align_ops(OpTable& table);         // align (align_ops.cpp)
void add_guide_ops(OpTable& table);         // ruler guides (guide_ops.cpp)
void add_page_ops(OpTable& table);          // page settings, page to selection (page_ops.cpp)
void add_geometry_report_ops(OpTable& table);  // selection box, ink halo, layer boxes, font axes (geometry_report_ops.cpp)
void add_arrange_ops(OpTable& table);       // stacking order and distribution (arrange_ops.cpp)
void add_transform_ops(OpTable& table);     // transform previews, commits, moves, Transform Each (transform_ops.cpp)
void add_text_attr_ops(OpTable& table);     // text attribute setters (text_attr_ops.cpp)
void add_text_report_ops(OpTable& table);   // text and paint reports (text_report_ops.cpp)
void add_paragraph_ops(OpTable& table);     // paragraph alignment and options (paragraph_ops.cpp)
void add_char_ops(OpTable& table);          // character options, tracking reset, Change Case (char_ops.cpp)
void add_text_path_ops(OpTable& table);     // text on a path and text queries (text_path_ops.cpp)
void add_text_preview_ops(OpTable& table);  // live text attribute preview (text_preview_ops.cpp)
void add_trace_ops(OpTable& table);         // image trace and object mosaic (trace_ops.cpp)
void add_clipboard_ops(OpTable& table);     // copy, cut and paste as SVG markup (clipboard_ops.cpp)
void add_symbol_ops(OpTable& table);        // symbols and library placement (symbol_ops.cpp)
void add_visibility_ops(OpTable& table);    // hide, show, lock, unlock, key lookups (visibility_ops.cpp)
void add_brush_ops(OpTable& table);         // active brush, brush definitions and application (brush_ops.cpp)
void add_pattern_def_ops(OpTable& table);   // pattern and hatch definitions, hatches (pattern_def_ops.cpp)
void add_freehand_ops(OpTable& table);      // path, pencil, spray and eraser strokes (freehand_ops.cpp)
void add_pathfinder_ops(OpTable& table);    // pathfinder (pathfinder_ops.cpp)
void add_anchor_ops(OpTable& table);        // join, smooth, add anchors, subdivide (anchor_ops.cpp)
void add_path_effect_ops(OpTable& table);   // path effects and distortions (path_effect_ops.cpp)
void add_structure_ops(OpTable& table);    // compound paths, blends, crop marks, groups, masks, symbols (structure_ops.cpp)
void add_convert_ops(OpTable& table);      // convert, reset box, expand, flatten, outline, offset (convert_ops.cpp)
void add_shape_ops(OpTable& table);        // rectangles, ellipses, lines, polygons, stars (shape_ops.cpp)
void add_edit_ops(OpTable& table);         // nudge, delete, duplicate (edit_ops.cpp)

// Every row of every group, sorted by selector; built once.
const OpTable& op_table();
// The row of `selector`; null when there is none.
const Op* find_op(std::string_view selector);

// ---------------------------------------------------------------------------
// Running calls
// ---------------------------------------------------------------------------

// Runs one line of a calls file ({"op": selector, "args": [...]}) and returns
// the line to print: {"op": ..., "result": ...}, or {"op": ..., "error": ...}
// for an unknown operation ("unknown operation"), arguments of the wrong type
// ("bad arguments") or a line that is not such an object ("malformed call",
// with "op" null when it cannot be read). Never throws.
Json run_call(NorvSkiaModel& model, std::string_view line);

// A whole session: loads `svg` into the model as the master scene, seeds
// node keys, then runs every non-blank line of `calls`, writing one compact
// JSON line per call to `out`.
void run_session(NorvSkiaModel& model, const std::string& svg, std::istream& calls, std::ostream& out);

// The text of one output line (compact; invalid UTF-8 replaced).
std::string dump_line(const Json& line);

}  // namespace vectormodel::replay
