// The base form, its ownership rules and the form services.
#include "forms/ui/base_form.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QScreen>
#include <QShowEvent>
#include <QToolBar>

#include <algorithm>
#include <map>

#include "base/ini_values.h"
#include "base/text_scan.h"
#include "forms/form_state.h"
#include "forms/ui/window_kit.h"
#include "platform/exceptions.h"
#include "platform/messages.h"
#include "platform/text.h"
#include "platform/ui/messages_qt.h"

namespace {
std::vector<QWidget*>& AppForms() {
  static std::vector<QWidget*> forms;
  return forms;
}
const char kFormsSection[] = "N_Forms";
const char kAbsent[] = "!Absent!";
}  // namespace

// ---- the application's forms ----

void K_AddAppForm(QWidget* AForm) {
  if (AForm && std::find(AppForms().begin(), AppForms().end(), AForm) == AppForms().end())
    AppForms().push_back(AForm);
}

void K_RemoveAppForm(QWidget* AForm) {
  auto& v = AppForms();
  v.erase(std::remove(v.begin(), v.end(), AForm), v.end());
}

const std::vector<QWidget*>& K_AppForms() { return AppForms(); }

// ---- TN_BaseForm ----

TN_BaseForm::TN_BaseForm(QWidget* AParent) : QWidget(AParent, Qt::Window) {
  setAttribute(Qt::WA_DeleteOnClose);
  K_AddAppForm(this);
}

TN_BaseForm::~TN_BaseForm() {
  K_RemoveAppForm(this);
  if (closed_) return;
  // Destroyed without closing (the application ends): nothing may reach this
  // form any more, but lists of other forms are not run from a destructor.
  FreeOwnedObjects();
  if (BFDisableOnCloseList)
    for (int32_t i = 0; i < BFDisableOnCloseList->Count(); ++i) BFDisableOnCloseList->Items(i)->Active = false;
  delete BFDisableOnCloseList;
  BFDisableOnCloseList = nullptr;
  delete BFRunOnCloseList;
  BFRunOnCloseList = nullptr;
  if (ownerGuard_) --ownerGuard_->BFOwnedFormsCounter;
}

void TN_BaseForm::BaseFormInit(TN_BaseForm* AForm, TN_BaseForm* AOwner) {
  if (!AForm) return;
  if (AForm->BFIniName.empty()) AForm->BFIniName = AForm->ComponentName();
  AForm->BFDisableOnCloseList = new TN_ActListObj;
  AForm->BFRunOnCloseList = new TN_ActListObj;
  AForm->MemIniToCurState();

  auto* save = new TN_ProcOfObjActObj([AForm] { AForm->CurStateToMemIni(); });
  save->Name = "CurStateToMemIni: " + AForm->ComponentName() + ", " + AForm->Caption();
  AForm->BFDisableOnCloseList->AddAction(save);
  if (N_CurStateActList) N_CurStateActList->AddAction(save);

  auto* arch = new TN_ProcOfObjActObj([AForm] { AForm->CurArchiveChanged(); });
  arch->Name = "CurArchiveChanged";
  AForm->BFDisableOnCloseList->AddAction(arch);
  if (N_CurArchChangedActList) N_CurArchChangedActList->AddAction(arch);

  if (AOwner) {
    auto* close = new TN_CloseFormActObj(AForm);
    AForm->BFDisableOnCloseList->AddAction(close);
    if (AOwner->BFRunOnCloseList) AOwner->BFRunOnCloseList->AddAction(close);
    AForm->BFOwnerForm = AOwner;
    AForm->ownerGuard_ = AOwner;
    ++AOwner->BFOwnedFormsCounter;
  }
}

void TN_BaseForm::AddAction(TN_BaseForm* AForm, TN_BaseActionObj* AAction, TN_BaseForm* AOtherForm,
                            const std::string& AName) {
  AAction->Name = AName;
  // Held by a list at once, so that it is freed with the last list.
  TN_ActListObj* keep = new TN_ActListObj;
  keep->AddAction(AAction);
  if (AForm->BFRunOnCloseList) AForm->BFRunOnCloseList->AddAction(AAction);
  if (AOtherForm && AOtherForm->BFDisableOnCloseList) AOtherForm->BFDisableOnCloseList->AddAction(AAction);
  delete keep;  // the action lives on in the lists it joined (none: freed)
}

