/*
 * Gives errors of different types one set of answers: code, domain, description and printed form.
 * The functions taking a std::exception probe its dynamic type, asking for KBBridgedError first
 * and then falling back to more general types. The exception_ptr versions rethrow the pointer
 * through with_exception and hand what they catch to those functions. KBGenericError implements
 * the bridged interface itself, so it answers at the first probe.
 */
#include "util/kb_error.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <system_error>
#include <typeinfo>

namespace {

// Backslashes are escaped along with quotes, so that the closing quote stays unambiguous: a"b
// becomes "a\"b".
std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string type_name(const std::type_info& t) {
  int status = 0;
  // __cxa_demangle returns a malloc'd buffer, so the owner must release it with free, not delete.
  std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(t.name(), nullptr, nullptr, &status), &std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(t.name());
}

// Runs fn on the std::exception inside e, or returns fallback for other types.
template <class R, class Fn>
R with_exception(const std::exception_ptr& e, R fallback, Fn fn) {
  // Rethrowing a null exception_ptr is undefined, so null takes the fallback here.
  if (!e) return fallback;
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return fn(x);
  } catch (...) {
    return fallback;
  }
}

}  // namespace

KBGenericError::KBGenericError(Case c, std::string message, int code, std::optional<kb::PlatformError> ns)
    : case_(c), message_(std::move(message)), payload_code_(code), ns_error_(std::move(ns)) {
  // Kept as a member because what() returns a pointer into it, which has to outlive the call. It
  // reads ns_error_, as ns has been moved from.
  description_ = ns_error_ ? ns_error_->localizedDescription() : message_;
}

KBGenericError KBGenericError::errorWithMessage(std::string message) {
  return KBGenericError(Case::errorWithMessage, std::move(message), 0, std::nullopt);
}

KBGenericError KBGenericError::errorWithMessageAndCode(std::string message, int code) {
  return KBGenericError(Case::errorWithMessageAndCode, std::move(message), code, std::nullopt);
}

KBGenericError KBGenericError::errorWithNSError(kb::PlatformError error) {
  return KBGenericError(Case::errorWithNSError, {}, 0, std::move(error));
}

std::string KBGenericError::errorDescription() const { return description_; }

std::string KBGenericError::textualRepresentation() const {
  switch (case_) {
    case Case::errorWithMessage:
      return "errorWithMessage(" + quoted(message_) + ")";
    case Case::errorWithMessageAndCode:
      return "errorWithMessageAndCode(" + quoted(message_) + ", " + std::to_string(payload_code_) + ")";
    case Case::errorWithNSError:
      // ns_error_ holds a value here: the constructor is private, and the one factory using this
      // case passes an error.
      return "errorWithNSError(Error Domain=" + ns_error_->domain() + " Code=" + std::to_string(ns_error_->code()) +
             " " + quoted(ns_error_->localizedDescription()) + ")";
  }
  return {};
}

int kb_error_code(const std::exception& e) {
  // A cross-cast, since KBBridgedError does not derive from std::exception.
  // errorWithMessageAndCode("x", 42) yields 1 here, its case position, not 42.
  if (auto* b = dynamic_cast<const KBBridgedError*>(&e)) return b->bridgedCode();
  if (auto* p = dynamic_cast<const kb::PlatformError*>(&e)) return p->code();
  if (auto* s = dynamic_cast<const std::system_error*>(&e)) return s->code().value();
  return 1;
}

std::string kb_error_domain(const std::exception& e) {
  if (auto* b = dynamic_cast<const KBBridgedError*>(&e)) return b->bridgedDomain();
  if (auto* p = dynamic_cast<const kb::PlatformError*>(&e)) return p->domain();
  if (auto* s = dynamic_cast<const std::system_error*>(&e)) {
    const auto& cat = s->code().category();
    // Both standard categories share one domain; other categories keep their own name.
    if (cat == std::generic_category() || cat == std::system_category()) return "NSPOSIXErrorDomain";
    return cat.name();
  }
  // typeid on a reference to a polymorphic type gives the thrown object's own type, not
  // std::exception.
  return type_name(typeid(e));
}

std::string kb_localized_description(const std::exception& e) {
  if (auto* b = dynamic_cast<const KBBridgedError*>(&e)) return b->localizedDescription();
  return e.what();
}

std::string kb_error_text(const std::exception& e) {
  if (auto* b = dynamic_cast<const KBBridgedError*>(&e)) return b->textualRepresentation();
  return e.what();
}

int kb_error_code(const std::exception_ptr& e) {
  // x is a std::exception reference, so this calls the overload above and does not recurse.
  return with_exception(e, 1, [](const std::exception& x) { return kb_error_code(x); });
}
std::string kb_error_domain(const std::exception_ptr& e) {
  // The fallback is wrapped in std::string because R is deduced from it; a bare literal would make
  // R a const char*.
  return with_exception(e, std::string("unknown"), [](const std::exception& x) { return kb_error_domain(x); });
}
std::string kb_localized_description(const std::exception_ptr& e) {
  return with_exception(e, std::string("unknown error"),
                        [](const std::exception& x) { return kb_localized_description(x); });
}
std::string kb_error_text(const std::exception_ptr& e) {
  return with_exception(e, std::string("unknown error"), [](const std::exception& x) { return kb_error_text(x); });
}
