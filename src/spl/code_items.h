// What the SPL compiler makes and the interpreter runs: the postfix code item,
// the debug item, the constant data buffer, and the data-tree classes that hold
// source units, compiled routines and unit data under "@:\SPL". Also the
// listing of a routine's code, one line per item, which tests of the
// interpreter and of the compiler compare with expected code.
//
// Binary form of routines: the classes keep every field the binary form needs
// (unit, counts, code, data blocks, debug items, labels) and the data buffer is
// walked block by block (K_WalkSPLDataBlocks), so AddFieldsToSBuf and
// GetFieldsFromSBuf can be added on the serial buffer of the data tree.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/array_types.h"
#include "platform/managed.h"
#include "platform/strings.h"
#include "tree/record_array.h"
#include "tree/objects.h"
#include "tree/type_descriptors.h"
#include "tree/record_object.h"  // K_UDUnitDataCI

class TK_CSPLCont;

// ---- the code item: value word, type code word, type flags word ----
// The top byte of the flags word holds the item kind.
enum : uint32_t {
  K_ectOperation = 0x80000000,  // call of the built-in routine in slot Value
  K_ectControl = 0x40000000,    // with K_ectOperation: control operation Value
  K_ectRelative = 0x20000000,   // Value is an offset from the frame base ...
  K_ectDataBuf = 0x10000000,    // ... or, with this bit, from the data buffer start
  K_ectImmediate = 0x08000000,  // Value itself is the operand (4 bytes)
  K_ectAddress = 0x04000000,    // push the operand's address, not its value
  K_ectKindMask = 0xFF000000,
};

// Control operations (Value of an item with K_ectOperation | K_ectControl).
enum : int32_t {
  K_ecoPushZero = 0,      // zero value of the item's type (a Result slot)
  K_ecoExit = 1,          // leave the routine
  K_ecoJump = 2,          // continue at debug item TypeCode
  K_ecoGoto = 3,          // continue at label TypeCode
  K_ecoJumpIfZero = 4,    // pop a 4-byte value; jump as K_ecoJump when it is 0
  K_ecoDeb = 5,           // pop a 4-byte value into the low 6 debug flag bits
  K_ecoLastInstance = 6,  // push the last object of the instance holder
};

struct TK_OneExprCode {
  int32_t Value = 0;
  int32_t TypeCode = 0;
  uint32_t TypeFlags = 0;
  uint32_t Kind() const { return TypeFlags & K_ectKindMask; }
  TK_SPLDataType Type() const { return TK_SPLDataType(TypeCode, TypeFlags); }
};
static_assert(sizeof(TK_OneExprCode) == 12);

// First code item of a statement, its 1-based text position and length.
struct TK_OneExprDebug {
  int32_t CodeInd = 0;
  int32_t TextPos = 0;
  int32_t TextLength = 0;
};
static_assert(sizeof(TK_OneExprDebug) == 12);

using TK_ExprCodes = p3::HArray<TK_OneExprCode>;
using TK_ExprDebugs = p3::HArray<TK_OneExprDebug>;

// Class codes of the script-side classes.
constexpr int K_UDStringListCI = 6;
constexpr int K_UDUnitCI = 77;

// ---- string list object ----
class TK_UDStringList : public TN_UDBase {
public:
  N_UD_CLASS(TK_UDStringList)
  TK_UDStringList();

  p3::TStringList SL;     // the lines
  uint8_t LinesFollow = 0;  // binary form: 1 when the lines are written

  void CopyFields(const TN_UDBase* src) override;
  void AddDumpToStrings(p3::TStringList& lines, int mode = 0) const override;
  // Binary form: base fields, the switch byte, then the lines when it is 1.
  void AddFieldsToSBuf(TN_SerialBuf& sbuf) override;
  void GetFieldsFromSBuf(TN_SerialBuf& sbuf) override;
  // Text form: the base attributes, then the lines as the element's content
  // (always written).
  bool AddFieldsToText(TK_SerialTextBuf& sbuf, bool addObjFlags = true) override;
  int GetFieldsFromText(TK_SerialTextBuf& sbuf) override;
};

// ---- source unit ----
class TK_UDUnit : public TK_UDStringList {
public:
  N_UD_CLASS(TK_UDUnit)
  TK_UDUnit();

  p3::HString CompileErrMessage;  // of the last failed compilation; empty after a good one

  // The lines are written unless operation flag 11 is set (the switch byte
  // is set before every save).
  void AddFieldsToSBuf(TN_SerialBuf& sbuf) override;
};

// ---- unit data: one record of the unit data descriptor ----
// Holds its records itself until the record-array object class lands, which
// it will then derive from.
class TK_UDUnitData : public TN_UDBase {
public:
  N_UD_CLASS(TK_UDUnitData)
  TK_UDUnitData();
  ~TK_UDUnitData() override;

