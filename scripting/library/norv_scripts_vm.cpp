/*
 * The script list is a snapshot of two folders: a change is made on disk first, then reload()
 * scans both folders again and publishes the sorted list. The selection holds a path, not an
 * index, and selected_script() looks it up in the current list. Names for saving and renaming go
 * through normalizedScriptName, and the resulting path must still lie directly in the user folder
 * before the disk is touched. Saving and renaming return their failures, creating puts the reason
 * in output, and importing and deleting report nothing.
 */
#include "scripting/library/norv_scripts_vm.h"

#include <memory>
#include <system_error>

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include "scripting/library/script_names.h"
#include "util/bundle.h"
#include "util/file_io.h"
#include "util/paths.h"
#include "util/string_ext.h"

namespace scripting {

namespace fs = std::filesystem;

namespace {

// Links are followed, so a link to a script counts as one. A file whose status can't be read is
// left out. The extension's case is ignored: "A.JSX" is listed.
bool isScriptFile(const fs::directory_entry& e) {
  std::error_code ec;
  if (!e.is_regular_file(ec)) return false;
  const std::string ext = asciiLowercased(e.path().extension().string());
  return ext == ".jsx" || ext == ".js";
}

// Looks at the folder itself, not at subfolders. A missing or unreadable folder adds nothing, and
// an error midway keeps what was already added. Directory order is unspecified, so the caller has
// to sort.
void collectScripts(const std::optional<fs::path>& folder, bool builtin, std::vector<NorvScript>& out) {
  if (!folder) return;
  std::error_code ec;
  fs::directory_iterator it(*folder, ec), end;
  for (; !ec && it != end; it.increment(ec))
    if (isScriptFile(*it)) out.push_back({it->path(), builtin});
}

// Compares the text of the paths without asking the disk: a link and its target count as
// different.
bool samePath(const fs::path& a, const fs::path& b) { return standardizedScriptPath(a) == standardizedScriptPath(b); }

// Goes below the "// name" line that create_new_script writes, so it must stay valid script text.
constexpr const char* kScriptTemplate =
    "// New Norvane script (JSX).\n"
    "// Runs against the active document \xE2\x80\x94 edit below, then press Run.\n"
    "//\n"
    "// Example:\n"
    "//   var doc = app.activeDocument;\n"
    "//   doc.pathItems.rectangle(0, -100, 100, 100);\n";

}  // namespace

std::string NorvScriptLibraryError::description() const {
  switch (kind) {
    case Case::exists:
      return "A script named '" + payload + "' already exists \xE2\x80\x94 pass overwrite:true to replace it.";
    case Case::nameTaken:
      return "A script named \xE2\x80\x9C" + payload +
             "\xE2\x80\x9D already exists in your Scripts folder. Choose a different name.";
    case Case::io:
      return payload;
    case Case::badName:
      return "Invalid script name: use letters, digits, spaces, '-' or '_' only (max 64 chars), e.g. 'Duplicate "
             "Selection'.";
    case Case::noFolder:
      return "The user Scripts folder is not available.";
    case Case::readOnly:
      return "Demo scripts are built into the app and cannot be renamed. Only imported scripts can.";
    case Case::emptySource:
      return "The script source is empty.";
    case Case::tooBig:
      // The number is written out here, so it has to change together with
      // kMaxScriptSourceCharacters.
      return "The script source is too large (max 200000 characters).";
  }
  // Reached only by a kind outside the enumerators, since each of them returns above.
  return payload;
}

// Normalizing keeps a trailing separator, which shows as an empty file name, and parent_path()
// then drops it: "/a/b/../c/" becomes "/a/c/", then "/a/c". The root "/" has no relative part and
// stays.
fs::path standardizedScriptPath(const fs::path& p) {
  fs::path n = p.lexically_normal();
  if (!n.has_filename() && n.has_relative_path()) n = n.parent_path();
  return n;
}

// Each boundary after the start ends one character, so a letter with a combining accent counts
// once. With limit 3, a text of ten characters stops at 4. The byte count used as a fallback is
// not cut at the limit.
std::size_t scriptCharacterCount(std::string_view utf8, std::size_t limit) {
  UErrorCode status = U_ZERO_ERROR;
  UText* text = utext_openUTF8(nullptr, utf8.data(), static_cast<int64_t>(utf8.size()), &status);
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  std::size_t count = 0;
  if (U_SUCCESS(status) && it) {
    it->setText(text, status);
    for (int32_t b = it->next(); b != icu::BreakIterator::DONE && count <= limit; b = it->next()) ++count;
  } else {
    count = utf8.size();  // no break iterator: bytes are an upper bound
  }
  utext_close(text);
  return count;
}

// Scans at once, so the list is filled and its first script selected before anyone reads the
// model. This also creates the user folder when it is missing.
NorvScriptsVM::NorvScriptsVM(Folder userFolder, Folder demoFolder)
    : user_folder_(std::move(userFolder)), demo_folder_(std::move(demoFolder)) {
  reload();
}

NorvScriptsVM& NorvScriptsVM::shared() {
  // The two functions run at each folder query rather than once, so a location that is unavailable
  // now can still be found by a later reload.
  static NorvScriptsVM vm(
      []() -> std::optional<fs::path> {
        auto root = kb::Paths::appSupport();
        if (!root) return std::nullopt;
        return *root / "Scripts";
      },
      []() -> std::optional<fs::path> {
        auto res = kb::Bundle::resourcesPath();
        if (!res) return std::nullopt;
        return fs::path(*res) / "pallum" / "jsadd" / "illustrator" / "demo";
      });
  return vm;
}

// Nothing is cached: a folder deleted while the program runs is made again by the next call.
std::optional<fs::path> NorvScriptsVM::user_scripts_folder() const {
  auto folder = user_folder_ ? user_folder_() : std::nullopt;
  if (folder) {
    std::error_code ec;
    fs::create_directories(*folder, ec);  // a failure shows in the reads and writes that follow
  }
  return folder;
}

std::optional<fs::path> NorvScriptsVM::demo_folder() const { return demo_folder_ ? demo_folder_() : std::nullopt; }

// Demos are collected first because the stable sort then keeps a demo ahead of a user script with
// an equal name, which decides what find_script returns. An existing selection is kept even if its
// file is gone; selected_script() then gives none.
void NorvScriptsVM::reload() {
  std::vector<NorvScript> list;
  collectScripts(demo_folder(), true, list);
  collectScripts(user_scripts_folder(), false, list);
  sortScriptsByFileName(list);
  scripts.set(std::move(list));
  if (!selection.get() && !scripts.get().empty()) selection.set(scripts.get().front().url);
}

// Paths are compared as they stand, not standardized, so selection should hold the form reload()
// lists: the folder joined with the file name.
std::optional<NorvScript> NorvScriptsVM::selected_script() const {
  if (!selection.get()) return std::nullopt;
  for (const auto& s : scripts.get())
    if (s.url == *selection.get()) return s;
  return std::nullopt;
}

std::optional<NorvScript> NorvScriptsVM::create_new_script() {
  auto folder = user_scripts_folder();
  if (!folder) {
    output.set("The user Scripts folder is not available.");
    return std::nullopt;
  }
  std::string name = "New Script";
  std::error_code ec;
  // Takes the first free name: with "New Script" and "New Script 3" present, n = 2 gives "New
  // Script 2". An error from exists() counts as free and ends the loop, leaving the write to
  // report the trouble.
  for (int n = 2; fs::exists(*folder / (name + ".jsx"), ec); ++n) name = "New Script " + std::to_string(n);
  const fs::path url = *folder / (name + ".jsx");
  const auto written = kb::write_file_atomic(url, "// " + name + "\n" + kScriptTemplate);
  if (!written) {
    output.set("\xE2\x9D\x8C Could not create script: " + written.error().message);
    return std::nullopt;
  }
  // The list is refreshed before the path is selected, so that selected_script() can find the new
  // file.
  reload();
  selection.set(url);
  // Stands in for the listed entry if the scan did not pick up the new file.
  NorvScript entry{url, false};
  for (const auto& s : scripts.get())
    if (s.url == url) entry = s;
  if (on_open_console) on_open_console(entry);
  return entry;
}

// Name and source are checked before the folder is asked for, so a refused script does not even
// create the folder. The file gets the extension ".jsx" in each case.
NorvScriptLibraryResult NorvScriptsVM::save_script(std::string_view name, std::string_view source, bool overwrite) {
  using E = NorvScriptLibraryError::Case;
  const auto clean = normalizedScriptName(name);
  if (!clean) return NorvScriptLibraryError{E::badName, {}};
  if (kb_trim(source).empty()) return NorvScriptLibraryError{E::emptySource, {}};
  // Exactly 200000 characters pass. Counting stops at 200001, so a huge source is not walked to
  // its end.
  if (scriptCharacterCount(source, kMaxScriptSourceCharacters) > kMaxScriptSourceCharacters)
    return NorvScriptLibraryError{E::tooBig, {}};
  auto folder = user_scripts_folder();
  if (!folder) return NorvScriptLibraryError{E::noFolder, {}};
  const std::string fileName = *clean + ".jsx";
  const fs::path target = *folder / fileName;
  // Holds the file directly inside the folder: a name such as "a/b" would give the parent
  // "Scripts/a" and be refused.
  if (!samePath(target.parent_path(), *folder)) return NorvScriptLibraryError{E::badName, {}};
  std::error_code ec;
  // symlink_status looks at the link itself, so a link whose target is gone still counts as an
  // existing script.
  if (!overwrite && fs::exists(fs::symlink_status(target, ec))) return NorvScriptLibraryError{E::exists, fileName};
  const auto written = kb::write_file_atomic(target, source);
  if (!written) return NorvScriptLibraryError{E::io, written.error().message};
  reload();
  selection.set(target);
  return target;
}

// A script of the same name in the folder is replaced. A file that fails is skipped and the rest
// go on. Extensions are not checked here, so a file of another kind is copied but not listed.
void NorvScriptsVM::import_scripts(const std::vector<fs::path>& files) {
  auto folder = user_scripts_folder();
  if (!folder) return;
  for (const auto& file : files) {
    const fs::path dest = *folder / file.filename();
    std::error_code ec;
    // equivalent() also catches a link to the destination, which the comparison of path text would
    // miss.
    if (fs::equivalent(file, dest, ec) || samePath(file, dest)) continue;
    // The copy goes to a temporary first and is renamed over the old
    // script only once it is whole.
    std::string temp_name = ".";
    // "a.jsx" becomes ".a.jsx.import". Its extension is ".import", so a leftover is not listed as
    // a script, and being in the same folder lets the rename replace the destination in one step.
    temp_name.append(file.filename().string()).append(".import");
    const fs::path temp = *folder / temp_name;
    ec.clear();
    fs::copy_file(file, temp, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(temp, dest, ec);
    if (ec) fs::remove(temp, ec);
  }
  reload();
}

// The extension is kept with its letter case: "a.JS" renamed to "b" becomes "b.JS". On success the
// result is the new path, which is also selected.
NorvScriptLibraryResult NorvScriptsVM::rename_script(const NorvScript& entry, std::string_view newName) {
  using E = NorvScriptLibraryError::Case;
  if (entry.builtin) return NorvScriptLibraryError{E::readOnly, {}};
  auto folder = user_scripts_folder();
  if (!folder) return NorvScriptLibraryError{E::noFolder, {}};
  const auto clean = normalizedScriptName(newName);
  if (!clean) return NorvScriptLibraryError{E::badName, {}};
  // An entry from outside the user folder is refused like a demo, even if its builtin flag is
  // false.
  if (!samePath(entry.url.parent_path(), *folder)) return NorvScriptLibraryError{E::readOnly, {}};
  std::string ext = entry.url.extension().string();
  if (ext.empty()) ext = ".jsx";
  const fs::path target = *folder / (*clean + ext);
  if (!samePath(target.parent_path(), *folder)) return NorvScriptLibraryError{E::badName, {}};
  // An unchanged name succeeds without a reload, a callback or a change of selection.
  if (samePath(entry.url, target)) return entry.url;
  // Another file at the new name is never replaced. A case-only rename on a
  // file system that ignores case finds the script itself there, and goes on.
  std::error_code ec;
  if (fs::exists(fs::symlink_status(target, ec)) && !fs::equivalent(entry.url, target, ec))
    return NorvScriptLibraryError{E::nameTaken, target.filename().string()};
  ec.clear();
  fs::rename(entry.url, target, ec);
  if (ec)
    return NorvScriptLibraryError{E::io, "Could not rename " + entry.url.filename().string() + ": " + ec.message()};
  // Listeners hear of the move before the list and the selection change, so they can switch to the
  // new path first.
  if (on_script_moved) on_script_moved(entry.url, target);
  reload();
  selection.set(target);
  return target;
}

void NorvScriptsVM::delete_selected() {
  const auto script = selected_script();
  if (!script || script->builtin) return;
  std::error_code ec;
  fs::remove(script->url, ec);
  // Cleared before the reload, which then selects the first script left. Otherwise the deleted
  // path would stay selected.
  selection.set(std::nullopt);
  reload();
}

// Matches the file name, the name without extension or the display title, so "align" finds
// "Align.jsx". The first match in list order wins, and a blank name finds nothing.
std::optional<NorvScript> NorvScriptsVM::find_script(std::string_view name) {
  const std::string key = asciiLowercased(kb_trim(name));
  if (key.empty()) return std::nullopt;
  if (scripts.get().empty()) reload();
  for (const auto& s : scripts.get()) {
    if (asciiLowercased(s.url.filename().string()) == key || asciiLowercased(s.url.stem().string()) == key ||
        asciiLowercased(script_display_title(s.url)) == key)
      return s;
  }
  return std::nullopt;
}

std::vector<NorvScriptListing> NorvScriptsVM::tool_listing() {
  // Scans only when the list is empty; files added by other programs show up after the next
  // reload().
  if (scripts.get().empty()) reload();
  std::vector<NorvScriptListing> out;
  for (const auto& s : scripts.get())
    out.push_back({s.url.filename().string(), script_display_title(s.url), s.builtin ? "demo" : "imported"});
  return out;
}

}  // namespace scripting
