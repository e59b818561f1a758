/*
 * Collects the application's name, version and machine details for display and for the feedback
 * link. KBMacAppInfo answers from a dictionary copied at construction and substitutes a fixed text
 * for a missing entry, while the bundle_ functions read a bundle directly and return an empty text
 * or none. The system text combines an os-release file with uname. feedback_url() joins name,
 * model, version and build into one text and encodes it as a single query value.
 */
#include "util/app_info.h"

#include <sys/utsname.h>

#include <cstring>
#include <mutex>

#include "util/file_io.h"
#include "util/string_ext.h"

KBMacAppInfo::KBMacAppInfo(std::optional<kb::Json> info) {
  if (info && info->is_object()) info_ = std::move(info);
}

// The dictionary is copied on the first call, so the main bundle must be installed before then; a
// later setMain() is not seen here. The object is never deleted, which keeps the reference valid
// during static destruction.
KBMacAppInfo& KBMacAppInfo::shared() {
  static KBMacAppInfo* info = new KBMacAppInfo(kb::Bundle::main().info());
  return *info;
}

// The getters that read the dictionary come through this virtual call, so an override redirects
// them together.
std::optional<std::string> KBMacAppInfo::infoString(std::string_view key) const {
  return kb::Bundle(info_).string(key);
}

std::string KBMacAppInfo::appName() const {
  if (auto v = infoString("CFBundleDisplayName")) return *v;
  return infoString("CFBundleName").value_or("(unknown app name)");
}
std::string KBMacAppInfo::osVersion() const { return kb_linux_version_text(); }
std::string KBMacAppInfo::version() const {
  return infoString("CFBundleShortVersionString").value_or("(unknown app version)");
}
std::string KBMacAppInfo::build() const { return infoString("CFBundleVersion").value_or("(unknown build number)"); }
std::string KBMacAppInfo::minimumOSVersion() const {
  return infoString("MinimumOSVersion").value_or("(unknown minimum OSVersion)");
}
std::string KBMacAppInfo::copyrightNotice() const {
  return infoString("NSHumanReadableCopyright").value_or("(unknown copyright notice)");
}
std::string KBMacAppInfo::bundleIdentifier() const {
  return infoString("CFBundleIdentifier").value_or("(unknown bundle identifier)");
}
std::string KBMacAppInfo::developer() const { return "Developer Name"; }

// Reads the main bundle afresh on each call, unlike shared().
std::string bundle_app_name() { return kb::Bundle::main().string("CFBundleName").value_or(""); }
std::optional<std::string> bundle_releaseVersionNumber(const kb::Bundle& b) {
  return b.string("CFBundleShortVersionString");
}
std::optional<std::string> bundle_buildVersionNumber(const kb::Bundle& b) { return b.string("CFBundleVersion"); }

namespace {

// The value of KEY=value in an os-release file, without its quotes.
std::optional<std::string> os_release_value(const std::string& text, std::string_view key) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + pos, end - pos);
    pos = end + 1;
    // The length test keeps the index in range, and requiring '=' right after the key stops
    // "VERSION" from matching a "VERSION_ID=" line.
    if (line.size() <= key.size() || !line.starts_with(key) || line[key.size()] != '=') continue;
    std::string_view v = line.substr(key.size() + 1);
    std::string out;
    char quote = 0;
    if (!v.empty() && (v.front() == '"' || v.front() == '\'')) {
      quote = v.front();
      v.remove_prefix(1);
    }
    // A matching quote ends the value and drops whatever follows it; an unquoted value runs to the
    // end of the line. A backslash yields the next character literally, so "Foo \"X\"" becomes Foo
    // "X".
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (quote && v[i] == quote) break;
      if (v[i] == '\\' && i + 1 < v.size()) ++i;
      out += v[i];
    }
    return out;
  }
  return std::nullopt;
}

}  // namespace

std::string kb_linux_version_text(const std::filesystem::path& os_release) {
  std::string distro;
  if (auto text = kb::read_file(os_release)) {
    if (auto pretty = os_release_value(*text, "PRETTY_NAME")) {
      distro = *pretty;
    } else {
      // NAME=Foo with VERSION_ID=12 gives "Foo 12"; without NAME it is just "12", with no leading
      // space.
      distro = os_release_value(*text, "NAME").value_or("");
      if (auto ver = os_release_value(*text, "VERSION_ID")) distro += (distro.empty() ? "" : " ") + *ver;
    }
  }
  if (distro.empty()) distro = "unknown distribution";
  struct utsname u;
  std::string kernel = ::uname(&u) == 0 ? std::string(u.release) : std::string("unknown");
  return "Linux: " + distro + " (kernel " + kernel + ")";
}

std::string KBJotForm::percentEncodeQueryValue(std::string_view v) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned type matters: a negative char would index kHex out of bounds. A space becomes
  // %20, and a two-byte UTF-8 letter such as C3 A9 becomes %C3%A9. '&', '=', '+', '#' and '%' are
  // escaped so that the text stays one parameter.
  for (unsigned char c : v) {
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                std::string_view("-._~!$'()*,;:@/?").find(static_cast<char>(c)) != std::string_view::npos;
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Missing pieces are left blank, so a link is still returned. App, X1, 1.2 and 7 give "App - X1 -
// V: 1.2 (B: 7)", encoded as App%20-%20X1%20-%20V:%201.2%20(B:%207).
std::optional<std::string> KBJotForm::feedback_url() {
  const kb::Bundle main = kb::Bundle::main();
  std::string name = bundle_app_name();
  name += " - ";
  name += getMacModel().value_or("");
  name += " - V: ";
  name += bundle_releaseVersionNumber(main).value_or("");
  name += " (B: ";
  name += bundle_buildVersionNumber(main).value_or("");
  name += ")";
  return std::string("https://") + kFormHost + "/" + kFormId + "?appName=" + percentEncodeQueryValue(name);
}

std::optional<std::string> KBJotForm::getMacModel(const std::filesystem::path& source) {
  auto text = kb::read_file(source);
  if (!text) return std::nullopt;
  // Up to the first zero byte, like a C string, without the trailing newline.
  std::string model = text->substr(0, text->find('\0'));
  model = kb_trim(model);
  // Text that trims to nothing is reported like an unreadable file.
  if (model.empty()) return std::nullopt;
  return model;
}

std::string KBJotForm::getiOSDeviceModel() {
  struct utsname u;
  std::memset(&u, 0, sizeof u);
  if (::uname(&u) != 0) return {};
  std::string out;
  for (char c : u.machine)
    if (c != 0) out += c;
  return out;
}
