// Binary forms of string lists, source units and compiled routines, and the
// list of immediate references read before their objects.
//
// Compiled routine, after the base fields (integers are 32-bit):
//   string unit path (empty: none) | int32 ParamsCount | int32 FuncFlag |
//   int32 HeaderPos | int32 N debug items, 3 x N int32 |
//   label code indexes, label debug indexes (int32 count, then the integers) |
//   int32 data buffer size, then the blocks from the end backwards:
//     int32 count | type pair | count values in the value form, the value
//     nearest the type pair first |
//   int32 code count, then per item:
//     int32 type flags word |
//     type code: empty string + int32 for control operations other than
//       "zero" and "last" and for codes up to 24 (or codes naming no
//       descriptor), else the descriptor's path |
//     value: for an immediate object reference (type code 23, or a routine
//       reference flagged 0x20) the object's path (empty: null), else int32
#include <algorithm>
#include <cstring>

#include "base/serial_io.h"
#include "base/text_buffer.h"
#include "base/binary_buffer.h"
#include "platform/heap.h"
#include "platform/unzeroed_arrays.h"
#include "spl/code_items.h"
#include "tree/type_codes.h"
#include "tree/typed_values.h"
#include "tree/binary_archive.h"
#include "tree/paths.h"
#include "tree/record_object.h"
#include "tree/text_archive.h"

// ---------------------------------------------------------------- string lists, units

void TK_UDStringList::AddFieldsToSBuf(TN_SerialBuf& sbuf) {
  TN_UDBase::AddFieldsToSBuf(sbuf);
  sbuf.AddBytes(1, &LinesFollow);
  if (LinesFollow) sbuf.AddStringList(SL);
}

void TK_UDStringList::GetFieldsFromSBuf(TN_SerialBuf& sbuf) {
  TN_UDBase::GetFieldsFromSBuf(sbuf);
  uint8_t follow = 0;
  sbuf.GetBytes(1, &follow);
  if (follow > 1) K_RaiseSBufError(sbuf, "string list switch", follow);
  LinesFollow = follow;
  SL.Clear();
  if (follow) sbuf.GetStringList(SL);
}

bool TK_UDStringList::AddFieldsToText(TK_SerialTextBuf& sbuf, bool addObjFlags) {
  TN_UDBase::AddFieldsToText(sbuf, addObjFlags);
  sbuf.AddStringList(SL);
  return true;
}

int TK_UDStringList::GetFieldsFromText(TK_SerialTextBuf& sbuf) {
  const bool empty = K_TextElemIsEmpty();
  TN_UDBase::GetFieldsFromText(sbuf);
  int32_t n = 0;
  sbuf.GetTagAttr("ArrLength", n);
  // the reader takes no more lines than the text holds
  if (n < 0 || (n > 0 && empty)) throw TK_LoadUDDataError("Wrong ArrLength " + std::to_string(n));
  SL.Clear();
  if (n > 0) sbuf.GetStringList(SL);
  if (SL.Count() != n) throw TK_LoadUDDataError("String list cut: " + std::to_string(SL.Count()) + " lines");
  LinesFollow = 1;
  K_SetTextElemEmpty(empty);
  return 0;
}

void TK_UDUnit::AddFieldsToSBuf(TN_SerialBuf& sbuf) {
  LinesFollow = K_UDOperateFlag(11) ? 0 : 1;
  TK_UDStringList::AddFieldsToSBuf(sbuf);
}

// ---------------------------------------------------------------- compiled routines

namespace {

// A live data-tree object held in a 32-bit reference, else null.
TN_UDBase* SPLBinLiveObj(int32_t v) {
  const p3::HRef r = p3::HRef(uint32_t(v));
  if (!r || p3::HeapKindOf(r) != p3::kHeapKindUDObject) return nullptr;
  return static_cast<TN_UDBase*>(p3::HeapPtr(r));
}

bool SPLBinTypeCodeAsInt(const TK_OneExprCode& c) {
  const bool control = (c.Kind() & K_ectOperation) && (c.Kind() & K_ectControl);
  if (control && c.Value != K_ecoPushZero && c.Value != K_ecoLastInstance) return true;
  return c.TypeCode <= K_isNoData;
}

bool SPLBinImmediateRef(const TK_OneExprCode& c) {
  const uint32_t kind = c.Kind();
  if (!(kind & K_ectImmediate) || (kind & K_ectOperation)) return false;
  return c.TypeCode == K_isUDRef || (c.TypeFlags & K_ffRoutineRef);
}

// Releases the values of the complete blocks of buf[start, end).
void SPLBinFreeBlocks(uint8_t* buf, int32_t start, int32_t end) {
  if (end - start < 12) return;
  K_WalkSPLDataBlocks(buf + start, end - start, [&](int32_t off, TK_SPLDataType type, int32_t count) {
    if (K_SPLTypeIsPlain(type)) return;
    const int32_t vsize = K_GetSPLTypeSize(type);
    for (int32_t i = 0; i < count; ++i) K_FreeSPLData(buf + start + off + int64_t(i) * vsize, true, type);
  });
}

}  // namespace

