// The atlas generator's main window.
#include "app/ui/main_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QStatusBar>
#include <QVBoxLayout>

#include <optional>

#include "app/atlas_run.h"
#include "app/ui/archive_window.h"
#include "atlas/archive_layout.h"
#include "atlas/system_types.h"
#include "base/file_environment.h"
#include "base/info_watch.h"
#include "base/message_box.h"
#include "base/shell_execute.h"
#include "base/ini_values.h"
#include "base/progress.h"
#include "forms/ui/dialogs.h"
#include "forms/ui/file_name_frame.h"
#include "forms/ui/window_kit.h"
#include "platform/exceptions.h"
#include "platform/files.h"
#include "platform/scope_exit.h"
#include "platform/text.h"
#include "platform/ui/messages_qt.h"
#include "platform/window_system.h"
#include "tree/archive_actions.h"
#include "tree/paths.h"
#include "tree/record_object.h"
#include "tree/text_fragments.h"

namespace {

const char kSection[] = "Kovra";
const char kTabHistory[] = "KovraTabAtlasTSHistory";
const char kIniHistory[] = "KovraIniAtlasTSHistory";
const char kResHistory[] = "KovraResAtlasTSHistory";

// The hourglass while a run works; restored on every path out.
struct KovraWaitCursor {
  KovraWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~KovraWaitCursor() { QApplication::restoreOverrideCursor(); }
};

// The combo's text trimmed, macros expanded; "" for none.
std::string KovraFrameName(const TN_FileNameFrame* frame) {
  const std::string t = p3::Trim(p3::FromQString(frame->mbFileName->currentText()));
  return t.empty() ? std::string() : K_ExpandFileName(t);
}

// History of one frame's combo, expanded as file names.
void KovraLoadHistory(const char* section, TN_FileNameFrame* frame) {
  TN_QComboBoxIntf combo(frame->mbFileName);
  N_MemIniToComboBoxItems(section, &combo);
  p3::TStringList items;
  combo.GetItems(items);
  std::string text = combo.Text();
  K_ExpandComboBoxFileNames(items, text);
  // shown with the system's own "/" between names
  for (int32_t i = 0; i < items.Count(); ++i) items.Put(i, p3::ShownPath(items[i]));
  combo.SetItems(items);
  combo.SetText(p3::ShownPath(text));
}

}  // namespace

TK_FormKovra::TK_FormKovra(QWidget* AParent) : TN_BaseForm(AParent) {
  setObjectName("K_FormKovra");
  SetCaption("Vururedav Irevudu");
  // its texts are Russian: the standard dialogs it opens follow them
  setProperty("p3Language", QStringLiteral("ru"));
  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(4, 4, 4, 0);
  main->setSpacing(3);
  BuildSourcePanel(main);
  BuildIniPanel(main);
  BuildAtlasPanel(main);
  main->addStretch();

  StatusBar = new QStatusBar(this);
  StatusBar->setSizeGripEnabled(false);
  main->addWidget(StatusBar);

  setMinimumSize(K_KovraMinWidth, K_KovraHeight);
  setMaximumHeight(K_KovraHeight);
  resize(640, K_KovraHeight);

  connect(ChBUseClipBoard, &QCheckBox::clicked, this, [this] { ChBUseClipBoardClick(); });
  connect(BtEditIniSect, &QPushButton::clicked, this, [this] { BtEditIniSectClick(); });
  connect(BtOk, &QPushButton::clicked, this, [this] { BtOkClick(); });
  connect(BtArchive, &QPushButton::clicked, this, [this] { K_RunGuarded([this] { K_ShowArchiveWindow(this); }); });

  // The owned objects.
  IniFragms = std::make_unique<TN_MemTextFragms>();
  EncodeMode = uint8_t(N_MemIniToInt(kSection, "EncodeMode", 0));

  // Progress of a run: a green bar near the bottom of this form and the
  // percentage in the status bar.
  if (N_PBCaller) {
    N_PBCaller->SetStatusBarProgress(p3::Ru("   Выполнено "), this, nullptr);
    N_PBCaller->SetFormProgress(this, TRect{5, -24, -6, -21}, 0x00AA00);
    N_PBCaller->Callback = [](const std::string& t, float p) { N_PBCaller->DrawFormProgress(t, p); };
    N_PBCaller->Format = "%2.0f %%";
    N_PBCaller->MinInterval = 0.1f;
  }

  TN_BaseForm::BaseFormInit(this, nullptr);
  ChBUseClipBoardClick();
}

