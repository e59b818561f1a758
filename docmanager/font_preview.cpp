/*
 * Turns a stream of menu highlights into a small number of engine calls. A highlight becomes the
 * wish in pending_; flush() sends it to the engine and copies it to previewing_, so comparing the
 * two shows whether a call is needed. arm() opens the session that this relies on, and commit() or
 * cancel() closes it. Closing the last menu posts finalize() with a token, and arm(), commit(),
 * cancel() or another such close outdates that token by raising the counter.
 */
#include "docmanager/font_preview.h"

#include "docmanager/font_collection.h"
#include "util/klogger.h"

namespace docmanager {

bool norv_font_preview_ignores(std::string_view family) {
  return family == "\xE2\x80\x94 mixed \xE2\x80\x94" || family == "\x1D" "recent-header";
}

NorvFontPreview::NorvFontPreview(std::shared_ptr<kb::MainQueue> queue, std::shared_ptr<kb::Clock> clock)
    : queue_(std::move(queue)), clock_(std::move(clock)) {}

const std::shared_ptr<NorvFontPreview>& NorvFontPreview::shared() {
  // Built on the first call, so the main queue current at that moment serves all later callers.
  static const std::shared_ptr<NorvFontPreview> instance =
      std::make_shared<NorvFontPreview>(kb::MainQueue::current(), kb::Clock::system());
  return instance;
}

std::shared_ptr<NorvFontPreview::Engine> NorvFontPreview::resolved() {
  if (resolve_bridge)
    if (auto e = resolve_bridge()) return e;
  return hinted.lock();
}

void NorvFontPreview::drop_debounce() {
  debounce_.cancel();
  debounce_ = {};
}

// A running session wins: the engine passed in is then ignored and the call still reports true.
bool NorvFontPreview::arm(const std::shared_ptr<Engine>& engine) {
  if (session_) return true;
  if (!engine || !engine->engine_ready()) {
    // Once until the failure is forgotten (a cancel, the last menu closing),
    // not once per highlighted row.
    if (!arm_failure_logged_) {
      arm_failure_logged_ = true;
      ++arm_failures_logged_;
      ALog().xdebug(engine ? "[FONTPREV] session NOT armed \xE2\x80\x94 bridge not ready (page still booting)"
                           : "[FONTPREV] session NOT armed \xE2\x80\x94 no bridge resolved");
    }
    return false;
  }
  js_ = engine;
  // Remembered as the fallback, so resolved() can still find this engine when the resolver gives
  // none.
  hinted = engine;
  session_ = true;
  previewing_.reset();
  pending_.reset();
  last_flush_.reset();
  // A finalize posted before this session began must not cancel it.
  ++finalize_token_;
  engine->js_font_preview_begin_now();
  return true;
}

void NorvFontPreview::hover(std::optional<std::string> family) {
  if (family && norv_font_preview_ignores(*family)) family.reset();
  if (session_) {
    // Nothing is shown and nothing waits, so there is nothing to revert.
    if (!family && !pending_ && !previewing_) return;
  } else {
    if (!family) return;
    if (!arm(resolved())) return;
  }
  // pending_ keeps its value after a flush, so this drops repeats of a family already sent as well
  // as of one still waiting, whose timer keeps running.
  if (family && pending_ && *family == *pending_) return;
  pending_ = std::move(family);
  drop_debounce();
  const kb::SteadyTime now = clock_->now();
  // With a call made at 0 ms, a hover at 20 ms sets the timer for 80 ms, one at 50 ms moves it to
  // 110 ms, and one at 70 ms is sent at once because 60 ms have passed.
  if (!last_flush_ || now - *last_flush_ >= kInterval) {
    flush();
    return;
  }
  std::weak_ptr<NorvFontPreview> weak = weak_from_this();
  debounce_ = queue_->postDelayed(kInterval, [weak] {
    if (auto self = weak.lock()) self->flush();
  });
}

void NorvFontPreview::flush() {
  drop_debounce();
  if (!session_) return;
  std::shared_ptr<Engine> engine = js_.lock();
  if (!engine) {
    // The document closed mid-session: start again on the engine there is
    // now, keeping the wish.
    ALog().xdebug("[FONTPREV] engine gone mid-session \xE2\x86\x92 re-arming");
    // arm() clears pending_, so the wish is copied first and put back afterwards; session_ must be
    // false or arm() would return early.
    const std::optional<std::string> wish = pending_;
    session_ = false;
    previewing_.reset();
    if (!arm(resolved())) return;
    pending_ = wish;
    engine = js_.lock();
    if (!engine) return;
  }
  if (pending_) {
    // Moving from A to B and back to A before the timer fires ends here without a call, and
    // last_flush_ stays put so the next hover is not delayed.
    if (previewing_ == pending_) return;
    last_flush_ = clock_->now();
    engine->js_font_preview_apply_now(*pending_);
  } else {
    if (!previewing_) return;
    last_flush_ = clock_->now();
    // Restores the document's fonts but leaves session_ set, so the next family is applied without
    // another begin call.
    engine->js_font_preview_end_now(std::nullopt);
  }
  previewing_ = pending_;
}

bool NorvFontPreview::commit(const std::string& family) {
  if (!session_ || norv_font_preview_ignores(family)) return false;
  std::shared_ptr<Engine> engine = js_.lock();
  if (!engine) return false;
  drop_debounce();
  // The menu's closing may already have posted a finalize; raising the token keeps it from acting
  // on this choice.
  ++finalize_token_;
  session_ = false;
  open_menus_.clear();
  previewing_.reset();
  pending_.reset();
  engine->js_font_preview_end_now(family);
  return true;
}

void NorvFontPreview::cancel() {
  drop_debounce();
  ++finalize_token_;
  open_menus_.clear();
  // Reset even without a session, so the next failed arming is logged again.
  arm_failure_logged_ = false;
  if (!session_) return;
  session_ = false;
  previewing_.reset();
  pending_.reset();
  if (auto engine = js_.lock()) engine->js_font_preview_end_now(std::nullopt);
}

void NorvFontPreview::menu_will_open(const void* menu) {
  open_menus_.insert(menu);
  arm(resolved());
}

void NorvFontPreview::menu_closed(const void* menu) {
  // A null menu removes nothing, yet still triggers the revert below if no menu is open.
  if (menu) open_menus_.erase(menu);
  if (!open_menus_.empty()) return;
  arm_failure_logged_ = false;
  if (!session_) return;
  const std::int64_t token = ++finalize_token_;
  std::weak_ptr<NorvFontPreview> weak = weak_from_this();
  queue_->post([weak, token] {
    if (auto self = weak.lock()) self->finalize(token);
  });
}

void NorvFontPreview::mark_variable_fonts(NorvFontMenuRows& menu,
                                          const std::function<bool(std::string_view)>& is_variable) {
  const std::string badge(kNorvVariableFontBadge);
  for (std::size_t i = 0; i < menu.count(); ++i) {
    const std::optional<std::string> family = menu.family(i);
    const bool variable = family && !norv_font_preview_ignores(*family) &&
                          (is_variable ? is_variable(*family) : SVGFontCollection::is_variable_family(*family));
    const std::optional<std::string> image = menu.image(i);
    // A row with another image keeps it, and only the badge itself is ever removed, so the pass
    // can be repeated on reused rows.
    if (variable && !image)
      menu.set_image(i, badge);
    else if (!variable && image == badge)
      menu.set_image(i, std::nullopt);
  }
}

void NorvFontPreview::finalize(std::int64_t token) {
  if (session_ && finalize_token_ == token) cancel();
}

}  // namespace docmanager
