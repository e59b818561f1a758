#pragma once
// What the toolkit-free application code asks of the windowing side: the
// error-log window, the start window, panels, alerts and the document
// controller. The Qt application implements it; tests give a fake that
// records the calls and answers the questions.
#include <functional>
#include <optional>
#include <string>
#include <vector>

class UiHost {
 public:
  virtual ~UiHost() = default;

  // Adds a dated entry to the error-log window and brings it forward.
  virtual void show_error_log(const std::string& text) = 0;

  // The start window: shown when no document is open at launch.
  virtual void present_start_window() = 0;
  virtual void dismiss_start_window(const std::string& reason) = 0;
  virtual bool has_open_documents() const = 0;

  // Opens the file as a document and shows its window; failures are
  // reported by the document side.
  virtual void open_document(const std::string& path) = 0;
  virtual void new_document() = 0;
  // A new untitled document holding `svg`, edited once its boot window ends
  // (content continued from another device).
  virtual void open_document_from_content(const std::string& svg) = 0;
  // The open panel; the chosen files (none when cancelled).
  virtual std::vector<std::string> run_open_panel() = 0;

  // An informational or warning alert with one OK button.
  virtual void show_alert(const std::string& message, const std::string& informative) = 0;
  virtual void show_about() = 0;
  virtual void quit() = 0;
};
