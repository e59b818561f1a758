#pragma once
// The application's identity as the user and feedback reports see it.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/bundle.h"
#include "util/json_io.h"

class KBMacAppInfo {
 public:
  // Copies info (none when the application has no information dictionary).
  explicit KBMacAppInfo(std::optional<kb::Json> info);
  virtual ~KBMacAppInfo() = default;

  // Made on first use from the main bundle.
  static KBMacAppInfo& shared();

  const std::optional<kb::Json>& infoPlistDictionary() const { return info_; }

  virtual std::string appName() const;
  // "Linux: " followed by the distribution and the kernel release.
  virtual std::string osVersion() const;
  virtual std::string version() const;
  virtual std::string build() const;
  virtual std::string minimumOSVersion() const;
  virtual std::string copyrightNotice() const;
  virtual std::string bundleIdentifier() const;
  virtual std::string developer() const;
  // The text under key; none when the dictionary, the key or a text value is missing.
  virtual std::optional<std::string> infoString(std::string_view key) const;

 private:
  std::optional<kb::Json> info_;
};

// The main bundle's "CFBundleName", or the empty text.
std::string bundle_app_name();
std::optional<std::string> bundle_releaseVersionNumber(const kb::Bundle& b);
std::optional<std::string> bundle_buildVersionNumber(const kb::Bundle& b);

// The operating-system text of osVersion: "Linux: <distribution> (kernel
// <release>)", from os_release (an os-release file) and uname.
std::string kb_linux_version_text(const std::filesystem::path& os_release = "/etc/os-release");

class KBJotForm {
 public:
  static constexpr const char* kFormHost = "form.jotform.com";
  static constexpr const char* kFormId = "tavelle-feedback";

  // https://<host>/<form id>?appName=<name - model - V: version (B: build)>.
  static std::optional<std::string> feedback_url();
  // The machine's model (the firmware's product name), or none when it
  // cannot be read.
  static std::optional<std::string> getMacModel(const std::filesystem::path& source = "/sys/class/dmi/id/product_name");
  // The machine (hardware) field of uname, e.g. "x86_64".
  static std::string getiOSDeviceModel();

  // Percent-encodes a query value the way URL builders do.
  static std::string percentEncodeQueryValue(std::string_view v);
};
