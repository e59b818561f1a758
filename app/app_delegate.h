#pragma once
// The application delegate: owns the launch. At creation it makes the menu
// builder; awake configures logging, writes the launch lines, installs crash
// capture, prepares the user folders and builds the main menu; the launch
// sequence then runs its steps in a fixed order. Steps that belong to
// subsystems not built yet are hooks that do nothing until those subsystems
// set them. Files asked to open before the sequence finished are queued and
// open, in order, right after it.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/handoff_payload.h"
#include "app/menu_builder.h"
#include "app/menu_model.h"
#include "util/main_queue.h"

class UiHost;

struct NorvDebugPhotoRequest {
  std::string photo_path;
  std::optional<std::string> frame_png_path;
  int zoom_steps = 0;
};

// "--debug-photo" followed by a path, with "--debug-frame-png" and
// "--debug-zoom-steps"; none without a path after the switch.
std::optional<NorvDebugPhotoRequest> norv_debug_photo_request(const std::vector<std::string>& args);
// A decimal integer with an optional sign; 0 for anything else or overflow.
int norv_parse_zoom_steps(const std::string& text);
// Whether the argument list holds the switch (the program path included).
bool norv_has_switch(const std::vector<std::string>& args, std::string_view name);

struct NorvLaunchHooks {
  std::function<void()> reset_appearance;
  // The raster engine's probe: channels of a 1×1 RGB document, or its
  // result code.
  std::function<int()> probe_raster_engine;
  // One diagnostic photo attempt; true when it succeeded.
  std::function<bool(const NorvDebugPhotoRequest&)> run_debug_photo;
  std::function<void()> install_photo_layers_key_monitor;
  std::function<void()> install_text_predictions;
  std::function<void()> install_numeric_field_monitors;
  std::function<void()> arm_first_mouse;
  std::function<void()> load_preferences;
  std::function<void()> area_text_check;
  std::function<void()> register_text_measurer;
  std::function<void(const std::string&)> report_native_crash;
  std::function<void()> start_feedback_network_monitor;
  std::function<void()> start_feedback_health_checks;
  std::function<void()> start_mcp_bridge_host;
  std::function<void()> prebuild_settings_window;
  std::function<bool()> sample_document_opened;
  std::function<void()> mark_sample_document_opened;
  std::function<void()> stop_mcp_bridge_host;
  std::function<void()> remove_smart_object_temp_folder;
  // The window state a crash record names ("key=Title<Class> …").
  std::function<std::string()> crash_window_state;
  // Tests keep the test process's own signal handling.
  bool capture_crashes = true;
  // Installs the built main menu on the windowing side.
  std::function<void(const NorvMainMenu&)> install_main_menu;
};

class AppDelegate {
 public:
  AppDelegate(UiHost& host, std::shared_ptr<kb::MainQueue> queue, std::vector<std::string> args,
              NorvLaunchHooks hooks = {});
  ~AppDelegate();
  AppDelegate(const AppDelegate&) = delete;
  AppDelegate& operator=(const AppDelegate&) = delete;

  // Awake steps: logging, launch lines, crash capture, user folders, menu.
  void awake();
  // The launch sequence; runs once.
  void did_finish_launching();
  // Opens now after the launch sequence, queues before it.
  void open_urls(const std::vector<std::string>& paths);
  bool should_open_untitled_file() const { return false; }

  // Hand-off: only activities of the editing type continue here. There is no
  // transport on this platform: whoever carries a record hands over its
  // user info (the payload JSON) and the activity's title.
  static bool will_continue_user_activity(std::string_view type) { return type == kNorvHandoffActivityType; }
  bool continue_user_activity(std::string_view type, const kb::Json& user_info, std::string_view title = {});
  void did_fail_to_continue_user_activity(std::string_view type, std::string_view error);
  // Opens what a continued record carries: live content as a new edited
  // document, else its reachable file, else nothing.
  void continue_with_payload(const NorvHandoffPayload& payload);
  void will_terminate();

  bool boot_did_finish_launching() const { return boot_did_finish_launching_; }
  const std::vector<std::string>& pending_launch_open_urls() const { return pending_launch_open_urls_; }
  NorvMainMenu& main_menu() { return main_menu_; }
  NorvMenuBuilder& menu_builder() { return mb_; }
  // The main queue the application was started with (documents use it too).
  const std::shared_ptr<kb::MainQueue>& queue() const { return queue_; }
  // The application's own actions, the end of every responder chain.
  NorvResponder& responder() { return *actions_; }
  // Attempts made by the diagnostic photo run so far.
  int debug_photo_attempts() const { return debug_photo_attempts_; }

  static constexpr std::chrono::milliseconds kSettingsPrebuildDelay{1500};
  static constexpr std::chrono::milliseconds kDebugPhotoFirstDelay{3000};
  static constexpr std::chrono::milliseconds kDebugPhotoRetryDelay{1000};
  static constexpr int kDebugPhotoMaxAttempts = 20;

 private:
  void schedule_debug_photo_attempt(std::chrono::milliseconds delay);

  UiHost& host_;
  std::shared_ptr<kb::MainQueue> queue_;
  std::vector<std::string> args_;
  NorvLaunchHooks hooks_;
  NorvMenuBuilder mb_;
  NorvMainMenu main_menu_;
  std::unique_ptr<class NorvActionTable> actions_;
  bool boot_did_finish_launching_ = false;
  bool launched_ = false;
  std::vector<std::string> pending_launch_open_urls_;
  std::optional<NorvDebugPhotoRequest> debug_photo_;
  int debug_photo_attempts_ = 0;
  std::shared_ptr<bool> alive_;
};
