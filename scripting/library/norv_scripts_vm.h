#pragma once
// The script library: the bundle's read-only demo scripts and the user's own
// scripts in <appSupport>/Scripts, with the operations that create, save,
// import, rename and delete them. One shared model serves the Scripts
// palette, the Scripts menu, the script consoles and the assistant's tools;
// main thread only.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "scripting/library/norv_script.h"
#include "util/published.h"

namespace scripting {

struct NorvScriptLibraryError {
  enum class Case { exists, nameTaken, io, badName, noFolder, readOnly, emptySource, tooBig };
  Case kind = Case::io;
  std::string payload;  // the file name (exists, nameTaken) or the message (io)

  // What the user is shown.
  std::string description() const;
  bool operator==(const NorvScriptLibraryError&) const = default;
};

// A saved or renamed file's location, or why not.
using NorvScriptLibraryResult = std::variant<std::filesystem::path, NorvScriptLibraryError>;

inline constexpr std::size_t kMaxScriptSourceCharacters = 200000;

// One row of the assistant's script listing.
struct NorvScriptListing {
  std::string name;          // file name with extension
  std::string display_name;  // script_display_title
  std::string kind;          // "demo" or "imported"
};

class NorvScriptsVM {
 public:
  using Folder = std::function<std::optional<std::filesystem::path>()>;
  // `userFolder`: where the user's scripts live (created when missing);
  // `demoFolder`: the bundle's demos. Tests give folders of their own.
  NorvScriptsVM(Folder userFolder, Folder demoFolder);

  // The process's library over <appSupport>/Scripts and the bundle's demos.
  static NorvScriptsVM& shared();

  kb::Published<std::vector<NorvScript>> scripts;
  kb::Published<std::optional<std::filesystem::path>> selection;
  kb::Published<std::string> output;
  kb::Published<bool> busy{false};

  // Opens a script in its console (the console manager's open).
  std::function<void(const NorvScript&)> on_open_console;
  // A user script moved: an open console of `from` now edits `to`.
  std::function<void(const std::filesystem::path& from, const std::filesystem::path& to)> on_script_moved;

  void reload();
  std::optional<NorvScript> selected_script() const;

  // The user Scripts folder, created when missing; none without one.
  std::optional<std::filesystem::path> user_scripts_folder() const;
  std::optional<std::filesystem::path> demo_folder() const;

  // A new script from the template ("New Script", "New Script 2", ...),
  // selected and opened; none (with the reason in `output`) on failure.
  std::optional<NorvScript> create_new_script();
  NorvScriptLibraryResult save_script(std::string_view name, std::string_view source, bool overwrite);
  // Copies the files into the user Scripts folder. Each goes through a
  // temporary beside its destination, so a failed copy leaves the script it
  // would replace; a file that already is its own destination stays as it is.
  void import_scripts(const std::vector<std::filesystem::path>& files);
  NorvScriptLibraryResult rename_script(const NorvScript& entry, std::string_view newName);
  void delete_selected();
  std::optional<NorvScript> find_script(std::string_view name);
  std::vector<NorvScriptListing> tool_listing();

 private:
  Folder user_folder_;
  Folder demo_folder_;
};

// The path with "." and ".." resolved, without following links, and with no
// trailing separator: the form scripts are compared and keyed by.
std::filesystem::path standardizedScriptPath(const std::filesystem::path& p);

// The number of user-perceived characters, counting no further than `limit`
// + 1 (enough to tell "too big").
std::size_t scriptCharacterCount(std::string_view utf8, std::size_t limit);

}  // namespace scripting
