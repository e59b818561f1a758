/*
 * Writes each log line to up to three files and limits how many launch files stay on disk.
 * Creation opens the files and prunes on the calling thread, then queues the header. After that,
 * log() builds the line on the caller's thread and queues handle(), which collapses repeats and
 * passes the rest to write_text(). The repeat state needs no lock because handle() runs only on
 * the serial queue. A file that could not be opened keeps the descriptor -1 and is skipped, so the
 * others still get the line.
 */
#include "util/norv_log_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <vector>

#include "util/paths.h"
#include "util/time_format.h"

namespace fs = std::filesystem;

namespace {

// O_APPEND places each write at the current end of the file, even after another launch has emptied
// the same latest.log. O_NOFOLLOW makes a link at the final name fail with ELOOP, which
// open_truncated relies on.
constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC;

// Opens path empty for appending, never through a symbolic link: a link found
// there is removed and a fresh file made in its place.
int open_truncated(const fs::path& path) {
  int fd = ::open(path.c_str(), kCreateFlags | O_TRUNC, 0600);
  // O_EXCL makes the second open fail if something has appeared under the name since the unlink.
  if (fd < 0 && errno == ELOOP && ::unlink(path.c_str()) == 0)
    fd = ::open(path.c_str(), kCreateFlags | O_EXCL, 0600);
  return fd;
}

// Opens a new launch file that no other launch is using: a second launch in
// the same second gets launch-<stamp>_1.log, and so on.
int open_new_launch_file(const fs::path& dir, const std::string& stamp, fs::path& out) {
  for (int n = 0; n < 1000; ++n) {
    // Appended piece by piece: GCC 12 warns (-Wrestrict, a false positive) on
    // the operator+ chain with a conditional temporary in release builds.
    std::string name = "launch-";
    name += stamp;
    if (n) {
      name += '_';
      name += std::to_string(n);
    }
    name += ".log";
    fs::path p = dir / name;
    int fd = ::open(p.c_str(), kCreateFlags | O_EXCL, 0600);
    if (fd >= 0) {
      out = p;
      return fd;
    }
    // Only a taken name is worth trying the next number; another error, such as missing
    // permission, ends the search.
    if (errno != EEXIST) return -1;
  }
  return -1;
}

// A write may accept fewer bytes than asked, so the loop moves on by what was taken: if 4 of 10
// bytes go out, the next call sends the other 6. An interrupted call is repeated with the same
// range.
void write_all(int fd, const std::string& text) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // write errors are ignored: the log must not disturb the program
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

void print_line(const std::string& line) {
  std::string text = line + "\n";
  write_all(STDERR_FILENO, text);
}

}  // namespace

NorvLogFile::Options NorvLogFile::defaultOptions() {
  Options o;
  if (auto s = kb::Paths::appSupport()) o.support_dir = *s;
  if (auto t = kb::Paths::tempDir()) {
    o.fallback_dir = *t;
    // This lies inside the folder that tempDir() has just made, which meets ensurePrivateDir's
    // need for an existing parent.
    o.external_dir = *t / "norvane-debug";
  }
  o.bundle = kb::Bundle::main();
  return o;
}

std::shared_ptr<NorvLogFile> NorvLogFile::create(Options options) {
  // The constructor is private, so make_shared cannot call it. The object must be owned by a
  // shared_ptr before log() is used, because log() depends on weak_from_this().
  std::shared_ptr<NorvLogFile> f(new NorvLogFile(options));
  // The header carries no time stamp and is not collapsed.
  const std::string header = "=== NorvaneMac launch " + f->launch_stamp_ + " \xe2\x80\x94 v" +
                             options.bundle.string("CFBundleShortVersionString").value_or("?") + " (" +
                             options.bundle.string("CFBundleVersion").value_or("?") + ") ===\n";
  // The log owns the queue and the queue holds this block, so a strong reference here would form a
  // cycle until the block had run.
  std::weak_ptr<NorvLogFile> weak = f;
  f->queue_->async([weak, header] {
    if (auto self = weak.lock()) self->write_text(header);
  });
  if (options.print_paths) {
    print_line("NorvLogFile latest.log: " + f->latest_path_);
    if (f->external_fd_ >= 0) print_line("NorvLogFile external latest.log: " + f->external_path_.string());
  }
  return f;
}

NorvLogFile& NorvLogFile::shared() {
  // Kept for the life of the process; never destroyed.
  static std::shared_ptr<NorvLogFile>* shared = new std::shared_ptr<NorvLogFile>(create(defaultOptions()));
  return **shared;
}

