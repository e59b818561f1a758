/*
 * Turns failed results into the exceptions that the JSON templates throw.
 */
#include "util/jsonable.h"

#include <cerrno>

namespace kb {

namespace detail {

void throw_io_failure(const std::filesystem::path& p, const Error& e) {
  // Code 0 would mean success in an error_code, hence EIO.
  throw std::filesystem::filesystem_error(e.message, p, std::error_code(e.code ? e.code : EIO, std::generic_category()));
}

void throw_decode_failure(const std::string& message, int code) { throw PlatformError("JSONDecoding", code, message); }

}  // namespace detail
}  // namespace kb