// The source data group: the table file, where it is read from and how.
void TK_FormKovra::BuildSourcePanel(QVBoxLayout* main) {
  GBSource = new QGroupBox(p3::RuQString("  Исходные данные  "), this);
  auto* src = new QVBoxLayout(GBSource);
  TabFileFrame = new TN_FileNameFrame(GBSource);
  TabFileFrame->setObjectName("TabFileFrame");
  TabFileFrame->Label1->setText(p3::RuQString("Файл с таблицей :"));
  TabFileFrame->OpenDialogFilter =
      "Excel (*.xls)|*.xls|CSV (Comma delimited) (*.csv)|*.csv|TXT (Tab delimited) (*.txt)|*.txt|All|*.xls;*.csv;*.txt";
  TabFileFrame->OwnerForm = this;
  TabFileFrame->StatusBar = this;
  src->setContentsMargins(6, 2, 6, 2);
  src->setSpacing(2);
  src->addWidget(TabFileFrame);
  auto* checks = new QGridLayout;
  ChBUseClipBoard = new QCheckBox(p3::RuQString("загружать из буфера "), GBSource);
  ChBVerticalData = new QCheckBox(p3::RuQString("вертикальная ориентация данных"), GBSource);
  ChBIgnoreWarnings = new QCheckBox(p3::RuQString("игнорировать неопределенные значения данных"), GBSource);
  checks->addWidget(ChBUseClipBoard, 0, 0);
  checks->addWidget(ChBVerticalData, 0, 1);
  checks->addWidget(ChBIgnoreWarnings, 1, 0, 1, 2);
  checks->setColumnStretch(2, 1);
  checks->setVerticalSpacing(0);
  src->addLayout(checks);
  main->addWidget(GBSource);
}

// The settings group: the ini file and its section.
void TK_FormKovra::BuildIniPanel(QVBoxLayout* main) {
  GBIni = new QGroupBox(p3::RuQString("  Файл настройки  "), this);
  auto* ini = new QVBoxLayout(GBIni);
  IniFileFrame = new TN_FileNameFrame(GBIni);
  IniFileFrame->setObjectName("IniFileFrame");
  IniFileFrame->Label1->setText(p3::RuQString("Файл настройки :"));
  IniFileFrame->OpenDialogFilter = "INI (*.ini)|*.ini";
  IniFileFrame->OwnerForm = this;
  IniFileFrame->StatusBar = this;
  ini->setContentsMargins(6, 2, 6, 2);
  ini->setSpacing(2);
  ini->addWidget(IniFileFrame);
  auto* sect = new QHBoxLayout;
  CmBIniStruct = new QComboBox(GBIni);
  CmBIniStruct->setObjectName("CmBIniStruct");
  BtEditIniSect = new QPushButton(p3::RuQString("Изменить раздел"), GBIni);
  sect->addWidget(CmBIniStruct, 1);
  sect->addWidget(BtEditIniSect);
  ini->addLayout(sect);
  main->addWidget(GBIni);
}