void TN_BaseForm::AddProcOfObjAction(TN_BaseForm* AForm, TN_BaseForm* AOtherForm, const std::string& ASuffix,
                                     std::function<void()> AMethod) {
  if (AForm) AddAction(AForm, new TN_ProcOfObjActObj(std::move(AMethod)), AOtherForm, "ProcObj" + ASuffix);
}

void TN_BaseForm::FreeOwnedObjects() {
  std::vector<p3::TObject*> objects;
  objects.swap(BFOwnedObjects);
  for (p3::TObject* o : objects) delete o;
}

void TN_BaseForm::FormClose(TN_CloseAction& Action) {
  Action = caFree;
  CurStateToMemIni();
  FreeOwnedObjects();
  if (BFDisableOnCloseList) {
    for (int32_t i = 0; i < BFDisableOnCloseList->Count(); ++i) BFDisableOnCloseList->Items(i)->Active = false;
    delete BFDisableOnCloseList;
    BFDisableOnCloseList = nullptr;
  }
  N_ExecAndFreeActList(BFRunOnCloseList);
  P3_ASSERT(BFOwnedFormsCounter == 0, "BFOwnedFormsCounter <> 0!");
  if (ownerGuard_) --ownerGuard_->BFOwnedFormsCounter;
  ownerGuard_ = nullptr;
}

bool TN_BaseForm::CloseOwnedForms() {
  if (!BFRunOnCloseList) return true;
  // Registration order; a closing action stays active while its form is
  // open (the form's own close deactivates it), so a refused close can be
  // tried again with the next close of this form.
  bool allClosed = true;
  for (int32_t i = 0; i < BFRunOnCloseList->Count(); ++i) {
    auto* a = dynamic_cast<TN_CloseFormActObj*>(BFRunOnCloseList->Items(i));
    if (!a || !a->Active || !a->Form) continue;
    a->Form->Close();
    if (a->Active) allClosed = false;
  }
  return allClosed;
}

void TN_BaseForm::showEvent(QShowEvent* AEvent) {
  QWidget::showEvent(AEvent);
  if (fitted_ || AEvent->spontaneous()) return;
  fitted_ = true;
  // the first show: the size the content needs, unless the user's size was
  // kept
  if (!sizeRestored_) K_FitWindowToContent(this);
}

void TN_BaseForm::closeEvent(QCloseEvent* AEvent) {
  if (closed_) {  // closed already; Qt may ask again while hiding
    AEvent->accept();
    return;
  }
  if (!FormCloseQuery() || !CloseOwnedForms()) {
    AEvent->ignore();
    return;
  }
  TN_CloseAction action = caHide;
  try {
    FormClose(action);
  } catch (const p3::Exception& e) {
    // An error cannot leave a window's close handler: report it.
    action = caFree;
    p3::MessageDlg(e.Message(), p3::mtError, p3::mbOK);
  }
  if (action == caNone) {
    AEvent->ignore();
    return;
  }
  // Closed by the close box while shown modally: Cancel, as the platform does.
  if (modalLoop_ && ModalResult == 0) ModalResult = 2;
  closed_ = action == caFree;
  setAttribute(Qt::WA_DeleteOnClose, action == caFree);
  AEvent->accept();
  if (modalLoop_) {
    if (modalResultOut_) *modalResultOut_ = ModalResult;
    modalLoop_->quit();
  }
}

void TN_BaseForm::CurStateToMemIni() {
  if (!N_CurMemIni || BFIniName.empty()) return;  // no ini name: a plain, unregistered window
  N_StringToMemIni(kFormsSection, BFIniName,
                   std::to_string(Left()) + " " + std::to_string(Top()) + " " + std::to_string(Width()) + " " +
                       std::to_string(Height()));
}

void TN_BaseForm::MemIniToCurState() {
  if (!N_CurMemIni || BFIniName.empty()) return;
  std::string s;
  N_MemIniToString(kFormsSection, BFIniName, kAbsent, s);
  if (s == kAbsent) return;
  int32_t v[4];
  for (int32_t& x : v) {
    x = N_ScanInteger(s);
    if (x == N_NotAnInteger) return;  // a damaged text leaves the geometry
  }
  SetBounds(v[0], v[1], v[2], v[3]);
  sizeRestored_ = true;
}

std::string TN_BaseForm::ComponentName() const { return p3::FromQString(objectName()); }

void TN_BaseForm::Close() { close(); }

