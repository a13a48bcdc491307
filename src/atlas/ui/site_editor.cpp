// The web-site editor. Its builder lives from the show to the close and
// keeps the library pages it wrote unless a combo box changed since the
// last build. A build is run with every action and button disabled, the
// progress bar drawn on this form, and the close refused; all of it is put
// back on every way out.
#include "atlas/ui/site_editor.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <cstring>

#include "atlas/archive_layout.h"
#include "atlas/system_types.h"
#include "atlas/ui/table_cells.h"
#include "atlas/word_document.h"
#include "atlas/ui/text_viewer.h"
#include "base/file_environment.h"
#include "base/file_ops.h"
#include "base/info_watch.h"
#include "base/ini_values.h"
#include "base/message_box.h"
#include "base/shell_execute.h"
#include "forms/ui/grid_frame.h"
#include "forms/ui/reference_editors.h"
#include "forms/ui/window_kit.h"
#include "platform/files.h"
#include "platform/scope_exit.h"
#include "platform/text.h"
#include "platform/ui/messages_qt.h"
#include "tree/record_array.h"

namespace {

// Record fields of the site (TK_QzWebSite).
constexpr int32_t kSiteLayout = 0, kSiteWinObj = 4, kSiteOutFile = 8, kSiteDocFile = 12, kSiteFirstNum = 16,
                  kSiteDocParams = 20, kSiteTitle = 24, kSiteVWinName = 32;

// A tool bar button whose hint repeats its caption.
QAction* SiteEdAction(QToolBar* bar, const char* name, const char* caption) {
  return p3::AddAction(bar, name, p3::RuQString(caption), p3::RuQString(caption));
}

}  // namespace

// The result is an item index of CmBHTMEncode and also the builder's encoding mode. Case is
// ignored: "koi8-r" becomes "KOI8-R", starts with KOI and gives 3. A name that is not recognised,
// such as "ANSI", gives 0, the Windows-1251 item.
int32_t K_QzEncodeIndexOfText(const std::string& AText) {
  const std::string t = p3::UpperCase(AText);
  if (t == "UTF8") return 1;
  if (t == "UNICODE") return 2;
  if (t.rfind("KOI", 0) == 0) return 3;
  return 0;
}

