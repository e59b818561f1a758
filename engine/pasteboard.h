#pragma once
// The vector clipboard: SVG text on the general pasteboard under three
// types, written and read by one pair of functions. The platform's clipboard
// is reached through the Pasteboard port; the application installs one over
// the system clipboard, tests and tools a MemoryPasteboard.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "scene/core/clipboard_types.h"

namespace engine {

// The program's own type: SVG text of copied elements.
inline constexpr const char* norvElementsPasteboardType = svgscene::kMimeSvgElements.data();
// The public SVG image type, for other applications.
inline constexpr const char* svgImagePasteboardType = svgscene::kMimeSvgImage.data();
inline constexpr const char* plainTextPasteboardType = svgscene::kMimeText.data();

class Pasteboard {
 public:
  virtual ~Pasteboard() = default;
  // Empties the pasteboard and declares the types the next writes fill.
  virtual void clearAndDeclare(const std::vector<std::string>& types) = 0;
  virtual void setString(const std::string& type, const std::string& text) = 0;
  virtual std::optional<std::string> stringForType(const std::string& type) const = 0;

  // The general pasteboard of the process (a MemoryPasteboard until the
  // application installs its own).
  static std::shared_ptr<Pasteboard> general();
  static void setGeneral(std::shared_ptr<Pasteboard> pasteboard);
};

class MemoryPasteboard final : public Pasteboard {
 public:
  void clearAndDeclare(const std::vector<std::string>& types) override;
  void setString(const std::string& type, const std::string& text) override;
  std::optional<std::string> stringForType(const std::string& type) const override;
  const std::vector<std::string>& declaredTypes() const { return declared_; }

 private:
  std::vector<std::string> declared_;
  std::map<std::string, std::string> strings_;
};

// Replaces the pasteboard's contents with the text under the own type, the
// SVG image type and plain text, in that order.
void writeSVGToPasteboard(Pasteboard& pb, const std::string& text);
// The own type when not empty (trusted as is); else the SVG image type, else
// plain text, when it contains "<svg"; else none.
std::optional<std::string> readSVGFromPasteboard(const Pasteboard& pb);

}  // namespace engine