void TK_UDProgramItem::AddFieldsToSBuf(TN_SerialBuf& sbuf) {
  TN_UDBase::AddFieldsToSBuf(sbuf);
  TN_UDBase* unit = Unit ? SPLBinLiveObj(int32_t(p3::HeapRef(Unit))) : nullptr;
  sbuf.AddString(unit ? unit->BuildRefPath() : std::string());
  sbuf.AddInteger(ParamsCount);
  sbuf.AddInteger(FuncFlag);
  sbuf.AddInteger(HeaderPos);
  const int32_t nd = Debugs.Length();
  sbuf.AddInteger(nd);
  if (nd > 0) sbuf.AddIntsWithStep(nd * 3, 4, Debugs.data());
  sbuf.AddIArray(LabelCodeInds);
  sbuf.AddIArray(LabelDebInds);

  const int32_t size = std::min(DataBufSize, DataBuf.Length());
  sbuf.AddInteger(size);
  const uint8_t* buf = DataBuf.data();
  K_WalkSPLDataBlocks(buf, size, [&](int32_t off, TK_SPLDataType type, int32_t count) {
    sbuf.AddInteger(count);
    K_AddSPLTypeToSBuf(type, sbuf);
    const int32_t vsize = K_GetSPLTypeSize(type);
    for (int32_t i = count; i-- > 0;) K_AddDataToSBuf(buf + off + int64_t(i) * vsize, type, sbuf);
  });

  const int32_t n = std::min(CodeCount, Codes.Length());
  sbuf.AddInteger(n);
  for (int32_t i = 0; i < n; ++i) {
    const TK_OneExprCode& c = Codes.data()[i];
    sbuf.AddInteger(int32_t(c.TypeFlags));
    if (SPLBinTypeCodeAsInt(c)) {
      sbuf.AddString({});
      sbuf.AddInteger(c.TypeCode);
    } else {
      K_AddSPLTypeCodeToSBuf(c.TypeCode, sbuf);
    }
    if (SPLBinImmediateRef(c)) {
      TN_UDBase* obj = SPLBinLiveObj(c.Value);
      sbuf.AddString(obj ? obj->BuildRefPath() : std::string());
    } else {
      sbuf.AddInteger(c.Value);
    }
  }
}