  TK_RArray* R = nullptr;  // owned
};

// The unit's last child when it is unit data named "Data", else null.
TK_UDUnitData* K_GetSPLUnitData(TN_UDBase* unit);

// ---- compiled routine ----
class TK_UDProgramItem : public TN_UDBase {
public:
  N_UD_CLASS(TK_UDProgramItem)
  TK_UDProgramItem();
  ~TK_UDProgramItem() override;

  int32_t ParamsCount = 0;       // leading frame fields the caller pushes
  TN_UDBase* Unit = nullptr;     // the unit compiled; not counted
  int32_t FuncFlag = 0;          // 1: the routine leaves a Result
  int32_t HeaderPos = 0;         // 1-based position of the routine's name
  TK_ExprCodes Codes;            // CodeCount valid items
  TN_BArray DataBuf;             // DataBufSize valid bytes of constant blocks
  TK_ExprDebugs Debugs;          // one per statement, then the closing "end"
  TN_IArray LabelCodeInds;       // per label: first code item (-1 undefined)
  TN_IArray LabelDebInds;        // per label: its statement's debug item
  int32_t CodeCount = 0;
  int32_t DataBufSize = 0;
  uint8_t* FrameBase = nullptr;  // run time: the record of the innermost run
  TK_SPLDataType ResultType;     // run time: set when the Result slot is pushed

  // Child 0 when it is a type descriptor (the routine's frame), else null.
  TK_UDFieldsDescr* GetRoutineDescr() const;

  // ---- building (compiler and tests) ----
  // Appends an item; the code array grows by the shared growth rule.
  int32_t AddCode(const TK_OneExprCode& item);
  int32_t AddCode(int32_t value, int32_t typeCode, uint32_t typeFlags) {
    return AddCode(TK_OneExprCode{value, typeCode, typeFlags});
  }
  // Appends a debug item for a statement starting at the next code item.
  int32_t AddDebug(int32_t textPos, int32_t textLength);
  // Appends a data block of count values of the type (copied with counting
  // from values) and gives the offset of its first value.
  int32_t AddDataBlock(const void* values, int32_t count, TK_SPLDataType type);
  // Empties the routine for a new compilation: code, data buffer (its
  // values released, or kept for runs of the routine still in progress),
  // debug items and labels.
  void ClearCode();
  // Drops the decoded form of the code; the interpreter builds it again on
  // the next run. Call after changing Codes, CodeCount, the labels or the
  // routine descriptor directly.
  void CodeChanged() { prepared_ = false; }

  // Runs the routine on the arguments the caller pushed (see context.h).
  void Execute(TK_CSPLCont& cont);
  // A call of the routine from a running one: Execute with the debugger's
  // step-into taken into the routine, a failure raised in the caller.
  void Call(TK_CSPLCont& cont);
  void CallInline(TK_CSPLCont& cont);  // the same, inside the interpreter

  void CopyFields(const TN_UDBase* src) override;
  void AddDumpToStrings(p3::TStringList& lines, int mode = 0) const override;
  // Binary form (binary_forms.cpp): unit path, counts, debug items, labels, the
  // data blocks from the end backwards (values in the value form), the code
  // items (type codes above the base codes as descriptor paths, immediate
  // object references as paths). Reads check every count and offset; a
  // damaged buffer raises TK_LoadUDDataError and leaves the routine empty.
  void AddFieldsToSBuf(TN_SerialBuf& sbuf) override;
  void GetFieldsFromSBuf(TN_SerialBuf& sbuf) override;

