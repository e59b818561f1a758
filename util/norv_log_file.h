#pragma once
// The launch log: timestamped, tagged diagnostic lines written to this
// launch's own file, to "latest.log" beside it and to a copy in a private
// temporary folder. Lines are written on a serial queue and flushed to disk
// one by one; a line repeating the previous one is collapsed into a count.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "util/bundle.h"
#include "util/clock.h"
#include "util/serial_queue.h"

class NorvLogFile : public std::enable_shared_from_this<NorvLogFile> {
 public:
  static constexpr std::size_t kKeepLaunchFiles = 20;

  struct Options {
    // The logs folder is <support_dir>/NorvaneMac/logs, or the same under
    // fallback_dir when that cannot be made.
    std::filesystem::path support_dir;
    std::optional<std::filesystem::path> fallback_dir;
    // The private folder (made 0700 when missing; its parent must exist) for
    // the external copy of latest.log; none for no copy.
    std::optional<std::filesystem::path> external_dir;
    std::shared_ptr<kb::Clock> clock = kb::Clock::system();
    // Version and build for the header line.
    kb::Bundle bundle;
    // Print the file paths to standard error at creation.
    bool print_paths = true;
  };

  // Application Support, the per-user temporary folder, its "norvane-debug"
  // folder and the main bundle, from kb::Paths.
  static Options defaultOptions();

  // Opens the files, prunes old launch files and queues the header.
  static std::shared_ptr<NorvLogFile> create(Options options);

  // The process-wide log, made from defaultOptions() on first use.
  static NorvLogFile& shared();

  ~NorvLogFile();
  NorvLogFile(const NorvLogFile&) = delete;
  NorvLogFile& operator=(const NorvLogFile&) = delete;

  // Stamps the line now and queues "[tag] message"; returns at once.
  void log(std::string_view tag, std::string_view message);
  // Waits until everything logged so far is written.
  void flush();

  const std::string& latest_path() const { return latest_path_; }
  const std::filesystem::path& logs_dir() const { return logs_dir_; }
  const std::filesystem::path& launch_path() const { return launch_path_; }
  // Empty when there is no external copy.
  const std::filesystem::path& external_path() const { return external_path_; }

 private:
  explicit NorvLogFile(const Options& options);
  void open(const Options& options);
  void handle(const std::string& body, const std::string& stamp);
  void write_text(const std::string& text);
  void prune();

  std::string latest_path_, launch_stamp_;
  std::filesystem::path logs_dir_, launch_path_, external_path_;
  std::shared_ptr<kb::Clock> clock_;
  int launch_fd_ = -1, latest_fd_ = -1, external_fd_ = -1;
  // Only touched on queue_.
  std::optional<std::string> dedupe_last_;
  std::int64_t dedupe_count_ = 0;
  std::unique_ptr<kb::SerialQueue> queue_;
};
