/*
 * Carries edits made on the second, GPU canvas back to the document's web page mirror, and gives
 * that canvas its content when it is attached. Each canvas callback posts a task to the manager's
 * queue; the task runs one of the apply functions, which call the page through through_mirror() or
 * direct(). Documents are held weakly along the way, so an edit whose document has closed is
 * dropped without a log line. The page's answer ends up in the debug log only: a failed write-back
 * is neither retried nor undone on the canvas.
 */
#include "docmanager/web_mirror_sync.h"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include "canvas/host_callbacks.h"
#include "canvas/norv_skia_view.h"
#include "docmanager/document_core.h"
#include "docmanager/norv_doc_manager.h"
#include "engine/error_report.h"
#include "engine/norv_skia_engine.h"
#include "engine/webbridge/norv_editor_js.h"
#include "util/klogger.h"

namespace docmanager {

namespace {

void debug_line(const std::string& line) { ALog().xdebug(line); }

std::string num(double v) { return engine::page_number(v).value_or("nan"); }

// The document's folder: its file's path without the last component.
std::optional<std::string> document_folder(NorvDocManager& m) {
  // A document that has no file yet has no folder.
  auto doc = m.xdoc.lock();
  if (!doc || !doc->fileURL()) return std::nullopt;
  return doc->fileURL()->parent_path().string();
}

// When there is no folder the view is given an empty value, which replaces one set earlier.
void set_document_folder(NorvDocManager& m) {
  if (!m.gpu_window) return;
  m.gpu_window->skiaView().setDocumentBaseDir(document_folder(m));
}

// The view is handed the engine's own model, and this must happen before bindMasterScene() so that
// the scene is bound to that model. The window is tested again here because set_document_folder()
// returns quietly without one.
void bind_to_shared_master(NorvDocManager& m, engine::NorvSkiaEngine& e) {
  debug_line("gpu window (master=skia): binding to shared master");
  set_document_folder(m);
  if (!m.gpu_window) return;
  canvas::NorvSkiaView& view = m.gpu_window->skiaView();
  view.setMasterModel(e.native_model);
  view.bindMasterScene();
}

// The outcome of a write-back through an engine requirement: the mirror's
// answer, false without a mirror or on an error.
template <class Start>
void through_mirror(const std::weak_ptr<NorvDocManager>& weak, const std::string& deadPath, Start start,
                    std::function<void(bool)> log) {
  // With the manager or engine gone nothing is logged at all; with an engine but no mirror the
  // outcome is logged as false.
  auto m = weak.lock();
  if (!m) return;
  const std::shared_ptr<engine::NorvSkiaEngine>& e = m->current_skia_engine();
  if (!e) return;
  // Reported before the mirror is looked at, so the use of this path is noted even when there is
  // no mirror to call.
  engine::reportDeadPath(deadPath);
  if (!e->webview) return log(false);
  // start runs before this function returns, which is why callers may let it capture their
  // parameters by reference. The answer may come later, so log has to own copies of what it
  // prints.
  start(*e->webview, [log](kb::Result<bool> r) { log(r.ok() && r.value()); });
}

// The outcome of a direct page call: true exactly when the page answered
// the Boolean true.
void direct(const std::weak_ptr<NorvDocManager>& weak, const std::function<kb::Result<std::string>()>& build,
            std::function<void(bool)> log) {
  auto m = weak.lock();
  if (!m) return;
  const std::shared_ptr<engine::NorvSkiaEngine>& e = m->current_skia_engine();
  if (!e) return;
  if (!e->webview) return log(false);
  // The script is built only once a mirror is known to exist, and build runs before this function
  // returns, so it too may capture by reference. A script that cannot be built is logged as false
  // and never reaches the page.
  kb::Result<std::string> script = build();
  if (!script) return log(false);
  e->webview->run_editor_jsx(*script, [log](kb::Result<engine::PageValue> r) {
    // The type is tested first because get<bool>() throws on a JSON value that is not a Boolean.
    log(r.ok() && r.value().is_boolean() && r.value().get<bool>());
  });
}

const char* tf(bool b) { return b ? "true" : "false"; }

}  // namespace

// Counts characters as a reader sees them: an e followed by a combining accent is three UTF-8
// bytes but counts as 1. The root locale keeps the result independent of the user's language. If
// ICU cannot supply an iterator, the byte count is returned instead.
std::int64_t grapheme_length(const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status) || !it) return static_cast<std::int64_t>(text.size());
  const icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
  // The iterator refers to this string without copying it, so the string must stay alive through
  // the loop.
  it->setText(u);
  std::int64_t n = 0;
  // Each call to next() yields the boundary after one character. For "ab" it returns 1, 2 and then
  // DONE, giving 2; empty text gives DONE at once and 0.
  for (std::int32_t p = it->next(); p != icu::BreakIterator::DONE; p = it->next()) ++n;
  return n;
}

