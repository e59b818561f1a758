/*
 * Creates the spill folder of a history, removes those of ended processes, and sets the history's
 * memory limits from the physical memory. Folder names carry the process id, which is how the
 * sweep later decides whether an owner still runs. Making and sweeping share the prefix and the
 * default parent, so they must change together.
 */
#include "photodoc/history/spill_folder.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <system_error>
#include <vector>

#include "photodoc/history/history.h"
#include "util/klogger.h"
#include "util/paths.h"

namespace photodoc {

namespace {
constexpr std::string_view kPrefix = "TavelleUndo-";

kb::Result<std::filesystem::path> parent_or_temp(const std::filesystem::path& parent) {
  if (!parent.empty()) return parent;
  return kb::Paths::tempDir();
}
}  // namespace

kb::Result<std::filesystem::path> make_spill_folder(const std::filesystem::path& parent) {
  auto base = parent_or_temp(parent);
  if (!base) return base.error();
  static std::atomic<int> counter{0};
  const int n = counter.fetch_add(1) + 1;
  std::string templ = (base.value() / (std::string(kPrefix) + std::to_string(::getpid()) + "-" + std::to_string(n) +
                                       "-XXXXXX"))
                          .string();
  std::vector<char> buf(templ.begin(), templ.end());
  // mkdtemp replaces the X's in place, so it needs a writable, null-terminated buffer.
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) {
    // Saved first, because strerror may itself change errno.
    const int err = errno;
    return kb::make_error(std::strerror(err), err);
  }
  return std::filesystem::path(buf.data());
}

int sweep_stale_spill_folders(const std::filesystem::path& parent) {
  auto base = parent_or_temp(parent);
  if (!base) return 0;
  std::error_code ec;
  std::filesystem::directory_iterator it(base.value(), ec);
  if (ec) return 0;
  int removed = 0;
  const pid_t self = ::getpid();
  const uid_t uid = ::getuid();
  for (const auto& entry : it) {
    const std::string name = entry.path().filename().string();
    if (name.compare(0, kPrefix.size(), kPrefix) != 0) continue;
    // "TavelleUndo-<pid>-<n>-<suffix>": more than two parts at "-".
    const std::string_view rest = std::string_view(name).substr(kPrefix.size());
    const auto dash = rest.find('-');
    if (dash == std::string_view::npos || dash == 0) continue;
    long long pid = 0;
    const auto [end, perr] = std::from_chars(rest.data(), rest.data() + dash, pid);
    // The whole part before the dash must be a number: "4211-2-abc123" gives 4211, while
    // "42x-1-abc123" stops at the x and is passed over.
    if (perr != std::errc() || end != rest.data() + dash) continue;
    if (pid == self) continue;
    if (pid > 0) {
      // Signal 0 delivers nothing and only tests whether the process exists; EPERM means it does,
      // under another user. A pid of 0 is not probed, as kill would take it for the caller's own
      // process group.
      if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM) continue;  // still running
    }
    struct stat st {};
    // lstat describes a link itself; stat would report the directory behind it and let the link
    // pass the check below.
    if (::lstat(entry.path().c_str(), &st) != 0) continue;
    if (!S_ISDIR(st.st_mode) || st.st_uid != uid) continue;  // links and other users' entries stay
    std::filesystem::remove_all(entry.path(), ec);
    if (!ec) ++removed;
  }
  return removed;
}

std::uint64_t physical_memory_bytes() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long size = ::sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || size <= 0) return 0;
  // For example, 4,194,304 pages of 4096 bytes are 16 GiB, from which the history gets a 4 GiB
  // limit and a 2 GiB resident budget.
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size);
}

std::filesystem::path wire_history_memory_policy(History& history, const std::filesystem::path& parent) {
  std::filesystem::path folder;
  auto made = make_spill_folder(parent);
  if (made) {
    // The sweep skips folders of the running process, so this one stays until the caller removes
    // it or a later process sweeps it.
    folder = made.value();
    history.set_spill_dir(folder.string());
    history.set_spill_min_bytes(kModelSpillMinBytes);
  } else {
    const std::string why = made.error().message.empty() ? "?" : made.error().message;
    ALog().log_warn("[Tavelle][M5.5] undo spill directory unavailable (" + why + ") — the History stays in RAM");
  }
  const std::uint64_t phys = physical_memory_bytes();
  // Both limits are set whether or not a folder was made.
  history.set_memory_limit(phys / 4);
  history.set_resident_budget(phys / 8);
  history.set_message_callback([](const std::string& m) { ALog().log_warn("[Tavelle][M5.5] undo spill: " + m); });
  return folder;
}

}  // namespace photodoc
