#pragma once
// Whole-file reads and all-or-nothing writes.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "util/result.h"

namespace kb {

Result<std::string> read_file(const std::filesystem::path& p);

// Writes bytes to a temporary file beside p ("NAME.tmp-PID-N"), flushes it
// to disk and renames it over p, so that p holds either its old content or
// all of the new one. The folder must exist. A symbolic link at p is
// replaced, not followed. Errors name p, never the temporary.
Status write_file_atomic(const std::filesystem::path& p, std::string_view bytes, mode_t mode = 0644);

// Where a writer of a file the user named writes, and with which permission
// bits, as the document window saves: a symbolic link is followed to the
// file it names (the link stays a link); an existing file must be a regular
// file we may write (replacing it by rename would otherwise slip past its
// permissions) and keeps its bits; a new file gets `new_file_mode`. The
// folder must take new files, since the temporary goes there. Errors name
// the file as the user named it, with the system's reason.
struct WriteDestination {
  std::filesystem::path path;
  mode_t mode = 0644;
};
Result<WriteDestination> check_write_destination(const std::filesystem::path& p, mode_t new_file_mode = 0644);
// check_write_destination, then write_file_atomic to the file it names.
Status write_file_to_destination(const std::filesystem::path& p, std::string_view bytes, mode_t new_file_mode = 0644);

// Removes the temporaries write_file_atomic left beside p when its process
// died mid-write ("NAME.tmp-PID-N" whose PID runs no more): regular files of
// our own only, never a link. The number removed.
int remove_stale_temporaries(const std::filesystem::path& p);

}  // namespace kb
