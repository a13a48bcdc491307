// The stack interpreter: TK_UDProgramItem::Execute walks a routine's code
// items, pushes operands, calls built-in routines by slot and performs the
// control operations. Items are decoded once into Op entries (kind, size,
// resolved target, body) and checked then, so the loop itself only moves
// bytes; a bad item becomes an Op that raises the run-time error when reached.
#include <algorithm>

#include "spl/k_splcode.h"
#include "spl/k_splcont.h"
#include "spl/k_splroutines.h"
#include "tree/k_splvalues.h"

namespace {
// Codes up to opLast do work. An opBad item carries its BadKind in arg and raises only when the
// loop reaches it.
enum OpCode : uint8_t {
  opPushImm, opPushFrame, opPushData, opPushFrameAddr, opPushDataAddr, opPushFrameRef, opPushDataRef,
  opCall, opCallMark, opCallHolder, opZero, opExit, opJump, opGoto, opJumpIfZero, opDeb, opLast, opBad,
};
enum BadKind : int32_t {
  badAbsolute = 1, badType, badSlot, badEmptySlot, badFrame, badData, badTarget, badControl,
};
}  // namespace


namespace {

// Turns a recorded reason into the matching error. The kinds without a case of their own end in
// the general bad-reference error.
[[noreturn]] void RaiseBad(int32_t kind) {
  switch (kind) {
    case badSlot: throw p3::ERangeError();
    case badEmptySlot: throw TK_SPLRunTimeError("Routine call error");
    case badType: P3_ASSERT(false, "Error in expression type code"); break;
    default: break;
  }
  K_RaiseBadRef();
}

}  // namespace

