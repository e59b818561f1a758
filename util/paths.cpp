/*
 * Works out the program's folders from a process-wide root override, then environment variables,
 * then a default place. The data and settings folders are only named, while the temporary ones are
 * created and must pass ensurePrivateDir before their path is returned. The override is read as a
 * copy under its mutex, so a path being built is unaffected by a later change.
 */
#include "util/paths.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace kb {

namespace fs = std::filesystem;

namespace {

std::mutex g_paths_mutex;
std::optional<fs::path> g_root;

std::optional<fs::path> root() {
  std::lock_guard lock(g_paths_mutex);
  return g_root;
}

// An environment variable holding an absolute path; relative values are
// ignored as the XDG base-directory rules ask.
std::optional<fs::path> env_dir(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v || v[0] != '/') return std::nullopt;
  return fs::path(v);
}

Result<fs::path> home() {
  // The account database is asked only when HOME is unset, empty or relative.
  if (auto h = env_dir("HOME")) return *h;
  // The strings in pw point into this buffer, so the path must be copied out before it goes away.
  std::vector<char> buf(16384);
  struct passwd pw;
  struct passwd* out = nullptr;
  // A user without an entry gives a return value of 0 and a null out, so both are tested.
  if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &out) == 0 && out && out->pw_dir && out->pw_dir[0] == '/')
    return fs::path(out->pw_dir);
  return make_error("cannot find the home folder");
}

// Uses the effective user id, the same one that ensurePrivateDir compares with the folder's owner.
std::string uid_text() { return std::to_string(static_cast<unsigned long>(geteuid())); }

}  // namespace

Result<fs::path> Paths::appSupport() {
  if (auto r = root()) return *r / "data" / "Tavelle";
  if (auto d = env_dir("XDG_DATA_HOME")) return *d / "Tavelle";
  auto h = home();
  if (!h) return h.error();
  return *h / ".local" / "share" / "Tavelle";
}

Result<fs::path> Paths::config() {
  if (auto r = root()) return *r / "config" / "tavelle";
  if (auto d = env_dir("XDG_CONFIG_HOME")) return *d / "tavelle";
  auto h = home();
  if (!h) return h.error();
  return *h / ".config" / "tavelle";
}

Result<fs::path> Paths::tempDir() {
  fs::path base;
  if (auto r = root()) {
    base = *r / "tmp";
    std::error_code ec;
    // ensurePrivateDir makes only the last level, so the levels above it are made here.
    fs::create_directories(base, ec);
    if (ec) return make_error("cannot create " + base.string() + ": " + ec.message(), ec.value());
  } else {
    base = env_dir("TMPDIR").value_or(fs::path("/tmp"));
  }
  fs::path dir = base / ("tavelle-" + uid_text());
  if (auto st = ensurePrivateDir(dir); !st) return st.error();
  return dir;
}

Result<fs::path> Paths::tempSubdir(std::string_view name) {
  // Only a single plain name passes: a slash or ".." could lead out of the temporary folder, and
  // "." or an empty name would mean that folder itself.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos)
    return make_error("bad folder name '" + std::string(name) + "'", EINVAL);
  auto t = tempDir();
  if (!t) return t.error();
  fs::path dir = *t / std::string(name);
  if (auto st = ensurePrivateDir(dir); !st) return st.error();
  return dir;
}

void Paths::setRootOverride(std::optional<fs::path> r) {
  std::lock_guard lock(g_paths_mutex);
  g_root = std::move(r);
}

std::optional<fs::path> Paths::rootOverride() { return root(); }

Status Paths::ensurePrivateDir(const fs::path& dir) {
  const std::string p = dir.string();
  // An existing entry is no failure yet; the checks below decide whether it can be used.
  if (::mkdir(p.c_str(), 0700) != 0 && errno != EEXIST)
    return make_error("cannot create " + p + ": " + std::strerror(errno), errno);
  // Open without following a link so that the checks below are about the
  // folder itself, not whatever someone planted under its name.
  int fd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // Saved first, because building the message may change errno.
    int e = errno;
    return make_error(p + " is not a usable folder (" + std::strerror(e) + ")", e);
  }
  struct stat st;
  Status result;
  if (::fstat(fd, &st) != 0) {
    result = make_error("cannot inspect " + p + ": " + std::strerror(errno), errno);
  } else if (!S_ISDIR(st.st_mode)) {
    result = make_error(p + " is not a folder", ENOTDIR);
  } else if (st.st_uid != geteuid()) {
    result = make_error(p + " belongs to another user", EPERM);
  } else if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) {
    // Reached when group or other bits are set and fchmod fails: 0755 & 077 gives 055, so a change
    // is tried, while 0700 gives 0 and is left alone. Working on the descriptor changes the very
    // folder that was checked.
    result = make_error("cannot make " + p + " private: " + std::strerror(errno), errno);
  }
  ::close(fd);
  return result;
}

// The old override is read before the body sets the new one, so nested scopes restore correctly
// when they end in reverse order.
ScopedPathsRoot::ScopedPathsRoot(const fs::path& r) : previous_(Paths::rootOverride()) { Paths::setRootOverride(r); }
ScopedPathsRoot::~ScopedPathsRoot() { Paths::setRootOverride(previous_); }

}  // namespace kb
