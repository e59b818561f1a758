/*
 * Keeps one process-wide pasteboard behind a mutex and moves SVG text through whichever board is
 * installed. The writer declares its three types before storing a string, because the in-memory
 * board drops text for undeclared types; the reader then tries the program's own type before the
 * two public ones.
 */
#include "engine/pasteboard.h"

#include <algorithm>
#include <mutex>

namespace engine {
namespace {

// Function-local statics are built on first use, so general() also works during another file's
// static initialisation.
std::mutex& general_mutex() {
  static std::mutex m;
  return m;
}
std::shared_ptr<Pasteboard>& general_slot() {
  static std::shared_ptr<Pasteboard> pb;
  return pb;
}

}  // namespace

std::shared_ptr<Pasteboard> Pasteboard::general() {
  std::lock_guard lock(general_mutex());
  // After setGeneral(nullptr) the next call lands here again and makes a new, empty board.
  if (!general_slot()) general_slot() = std::make_shared<MemoryPasteboard>();
  return general_slot();
}

void Pasteboard::setGeneral(std::shared_ptr<Pasteboard> pasteboard) {
  std::lock_guard lock(general_mutex());
  general_slot() = std::move(pasteboard);
}

void MemoryPasteboard::clearAndDeclare(const std::vector<std::string>& types) {
  declared_ = types;
  // A type declared again reads as none until it is set again.
  strings_.clear();
}

void MemoryPasteboard::setString(const std::string& type, const std::string& text) {
  // Like the platform, a string is kept only for a declared type.
  if (std::find(declared_.begin(), declared_.end(), type) == declared_.end()) return;
  strings_[type] = text;
}

std::optional<std::string> MemoryPasteboard::stringForType(const std::string& type) const {
  auto it = strings_.find(type);
  if (it == strings_.end()) return std::nullopt;
  return it->second;
}

void writeSVGToPasteboard(Pasteboard& pb, const std::string& text) {
  pb.clearAndDeclare({norvElementsPasteboardType, svgImagePasteboardType, plainTextPasteboardType});
  pb.setString(norvElementsPasteboardType, text);
  pb.setString(svgImagePasteboardType, text);
  pb.setString(plainTextPasteboardType, text);
}

std::optional<std::string> readSVGFromPasteboard(const Pasteboard& pb) {
  if (auto own = pb.stringForType(norvElementsPasteboardType); own && !own->empty()) return own;
  for (const char* type : {svgImagePasteboardType, plainTextPasteboardType})
    if (auto s = pb.stringForType(type); s && s->find("<svg") != std::string::npos) return s;
  return std::nullopt;
}

}  // namespace engine
