/*
 * Builds a parentless widget with one wrapping label and sizes it by palette name.
 */
#include "ui/palettes/placeholder_palette.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace ui {

QWidget* makePlaceholderPaletteRoot(const std::string& name) {
  auto* root = new QWidget;
  // The palette "Tools" can be looked up as norv.palette.body.Tools.
  root->setObjectName(QStringLiteral("norv.palette.body.") + QString::fromStdString(name));
  auto* layout = new QVBoxLayout(root);
  layout->setContentsMargins(8, 8, 8, 8);
  auto* label = new QLabel(QString::fromStdString(name), root);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, QColor(0xB0, 0xB0, 0xB0));
  label->setPalette(pal);
  layout->addWidget(label);
  // Names are matched exactly; an unlisted one gets the 200 by 160 minimum and can still grow.
  if (name == "Tools")
    root->setFixedSize(64, 300);
  else if (name == "Control Palette")
    root->setMinimumSize(600, 32);
  else
    root->setMinimumSize(200, 160);
  return root;
}

}  // namespace ui