NorvLogFile::NorvLogFile(const Options& options) : clock_(options.clock ? options.clock : kb::Clock::system()) {
  queue_ = std::make_unique<kb::SerialQueue>("com.norvane.logfile");
  // The order matters: open() sets logs_dir_, which prune() reads, and creates this launch's file,
  // which then counts among those kept.
  open(options);
  prune();
}

void NorvLogFile::open(const Options& options) {
  std::error_code ec;
  auto make_logs = [&](const fs::path& base) -> bool {
    if (base.empty()) return false;
    fs::path dir = base / "NorvaneMac" / "logs";
    ec.clear();
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir, ec)) return false;
    // Set only on success, so an empty logs_dir_ later means that neither base folder could be
    // used.
    logs_dir_ = dir;
    return true;
  };
  if (!make_logs(options.support_dir) && options.fallback_dir) make_logs(*options.fallback_dir);

  launch_stamp_ = kb::format_local_time(clock_->wallNow(), "yyyyMMdd-HHmmss");
  if (!logs_dir_.empty()) {
    latest_path_ = (logs_dir_ / "latest.log").string();
    launch_fd_ = open_new_launch_file(logs_dir_, launch_stamp_, launch_path_);
    latest_fd_ = open_truncated(latest_path_);
  } else {
    // No folder could be made, so this path only tells where the file would have been; nothing is
    // opened.
    latest_path_ = (options.support_dir / "NorvaneMac" / "logs" / "latest.log").string();
  }

  if (options.external_dir && kb::Paths::ensurePrivateDir(*options.external_dir)) {
    external_path_ = *options.external_dir / "latest.log";
    external_fd_ = open_truncated(external_path_);
    // Keeps an empty path equivalent to having no external copy.
    if (external_fd_ < 0) external_path_.clear();
  }
}

NorvLogFile::~NorvLogFile() {
  // Queued work holds this object weakly, so nothing writes once this runs.
  for (int fd : {launch_fd_, latest_fd_, external_fd_})
    if (fd >= 0) ::close(fd);
}

void NorvLogFile::log(std::string_view tag, std::string_view message) {
  std::string stamp = kb::format_local_time(clock_->wallNow(), "HH:mm:ss.SSS");
  std::string body;
  body.reserve(tag.size() + message.size() + 3);
  body += '[';
  body += tag;
  body += "] ";
  body += message;
  std::weak_ptr<NorvLogFile> weak = weak_from_this();
  // The stamp travels apart from the body, so that two lines differing only in time still compare
  // as repeats.
  queue_->async([weak, body = std::move(body), stamp = std::move(stamp)] {
    if (auto self = weak.lock()) self->handle(body, stamp);
  });
}

void NorvLogFile::flush() { queue_->flush(); }

void NorvLogFile::handle(const std::string& body, const std::string& stamp) {
  // The first line of a run is written at once and its repeats are only counted until a different
  // line arrives. For "[a] x" three times and then "[a] y", the count reaches 2, so "[a] x (x3)"
  // is written with the stamp of the y line, followed by "[a] y".
  if (dedupe_last_ && *dedupe_last_ == body) {
    ++dedupe_count_;
    return;
  }
  if (dedupe_count_ > 0) {
    write_text(stamp + " " + *dedupe_last_ + " (x" + std::to_string(dedupe_count_ + 1) + ")\n");
    dedupe_count_ = 0;
  }
  dedupe_last_ = body;
  write_text(stamp + " " + body + "\n");
}

void NorvLogFile::write_text(const std::string& text) {
  const int fds[] = {launch_fd_, latest_fd_, external_fd_};
  for (int fd : fds)
    if (fd >= 0) write_all(fd, text);
  // Complete files even if the program dies right after this line.
  for (int fd : fds)
    if (fd >= 0) ::fdatasync(fd);
}

void NorvLogFile::prune() {
  if (logs_dir_.empty()) return;
  struct Item {
    fs::path path;
    fs::file_time_type mtime;
  };
  std::vector<Item> items;
  std::error_code ec;
  fs::directory_iterator it(logs_dir_, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    if (!name.starts_with("launch-") || it->path().extension() != ".log") continue;
    std::error_code mec;
    auto t = fs::last_write_time(it->path(), mec);
    // A file whose time cannot be read counts as the oldest, so it is among the first to go.
    items.push_back({it->path(), mec ? fs::file_time_type::min() : t});
  }
  if (items.size() <= kKeepLaunchFiles) return;
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.mtime > b.mtime; });
  // The list runs from newest to oldest, so with 23 files the entries 20 to 22 are removed. A
  // failed removal is ignored and the loop goes on.
  for (std::size_t i = kKeepLaunchFiles; i < items.size(); ++i) {
    std::error_code rec;
    fs::remove(items[i].path, rec);
  }
}
