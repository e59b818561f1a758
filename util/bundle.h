#pragma once
// The application's information dictionary (name, version, build, ...): the
// program installs it at start; library code reads it.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/json_io.h"

namespace kb {

class Bundle {
 public:
  Bundle() = default;
  // info must be a JSON object; anything else counts as no dictionary.
  explicit Bundle(std::optional<Json> info);

  const std::optional<Json>& info() const { return info_; }
  // The text under key; none when the dictionary, the key or a text value is missing.
  std::optional<std::string> string(std::string_view key) const;

  // The folder holding the bundle's resource files, when the program said.
  const std::optional<std::filesystem::path>& resourcesDirectory() const { return resources_; }
  void setResourcesDirectory(std::optional<std::filesystem::path> dir) { resources_ = std::move(dir); }
  // <resources>/name when that file exists.
  std::optional<std::filesystem::path> resourcePath(std::string_view name) const;

  // A copy of the main bundle (empty until the program installs one).
  static Bundle main();
  static void setMain(Bundle b);

  // The folder of the resources installed beside the program (resources/
  // next to the executable, one level up, or share/tavelle/resources), else
  // the source tree's in a build tree; none when there is none. An
  // override, when set, wins.
  static std::optional<std::string> resourcesPath();
  // The same search without the override, for callers that keep their own.
  static std::optional<std::filesystem::path> installedResourcesPath();
  static void setResourcesPathOverride(std::optional<std::string> path);
  // The resources folder's file `name` + "." + `type`, when it exists.
  static std::optional<std::string> pathForResource(std::string_view name, std::string_view type);

 private:
  std::optional<Json> info_;
  std::optional<std::filesystem::path> resources_;
};

}  // namespace kb
