/*
 * Reads whole files, and replaces files by writing a temporary beside them and renaming it into
 * place. write_file_to_destination first has check_write_destination follow links and test
 * permissions, then passes the path and mode it found to write_file_atomic, which does not look at
 * the old file. A process that dies before the rename leaves its temporary behind.
 * remove_stale_temporaries knows such files by their name alone, so the name pattern must stay the
 * same in both functions.
 */
#include "util/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <random>
#include <system_error>

namespace kb {

namespace {
Error errno_error(const std::string& what, const std::filesystem::path& p, int e) {
  return make_error(what + " " + p.string() + ": " + std::strerror(e), e);
}

std::string quoted_name(const std::filesystem::path& p) {
  return "\xE2\x80\x9C" + p.filename().string() + "\xE2\x80\x9D";
}

std::string system_reason(int e) { return std::error_code(e, std::generic_category()).message(); }

// A failed write, named by the file the user asked for.
Error write_error(const std::filesystem::path& p, const char* verb, int e) {
  return make_error("The file " + quoted_name(p) + " could not be " + verb + ": " + system_reason(e) + ".", e);
}

constexpr int kMaxLinkHops = 40;
}  // namespace

Result<std::string> read_file(const std::filesystem::path& p) {
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno_error("cannot open", p, errno);
  std::string out;
  char buf[65536];
  for (;;) {
    // Reads until the end and asks for no size beforehand, so files that grow or report a size of
    // zero, as many under /proc do, come back whole.
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, because close may overwrite errno.
      int e = errno;
      ::close(fd);
      return errno_error("cannot read", p, e);
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

Status write_file_atomic(const std::filesystem::path& p, std::string_view bytes, mode_t mode) {
  // One generator per thread needs no lock; if two writers still draw the same name, O_EXCL below
  // settles it.
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  std::filesystem::path tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    tmp = p;
    tmp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(rng() % 1000000000);
    // O_EXCL refuses a name that exists, so no other file or link is written through. A taken name
    // leads to a new number, up to 16 tries; other errors end the loop at once.
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) return write_error(p, "written", errno);
  }
  if (fd < 0) return write_error(p, "written", EEXIST);
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      return write_error(p, "written", e);
    }
    // write may take only part of the data: with 10 bytes left and 4 taken, the next round sends
    // the remaining 6.
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  // The content has to reach the disk before the rename, or a crash could leave p naming an empty
  // or partial file.
  if (::fsync(fd) != 0) {
    int e = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    return write_error(p, "written", e);
  }
  ::close(fd);
  // The rename is a single step only within one file system, which is why the temporary lies in
  // the same folder as p.
  if (::rename(tmp.c_str(), p.c_str()) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    return write_error(p, "replaced", e);
  }
  return {};
}

Result<WriteDestination> check_write_destination(const std::filesystem::path& p, mode_t new_file_mode) {
  namespace fs = std::filesystem;
  // Follow links to the file they name: saving through a link keeps it.
  fs::path target = p;
  for (int hop = 0;; ++hop) {
    struct stat lst {};
    // A path with nothing there ends the walk as well, so a dangling link leads to the missing
    // file it names, which is then created.
    if (::lstat(target.c_str(), &lst) != 0 || !S_ISLNK(lst.st_mode)) break;
    // Links that point at each other would go round forever; 40 are followed and the next is
    // refused.
    if (hop == kMaxLinkHops) return write_error(p, "written", ELOOP);
    std::error_code ec;
    fs::path next = fs::read_symlink(target, ec);
    if (ec) return write_error(p, "written", ec.value());
    // A relative link counts from the folder that holds it: /a/link naming b/c leads to /a/b/c.
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  // The new content goes into a temporary beside the file, so the folder
  // must take new files; say so rather than name that temporary.
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  // Adding an entry takes both write and search permission. A missing folder passes here and fails
  // later, when the temporary is created.
  if (::access(folder.c_str(), W_OK | X_OK) != 0 && errno != ENOENT) {
    const int e = errno;
    return make_error("You don\xE2\x80\x99t have permission to save the file " + quoted_name(p) + " in the folder " +
                          quoted_name(folder) + " (" + system_reason(e) + ").",
                      e);
  }
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) return WriteDestination{target, new_file_mode};
  if (!S_ISREG(st.st_mode)) return make_error("The file " + quoted_name(p) + " is not a regular file.");
  // A file nobody may write is read-only even for the superuser.
  if ((st.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0)
    return make_error("The file " + quoted_name(p) + " could not be saved because you don\xE2\x80\x99t have permission.",
                      EACCES);
  // The mask drops the file type and keeps the permission, set-id and sticky bits: 0100644 becomes
  // 0644.
  return WriteDestination{target, static_cast<mode_t>(st.st_mode & 07777)};
}

Status write_file_to_destination(const std::filesystem::path& p, std::string_view bytes, mode_t new_file_mode) {
  auto dest = check_write_destination(p, new_file_mode);
  if (!dest) return dest.error();
  Status st = write_file_atomic(dest->path, bytes, dest->mode);
  // When no link was followed the paths are equal and the error already names p.
  if (!st && dest->path != p) {
    // Name the file as the user named it, not the link's target.
    return make_error("The file " + quoted_name(p) + " could not be written: " + system_reason(st.error().code) + ".",
                      st.error().code);
  }
  return st;
}

int remove_stale_temporaries(const std::filesystem::path& p) {
  const std::filesystem::path folder = p.has_parent_path() ? p.parent_path() : std::filesystem::path(".");
  const std::string prefix = p.filename().string() + ".tmp-";
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return 0;
  int removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) continue;
    // PID-N, both decimal, nothing after.
    const std::string_view rest = name.substr(prefix.size());
    // For "812-55" the dash is at 3, giving PID 812 and N 55; "812-" and "-55" are skipped.
    const std::size_t dash = rest.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash + 1 >= rest.size()) continue;
    long pid = 0;
    auto r = std::from_chars(rest.data(), rest.data() + dash, pid);
    // The number must end exactly at the dash, so "8x-5" is skipped. Zero is refused because kill
    // would take it as the caller's process group.
    if (r.ec != std::errc() || r.ptr != rest.data() + dash || pid <= 0) continue;
    unsigned long long n = 0;
    r = std::from_chars(rest.data() + dash + 1, rest.data() + rest.size(), n);
    if (r.ec != std::errc() || r.ptr != rest.data() + rest.size()) continue;
    // A running writer's temporary is its own; so is another user's file.
    if (static_cast<pid_t>(pid) == ::getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    // Reached only when kill reported ESRCH, so no process has this PID; EPERM would mean a live
    // one of another user.
    const std::filesystem::path tmp = folder / std::string(name);
    struct stat st {};
    if (::lstat(tmp.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    if (::unlink(tmp.c_str()) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

}  // namespace kb
