// The trace settings dialog of the script environment window: its two
// tabs, the masked edits and the dump file button.
#include "forms/ui/trace_params.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "forms/dialog_routines.h"
#include "forms/ui/window_kit.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/text.h"
#include "platform/ui/messages_qt.h"

using p3::FromQString;
using p3::ToQString;

namespace {

// The QPointer turns null by itself when the dialog is destroyed, so K_GetFormDebParams builds a
// fresh one instead of returning a dead pointer.
QPointer<TK_FormDebParams>& ParamsForm() {
  static QPointer<TK_FormDebParams> f;
  return f;
}

// At most six digits, blanks allowed.
QLineEdit* MaskedEdit(QWidget* AParent, const char* AName) {
  auto* e = new QLineEdit(AParent);
  e->setObjectName(AName);
  // In the mask 0 stands for an optional digit and the part after the semicolon makes the blank a
  // space. A minus sign does not fit, so a typed value lies between 0 and 999999.
  e->setInputMask("000000; ");
  return e;
}

}  // namespace

// The buttons come back through the reference parameters because each tab keeps its own pair.
// Callers add a stretch to the layout first, which pushes this row to the bottom.
void TK_FormDebParams::AddPageButtons(QWidget* ATab, QBoxLayout* ALayout, QPushButton*& ACancel, QPushButton*& AOK) {
  ACancel = p3::NewButton(ATab, nullptr, "Cansel");
  AOK = p3::NewButton(ATab, nullptr, "OK");
  ALayout->addLayout(p3::RightButtonRow({ACancel, AOK}));
  // The buttons only report a modal result, 2 here and 1 for OK. No edit is checked or copied, so
  // the values stay in the controls for whoever reads them.
  connect(ACancel, &QPushButton::clicked, this, [this] { SetModalResult(2); });
  connect(AOK, &QPushButton::clicked, this, [this] { SetModalResult(1); });
}

TK_FormDebParams::TK_FormDebParams(QWidget* AParent) : TK_FormBase(AParent) {
  setObjectName("K_FormDebParams");
  SetCaption("Script Trace Mode Parameters");
  resize(277, 304);
  // Together with caHide in FormClose this keeps the object, and the values in its controls, alive
  // after closing.
  setAttribute(Qt::WA_DeleteOnClose, false);
  auto* lay = new QVBoxLayout(this);
  PageControl1 = new QTabWidget(this);
  lay->addWidget(PageControl1);
  // Both pages must exist before the connections below, since they create Button1 and
  // ChBShowDWindow.
  BuildTracePage();
  BuildDrawingPage();
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  // The clicked signal is not sent when code calls setChecked, so FormShow repeats this update
  // each time the dialog is shown.
  connect(ChBShowDWindow, &QCheckBox::clicked, this, [this] { ChBShowDWindowClick(); });
}

void TK_FormDebParams::BuildTracePage() {
  auto* trace = new QWidget(PageControl1);
  auto* tl = new QVBoxLayout(trace);
  auto* group = new QGroupBox(" Watch Window ", trace);
  auto* g = new QGridLayout(group);
  MEWWinCapacity = MaskedEdit(group, "MEWWinCapacity");
  MEWWinLeft = MaskedEdit(group, "MEWWinLeft");
  MEWWinTop = MaskedEdit(group, "MEWWinTop");
  MEWWinWidth = MaskedEdit(group, "MEWWinWidth");
  MEWWinHeight = MaskedEdit(group, "MEWWinHeight");
  const std::pair<const char*, QLineEdit*> rows[] = {{"Capacity (rows number)", MEWWinCapacity},
                                                     {"Left", MEWWinLeft},
                                                     {"Top", MEWWinTop},
                                                     {"Width", MEWWinWidth},
                                                     {"Height", MEWWinHeight}};
  int r = 0;
  for (const auto& [label, edit] : rows) {
    g->addWidget(new QLabel(label, group), r, 0);
    // The row number advances only here, after the label has used it, so label and edit share a
    // row: Capacity in row 0, Height in row 4.
    g->addWidget(edit, r++, 1);
  }
  tl->addWidget(group);
  tl->addWidget(new QLabel("Dump File Name", trace));
  auto* fileRow = new QHBoxLayout;
  EdFileName = new QLineEdit(trace);
  EdFileName->setObjectName("EdFileName");
  Button1 = new QPushButton("...", trace);
  Button1->setObjectName("Button1");
  fileRow->addWidget(EdFileName);
  fileRow->addWidget(Button1);
  tl->addLayout(fileRow);
  ChBShowDumpInStatusBar = new QCheckBox("Show Dump in StatusBar", trace);
  ChBShowDumpInStatusBar->setObjectName("ChBShowDumpInStatusBar");
  ChBDumpInitSection = new QCheckBox("Dump Initialization", trace);
  ChBDumpInitSection->setObjectName("ChBDumpInitSection");
  tl->addWidget(ChBShowDumpInStatusBar);
  tl->addWidget(ChBDumpInitSection);
  tl->addStretch();
  AddPageButtons(trace, tl, BtCancel1, BtOK1);
  PageControl1->addTab(trace, "Trace");
}