std::string TN_BaseForm::Caption() const { return p3::FromQString(windowTitle()); }
void TN_BaseForm::SetCaption(const std::string& ACaption) { setWindowTitle(p3::ToQString(ACaption)); }

int32_t TN_BaseForm::Left() const { return geometry().x(); }
int32_t TN_BaseForm::Top() const { return geometry().y(); }
int32_t TN_BaseForm::Width() const { return geometry().width(); }
int32_t TN_BaseForm::Height() const { return geometry().height(); }

void TN_BaseForm::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  setGeometry(ALeft, ATop, AWidth, AHeight);
}

void TN_BaseForm::SetLeftTop(int32_t ALeft, int32_t ATop) { setGeometry(ALeft, ATop, Width(), Height()); }

int32_t TN_BaseForm::ShowModal() {
  int32_t result = 0;
  ModalResult = 0;
  QEventLoop loop;
  modalLoop_ = &loop;
  modalResultOut_ = &result;
  QPointer<TN_BaseForm> self(this);
  setWindowModality(Qt::ApplicationModal);
  show();
  loop.exec(QEventLoop::DialogExec);
  if (self) {
    modalLoop_ = nullptr;
    modalResultOut_ = nullptr;
    setWindowModality(Qt::NonModal);
  }
  return result;
}

void TN_BaseForm::EndModalWait() {
  if (!modalLoop_) return;
  // no longer waiting from here on, though the loop ends only once the
  // event under way is handled
  modalLoop_->quit();
  modalLoop_ = nullptr;
  modalResultOut_ = nullptr;
}

void TN_BaseForm::SetModalResult(int32_t AResult) {
  ModalResult = AResult;
  if (modalLoop_ && AResult != 0) close();
}

// ---- TK_FormBase ----

void TK_FormBase::FormClose(TN_CloseAction& Action) {
  if (CloseNotify) CloseNotify(this, true);
  TN_BaseForm::FormClose(Action);
}

void N_CloseActionFree(TN_CloseAction& Action) { Action = caFree; }

void K_RunGuarded(const std::function<void()>& AProc) {
  try {
    AProc();
  } catch (const p3::Exception& e) {
    p3::MessageDlg(e.Message(), p3::mtError, p3::mbOK);
  }
}

// ---- form services ----

QWidget* K_GetOwnerForm(QObject* AComponent) {
  for (QObject* p = AComponent ? AComponent->parent() : nullptr; p; p = p->parent()) {
    auto* w = qobject_cast<QWidget*>(p);
    if (w && w->isWindow()) return w;
  }
  return nullptr;
}

QWidget* K_GetFrameOwnerForm(QWidget* AFrame) { return K_GetOwnerForm(AFrame); }

namespace {
bool IsOpenForm(QWidget* w) {
  auto* bf = qobject_cast<TN_BaseForm*>(w);
  return !bf || !bf->IsClosed();
}
std::string IniNameOf(QWidget* w) {
  auto* bf = qobject_cast<TN_BaseForm*>(w);
  return bf ? bf->BFIniName : std::string();
}
}  // namespace

QWidget* K_SearchOpenedForm(const QMetaObject& AClass, const std::string& AIniName, TN_BaseForm* AOwnerForm,
                            const std::function<bool(QWidget*)>& ACheck, bool AForward, QWidget* ASkipForm) {
  const std::vector<QWidget*> forms = AppForms();  // a check may open or close forms
  const size_t n = forms.size();
  for (size_t k = 0; k < n; ++k) {
    QWidget* w = forms[AForward ? k : n - 1 - k];
    if (w == ASkipForm || !IsOpenForm(w) || !w->metaObject()->inherits(&AClass)) continue;
    auto* bf = qobject_cast<TN_BaseForm*>(w);
    if (!AIniName.empty() && (!bf || bf->BFIniName != AIniName)) continue;
    if (AOwnerForm && (!bf || bf->BFOwnerForm != AOwnerForm)) continue;
    if (ACheck && !ACheck(w)) continue;
    return w;
  }
  return nullptr;
}

void K_PlaceFormBySibling(QWidget* AForm, int32_t ADX, int32_t ADY) {
  if (!AForm) return;
  const std::string ini = IniNameOf(AForm);
  const QMetaObject* cls = AForm->metaObject();
  QWidget* sib = K_SearchOpenedForm(
      *cls, "", nullptr, [&](QWidget* w) { return w->metaObject() == cls && IniNameOf(w) == ini; }, false, AForm);
  if (!sib) return;
  const QRect g = AForm->geometry();
  AForm->setGeometry(sib->geometry().x() + ADX, sib->geometry().y() + ADY, g.width(), g.height());
}

