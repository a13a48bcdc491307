// The SPL execution context: the 1000-byte expression stack in the system
// heap (each value followed by its 8-byte type pair), the call stack, debug
// flags, the instance holder and the run-time error record; the run entry
// points (K_ExecSPLRoutine, K_RunSPLProgramItem) and the checks through which
// built-in routines take references from the stack. Used by the interpreter,
// every built-in routine, components and the script debugger.
#pragma once
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "platform/objects.h"
#include "tree/record_array.h"
#include "tree/type_codes.h"
#include "tree/objects.h"

class TK_InfoWatch;
class TK_UDProgramItem;

// Raised by built-in routines; the interpreter turns it into the record.
class TK_SPLRunTimeError : public p3::Exception {
public:
  using p3::Exception::Exception;
};

// The run-time error record.
struct TK_RTEInfo {
  int32_t RTECode = 0;        // 0 none, 1 error
  std::string RTEMessage;
  TN_UDBase* RTEUnit = nullptr;
  std::string RTERoutineName;
  int32_t RTEDebInd = 0;
  int32_t RTETextPos = 0;
  int32_t RTETextLength = 0;
};
// The process-wide record: what callers of the run operations read.
TK_RTEInfo& K_SPLRTE();
// The first run-time error of a unit's initialization section since it was
// last reset (RTECode 0: none). Those sections run while their units
// compile, before any routine of the unit: a script runner resets it before
// compiling and looks at it before it starts a routine.
TK_RTEInfo& K_SPLInitRTE();

struct TK_OneExprCall {
  TK_UDProgramItem* Routine = nullptr;
  int32_t CodeInd = -1;  // the item making the call now in progress
};

// Debug flag bits.
enum : int32_t {
  K_dfStepInto = 0x01, K_dfStep = 0x02, K_dfStepOut = 0x04, K_dfDebugger = 0x08,
  K_dfStop = 0x10, K_dfDebugOn = 0x20, K_dfStepBits = 0x0F, K_dfLowBits = 0x3F,
};

constexpr int32_t K_SPLExprStackSize = 1000;
// Nesting of SPL calls in one context; routines with empty frames would
// otherwise recurse without ever filling the expression stack.
constexpr int32_t K_SPLMaxCallDepth = 1000;

class TK_CSPLCont : public p3::TObject {
public:
  TK_CSPLCont();
  ~TK_CSPLCont() override;
  TK_CSPLCont(const TK_CSPLCont&) = delete;
  TK_CSPLCont& operator=(const TK_CSPLCont&) = delete;

  int32_t UseCount = 1;
  int32_t DebFlags = 0;
  TK_InfoWatch* IWatch = nullptr;
  // Info output; by default ShowInfo of this context.
  std::function<void(const std::string& text, int32_t msgType)> ShowInfoProc;
  int32_t ExprTop = 0;       // bytes in use
  int32_t ExprFloor = 0;     // the running routine's base: nothing pops below it
  int32_t CallDepth = 0;
  std::vector<TK_OneExprCall> CallStack;  // index = depth - 1
  uint8_t* ExprStack = nullptr;           // K_SPLExprStackSize bytes in the system heap
  int32_t ExprLimit = K_SPLExprStackSize;
  TK_SPLDataType OperandType;             // of the operation item being executed
  TN_UDBase* InstHolder = nullptr;        // counted
  TK_RTEInfo RTE;
  // The component whose script runs here; components set it, drawing-side
  // routines read it. Not counted.
  TN_UDBase* CurComponent = nullptr;

  void ShowInfo(const std::string& text, int32_t msgType);

  // ---- stack operations ----
  // Pushes a copy of the value at src (strings and arrays gain a reference;
  // data-tree references are not counted on the stack) and the type pair.
  void PutDataToExprStack(const void* src, TK_SPLDataType type);
  // Pushes size plain bytes and the type pair (no references inside).
  void PushPlain(const void* src, int32_t size, TK_SPLDataType type) {
    if (size < 0 || size + 8 > ExprLimit - ExprTop) RaiseOverflow();
    uint8_t* p = ExprStack + ExprTop;
    std::memcpy(p, src, size_t(size));
    std::memcpy(p + size, &type, 8);
    ExprTop += size + 8;
  }
  void PushInt(int32_t v, TK_SPLDataType type = TK_SPLDataType(K_isInteger, 0)) { PushPlain(&v, 4, type); }
  void PushDouble(double v, TK_SPLDataType type = TK_SPLDataType(K_isDouble, 0)) { PushPlain(&v, 8, type); }
  // Pushes a string reference the caller hands over (no reference added).
  void PushStringRef(p3::HRef r);
  // The last n bytes, still on the stack ("Expression stack underflow" when
  // fewer are there).
  uint8_t* PeekExprBytes(int32_t n) {
    if (n < 0 || n > ExprTop - ExprFloor) RaiseUnderflow();
    return ExprStack + ExprTop - n;
  }
  // Lowers the top by n bytes; the block stays readable until the next push.
  uint8_t* PopExprBytes(int32_t n) {
    uint8_t* p = PeekExprBytes(n);
    ExprTop -= n;
    return p;
  }
  // The top value without popping it: address, type pair and size.
  uint8_t* PeekExprValue(TK_SPLDataType& type, int32_t& size);
  uint8_t* PopExprValue(TK_SPLDataType& type, int32_t& size);
  // Pops the top value into dst (which must hold no value needing release)
  // and gives its type pair.
  TK_SPLDataType GetDataFromExprStack(void* dst);
  // Pops and frees the top value (the routine "CLS").
  void DropTop();
  // Unwinding: pops the top value and frees it when it is sound; a value
  // holding a wild reference is dropped without freeing. False (nothing
  // popped) when the top holds no readable type pair.
  bool DiscardTop();
  // Discards values while the top is above top; an unreadable rest is cleared.
  void UnwindTo(int32_t top);
  // True when [p, p + n) lies inside the expression stack.
  bool InStack(const void* p, int64_t n) const {
    const uint8_t* q = static_cast<const uint8_t*>(p);
    return q >= ExprStack && n >= 0 && q + n <= ExprStack + ExprLimit;
  }

