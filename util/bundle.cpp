#include "util/bundle.h"

#include <mutex>
#include <system_error>

namespace kb {

namespace {
std::mutex g_bundle_mutex;
Bundle g_main;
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

}  // namespace kb
