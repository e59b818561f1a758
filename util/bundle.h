#pragma once
// The application's information dictionary (name, version, build, ...): the
// program installs it at start; library code reads it.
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

  // A copy of the main bundle (empty until the program installs one).
  static Bundle main();
  static void setMain(Bundle b);

 private:
  std::optional<Json> info_;
};

}  // namespace kb
