#pragma once
// The user's standard folders and the program's data folder. create_urls
// runs once per launch: it makes <Application Support>/NorvData with its
// "EditorPref" folder, refreshes the copy of the bundle's "pallum" folder and
// copies the bundle's sample into Documents when it is missing there.
#include <filesystem>
#include <optional>
#include <string_view>

#include "util/result.h"

class NorvURLUtility {
 public:
  // $XDG_DOCUMENTS_DIR, else ~/Documents (<root>/Documents under a Paths root
  // override); none without a home folder.
  static std::optional<std::filesystem::path> documents_directory();
  // $XDG_DOWNLOAD_DIR, else ~/Downloads (<root>/Downloads under an override).
  static std::optional<std::filesystem::path> downloads_directory();
  // <Application Support>/<component>; none when there is no such folder.
  static std::optional<std::filesystem::path> application_support_url(std::string_view component);

  // Fails with the first failing file-system call's error; the steps after it
  // are not run.
  static kb::Status create_urls();
  static std::optional<std::filesystem::path> pallum_url();

  // The bundle's resource folder (installed beside the executable).
  static std::optional<std::filesystem::path> resources_directory();
  // Tests point the bundle's resources elsewhere (none: the default lookup).
  static void set_resources_directory_override(std::optional<std::filesystem::path> dir);
};

class VostFSUtility {
 public:
  // The path itself when nothing is there; else name_1.ext, name_2.ext, …
  static std::optional<std::filesystem::path> unique_url(const std::filesystem::path& url);
};