void TK_UDProgramItem::GetFieldsFromSBuf(TN_SerialBuf& sbuf) {
  TN_UDBase::GetFieldsFromSBuf(sbuf);
  ClearCode();
  std::string path;
  sbuf.GetString(path);
  Unit = K_UDCursorGetObjNoResolve(path);
  sbuf.GetInteger(ParamsCount);
  sbuf.GetInteger(FuncFlag);
  sbuf.GetInteger(HeaderPos);
  const int32_t nd = K_GetSBufCount(sbuf, 12, "debug items count");
  // every item read whole or the array dropped: not cleared first
  TK_ExprDebugs debugs = p3::UnzeroedArray<TK_OneExprDebug>(nd);
  if (nd > 0) sbuf.GetIntsWithStep(nd * 3, 4, debugs.data());
  TN_IArray labelCodes, labelDebs;
  sbuf.GetIArray(labelCodes);
  sbuf.GetIArray(labelDebs);

  // data blocks, from the end backwards
  int32_t size;
  sbuf.GetInteger(size);
  const int64_t left = int64_t(sbuf.WriteOfs) - sbuf.ReadOfs;
  if (size < 0 || size > 12 + left * 256) K_RaiseSBufError(sbuf, "data buffer size", size);
  TN_BArray data;
  data.SetLength(size);  // zeroed: the values' bytes between blocks stay 0
  uint8_t* buf = data.data();
  int32_t done = size;  // the complete blocks lie in [done, size)
  int32_t blockStart = 0, blockCount = 0, filled = 0, blockSize = 0;
  TK_SPLDataType blockType;
  try {
    while (done >= 12) {
      const int32_t count = K_GetSBufCount(sbuf, 1, "data block count");
      const TK_SPLDataType type = K_GetSPLTypeFromSBuf(sbuf);
      const int32_t vsize = K_GetSPLTypeSize(type);
      // values of no type, or of a type kept only for old files, are never constants
      const TK_SPLDataType exec = K_GetExecType(type);
      const bool noValue = (exec.TypeCode == K_isUndef || exec.TypeCode == K_isNoData) && exec.LowFlags() == 0;
      if (vsize < 0 || noValue || (exec.TypeFlags & K_ffObsolete) || (type.TypeFlags & K_ffObsolete))
        K_RaiseSBufError(sbuf, "data block type", type.TypeCode);
      const int64_t start = int64_t(done) - 12 - int64_t(vsize) * count;
      if (count < 0 || start < 0) K_RaiseSBufError(sbuf, "data block count", count);
      blockStart = int32_t(start);
      blockType = type;
      blockSize = vsize;
      blockCount = count;
      filled = 0;
      for (int32_t i = count; i-- > 0;) {
        K_GetDataFromSBuf(buf + start + int64_t(i) * vsize, type, sbuf, 1);
        ++filled;
      }
      std::memcpy(buf + done - 12, &type, 8);
      std::memcpy(buf + done - 4, &count, 4);
      done = blockStart;
      filled = 0;
    }
  } catch (...) {
    // values of the block in progress (read from its end), then whole blocks
    if (filled > 0 && !K_SPLTypeIsPlain(blockType))
      for (int32_t k = 0; k < filled; ++k)
        K_FreeSPLData(buf + blockStart + int64_t(blockCount - 1 - k) * blockSize, true, blockType);
    SPLBinFreeBlocks(buf, done, size);
    throw;
  }

  try {
    // code items
    const int32_t n = K_GetSBufCount(sbuf, 12, "code count");
    TK_ExprCodes codes = p3::UnzeroedArray<TK_OneExprCode>(n);  // each item written below
    std::vector<TK_SPLPendingRef> pending;
    for (int32_t i = 0; i < n; ++i) {
      TK_OneExprCode c;
      int32_t flags;
      sbuf.GetInteger(flags);
      c.TypeFlags = uint32_t(flags);
      // the paths are read in place (most are empty)
      std::string_view typePath = sbuf.GetStringView();
      if (typePath.empty()) {
        sbuf.GetInteger(c.TypeCode);
      } else {
        TN_UDBase* d = K_UDCursorGetObjNoResolve(typePath);
        if (!d || d->CI() != K_UDFieldsDescrCI)
          throw TK_SPLTypePathError(" Unknown SPL type path -> " + std::string(typePath));
        c.TypeCode = K_ObjToTypeCode(d);
      }
      if (SPLBinImmediateRef(c)) {
        const std::string_view ref = sbuf.GetStringView();
        c.Value = 0;
        if (!ref.empty()) {
          if (TN_UDBase* obj = K_UDCursorGetObjNoResolve(ref))
            c.Value = int32_t(p3::HeapRef(obj));
          else
            pending.push_back(TK_SPLPendingRef{std::string(ref), this, i});
        }
      } else {
        sbuf.GetInteger(c.Value);
      }
      codes.data()[i] = c;
    }
    Codes = codes;
    CodeCount = n;
    for (TK_SPLPendingRef& p : pending) K_SPLPendingRefs().push_back(std::move(p));
  } catch (...) {
    SPLBinFreeBlocks(buf, done, size);
    throw;
  }
  DataBuf = data;
  DataBufSize = size;
  Debugs = debugs;
  LabelCodeInds = labelCodes;
  LabelDebInds = labelDebs;
  CodeChanged();
}

// ---------------------------------------------------------------- pending references

std::vector<TK_SPLPendingRef>& K_SPLPendingRefs() {
  static std::vector<TK_SPLPendingRef> list;
  return list;
}

void K_DropSPLPendingRefs(const TK_UDProgramItem* routine) {
  std::vector<TK_SPLPendingRef>& list = K_SPLPendingRefs();
  if (list.empty()) return;
  list.erase(std::remove_if(list.begin(), list.end(), [&](const TK_SPLPendingRef& p) { return p.Routine == routine; }),
             list.end());
}

int32_t K_ResolveSPLPendingRefs(TN_UDBase* root) {
  std::vector<TK_SPLPendingRef> list;
  list.swap(K_SPLPendingRefs());
  if (root) K_UDCursorSetRootObj(K_UDCursorGet("L@:"), root);
  int32_t left = 0;
  for (TK_SPLPendingRef& p : list) {
    TN_UDBase* obj = K_UDCursorGetObjNoResolve(p.Path);
    TK_UDProgramItem* r = p.Routine;
    if (obj && p.CodeInd >= 0 && p.CodeInd < std::min(r->CodeCount, r->Codes.Length())) {
      r->Codes.data()[p.CodeInd].Value = int32_t(p3::HeapRef(obj));
      r->CodeChanged();
    } else {
      ++left;
    }
  }
  return left;
}