TK_FormUDQzWebSite::TK_FormUDQzWebSite(QWidget* AParent) : TK_FormQzBase(AParent) {
  setObjectName("K_FormUDQzWSite");
  ToolBar = new QToolBar(this);
  ToolBar->setObjectName("ToolBar1");
  BuildSite = SiteEdAction(ToolBar, "BuildSite", "Создание копии сайта");
  ViewSite = SiteEdAction(ToolBar, "ViewSite", "Показ созданного сайта ...");
  WatchDump = SiteEdAction(ToolBar, "WatchDump", "Просмотр протокола ...");
  CreateMSDocument = SiteEdAction(ToolBar, "CreateMSDocument", "Создание документа MS Office ...");
  // These two actions belong to the grid frame and are only shown here; one the frame does not
  // have is skipped.
  for (const char* g : {"RebuildGrid", "SendFVals"})
    if (QAction* a = FrameRAEdit->Action(g)) ToolBar->addAction(a);
  connect(BuildSite, &QAction::triggered, this, [this] { K_RunGuarded([this] { BuildSiteExecute(); }); });
  connect(ViewSite, &QAction::triggered, this, [this] { K_RunGuarded([this] { ViewSiteExecute(); }); });
  connect(WatchDump, &QAction::triggered, this, [this] { K_RunGuarded([this] { WatchDumpExecute(); }); });
  connect(CreateMSDocument, &QAction::triggered, this,
          [this] { K_RunGuarded([this] { CreateMSDocumentExecute(); }); });
  MainLayout->insertWidget(0, ToolBar);

  GBHTM = new QGroupBox(p3::RuQString(" Параметры подготовки HTML-файлов  "), this);
  GBHTM->setObjectName("GBHTM");
  auto* g = new QHBoxLayout(GBHTM);
  g->addWidget(new QLabel(p3::RuQString("Кодировка:"), GBHTM));
  CmBHTMEncode = new QComboBox(GBHTM);
  CmBHTMEncode->setObjectName("CmBHTMEncode");
  // The order of the items is significant: the index goes to the builder as its encoding mode and
  // must agree with K_QzEncodeIndexOfText.
  for (const char* s : {"Windows-1251", "UTF8", "Unicode", "KOI8-r"}) CmBHTMEncode->addItem(s);
  g->addWidget(CmBHTMEncode);
  g->addWidget(new QLabel(p3::RuQString("Упаковка:"), GBHTM));
  CmBHTMPack = new QComboBox(GBHTM);
  CmBHTMPack->setObjectName("CmBHTMPack");
  // Here too the index itself is the value, handed to BuildSite as the packing mode.
  for (const char* s : {"Нет упаковки", "Полная упаковка", "Оптимальная упаковка"})
    CmBHTMPack->addItem(p3::RuQString(s));
  CmBHTMPack->setCurrentIndex(2);
  g->addWidget(CmBHTMPack);
  ChBCharset = new QCheckBox(p3::RuQString("вставлять атрибут CHARSET в HTML-файлы"), GBHTM);
  ChBCharset->setObjectName("ChBCharset");
  ChBCharset->setChecked(true);
  g->addWidget(ChBCharset);
  g->addStretch(1);
  // The tool bar already takes index 0, so index 2 leaves one item of the base form between it and
  // this group.
  MainLayout->insertWidget(2, GBHTM);
  // The handlers are connected after the default packing is chosen, so setting up the boxes does
  // not run them.
  connect(CmBHTMEncode, &QComboBox::currentIndexChanged, this, [this] { CmBHTMEncodeChange(); });
  connect(CmBHTMPack, &QComboBox::currentIndexChanged, this, [this] { CmBHTMPackChange(); });

  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName("StatusBar");
  StatusBar->setSizeGripEnabled(false);
  MainLayout->addWidget(StatusBar);
  OwnModes = TK_RAFrModeFlags{K_ramKeepOwnerWidth, K_ramFitColsToWindow};
  DefDataTypeName = "TK_QzWebSite";
  resize(620, 420);
}

TK_FormUDQzWebSite::~TK_FormUDQzWebSite() {
  // N_PBCaller is global and can outlive this form, so pointers to the form are cleared here;
  // otherwise later progress output would use a destroyed window.
  if (N_PBCaller && N_PBCaller->Form == this) N_PBCaller->Form = nullptr;
  if (N_PBCaller && N_PBCaller->StatusBar == this) N_PBCaller->StatusBar = nullptr;
}

// ---- state ----

void TK_FormUDQzWebSite::MemIniToCurState() {
  TK_FormQzBase::MemIniToCurState();
  std::string enc;
  K_GetHTMIniValue("TextEncoding", "ANSI", enc);
  const std::string& sect = BFIniName;
  // The encoding from the HTML settings serves only as the default when no index was saved for
  // this form.
  int32_t e = N_MemIniToInt(sect, "EncodeIndex", K_QzEncodeIndexOfText(enc));
  // A saved index outside the list is replaced as well. With four items, a stored 7 falls back to
  // the encoding named in the HTML settings.
  if (e < 0 || e >= CmBHTMEncode->count()) e = K_QzEncodeIndexOfText(enc);
  int32_t p = N_MemIniToInt(sect, "PackIndex", 2);
  if (p < 0 || p >= CmBHTMPack->count()) p = 2;
  CmBHTMEncode->setCurrentIndex(e);
  CmBHTMPack->setCurrentIndex(p);
  ChBCharset->setChecked(N_MemIniToBool(sect, "CharsetFlag", ChBCharset->isChecked()));
  // The indexes are read back because Qt signals only a real change: if the box already stood at
  // the wanted item, CmBHTMEncodeChange or CmBHTMPackChange did not run.
  EncodeIndex = CmBHTMEncode->currentIndex();
  PackIndex = CmBHTMPack->currentIndex();
}

void TK_FormUDQzWebSite::CurStateToMemIni() {
  TK_FormQzBase::CurStateToMemIni();
  N_IntToMemIni(BFIniName, "EncodeIndex", EncodeIndex);
  N_IntToMemIni(BFIniName, "PackIndex", PackIndex);
  N_BoolToMemIni(BFIniName, "CharsetFlag", ChBCharset->isChecked());
}

