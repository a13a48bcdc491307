// TN_UDAction (class code 154, "Action"): the visual component that does
// its work through named action procedures (draw/array_utils.h), called
// when the run prepares it as a root, before its children and after them;
// its own part TN_CAction, which the procedures read, and the objects it
// keeps for them. Used by map archives, the action procedures and editors.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "comp/component_vis.h"

inline constexpr int32_t N_UDActionCI = 154;

#pragma pack(push, 1)
// SPL "TN_CAction" (132 bytes): the procedure names (Before, After,
// PrepRoot; blanks separate, double quotes group; a missing name or one
// beginning with "-" calls nothing), then the fields the procedures read.
struct TN_CAction {
  K_PackedString CAProcNames;
  K_PackedValue<int32_t> CAFlags;
  K_PackedValue<int32_t> CAInt1;
  K_PackedValue<int32_t> CAInt2;
  K_PackedString CAStr1, CAStr2, CAStr3, CAStr4, CAStr5, CAStr6;
  N_PackedUDRef CAUDBase1, CAUDBase2, CAUDBase3;
  K_PackedString CAParStr1, CAParStr2, CAParStr3;
  K_PackedValue<int32_t> CAInt3;
  K_PackedValue<int32_t> CAInt4;
  K_PackedValue<TFRect> CAFRect;
  K_PackedArray CARArray1;  // String
  K_PackedArray CARArray2;  // TN_UDBase
  K_PackedArray CARArray3;  // TFPoint, a matrix
  uint8_t CAReserved[28];
  // An object the component lets go of when it is freed (the static
  // record's reference).
  N_PackedUDRef CAOwnedUDBase;
};

// SPL "TN_RAction" (265 bytes).
struct TN_RAction {
  K_PackedArray CSetParams;
  TN_CCompBase CCompBase;
  K_PackedArray CLayout;
  TN_CompCoords CCoords;
  K_PackedArray CPanel;
  TN_CAction CAction;
};
#pragma pack(pop)

static_assert(sizeof(TN_CAction) == 132 && offsetof(TN_CAction, CAFlags) == 4 && offsetof(TN_CAction, CAStr1) == 16 &&
              offsetof(TN_CAction, CAUDBase1) == 40 && offsetof(TN_CAction, CAParStr1) == 52 &&
              offsetof(TN_CAction, CAInt3) == 64 && offsetof(TN_CAction, CAFRect) == 72 &&
              offsetof(TN_CAction, CARArray1) == 88 && offsetof(TN_CAction, CARArray3) == 96 &&
              offsetof(TN_CAction, CAOwnedUDBase) == 128);
static_assert(sizeof(TN_RAction) == 265 && offsetof(TN_RAction, CAction) == 133);

// Phase codes of an action component.
enum : int32_t { N_apPrepRoot = 0, N_apBefore = 1, N_apAfter = 2 };

// An object an action component keeps for its procedures between phases
// and runs (a timer, a converter, a segment structure), freed with the
// component or when another takes its place.
class TN_ActObjSlot {
public:
  // Frees the kept object and keeps a new T made of the arguments.
  template <class T, class... A>
  T& Make(A&&... Args) {
    auto H = std::make_unique<Holder<T>>(std::forward<A>(Args)...);
    T& Ref = H->Value;
    P = std::move(H);
    return Ref;
  }
  // The kept object when it is a T, else nil.
  template <class T>
  T* Get() const {
    auto* H = dynamic_cast<Holder<T>*>(P.get());
    return H ? &H->Value : nullptr;
  }
  bool Empty() const { return !P; }
  void Free() { P.reset(); }

private:
  struct Base {
    virtual ~Base() = default;
  };
  template <class T>
  struct Holder : Base {
    template <class... A>
    explicit Holder(A&&... Args) : Value(std::forward<A>(Args)...) {}
    T Value;
  };
  std::unique_ptr<Base> P;
};

class TN_UDAction : public TN_UDCompVis {
public:
  N_UD_CLASS(TN_UDAction)
  // Class code 154 with the component flag, image 50, kind flags 27
  // (visual, non-visual base, after-phases, run with the default export
  // parameters).
  TN_UDAction();
  // Lets go of the static record's CAOwnedUDBase and frees the kept
  // objects.
  ~TN_UDAction() override;

  // The phase of the procedure called now (N_ap...).
  int32_t ActPhase = N_apPrepRoot;
  TN_ActObjSlot UDActObj1, UDActObj2;

  const char* ParamsTypeName() const override { return "TN_RAction"; }
  TN_RAction* GetStaticParams() const { return reinterpret_cast<TN_RAction*>(TN_UDCompBase::GetStaticParams()); }
  TN_RAction* GetCurParams() const { return reinterpret_cast<TN_RAction*>(TN_UDCompBase::GetCurParams()); }
  TN_CAction* GetStaticCAction() const;
  // The action part (record byte 133) of any component's current record;
  // nil when it is no component or its record is too short to hold one.
  static TN_CAction* GetCurCAction(TN_UDBase* Comp);
  void CopyFields(const TN_UDBase* src) override;

  // The base preparation, then the PrepRoot procedure (the third name).
  void PrepRootComp() override;
  // The Before procedure (the first name).
  void BeforeAction() override;
  // The After procedure (the second name).
  void AfterAction() override;

private:
  // Calls the procedure named by token Ind of CAProcNames at Phase; an
  // unknown name is shown on the status line with Label and nothing runs.
  void CallProc(int32_t Ind, int32_t Phase, const char* Label);
};

// The class registered as 154 "Action" (comp_init).
void N_InitActionComp();