QSize K_FittedWindowSize(const QWidget* AWindow, QSize ASize) {
  if (!AWindow || !AWindow->screen()) return ASize;
  const QRect work = AWindow->screen()->availableGeometry();
  QSize need = AWindow->sizeHint().expandedTo(AWindow->minimumSizeHint()).boundedTo(work.size() * 2 / 3);
  // tool bars wider than that take the width they need, up to the work area
  need.setWidth(std::max(need.width(), K_ToolBarsWidth(AWindow)));
  return ASize.expandedTo(need).expandedTo(AWindow->minimumSize()).boundedTo(work.size());
}

int32_t K_ToolBarsWidth(const QWidget* AWindow) {
  if (!AWindow || !AWindow->screen()) return 0;
  std::map<int, std::pair<int, int>> rows;  // top -> (left, hinted widths)
  for (const QToolBar* tb : AWindow->findChildren<QToolBar*>()) {
    if (tb->isHidden() || tb->window() != AWindow || tb->actions().isEmpty()) continue;
    const QPoint at = tb->mapTo(AWindow, QPoint(0, 0));
    auto [it, fresh] = rows.try_emplace(at.y(), at.x(), 0);
    if (!fresh) it->second.first = std::min(it->second.first, at.x());
    it->second.second += tb->sizeHint().width();
  }
  int32_t need = 0;
  for (const auto& [top, row] : rows) need = std::max(need, 2 * std::max(row.first, 0) + row.second);
  // up to the work area's right edge: the window keeps its place
  const QRect work = AWindow->screen()->availableGeometry();
  const int32_t frame = AWindow->frameGeometry().width() - AWindow->width();
  return std::min(need, work.right() + 1 - std::max(AWindow->frameGeometry().left(), work.left()) - frame);
}

void K_KeepInWorkArea(QWidget* AWindow, int32_t AMinWidth) {
  if (!AWindow || !AWindow->isWindow() || !AWindow->screen()) return;
  const QRect work = AWindow->screen()->availableGeometry();
  QRect g = AWindow->frameGeometry();
  // past the right edge: narrower first (as far as AMinWidth), so that the
  // window keeps its place
  if (const int32_t over = g.right() - work.right(); over > 0 && AWindow->width() > AMinWidth) {
    AWindow->resize(std::max(AWindow->width() - over, AMinWidth), AWindow->height());
    g = AWindow->frameGeometry();
  }
  // the frame inside the work area (a window at the screen's edge moves in)
  if (!work.contains(g)) {
    g.moveLeft(std::clamp(g.left(), work.left(), std::max(work.left(), work.right() - g.width() + 1)));
    g.moveTop(std::clamp(g.top(), work.top(), std::max(work.top(), work.bottom() - g.height() + 1)));
    AWindow->move(g.topLeft());
  }
}

void K_FitWindowToContent(QWidget* AWindow) {
  if (!AWindow || !AWindow->isWindow() || !AWindow->screen()) return;
  const QSize size = K_FittedWindowSize(AWindow, AWindow->size());
  // what it needs without the tool bars' width (within two thirds)
  const int32_t plain =
      std::max({AWindow->minimumWidth(), AWindow->minimumSizeHint().width(),
                std::min(AWindow->sizeHint().width(), AWindow->screen()->availableGeometry().width() * 2 / 3)});
  if (size != AWindow->size()) AWindow->resize(size);
  K_KeepInWorkArea(AWindow, plain);
}

QHBoxLayout* K_ApplyCancelOKRow(QWidget* AOwner, QPushButton*& AApply, QPushButton*& ACancel, QPushButton*& AOK,
                                const std::string& AOKCaption, std::function<void()> AOnApply,
                                std::function<void()> AOnCancel, std::function<void()> AOnOK) {
  AApply = p3::NewButton(AOwner, "BtApply", p3::RuQString("Применить"), std::move(AOnApply));
  ACancel = p3::NewButton(AOwner, "BtCancel", p3::RuQString("Отказ"), std::move(AOnCancel));
  AOK = p3::NewButton(AOwner, "BtOK", p3::ToQString(AOKCaption), std::move(AOnOK));
  return p3::RightButtonRow({AApply, ACancel, AOK});
}
