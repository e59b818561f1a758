#pragma once
// Helpers shared by every test executable.
#include <filesystem>
#include <string>
#include <string_view>

namespace tavelle::test {

// Absolute path of a fixture under tests/data/.
std::filesystem::path data_path(std::string_view relative);

// Absolute path of a file or folder of the source tree (e.g. "resources").
std::filesystem::path source_path(std::string_view relative);

// Whole file as bytes; fails the calling test when it cannot be read.
std::string read_bytes(const std::filesystem::path& p);
void write_bytes(const std::filesystem::path& p, std::string_view bytes);

// A fresh private folder, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / std::string(name); }

 private:
  std::filesystem::path path_;
};

}  // namespace tavelle::test
