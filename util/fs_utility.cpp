/*
 * Picks free names and copies, deletes and renames entries on disk. Duplicating takes its target
 * from the free-name search, while renaming refuses a name in use.
 */
#include "util/fs_utility.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "util/kb_error.h"

namespace fs = std::filesystem;

namespace {

// Looks at the entry itself and not at a link's target. A failed lookup answers false, so the
// search for a free name ends there.
bool entry_exists(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

[[noreturn]] void fail(const std::string& what, const fs::path& a, const fs::path& b, int e) {
  throw fs::filesystem_error(what, a, b, std::error_code(e, std::generic_category()));
}

}  // namespace

fs::path KBFSUtility::kb_unique_file_url(const fs::path& given) {
  // "folder/" names the folder itself.
  const fs::path url = given.has_filename() ? given : given.parent_path();
  const fs::path folder = url.parent_path();
  const fs::path name = url.filename();
  // A leading dot starts no extension: .profile is followed by .profile_1.
  const std::string ext = name.extension().string();
  const std::string base = name.stem().string();
  fs::path candidate = folder / (base + ext);
  for (unsigned long n = 1; entry_exists(candidate); ++n) candidate = folder / (base + "_" + std::to_string(n) + ext);
  return candidate;
}

fs::path KBFSUtility::kb_duplicate(const std::optional<fs::path>& url) {
  if (!url) throw KBGenericError::errorWithMessage("missing url");
  const fs::path target = kb_unique_file_url(*url);
  if (fs::is_directory(*url))
    fs::copy(*url, target, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  else
    fs::copy_file(*url, target, fs::copy_options::none);  // fails if target appeared meanwhile
  return target;
}

void KBFSUtility::kb_delete_file_url(const fs::path& url) {
  if (!fs::exists(url)) return;
  // Takes a folder with all its contents, but of a symbolic link only the link.
  fs::remove_all(url);
}

void KBFSUtility::kb_rename_file_url(const fs::path& url, std::string_view new_name) {
  // A "/" would move the entry to another folder, and a NUL would cut the name short in c_str().
  if (new_name.empty() || new_name == "." || new_name == ".." || new_name.find('/') != std::string_view::npos ||
      new_name.find('\0') != std::string_view::npos)
    fail("invalid file name", url, fs::path(std::string(new_name)), EINVAL);
  const fs::path target = url.parent_path() / std::string(new_name);
  // Without this, RENAME_NOREPLACE would find the entry itself and report EEXIST.
  if (target == url) return;
  // The kernel checks and renames in one step, so an entry that appears meanwhile is not replaced.
  if (::renameat2(AT_FDCWD, url.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return;
  int e = errno;
  // These two codes mean the flag is not supported here; others, such as EEXIST, are final.
  if (e != EINVAL && e != ENOSYS) fail("cannot rename", url, target, e);
  // File systems without no-replace renames: check, then rename.
  if (entry_exists(target)) fail("cannot rename", url, target, EEXIST);
  fs::rename(url, target);
}