// Builds one Op per code item, so a jump target's code index also indexes ops. Faults are recorded
// in the Op rather than thrown, so a bad item that is jumped over does no harm.
void TK_UDProgramItem::Prepare() {
  if (!ops_) ops_ = new std::vector<Op>;
  std::vector<Op>& ops = *ops_;
  int32_t n = std::clamp(CodeCount, 0, Codes.Length());
  Op badOp;
  badOp.code = opBad;
  ops.assign(size_t(n), badOp);
  TK_UDFieldsDescr* d = GetRoutineDescr();
  int32_t recSize = d ? d->RecSize : 0;
  paramSize_ = recSize;
  // Parameters end where the first field after them starts. With fields at 0, 12 and 24, RecSize
  // 36 and ParamsCount 2, the parameters take 24 bytes and the locals 12. Without locals the whole
  // record is parameters.
  if (d && d->FieldCount() > ParamsCount && ParamsCount >= 0) paramSize_ = d->FDFieldsArray[size_t(ParamsCount)].FieldPos;
  if (paramSize_ < 0 || paramSize_ > recSize) paramSize_ = recSize = -1;  // refused by Execute
  localSize_ = recSize - paramSize_;
  const int32_t nDebugs = Debugs.Length();
  // A statement may start at n itself: a jump there ends the loop. The entry must exist because
  // Execute continues with it as J.
  auto debugTarget = [&](int32_t j) { return j >= 0 && j < nDebugs && Debugs[j].CodeInd >= 0 && Debugs[j].CodeInd <= n; };

  for (int32_t i = 0; i < n; ++i) {
    const TK_OneExprCode& it = Codes.data()[i];
    Op& op = ops[size_t(i)];
    op.type = it.Type();
    const uint32_t kind = it.Kind();
    auto bad = [&](int32_t why) { op.code = opBad; op.arg = why; };
    if (kind & K_ectOperation) {
      if (kind & K_ectControl) {
        switch (it.Value) {
          case K_ecoPushZero:
          case K_ecoLastInstance: {
            // Type code 0 with none of the low 24 flag bits set names no type, so it is refused
            // along with invalid codes.
            if (!K_SPLValidTypeCode(it.TypeCode) || (it.TypeCode == 0 && (it.TypeFlags & 0xFFFFFF) == 0)) { bad(badType); break; }
            op.size = K_GetSPLTypeSize(op.type);
            if (op.size < 0) { bad(badType); break; }
            if (it.Value == K_ecoPushZero) { op.code = opZero; break; }
            TK_SPLDataType e = K_GetExecType(op.type);
            // The instance is pushed as a 4-byte reference, so the item's type must be a plain
            // UDRef or a class instance of that size.
            if (op.size != 4 || !((e.TypeCode == K_isUDRef && e.LowFlags() == 0) || (e.LowFlags() & K_ffClassInst))) {
              bad(badType);
              break;
            }
            op.code = opLast;
            break;
          }
          case K_ecoExit: op.code = opExit; break;
          case K_ecoJump:
          case K_ecoJumpIfZero:
            // For jumps TypeCode is an index into Debugs, not a type; the code index comes from
            // that entry.
            if (!debugTarget(it.TypeCode)) { bad(badTarget); break; }
            op.code = it.Value == K_ecoJump ? opJump : opJumpIfZero;
            op.arg2 = it.TypeCode;
            op.arg = Debugs[it.TypeCode].CodeInd;
            break;
          case K_ecoGoto: {
            int32_t l = it.TypeCode;
            // A label needs both a code index and a debug entry, otherwise the statement count
            // would lose its place after the jump.
            if (l < 0 || l >= LabelCodeInds.Length() || l >= LabelDebInds.Length() ||
                LabelCodeInds[l] < 0 || LabelCodeInds[l] > n || !debugTarget(LabelDebInds[l])) {
              bad(badTarget);
              break;
            }
            op.code = opGoto;
            op.arg = LabelCodeInds[l];
            op.arg2 = LabelDebInds[l];
            break;
          }
          case K_ecoDeb: op.code = opDeb; break;
          default: bad(badControl);
        }
        continue;
      }
      // The unsigned comparison also catches negative slots, which become very large values.
      if (uint32_t(it.Value) >= uint32_t(K_SPLRoutineSlots)) { bad(badSlot); continue; }
      if (!K_SPLValidTypeCode(it.TypeCode)) { bad(badType); continue; }
      op.proc = K_SPLRoutineProcs[it.Value];
      if (!op.proc) { bad(badEmptySlot); continue; }
      op.arg = it.Value;
      // Slots 5 and 8 get the current code index recorded in the call stack first; slots 7 and 11
      // may replace the instance holder, which the loop then takes over.
      op.code = (it.Value == 5 || it.Value == 8) ? opCallMark : (it.Value == 7 || it.Value == 11) ? opCallHolder : opCall;
      continue;
    }
    // operand items
    if (!K_SPLValidTypeCode(it.TypeCode) || (it.TypeCode == 0 && (it.TypeFlags & 0xFFFFFF) == 0)) { bad(badType); continue; }
    op.size = K_GetSPLTypeSize(op.type);
    if (op.size < 0) { bad(badType); continue; }
    const bool plain = K_SPLTypeIsPlain(op.type);
    op.arg = it.Value;
    if (kind & K_ectImmediate) {
      // An immediate lives in the item's 4-byte Value, so no other operand size can be served.
      if (kind & K_ectAddress || op.size != 4) { bad(badType); continue; }
      op.code = plain ? opPushImm : opPushFrameRef;  // a reference immediate goes through the checked push
      // Marks that the source is op.arg itself and not an offset into the frame.
      if (!plain) op.arg2 = 1;
      continue;
    }
    if (!(kind & K_ectRelative)) { bad(badAbsolute); continue; }
    const bool data = kind & K_ectDataBuf;
    const int64_t limit = data ? DataBufSize : recSize;
    const int64_t need = (kind & K_ectAddress) ? 0 : op.size;
    // The sum is taken in 64 bits so a large offset cannot wrap. In a 24-byte record a 4-byte
    // operand passes at offset 20 and fails at 21. An address item reads no bytes, so only its
    // offset counts.
    if (it.Value < 0 || int64_t(it.Value) + need > limit || (data && DataBufSize > DataBuf.Length())) {
      bad(data ? badData : badFrame);
      continue;
    }
    if (kind & K_ectAddress) {
      op.code = data ? opPushDataAddr : opPushFrameAddr;
      op.size = 4;
    } else if (plain) {
      op.code = data ? opPushData : opPushFrame;
    } else {
      op.code = data ? opPushDataRef : opPushFrameRef;
    }
  }
  prepDescr_ = d;
  // Read from the descriptor again, since recSize may have been set to -1 above and would then
  // never match in PreparedCode.
  prepRecSize_ = d ? d->RecSize : 0;
  prepared_ = true;
}

