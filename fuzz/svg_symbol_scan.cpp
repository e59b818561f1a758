// The quick SVG scanner: every function on arbitrary text, and the symbol
// list made in one walk over the text against the same list made by its
// three scans one after the other; the image rows and the size a symbol is
// placed at (always a positive box).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/link_items.h"
#include "engine/norv_skia_engine.h"
#include "engine/norv_xml_scan.h"

namespace {

std::vector<engine::NorvSymbolDef> symbols_by_separate_scans(std::string_view svg) {
  using namespace engine;
  std::unordered_map<std::string, std::int64_t> uses;
  for (const auto& attrs : NorvXMLScan::startTags("use", svg)) {
    auto ref = attrs.find("href");
    if (ref == attrs.end()) ref = attrs.find("xlink:href");
    if (ref != attrs.end() && !ref->second.empty() && ref->second.front() == '#') ++uses[ref->second.substr(1)];
  }
  std::string defs;
  for (const auto& b : NorvXMLScan::blocks("defs", svg)) defs += "<defs>" + b.inner + "</defs>";
  std::vector<NorvSymbolDef> out;
  for (const auto& b : NorvXMLScan::blocks("symbol", svg))
    if (auto d = symbolDefFromBlock(b, defs, uses)) out.push_back(std::move(*d));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)engine::NorvXMLScan::decodeEntities(text);
  (void)engine::NorvXMLScan::attributes(text);
  (void)engine::documentTitle(text);
  (void)engine::removeFirstElement("title", text);
  (void)engine::librarySymbolId(text);
  if (engine::listDocumentSymbols(text) != symbols_by_separate_scans(text)) __builtin_trap();
  (void)engine::linkItemsFromSVG(text);
  for (const auto& b : engine::NorvXMLScan::blocks("symbol", text)) {
    const auto [w, h] = engine::NorvSkiaEngine::symbolPlacementSize(b);
    if (!(w > 0 && h > 0 && std::isfinite(w) && std::isfinite(h))) __builtin_trap();
  }
  return 0;
}
