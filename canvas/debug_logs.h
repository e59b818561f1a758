#pragma once
// The canvas's two plain-text diagnostic logs and its process-wide switches.
//
// Both logs live in a private per-user folder ("norvane-debug" inside the
// temporary folder of kb::Paths, mode 0700), and their files are opened
// without following symbolic links: a link planted under a log's name makes
// the open fail (the log stays silent) instead of truncating whatever file the
// link points at.
//
//  - the proto log "skiaproto.log": emptied when first opened in a process,
//    one line per call, always on;
//  - the photo performance log "photoperf.log": appended across runs, a
//    session header per process, each line stamped with the local time;
//    switched off when NORV_PHOTO_PERF starts with "0". Its lines also go to
//    the system log.
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace canvas {

// Whether the photo performance log is on for a value of NORV_PHOTO_PERF
// (null: unset).
bool photoPerfEnabledFrom(const char* env_value);

// The two log files of one process. Tests make their own; the program uses
// DebugLogs::shared().
class DebugLogs {
 public:
  // With a folder the files go there; without one the folder is made on
  // first use inside kb::Paths::tempDir(). `photo_perf_env` is the value of
  // NORV_PHOTO_PERF (null: unset).
  explicit DebugLogs(std::optional<std::filesystem::path> folder = std::nullopt,
                     const char* photo_perf_env = nullptr);
  ~DebugLogs();
  DebugLogs(const DebugLogs&) = delete;
  DebugLogs& operator=(const DebugLogs&) = delete;

  static DebugLogs& shared();

  // One line into the proto log (a line feed is appended).
  void protoLog(std::string_view line);
  // One line into the photo performance log and the system log, cut to 1023
  // bytes. Nothing at all when the log is switched off.
  void photoPerfLog(std::string_view text);
  bool photoPerfEnabled() const { return photo_perf_on_; }

  // The folder the logs use (made on demand); empty when it cannot be made.
  std::optional<std::filesystem::path> folder();

 private:
  std::mutex mutex_;
  std::optional<std::filesystem::path> folder_;
  bool folder_tried_ = false;
  bool proto_tried_ = false;
  std::FILE* proto_ = nullptr;
  bool perf_tried_ = false;
  std::FILE* perf_ = nullptr;
  bool photo_perf_on_ = true;
  std::optional<std::filesystem::path> folder_locked();
};

// printf-style helpers over DebugLogs::shared().
void NorvSkiaProtoLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void NorvPhotoPerfLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// One "[SkiaProto]" line to the system log and to the canvas debug log.
void NorvSkiaProtoLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The user-defaults switches, each read once per process (the first reader
// decides): "NorvWideGamutP3" (on when absent) and "NorvGPUMeshRendering"
// (off when absent).
bool wideGamutEnabled();
bool gpuMeshRenderingEnabled();

// The process's physical memory footprint in MiB (resident set), 0 when it
// cannot be read.
double physicalFootprintMB();

}  // namespace canvas
