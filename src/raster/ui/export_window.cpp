// The export window of a component: files, clipboard, printer, previews.
#include "raster/ui/export_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QSignalBlocker>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "atlas/maps.h"
#include "atlas/system_types.h"
#include "atlas/ui/hooks.h"
#include "base/file_environment.h"
#include "base/gui/picture_files_qt.h"
#include "base/file_ops.h"
#include "base/ini_values.h"
#include "base/show_info.h"
#include "base/text_scan.h"
#include "comp/component_vis.h"
#include "draw/context.h"
#include "draw/gui/canvas_export.h"
#include "draw/map_editor_state.h"
#include "draw/metafile_clipboard.h"
#include "forms/dialog_routines.h"
#include "forms/ui/file_name_frame.h"
#include "forms/ui/window_kit.h"
#include "geo/page_margins.h"
#include "geom/text_forms.h"
#include "platform/clipboard.h"
#include "platform/datetime.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/scope_exit.h"
#include "platform/text.h"
#include "platform/ui/messages_qt.h"
#include "raster/ui/frame_widget.h"
#include "raster/ui/page_setup.h"
#include "raster/ui/printer.h"
#include "raster/ui/raster_window.h"
#include "raster/raster_frame.h"
#include "tree/record_array.h"

namespace {

// Turns the chosen visual component into a file, a clipboard picture, printed pages or a preview.
// Output starts with ReadControls, which takes the texts into Sizes, ImageFilePar and FileFmt;
// ShowControls writes this state back to the controls. DrawRaster and StartMetafile then draw
// CurPattern at Sizes.SizePix through a drawing context that lives for one output.
// SetVisualPatterns has to supply CurPattern first, while SetDataRArray optionally adds rows whose
// objects are prepared one by one before the same pattern is drawn.
constexpr const char* kSection = "N_ExpCompF";

// The hourglass while an operation runs.
struct WaitCursor {
  // Qt keeps override cursors on a stack, so nested uses are fine as long as each is taken back;
  // the destructor does that on early returns and exceptions too.
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

QString Q(const std::string& S) {
  return p3::ToQString(S);
}

void LoadHistory(QComboBox* C, const char* Section, std::initializer_list<const char*> Defaults, int32_t DefIndex) {
  TN_QComboBoxIntf I(C);
  N_MemIniToComboBoxItems(Section, &I);
  // Defaults are for an empty stored history only, so the user's own entries are not mixed with
  // them.
  if (C->count() > 0) return;
  for (const char* d : Defaults) C->addItem(d);
  // Index 2 picks "300" from the resolutions and "60" from the qualities; a negative index leaves
  // the selection alone.
  if (DefIndex >= 0) C->setCurrentIndex(DefIndex);
}

}  // namespace

TN_ExpComponentForm::TN_ExpComponentForm() {
  setObjectName("N_ExpComponentForm");
  setWindowTitle(p3::RuQString("Экспорт в файл для печати"));
  BuildActions();
  BuildControls();
  ConnectControls();
  // Works as a single delayed call: PrinterSetup starts it, and the handler stops it before
  // showing the printer's data.
  Timer.setInterval(100);
  connect(&Timer, &QTimer::timeout, this, [this] {
    Timer.stop();
    K_RunGuarded([this] { ShowPrinterInfo(); });
  });
  resize(560, 600);
}

TN_ExpComponentForm::~TN_ExpComponentForm() {
  // FormClose sets both pointers to null after its own release, so an array is not given back a
  // second time here.
  TK_RArray::ARelease(Patterns);
  TK_RArray::ARelease(DataObjects);
}

void TN_ExpComponentForm::BuildActions() {
  auto act = [this](const char* name, const char* caption, std::function<void()> run) {
    return p3::AddAction(this, name, p3::RuQString(caption), {}, std::move(run));
  };
  aCreateFile = act("aCreateFile", "Записать изображение в файл", [this] { CreateFile(); });
  aCopyToClipboard = act("aCopyToClipboard", "Записать изображение в буфер обмена", [this] { CopyToClipboard(); });
  aPageSetup = act("aPageSetup", "Параметры страницы ...", [this] { PageSetup(); });
  aPrinterSetup = act("aPrinterSetup", "Настройка принтера ...", [this] { PrinterSetup(); });
  aPrint = act("aPrint", "Печать изображений", [this] { Print(); });
  aAbortPrinting = act("aAbortPrinting", "Прерывание печати", [this] { AbortPrinting(); });
  aPreviewSmall = act("aPreviewSmall", "Показать изображение", [this] { PreviewSmall(); });
  aPrinterPreview = act("aPrinterPreview", "Показать изображение в масштабе 1 : 1", [this] { PrinterPreview(); });
  aViewProtocol = act("aViewProtocol", "Показать протокол вывода на печать", [this] { ViewProtocol(); });
  aSetSizeByComp = act("aSetSizeByComp", "Исходный размер", [this] { SetSizeByComp(); });
  aSetDataObjects =
      act("aSetDataObjects", "Взять список изображений из буфера", [this] { SetStatus(p3::Ru("Буфер пуст!")); });
  aSetVPatterns = act("aSetVPatterns", "Взять список основ из буфера", [this] { SetStatus(p3::Ru("Буфер пуст!")); });
  aDelRow = act("DelRow", "Удалить выделенные изображения", [this] { DeleteSelectedRows(); });
  // These switches have no handler; Print and CopyToClipboard look at their state when they run.
  auto check = [this](const char* name, const char* caption, bool on) {
    QAction* a = p3::NewAction(this, name, p3::RuQString(caption));
    a->setCheckable(true);
    a->setChecked(on);
    return a;
  };
  miRasterPrinting = check("miRasterPrinting", "Делать промежуточный растр для печати", false);
  miCopyRasterToClipboard = check("miCopyRasterToClipboard", "Сохранять в буфере обмена  BMP", false);
  miCopyEMFToClipboard = check("miCopyEMFToClipboard", "Сохранять в буфере обмена  EMF", true);
  miEmulatePrinting = check("miEmulatePrinting", "Эмуляция печати записью в файлы", false);
}

void TN_ExpComponentForm::BuildControls() {
  auto* L = new QVBoxLayout(this);
  L->setContentsMargins(4, 0, 4, 0);
  auto* menu = new QMenuBar(this);
  QMenu* mFile = menu->addMenu(p3::RuQString("Файл"));
  for (QAction* a : {aCreateFile, aCopyToClipboard, aPrint, aAbortPrinting}) mFile->addAction(a);
  QMenu* mEdit = menu->addMenu(p3::RuQString("Правка"));
  for (QAction* a : {aSetSizeByComp, aSetDataObjects, aSetVPatterns, aDelRow}) mEdit->addAction(a);
  QMenu* mView = menu->addMenu(p3::RuQString("Вид"));
  for (QAction* a : {aPreviewSmall, aPrinterPreview, aViewProtocol}) mView->addAction(a);
  QMenu* mSet = menu->addMenu(p3::RuQString("Настройки"));
  for (QAction* a : {aPageSetup, aPrinterSetup}) mSet->addAction(a);
  mSet->addSeparator();
  for (QAction* a : {miRasterPrinting, miCopyRasterToClipboard, miCopyEMFToClipboard, miEmulatePrinting})
    mSet->addAction(a);
  L->setMenuBar(menu);
  auto* tb = new QToolBar(this);
  tb->setObjectName("ToolBar1");
  for (QAction* a : {aCreateFile, aCopyToClipboard, aPrint, aAbortPrinting, aPreviewSmall, aPrinterPreview, aPageSetup,
                     aViewProtocol})
    tb->addAction(a);
  L->addWidget(tb);

  frFName = new TN_FileNameFrame(this);
  frFName->setObjectName("frFName");
  L->addWidget(frFName);
  auto* g = new QGridLayout;
  int row = 0;
  // The row counter is captured by reference, so each call goes one grid row further down.
  auto addRow = [&](QLabel* lab, QWidget* w) {
    g->addWidget(lab, row, 0);
    g->addWidget(w, row, 1);
    ++row;
  };
  mbVPatternName = p3::NewComboBox(this, "mbVPatternName");
  addRow(new QLabel(p3::RuQString("Имя основы (шаблона): "), this), mbVPatternName);
  lbSize = new QLabel(Q(N_ExpSizeCaption(false)), this);
  lbSize->setObjectName("lbSize");
  mbSize = p3::NewComboBox(this, "mbSize", true);
  addRow(lbSize, mbSize);
  mbRes = p3::NewComboBox(this, "mbRes", true);
  addRow(new QLabel(p3::RuQString("Разрешение в DPI :"), this), mbRes);
  mbFileFormat = p3::NewComboBox(this, "mbFileFormat");
  addRow(new QLabel(p3::RuQString("Формат файла :"), this), mbFileFormat);
  mbQuality = p3::NewComboBox(this, "mbQuality", true);
  addRow(new QLabel(p3::RuQString("Качество JPEG ( от 1 до 100 ) :"), this), mbQuality);
  L->addLayout(g);
  auto* checks = new QHBoxLayout;
  cbSizeInPix = new QCheckBox(p3::RuQString("Размеры в пикселях"), this);
  cbSizeInPix->setObjectName("cbSizeInPix");
  cbMantainAspect = new QCheckBox(p3::RuQString("Сохранять пропорции"), this);
  cbMantainAspect->setObjectName("cbMantainAspect");
  cbMantainAspect->setChecked(true);
  auto* bnSize = new QPushButton(p3::RuQString("Исходный размер"), this);
  bnSize->setObjectName("bnSetSizeByComp");
  // The button triggers the menu's action, which keeps both ways on the same path.
  connect(bnSize, &QPushButton::clicked, aSetSizeByComp, &QAction::trigger);
  checks->addWidget(cbSizeInPix);
  checks->addWidget(cbMantainAspect);
  checks->addWidget(bnSize);
  L->addLayout(checks);

  RAEditFrame = new QTableWidget(0, 1, this);
  RAEditFrame->setObjectName("RAEditFrame");
  RAEditFrame->setHorizontalHeaderLabels({p3::RuQString("Данные")});
  RAEditFrame->setVerticalHeaderLabels({});
  RAEditFrame->horizontalHeader()->setStretchLastSection(true);
  RAEditFrame->setSelectionBehavior(QAbstractItemView::SelectRows);
  RAEditFrame->setEditTriggers(QAbstractItemView::NoEditTriggers);
  RAEditFrame->setCornerButtonEnabled(false);
  // Sends the table's key presses through this form's eventFilter.
  RAEditFrame->installEventFilter(this);
  // The table stays hidden until SetDataRArray supplies rows.
  RAEditFrame->hide();
  L->addWidget(RAEditFrame, 1);

  auto* gp = new QGroupBox(p3::RuQString("  Параметры печати  "), this);
  auto* pl = new QGridLayout(gp);
  lbPrinterName = new QLabel(gp);
  lbPrinterName->setObjectName("lbPrinterName");
  lbPaperSize = new QLabel(gp);
  lbPaperSize->setObjectName("lbPaperSize");
  lbResolution = new QLabel(gp);
  lbResolution->setObjectName("lbResolution");
  pl->addWidget(lbPrinterName, 0, 0, 1, 2);
  pl->addWidget(lbResolution, 1, 0, 1, 2);
  pl->addWidget(lbPaperSize, 2, 0, 1, 2);
  edFirstPageNum = p3::AddLabelledEdit(pl, 3, gp, p3::RuQString("Номер первой страницы : "), "edFirstPageNum");
  // The leading blank does no harm, since the number is trimmed before it is converted.
  edFirstPageNum->setText(" 1");
  edNumCopies = p3::AddLabelledEdit(pl, 4, gp, p3::RuQString("Количество копий : "), "edNumCopies");
  edNumCopies->setText(" 1");
  L->addWidget(gp);
  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName("StatusBar");
  StatusBar->setSizeGripEnabled(false);
  L->addWidget(StatusBar);
}

void TN_ExpComponentForm::ConnectControls() {
  for (QComboBox* c : {mbSize, mbRes}) {
    // Typed text is taken on Enter, a list choice at once; the flag tells ComboEntered which of
    // the two happened.
    connect(c->lineEdit(), &QLineEdit::returnPressed, this,
            [this, c] { K_RunGuarded([this, c] { ComboEntered(c, true); }); });
    connect(c, qOverload<int>(&QComboBox::activated), this,
            [this, c] { K_RunGuarded([this, c] { ComboEntered(c, false); }); });
  }
  // The clicked signal comes from the user, not from setChecked, so ShowControls can set the box
  // without starting this conversion.
  connect(cbSizeInPix, &QCheckBox::clicked, this, [this] {
    if (UpdatingControls) return;
    K_RunGuarded([this] {
      // The shown size is read in the unit it was typed in, then shown in
      // the new one.
      const bool inPix = cbSizeInPix->isChecked();
      {
        const QSignalBlocker block(cbSizeInPix);
        // The click has already changed the box, while the text is still in the old unit. The old
        // state is put back for ReadControls, and then the new unit is set: 25.4 mm at 300 DPI
        // reappears as about 300 pixels.
        cbSizeInPix->setChecked(!inPix);
      }
      ReadControls();
      Sizes.SizeInPix = inPix;
      ShowControls();
    });
  });
  connect(cbMantainAspect, &QCheckBox::clicked, this, [this] {
    if (UpdatingControls) return;
    K_RunGuarded([this] {
      // Reading with the new setting lets the sides be fitted to the pattern's proportions, and
      // showing them puts the result into the size field.
      ReadControls();
      ShowControls();
    });
  });
  // The activated signal reports the user's choices alone; SetVisualPatterns calls PatternChosen
  // itself after setting the index.
  connect(mbVPatternName, qOverload<int>(&QComboBox::activated), this,
          [this](int i) { K_RunGuarded([this, i] { PatternChosen(i); }); });
  connect(RAEditFrame, &QTableWidget::currentCellChanged, this, [this](int r, int, int pr, int) {
    // The preview follows the row, not the column, and needs an active raster frame; an emptied
    // table reports row -1 and is passed over.
    if (r != pr && r >= 0 && N_ActiveRFrame) K_RunGuarded([this] { PreviewSmall(); });
  });
}

void TN_ExpComponentForm::ComboEntered(QComboBox* ACombo, bool ALimit) {
  TN_QComboBoxIntf I(ACombo);
  N_AddComboBoxTextToHistory(&I, ALimit ? 20 : -1);
  // Reading and showing at once brings the text into standard form, so a resolution typed as "300"
  // becomes "300.000".
  ReadControls();
  ShowControls();
}

bool TN_ExpComponentForm::eventFilter(QObject* O, QEvent* E) {
  // The grid's own key commands are off here: Delete deletes the selected
  // rows, every other key is taken as handled.
  if (O == RAEditFrame && E->type() == QEvent::KeyPress) {
    auto* K = static_cast<QKeyEvent*>(E);
    if (K->key() == Qt::Key_Delete) K_RunGuarded([this] { DeleteSelectedRows(); });
    const int k = K->key();
    // Movement keys are let through so that the current row, and with it the preview, can change
    // from the keyboard.
    const bool move = k == Qt::Key_Up || k == Qt::Key_Down || k == Qt::Key_PageUp || k == Qt::Key_PageDown ||
                      k == Qt::Key_Home || k == Qt::Key_End;
    // True tells Qt that the key has been dealt with, and the table never sees it; this covers
    // Delete after the rows are gone.
    return !move;
  }
  return TN_BaseForm::eventFilter(O, E);
}

void TN_ExpComponentForm::SetStatus(const std::string& AText) {
  if (AText.empty())
    StatusBar->clearMessage();
  else
    StatusBar->showMessage(Q(AText));
}

std::string TN_ExpComponentForm::StatusText() const {
  return p3::FromQString(StatusBar->currentMessage());
}

void TN_ExpComponentForm::FillFormats() {
  int32_t ind = 0;
  N_ExpFormatsFromMemIni(FileFmts, ind);
  mbFileFormat->clear();
  // The list is filled in the order of FileFmts, because ReadControls uses the list's index to
  // look up the format code.
  for (const TN_ExpFormatItem& f : FileFmts) mbFileFormat->addItem(Q(f.Name));
  mbFileFormat->setCurrentIndex(ind);
}

void TN_ExpComponentForm::MemIniToCurState() {
  TN_BaseForm::MemIniToCurState();
  TN_QComboBoxIntf F(frFName->mbFileName);
  N_MemIniToComboBoxItems("N_ExpCompF_frFName", &F);
  LoadHistory(mbSize, "N_ExpCompF_mbSize", {}, -1);
  // Without a history the size field would be blank, so it starts with a text that can be read.
  if (mbSize->count() == 0) mbSize->setEditText("300 200");
  LoadHistory(mbRes, "N_ExpCompF_mbRes", {"72", "150", "300", "600"}, 2);
  LoadHistory(mbQuality, "N_ExpCompF_mbQual", {"10", "40", "60", "100"}, 2);
  FillFormats();
  cbSizeInPix->setChecked(N_MemIniToBool(kSection, "cbPixSize", false));
  cbMantainAspect->setChecked(N_MemIniToBool(kSection, "cbMAspect", true));
  // Setting the boxes in code runs none of the clicked handlers, so the state is copied into Sizes
  // by hand.
  Sizes.SizeInPix = cbSizeInPix->isChecked();
  Sizes.MantainAspect = cbMantainAspect->isChecked();
  lbSize->setText(Q(N_ExpSizeCaption(Sizes.SizeInPix)));
  std::string m;
  N_MemIniToString(kSection, "Margins", "10 10 10 10", m);
  TDRect r{10, 10, 10, 10};
  N_ScanDRect(m, r);
  // A left margin that came back as not a number leaves Margins unchanged instead of storing an
  // unusable rectangle.
  if (!std::isnan(r.Left) && r.Left != N_NotADouble) Margins = r;
}

void TN_ExpComponentForm::CurStateToMemIni() {
  TN_BaseForm::CurStateToMemIni();
  TN_QComboBoxIntf F(frFName->mbFileName), S(mbSize), R(mbRes), Qa(mbQuality);
  // The section and key names must stay the same as those in MemIniToCurState, or the next start
  // will not find the values.
  N_ComboBoxToMemIni("N_ExpCompF_frFName", &F);
  N_ComboBoxToMemIni("N_ExpCompF_mbSize", &S);
  N_ComboBoxToMemIni("N_ExpCompF_mbRes", &R);
  N_ComboBoxToMemIni("N_ExpCompF_mbQual", &Qa);
  // No format may be selected, as ShowControls sets -1 for a code outside the list; index 0 is
  // stored then.
  N_ExpFormatIndToMemIni(mbFileFormat->currentIndex() < 0 ? 0 : mbFileFormat->currentIndex());
  N_BoolToMemIni(kSection, "cbPixSize", cbSizeInPix->isChecked());
  N_BoolToMemIni(kSection, "cbMAspect", cbMantainAspect->isChecked());
  N_StringToMemIni(kSection, "Margins", N_DRectToStr(Margins));
}

void TN_ExpComponentForm::FormClose(TN_CloseAction& Action) {
  TK_RArray::ARelease(Patterns);
  Patterns = nullptr;
  TK_RArray::ARelease(DataObjects);
  DataObjects = nullptr;
  // These pointers were read out of the two arrays, so they are dropped together with them.
  RowObjects.clear();
  CurPattern = nullptr;
  TN_BaseForm::FormClose(Action);
}

void TN_ExpComponentForm::showEvent(QShowEvent* E) {
  // A name is proposed only while the field is blank, so a name from the history or the user is
  // kept. The prefix must be set before the window is shown.
  if (p3::Trim(p3::FromQString(frFName->mbFileName->currentText())).empty())
    frFName->mbFileName->setEditText(Q(p3::ShownPath(K_ExpandFileNameByDirPath("OutFiles", FileNamePrefix))));
  TN_BaseForm::showEvent(E);
}

// ---- interface ----

bool TN_ExpComponentForm::SetVisualPatterns(void* APatterns, int32_t AIndex, std::function<void(int32_t)> AOnChange) {
  CurPattern = nullptr;
  // Stored before the first choice is made, so the callback is also told of the initial pattern by
  // the PatternChosen call at the end.
  OnPatternChange = std::move(AOnChange);
  mbVPatternName->clear();
  TK_RArray::ARelease(Patterns);
  Patterns = nullptr;
  if (!APatterns) return false;
  // The untyped pointer must be a record array or a TN_UDBase; whatever is not an array is cast to
  // the object type without another test.
  if (TK_RArray::IsRArray(APatterns)) {
    // The caller's array is shared by taking a reference. The other branch builds an array of its
    // own, and both end with the same ARelease.
    Patterns = TK_RArray::AAddRef(static_cast<TK_RArray*>(APatterns));
  } else {
    // Visual components: the object itself or its direct children.
    auto* obj = static_cast<TN_UDBase*>(APatterns);
    std::vector<TN_UDBase*> list;
    // A visual component is offered by itself and its children are not searched; of any other
    // object only the direct children that are visual components are taken.
    if (dynamic_cast<TN_UDCompVis*>(obj))
      list.push_back(obj);
    else
      for (int i = 0; i < obj->DirLength(); ++i)
        if (TN_UDBase* c = obj->DirChild(i); dynamic_cast<TN_UDCompVis*>(c)) list.push_back(c);
    if (list.empty()) return false;
    Patterns = K_RCreateByTypeName("TN_UDBase", int32_t(list.size()), 2);
    for (size_t i = 0; i < list.size(); ++i) K_PutUDRefAt(Patterns->ElemPtr(int32_t(i)), list[i]);
  }
  // An array without elements counts as no patterns, and the reference just taken is given back.
  if (Patterns->ALength() == 0) {
    TK_RArray::ARelease(Patterns);
    Patterns = nullptr;
    return false;
  }
  for (int32_t i = 0; i < Patterns->ALength(); ++i) {
    auto* c = dynamic_cast<TN_UDCompVis*>(K_GetUDRefAt(Patterns->ElemPtr(i)));
    // An element that is not a visual component still gets an entry, "?", so that list positions
    // and array positions stay equal.
    std::string item = c ? std::string(c->ObjName.view()) : std::string("?");
    if (c) {
      TFPoint mm{};
      TPoint pix{};
      // The result tells which of the two sizes is filled: 1 millimetres, 2 pixels, anything else
      // no fixed size. A sheet of 210 x 297 mm is listed as " (210.0 x 297.0 mm)".
      switch (c->GetCompSize(mm, pix, 0)) {
        case 1:
          item += p3::Format(" (%.1f x %.1f mm)", double(mm.X), double(mm.Y));
          break;
        case 2:
          item += p3::Format(" (%d x %d pix)", pix.X, pix.Y);
          break;
        default:
          item += " (Any Size)";
      }
    }
    mbVPatternName->addItem(Q(item));
  }
  // An index outside the list falls back to the first pattern.
  const int32_t ind = AIndex >= 0 && AIndex < mbVPatternName->count() ? AIndex : 0;
  mbVPatternName->setCurrentIndex(ind);
  // Setting the index in code sends no activated signal, so the choice has to be carried out here.
  PatternChosen(ind);
  return true;
}

void TN_ExpComponentForm::PatternChosen(int32_t AIndex) {
  if (AIndex < 0 || !Patterns || AIndex >= Patterns->ALength()) {
    CurPattern = nullptr;
    return;
  }
  if (OnPatternChange) OnPatternChange(AIndex);
  // The cast gives null for a "?" entry; ReadControls then reports failure, and the output
  // commands stop there.
  CurPattern = dynamic_cast<TN_UDCompVis*>(K_GetUDRefAt(Patterns->ElemPtr(AIndex)));
  // The sizes are read again because keeping proportions depends on the new pattern's aspect.
  ReadControls();
  ShowControls();
  // Renews a preview that already exists but does not open one.
  if (N_ActiveRFrame && PreviewForm) PreviewSmall();
}

bool TN_ExpComponentForm::SetDataRArray(TK_RArray* AData) {
  // The table counts as absent until it is filled, and it stays absent when the array is empty.
  DataShown = false;
  RAEditFrame->hide();
  if (TK_RArray::ALength(AData) == 0) return false;
  // The new reference is taken before the old one is released, so passing the array already held
  // does not free it in between.
  TK_RArray::AAddRef(AData);
  TK_RArray::ARelease(DataObjects);
  DataObjects = AData;
  RowObjects.clear();
  // RowObjects runs parallel to the table's rows. Deleting rows changes these two together and
  // leaves the array itself alone.
  for (int32_t i = 0; i < AData->ALength(); ++i) RowObjects.push_back(K_GetUDRefAt(AData->ElemPtr(i)));
  RAEditFrame->setRowCount(int(RowObjects.size()));
  for (size_t i = 0; i < RowObjects.size(); ++i) {
    TN_UDBase* o = RowObjects[i];
    // A null element keeps its row, with a blank text, so the numbering still matches.
    RAEditFrame->setItem(int(i), 0, new QTableWidgetItem(Q(o ? o->GetUName() : std::string())));
    RAEditFrame->setVerticalHeaderItem(int(i), new QTableWidgetItem(QString::number(i + 1)));
  }
  // This can fire the row-change handler and with it a preview. DataShown is still false at that
  // point, so such a preview does not prepare a row.
  RAEditFrame->setCurrentCell(0, 0);
  DataShown = true;
  RAEditFrame->show();
  return true;
}

void TN_ExpComponentForm::DeleteSelectedRows() {
  std::vector<int> rows;
  for (const QModelIndex& i : RAEditFrame->selectionModel()->selectedRows()) rows.push_back(i.row());
  // Sorting through reverse iterators gives descending order. With rows 1 and 3 selected, 3 goes
  // first and 1 still names the right row.
  std::sort(rows.rbegin(), rows.rend());
  for (int r : rows) {
    if (r < 0 || r >= int(RowObjects.size())) continue;
    RowObjects.erase(RowObjects.begin() + r);
    RAEditFrame->removeRow(r);
  }
  // The headers carry running numbers as text, so the gaps left by the removal are closed by
  // writing them anew.
  for (int i = 0; i < RAEditFrame->rowCount(); ++i)
    RAEditFrame->setVerticalHeaderItem(i, new QTableWidgetItem(QString::number(i + 1)));
}

// ---- algorithms ----

bool TN_ExpComponentForm::ReadControls() {
  SetStatus({});
  // Without a pattern there is no aspect to compute with; the output commands take false as the
  // sign to stop.
  if (!CurPattern) return false;
  // Starts from the defaults each time, so nothing is left over from an earlier output.
  ImageFilePar = N_DefImageFilePar;
  Sizes.MantainAspect = cbMantainAspect->isChecked();
  Sizes.SizeInPix = cbSizeInPix->isChecked();
  std::string err;
  // Unreadable text returns a message in err, which goes to the status bar, and the format and
  // quality fields are then not read.
  if (!N_ExpReadSizes(p3::FromQString(mbRes->currentText()), p3::FromQString(mbSize->currentText()),
                      CurPattern->GetAspect(), Sizes, err)) {
    SetStatus(err);
    return false;
  }
  ImageFilePar.IFPResDPI[0] = Sizes.ResDPI[0];
  ImageFilePar.IFPResDPI[1] = Sizes.ResDPI[1];
  const int32_t i = mbFileFormat->currentIndex();
  // The code falls to 0 when no format is selected.
  FileFmt = i >= 0 && i < int32_t(FileFmts.size()) ? FileFmts[size_t(i)].Code : 0;
  FileExt = N_ExpFileExt(FileFmt);
  JPEGQuality = N_ExpReadQuality(p3::FromQString(mbQuality->currentText()));
  ImageFilePar.IFPJPEGQuality = JPEGQuality;
  return true;
}

void TN_ExpComponentForm::ShowControls() {
  // The clicked handlers of the two check boxes do nothing while this flag is set; the scope guard
  // clears it even if a conversion throws.
  UpdatingControls = true;
  p3::ScopeExit done([this] { UpdatingControls = false; });
  SetStatus({});
  cbSizeInPix->setChecked(Sizes.SizeInPix);
  lbSize->setText(Q(N_ExpSizeCaption(Sizes.SizeInPix)));
  mbSize->setEditText(Q(N_ExpSizeText(Sizes)));
  cbMantainAspect->setChecked(Sizes.MantainAspect);
  // One number stands for both axes, taken from the horizontal resolution.
  mbRes->setEditText(Q(p3::Format("%.3f", double(Sizes.ResDPI[0]))));
  int sel = -1;
  // Without a matching code the selection is cleared; of several entries with the same code the
  // last one is selected.
  for (size_t k = 0; k < FileFmts.size(); ++k)
    if (FileFmts[k].Code == FileFmt) sel = int(k);
  mbFileFormat->setCurrentIndex(sel);
}

void TN_ExpComponentForm::SetSizeByComp() {
  if (!CurPattern) return;
  TFPoint mm{};
  TPoint pix{};
  switch (CurPattern->GetCompSize(mm, pix, 0)) {
    case 1:
      // The size and its unit are set together, so that the field is shown in the unit the
      // component itself is defined in.
      Sizes.SizeMM = mm;
      Sizes.SizeInPix = false;
      break;
    case 2:
      Sizes.SizePix = pix;
      Sizes.SizeInPix = true;
      break;
    default:
      SetStatus(p3::Ru("Компонента не имеет фиксированного размера"));
      // The typed size stays in force when the component has none of its own.
      return;
  }
  ShowControls();
}

bool TN_ExpComponentForm::CheckRasterSize(int32_t ABytesPerPixel) {
  // At three bytes per pixel the limit concerns the formats from BMP to JPEG, so metafile and
  // markup output pass at once. This relies on their codes being adjacent. Print passes 4 and is
  // tested whatever the format is.
  if (ABytesPerPixel == 3 && (FileFmt < N_efmtBMP || FileFmt > N_efmtJPEG)) return true;
  double res = 0;
  TPoint pix{};
  // When the image does not fit, the call returns the lower resolution and the pixel size that
  // belongs to it.
  if (N_ExpRasterFits(Sizes.SizePix, ABytesPerPixel, Sizes.ResDPI[0], res, pix)) return true;
  const std::string q = p3::Format(p3::Ru("Разрешение должно быть уменьшено до %.3f DPI"), res);
  // Any answer but 1 refuses the reduction, and the caller gives up with the sizes unchanged.
  if (N_MessageDlg(q, 3, 4 | 8, "") != 1) return false;
  Sizes.ResDPI[0] = Sizes.ResDPI[1] = float(res);
  // Sizes and the file parameters both carry the resolution, and the file would be marked with the
  // old one if this copy were missed.
  ImageFilePar.IFPResDPI[0] = ImageFilePar.IFPResDPI[1] = float(res);
  Sizes.SizePix = pix;
  const bool inPix = Sizes.SizeInPix;
  Sizes.SizeInPix = true;  // the pixel sides are the ones given
  ShowControls();
  Sizes.SizeInPix = inPix;
  if (!inPix) {
    // The millimetres are worked out again from the rounded pixel size: 1000 pixels at 100 DPI are
    // 1000 * 25.4 / 100 = 254 mm. The second ShowControls then puts the field back into the user's
    // unit.
    Sizes.SizeMM = {float(pix.X * 25.4 / res), float(pix.Y * 25.4 / res)};
    ShowControls();
  }
  return true;
}

void TN_ExpComponentForm::DrawRaster(TN_GlobCont& G) {
  // The steps depend on each other: the canvas is set up and sized, the pattern becomes the root
  // and is prepared, and the destination rectangle is set before anything is drawn.
  G.InitDst(N_omCanvas, N_ctRaster);
  G.DstOCanv->SetCurCRectSize(Sizes.SizePix.X, Sizes.SizePix.Y, pf32bit);
  G.SetVCTreeRoot(CurPattern);
  // The pattern now points to a context that is a local variable of the caller, so the callers
  // clear GCont through a scope guard.
  CurPattern->GCont = &G;
  CurPattern->PrepRootComp();
  // The right and bottom edges are inclusive: 300 x 200 pixels give {0, 0, 299, 199}.
  const TRect R{0, 0, Sizes.SizePix.X - 1, Sizes.SizePix.Y - 1};
  G.SetDstPixRect(R, Sizes.SizeMM);
  G.DrawVCTreeRoot(R);
}

void TN_ExpComponentForm::StartMetafile(TN_GlobCont& G) {
  G.InitDst(N_omCanvas, N_ctMetafile);
  G.SetVCTreeRoot(CurPattern);
  CurPattern->GCont = &G;
  CurPattern->PrepRootComp();
  const TRect R{0, 0, Sizes.SizePix.X - 1, Sizes.SizePix.Y - 1};
  G.SetDstPixRect(R, Sizes.SizeMM);
  // Recording begins once the size is known and before the first drawing call; the caller must end
  // it with FinishMetafileDst, which returns the bytes.
  G.StartMetafileDst();
  G.DrawVCTreeRoot(R);
}

std::string TN_ExpComponentForm::CurFileName() {
  std::string name = frFName->GetFileName();
  // The frame returns this marker in place of a name; callers test for the empty string instead.
  if (name == "!NotAString!") return {};
  // The extension follows the format, not the typed text: "map.bmp" with the GIF extension becomes
  // "map.gif". The field is changed as well, so the user sees the name really used.
  name = p3::ChangeFileExt(name, FileExt);
  frFName->mbFileName->setEditText(Q(p3::ShownPath(name)));
  return name;
}

bool TN_ExpComponentForm::ForceFolderOf(const std::string& AFileName) {
  const std::string dir = p3::ExtractFileDir(AFileName);
  // A name without a folder needs none created and counts as success.
  return dir.empty() || K_ForceDirPath(dir);
}

bool TN_ExpComponentForm::CreateFile() {
  WaitCursor wait;
  const std::string notCreated = p3::Ru("  Файл не создан");
  // ReadControls must come first, as it sets the FileFmt that the other two tests use.
  if (!ReadControls() || FileFmt == N_efmtPrinter || !CheckRasterSize()) {
    SetStatus(notCreated);
    return false;
  }
  // The codes from BMP to VML are the ones that the switch below can write.
  if (FileFmt < N_efmtBMP || FileFmt > N_efmtVML) {
    N_ShowWarning("File Type is not Given!");
    SetStatus(notCreated);
    return false;
  }
  SetStatus(p3::Ru("  Создание файла ... "));
  // CurFileName takes its extension from FileExt, which ReadControls has just set for this format.
  const std::string name = CurFileName();
  if (name.empty()) {
    SetStatus(notCreated);
    return false;
  }
  if (!ForceFolderOf(name)) {
    N_ShowWarning("Wrong file path!");
    SetStatus(notCreated);
    return false;
  }
  TN_GlobCont G;
  // Declared after G, the guard runs before G is destroyed, so the pattern never points to a dead
  // context.
  p3::ScopeExit unbind([this] { CurPattern->GCont = nullptr; });
  switch (FileFmt) {
    case N_efmtBMP:
    case N_efmtGIF:
    case N_efmtJPEG:
      DrawRaster(G);
      N_ExpWriteRasterFile(*G.DstOCanv, G.DstPixRect, name, FileFmt, ImageFilePar);
      break;
    case N_efmtEMF: {
      StartMetafile(G);
      const std::vector<uint8_t> b = G.FinishMetafileDst();
      p3::WriteFileAtomic(name, std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
      break;
    }
    default: {
      // HTML lines of the context; the VML page is finished first.
      // Both write the elements' VML lines; code 6 wraps them in a page.
      G.InitDst(N_omVML, N_ctMeasure);
      G.SetVCTreeRoot(CurPattern);
      CurPattern->GCont = &G;
      CurPattern->PrepRootComp();
      const TRect R{0, 0, Sizes.SizePix.X - 1, Sizes.SizePix.Y - 1};
      G.SetDstPixRect(R, Sizes.SizeMM);
      G.GCImageRect = R;
      G.GCImageSize = Sizes.SizePix;
      if (FileFmt == N_efmtVML) {
        G.FinishVMLPage();
      } else {
        G.DrawVCTreeRoot(R);
        // Pushes out what the line buffer still holds, so that the end of the drawing is in the
        // list when it is saved.
        if (G.GCOutSLBuf) G.GCOutSLBuf->AddTokenAndFlush("");
      }
      G.GCHTMLSL->SaveToFile(name);
    }
  }
  SetStatus(p3::Ru("Изображение записано в Файл ") + p3::ExtractFileName(name));
  return true;
}

bool TN_ExpComponentForm::CopyToClipboard() {
  WaitCursor wait;
  if (!ReadControls()) return false;
  // The clipboard picture does not depend on the file format chosen. Setting BMP makes
  // CheckRasterSize apply its limit, and the next ReadControls restores the code from the list.
  FileFmt = N_efmtBMP;
  if (!CheckRasterSize()) return false;
  p3::ScopeExit unbind([this] {
    if (CurPattern) CurPattern->GCont = nullptr;
  });
  QImage bitmap;
  std::vector<uint8_t> emf;
  // Each kind is drawn into a context of its own, since one context has a single destination type.
  if (miCopyRasterToClipboard->isChecked()) {
    TN_GlobCont G;
    DrawRaster(G);
    bitmap = N_OCanvRectToBitmap(*G.DstOCanv, G.DstPixRect);
  }
  if (miCopyEMFToClipboard->isChecked()) {
    TN_GlobCont G;
    StartMetafile(G);
    emf = G.FinishMetafileDst();
  }
  // Both asked for go to the clipboard in one offer, so a reader finds either.
  const std::string_view emfBytes(reinterpret_cast<const char*>(emf.data()), emf.size());
  // The metafile goes in as a view of the local vector, which therefore has to stay alive until
  // these calls are done.
  if (!bitmap.isNull() && !emf.empty())
    p3::GetClipboard().SetPictureAndBytes(N_BitmapAsClipboardPicture(bitmap), N_MetafileMime, emfBytes);
  else if (!bitmap.isNull())
    N_CopyBitmapToClipboard(bitmap);
  else if (!emf.empty())
    N_CopyMetafileToClipboard(emfBytes);
  SetStatus(p3::Ru("Изображение записано в буфер обмена"));
  return true;
}

void TN_ExpComponentForm::PageSetup() {
  if (!ReadControls()) return;
  TN_PageSetupForm* F = N_CreatePageSetupForm({0, 0, 0, 0}, Sizes.MantainAspect, Sizes.SizeMM.X, Sizes.SizeMM.Y, this);
  // Result 1 means accepted; margins and size are taken over together. The dialog gives the size
  // in millimetres, so the unit is switched as well.
  if (F->ShowModal() == 1) {
    Margins = F->Margins;
    Sizes.SizeInPix = false;
    Sizes.SizeMM = {float(F->ImageSize.X), float(F->ImageSize.Y)};
    ShowControls();
  }
  ShowPrinterInfo();
  SetStatus({});
}

void TN_ExpComponentForm::PrinterSetup() {
  N_Printer().SetupDialog(this);
  SetStatus({});
  // The labels are refreshed by the timer 100 ms later instead of directly after the dialog.
  Timer.start();
}

void TN_ExpComponentForm::ShowPrinterInfo() {
  TN_Printer& P = N_Printer();
  const PrinterCaps C = P.Caps();
  lbPrinterName->setText(Q(P.Name()));
  p3::GetClipboard().SetText8(P.Name());
  lbResolution->setText(Q(p3::Format(p3::Ru("Разрешение (X,Y) : %d x %d DPI"), C.LogPixelsX, C.LogPixelsY)));
  // Pixels to millimetres: 4960 pixels at 600 DPI are 4960 * 25.4 / 600, shown as 210.0. A printer
  // that reports no resolution gives 0 instead of a division by zero.
  const double w = C.LogPixelsX > 0 ? C.PhysicalWidth * 25.4 / C.LogPixelsX : 0;
  const double h = C.LogPixelsY > 0 ? C.PhysicalHeight * 25.4 / C.LogPixelsY : 0;
  lbPaperSize->setText(Q(p3::Format(p3::Ru("Бумага (X,Y) : %.1f x %.1f mm"), w, h)));
  edNumCopies->setText(Q(p3::Format(" %d", P.Copies())));
}

void TN_ExpComponentForm::SetPageNumber(bool AReadEdit) {
  // True starts from the number in the field; Print then passes false for its pages, so that the
  // count raised by newPage is not overwritten.
  if (AReadEdit) PageNum = p3::StrToInt(p3::Trim(p3::FromQString(edFirstPageNum->text())));
  N_SetPatternPageNumber(CurPattern, PageNum);
}

TN_UDBase* TN_ExpComponentForm::PrepRowObject(int32_t ARow, std::string& ACaption) {
  ACaption.clear();
  TN_UDBase* o = ARow >= 0 && ARow < int32_t(RowObjects.size()) ? RowObjects[size_t(ARow)] : nullptr;
  if (auto* w = dynamic_cast<TK_UDQzWCartWin*>(o)) {
    // Prepares the map layers for this row's cartogram window. The pattern is drawn afterwards, so
    // this call has to come directly before the drawing of its row.
    w->PrepCartLayers();
    ACaption = std::string(w->ObjAliase.view());
    if (ACaption.empty()) ACaption = std::string(w->ObjName.view());
    return w;
  }
  // Other objects and rows out of range give nullptr, and Print then goes on to the next row.
  return nullptr;
}

void TN_ExpComponentForm::AbortPrinting() {
  // The loop in Print tests this flag before each row, so the image in progress is finished and no
  // further one is begun.
  PrintAborted = true;
  N_AddErrLine("Printing Aborted!");
  SetStatus(p3::Ru("Печать прервана!"));
  TN_Printer& P = N_Printer();
  if (P.Printing())
    P.Abort();
  else
    SetStatus(p3::Ru("Нет текущей печати"));
}

void TN_ExpComponentForm::Print() {
  if (!ReadControls() || !CurPattern) return;
  // Takes the first page number from the field; later pages count on from it.
  SetPageNumber(true);
  const bool emulate = miEmulatePrinting->isChecked(), raster = miRasterPrinting->isChecked();
  TN_Printer& P = N_Printer();
  int32_t copies = 1;
  std::string fileName;
  TRect prnRect{};
  // With intermediate raster printing the image is drawn at SizePix, so its size is tested at four
  // bytes per pixel.
  if (raster && !CheckRasterSize(4)) return;
  if (emulate) {
    // Without the raster switch the emulation writes metafiles, and the extension has to be
    // changed before CurFileName applies it.
    if (!raster) FileExt = ".emf";
    fileName = CurFileName();
    if (fileName.empty()) return;
    N_AddErrLine("Emulate printing, writing to files: ");
    if (!ForceFolderOf(fileName)) {
      N_ShowWarning("Wrong file path!");
      N_AddErrLine("Wrong file path!");
      SetStatus(p3::Ru("Недопустимый путь к файлу ") + fileName);
      return;
    }
  } else {
    // The printable area inside the margins, in printer pixels with inclusive edges, hence the + 1
    // in the sides below.
    N_CalcPrinterPixRect(P.Caps(), Margins, prnRect);
    const double pw = prnRect.Right - prnRect.Left + 1, ph = prnRect.Bottom - prnRect.Top + 1;
    // Asks when an upright sheet meets a wide image. A printable area of 190 x 277 mm has the
    // ratio 1.46 and an image of 300 x 200 mm has 0.67, so the question appears; an upright image
    // does not raise it.
    if (pw > 0 && ph / pw > 0.9 && Sizes.SizeMM.X > 0 && Sizes.SizeMM.Y / Sizes.SizeMM.X < 0.9) {
      const int32_t a = N_MessageDlg(
          p3::Ru("Ориентация изображения и принтера не совпадают. Изменить ориентацию принтера?"), 0, 1 | 2 | 8, "");
      // Answers 2 and 0 give up before a document is begun; 6 turns the sheet, and any other
      // answer prints on it as it is.
      if (a == 2 || a == 0) return;
      if (a == 6) {
        P.SetLandscape(!P.Landscape());
        // Turning the sheet exchanges its sides, so the printable area has to be computed again.
        N_CalcPrinterPixRect(P.Caps(), Margins, prnRect);
      }
    }
    copies = p3::StrToInt(p3::Trim(p3::FromQString(edNumCopies->text())));
    // The number of copies is set before BeginDoc opens the document.
    P.SetCopies(copies);
    if (!P.BeginDoc()) {
      SetStatus("Printer Error!");
      return;
    }
  }
  WaitCursor wait;
  // Clears an abort left from an earlier run, which would otherwise end the loop before its first
  // row.
  PrintAborted = false;
  p3::ScopeExit unbind([this] {
    if (CurPattern) CurPattern->GCont = nullptr;
  });
  N_AddErrLine(p3::Format(p3::Ru("%s Начало печати на %s,  (%d экз.)"), p3::FormatDateTime("hh:nn:ss", p3::Now()),
                          P.Name(), copies));
  N_AddErrLine(p3::Ru("Имя основы (шаблона): ") + std::string(CurPattern->ObjName.view()));

  // One image: drawn and written or printed.
  auto printOne = [&](std::string name) {
    // Writes the running page number into the pattern without reading the field again.
    SetPageNumber(false);
    if (emulate) {
      TN_GlobCont G;
      if (raster) {
        DrawRaster(G);
        N_ExpWriteRasterFile(*G.DstOCanv, G.DstPixRect, fileName, FileFmt, ImageFilePar);
      } else {
        StartMetafile(G);
        const std::vector<uint8_t> b = G.FinishMetafileDst();
        p3::WriteFileAtomic(fileName, std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
      }
      name += " in " + fileName;
    } else {
      // The canvas has no printer device: the image is drawn into a raster
      // of the printable rect at the printer's resolution (within the raster
      // cap), or of SizePix with raster printing, and stretched onto it.
      TN_ExpSizes keep = Sizes;
      p3::ScopeExit back([&] { Sizes = keep; });
      if (!raster) {
        TPoint pix{prnRect.Right - prnRect.Left + 1, prnRect.Bottom - prnRect.Top + 1};
        double res = 0;
        TPoint small{};
        // Four bytes per pixel are counted for the raster. If the printable area is over the
        // limit, the smaller size is used and DrawImage enlarges the picture to prnRect.
        if (!N_ExpRasterFits(pix, 4, 1, res, small)) pix = small;
        Sizes.SizePix = pix;
      }
      TN_GlobCont G;
      DrawRaster(G);
      P.DrawImage(N_OCanvRectToBitmap(*G.DstOCanv, G.DstPixRect), prnRect);
    }
    N_AddErrLine(p3::Format("Page=%d, %s", PageNum, name));
    SetStatus(name + p3::Ru("  напечатан"));
  };
  auto newPage = [&] {
    // Page number and target move on together: a new file name in emulation, a new sheet on the
    // printer.
    ++PageNum;
    if (emulate)
      fileName = N_ExpNextPageFile(fileName);
    else
      P.NewPage();
  };

  int32_t count = 0;
  if (DataShown) {
    // The selection is widened to one unbroken range: with rows 2 and 5 selected, rows 2 to 5 are
    // printed.
    int first = -1, last = -1;
    for (const QModelIndex& i : RAEditFrame->selectionModel()->selectedRows()) {
      if (first < 0 || i.row() < first) first = i.row();
      if (i.row() > last) last = i.row();
    }
    // Without a selection the current row is printed, or the first one when there is no current
    // row.
    if (first < 0) first = last = std::max(RAEditFrame->currentRow(), 0);
    for (int r = first; r <= last && !PrintAborted; ++r) {
      std::string caption;
      if (!PrepRowObject(r, caption)) continue;
      if (r > first) newPage();
      printOne("\"" + caption + "\"");
      ++count;
      QApplication::processEvents();  // lets the abort command in
    }
    count = last - first + 1;
  } else {
    // Without a data table the pattern is printed once, as it stands.
    printOne("\"Visual Pattern\"");
    count = 1;
  }
  std::string result;
  if (emulate) {
    // Leaves the name after the last one written in the field, so that the next run goes on from
    // there.
    frFName->mbFileName->setEditText(Q(p3::ShownPath(N_ExpNextPageFile(fileName))));
  } else if (P.Printing()) {
    // EndDoc is for a document that is still open; an aborted one is no longer printing and is
    // passed over.
    P.EndDoc();
  }
  if (PrintAborted)
    result = p3::Ru("Печать аварийно завершена");
  else if (emulate)
    result = p3::Format(p3::Ru("     Записано %d файлов"), count);
  else
    result = p3::Format(p3::Ru("     Напечатано %d изображений (%d страниц)"), count, count * copies);
  N_AddErrLine(result);
  N_AddErrLine("");
  SetStatus(result);
}

void TN_ExpComponentForm::PreviewSmall() {
  if (!ReadControls()) return;
  std::string caption;
  // Preparing the row first makes the preview show its data; the caption stays empty for other
  // objects, and the pattern's name is used instead.
  if (DataShown && RAEditFrame->currentRow() >= 0) PrepRowObject(RAEditFrame->currentRow(), caption);
  if (caption.empty()) caption = std::string(CurPattern->ObjName.view());
  SetPageNumber(true);
  // The address of PreviewForm lets one preview window serve again on the next call, and a filled
  // PreviewForm makes PatternChosen refresh it.
  N_ShowCompInRastVCTForm(CurPattern, &PreviewForm, this, caption);
}

void TN_ExpComponentForm::PrinterPreview() {
  std::string caption;
  if (DataShown && RAEditFrame->currentRow() >= 0) PrepRowObject(RAEditFrame->currentRow(), caption);
  if (!ReadControls()) return;
  if (caption.empty()) caption = std::string(CurPattern->ObjName.view());
  SetPageNumber(true);
  TN_RastVCTForm* W = N_GetRastVCTFormInVar(&PreviewForm, this);
  TN_Rast1Frame& F = W->RFrame->RFrame;
  // The root is set first, and the canvas and frame sizes are then written over with the output's
  // own.
  F.SetRVCTreeRootAndSize(CurPattern, Sizes.SizePix.X, Sizes.SizePix.Y);
  // The destination is the output's pixel rect whatever size the pattern
  // gives itself: the frame draws it at SizePix.
  F.OCanv->SetCurCRectSize(Sizes.SizePix.X, Sizes.SizePix.Y);
  F.CompPixSize = Sizes.SizePix;
  F.LogFrameRect = {0, 0, Sizes.SizePix.X - 1, Sizes.SizePix.Y - 1};
  // The float rectangle repeats the integer one and must be kept equal to it; AdjustDstSrcRects
  // comes after both are set.
  F.LogFrameFRect = N_IRectToFRect(F.LogFrameRect);
  F.AdjustDstSrcRects();
  W->SetCaption(caption);
  W->show();
  F.RedrawAllAndShow();
  F.PixZoomMode = 1;
}

void TN_ExpComponentForm::ViewProtocol() {
  N_ShowProtocol(p3::Ru("Протокол вывода на печать"), this);
}

void N_ExpWriteRasterFile(TN_OCanvas& C, const TRect& R, const std::string& FileName, int32_t Format,
                          const TN_ImageFilePar& Params) {
  const QImage* img = N_CanvasImage(C);
  // TRect has inclusive edges while QRect takes a width and height, hence the + 1: 0..299 is 300
  // pixels wide.
  const QRect rect(R.Left, R.Top, R.Right - R.Left + 1, R.Bottom - R.Top + 1);
  // BMP and JPEG are encoded straight from the canvas's image when it has one and the rectangle
  // lies inside it; all other cases go through the general export.
  if ((Format != N_efmtBMP && Format != N_efmtJPEG) || !img || !img->rect().contains(rect)) {
    // The export takes a pointer to changeable parameters, so it is given a copy and the caller's
    // constant stays as it is.
    TN_ImageFilePar p = Params;
    N_ExportOCanvRect(C, FileName, uint8_t(Format), R, &p);
    return;
  }
  // The resolution is passed on only when both axes have one; otherwise both are 0.
  const bool res = Params.IFPResDPI[0] > 0 && Params.IFPResDPI[1] > 0;
  const double dpiX = res ? Params.IFPResDPI[0] : 0, dpiY = res ? Params.IFPResDPI[1] : 0;
  if (Format == N_efmtJPEG) {
    // The encoder reads the canvas's rows as it goes.
    p3::WriteFileAtomic(FileName, N_EncodeJPEGFromQImage(*img, rect, dpiX, dpiY, Params.IFPJPEGQuality));
    return;
  }
  // One pass from the canvas's rows to the encoder's pixels.
  TN_RawImage raw = N_QImageToRaw(rect == img->rect() ? *img : img->copy(rect));
  raw.DpiX = dpiX;
  raw.DpiY = dpiY;
  p3::WriteFileAtomic(FileName, N_EncodeBMP(raw));
}

TN_ExpComponentForm* N_CreateExpComponentForm(TN_BaseForm* AOwner) {
  auto* F = new TN_ExpComponentForm;
  // Set before the window is shown, because showEvent builds the proposed file name from it.
  F->FileNamePrefix = "Pict_";
  TN_BaseForm::BaseFormInit(F, AOwner);
  F->ShowPrinterInfo();
  F->DataShown = false;
  return F;
}

void N_InstallExportUi() {
  // The hook set is read, one entry is changed and the set is written back, so hooks installed by
  // others remain.
  TK_QzCartMapHooks h = K_QzCartMapHooks();
  h.PrintMap = [](TK_UDQzWCartWin* ACartWin, TN_UDBase* AMapDescr, TN_BaseForm* AOwner,
                  const std::function<void(int32_t)>& APatternChosen) {
    TN_ExpComponentForm* F = N_CreateExpComponentForm(AOwner);
    // The map description's visual pattern: its map drawing component.
    TN_UDBase* comp = AMapDescr ? K_GetUDRefAt(K_QzRecField(AMapDescr, 4, TK_QzFieldKind::UDRef)) : nullptr;
    // Without a map description the first pattern index and a null component are passed on, and
    // the window opens without a pattern.
    int32_t cur = 0;
    if (AMapDescr) std::memcpy(&cur, K_QzRecField(AMapDescr, 16, TK_QzFieldKind::Int), 4);
    // The patterns come before the data, so CurPattern is already set when filling the table
    // starts a preview.
    F->SetVisualPatterns(comp, cur, APatternChosen);
    // The cartogram window is wrapped in an array of one element, because the form takes its rows
    // from an array.
    TK_RArray* data = K_RCreateByTypeName("TN_UDBase", 1, 2);
    K_PutUDRefAt(data->ElemPtr(0), ACartWin);
    F->SetDataRArray(data);
    // The form holds a reference of its own by now, so the one from creating the array is given
    // back here.
    TK_RArray::ARelease(data);
    F->show();
  };
  K_SetQzCartMapHooks(h);
}
