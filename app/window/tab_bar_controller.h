#pragma once
// Fills a window's tab strip with the application's open documents and
// carries out what the strip asks (bring a document's window forward, close
// it, make a new one). Any number of change notices in one turn of the main
// queue cost one refresh. Documents are known by a number the document side
// hands out once per document (never an address that could be reused).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/window/tab_strip.h"
#include "util/main_queue.h"

struct NorvTabDocumentInfo {
  std::uint64_t id = 0;
  std::string displayName;
  std::optional<std::string> filePath;
  std::optional<double> fileModified;  // seconds since 1 January 2001 UTC
  bool edited = false;
  // The document's window title for a given name at its current zoom.
  std::function<std::string(const std::string& name)> windowTitle;
};

// The document side, as the tab bars see it.
class NorvTabDocuments {
 public:
  virtual ~NorvTabDocuments() = default;
  // Open documents that have a window, in the application's order.
  virtual std::vector<NorvTabDocumentInfo> tab_documents() = 0;
  virtual void bring_forward(std::uint64_t id) = 0;
  // The window's own close, with its save question.
  virtual void close_document(std::uint64_t id) = 0;
  virtual void new_document() = 0;
  virtual void open_document() = 0;
  virtual void reveal_file(const std::string& /*path*/) {}
};

// The tab title: the display name trimmed, else the file's name, else
// "Untitled".
std::string norv_tab_title(const std::string& display_name, const std::optional<std::string>& file);
// The detail texts after a title, most detailed first, from the window title
// the document would have ("two-layers.svg @ 89% (RGB/Preview) — CPU").
std::vector<std::string> norv_tab_detail_steps(const std::string& title, const std::string& window_title);

class NorvTabBarController final : public NorvTabStripDelegate {
 public:
  NorvTabBarController(NorvTabStrip& strip, std::uint64_t owner, NorvTabDocuments& documents,
                       std::shared_ptr<kb::MainQueue> queue);
  ~NorvTabBarController() override;

  // A document opened, closed, was retitled or changed its edited state, or
  // a window became main or closed.
  void tabs_changed();
  void refresh();
  // The owner went away: refreshes do nothing more.
  void forget_owner() { owner_ = 0; }

  // NorvTabStripDelegate
  void tabBarDidSelect(NorvTabStrip& strip, const std::string& identifier) override;
  void tabBarDidClose(NorvTabStrip& strip, const std::string& identifier) override;
  bool tabBarCanRequestNewDocument() const override { return true; }
  void tabBarDidRequestNewDocument(NorvTabStrip& strip) override;
  void tabBarDidRequestOpenDocument(NorvTabStrip& strip) override;
  std::optional<std::string> tabBarFileForIdentifier(NorvTabStrip& strip, const std::string& identifier) override;
  void tabBarReveal(NorvTabStrip& strip, const std::string& file) override;

 private:
  std::optional<NorvTabDocumentInfo> find(const std::string& identifier);

  NorvTabStrip& strip_;
  std::uint64_t owner_;
  NorvTabDocuments& documents_;
  std::shared_ptr<kb::MainQueue> queue_;
  bool refresh_scheduled_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