  [[noreturn]] static void RaiseOverflow();
  [[noreturn]] static void RaiseUnderflow();
};

// ---- uses and the default context ----
TK_CSPLCont* K_IncSPLContUse(TK_CSPLCont* cont);
bool K_DecSPLContUse(TK_CSPLCont* cont);
TK_CSPLCont* K_GetSPLCont(TK_CSPLCont* cont);
void K_ReleaseSPLCont(TK_CSPLCont*& cont);
// The process-wide default context; it holds one use of the context it names.
TK_CSPLCont* K_DefaultSPLCont();
// Takes a use of cont (may be null) and releases the previous default's use.
void K_SetDefaultSPLCont(TK_CSPLCont* cont);

// ---- running ----
// Host-side arguments of K_ExecSPLRoutine, by kind.
struct TK_SPLParam {
  enum Kind { Integer, Boolean, Char, Float, ShortString, Pointer, CharPointer, UDObject, RArray, WideChar,
              LongString, Int64, Other };
  Kind kind = Integer;
  int64_t i = 0;
  double d = 0;
  std::string s;
  p3::HRef ref = 0;  // pointers, objects, arrays, long strings
  static TK_SPLParam Int(int32_t v) { TK_SPLParam p; p.kind = Integer; p.i = v; return p; }
  static TK_SPLParam Bool(bool v) { TK_SPLParam p; p.kind = Boolean; p.i = v; return p; }
  static TK_SPLParam Dbl(double v) { TK_SPLParam p; p.kind = Float; p.d = v; return p; }
  static TK_SPLParam Str(std::string v) { TK_SPLParam p; p.kind = ShortString; p.s = std::move(v); return p; }
  static TK_SPLParam Obj(TN_UDBase* o) { TK_SPLParam p; p.kind = UDObject; p.ref = p3::HeapRef(o); return p; }
  static TK_SPLParam Arr(TK_RArray* a) { TK_SPLParam p; p.kind = RArray; p.ref = p3::HeapRef(a); return p; }
};
void K_PushSPLResultSlot(TK_UDProgramItem* routine, TK_CSPLCont& cont);
void K_PushSPLParams(TK_UDProgramItem* routine, const std::vector<TK_SPLParam>& args, TK_CSPLCont& cont);
bool K_ExecSPLRoutine(TK_UDProgramItem* routine, const std::vector<TK_SPLParam>& args, TK_CSPLCont* cont = nullptr);
void K_RunSPLProgramItem(TK_UDProgramItem* routine, TK_CSPLCont* cont = nullptr);
// The event of a one-shot script timer: runs the routine it holds.
void K_SPLTimerHandler(TN_UDBase* routine);

// ---- typed checks of references taken from the stack or from code ----
// Each gives the object (null for a 0 reference) or raises TK_SPLRunTimeError
// "Invalid pointer operation" when the reference names no live block of its kind.
p3::HRef K_SPLCheckString(p3::HRef r);
TK_RArray* K_SPLCheckRArray(p3::HRef r);
TN_UDBase* K_SPLCheckUDObj(p3::HRef r);
// A typed value about to be copied or freed: every reference in it is checked.
void K_SPLCheckValue(const void* value, TK_SPLDataType type);
// A pointer of size bytes to read or write: inside the context's stack or
// inside one live block of the system heap; null raises as well.
uint8_t* K_SPLCheckPtr(const TK_CSPLCont& cont, p3::HRef r, int64_t size);
// A type code from code or the stack: a base code or a live type descriptor.
bool K_SPLValidTypeCode(int32_t code);
[[noreturn]] void K_RaiseBadRef();

// Fills the data tree's TK_UDScriptHooks ("____Init" runs, the path errors,
// method calls); K_ASPLInit calls it.
void K_InstallSPLTreeHooks();
