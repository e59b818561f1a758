/*
 * Carries the application from start to termination. awake() has to run first, because it builds
 * the main menu that did_finish_launching() extends and hands to the windowing side. Paths to
 * open, from the menu action or from outside, go through open_urls(), which holds them until the
 * launch sequence sets its finished flag; continued hand-off records go straight to the host. Work
 * posted for later that uses the delegate holds a weak reference to alive_ and does nothing once
 * the delegate is gone.
 */
#include "app/app_delegate.h"

#include <charconv>
#include <limits>

#include "app/crash_capture.h"
#include "app/ui_host.h"
#include "app/updater.h"
#include "app/user_folders.h"
#include "util/klogger.h"
#include "util/norv_log_file.h"

namespace {

// Calling an empty std::function throws std::bad_function_call, so hooks that were left unset are
// skipped here.
void run_hook(const std::function<void()>& hook) {
  if (hook) hook();
}

}  // namespace

// The whole argument has to match: "--name=value" does not count as "--name".
bool norv_has_switch(const std::vector<std::string>& args, std::string_view name) {
  for (const std::string& a : args)
    if (a == name) return true;
  return false;
}

int norv_parse_zoom_steps(const std::string& text) {
  std::string_view v = text;
  bool negative = false;
  // std::from_chars does not accept a leading plus, so the sign is taken off and remembered first.
  if (!v.empty() && (v.front() == '+' || v.front() == '-')) {
    negative = v.front() == '-';
    v.remove_prefix(1);
  }
  if (v.empty()) return 0;
  long long n = 0;
  auto res = std::from_chars(v.data(), v.data() + v.size(), n);
  // The number has to reach the end of the text: "12x" stops at the x and gives 0, while "+12"
  // gives 12.
  if (res.ec != std::errc() || res.ptr != v.data() + v.size()) return 0;
  if (negative) n = -n;
  // The range is checked after the sign is applied, so "-2147483648" is kept while "2147483648"
  // gives 0.
  if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) return 0;
  return static_cast<int>(n);
}

std::optional<NorvDebugPhotoRequest> norv_debug_photo_request(const std::vector<std::string>& args) {
  auto value_after = [&](std::string_view name) -> std::optional<std::string> {
    for (std::size_t i = 0; i < args.size(); ++i) {
      // The first occurrence of a switch decides; if it is the last argument there is no value,
      // and later duplicates are not looked at.
      if (args[i] == name) {
        if (i + 1 < args.size()) return args[i + 1];
        return std::nullopt;
      }
    }
    return std::nullopt;
  };
  auto photo = value_after("--debug-photo");
  if (!photo) return std::nullopt;
  NorvDebugPhotoRequest r;
  r.photo_path = *photo;
  r.frame_png_path = value_after("--debug-frame-png");
  // Without a value after the switch, zoom_steps keeps its default of 0.
  if (auto steps = value_after("--debug-zoom-steps")) r.zoom_steps = norv_parse_zoom_steps(*steps);
  return r;
}

AppDelegate::AppDelegate(UiHost& host, std::shared_ptr<kb::MainQueue> queue, std::vector<std::string> args,
                         NorvLaunchHooks hooks)
    : host_(host),
      queue_(std::move(queue)),
      args_(std::move(args)),
      hooks_(std::move(hooks)),
      actions_(std::make_unique<NorvActionTable>()),
      alive_(std::make_shared<bool>(true)) {
  namespace a = norv_action;
  // The menu's deferred work (the key sweep) runs on this queue.
  mb_.env.post = [q = queue_](std::function<void()> fn) {
    // With a null queue the work is dropped, not run at once. The closure shares ownership of the
    // queue, so the queue lives at least as long as the closure.
    if (q) q->post(std::move(fn));
  };
  // These closures hold a plain this pointer, which works because the delegate owns the table; the
  // host has to outlive both.
  actions_->add(std::string(a::about), [this] { host_.show_about(); });
  actions_->add(std::string(a::check_for_updates), [this] { NorvUpdater::checkForUpdates(host_); });
  actions_->add(std::string(a::quit), [this] { host_.quit(); });
  actions_->add(std::string(a::new_document), [this] { host_.new_document(); });
  actions_->add(std::string(a::open_document), [this] {
    std::vector<std::string> chosen = host_.run_open_panel();
    // An empty choice must not reach open_urls(), which dismisses the start window even for an
    // empty list.
    if (!chosen.empty()) open_urls(chosen);
  });
}

