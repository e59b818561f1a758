#pragma once
// The question asked before an edited document closes: its texts and the
// three answers. The view shows it; the document decides what each answer
// does. Only the first answer counts.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

enum class NorvSaveChangesAnswer { save, dont_save, cancel };

struct NorvSaveChangesDialogModel {
  static constexpr std::string_view kWindowTitle = "Save Changes";
  static constexpr std::string_view kDetail = "Your changes will be lost if you don't save them.";
  static constexpr std::string_view kDontSave = "Don't Save";
  static constexpr std::string_view kCancel = "Cancel";
  static constexpr std::string_view kSave = "Save";

  std::string documentName;
  std::function<void()> onSave;
  std::function<void()> onDontSave;
  std::function<void()> onCancel;

  // "Do you want to save the changes you made to "<name>"?", the name
  // inserted as it stands (quotes and percent signs included).
  std::string question() const;

  // Runs the answer's closure unless an answer was given already; returns
  // whether this answer counted.
  bool answer(NorvSaveChangesAnswer a);
  bool answered() const { return answered_.has_value(); }
  std::optional<NorvSaveChangesAnswer> given() const { return answered_; }

 private:
  std::optional<NorvSaveChangesAnswer> answered_;
};

// The name the question shows: the file name without its extension, else
// the display name, else "Untitled".
std::string norv_save_changes_document_name(std::string_view file_path, std::string_view display_name);
