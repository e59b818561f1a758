#pragma once
// Small routines of the document commands: running work on the main thread
// from anywhere, and the text a shortcut list shows for a key.
#include <functional>
#include <string>
#include <string_view>

#include "util/main_queue.h"

namespace docmanager {

// On the main thread: runs fn now, before returning. Elsewhere: queues it on
// the main queue and returns at once.
void perform_on_main(kb::MainQueue& queue, std::function<void()> fn);

// Shows a file selected in the file viewer: always later, on the main
// queue (from a menu action or a tab's menu, after it has closed), through
// the platform's `viewer`.
void reveal_in_file_viewer(kb::MainQueue& queue, std::string path, std::function<void(const std::string&)> viewer);

// The text shown for a menu key (the platform's key-equivalent string: its
// first character decides). Return and Enter "↩", Backspace and Delete "⌫",
// Tab "⇥", Escape "⎋", space "Space", the arrows "↑↓←→", the function keys
// 0xF704... "F1" to "F35", forward delete "⌦"; another single character
// upper-cased; anything else as it stands.
std::string key_equivalent_text(std::string_view key);

// The key-equivalent string of a portable key name as our menus write it
// after the modifiers ("F12", "Return", "Left", "Z"): the character the
// platform would use for it.
std::string key_equivalent_for_key_name(std::string_view name);

}  // namespace docmanager