  // The decoded code the interpreter walks (one entry per item).
  struct Op {
    uint8_t code = 0;
    uint8_t orig = 0;     // a fused op's own single-item form (taken when its checks fail)
    uint8_t sub = 0;      // integer operation of inlined and fused forms
    uint8_t flags = 0;    // fused forms: operand kinds, negation
    int32_t size = 0;     // value size of pushes; fused stores ending in a jump: its debug index
    int32_t arg = 0;      // offset, immediate value, slot, code index, fault kind
    int32_t arg2 = 0;     // jump: debug index; fused forms: second operand
    int32_t arg3 = 0;     // fused forms: destination offset or jump code index
    int32_t arg4 = 0;     // fused forms: jump debug index, array or stored operand; loop step: the code index after the body's first statement
    int32_t next = 0;     // fused forms: the item after the fused ones
    int32_t stmt = -1;    // a statement start: its first debug item
    int32_t nextStmt = -1;  // ... and the code index of the debug item after it
    TK_SPLDataType type;  // the item's pair, kind bits included (fused: the result's)
    TK_SPLDataType type2;  // fused calls: the Result slot's pair
    int32_t room = 0;      // fused steps: the stack room their items push at most
    void (*proc)(TK_CSPLCont&) = nullptr;
  };
  // The decoded code with what a run needs of the frame. Runs in progress
  // share it, so a routine recompiled while it runs (from a break, say)
  // leaves them the code they started with.
  struct Prepared {
    ~Prepared();
    int32_t refs = 1;
    // Data buffers the routine dropped while runs of this code went on;
    // their values are released with the last of those runs.
    std::vector<std::pair<TN_BArray, int32_t>> retired;
    std::vector<Op> ops;  // one per item, then the end
    std::vector<Op> items;  // each item's own form, before fusing
    // Chains of Integer operations stored by one Op ((a op b) op2 c ...):
    // the first operand, then each operation with its second operand.
    // An operand may also be an element A[i] of an array variable of the
    // frame whose index is an operand itself.
    struct ExprItem {
      uint8_t kind = 0;  // operand: 0 frame variable, 1 immediate, 2 constant, 3 element, 4 element field
      uint8_t sub = 0;   // the operation
      uint8_t ikind = 0;  // an element's index: 0 frame variable, 1 immediate, 2 constant
      int32_t arg = 0;   // offset or value; an element: the array variable's offset
      int32_t iarg = 0;  // an element's index: offset or value
      int32_t off = 0;   // kind 4, a field of a record element: its offset in the element
      // The chain step's handler of this operand, by its kind and operation
      // (decoded; a chain's last operand is followed by an end entry).
      uint8_t form = 0;
    };
    std::vector<ExprItem> exprs;
    int32_t paramSize = 0, localSize = 0, recSize = 0, resultSize = -1;
    bool frameRefs = false;           // the frame holds values to release
    // A function of plain parameters and a 4-byte Result, no locals, whose
    // whole body is one stored Integer chain: a call may evaluate it in the
    // caller's loop (see opCallStore).
    bool chainBody = false;
    std::vector<int32_t> refParams;   // parameters checked on entry
    TK_UDFieldsDescr* descr = nullptr;  // counted
    TN_BArray data;                     // the routine's arrays when decoded (shared:
    TK_ExprDebugs debugs;               // a later change of them copies them)
  };
  Prepared* PreparedCode() {
    // The decoded code holds its descriptor, so a stale one is still safe to
    // use; the compiler calls CodeChanged when it gives the routine another.
    if (!prepared_ || !prep_ || (prep_->descr && prep_->descr->RecSize != prep_->recSize)) Prepare();
    return prep_;
  }
  static void ReleasePrepared(Prepared* p) {
    if (p && --p->refs == 0) delete p;
  }

private:
  void Prepare();
  void FreeDataBuf();
  bool prepared_ = false;
  Prepared* prep_ = nullptr;  // one reference
};

// Walks the data blocks from the end of the valid size: for each block the
// offset of its first value, its type and count. False when the buffer is
// damaged (a block would start below 0 or its type has no size).
bool K_WalkSPLDataBlocks(const uint8_t* buf, int32_t size,
                         const std::function<void(int32_t offset, TK_SPLDataType type, int32_t count)>& fn);

// ---- listing ----
// One line per code item: "index: text" (see K_SPLCodeItemText).
std::vector<std::string> K_SPLCodeListing(const TK_UDProgramItem* routine);
// Text of one item:
//   push imm 5 : Integer          immediate
//   push frame[12] : Integer      frame field;  "@frame[12]" pushes its address
//   push data[0] : String         data buffer;  "@data[0]" pushes its address
//   push abs $0000A010 : Integer  absolute address (refused when run)
//   call 4 Integer+ : Integer     built-in routine by slot
//   zero : Integer | exit | jump d3 | goto l1 | jz d3 | deb | last : TN_UDBase
// Flags above the low byte (other than the kind) follow the type as " $hex".
std::string K_SPLCodeItemText(const TK_OneExprCode& item);

void K_RegisterSPLClasses();

// ---- immediate references read before their objects ----
// A code item's immediate object reference whose path named no object when
// its routine was read. A routine destroyed before the list is resolved
// leaves it (K_DropSPLPendingRefs from its destructor).
struct TK_SPLPendingRef {
  std::string Path;
  TK_UDProgramItem* Routine = nullptr;
  int32_t CodeInd = 0;
};
std::vector<TK_SPLPendingRef>& K_SPLPendingRefs();
void K_DropSPLPendingRefs(const TK_UDProgramItem* routine);
// Resolves every pending path (paths starting with "L@:" relative to root
// when given), stores the objects into their items and empties the list.
// Answers the number of paths that still named no object (their items stay 0).
int32_t K_ResolveSPLPendingRefs(TN_UDBase* root = nullptr);

// Whether the interpreter fuses item sequences (on; tests compare both ways).
extern bool K_SPLFuseCode;
