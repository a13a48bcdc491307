// The base of almost every window: TN_BaseForm keeps its geometry in the
// program ini (section "N_Forms"), owns other forms and closes them when it
// closes, tells others through deferred actions that it is gone, and frees
// itself on close. TK_FormBase adds the close result and notification of the
// editors. Also the form services: owner form of a control, search of open
// forms, cascading a form over its sibling.
#pragma once
#include <QPointer>
#include <QHBoxLayout>
#include <QPushButton>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/deferred_actions.h"
#include "base/ui_controls.h"
#include "platform/objects.h"

class QCloseEvent;
class QShowEvent;
class QEventLoop;

// What happens to a window after its close handler: the platform's close
// actions.
enum TN_CloseAction { caNone, caHide, caFree, caMinimize };

class TN_BaseForm : public QWidget, public TN_ClosableFormIntf {
  Q_OBJECT
public:
  TN_BaseForm* BFOwnerForm = nullptr;
  int32_t BFOwnedFormsCounter = 0;
  TN_ActListObj* BFDisableOnCloseList = nullptr;  // list A
  TN_ActListObj* BFRunOnCloseList = nullptr;      // list B
  std::string BFIniName;                          // "" until BaseFormInit: the component name
  std::vector<p3::TObject*> BFOwnedObjects;       // freed on close, first to last
  int32_t ModalResult = 0;

  // A top-level window (the application is its owner), not yet registered.
  explicit TN_BaseForm(QWidget* AParent = nullptr);
  ~TN_BaseForm() override;

  // Registers a newly created form: ini name, action lists, restored state,
  // state-saving and archive-changed actions, owner. Nothing for no form.
  static void BaseFormInit(TN_BaseForm* AForm, TN_BaseForm* AOwner);
  // When AForm closes the pointer variable is cleared; when AOtherForm (the
  // variable's holder) closes first, the variable is no longer touched.
  template <class T>
  static void AddClearVarAction(TN_BaseForm* AForm, T** AVar, TN_BaseForm* AOtherForm, const std::string& ASuffix) {
    if (AForm) AddAction(AForm, new TN_ClearVarActObj(AVar), AOtherForm, "ClearVar" + ASuffix);
  }
  static void AddClearVarAction(TN_BaseForm* AForm, int32_t* AVar, TN_BaseForm* AOtherForm, const std::string& ASuffix) {
    if (AForm) AddAction(AForm, new TN_ClearVarActObj(AVar), AOtherForm, "ClearVar" + ASuffix);
  }
  static void AddProcOfObjAction(TN_BaseForm* AForm, TN_BaseForm* AOtherForm, const std::string& ASuffix,
                                 std::function<void()> AMethod);

  // The close handler; descendants do their own work first and call it.
  // Raises the consistency error "BFOwnedFormsCounter <> 0!" when an owned
  // form is still counted after list B ran.
  virtual void FormClose(TN_CloseAction& Action);
  virtual void CurArchiveChanged() {}
  virtual void CurStateToMemIni();
  virtual void MemIniToCurState();
  // The close query: false keeps the window open (a descendant asking its
  // save question answers false on Cancel).
  virtual bool FormCloseQuery() { return true; }

  // TN_ClosableFormIntf
  std::string ComponentName() const override;
  void Close() override;

  // Caption and the geometry as the system reads and writes it (the client
  // rectangle: the same numbers come back as were set).
  std::string Caption() const;
  void SetCaption(const std::string& ACaption);
  int32_t Left() const;
  int32_t Top() const;
  int32_t Width() const;
  int32_t Height() const;
  void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight);
  void SetLeftTop(int32_t ALeft, int32_t ATop);

  // Shows the window modally and returns its modal result (0 when closed
  // otherwise). Setting a modal result closes a modally shown window.
  int32_t ShowModal();
  void SetModalResult(int32_t AResult);
  bool IsModalShown() const { return modalLoop_ != nullptr; }
  // Ends the wait of ShowModal with the window left open (ShowModal returns
  // 0); the next ShowModal waits in the same window.
  void EndModalWait();
  // The close handler ran: the window is no longer an open form.
  bool IsClosed() const { return closed_; }

protected:
  void closeEvent(QCloseEvent* AEvent) override;
  void showEvent(QShowEvent* AEvent) override;