// ---- show and close ----

void TK_FormUDQzWebSite::FormShow() {
  TN_UDBase* obj = EditCont.Frame.Obj;
  // An object of another class leaves WSite null, and UpdateActions then keeps building and
  // document creation disabled.
  WSite = obj && TN_UDBase::CI(obj) == K_UDQzWSiteCI ? obj : nullptr;
  // Each show gets a new builder with the current encoding. Its message handler captures this
  // form, which is fine because FormClose destroys the builder.
  Builder = std::make_unique<TK_WebSiteBuilder1>(uint8_t(EncodeIndex), false, ChBCharset->isChecked());
  Builder->OnMessage = [this](const std::string& t, int32_t level) { ShowMessage(t, level); };
  TK_FormQzBase::FormShow();
  // the window field chooses below the site, the window name in its layout
  if (TK_RAFColumn* c = FrameRAEdit->ColumnAt(FrameRAEdit->IndexOfColumn("UDWWinObj")))
    for (TK_RAFColVEAttrs& ve : c->VEList)
      if (auto* e = dynamic_cast<TK_RAFUDRefEditor*>(ve.Editor); e && WSite) e->SetRootObj(WSite);
  // A missing column is skipped, and the cast passes over editors of other kinds in the same
  // column.
  if (TK_RAFColumn* c = FrameRAEdit->ColumnAt(FrameRAEdit->IndexOfColumn("VWinName")))
    for (TK_RAFColVEAttrs& ve : c->VEList)
      if (auto* e = dynamic_cast<TK_RAQzVWinNameEditor*>(ve.Editor)) e->SetRootObj(SiteRef(kSiteLayout));
  UpdateActions();
}

// During a build the close is refused at once, before the base class can ask about unsaved
// changes.
bool TK_FormUDQzWebSite::FormCloseQuery() {
  // the builder belongs to the running build
  if (running_) return false;
  return TK_FormQzBase::FormCloseQuery();
}

void TK_FormUDQzWebSite::FormClose(TN_CloseAction& Action) {
  // From here on the combo box handlers and BuildSiteExecute find no builder and leave it alone.
  Builder.reset();
  TK_FormQzBase::FormClose(Action);
}

// While work runs, everything is disabled. Afterwards Apply and Cancel cannot just be enabled:
// their state depends on whether there are unsaved changes, so the base class sets it again from
// DataChanged.
void TK_FormUDQzWebSite::UpdateActions() {
  const bool idle = !running_;
  BuildSite->setEnabled(idle && WSite);
  ViewSite->setEnabled(idle);
  WatchDump->setEnabled(idle);
  CreateMSDocument->setEnabled(idle && WSite);
  CmBHTMEncode->setEnabled(idle);
  CmBHTMPack->setEnabled(idle);
  ChBCharset->setEnabled(idle);
  FrameRAEdit->setEnabled(idle);
  BtOK->setEnabled(idle);
  if (!idle) {
    BtApply->setEnabled(false);
    BtCancel->setEnabled(false);
  } else if (DataChanged) {
    SetDataChanged();
  } else {
    ResetDataChanged();
  }
}