void TK_FormDebParams::BuildDrawingPage() {
  auto* drawing = new QWidget(PageControl1);
  auto* dl = new QVBoxLayout(drawing);
  ChBShowDWindow = new QCheckBox("Show Drawing Window", drawing);
  ChBShowDWindow->setObjectName("ChBShowDWindow");
  dl->addWidget(ChBShowDWindow);
  auto* dg = new QGridLayout;
  MaskEditDWinWidth = MaskedEdit(drawing, "MaskEditDWinWidth");
  MaskEditDWinHeight = MaskedEdit(drawing, "MaskEditDWinHeight");
  dg->addWidget(new QLabel("Draw window width:", drawing), 0, 0);
  dg->addWidget(MaskEditDWinWidth, 0, 1);
  dg->addWidget(new QLabel("Draw window height:", drawing), 1, 0);
  dg->addWidget(MaskEditDWinHeight, 1, 1);
  dl->addLayout(dg);
  dl->addStretch();
  AddPageButtons(drawing, dl, BtCancel2, BtOK2);
  PageControl1->addTab(drawing, "Drawing");
}

void TK_FormDebParams::Button1Click() {
  TN_FileDlgParams p;
  p.FileName = FromQString(EdFileName->text());
  p.InitialDir = p3::ExtractFilePath(p.FileName);
  // The edit changes only when the file dialog is accepted; otherwise the old name stays.
  if (N_ExecuteFileDialog(p)) EdFileName->setText(ToQString(p.FileName));
}

void TK_FormDebParams::FormShow() { ChBShowDWindowClick(); }

void TK_FormDebParams::ChBShowDWindowClick() {
  const bool on = ChBShowDWindow->isChecked();
  // Disabling an edit keeps its text, so a size survives switching the drawing window off and on.
  MaskEditDWinWidth->setEnabled(on);
  MaskEditDWinHeight->setEnabled(on);
}

void TK_FormDebParams::FormClose(TN_CloseAction& Action) { Action = caHide; }

void TK_FormDebParams::showEvent(QShowEvent* AEvent) {
  TK_FormBase::showEvent(AEvent);
  FormShow();
}

int32_t TK_FormDebParams::EditInt(const QLineEdit* AEdit, int32_t ADefault) {
  int32_t v = 0;
  // An edit holding "12" gives 12 whatever the default is; text that does not convert gives
  // ADefault, so callers need no check of their own.
  return p3::TryStrToInt(p3::Trim(FromQString(AEdit->text())), v) ? v : ADefault;
}

void TK_FormDebParams::SetEditInt(QLineEdit* AEdit, int32_t AValue) { AEdit->setText(QString::number(AValue)); }

TK_FormDebParams* K_GetFormDebParams() {
  // The dialog has no parent window that would delete it, so it lives until K_FreeFormDebParams.
  if (!ParamsForm()) ParamsForm() = new TK_FormDebParams;
  return ParamsForm();
}

// Deleting null does nothing and the QPointer clears itself, so this may run before the dialog was
// ever made, or twice.
void K_FreeFormDebParams() { delete ParamsForm().data(); }
