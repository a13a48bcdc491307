// Deferred actions and the action lists of windows: clear a variable, close a
// window, call a method. Lists hold references to their actions; an action is
// freed when the last list holding it is destroyed, and can be deactivated at
// any time without leaving the lists. The form framework owns the lists.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/ui_controls.h"

class TN_BaseActionObj {
public:
  bool Active = true;
  int32_t RefCounter = 0;  // lists holding the action
  std::string Name;        // for diagnostics

  virtual ~TN_BaseActionObj() = default;
  virtual void Execute() = 0;

protected:
  explicit TN_BaseActionObj(std::string AName) : Name(std::move(AName)) {}
};

// Writes 0 to the variable when active: a 4-byte variable (PVar) or a
// native pointer variable such as the one remembering an open window (PPtr).
// The variable is not owned.
class TN_ClearVarActObj : public TN_BaseActionObj {
public:
  int32_t* PVar = nullptr;
  void* PPtr = nullptr;  // address of a T* variable, cleared byte-wise
  explicit TN_ClearVarActObj(int32_t* APVar) : TN_BaseActionObj("ClearVar"), PVar(APVar) {}
  template <class T>
  explicit TN_ClearVarActObj(T** APPtr) : TN_BaseActionObj("ClearVar"), PPtr(static_cast<void*>(APPtr)) {}
  void Execute() override;
};

// Asks the window to close when active, then deactivates itself: it acts at
// most once. The window is not owned.
class TN_CloseFormActObj : public TN_BaseActionObj {
public:
  TN_ClosableFormIntf* Form;
  explicit TN_CloseFormActObj(TN_ClosableFormIntf* AForm);
  void Execute() override;
};

// Calls the method when active. Its object is not owned.
class TN_ProcOfObjActObj : public TN_BaseActionObj {
public:
  std::function<void()> Proc;
  explicit TN_ProcOfObjActObj(std::function<void()> AProc)
      : TN_BaseActionObj("ProcObj"), Proc(std::move(AProc)) {}
  void Execute() override;
};

class TN_ActListObj {
public:
  TN_ActListObj() = default;
  // Releases the actions from the last to the first; an action whose count
  // falls from 1 to 0 is destroyed.
  ~TN_ActListObj();
  TN_ActListObj(const TN_ActListObj&) = delete;
  TN_ActListObj& operator=(const TN_ActListObj&) = delete;

  void AddAction(TN_BaseActionObj* AAction);  // nullptr ignored
  TN_ClearVarActObj* AddClearVarAction(int32_t* APVar);
  // Executes the actions first to last (an action may add to the list; the
  // added ones run too).
  void ExecActions();
  int32_t Count() const { return int32_t(items_.size()); }
  TN_BaseActionObj* Items(int32_t i) const { return items_.at(size_t(i)); }

private:
  std::vector<TN_BaseActionObj*> items_;
};

// Executes and destroys AList and sets it to nullptr; nullptr is ignored.
void N_ExecAndFreeActList(TN_ActListObj*& AList);
