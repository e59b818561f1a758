#pragma once
// Binds a second canvas window to its document: the canvas shows and edits
// the document's master scene with the document's handlers, its rulers
// follow the document's zero point and visibility, its guides and zero point
// go to the document manager, and its title names the document at this
// canvas's zoom.
#include <vector>

#include "app/window/gpu_window_controller.h"
#include "docmanager/norv_doc_manager.h"
#include "util/subscription.h"

// The watches that keep the window in step; drop them with the window.
[[nodiscard]] std::vector<kb::Subscription> norv_bind_gpu_window(NorvGPUWindowController& window,
                                                                 docmanager::NorvDocManager& manager,
                                                                 std::optional<std::string> document_dir);
