#pragma once
// Where the program keeps its files. Tests point everything at a private root
// with setRootOverride so that nothing touches the real home folder.
#include <filesystem>
#include <optional>
#include <string_view>

#include "util/result.h"

namespace kb {

class Paths {
 public:
  // User data ("Application Support"): ${XDG_DATA_HOME:-~/.local/share}/Tavelle.
  // Not created here.
  static Result<std::filesystem::path> appSupport();
  // Settings: ${XDG_CONFIG_HOME:-~/.config}/tavelle. Not created here.
  static Result<std::filesystem::path> config();
  // The per-user temporary folder ${TMPDIR:-/tmp}/tavelle-<uid>, created when
  // missing and checked: a real folder (not a symbolic link), owned by this
  // user, mode 0700.
  static Result<std::filesystem::path> tempDir();
  // A private folder inside tempDir(), created and checked the same way.
  static Result<std::filesystem::path> tempSubdir(std::string_view name);

  // With a root set, the folders above become <root>/data/Tavelle,
  // <root>/config/tavelle and <root>/tmp/tavelle-<uid>. Process-wide.
  static void setRootOverride(std::optional<std::filesystem::path> root);
  static std::optional<std::filesystem::path> rootOverride();

  // Creates dir (its parent must exist) with mode 0700 or accepts an existing
  // one that is a real folder owned by this user; tightens its mode to 0700.
  static Status ensurePrivateDir(const std::filesystem::path& dir);
};

// Sets a root override for its lifetime and restores the previous one.
class ScopedPathsRoot {
 public:
  explicit ScopedPathsRoot(const std::filesystem::path& root);
  ~ScopedPathsRoot();
  ScopedPathsRoot(const ScopedPathsRoot&) = delete;
  ScopedPathsRoot& operator=(const ScopedPathsRoot&) = delete;

 private:
  std::optional<std::filesystem::path> previous_;
};

}  // namespace kb
