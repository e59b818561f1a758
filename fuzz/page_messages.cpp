// A web editor page's script messages and answers through the bridge's
// readers: the dispatcher (with no document manager and no folder to write
// to), the strict records, the menu model, the ruler geometry and the answer
// decoders. Never a crash, and every text goes back out escaped.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/bridge_records.h"
#include "engine/webbridge/native_rulers.h"
#include "engine/webbridge/norv_editor_js.h"
#include "engine/webbridge/page_call.h"
#include "util/manual_queue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  static auto queue = std::make_shared<kb::ManualQueue>();
  auto bridge = std::make_shared<engine::NorvEditorJS>(queue);
  bridge->page_files_root = std::filesystem::path();  // no folder: nothing is written
  bridge->log_sink = [](const std::string&, const std::string&) {};
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_discarded()) {
    for (const char* name : {"msg", "log", "err", "scriptlog"}) bridge->dispatch_page_message(name, j);
    (void)engine::read_paint_box(j);
    (void)engine::read_menu(j);
    (void)engine::read_color_pick_container(j);
    (void)engine::NorvMenuModel::from_dict(j);
    (void)engine::NorvRulerGeom::fromDict(j);
    (void)engine::decodeTextEditResult(j);
    (void)engine::NorvEditorJS::describe_payload(j);
  }
  (void)engine::NorvPaintBoxModel::from_json_string(text);
  const std::string escaped = engine::page_escape(text);
  // An escaped text holds no line terminator and no unescaped quote.
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] == '\n' || escaped[i] == '\r') std::abort();
    if (escaped[i] == '\\') ++i;
    else if (escaped[i] == '\'') std::abort();
  }
  queue->runPending();
  return 0;
}
