/*
 * Turns the open documents into tab items for one strip and turns the strip's requests back into
 * calls on the document side. A change notice queues a refresh, which rebuilds the item list and
 * hands it to the strip whole. Select, close, new and open requests go through the queue too,
 * while file lookups and reveals run at once. A tab is named by the decimal text of its document
 * id and looked up afresh, so a request for a document that has gone does nothing.
 */
#include "app/window/tab_bar_controller.h"

#include <filesystem>

namespace {

std::string trim_tab_text(std::string_view s) {
  const char* ws = " \t\r\n\v\f";
  const std::size_t b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  const std::size_t e = s.find_last_not_of(ws);
  return std::string(s.substr(b, e - b + 1));
}

// Empty pieces are kept and text without sep comes back as one piece, so the result has at least
// one element. sep must not be empty, or the search would never advance.
std::vector<std::string> split_parts(std::string_view s, std::string_view sep) {
  std::vector<std::string> out;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = s.find(sep, from);
    if (at == std::string_view::npos) {
      out.emplace_back(s.substr(from));
      return out;
    }
    out.emplace_back(s.substr(from, at - from));
    from = at + sep.size();
  }
}

}  // namespace

std::string norv_tab_title(const std::string& display_name, const std::optional<std::string>& file) {
  std::string t = trim_tab_text(display_name);
  if (t.empty() && file) t = std::filesystem::path(*file).filename().string();
  return t.empty() ? std::string("Untitled") : t;
}

std::vector<std::string> norv_tab_detail_steps(const std::string& title, const std::string& window_title) {
  std::vector<std::string> steps;
  // The title must be a prefix of the window title, otherwise there is nothing to cut the details
  // from.
  if (title.empty() || window_title.rfind(title, 0) != 0) return steps;
  const std::string rest = trim_tab_text(std::string_view(window_title).substr(title.size()));
  if (rest.empty()) return steps;
  steps.push_back(rest);
  const std::size_t open = rest.rfind('(');
  if (rest.back() != ')' || open == std::string::npos) return steps;
  const std::string head = rest.substr(0, open);
  // The length leaves out both brackets: the last character is known to be ')' and open lies
  // before it.
  const std::vector<std::string> parts = split_parts(std::string_view(rest).substr(open + 1, rest.size() - open - 2), ", ");
  if (parts.size() > 2) {
    std::string joined;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) joined += (i ? ", " : "") + parts[i];
    steps.push_back(head + "(" + joined + ")");
  }
  // For "@ 89% (RGB, Preview, CPU)" the steps are that text, "@ 89% (RGB, Preview)" and "@ 89%
  // (Preview)". With just two parts the last one is kept, so "(RGB, Preview)" is followed by
  // "(Preview)".
  if (parts.size() >= 2) steps.push_back(head + "(" + parts[parts.size() == 2 ? 1 : parts.size() - 2] + ")");
  return steps;
}

NorvTabBarController::NorvTabBarController(NorvTabStrip& strip, std::uint64_t owner, NorvTabDocuments& documents,
                                           std::shared_ptr<kb::MainQueue> queue)
    : strip_(strip), owner_(owner), documents_(documents), queue_(std::move(queue)) {
  strip_.delegate = this;
  tabs_changed();
}

NorvTabBarController::~NorvTabBarController() {
  // Another controller may have taken the strip over since, and its registration must stay.
  if (strip_.delegate == this) strip_.delegate = nullptr;
}

void NorvTabBarController::tabs_changed() {
  if (refresh_scheduled_ || !queue_) return;
  refresh_scheduled_ = true;
  std::weak_ptr<bool> alive = alive_;
  queue_->post([this, alive] {
    // Checked before any member is touched, because the controller may be gone by the time the
    // task runs.
    if (!alive.lock()) return;
    // Cleared before the refresh, so a notice that arrives during it queues another one.
    refresh_scheduled_ = false;
    refresh();
  });
}

void NorvTabBarController::refresh() {
  if (owner_ == 0) return;
  std::vector<NorvDocumentTabItem> items;
  for (const NorvTabDocumentInfo& d : documents_.tab_documents()) {
    NorvDocumentTabItem it;
    it.identifier = std::to_string(d.id);
    it.title = norv_tab_title(d.displayName, d.filePath);
    // Asked with the tab's own title, so that the result can start with the prefix the detail
    // steps cut off.
    if (d.windowTitle) it.detailSteps = norv_tab_detail_steps(it.title, d.windowTitle(it.title));
    it.filePath = d.filePath;
    it.fileModified = d.fileModified;
    it.edited = d.edited;
    it.selected = d.id == owner_;
    items.push_back(std::move(it));
  }
  strip_.setItems(std::move(items));
}

std::optional<NorvTabDocumentInfo> NorvTabBarController::find(const std::string& identifier) {
  for (NorvTabDocumentInfo& d : documents_.tab_documents())
    if (std::to_string(d.id) == identifier) return std::move(d);
  return std::nullopt;
}

// Requests run after the strip's event handling has finished.
void NorvTabBarController::tabBarDidSelect(NorvTabStrip&, const std::string& identifier) {
  auto d = find(identifier);
  if (!d || d->id == owner_) return;
  std::weak_ptr<bool> alive = alive_;
  queue_->post([this, alive, id = d->id] {
    if (alive.lock()) documents_.bring_forward(id);
  });
}

void NorvTabBarController::tabBarDidClose(NorvTabStrip&, const std::string& identifier) {
  auto d = find(identifier);
  if (!d) return;
  NorvTabDocuments* docs = &documents_;
  // The owner's own window may close: the request does not need this
  // controller any more when it runs.
  std::weak_ptr<bool> alive = alive_;
  queue_->post([docs, alive, id = d->id] {
    if (alive.lock()) docs->close_document(id);
  });
}

void NorvTabBarController::tabBarDidRequestNewDocument(NorvTabStrip&) {
  std::weak_ptr<bool> alive = alive_;
  queue_->post([this, alive] {
    if (alive.lock()) documents_.new_document();
  });
}

void NorvTabBarController::tabBarDidRequestOpenDocument(NorvTabStrip&) {
  std::weak_ptr<bool> alive = alive_;
  queue_->post([this, alive] {
    if (alive.lock()) documents_.open_document();
  });
}

std::optional<std::string> NorvTabBarController::tabBarFileForIdentifier(NorvTabStrip&, const std::string& identifier) {
  auto d = find(identifier);
  return d ? d->filePath : std::nullopt;
}

void NorvTabBarController::tabBarReveal(NorvTabStrip&, const std::string& file) { documents_.reveal_file(file); }