private:
  static void AddAction(TN_BaseForm* AForm, TN_BaseActionObj* AAction, TN_BaseForm* AOtherForm,
                        const std::string& AName);
  // Closes the owned forms of list B ahead of the close; false when one of
  // them stays open (its close query refused).
  bool CloseOwnedForms();
  void FreeOwnedObjects();

  QPointer<TN_BaseForm> ownerGuard_;
  QEventLoop* modalLoop_ = nullptr;
  int32_t* modalResultOut_ = nullptr;
  bool closed_ = false;
  bool sizeRestored_ = false;  // the ini gave the user's size
  bool fitted_ = false;        // fitted to its content when first shown
};

// A form that edits one object with OK and Cancel.
class TK_FormBase : public TN_BaseForm {
  Q_OBJECT
public:
  uint16_t CloseResult = 0;  // 0 shown, 6 closed by OK, 7 by Cancel
  std::function<bool(TK_FormBase* ASender, bool AFlag)> CloseNotify;

  using TN_BaseForm::TN_BaseForm;
  // CloseNotify (form, true) when set, then the base close.
  void FormClose(TN_CloseAction& Action) override;
  virtual bool IsDataChanged() { return false; }
};

// Runs a handler's work; an error it raises is shown through the message
// interface and never reaches Qt's event loop.
void K_RunGuarded(const std::function<void()>& AProc);

// The bottom row of the editor windows: "Применить", "Отказ" and the OK
// button (AOKCaption, may be empty: the window sets it with its state),
// right-aligned, named BtApply, BtCancel and BtOK, each click run guarded.
QHBoxLayout* K_ApplyCancelOKRow(QWidget* AOwner, QPushButton*& AApply, QPushButton*& ACancel, QPushButton*& AOK,
                                const std::string& AOKCaption, std::function<void()> AOnApply,
                                std::function<void()> AOnCancel, std::function<void()> AOnOK);

// The plain close handler of windows made without the framework: the window
// is freed after it closes.
void N_CloseActionFree(TN_CloseAction& Action);

// ---- the application's forms ----
// Every TN_BaseForm is listed from its construction to its destruction, in
// creation order; other windows list themselves with K_AddAppForm.
void K_AddAppForm(QWidget* AForm);
void K_RemoveAppForm(QWidget* AForm);
const std::vector<QWidget*>& K_AppForms();

// The first window up the owner chain of a control (not the control itself);
// nullptr for nullptr or when the chain ends without a window.
QWidget* K_GetOwnerForm(QObject* AComponent);
QWidget* K_GetFrameOwnerForm(QWidget* AFrame);
// The first open form, walking forward or backward, that is not ASkipForm,
// is of AClass or a descendant, has BFIniName AIniName when that is not
// empty, BFOwnerForm AOwnerForm when that is given, and passes ACheck when
// set; nullptr when none.
QWidget* K_SearchOpenedForm(const QMetaObject& AClass, const std::string& AIniName, TN_BaseForm* AOwnerForm,
                            const std::function<bool(QWidget*)>& ACheck, bool AForward, QWidget* ASkipForm);
// Moves AForm to the last other open form of its class and ini name plus
// (ADX, ADY); nothing when there is none.
void K_PlaceFormBySibling(QWidget* AForm, int32_t ADX, int32_t ADY);
// The size AWindow's content needs (its layout's size hint, at most two
// thirds of the screen's work area each way, but at least the width its tool
// bars need, K_ToolBarsWidth), at least ASize; within the work area.
QSize K_FittedWindowSize(const QWidget* AWindow, QSize ASize);
// The width AWindow needs to show its tool bars whole: per row of tool bars,
// their offset from the left edge (again at the right) and their hinted
// widths; at most the room from its left edge to the right of the screen's
// work area (the window keeps its place); 0 without tool bars.
int32_t K_ToolBarsWidth(const QWidget* AWindow);
// AWindow's frame brought inside the screen's work area: past its right
// edge the window first gets narrower (not below AMinWidth), then it moves.
void K_KeepInWorkArea(QWidget* AWindow, int32_t AMinWidth);
// AWindow grown to the size its content needs (K_FittedWindowSize) and
// brought into the screen's work area (K_KeepInWorkArea; the width its tool
// bars alone asked for gives way first). Base forms run it when first shown,
// unless their ini gave them the user's size.
void K_FitWindowToContent(QWidget* AWindow);