// Kind "a" and id "3" give "guide:a:3".
std::string guide_dialog_key(const std::string& kind, const std::string& id) { return "guide:" + kind + ":" + id; }

// Fills the second canvas in one of two ways. When skia is the master, the canvas is bound to the
// engine's model. Otherwise the page's document is loaded as SVG text, falling back to the shared
// model if there is no mirror. Without an engine neither can happen and the window is left as it
// is.
void attach_gpu_window(const std::weak_ptr<NorvDocManager>& weak) {
  auto m = weak.lock();
  if (!m) return;
  if (m->engine_master == NorvRenderMaster::skia) {
    if (const auto& e = m->current_skia_engine()) {
      // The result of the recovery is ignored on purpose: the canvas is bound whether or not a
      // master could be restored.
      if (!e->native_model->hasMaster()) (void)e->recoverMasterIfMissing();
      bind_to_shared_master(*m, *e);
      return;
    }
  }
  // Seed the page's node ids and load its document, when a mirror exists.
  const std::shared_ptr<engine::NorvSkiaEngine>& e = m->current_skia_engine();
  if (!e) return;
  engine::reportDeadPath("skia:js_seed_node_ids_a()");
  engine::reportDeadPath("skia:js_get_svg_string_nids_a()");
  if (!e->webview) {
    // Nothing could seed the window: show the shared master instead of an
    // empty canvas that drops every edit.
    debug_line("gpu window: seeded 0 nid(s)");
    bind_to_shared_master(*m, *e);
    return;
  }
  // The first answer handler holds the mirror strongly because it makes the second call on it.
  std::shared_ptr<engine::NorvEditorJS> mirror = e->webview;
  // The SVG is requested from inside the seeding answer, so that the ids are in place before the
  // document is read. Asking for both at once could yield nodes without ids, which later
  // write-backs could not address. A failed seeding counts as 0 and the load still goes ahead.
  mirror->js_seed_node_ids_a([weak, mirror](kb::Result<std::int64_t> count) {
    const std::int64_t seeded = count.ok() ? count.value() : 0;
    mirror->js_get_svg_string_nids_a([weak, seeded](kb::Result<std::optional<std::string>> svg) {
      // The document or its window may have closed while the page was answering, so both are
      // checked again.
      auto mm = weak.lock();
      if (!mm) return;
      debug_line("gpu window: seeded " + std::to_string(seeded) + " nid(s)");
      set_document_folder(*mm);
      if (mm->gpu_window) mm->gpu_window->skiaView().loadSVGString(svg.ok() ? svg.value() : std::nullopt);
    });
  });
}

// The count is taken up front so that the outcome handler copies a number and not the whole id
// list.
void apply_native_move(const std::weak_ptr<NorvDocManager>& m, Nids nids, double dx, double dy) {
  const std::size_t n = nids.size();
  through_mirror(
      m, "skia:js_apply_native_move_a(_:_:_:)",
      [&](engine::NorvEditorJS& js, engine::Answer<bool> d) { js.js_apply_native_move_a(nids, dx, dy, std::move(d)); },
      [=](bool ok) {
        debug_line("apply_native_move " + std::to_string(n) + " nid(s) delta=(" + num(dx) + "," + num(dy) + ") ok=" + tf(ok));
      });
}

