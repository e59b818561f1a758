/*
 * Answers a JSON line by looking up its operation, running it and reporting where the history
 * stands afterwards, and wraps an engine kernel into one undoable step. Operations in the table
 * call run_engine_edit from inside run_line, which turns their failures into error lines. Within
 * an edit the order matters: old pixels are captured before the kernel runs, and the view is
 * detached before the step is committed or cancelled.
 */
#include "photodoc/replay/photo_replay.h"

#include "photodoc/decode.h"

#include <nlohmann/json.hpp>

#include "gfx/codec.h"
#include "photodoc/doc_view.h"
#include "photodoc/history/document_changes.h"
#include "photodoc/history/pixel_tx.h"
#include "util/file_io.h"

namespace photodoc::replay {

const Op* find_op(std::string_view name) {
  // Compares names exactly and case-sensitively, in table order.
  for (const Op& op : ops()) {
    if (op.name == name) return &op;
  }
  return nullptr;
}

bool run_engine_edit(Context& ctx, const std::string& label, std::int32_t target, bool use_selection,
                     const std::function<TesselError(TesselImageDocument*)>& kernel, nlohmann::json& result,
                     std::string& error) {
  PixelLayer* layer = ctx.doc.active_pixel_layer();
  if (!layer) {
    error = "no active pixel layer";
    return false;
  }
  PixelTx tx = ctx.history.begin(ctx.doc, label);
  if (!tx.is_open()) {
    error = "a History step is already open";
    return false;
  }
  IRect area = layer->bounds;
  // Only a non-empty selection narrows the captured area. The kernel must stay inside it, or undo
  // would miss pixels.
  if (use_selection && !ctx.doc.selection.rect.empty()) area = intersect(area, ctx.doc.selection.rect);
  tx.capture_layer(layer->id, area);
  // The tiles hold the planes; the table and the mode, which an edit of an
  // indexed image rewrites instead of its indices, are kept beside them.
  const std::array<std::uint8_t, 768> table_before = ctx.doc.colour_table;
  const Mode mode_before = ctx.doc.mode;
  TesselDocView view = TesselDocView::make(ctx.doc, layer, target, use_selection);
  if (!view.attached) {
    error = "TesselDocView: " + view.error;
    tx.cancel();
    return false;
  }
  const TesselError code = kernel(&view.record);
  // Read while the view is still attached, because mark_dirty needs it after the detach.
  const IRect affected = view.affected_rect();
  view.detach();
  if (code != TESSEL_OK) {
    // The step holds the planes but not yet the table and mode, so those two are put back by hand.
    tx.cancel();
    ctx.doc.colour_table = table_before;
    ctx.doc.mode = mode_before;
    error = label + " failed with engine code " + std::to_string(code);
    return false;
  }
  if (ctx.doc.colour_table != table_before || ctx.doc.mode != mode_before)
    tx.push(std::make_unique<ColourTableChange>(table_before, mode_before, ctx.doc.colour_table, ctx.doc.mode));
  tx.mark_dirty(layer->id, affected);
  tx.commit();
  result = code;
  return true;
}

std::string run_line(Context& ctx, std::string_view line) {
  nlohmann::ordered_json out;
  // The last argument turns parse exceptions off; broken text gives a discarded value, tested
  // next.
  nlohmann::json call = nlohmann::json::parse(line, nullptr, false);
  if (call.is_discarded() || !call.is_object() || !call.contains("op") || !call["op"].is_string()) {
    out["error"] = call.is_discarded() ? "malformed JSON" : "expected {\"op\": name, \"args\": [...]}";
    return out.dump();
  }
  const std::string name = call["op"].get<std::string>();
  out["op"] = name;
  // A missing "args" counts as an empty list, while an explicit null is refused below.
  nlohmann::json args = call.contains("args") ? call["args"] : nlohmann::json::array();
  if (!args.is_array()) {
    out["error"] = "args must be an array";
    return out.dump();
  }
  const Op* op = find_op(name);
  if (!op) {
    out["error"] = "unknown operation";
    return out.dump();
  }
  nlohmann::json result;
  std::string error;
  bool ok = false;
  try {
    ok = op->run(ctx, args, result, error);
  } catch (const nlohmann::json::exception&) {
    // Arguments of the wrong JSON type.
    ok = false;
    error = "bad arguments";
  }
  if (!ok) {
    out["error"] = error.empty() ? "failed" : error;
    return out.dump();
  }
  out["result"] = result;
  const std::string u = ctx.history.undo_label(), r = ctx.history.redo_label();
  // The cursor decides, not the label: at 0 there is nothing to undo and the answer is null, so a
  // step with an empty label still shows as "".
  out["undo"] = ctx.history.cursor() > 0 ? nlohmann::json(u) : nlohmann::json(nullptr);
  out["redo"] = ctx.history.cursor() < ctx.history.step_count() ? nlohmann::json(r) : nlohmann::json(nullptr);
  return out.dump();
}

std::unique_ptr<PhotoDocument> open_image(const std::filesystem::path& path, std::string* error) {
  auto bytes = kb::read_file(path);
  if (!bytes) {
    set_error(bytes.error().message, error);
    return nullptr;
  }
  const std::string& data = bytes.value();
  return decode_image_bytes(reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), {}, error, true);
}

}  // namespace photodoc::replay
