/*
 * Works out where the user's folders and the program's own data live, and prepares the data
 * folder. The lookups return an empty optional when no location can be found. create_urls builds
 * on them: it takes Documents, the data folder and the bundle's resources from them, then stores
 * the path of its copied folder for pallum_url to hand out. That path and the resources override
 * are shared statics under one mutex, so an override must be set before create_urls runs to affect
 * it.
 */
#include "app/user_folders.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>

#include "util/bundle.h"
#include "util/paths.h"

namespace {

std::mutex g_folders_mutex;
std::optional<std::filesystem::path> g_pallum_url;
std::optional<std::filesystem::path> g_resources_override;

std::optional<std::filesystem::path> user_folder(const char* xdg_var, const char* fallback_name) {
  // A root override wins over the environment: neither variable is read while one is set.
  if (auto root = kb::Paths::rootOverride()) return *root / fallback_name;
  // The value must be an absolute path; an empty or relative one, such as "docs", falls through to
  // the home folder.
  if (const char* v = std::getenv(xdg_var); v && *v == '/') return std::filesystem::path(v);
  const char* home = std::getenv("HOME");
  if (!home || !*home) return std::nullopt;
  return std::filesystem::path(home) / fallback_name;
}

kb::Status fs_error(const char* what, const std::filesystem::path& p, const std::error_code& ec) {
  return kb::make_error(std::string(what) + " " + p.string() + ": " + ec.message(), ec.value());
}

}  // namespace

std::optional<std::filesystem::path> NorvURLUtility::documents_directory() {
  return user_folder("XDG_DOCUMENTS_DIR", "Documents");
}

std::optional<std::filesystem::path> NorvURLUtility::downloads_directory() {
  return user_folder("XDG_DOWNLOAD_DIR", "Downloads");
}

std::optional<std::filesystem::path> NorvURLUtility::application_support_url(std::string_view component) {
  auto support = kb::Paths::appSupport();
  if (!support) return std::nullopt;
  return *support / std::string(component);
}

std::optional<std::filesystem::path> NorvURLUtility::resources_directory() {
  {
    // The lock covers just the override and ends before the bundle lookup.
    std::lock_guard<std::mutex> lock(g_folders_mutex);
    if (g_resources_override) return g_resources_override;
  }
  return kb::Bundle::installedResourcesPath();
}

void NorvURLUtility::set_resources_directory_override(std::optional<std::filesystem::path> dir) {
  std::lock_guard<std::mutex> lock(g_folders_mutex);
  g_resources_override = std::move(dir);
}

std::optional<std::filesystem::path> NorvURLUtility::pallum_url() {
  std::lock_guard<std::mutex> lock(g_folders_mutex);
  return g_pallum_url;
}

kb::Status NorvURLUtility::create_urls() {
  auto documents = documents_directory();
  // A missing Documents or data location ends the setup as a success, with nothing created.
  if (!documents) return {};
  auto data = application_support_url("NorvData");
  if (!data) return {};
  std::error_code ec;
  std::filesystem::create_directories(*data, ec);
  if (ec) return fs_error("cannot create", *data, ec);
  std::filesystem::create_directories(*data / "EditorPref", ec);
  if (ec) return fs_error("cannot create", *data / "EditorPref", ec);

  const std::filesystem::path pallum = *data / "pallum";
  // symlink_status looks at the link itself, so a dangling link also counts as present. The old
  // copy has to go first: the recursive copy below has no overwrite option and reports an error
  // for a file that already exists.
  if (std::filesystem::exists(std::filesystem::symlink_status(pallum, ec))) {
    std::filesystem::remove_all(pallum, ec);  // a link is removed, never followed
    if (ec) return fs_error("cannot remove", pallum, ec);
  }
  auto resources = resources_directory();
  if (resources && std::filesystem::is_directory(*resources / "pallum", ec)) {
    std::filesystem::copy(*resources / "pallum", pallum, std::filesystem::copy_options::recursive, ec);
    if (ec) return fs_error("cannot copy to", pallum, ec);
  }
  {
    // Stored before the sample is handled, so a failure there still leaves pallum_url with a
    // value.
    std::lock_guard<std::mutex> lock(g_folders_mutex);
    g_pallum_url = pallum;
  }

  if (resources) {
    const std::filesystem::path sample = *resources / "resourcex" / "sample";
    if (std::filesystem::exists(sample, ec)) {
      const std::filesystem::path target = *documents / "sample";
      // A sample already in Documents is left alone, which keeps the user's changes to it.
      if (!std::filesystem::exists(std::filesystem::symlink_status(target, ec))) {
        std::filesystem::create_directories(*documents, ec);
        if (ec) return fs_error("cannot create", *documents, ec);
        std::filesystem::copy(sample, target, std::filesystem::copy_options::recursive, ec);
        if (ec) return fs_error("cannot copy to", target, ec);
      }
    }
  }
  return {};
}

// The number goes before the last extension: a taken "a.tar.gz" gives "a.tar_1.gz", then
// "a.tar_2.gz". Nothing is created, and after _999999 the result is none.
std::optional<std::filesystem::path> VostFSUtility::unique_url(const std::filesystem::path& url) {
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(url, ec))) return url;
  const std::filesystem::path folder = url.parent_path();
  const std::string base = url.stem().string();
  const std::string ext = url.extension().string();
  for (long n = 1; n < 1000000; ++n) {
    std::filesystem::path candidate = folder / (base + "_" + std::to_string(n) + ext);
    if (!std::filesystem::exists(std::filesystem::symlink_status(candidate, ec))) return candidate;
  }
  return std::nullopt;
}