void apply_native_resize(const std::weak_ptr<NorvDocManager>& m, Nids nids, double sx, double sy, double ax,
                         double ay) {
  const std::size_t n = nids.size();
  // Calls the page function directly, so the order of the chained arguments is the order the page
  // receives: the ids as JSON, the two scale factors, then the anchor point.
  direct(
      m,
      [&] {
        return engine::PageCall("main.js_apply_native_resize(")
            .decoded(engine::page_json(nids))
            .real(sx)
            .real(sy)
            .real(ax)
            .real(ay)
            .finish();
      },
      [=](bool ok) {
        debug_line("apply_native_resize " + std::to_string(n) + " nid(s) s=(" + num(sx) + "," + num(sy) + ") anchor=(" +
                   num(ax) + "," + num(ay) + ") ok=" + tf(ok));
      });
}

void apply_native_rotate(const std::weak_ptr<NorvDocManager>& m, Nids nids, double angle) {
  const std::size_t n = nids.size();
  through_mirror(
      m, "skia:js_apply_native_rotate_a(_:_:)",
      [&](engine::NorvEditorJS& js, engine::Answer<bool> d) { js.js_apply_native_rotate_a(nids, angle, std::move(d)); },
      [=](bool ok) { debug_line("apply_native_rotate " + std::to_string(n) + " nid(s) angle=" + num(angle) + " ok=" + tf(ok)); });
}

void apply_native_set_attr(const std::weak_ptr<NorvDocManager>& m, Nids nids, std::string name, std::string value) {
  const std::size_t n = nids.size();
  through_mirror(
      m, "skia:js_apply_native_set_attr_a(_:_:_:)",
      [&](engine::NorvEditorJS& js, engine::Answer<bool> d) {
        js.js_apply_native_set_attr_a(nids, name, value, std::move(d));
      },
      [=](bool ok) {
        debug_line("apply_native_set_attr " + std::to_string(n) + " nid(s) " + name + "=" + value + " ok=" + tf(ok));
      });
}

// The outcome handler copies the texts it logs because the page may answer after this function has
// returned; the script builder can use references since it runs at once.
void apply_native_path_edit(const std::weak_ptr<NorvDocManager>& m, std::string nid, std::string segments,
                            std::string kind, std::int64_t handle, double dx, double dy, bool linked,
                            std::string label) {
  direct(
      m,
      [&] {
        return engine::PageCall("main.js_apply_native_path_edit(")
            .decoded(nid)
            .decoded(segments)
            .decoded(kind)
            .integer(handle)
            .real(dx)
            .real(dy)
            .boolean(linked)
            .decoded(label)
            .finish();
      },
      [=](bool ok) {
        debug_line("apply_native_path_edit nid=" + nid + " segs=[" + segments + "] " + kind + "#" + std::to_string(handle) +
                   " d=(" + num(dx) + "," + num(dy) + ") linked=" + tf(linked) + " '" + label + "' ok=" + tf(ok));
      });
}

void apply_native_path_op(const std::weak_ptr<NorvDocManager>& m, std::string nid, std::string segments,
                          std::string op, double num1, double num2) {
  direct(
      m,
      [&] {
        return engine::PageCall("main.js_apply_native_path_op(")
            .decoded(nid)
            .decoded(segments)
            .decoded(op)
            .real(num1)
            .real(num2)
            .finish();
      },
      [=](bool ok) {
        debug_line("apply_native_path_op nid=" + nid + " segs=[" + segments + "] op=" + op + " n=(" + num(num1) + "," +
                   num(num2) + ") ok=" + tf(ok));
      });
}

void apply_native_text_edit_begin(const std::weak_ptr<NorvDocManager>& m, std::string nid, std::int64_t caret) {
  through_mirror(
      m, "skia:js_gpu_text_edit_begin_a(_:_:)",
      [&](engine::NorvEditorJS& js, engine::Answer<bool> d) { js.js_gpu_text_edit_begin_a(nid, caret, std::move(d)); },
      [=](bool ok) {
        debug_line("apply_native_text_edit_begin nid=" + nid + " caret=" + std::to_string(caret) + " ok=" + tf(ok));
      });
}