// The atlas group: the result file, the viewer choice and the start button.
void TK_FormKovra::BuildAtlasPanel(QVBoxLayout* main) {
  GBAtlas = new QGroupBox(p3::RuQString("  Атлас  "), this);
  auto* atl = new QVBoxLayout(GBAtlas);
  ResFileFrame = new TN_FileNameFrame(GBAtlas);
  ResFileFrame->setObjectName("ResFileFrame");
  ResFileFrame->Label1->setText(p3::RuQString("Файл с Атласом :"));
  ResFileFrame->OwnerForm = this;
  ResFileFrame->StatusBar = this;
  atl->setContentsMargins(6, 2, 6, 2);
  atl->setSpacing(2);
  atl->addWidget(ResFileFrame);
  auto* bottom = new QHBoxLayout;
  ChBUseIE = new QCheckBox(p3::RuQString("использовать для просмотра результата Internet Explorer"), GBAtlas);
  ChBUseIE->setObjectName("ChBUseIE");
  // There is no page window of the program's own to choose: the atlas opens
  // in the desktop's browser either way. The box keeps the state the ini
  // gives ([Kovra] UseIE) and says why it cannot be changed.
  ChBUseIE->setEnabled(false);
  ChBUseIE->setToolTip(
      p3::RuQString("Атлас открывается в браузере рабочего стола: окна просмотра страниц "
                    "у программы нет, выбирать не из чего"));
  BtOk = new QPushButton(p3::RuQString("Создать Атлас"), GBAtlas);
  BtOk->setObjectName("BtOk");
  // the archive window: the archive commands and every editor of the library
  BtArchive = new QPushButton(p3::RuQString("Архив …"), GBAtlas);
  BtArchive->setObjectName("BtArchive");
  bottom->addWidget(ChBUseIE);
  bottom->addStretch();
  bottom->addWidget(BtArchive);
  bottom->addWidget(BtOk);
  atl->addLayout(bottom);
  main->addWidget(GBAtlas);
}

TK_FormKovra::~TK_FormKovra() {
  if (N_PBCaller && N_PBCaller->Form == this) {
    N_PBCaller->Form = nullptr;
    N_PBCaller->Callback = {};
  }
  if (N_PBCaller && N_PBCaller->StatusBar == this) N_PBCaller->StatusBar = nullptr;
}

TK_FormKovra* K_GetFormKovra() { return new TK_FormKovra; }

// ---- state ----

void TK_FormKovra::MemIniToCurState() {
  TN_BaseForm::MemIniToCurState();
  KovraLoadHistory(kTabHistory, TabFileFrame);
  KovraLoadHistory(kIniHistory, IniFileFrame);
  KovraLoadHistory(kResHistory, ResFileFrame);
  ChBUseIE->setChecked(N_MemIniToBool(kSection, "UseIE", true));
  Flags = uint16_t(N_MemIniToInt(kSection, "Flags", 0));
  ChBVerticalData->setChecked(Flags & K_kfVerticalData);
  ChBUseClipBoard->setChecked(Flags & K_kfUseClipboard);
  ChBIgnoreWarnings->setChecked(Flags & K_kfIgnoreWarnings);
}

void TK_FormKovra::CurStateToMemIni() {
  TN_BaseForm::CurStateToMemIni();
  TN_QComboBoxIntf tab(TabFileFrame->mbFileName), ini(IniFileFrame->mbFileName), res(ResFileFrame->mbFileName);
  N_ComboBoxToMemIni(kTabHistory, &tab);
  N_ComboBoxToMemIni(kIniHistory, &ini);
  N_ComboBoxToMemIni(kResHistory, &res);
  Flags = FlagsFromCheckBoxes();
  N_IntToMemIni(kSection, "Flags", Flags);
  N_BoolToMemIni(kSection, "UseIE", ChBUseIE->isChecked());
}

uint16_t TK_FormKovra::FlagsFromCheckBoxes() const {
  uint16_t f = 0;
  if (ChBVerticalData->isChecked()) f |= K_kfVerticalData;
  if (ChBUseClipBoard->isChecked()) f |= K_kfUseClipboard;
  if (ChBIgnoreWarnings->isChecked()) f |= K_kfIgnoreWarnings;
  return f;
}

std::string TK_FormKovra::IniFileName() const { return KovraFrameName(IniFileFrame); }

// ---- the message sink, status bar and progress bar ----

void TK_FormKovra::ShowMessage(const std::string& AText, int32_t AType) {
  SetSimpleText(AText);
  TK_InfoWatch::AddTypedLine(K_InfoWatch, AText, uint8_t(AType));
  if (AType != 0) K_ShowMessage(AText, {}, K_msWarning);
  if (OnMessage) OnMessage(AText, AType);
}

void TK_FormKovra::SetSimpleText(const std::string& text) { StatusBar->showMessage(p3::ToQString(text)); }

std::string TK_FormKovra::StatusText() const { return p3::FromQString(StatusBar->currentMessage()); }

