// The window kit: text conversions and the makers of actions, buttons,
// labelled edits and combo boxes shared by the windows of every layer.
#include "forms/ui/window_kit.h"

#include "forms/ui/base_form.h"
#include "platform/text.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace p3 {

// Makes named Qt controls and ties their signals to plain callbacks, each run through
// K_RunGuarded. Texts made by RuQString go from UTF-8 through CP1251 to QString, while the makers
// take a ready QString. AddAction builds on NewAction; the other makers stand alone and share no
// state.
QString RuQString(std::string_view utf8) { return ToQString(Ru(utf8)); }

QAction* NewAction(QObject* AParent, const char* AName, const QString& ACaption, const QString& AHint,
                   std::function<void()> ARun) {
  auto* a = new QAction(ACaption, AParent);
  if (AName) a->setObjectName(AName);
  if (!AHint.isEmpty()) a->setToolTip(AHint);
  // AParent is the connection's context object, so ARun may use the parent's members: the
  // connection ends when the parent is destroyed.
  if (ARun) QObject::connect(a, &QAction::triggered, AParent, [run = std::move(ARun)] { K_RunGuarded(run); });
  return a;
}

QAction* AddAction(QWidget* AOwner, const char* AName, const QString& ACaption, const QString& AHint,
                   std::function<void()> ARun) {
  QAction* a = NewAction(AOwner, AName, ACaption, AHint, std::move(ARun));
  // AOwner is dereferenced here, so it must not be null.
  AOwner->addAction(a);
  return a;
}

QPushButton* NewButton(QWidget* AParent, const char* AName, const QString& ACaption, std::function<void()> ARun) {
  auto* b = new QPushButton(ACaption, AParent);
  if (AName) b->setObjectName(AName);
  // Without a parent the button serves as its own context, as connect needs a non-null one.
  if (ARun)
    QObject::connect(b, &QPushButton::clicked, AParent ? static_cast<QObject*>(AParent) : b,
                     [run = std::move(ARun)] { K_RunGuarded(run); });
  return b;
}

QHBoxLayout* RightButtonRow(std::initializer_list<QPushButton*> AButtons) {
  auto* row = new QHBoxLayout;
  // The stretch takes all the spare width, which pushes the buttons to the right.
  row->addStretch(1);
  for (QPushButton* b : AButtons) row->addWidget(b);
  return row;
}

QLineEdit* AddLabelledEdit(QBoxLayout* ALayout, QWidget* AParent, const QString& ALabel, const char* AName,
                           int ALabelMinWidth) {
  auto* row = new QHBoxLayout;
  auto* label = new QLabel(ALabel, AParent);
  if (ALabelMinWidth > 0) label->setMinimumWidth(ALabelMinWidth);
  auto* edit = new QLineEdit(AParent);
  edit->setObjectName(AName);
  row->addWidget(label);
  row->addWidget(edit, 1);
  ALayout->addLayout(row);
  return edit;
}

QLineEdit* AddLabelledEdit(QGridLayout* AGrid, int ARow, QWidget* AParent, const QString& ALabel, const char* AName) {
  AGrid->addWidget(new QLabel(ALabel, AParent), ARow, 0);
  auto* edit = new QLineEdit(AParent);
  edit->setObjectName(AName);
  AGrid->addWidget(edit, ARow, 1);
  return edit;
}

QComboBox* NewComboBox(QWidget* AParent, const char* AName, bool AEditable) {
  auto* box = new QComboBox(AParent);
  if (AName) box->setObjectName(AName);
  if (AEditable) {
    box->setEditable(true);
    // By Qt's default, Enter in an editable box would add the typed text to the items.
    box->setInsertPolicy(QComboBox::NoInsert);
  }
  return box;
}

}  // namespace p3
