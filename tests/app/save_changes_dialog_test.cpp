/*
 * Checks the model behind the save prompt: the wording of its question, that one answer at most
 * reaches a callback, and the name derived for the document.
 */
#include "app/save_changes_dialog.h"

#include <gtest/gtest.h>

namespace {

TEST(SaveChangesDialog, NameShownLiterally) {
  NorvSaveChangesDialogModel m;
  // Quotes and format specifiers in a name would garble the question if the name were ever used as
  // a format string.
  m.documentName = "100% \"final\" %@ %s";
  EXPECT_EQ(m.question(), "Do you want to save the changes you made to \"100% \"final\" %@ %s\"?");
}

TEST(SaveChangesDialog, OnlyTheFirstAnswerCounts) {
  int saves = 0, dont = 0, cancels = 0;
  NorvSaveChangesDialogModel m;
  m.documentName = "doc";
  m.onSave = [&] { ++saves; };
  m.onDontSave = [&] { ++dont; };
  m.onCancel = [&] { ++cancels; };
  EXPECT_TRUE(m.answer(NorvSaveChangesAnswer::dont_save));
  EXPECT_FALSE(m.answer(NorvSaveChangesAnswer::dont_save));
  EXPECT_FALSE(m.answer(NorvSaveChangesAnswer::cancel));  // the close box after a button
  EXPECT_EQ(dont, 1);
  EXPECT_EQ(saves + cancels, 0);
  EXPECT_EQ(m.given(), NorvSaveChangesAnswer::dont_save);
}

TEST(SaveChangesDialog, DocumentName) {
  // The path wins and loses its extension; without a path the title is used, and without either a
  // fixed word.
  EXPECT_EQ(norv_save_changes_document_name("/home/u/two-layers.svg", "two-layers.svg"), "two-layers");
  EXPECT_EQ(norv_save_changes_document_name("", "Untitled 2"), "Untitled 2");
  EXPECT_EQ(norv_save_changes_document_name("", ""), "Untitled");
}

}  // namespace