void TK_FormKovra::GetConstraints(int32_t& minW, int32_t& minH, int32_t& maxW, int32_t& maxH) const {
  minW = minimumWidth();
  minH = minimumHeight();
  maxW = maximumWidth() >= QWIDGETSIZE_MAX ? 0 : maximumWidth();
  maxH = maximumHeight() >= QWIDGETSIZE_MAX ? 0 : maximumHeight();
}

void TK_FormKovra::SetConstraints(int32_t minW, int32_t minH, int32_t maxW, int32_t maxH) {
  setMinimumSize(minW, minH);
  setMaximumSize(maxW > 0 ? maxW : QWIDGETSIZE_MAX, maxH > 0 ? maxH : QWIDGETSIZE_MAX);
}

void TK_FormKovra::FillWindowRect(const TRect& r, int32_t colour) {
  bar_ = QRect(QPoint(r.Left, r.Top), QPoint(r.Right, r.Bottom));
  barColour_ = colour;
  update();
}

void TK_FormKovra::InvalidateScreenRect(const TRect&) {
  bar_ = QRect();
  update();
}

void TK_FormKovra::ProcessPaint() { repaint(); }

void TK_FormKovra::paintEvent(QPaintEvent* AEvent) {
  TN_BaseForm::paintEvent(AEvent);
  if (bar_.isEmpty()) return;
  QPainter p(this);
  // 0x00BBGGRR
  p.fillRect(bar_, QColor(barColour_ & 0xFF, (barColour_ >> 8) & 0xFF, (barColour_ >> 16) & 0xFF));
}

// ---- handlers ----

void TK_FormKovra::showEvent(QShowEvent* AEvent) {
  TN_BaseForm::showEvent(AEvent);
  if (!shown_) {
    shown_ = true;
    FormShow();
  }
}

void TK_FormKovra::FormShow() {
  IniFileFrame->OnChange = [this] { IniFileChanged(); };
  IniFileChanged();
  // The working archive, from [Application] InitArchive unless Ctrl is held;
  // the after-load hook has made the user root. Nothing may leave a show
  // event: a failure is the form's message. The load's progress lets the
  // window's events through: until the start is done the form is busy as
  // in a run (a close would free the archive being read, a run would work
  // in it half read).
  running_ = true;
  const p3::ScopeExit started([this] { running_ = false; });
  try {
    K_ArchActCreate(N_KeyIsDown(p3::VK_CONTROL));
    if (TN_UDBase* user = K_UserRootObj()) user->ClearChilds();
    if (K_CurArchive) Snapshot = K_KovraTakeSnapshot(K_CurArchive);
    K_SetKovraWorkArchive(K_CurArchive);
  } catch (const p3::Exception& e) {
    ShowMessage(e.Message(), 2);
  } catch (const std::exception& e) {
    ShowMessage(e.what(), 2);
  }
}

void TK_FormKovra::ShowStartArchive(const std::string& AFileName) {
  const bool was = running_;
  running_ = true;
  const p3::ScopeExit loaded([this, was] { running_ = was; });
  K_RunGuarded([&] { K_ShowArchiveWindow(this, AFileName); });
}

void TK_FormKovra::ChBUseClipBoardClick() {
  const bool files = !ChBUseClipBoard->isChecked();
  TabFileFrame->Label1->setEnabled(files);
  TabFileFrame->mbFileName->setEnabled(files);
  TabFileFrame->bnBrowse->setEnabled(files);
  TabFileFrame->setEnabled(files);
}

void TK_FormKovra::IniFileChanged() {
  CmBIniStruct->setEnabled(false);
  IniFragms->Clear();
  CmBIniStruct->clear();
  CmBIniStruct->setCurrentIndex(-1);
  BtEditIniSect->setEnabled(false);
  const std::string name = IniFileName();
  if (name.empty()) return;
  if (!IniFragms->LoadFromFile(name)) {
    ShowMessage(p3::Ru("Файл ") + p3::ShownPath(name) + p3::Ru(" не существует"), 2);
    return;
  }
  for (int32_t i = 0; i < IniFragms->Count(); ++i) CmBIniStruct->addItem(p3::ToQString(IniFragms->Name(i)));
  CmBIniStruct->setEnabled(true);
  if (IniFragms->Count() > 0) {
    CmBIniStruct->setCurrentIndex(0);
    BtEditIniSect->setEnabled(true);
  }
}

