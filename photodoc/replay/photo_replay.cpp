#include "photodoc/replay/photo_replay.h"

#include <nlohmann/json.hpp>

#include "gfx/codec.h"
#include "photodoc/doc_view.h"
#include "photodoc/history/pixel_tx.h"
#include "util/file_io.h"

namespace photodoc::replay {

const Op* find_op(std::string_view name) {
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
  if (use_selection && !ctx.doc.selection.rect.empty()) area = intersect(area, ctx.doc.selection.rect);
  tx.capture_layer(layer->id, area);
  TesselDocView view = TesselDocView::make(ctx.doc, layer, target, use_selection);
  if (!view.attached) {
    error = "TesselDocView: " + view.error;
    tx.cancel();
    return false;
  }
  const TesselError code = kernel(&view.record);
  const IRect affected = view.affected_rect();
  view.detach();
  if (code != TESSEL_OK) {
    tx.cancel();
    error = label + " failed with engine code " + std::to_string(code);
    return false;
  }
  tx.mark_dirty(layer->id, affected);
  tx.commit();
  result = code;
  return true;
}

std::string run_line(Context& ctx, std::string_view line) {
  nlohmann::ordered_json out;
  nlohmann::json call = nlohmann::json::parse(line, nullptr, false);
  if (call.is_discarded() || !call.is_object() || !call.contains("op") || !call["op"].is_string()) {
    out["error"] = call.is_discarded() ? "malformed JSON" : "expected {\"op\": name, \"args\": [...]}";
    return out.dump();
  }
  const std::string name = call["op"].get<std::string>();
  out["op"] = name;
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
  auto image = gfx::DecodeImage(bytes.value());
  if (!image) {
    set_error(image.error().message, error);
    return nullptr;
  }
  const gfx::Image& img = *image.value();
  const int w = img.width(), h = img.height();
  const bool opaque = img.isOpaque();
  auto doc = new_document(Mode::RGB, h, w, !opaque, 72);
  if (!doc) {
    set_error("the image is too large for a photo document (" + std::to_string(w) + " × " + std::to_string(h) + ")",
              error);
    return nullptr;
  }
  PixelLayer* layer = doc->active_pixel_layer();
  if (!opaque) layer->name = "Layer 0";
  const std::string rgba = img.toRGBA();
  for (int y = 0; y < h; ++y) {
    const auto* src = reinterpret_cast<const std::uint8_t*>(rgba.data()) + static_cast<std::size_t>(y) * w * 4;
    std::uint8_t* r = layer->planes[0].row(y);
    std::uint8_t* g = layer->planes[1].row(y);
    std::uint8_t* b = layer->planes[2].row(y);
    std::uint8_t* a = opaque ? nullptr : layer->transparency->row(y);
    for (int x = 0; x < w; ++x) {
      r[x] = src[4 * x];
      g[x] = src[4 * x + 1];
      b[x] = src[4 * x + 2];
      if (a) a[x] = src[4 * x + 3];
    }
  }
  return doc;
}

}  // namespace photodoc::replay
