#pragma once
// Errors as the user sees them. KBGenericError carries a message for the
// user; every error can report the code and domain it has as a platform error
// object, and its description and textual form.
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

namespace kb {

// An error as the platform reports it: a domain, a code and a description.
class PlatformError : public std::exception {
 public:
  PlatformError(std::string domain, int code, std::string localizedDescription)
      : domain_(std::move(domain)), code_(code), description_(std::move(localizedDescription)) {}
  const std::string& domain() const { return domain_; }
  int code() const { return code_; }
  const std::string& localizedDescription() const { return description_; }
  const char* what() const noexcept override { return description_.c_str(); }

 private:
  std::string domain_;
  int code_;
  std::string description_;
};

}  // namespace kb

// Implemented by the error types of this module so that kb_error_code and
// friends describe them as the platform would.
class KBBridgedError {
 public:
  virtual ~KBBridgedError() = default;
  virtual int bridgedCode() const = 0;
  virtual std::string bridgedDomain() const = 0;
  virtual std::string localizedDescription() const = 0;
  // How the error prints in logs, e.g. errorWithMessage("x").
  virtual std::string textualRepresentation() const = 0;
};

class KBGenericError : public std::exception, public KBBridgedError {
 public:
  // The cases; their positions are the bridged codes.
  enum class Case { errorWithMessage = 0, errorWithMessageAndCode = 1, errorWithNSError = 2 };
  static constexpr const char* kDomain = "Kitbase.KBGenericError";

  static KBGenericError errorWithMessage(std::string message);
  static KBGenericError errorWithMessageAndCode(std::string message, int code);
  static KBGenericError errorWithNSError(kb::PlatformError error);

  Case kind() const { return case_; }
  // The message of the first two cases (empty for the third).
  const std::string& message() const { return message_; }
  // The integer of errorWithMessageAndCode (0 otherwise); not the bridged code.
  int payloadCode() const { return payload_code_; }
  const std::optional<kb::PlatformError>& nsError() const { return ns_error_; }

  // The error description: the message, or the wrapped object's description.
  std::string errorDescription() const;
  std::optional<std::string> failureReason() const { return std::nullopt; }
  std::optional<std::string> recoverySuggestion() const { return std::nullopt; }
  std::optional<std::string> helpAnchor() const { return std::nullopt; }

  const char* what() const noexcept override { return description_.c_str(); }

  int bridgedCode() const override { return static_cast<int>(case_); }
  std::string bridgedDomain() const override { return kDomain; }
  std::string localizedDescription() const override { return description_; }
  std::string textualRepresentation() const override;

 private:
  KBGenericError(Case c, std::string message, int code, std::optional<kb::PlatformError> ns);
  Case case_;
  std::string message_;
  int payload_code_ = 0;
  std::optional<kb::PlatformError> ns_error_;
  std::string description_;
};

// The code and domain an error has once bridged to a platform error object:
// this module's errors report their case position and qualified type name;
// system errors their errno in "NSPOSIXErrorDomain"; anything else code 1 and
// its type name.
int kb_error_code(const std::exception& e);
std::string kb_error_domain(const std::exception& e);
std::string kb_localized_description(const std::exception& e);
std::string kb_error_text(const std::exception& e);

// The same for a caught exception of any type (non-std exceptions included).
int kb_error_code(const std::exception_ptr& e);
std::string kb_error_domain(const std::exception_ptr& e);
std::string kb_localized_description(const std::exception_ptr& e);
std::string kb_error_text(const std::exception_ptr& e);
