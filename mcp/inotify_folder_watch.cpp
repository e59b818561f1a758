// The folder watch on Linux: inotify for files closed after writing or moved
// in (the bridge's atomic writes end in a rename), read by a thread of the
// watch that only hands the news on.
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "mcp/bridge_host.h"

namespace mcp {

namespace {

class InotifyWatch final : public FolderWatch {
 public:
  InotifyWatch(int inotify_fd, int stop_fd, std::function<void()> on_change)
      : inotify_fd_(inotify_fd), stop_fd_(stop_fd), thread_([this, fn = std::move(on_change)] { loop(fn); }) {}

  ~InotifyWatch() override {
    const std::uint64_t one = 1;
    (void)!::write(stop_fd_, &one, sizeof one);
    thread_.join();
    ::close(inotify_fd_);
    ::close(stop_fd_);
  }

 private:
  void loop(const std::function<void()>& on_change) {
    alignas(inotify_event) char buf[4096];
    for (;;) {
      pollfd fds[2] = {{inotify_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents) return;
      if (!(fds[0].revents & POLLIN)) continue;
      const ssize_t n = ::read(inotify_fd_, buf, sizeof buf);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) return;
      // One batch of events is one rescan: the scan lists the whole folder.
      on_change();
    }
  }

  int inotify_fd_;
  int stop_fd_;
  std::thread thread_;
};

class InotifyWatcher final : public FolderWatcher {
 public:
  kb::Result<std::unique_ptr<FolderWatch>> watch(const std::filesystem::path& dir,
                                                 std::function<void()> on_change) override {
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return kb::make_error(std::string("inotify: ") + std::strerror(errno), errno);
    if (::inotify_add_watch(fd, dir.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_ONLYDIR | IN_DONT_FOLLOW) < 0) {
      const int e = errno;
      ::close(fd);
      return kb::make_error(dir.string() + ": " + std::strerror(e), e);
    }
    const int stop = ::eventfd(0, EFD_CLOEXEC);
    if (stop < 0) {
      const int e = errno;
      ::close(fd);
      return kb::make_error(std::string("eventfd: ") + std::strerror(e), e);
    }
    return std::unique_ptr<FolderWatch>(std::make_unique<InotifyWatch>(fd, stop, std::move(on_change)));
  }
};

}  // namespace

std::shared_ptr<FolderWatcher> makeInotifyFolderWatcher() { return std::make_shared<InotifyWatcher>(); }

}  // namespace mcp