// Waiting closures test whether their weak_ptr still locks, not the flag's value. That works only
// while the delegate is the sole lasting owner of alive_, so don't store a second shared_ptr to
// it.
AppDelegate::~AppDelegate() { *alive_ = false; }

void AppDelegate::awake() {
  ALog().configure(kapp_env::prd);
  ALog().generic_log("Started", klog_level::debug);
  NorvLogFile& log = NorvLogFile::shared();
  log.log("INFO", "launch");
  ALog().generic_log("debug log: " + log.latest_path(), klog_level::debug);
  ALog().generic_log("build type: linux", klog_level::debug);
  NorvCrashHooks crash_hooks;
  // Without a queue this answers false, and the terminate handler then leaves the window state out
  // of its record.
  crash_hooks.is_main_thread = [q = queue_] { return q && q->isMainThread(); };
  crash_hooks.window_state = hooks_.crash_window_state;
  if (hooks_.capture_crashes) NorvCrashCapture::install_crash_handlers(std::move(crash_hooks));
  // A failure here is only logged; the launch goes on without the folders.
  if (kb::Status st = NorvURLUtility::create_urls(); !st)
    ALog().generic_log("NorvUrlUtility.create_urls() error: " + st.error().message, klog_level::error);
  main_menu_ = NorvMenuBuilder::base_menu();
  mb_.build_main_menu(main_menu_);
}

void AppDelegate::did_finish_launching() {
  if (launched_) return;
  // Set before the steps run, so a call made from inside one of the hooks returns as well.
  // boot_did_finish_launching_ is a separate flag because it turns true only near the end.
  launched_ = true;
  // 1-2. Appearance and the raster engine's probe.
  run_hook(hooks_.reset_appearance);
  const int probe = hooks_.probe_raster_engine ? hooks_.probe_raster_engine() : 0;
  ALog().generic_log("TesselCore probe: channels=" + std::to_string(probe) + " rgb_mode=3", klog_level::debug);
  // 3. Diagnostic photo run.
  debug_photo_ = norv_debug_photo_request(args_);
  if (debug_photo_) schedule_debug_photo_attempt(kDebugPhotoFirstDelay);
  // 4. Start window and menu.
  if (!host_.has_open_documents()) host_.present_start_window();
  // The updater's item goes in before the menu is handed over, so the hook receives the menu with
  // it included.
  NorvUpdater::install_menu_item(main_menu_);
  if (hooks_.install_main_menu) hooks_.install_main_menu(main_menu_);
  run_hook(hooks_.install_photo_layers_key_monitor);
  // 5-9.
  run_hook(hooks_.install_text_predictions);
  run_hook(hooks_.install_numeric_field_monitors);
  run_hook(hooks_.arm_first_mouse);
  run_hook(hooks_.load_preferences);
  run_hook(hooks_.area_text_check);
  run_hook(hooks_.register_text_measurer);
  // 10. The previous launch's crash.
  NorvCrashCapture::report_previous_crash([this](const std::string& text) { host_.show_error_log(text); },
                                          hooks_.report_native_crash);
  // 11-13.
  run_hook(hooks_.start_feedback_network_monitor);
  run_hook(hooks_.start_feedback_health_checks);
  run_hook(hooks_.start_mcp_bridge_host);
  // 14. The settings window is built off screen a little later.
  if (hooks_.prebuild_settings_window && queue_) {
    std::weak_ptr<bool> alive = alive_;
    // The closure carries its own copy of the hook, and the weak reference skips the build if the
    // delegate went away during the delay.
    queue_->postDelayed(kSettingsPrebuildDelay, [alive, fn = hooks_.prebuild_settings_window] {
      if (alive.lock()) fn();
    });
  }
  // 15.
  if (hooks_.sample_document_opened && !hooks_.sample_document_opened()) run_hook(hooks_.mark_sample_document_opened);
  // 16. Files that arrived meanwhile open after this sequence has returned.
  boot_did_finish_launching_ = true;
  if (!pending_launch_open_urls_.empty()) {
    std::vector<std::string> taken = std::move(pending_launch_open_urls_);
    // A moved-from vector is only guaranteed to be valid, not empty, hence the explicit clear.
    pending_launch_open_urls_.clear();
    std::weak_ptr<bool> alive = alive_;
    auto open_taken = [this, alive, taken] {
      if (!alive.lock()) return;
      for (const std::string& p : taken) host_.open_document(p);
    };
    // Without a queue the files open right here, before this method returns.
    if (queue_)
      queue_->post(open_taken);
    else
      open_taken();
  }
}

