#pragma once
// Drives a photo document and its history from JSON lines, one call a line:
//   {"op": NAME, "args": [...]}
// answered by one line
//   {"op": NAME, "result": ..., "undo": label or null, "redo": label or null}
// or {"op": NAME, "error": "<message>"} ("unknown operation" for a name not in
// the table), or {"error": ...} for a line that is not such a call.
//
// The operations live in one table (replay_ops.cpp). Document and history
// calls carry their own names; engine functions carry their tessel_ name and
// run as one photo edit on the active layer (begin, capture, view, kernel,
// detach, commit).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "photodoc/document.h"
#include "photodoc/history/history.h"
#include "raster/document/image_document.h"

namespace photodoc::replay {

struct Context {
  PhotoDocument& doc;
  History& history;
};

// Fills `result` and returns true, or sets `error` and returns false.
using OpFn = std::function<bool(Context&, const nlohmann::json& args, nlohmann::json& result, std::string& error)>;

struct Op {
  std::string name;
  OpFn run;
};

// The one table of operations; later operations add rows in replay_ops.cpp.
const std::vector<Op>& ops();
const Op* find_op(std::string_view name);

// Runs one engine kernel as one photo edit on the active pixel layer: begin,
// capture the layer's planes over the view's affected area, a view of
// `target`, the kernel, detach, then commit (or cancel when the kernel
// fails). The result is the kernel's engine code.
bool run_engine_edit(Context& ctx, const std::string& label, std::int32_t target, bool use_selection,
                     const std::function<TesselError(TesselImageDocument*)>& kernel, nlohmann::json& result,
                     std::string& error);

// One output line (without the newline) for one input line.
std::string run_line(Context& ctx, std::string_view line);

// IN opened through the platform decoder as an 8-bit RGB document: one
// "Background" layer, or "Layer 0" with a transparency plane when the image
// has any alpha below 255.
std::unique_ptr<PhotoDocument> open_image(const std::filesystem::path& path, std::string* error);

}  // namespace photodoc::replay
