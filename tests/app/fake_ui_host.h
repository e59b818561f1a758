/*
 * The overrides do no real user-interface work: a request is appended to a list or added to a
 * counter, and a test reads these public fields afterwards. Answers go the other way, since a test
 * sets documents_open and fills open_panel_replies before it drives the application. Nothing here
 * is reset, so one instance accumulates over its whole life.
 */
#pragma once
// A UiHost that records what the application asked for and answers panels
// from prepared replies.
#include <deque>
#include <string>
#include <vector>

#include "app/ui_host.h"

namespace tavelle::test {

class FakeUiHost : public UiHost {
 public:
  std::vector<std::string> error_logs;
  std::vector<std::string> opened;
  std::vector<std::string> opened_contents;
  std::vector<std::string> dismiss_reasons;
  std::vector<std::pair<std::string, std::string>> alerts;
  int start_window_presented = 0;
  int new_documents = 0;
  int abouts = 0;
  int quits = 0;
  bool documents_open = false;
  std::deque<std::vector<std::string>> open_panel_replies;

  void show_error_log(const std::string& text) override { error_logs.push_back(text); }
  void present_start_window() override { ++start_window_presented; }
  void dismiss_start_window(const std::string& reason) override { dismiss_reasons.push_back(reason); }
  bool has_open_documents() const override { return documents_open; }
  void open_document(const std::string& path) override { opened.push_back(path); }
  void new_document() override { ++new_documents; }
  void open_document_from_content(const std::string& svg) override { opened_contents.push_back(svg); }
  std::vector<std::string> run_open_panel() override {
    // Replies are used up in order, one per call, so with two queued the third call gets an empty
    // list. The check also keeps front() off an empty deque, which would be undefined.
    if (open_panel_replies.empty()) return {};
    auto r = open_panel_replies.front();
    open_panel_replies.pop_front();
    return r;
  }
  void show_alert(const std::string& message, const std::string& informative) override {
    alerts.emplace_back(message, informative);
  }
  void show_about() override { ++abouts; }
  void quit() override { ++quits; }
};

}  // namespace tavelle::test
