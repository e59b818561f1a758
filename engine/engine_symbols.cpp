// The Symbols palette's edits: make a symbol of the selection, place an
// instance of a document symbol or of a library glyph in the middle of the
// page, duplicate, rename and delete a definition, break instances apart.
#include <charconv>
#include <cmath>

#include "engine/norv_skia_engine.h"
#include "engine/payload.h"
#include "scene/core/vocabulary.h"

namespace engine {

namespace {

constexpr double kDefaultSymbolSide = 100;

// The parts of a view box that read wholly as finite numbers ("inf" would
// place an instance of infinite size).
std::vector<double> view_box_numbers(std::string_view box) {
  std::vector<double> out;
  std::size_t i = 0;
  while (i < box.size()) {
    const std::size_t end = box.find_first_of(" ,", i);
    const std::string_view part = box.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i);
    if (!part.empty()) {
      double v = 0;
      const char* b = part.data();
      if (*b == '+') ++b;
      auto [ptr, ec] = std::from_chars(b, part.data() + part.size(), v);
      if (ec == std::errc() && ptr == part.data() + part.size() && std::isfinite(v)) out.push_back(v);
    }
    if (end == std::string_view::npos) break;
    i = end + 1;
  }
  return out;
}

// The first symbol block of the text whose id is `id`.
std::optional<NorvXMLScan::Block> symbol_block(std::string_view svg, const std::string& id) {
  for (NorvXMLScan::Block& b : NorvXMLScan::blocks("symbol", svg)) {
    auto it = b.attrs.find("id");
    if (it != b.attrs.end() && it->second == id) return std::move(b);
  }
  return std::nullopt;
}

}  // namespace

std::pair<double, double> NorvSkiaEngine::symbolPlacementSize(const NorvXMLScan::Block& symbol) {
  auto box = symbol.attrs.find("viewBox");
  if (box == symbol.attrs.end()) return {kDefaultSymbolSide, kDefaultSymbolSide};
  const std::vector<double> n = view_box_numbers(box->second);
  if (n.size() != 4 || !(n[2] > 0)) return {kDefaultSymbolSide, kDefaultSymbolSide};
  if (!(n[3] > 0)) return {kDefaultSymbolSide, kDefaultSymbolSide};
  return {n[2], n[3]};
}

std::string NorvSkiaEngine::symbolPlacementMarkup(const std::string& symbolId, double x, double y, double w, double h) {
  const std::string ref = NorvXMLScan::escapeAttribute("#" + symbolId);
  std::string out = "<svg xmlns=\"";
  out += svgscene::kSvgNamespace;
  out += "\" xmlns:xlink=\"";
  out += svgscene::kXlinkNamespace;
  out += "\"><use id=\"norv_place_use\" xlink:href=\"" + ref + "\" href=\"" + ref + "\" x=\"" + formatSVGNumber(x) +
         "\" y=\"" + formatSVGNumber(y) + "\" width=\"" + formatSVGNumber(w) + "\" height=\"" + formatSVGNumber(h) +
         "\"/></svg>";
  return out;
}

void NorvSkiaEngine::js_create_symbol_from_selection_a(Done done) {
  const Keys ids = editSelectionIds([&](const Keys& sel) { return native_model->masterSymbolCreate(sel); });
  if (!ids.empty() && symbols_store) symbols_store->reload();
  if (done) done();
}

namespace {

// Places one instance of the symbol block in the middle of the page; the
// pasted ids, empty when nothing was placed.
Keys place_symbol_block(NorvSkiaEngine& e, const NorvXMLScan::Block& block) {
  const auto [w, h] = NorvSkiaEngine::symbolPlacementSize(block);
  const auto [pw, ph] = e.documentPageSize();
  const std::string markup =
      NorvSkiaEngine::symbolPlacementMarkup(block.attrs.at("id"), pw * 0.5 - w * 0.5, ph * 0.5 - h * 0.5, w, h);
  return e.native_model->masterPasteSVG(markup, std::nullopt, std::string("top"), std::nullopt, std::nullopt,
                                        std::string("Place Symbol"));
}

}  // namespace

void NorvSkiaEngine::js_place_symbol_a(const std::string& symbolId, Done done) {
  if (haveMasterAfterRecovery())
    if (const std::optional<std::string> svg = native_model->serializeMaster())
      if (const std::optional<NorvXMLScan::Block> block = symbol_block(*svg, symbolId))
        if (!place_symbol_block(*this, *block).empty()) commitAndSync("commit");
  if (done) done();
}

void NorvSkiaEngine::js_place_library_symbol_a(const std::string& pathData, const std::string& title,
                                               const std::string& key, double size, Done done) {
  if (!haveMasterAfterRecovery()) {
    if (done) done();
    return;
  }
  const std::string id = librarySymbolId(key);
  // Placed before: another instance of the same definition.
  if (const std::optional<std::string> svg = native_model->serializeMaster())
    if (const std::optional<NorvXMLScan::Block> block = symbol_block(*svg, id)) {
      if (!place_symbol_block(*this, *block).empty()) commitAndSync("commit");
      if (done) done();
      return;
    }
  const auto [pw, ph] = documentPageSize();
  const Keys ids = native_model->masterPlaceLibrarySymbol(pathData, id, title, size, pw, ph, std::nullopt);
  if (!ids.empty()) {
    commitAndSync("commit");
    if (symbols_store) symbols_store->reload();
  }
  if (done) done();
}

void NorvSkiaEngine::js_delete_symbol_a(const std::string& symbolId, Done done) {
  if (haveMasterAfterRecovery() && native_model->masterSymbolDelete(symbolId)) {
    commitAndSync("commit");
    if (symbols_store) symbols_store->reload();
  }
  if (done) done();
}

void NorvSkiaEngine::js_duplicate_symbol_a(const std::string& symbolId, const std::string& title,
                                           std::function<void(std::string)> done) {
  std::string made;
  if (haveMasterAfterRecovery()) made = native_model->masterSymbolDuplicate(symbolId, title).value_or("");
  if (!made.empty()) {
    commitAndSync("commit");
    if (symbols_store) symbols_store->reload();
  }
  if (done) done(std::move(made));
}

void NorvSkiaEngine::js_rename_symbol_a(const std::string& symbolId, const std::string& title, Flag done) {
  const bool renamed = haveMasterAfterRecovery() && native_model->masterSymbolRename(symbolId, title);
  if (renamed) {
    commitAndSync("commit");
    if (symbols_store) symbols_store->reload();
  }
  if (done) done(renamed);
}

void NorvSkiaEngine::js_break_link_to_symbol_a(Count done) {
  // The definitions stay as they are: the palette's list is not reloaded.
  const Keys ids = editSelectionIdsAndSelect([&](const Keys& sel) { return native_model->masterBreakLinkToSymbol(sel); });
  if (done) done(static_cast<std::int64_t>(ids.size()));
}

}  // namespace engine
