#pragma once
// Values that read and write themselves as JSON through nlohmann's
// to_json/from_json (found by argument-dependent lookup), plus deep copies
// through JSON.
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "util/file_io.h"
#include "util/json_io.h"
#include "util/kb_error.h"
#include "util/string_ext.h"

class kjsonable_error : public std::exception, public KBBridgedError {
 public:
  enum class Case { url_missing = 0, json_serialize = 1 };
  static constexpr const char* kDomain = "Kitbase.kjsonable_error";

  explicit kjsonable_error(Case c) : case_(c) {}
  Case kind() const { return case_; }
  bool operator==(const kjsonable_error& o) const { return case_ == o.case_; }

  const char* what() const noexcept override {
    return case_ == Case::url_missing ? "url_missing" : "json_serialize";
  }
  int bridgedCode() const override { return static_cast<int>(case_); }
  std::string bridgedDomain() const override { return kDomain; }
  std::string localizedDescription() const override { return what(); }
  std::string textualRepresentation() const override { return what(); }

 private:
  Case case_;
};

namespace kb::detail {
[[noreturn]] void throw_io_failure(const std::filesystem::path& p, const Error& e);
[[noreturn]] void throw_decode_failure(const std::string& message, int code);
}  // namespace kb::detail

// Derive as `struct Doc : KBJsonable<Doc>` and provide to_json/from_json for
// Doc. Every default goes through json_data or json_string, so overriding one
// of those changes the others with it.
template <class Derived>
class KBJsonable {
 public:
  virtual ~KBJsonable() = default;

  // The text form; by default the compact JSON.
  virtual std::string description() const { return json_string(); }
  // Compact JSON, keys in the order to_json writes them. Throws nlohmann's
  // error for text that is not UTF-8.
  virtual std::string json_data() const {
    kb::Json j = static_cast<const Derived&>(*this);
    return j.dump();
  }
  // json_data as text; the empty text when it is not UTF-8.
  virtual std::string json_string() const {
    std::string d = json_data();
    return kb::is_valid_utf8(d) ? d : std::string();
  }
  // The encoded value as a JSON object; kjsonable_error json_serialize when
  // it is not one.
  virtual kb::Json json_dictionary() const {
    auto parsed = kb::parse_json(json_data());
    if (!parsed) kb::detail::throw_decode_failure(parsed.error().message, parsed.error().code);
    if (!parsed->is_object()) throw kjsonable_error(kjsonable_error::Case::json_serialize);
    return std::move(parsed).value();
  }
  // Replaces the file at url with json_data, all or nothing.
  virtual void write_json_data(const std::optional<std::filesystem::path>& url) const {
    if (!url) throw kjsonable_error(kjsonable_error::Case::url_missing);
    if (auto st = kb::write_file_atomic(*url, json_data()); !st) kb::detail::throw_io_failure(*url, st.error());
  }
  virtual void write_json_string(const std::optional<std::filesystem::path>& url) const {
    if (!url) throw kjsonable_error(kjsonable_error::Case::url_missing);
    if (auto st = kb::write_file_atomic(*url, json_string()); !st) kb::detail::throw_io_failure(*url, st.error());
  }
};

class KBJsonableUtility {
 public:
  // Reads one T from the file. No url, or no file there: kjsonable_error
  // url_missing. Read failures: std::filesystem::filesystem_error. Text that
  // is not JSON of T's shape: kb::PlatformError in the "JSONDecoding" domain.
  template <class T>
  static T from_json_url(const std::optional<std::filesystem::path>& url) {
    std::error_code ec;
    if (!url || !std::filesystem::exists(*url, ec)) throw kjsonable_error(kjsonable_error::Case::url_missing);
    auto bytes = kb::read_file(*url);
    if (!bytes) kb::detail::throw_io_failure(*url, bytes.error());
    return from_json_bytes<T>(*bytes);
  }

  template <class T>
  static T from_json_bytes(std::string_view bytes) {
    auto parsed = kb::parse_json(bytes);
    if (!parsed) kb::detail::throw_decode_failure(parsed.error().message, parsed.error().code);
    try {
      return parsed->template get<T>();
    } catch (const kb::Json::exception& e) {
      kb::detail::throw_decode_failure(e.what(), e.id);
    }
  }
};

class KBClonableUtility {
 public:
  // A deep copy made by writing value as JSON and reading it back; none when
  // either step fails.
  template <class T>
  static std::optional<T> clone(const T& value) {
    try {
      kb::Json j = value;
      auto parsed = kb::parse_json(j.dump());
      if (!parsed) return std::nullopt;
      return parsed->template get<T>();
    } catch (...) {
      return std::nullopt;
    }
  }
};
