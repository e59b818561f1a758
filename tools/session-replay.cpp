// session-replay IN.svg SCRIPT.jsonl [--out OUT.svg] [--frame OUT.png] [--size WxH]
//
// Replays a recorded editing session on a drawing without any window: IN is
// opened as a file and booted into a canvas of WxH view pixels (1000x800 by
// default, scale 1), fitted; then each line of SCRIPT is one event:
//   {"mouse":"down"|"drag"|"up","x":X,"y":Y,"mods":[...]}   view pixels
//   {"key":"<Qt key name>","mods":["ctrl","shift","alt","meta"]}
//   {"text":"..."}  {"tool":"<tool id>"}  {"command":"<name>"}  {"wait":MS}
// ctrl stands for Command, alt for Option and meta for Control. Time is a
// fake clock moved only by "wait"; work queued on the main queue runs when it
// is due after each line. After each line one JSON line is printed:
//   {"undo":label|null,"redo":label|null,"selection":[keys],"dirty":bool,"title":"..."}
// or {"error":"..."} for a line that could not be replayed (the run goes on).
// --out saves the document at the end through the document's save path;
// --frame writes the last frame as PNG. Exit status 0, or 1 when IN or SCRIPT
// cannot be read.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "canvas/norv_skia_view.h"
#include "docmanager/document_core.h"
#include "docmanager/norv_doc_manager.h"
#include "docmanager/session_input.h"
#include "engine/pasteboard.h"
#include "gfx/codec.h"
#include "util/defaults.h"
#include "util/file_io.h"
#include "util/manual_queue.h"

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

int usage() {
  std::cerr << "usage: session-replay IN.svg SCRIPT.jsonl [--out OUT.svg] [--frame OUT.png] [--size WxH]\n";
  return 2;
}

bool parse_size(const std::string& s, double& w, double& h) {
  const auto x = s.find('x');
  if (x == std::string::npos) return false;
  try {
    std::size_t a = 0, b = 0;
    const int iw = std::stoi(s.substr(0, x), &a), ih = std::stoi(s.substr(x + 1), &b);
    if (a != x || b != s.size() - x - 1 || iw <= 0 || ih <= 0 || iw > 20000 || ih > 20000) return false;
    w = iw;
    h = ih;
    return true;
  } catch (...) {
    return false;
  }
}

Json label_or_null(const std::string& s) { return s.empty() ? Json(nullptr) : Json(s); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const fs::path inPath = argv[1], scriptPath = argv[2];
  std::optional<fs::path> outPath, framePath;
  double width = 1000, height = 800;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return usage();
    if (a == "--out")
      outPath = argv[++i];
    else if (a == "--frame")
      framePath = argv[++i];
    else if (a == "--size") {
      if (!parse_size(argv[++i], width, height)) return usage();
    } else
      return usage();
  }

  auto script = kb::read_file(scriptPath);
  if (!script) {
    std::cerr << "session-replay: cannot read " << scriptPath << ": " << script.error().message << "\n";
    return 1;
  }

  // A run depends on nothing outside it: no stored preferences, a clipboard
  // of its own, a main queue and clock that move only when the script says.
  kb::Defaults::setStandard(std::make_shared<kb::Defaults>(fs::path()));
  engine::Pasteboard::setGeneral(std::make_shared<engine::MemoryPasteboard>());
  auto queue = std::make_shared<kb::ManualQueue>();
  kb::MainQueue::setCurrent(queue);
  std::shared_ptr<kb::Clock> clock(queue, &queue->clock());

  auto doc = docmanager::DocumentCore::make(queue);
  if (auto st = doc->readFromURL(inPath); !st) {
    std::cerr << "session-replay: cannot read " << inPath << ": " << st.error().message << "\n";
    return 1;
  }
  auto manager = doc->doc_gui();
  docmanager::SessionWindow window;
  auto view = std::make_shared<canvas::NorvSkiaView>(width, height, queue, clock);
  view->setPlatform(&window);
  view->setupRenderBackend();
  view->setSceneMode(true);
  manager->boot_native_document(view);
  queue->runPending();

  docmanager::SessionInput input(*manager, *view, window);
  auto print_state = [&] {
    const auto& model = manager->current_skia_engine()->native_model;
    Json line = Json::object();
    line["undo"] = label_or_null(model->undoLabel());
    line["redo"] = label_or_null(model->redoLabel());
    line["selection"] = model->masterSelectionNids();
    line["dirty"] = doc->isDocumentEdited();
    line["title"] = manager->window_title(doc->displayName(), 0, true);
    std::cout << line.dump(-1, ' ', false, Json::error_handler_t::replace) << "\n";
  };
  auto print_error = [](const std::string& message) {
    Json line = Json::object();
    line["error"] = message;
    std::cout << line.dump(-1, ' ', false, Json::error_handler_t::replace) << "\n";
  };

  std::istringstream lines(*script);
  std::string text;
  while (std::getline(lines, text)) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.find_first_not_of(" \t") == std::string::npos) continue;
    Json event = Json::parse(text, nullptr, false);
    std::string error;
    if (event.is_discarded() || !event.is_object())
      error = "not a JSON object";
    else
      error = input.replay(event);
    queue->runPending();
    if (!error.empty())
      print_error(error);
    else
      print_state();
    std::cout.flush();
  }

  if (outPath) {
    std::optional<std::optional<std::string>> result;
    doc->saveToURL(*outPath, [&](std::optional<std::string> failure) { result = std::move(failure); });
    // The file is written on the save worker, which reports back through the
    // main queue.
    while (!result) {
      if (queue->runPending() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (*result) print_error(**result);
  }
  if (framePath) {
    view->renderNow();
    queue->runPending();
    const canvas::CpuLayer* layer = view->cpuLayer();
    std::optional<std::string> failure;
    if (!layer || !layer->contents) {
      failure = "no frame was drawn";
    } else {
      auto image = layer->contents->makeImageSnapshot();
      auto png = image ? gfx::EncodePng(*image) : kb::Result<std::string>(kb::make_error("no frame image"));
      if (!png)
        failure = png.error().message;
      else if (auto st = kb::write_file_to_destination(*framePath, *png); !st)
        failure = st.error().message;
    }
    if (failure) print_error("frame: " + *failure);
  }
  view->setPlatform(nullptr);
  std::cout.flush();
  return 0;
}
