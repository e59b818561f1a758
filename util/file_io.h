#pragma once
// Whole-file reads and all-or-nothing writes.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "util/result.h"

namespace kb {

Result<std::string> read_file(const std::filesystem::path& p);

// Writes bytes to a temporary file beside p, flushes it to disk and renames it
// over p, so that p holds either its old content or all of the new one. The
// folder must exist. A symbolic link at p is replaced, not followed.
Status write_file_atomic(const std::filesystem::path& p, std::string_view bytes, mode_t mode = 0644);

}  // namespace kb