void apply_native_text_edit(const std::weak_ptr<NorvDocManager>& m, std::string nid, std::string text,
                            std::int64_t caret) {
  // The length is only for the log line; the page receives the whole text and the caret unchanged.
  const std::int64_t len = grapheme_length(text);
  through_mirror(
      m, "skia:js_apply_native_text_edit_a(_:_:_:)",
      [&](engine::NorvEditorJS& js, engine::Answer<bool> d) {
        js.js_apply_native_text_edit_a(nid, text, caret, std::move(d));
      },
      [=](bool ok) {
        debug_line("apply_native_text_edit nid=" + nid + " len=" + std::to_string(len) + " caret=" + std::to_string(caret) +
                   " ok=" + tf(ok));
      });
}

void apply_native_text_edit_end(const std::weak_ptr<NorvDocManager>& m, std::string nid) {
  through_mirror(
      m, "skia:js_gpu_text_edit_end_a(_:)",
      [&](engine::NorvEditorJS& js, engine::Answer<bool> d) { js.js_gpu_text_edit_end_a(nid, std::move(d)); },
      [=](bool ok) { debug_line("apply_native_text_edit_end nid=" + nid + " ok=" + tf(ok)); });
}

// The manager must be owned by a shared_ptr, or the weak pointer taken here is empty and every
// edit is dropped. The queue must not be null, as it is used untested. The callbacks share
// ownership of the queue but not of the manager, so installing them does not keep a document open.
void install_gpu_write_back(NorvDocManager& manager, canvas::HostCallbacks& cb) {
  std::weak_ptr<NorvDocManager> weak = manager.weak_from_this();
  std::shared_ptr<kb::MainQueue> queue = manager.queue();
  auto post = [queue](std::function<void()> fn) { queue->post(std::move(fn)); };
  // Here and in the callbacks below, the task copies its arguments, since the canvas passes them
  // by reference and they may be gone by the time the queue runs it.
  cb.onNativeMove = [weak, post](const canvas::NidList& n, double dx, double dy) {
    post([=] { apply_native_move(weak, n, dx, dy); });
  };
  cb.onNativeResize = [weak, post](const canvas::NidList& n, double sx, double sy, double ax, double ay) {
    post([=] { apply_native_resize(weak, n, sx, sy, ax, ay); });
  };
  cb.onNativeRotate = [weak, post](const canvas::NidList& n, double a) { post([=] { apply_native_rotate(weak, n, a); }); };
  cb.onNativeSetAttr = [weak, post](const canvas::NidList& n, const std::string& a, const std::string& v) {
    post([=] { apply_native_set_attr(weak, n, a, v); });
  };
  // The canvas's part and control arrive in apply_native_path_edit() as kind and handle; they are
  // matched by position only.
  cb.onNativePathEdit = [weak, post](const std::string& nid, const std::string& segs, const std::string& part,
                                     std::int64_t control, double dx, double dy, bool linked, const std::string& label) {
    post([=] { apply_native_path_edit(weak, nid, segs, part, control, dx, dy, linked, label); });
  };
  cb.onNativePathOp = [weak, post](const std::string& nid, const std::string& d, const std::string& op, double a,
                                   double b) { post([=] { apply_native_path_op(weak, nid, d, op, a, b); }); };
  cb.onNativeTextEditBegin = [weak, post](const std::string& nid, std::int64_t caret) {
    post([=] { apply_native_text_edit_begin(weak, nid, caret); });
  };
  cb.onNativeTextEdit = [weak, post](const std::string& nid, const std::string& text, std::int64_t caret) {
    post([=] { apply_native_text_edit(weak, nid, text, caret); });
  };
  cb.onNativeTextEditEnd = [weak, post](const std::string& nid) { post([=] { apply_native_text_edit_end(weak, nid); }); };
}

}  // namespace docmanager
