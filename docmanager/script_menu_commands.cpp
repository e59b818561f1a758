// File ▸ Scripts: a script row runs its file on the document, as the user's
// own script (no time limit). A file that cannot be read, or is too large
// to be a script, is refused with a message; a script that fails says why.
#include <filesystem>
#include <system_error>

#include "docmanager/command_table.h"
#include "docmanager/norv_doc_manager.h"
#include "util/file_io.h"

namespace docmanager {

namespace {

// Larger files are not scripts anyone wrote by hand.
constexpr std::uintmax_t kMaxScriptBytes = 8u << 20;

void tell(NorvDocManager& m, const std::string& message) {
  if (m.ui_host) m.ui_host->present_error(message);
}

void run_script_file(NorvDocManager& m, const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxScriptBytes) {
    tell(m, "The script \xE2\x80\x9C" + name + "\xE2\x80\x9D could not be read.");
    return;
  }
  kb::Result<std::string> text = kb::read_file(path);
  if (!text) {
    tell(m, "The script \xE2\x80\x9C" + name + "\xE2\x80\x9D could not be read.");
    return;
  }
  std::weak_ptr<NorvDocManager> weak = m.weak_from_this();
  m.engine_task([script = std::move(*text), name, weak](engine::NorvSkiaEngine& e) {
    e.js_run_jsx_a(script, engine::NorvScriptOrigin::user, [name, weak](engine::NorvScriptResult r) {
      if (r.ok) return;
      if (auto mm = weak.lock())
        tell(*mm, "The script \xE2\x80\x9C" + name + "\xE2\x80\x9D failed: " + r.error.value_or("unknown error"));
    });
  });
}

}  // namespace

void add_script_menu_commands(NorvCommandTable& t) {
  t.add({"x_run_script_menu",
         [](NorvDocManager& m, const NorvCommand& c) {
           if (c.represented && !c.represented->empty()) run_script_file(m, *c.represented);
         },
         [](const NorvDocManager& m, const NorvCommand& c) {
           return NorvMenuValidation::when(m.has_engine() && c.represented && !c.represented->empty());
         }});
}

}  // namespace docmanager
