/*
 * Builds the table of operations once, finds rows by selector and runs calls against a model. A
 * session reads one JSON call per line; run_call parses it, looks up the row, lets its adapter
 * work on the model and wraps the result or an error, and dump_line prints that as one line.
 * Lookup is a binary search, so it relies on the table being sorted while it is built.
 */
#include "vectormodel/replay/op_table.h"

#include <algorithm>
#include <istream>
#include <ostream>

#include "util/caught_failure.h"
#include "vectormodel/replay/args.h"

namespace vectormodel::replay {

namespace {

OpTable build_table() {
  OpTable table;
  add_object_ops(table);
  add_document_ops(table);
  add_history_ops(table);
  add_key_ops(table);
  add_scene_access_ops(table);
  add_layer_ops(table);
  add_area_target_ops(table);
  add_attribute_ops(table);
  add_effect_ops(table);
  add_swatch_ops(table);
  add_color_ops(table);
  add_paint_ops(table);
  add_preview_ops(table);
  add_mesh_ops(table);
  add_gradient_ops(table);
  add_pattern_ops(table);
  add_text_create_ops(table);
  add_area_text_ops(table);
  add_linked_image_ops(table);
  add_raster_plan_ops(table);
  add_select_ops(table);
  add_align_ops(table);
  add_guide_ops(table);
  add_page_ops(table);
  add_geometry_report_ops(table);
  add_arrange_ops(table);
  add_transform_ops(table);
  add_text_attr_ops(table);
  add_text_report_ops(table);
  add_paragraph_ops(table);
  add_char_ops(table);
  add_text_path_ops(table);
  add_text_preview_ops(table);
  add_trace_ops(table);
  add_clipboard_ops(table);
  add_symbol_ops(table);
  add_visibility_ops(table);
  add_brush_ops(table);
  add_pattern_def_ops(table);
  add_freehand_ops(table);
  add_pathfinder_ops(table);
  add_anchor_ops(table);
  add_path_effect_ops(table);
  add_structure_ops(table);
  add_convert_ops(table);
  add_shape_ops(table);
  add_edit_ops(table);
  // The stable sort keeps equal selectors in the order the groups were added, so the earlier
  // group's row is the one kept. Sorting must come first, as std::unique only drops neighbours.
  std::stable_sort(table.begin(), table.end(), [](const Op& a, const Op& b) { return a.selector < b.selector; });
  // A selector listed twice keeps its first row, so lookups stay unambiguous.
  table.erase(std::unique(table.begin(), table.end(),
                          [](const Op& a, const Op& b) { return a.selector == b.selector; }),
              table.end());
  return table;
}

// Keys print in insertion order, so op stays ahead of error.
Json error_line(Json op, const std::string& message) {
  Json line = Json::object();
  line["op"] = std::move(op);
  line["error"] = message;
  return line;
}

bool is_blank_line(std::string_view line) {
  return line.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

}  // namespace

// The table never changes after its first use, so row pointers from find_op stay valid.
const OpTable& op_table() {
  static const OpTable table = build_table();
  return table;
}

const Op* find_op(std::string_view selector) {
  const OpTable& table = op_table();
  const auto it = std::lower_bound(table.begin(), table.end(), selector,
                                   [](const Op& op, std::string_view s) { return op.selector < s; });
  // lower_bound gives the first selector not less than the one sought, which may be a different
  // one, hence the equality test.
  if (it == table.end() || it->selector != selector) return nullptr;
  return &*it;
}

Json run_call(NorvSkiaModel& model, std::string_view text) {
  try {
    // With exceptions off, a syntax error gives a discarded value, which is not an object and so
    // is reported as malformed.
    const Json call = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!call.is_object()) return error_line(Json(), "malformed call");
    const auto op_it = call.find("op");
    if (op_it == call.end() || !op_it->is_string()) return error_line(Json(), "malformed call");
    Json op = *op_it;
    Json args = Json::array();
    // Missing or null args count as an empty array, so {"op": "undo"} is a complete call.
    if (const auto a = call.find("args"); a != call.end() && !a->is_null()) {
      if (!a->is_array()) return error_line(std::move(op), "malformed call");
      args = *a;
    }
    const Op* row = find_op(op.get_ref<const std::string&>());
    if (!row) return error_line(std::move(op), "unknown operation");
    Json result;
    // Caught here, while op is still at hand, so the error line can name the operation.
    try {
      result = row->call(model, args);
    } catch (const ArgError&) {
      return error_line(std::move(op), "bad arguments");
    }
    Json line = Json::object();
    line["op"] = std::move(op);
    line["result"] = std::move(result);
    return line;
  } catch (...) {
    // Only memory exhaustion gets here: the model itself never throws.
    kb::log_caught_failure("replaying an operation line");
    return error_line(Json(), "failed: " + kb::current_exception_text());
  }
}

std::string dump_line(const Json& line) {
  return line.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Keys are seeded after loading because the calls refer to nodes by key. Blank lines print
// nothing, so the output follows the non-blank calls one to one.
void run_session(NorvSkiaModel& model, const std::string& svg, std::istream& calls, std::ostream& out) {
  model.loadMasterSVG(svg);
  model.masterSeedUnmarkedNids();
  std::string line;
  while (std::getline(calls, line)) {
    if (is_blank_line(line)) continue;
    out << dump_line(run_call(model, line)) << '\n';
  }
  out.flush();
}

}  // namespace vectormodel::replay
