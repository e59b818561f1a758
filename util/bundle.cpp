/*
 * Looks up texts in an information dictionary and locates resource files on disk. The main bundle
 * and the resources override are process-wide and share one mutex; main() hands out a copy, so
 * changes to it take effect only through setMain(). resourcePath() looks in the bundle's own
 * folder, whereas pathForResource() uses the process-wide search.
 */
#include "util/bundle.h"

#include <filesystem>
#include <mutex>
#include <system_error>

namespace kb {

namespace {
std::mutex g_bundle_mutex;
Bundle g_main;
std::optional<std::string> g_resources_override;
}  // namespace

Bundle::Bundle(std::optional<Json> info) {
  if (info && info->is_object()) info_ = std::move(info);
}

std::optional<std::string> Bundle::string(std::string_view key) const {
  if (!info_) return std::nullopt;
  auto it = info_->find(key);
  if (it == info_->end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<std::filesystem::path> Bundle::resourcePath(std::string_view name) const {
  if (!resources_ || name.empty()) return std::nullopt;
  std::filesystem::path p = *resources_ / std::string(name);
  // With an error code, a path that cannot be examined counts as missing instead of throwing.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(p, ec)) return std::nullopt;
  return p;
}

Bundle Bundle::main() {
  std::lock_guard lock(g_bundle_mutex);
  return g_main;
}

void Bundle::setMain(Bundle b) {
  std::lock_guard lock(g_bundle_mutex);
  g_main = std::move(b);
}

std::optional<std::string> Bundle::resourcesPath() {
  {
    // The lock ends with this block, so the disk search below does not hold up other threads.
    std::lock_guard lock(g_bundle_mutex);
    if (g_resources_override) return g_resources_override;
  }
  if (auto found = installedResourcesPath()) return found->string();
  return std::nullopt;
}

std::optional<std::filesystem::path> Bundle::installedResourcesPath() {
  std::error_code ec;
  // The search starts from the executable, not the working directory. For /opt/app/bin/tool it
  // tries /opt/app/bin/resources, /opt/app/resources and then /opt/app/share/tavelle/resources.
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    for (const auto& candidate : {exe.parent_path() / "resources", exe.parent_path().parent_path() / "resources",
                                  exe.parent_path().parent_path() / "share" / "tavelle" / "resources"}) {
      if (std::filesystem::is_directory(candidate, ec)) return candidate;
    }
  }
#ifdef TAVELLE_RESOURCES_FALLBACK
  if (std::filesystem::is_directory(TAVELLE_RESOURCES_FALLBACK, ec))
    return std::filesystem::path(TAVELLE_RESOURCES_FALLBACK);
#endif
  return std::nullopt;
}

void Bundle::setResourcesPathOverride(std::optional<std::string> path) {
  std::lock_guard lock(g_bundle_mutex);
  g_resources_override = std::move(path);
}

std::optional<std::string> Bundle::pathForResource(std::string_view name, std::string_view type) {
  const std::optional<std::string> root = resourcesPath();
  if (!root) return std::nullopt;
  // The suffix is appended as text, so "a.b" with "png" gives a.b.png and keeps the name's own
  // dot.
  const std::filesystem::path file = std::filesystem::path(*root) / (std::string(name) + "." + std::string(type));
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  return file.string();
}

}  // namespace kb
