/*
 * Words the close question and turns its answer into one call of the matching closure, with a
 * helper that picks the name shown.
 */
#include "app/save_changes_dialog.h"

#include <filesystem>

std::string NorvSaveChangesDialogModel::question() const {
  std::string q = "Do you want to save the changes you made to \"";
  q += documentName;
  q += "\"?";
  return q;
}

bool NorvSaveChangesDialogModel::answer(NorvSaveChangesAnswer a) {
  if (answered_) return false;
  // Recorded before the closure runs, so a closure that calls answer() again gets false instead of
  // running a second one.
  answered_ = a;
  const std::function<void()>& fn = a == NorvSaveChangesAnswer::save       ? onSave
                                    : a == NorvSaveChangesAnswer::dont_save ? onDontSave
                                                                            : onCancel;
  if (fn) fn();
  return true;
}

std::string norv_save_changes_document_name(std::string_view file_path, std::string_view display_name) {
  if (!file_path.empty()) {
    // "/a/logo.v2.svg" gives "logo.v2"; a path ending in "/" has an empty stem and falls through
    // to the display name.
    std::string stem = std::filesystem::path(std::string(file_path)).stem().string();
    if (!stem.empty()) return stem;
  }
  if (!display_name.empty()) return std::string(display_name);
  return "Untitled";
}