void TK_FormKovra::BtEditIniSectClick() {
  const int32_t i = CmBIniStruct->currentIndex();
  if (i < 0 || i >= IniFragms->Count()) return;
  p3::TStringList lines;
  lines.Assign(IniFragms->Lines(i));
  TK_FormTextEdit* ed = K_GetFormTextEdit(this, "KovraIniSect");
  if (!ed->EditStrings(lines, IniFragms->Name(i), false)) return;
  IniFragms->Lines(i).Assign(lines);
  // Only this section's lines change in the file: the user's comments,
  // blank lines and spacing elsewhere stay as they were. The old file is
  // replaced only once the new one is complete.
  try {
    IniFragms->SaveFragmToFile(i, IniFragms->MTFFileName);
  } catch (const p3::Exception& e) {
    ShowMessage(e.Message(), 2);
  }
}

// Every other window closes first, each with its own questions; a
// cancelled one keeps the program.
bool TK_FormKovra::FormCloseQuery() { return !running_ && K_CloseOtherWindows(this); }

void TK_FormKovra::FormClose(TN_CloseAction& Action) {
  TN_BaseForm::FormClose(Action);
  IniFragms.reset();
  ClearWork();
  // Every archive goes, none is saved.
  K_SetKovraWorkArchive(nullptr);
  if (K_ArchsRootObj) K_ArchsRootObj->ClearChilds();
  K_CurArchive = nullptr;
  K_FreeTIBLORefs();
  if (N_PBCaller && N_PBCaller->Form == this) {
    N_PBCaller->Form = nullptr;
    N_PBCaller->StatusBar = nullptr;
    N_PBCaller->Callback = {};
  }
}

void TK_FormKovra::BtOkClick() {
  // The progress reporter lets pending input through while a run works: a
  // second press must not restart the run under itself.
  if (running_) return;
  running_ = true;
  BtOk->setEnabled(false);
  try {
    Run();
  } catch (const p3::Exception& e) {
    ShowMessage(e.Message(), 2);
  } catch (const std::exception& e) {
    ShowMessage(e.what(), 2);
  }
  running_ = false;
  BtOk->setEnabled(true);
}

void TK_FormKovra::Run() {
  TK_KovraRunParams params;
  params.Settings = IniFragms.get();
  params.SettingsName = IniFileName();
  Flags = FlagsFromCheckBoxes();
  params.Flags = Flags;
  if (!(Flags & K_kfUseClipboard)) params.TableName = KovraFrameName(TabFileFrame);
  params.AtlasName = KovraFrameName(ResFileFrame);
  params.PackMode = N_MemIniToInt(kSection, "PackMode", 2);
  params.EncodeMode = EncodeMode;
  std::optional<KovraWaitCursor> wait;
  params.OnWorkStart = [&wait] { wait.emplace(); };
  // The run works in the working archive, whichever archive the archive
  // window made current; one taken away there ("Закрыть все"; it is kept
  // counted) comes back among the archives. The archive current before
  // comes back afterwards.
  TN_UDBase* const before = K_CurArchive;
  TN_UDBase* const work = K_KovraWorkArchive();
  if (work && K_ArchsRootObj && K_ArchsRootObj->IndexOfChild(work) < 0) {
    K_ArchsRootObj->AddOneChildV(work);
    work->Owner = K_ArchsRootObj;
  }
  if (work) K_CurArchive = work;
  const p3::ScopeExit back([before, work] {
    if (before && before != work && K_ArchsRootObj && K_ArchsRootObj->IndexOfChild(before) >= 0)
      K_ArchActSelect(before);
  });
  const TK_KovraRunResult r =
      K_KovraCreateAtlas(params, *this, [this](const std::string& t, int32_t type) { ShowMessage(t, type); });
  // the name an empty frame stood for goes into the frame (and its history)
  if (params.AtlasName.empty() && !r.AtlasName.empty()) ResFileFrame->SetFileName(p3::ShownPath(r.AtlasName));
  if (r.Code != K_krDone) return;
  // The desktop's browser, whatever ChBUseIE says: there is no browser
  // control to open it in (the box is disabled and says so).
  std::string error;
  K_ShellExecute("Open", r.StartPage, 1, &error, "", "");
}
