/*
 * Recognises camera-raw files by extension alone, without opening them; the filename test isolates
 * and lowercases the extension, then asks the list.
 */
#include "util/camera_raw_names.h"

#include <algorithm>
#include <array>
#include <string>

namespace kb {

bool is_camera_raw_extension(std::string_view ext) {
  static constexpr std::array<std::string_view, 20> kExt{"cr2", "cr3", "crw", "nef", "nrw", "arw", "srf", "sr2", "raf",
                                                         "orf", "rw2", "pef", "dng", "raw", "rwl", "3fr", "erf", "kdc",
                                                         "mrw", "x3f"};
  return std::find(kExt.begin(), kExt.end(), ext) != kExt.end();
}

bool is_camera_raw_filename(std::string_view name) {
  // Folders go first, so the dot in "shots.nef/readme" is not taken for an extension.
  const std::size_t slash = name.find_last_of('/');
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  const std::size_t dot = name.rfind('.');
  // Rejects "readme", ".nef" and "photo.", which have no extension after a base name.
  if (dot == std::string_view::npos || dot == 0 || dot + 1 >= name.size()) return false;
  std::string ext(name.substr(dot + 1));
  // Only ASCII letters change, whatever the locale.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return is_camera_raw_extension(ext);
}

}  // namespace kb