void AppDelegate::open_urls(const std::vector<std::string>& paths) {
  host_.dismiss_start_window("open " + std::to_string(paths.size()) + " url(s)");
  // The flag picks the path: afterwards documents open at once, before that the paths are
  // appended, so several early calls keep their order.
  if (boot_did_finish_launching_) {
    for (const std::string& p : paths) host_.open_document(p);
    return;
  }
  pending_launch_open_urls_.insert(pending_launch_open_urls_.end(), paths.begin(), paths.end());
}

bool AppDelegate::continue_user_activity(std::string_view type, const kb::Json& user_info, std::string_view title) {
  // A foreign activity type is turned down before anything changes, so the start window stays up.
  if (!will_continue_user_activity(type)) return false;
  host_.dismiss_start_window("handoff continuation");
  // Without continuation streams the payload is delivered as it came.
  continue_with_payload(norv_handoff_payload_from_user_info(user_info, title));
  return true;
}

void AppDelegate::did_fail_to_continue_user_activity(std::string_view type, std::string_view error) {
  ALog().generic_log("handoff: could not continue " + std::string(type) + " \xE2\x80\x94 " + std::string(error),
                     klog_level::warning);
}

void AppDelegate::continue_with_payload(const NorvHandoffPayload& payload) {
  const NorvHandoffDecision d = norv_handoff_choose(payload, norv_handoff_is_reachable_file);
  switch (d.choice) {
    case NorvHandoffChoice::continue_from_live_content:
      ALog().generic_log("handoff: continuing '" + payload.name + "' from live content (" +
                             std::to_string(payload.svg->size()) + " bytes)",
                         klog_level::debug);
      // The dereference requires payload.svg to be set whenever this choice comes back.
      host_.open_document_from_content(*payload.svg);
      break;
    case NorvHandoffChoice::open_file:
      ALog().generic_log("handoff: continuing '" + payload.name + "' from " + d.file, klog_level::debug);
      host_.open_document(d.file);
      break;
    case NorvHandoffChoice::nothing:
      ALog().generic_log("handoff: nothing to continue (no reachable file, no content)", klog_level::warning);
      break;
  }
}

void AppDelegate::will_terminate() {
  run_hook(hooks_.stop_mcp_bridge_host);
  run_hook(hooks_.remove_smart_object_temp_folder);
}

// Each attempt schedules the next one itself, so at most one is waiting. With a first delay of
// 3000 ms and retries after 1000 ms, attempt 20 comes no earlier than about 22 seconds after the
// first scheduling.
void AppDelegate::schedule_debug_photo_attempt(std::chrono::milliseconds delay) {
  if (!queue_ || !debug_photo_) return;
  std::weak_ptr<bool> alive = alive_;
  queue_->postDelayed(delay, [this, alive] {
    if (!alive.lock()) return;
    const int k = ++debug_photo_attempts_;
    NorvLogFile::shared().log("DEBUG-PHOTO", "--debug-photo attempt " + std::to_string(k) + ": " +
                                                 debug_photo_->photo_path + " png=" +
                                                 debug_photo_->frame_png_path.value_or("-") +
                                                 " steps=" + std::to_string(debug_photo_->zoom_steps));
    // A missing hook counts as a failed attempt, so the retries run on to the limit.
    if (hooks_.run_debug_photo && hooks_.run_debug_photo(*debug_photo_)) return;
    if (k >= kDebugPhotoMaxAttempts) return;
    schedule_debug_photo_attempt(kDebugPhotoRetryDelay);
  });
}
