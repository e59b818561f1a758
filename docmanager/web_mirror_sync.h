#pragma once
// The second canvas window and the web mirror: attaching a newly opened
// window to the document, and writing the window's canvas edits back to the
// native engine's web mirror by node id. No document has a mirror (no web
// engine ships), so the window is always bound to the shared master and
// every write-back logs its outcome false.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace canvas {
struct HostCallbacks;
}

namespace docmanager {

class NorvDocManager;

// Binds the open second canvas window: to the shared master when the
// engine's master is the document, and also when no web mirror could seed
// it (a window without a document to show would drop every edit);
// otherwise seeds node ids in the page and loads its SVG.
void attach_gpu_window(const std::weak_ptr<NorvDocManager>& manager);

// Installs the nine write-back handlers on a canvas's callbacks; each starts
// one main-queue task holding the manager weakly.
void install_gpu_write_back(NorvDocManager& manager, canvas::HostCallbacks& callbacks);

// The write-back tasks (run on the main queue).
using Nids = std::vector<std::string>;
void apply_native_move(const std::weak_ptr<NorvDocManager>& m, Nids nids, double dx, double dy);
void apply_native_resize(const std::weak_ptr<NorvDocManager>& m, Nids nids, double sx, double sy, double ax, double ay);
void apply_native_rotate(const std::weak_ptr<NorvDocManager>& m, Nids nids, double angle);
void apply_native_set_attr(const std::weak_ptr<NorvDocManager>& m, Nids nids, std::string name, std::string value);
void apply_native_path_edit(const std::weak_ptr<NorvDocManager>& m, std::string nid, std::string segments,
                            std::string kind, std::int64_t handle, double dx, double dy, bool linked,
                            std::string label);
void apply_native_path_op(const std::weak_ptr<NorvDocManager>& m, std::string nid, std::string segments,
                          std::string op, double num1, double num2);
void apply_native_text_edit_begin(const std::weak_ptr<NorvDocManager>& m, std::string nid, std::int64_t caret);
void apply_native_text_edit(const std::weak_ptr<NorvDocManager>& m, std::string nid, std::string text,
                            std::int64_t caret);
void apply_native_text_edit_end(const std::weak_ptr<NorvDocManager>& m, std::string nid);

// The number of user-perceived characters of a UTF-8 text.
std::int64_t grapheme_length(const std::string& text);
// The dialog key of a guide: "guide:" kind ":" id.
std::string guide_dialog_key(const std::string& kind, const std::string& id);

}  // namespace docmanager