// Operand offsets were checked against one record layout, so another descriptor or record size
// forces the items to be decoded again.
const TK_UDProgramItem::Op* TK_UDProgramItem::PreparedCode() {
  TK_UDFieldsDescr* d = GetRoutineDescr();
  if (!prepared_ || d != prepDescr_ || (d && d->RecSize != prepRecSize_)) Prepare();
  return ops_->data();
}

namespace {

// The low flag bits are cleared first, so those found set afterwards were set during the Break
// call.
void BreakHook(TK_CSPLCont& c, TK_UDProgramItem* r, int32_t debInd) {
  c.DebFlags &= ~K_dfLowBits;
  K_SPLDebugIntf().Break(c, r, debInd);
}

}  // namespace

// Runs the routine on a frame inside the expression stack: the caller's parameters, then the
// locals, then the operands. With ExprTop 100, 24 bytes of parameters and 12 of locals, the frame
// starts at 76 and baseTop is 112. Errors inside the loop are stored in C.RTE instead of leaving
// as exceptions.
void TK_UDProgramItem::Execute(TK_CSPLCont& C) {
  const Op* ops = PreparedCode();
  const int32_t n = int32_t(ops_->size());
  TK_UDFieldsDescr* d = prepDescr_;
  C.RTE.RTECode = 0;
  // These checks throw to the caller before the frame is taken or the call depth changes, so
  // nothing has to be undone.
  if (C.CallDepth >= K_SPLMaxCallDepth) TK_CSPLCont::RaiseOverflow();
  if (paramSize_ < 0) P3_ASSERT(false, "Error in expression type code");
  if (localSize_ > C.ExprLimit - C.ExprTop) TK_CSPLCont::RaiseOverflow();
  if (paramSize_ > C.ExprTop) TK_CSPLCont::RaiseUnderflow();
  uint8_t* const frame = C.ExprStack + C.ExprTop - paramSize_;
  // What the caller pushed must hold sound values of the declared types
  // before the frame is taken over (it is freed by those types at the end).
  if (d) {
    int32_t nf = std::min(ParamsCount, d->FieldCount());
    for (int32_t i = 0; i < nf; ++i) {
      TK_SPLDataType t = d->FieldTypePair(i);
      if (!K_SPLTypeIsPlain(t)) K_SPLCheckValue(frame + d->FDFieldsArray[size_t(i)].FieldPos, t);
    }
  }
  // Locals must start as zero: the frame is freed by field type at the end, and leftover stack
  // bytes would be taken for references.
  std::memset(C.ExprStack + C.ExprTop, 0, size_t(localSize_));
  C.ExprTop += localSize_;
  const int32_t baseTop = C.ExprTop;
  // Kept for the exit, because a recursive call runs on this same item and replaces FrameBase.
  uint8_t* const savedFrame = FrameBase;
  FrameBase = frame;

  if (int32_t(C.CallStack.size()) <= C.CallDepth) C.CallStack.resize(size_t(C.CallDepth) + 1);
  C.CallStack[size_t(C.CallDepth)] = TK_OneExprCall{this, -1};
  ++C.CallDepth;
  // A run that starts without a holder releases the one it ends with; otherwise the holder stays
  // with the caller.
  const bool isOuter = C.InstHolder == nullptr;
  TN_UDBase* holder = C.InstHolder;

  const uint8_t* const data = DataBuf.data();
  const TK_OneExprDebug* const debugs = Debugs.data();
  const int32_t nDebugs = Debugs.Length();
  int32_t I = 0, J = 0, nextStatement = 0;
  uint8_t* const stack = C.ExprStack;
  const int32_t limit = C.ExprLimit;

  try {
    while (I < n) {
      if (I == nextStatement) {
        if (C.DebFlags & K_dfDebugOn) {
          if (C.DebFlags & K_dfStop) break;
          if (C.DebFlags & (K_dfStep | K_dfStepInto)) {
            if (J < nDebugs) BreakHook(C, this, J);
            // Tested again because the Break call may have changed the flags.
            if (C.DebFlags & K_dfStop) break;
          }
        }
        ++J;
        // After the last entry -1 is stored, which no item index equals.
        nextStatement = J < nDebugs ? debugs[J].CodeInd : -1;
      }
      const Op& op = ops[I];
      switch (op.code) {
        case opPushImm:
          // A stack value is its bytes followed by an 8-byte type pair, here 4 + 8. Comparing with
          // the room left avoids adding to ExprTop.
          if (12 > limit - C.ExprTop) TK_CSPLCont::RaiseOverflow();
          std::memcpy(stack + C.ExprTop, &op.arg, 4);
          std::memcpy(stack + C.ExprTop + 4, &op.type, 8);
          C.ExprTop += 12;
          break;
        case opPushFrame:
          if (op.size + 8 > limit - C.ExprTop) TK_CSPLCont::RaiseOverflow();
          // Source and target are both on the expression stack and could overlap if ExprTop had
          // sunk below baseTop, hence memmove.
          std::memmove(stack + C.ExprTop, frame + op.arg, size_t(op.size));
          std::memcpy(stack + C.ExprTop + op.size, &op.type, 8);
          C.ExprTop += op.size + 8;
          break;
        case opPushData:
          if (op.size + 8 > limit - C.ExprTop) TK_CSPLCont::RaiseOverflow();
          std::memcpy(stack + C.ExprTop, data + op.arg, size_t(op.size));
          std::memcpy(stack + C.ExprTop + op.size, &op.type, 8);
          C.ExprTop += op.size + 8;
          break;
        case opPushFrameAddr:
        case opPushDataAddr: {
          p3::HRef r = p3::HeapRef((op.code == opPushFrameAddr ? frame : data) + op.arg);
          C.PushPlain(&r, 4, op.type);
          break;
        }
        case opPushFrameRef:
          C.PutDataToExprStack(op.arg2 ? static_cast<const void*>(&op.arg) : frame + op.arg, op.type);
          break;
        case opPushDataRef:
          C.PutDataToExprStack(data + op.arg, op.type);
          break;
        case opCall:
          C.OperandType = op.type;
          // The holder is set anew before each call, so a change made by an ordinary routine does
          // not last; only opCallHolder reads it back.
          C.InstHolder = holder;
          op.proc(C);
          break;
        case opCallMark:
          C.OperandType = op.type;
          C.InstHolder = holder;
          // CallDepth was already raised, so this run's entry is at CallDepth - 1.
          C.CallStack[size_t(C.CallDepth) - 1].CodeInd = I;
          op.proc(C);
          break;
        case opCallHolder:
          C.OperandType = op.type;
          C.InstHolder = holder;
          op.proc(C);
          holder = C.InstHolder;
          break;
        case opZero: {
          // This size comes from the type alone and is bounded by no buffer, so the sum is
          // widened.
          if (int64_t(op.size) + 8 > limit - C.ExprTop) TK_CSPLCont::RaiseOverflow();
          std::memset(stack + C.ExprTop, 0, size_t(op.size));
          std::memcpy(stack + C.ExprTop + op.size, &op.type, 8);
          C.ExprTop += op.size + 8;
          break;
        }
        case opExit:
          I = n;
          continue;
        case opJump:
        case opGoto:
          J = op.arg2;
          I = nextStatement = op.arg;
          continue;
        case opJumpIfZero: {
          int32_t v;
          // Pops 12 bytes, the 4-byte value and its type pair; the type is not looked at.
          std::memcpy(&v, C.PopExprBytes(12), 4);
          if (v == 0) {
            J = op.arg2;
            I = nextStatement = op.arg;
            continue;
          }
          break;
        }
        case opDeb: {
          int32_t v;
          std::memcpy(&v, C.PopExprBytes(12), 4);
          C.DebFlags = (C.DebFlags & ~K_dfLowBits) | (v & K_dfLowBits);
          if ((C.DebFlags & K_dfDebugOn) && (C.DebFlags & K_dfStepBits) && !K_DefaultSPLCont())
            K_SetDefaultSPLCont(&C);
          break;
        }
        case opLast: {
          TN_UDBase* last = holder && holder->DirLength() > 0 ? holder->DirChild(holder->DirHigh()) : nullptr;
          p3::HRef r = p3::HeapRef(last);
          C.PutDataToExprStack(&r, op.type);
          break;
        }
        default:
          RaiseBad(op.arg);
      }
      ++I;
      // A nested Execute reports failure through RTECode and returns normally, so this test is
      // what stops its callers one after another.
      if (C.RTE.RTECode != 0) break;
    }
  } catch (const std::exception& e) {
    // Details already recorded by an inner routine are kept, so the report names the place where
    // the error arose.
    if (C.RTE.RTECode == 0) {
      std::string unit;
      if (Unit && p3::HeapKindOf(p3::HeapRef(Unit)) == p3::kHeapKindUDObject) unit = Unit->ObjName.str();
      C.RTE.RTEMessage = std::string(e.what()) + " >> in " + unit + "." + ObjName.str();
      C.RTE.RTEUnit = Unit;
      C.RTE.RTERoutineName = ObjName.str();
      C.RTE.RTEDebInd = J - 1;
      bool has = J - 1 >= 0 && J - 1 < nDebugs;
      C.RTE.RTETextPos = has ? debugs[J - 1].TextPos : 0;
      C.RTE.RTETextLength = has ? debugs[J - 1].TextLength : 0;
    }
    C.RTE.RTECode = 1;
    // Operands of the interrupted statement are dropped here, so that they are not reported as a
    // stack error as well.
    try {
      while (C.ExprTop > baseTop) C.DropTop();
    } catch (...) {
    }
  }

  // A stack left off the routine's base: drop what is above, forget what was
  // eaten below (it cannot be freed safely), then report.
  bool stackError = C.ExprTop != baseTop;
  if (C.ExprTop > baseTop) {
    try {
      while (C.ExprTop > baseTop) C.DropTop();
    } catch (...) {
    }
    // Set even when a drop failed, because the frame cleanup below relies on this position.
    C.ExprTop = baseTop;
  } else if (C.ExprTop < baseTop) {
    // Zeroed so that FreeData finds null references instead of ones already consumed.
    std::memset(stack + C.ExprTop, 0, size_t(baseTop - C.ExprTop));
    C.ExprTop = baseTop;
  }

  if (C.DebFlags & K_dfDebugOn) {
    // Depth 1 is the outermost run: the stop request has done its work and must not end the next
    // run.
    if (C.CallDepth == 1) C.DebFlags &= ~K_dfStop;
    if (C.DebFlags & K_dfStepOut) {
      // Leaving the routine completes a step-out, which turns into a plain step so that the caller
      // breaks at its next statement.
      C.DebFlags = (C.DebFlags & ~K_dfStepBits) | K_dfDebugOn | K_dfStep;
    } else if (nDebugs > 0 && C.CallDepth != 1 && !(C.DebFlags & K_dfStop) &&
               (C.DebFlags & (K_dfStep | K_dfStepInto))) {
      BreakHook(C, this, nDebugs - 1);
    }
  }

  --C.CallDepth;
  FrameBase = savedFrame;
  const int32_t frameTop = int32_t(frame - stack);
  C.ExprTop = frameTop;
  // Field 0 of a function is its result. It stays on the stack as value and type pair: with the
  // frame at 76, a 4-byte result leaves ExprTop at 88.
  if (FuncFlag && d && d->FieldCount() > 0) {
    int32_t rs = K_GetSPLTypeSize(d->FieldTypePair(0));
    if (rs >= 0) C.ExprTop += rs + 8;
  }
  if (d && d->RecSize > 0) {
    try {
      // A function's field 0 is left out, since the caller now owns the result.
      d->FreeData(frame, FuncFlag ? 1 : 0, false);
    } catch (...) {
    }
  }
  if (isOuter && holder) {
    // Cleared before the release, so that nothing run by it finds the old holder in C.
    C.InstHolder = nullptr;
    TN_UDBase::ReleaseRef(holder);
  }
  // Raised last, when depth, frame and holder are already restored; it leaves Execute as an
  // exception.
  if (stackError) P3_ASSERT(false, "Expression stack error");
}