void TK_FormUDQzWebSite::RunGuarded(const std::function<void()>& AWork) {
  // A second call during a run does nothing; it does not wait or queue the work.
  if (running_) return;
  running_ = true;
  UpdateActions();
  // The progress settings are shared by the process, so the earlier ones are saved here and put
  // back at the end. The variable is declared before the scope exit that refers to it and so
  // outlives it.
  TN_PBCParams saved;
  if (N_PBCaller) {
    N_PBCaller->GetParams(&saved);
    N_PBCaller->SetStatusBarProgress(p3::Ru("Выполнено "), this, nullptr);
    N_PBCaller->SetFormProgress(this, TRect{5, -23, -6, -20}, 0x00AA00);
    // The callback captures nothing, as N_PBCaller is global, and it sends each progress step to
    // the bar on this form.
    N_PBCaller->Callback = [](const std::string& t, float p) { N_PBCaller->DrawFormProgress(t, p); };
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // This also runs when AWork throws. running_ must be cleared before UpdateActions, which reads
  // it to decide what to enable.
  p3::ScopeExit back([this, &saved] {
    QApplication::restoreOverrideCursor();
    if (N_PBCaller) N_PBCaller->SetParams(&saved);
    // An empty rectangle makes paintEvent draw no bar, so the requested repaint removes the last
    // one.
    bar_ = QRect();
    update();
    running_ = false;
    UpdateActions();
  });
  AWork();
}

// ---- fields ----

std::string TK_FormUDQzWebSite::SiteStr(int32_t AOffset) const {
  return WSite ? K_QzGetStrField(WSite, AOffset) : std::string();
}

TN_UDBase* TK_FormUDQzWebSite::SiteRef(int32_t AOffset) const {
  return K_QzGetRefField(WSite, AOffset);
}

// The output name may be a page or a folder. "site.html" has an extension starting with ".htm" and
// is used as it is, while "site" is taken as a folder and gives index.htm inside it.
// ViewSiteExecute opens the page found this way.
std::string TK_FormUDQzWebSite::StartPageName() const {
  std::string name = K_ExpandFileNameByDirPath("OutFiles", SiteStr(kSiteOutFile));
  const std::string ext = p3::ExtractFileExt(name);
  if (!(ext.size() >= 4 && p3::AnsiSameText(ext.substr(0, 4), ".htm")))
    name = p3::IncludeTrailingPathDelimiter(name) + "index.htm";
  return name;
}

// ---- messages, status bar, progress ----

void TK_FormUDQzWebSite::ShowMessage(const std::string& AText, int32_t ALevel) {
  // Every message goes to the log, whatever its level. Level 2 also opens a message box, and
  // OnMessage hears of it after that box.
  TK_InfoWatch::AddInfoLine(K_InfoWatch, AText, ALevel);
  if (ALevel == 2) K_ShowMessage(AText, {}, K_msError);
  if (OnMessage) OnMessage(AText, ALevel);
}

void TK_FormUDQzWebSite::SetSimpleText(const std::string& text) { StatusBar->showMessage(p3::ToQString(text)); }

std::string TK_FormUDQzWebSite::StatusText() const { return p3::FromQString(StatusBar->currentMessage()); }

// Qt expresses "no maximum" as QWIDGETSIZE_MAX, but callers get 0 for it. SetConstraints turns 0
// back into the Qt value, so limits that are read and set again stay the same.
void TK_FormUDQzWebSite::GetConstraints(int32_t& minW, int32_t& minH, int32_t& maxW, int32_t& maxH) const {
  minW = minimumWidth();
  minH = minimumHeight();
  maxW = maximumWidth() >= QWIDGETSIZE_MAX ? 0 : maximumWidth();
  maxH = maximumHeight() >= QWIDGETSIZE_MAX ? 0 : maximumHeight();
}

void TK_FormUDQzWebSite::SetConstraints(int32_t minW, int32_t minH, int32_t maxW, int32_t maxH) {
  setMinimumSize(minW, minH);
  setMaximumSize(maxW > 0 ? maxW : QWIDGETSIZE_MAX, maxH > 0 ? maxH : QWIDGETSIZE_MAX);
}

// Nothing is drawn here, since Qt paints widgets from paintEvent; the rectangle and colour are
// only remembered for it.
void TK_FormUDQzWebSite::FillWindowRect(const TRect& r, int32_t colour) {
  bar_ = QRect(QPoint(r.Left, r.Top), QPoint(r.Right, r.Bottom));
  barColour_ = colour;
  update();
}

// The given rectangle is ignored: the form has just one bar, and it is removed whole.
void TK_FormUDQzWebSite::InvalidateScreenRect(const TRect&) {
  bar_ = QRect();
  update();
}

// repaint draws at once, whereas update waits for the event loop, which does not get its turn
// while a build is busy.
void TK_FormUDQzWebSite::ProcessPaint() { repaint(); }

void TK_FormUDQzWebSite::paintEvent(QPaintEvent* AEvent) {
  TK_FormQzBase::paintEvent(AEvent);
  if (bar_.isEmpty()) return;
  QPainter p(this);
  // The lowest byte of the colour is red, then green, then blue. The 0x00AA00 set in RunGuarded
  // gives red 0, green 170 and blue 0.
  p.fillRect(bar_, QColor(barColour_ & 0xFF, (barColour_ >> 8) & 0xFF, (barColour_ >> 16) & 0xFF));
}

// ---- actions ----

void TK_FormUDQzWebSite::CmBHTMEncodeChange() {
  EncodeIndex = CmBHTMEncode->currentIndex();
  // Library pages written earlier used the old encoding, so the next build has to write them
  // again. The packing handler does the same for its setting.
  if (Builder) Builder->RewriteLibs = true;
}

void TK_FormUDQzWebSite::CmBHTMPackChange() {
  PackIndex = CmBHTMPack->currentIndex();
  if (Builder) Builder->RewriteLibs = true;
}

void TK_FormUDQzWebSite::BuildSiteExecute() {
  if (running_ || !WSite || !Builder) return;
  RunGuarded([this] {
    // The builder was made in FormShow and the controls may have changed since, so the settings
    // are copied again for every build.
    Builder->EncodeMode = uint8_t(EncodeIndex);
    Builder->CharsetFlag = ChBCharset->isChecked();
    const std::string out = K_ExpandFileNameByDirPath("OutFiles", SiteStr(kSiteOutFile));
    // The flag is cleared however the build ends, and before RunGuarded enables the controls
    // again, so a later combo box change is not lost.
    p3::ScopeExit clear([this] {
      if (Builder) Builder->RewriteLibs = false;
    });
    // The first child of the site is the content to publish; the other arguments come from the
    // fields of the site record.
    const int32_t r = Builder->BuildSite(out, WSite->DirChild(0), SiteRef(kSiteWinObj), SiteRef(kSiteLayout),
                                         SiteStr(kSiteVWinName), SiteStr(kSiteTitle), PackIndex);
    if (r > 0) SetSimpleText(p3::Ru("Ошибки или несогласованность в данных. Подробности в протоколе"));
  });
}

void TK_FormUDQzWebSite::ViewSiteExecute() {
  if (running_) return;
  const std::string page = StartPageName();
  if (!p3::FileExists(page)) {
    ShowMessage(p3::Ru("Отсутствует файл ") + p3::ShownPath(page), 2);
    return;
  }
  std::string error;
  // As with the Windows ShellExecute function, a result of 32 or less means failure; the text for
  // the user comes back in error.
  if (K_ShellExecute("Open", page, 1, &error, "", "") <= 32) ShowMessage(error, 2);
}

void TK_FormUDQzWebSite::WatchDumpExecute() {
  if (running_) return;
  // Without a log object the name is empty, and the user gets the same message as for a file that
  // cannot be shown.
  const std::string log = K_InfoWatch ? K_InfoWatch->DumpFileName : std::string();
  if (log.empty() || !K_ViewTextFile(log, p3::Ru("Протокол работы"), this, 1))
    ShowMessage(p3::Ru("Отсутствует файл ") + p3::ShownPath(log), 2);
}

void TK_FormUDQzWebSite::CreateMSDocumentExecute() {
  if (running_ || !WSite) return;
  RunGuarded([this] {
    const std::string doc = K_ExpandFileNameByDirPath("OutFiles", SiteStr(kSiteDocFile));
    const std::string dir = p3::ExtractFilePath(doc);
    // If the folder does not exist and is not created through the dialog, the work ends here;
    // RunGuarded still puts the form back in order.
    if (!dir.empty() && !p3::DirectoryExists(dir) && !K_ForceDirPathDlg(dir)) return;
    const int32_t first = K_QzGetIntField(WSite, kSiteFirstNum);
    // The document starts one level deeper than the site build, at the first child of the site's
    // first child. If either is absent, top is null.
    TN_UDBase* top = WSite->DirChild(0) ? WSite->DirChild(0)->DirChild(0) : nullptr;
    TK_MSWDocBuilder b;
    b.OnMessage = [this](const std::string& t, int32_t level) { ShowMessage(t, level); };
    b.CreateDocument(top, SiteStr(kSiteTitle), first, SiteRef(kSiteDocParams), doc);
  });
}
