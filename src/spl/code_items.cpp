// Source units, compiled routines, unit data and the code listing.
#include "spl/code_items.h"

#include <algorithm>
#include <functional>

#include "base/capacity.h"
#include "platform/format.h"
#include "spl/routine_table.h"
#include "tree/startup.h"
#include "tree/typed_values.h"
#include "tree/record_object.h"

// ---------------------------------------------------------------- string lists, units

const TN_UDClassRef TK_UDStringList::ClassRef = {"TK_UDStringList", &TK_UDStringList::NewInstance};
const TN_UDClassRef TK_UDUnit::ClassRef = {"TK_UDUnit", &TK_UDUnit::NewInstance};
const TN_UDClassRef TK_UDUnitData::ClassRef = {"TK_UDUnitData", &TK_UDUnitData::NewInstance};
const TN_UDClassRef TK_UDProgramItem::ClassRef = {"TK_UDProgramItem", &TK_UDProgramItem::NewInstance};

namespace {
void SetClassCode(TN_UDBase* obj, int code) {
  // Only the bits under the class code mask are replaced, so other flags the base constructor set
  // survive. The code is ORed in unmasked and must fit the mask.
  obj->ClassFlags = (obj->ClassFlags & ~uint32_t(K_UDClassCodeMask)) | uint32_t(code);
}
}  // namespace

TK_UDStringList::TK_UDStringList() { SetClassCode(this, K_UDStringListCI); }

void TK_UDStringList::CopyFields(const TN_UDBase* src) {
  CopyBaseFields(src);
  // A source of another class contributes its base fields only, and the lines here stay as they
  // were.
  if (auto* s = dynamic_cast<const TK_UDStringList*>(src)) SL.Assign(s->SL);
}

void TK_UDStringList::AddDumpToStrings(p3::TStringList& lines, int mode) const {
  TN_UDBase::AddDumpToStrings(lines, mode);
  lines.Add(p3::Format("   Number of strings: %d", SL.Count()));
  for (int i = 0; i < SL.Count(); ++i) lines.Add(SL[i]);
  lines.Add("<End_of_StringList>");
  if (mode == 0) lines.Add("");
}

TK_UDUnit::TK_UDUnit() {
  SetClassCode(this, K_UDUnitCI);
  ImgInd = 77;
  ObjFlags |= K_fpObjSkipChilds;
}

TK_UDUnitData::TK_UDUnitData() { SetClassCode(this, K_UDUnitDataCI); }

TK_UDUnitData::~TK_UDUnitData() {
  // The field is cleared before the release, so nothing reached from ARelease can find the array
  // through this object.
  TK_RArray* r = R;
  R = nullptr;
  TK_RArray::ARelease(r);
}

// Only the last child is looked at, so a child added after "Data" hides it. The class code is
// tested before the static_cast relies on it.
TK_UDUnitData* K_GetSPLUnitData(TN_UDBase* unit) {
  if (!unit || unit->DirLength() == 0) return nullptr;
  TN_UDBase* last = unit->DirChild(unit->DirHigh());
  if (!last || last->CI() != K_UDUnitDataCI || last->ObjName.view() != "Data") return nullptr;
  return static_cast<TK_UDUnitData*>(last);
}

// ---------------------------------------------------------------- data blocks

bool K_WalkSPLDataBlocks(const uint8_t* buf, int32_t size,
                         const std::function<void(int32_t, TK_SPLDataType, int32_t)>& fn) {
  // Each block is its values followed by a 12-byte trailer, 8 bytes of type and 4 of count, so it
  // can only be read from its end. With size 24 and three 4-byte values, the count is at 20, the
  // type at 12 and start is 24 - 12 - 12 = 0. An empty buffer gives true without a call of fn.
  int64_t end = size;
  while (end >= 12) {
    int32_t count;
    TK_SPLDataType type;
    std::memcpy(&count, buf + end - 4, 4);
    std::memcpy(&type, buf + end - 12, 8);
    if (!K_SPLValidTypeCode(type.TypeCode)) return false;
    int32_t vsize = K_GetSPLTypeSize(type);
    if (vsize < 0 || count < 0) return false;
    // The product is taken in 64 bits, so a huge damaged count gives a negative start instead of
    // wrapping round to a plausible one.
    int64_t start = end - 12 - int64_t(vsize) * count;
    if (start < 0) return false;
    // Blocks are reported before the ones below them are checked, so a false result can come after
    // fn has already handled some.
    fn(int32_t(start), type, count);
    end = start;
  }
  return true;
}

namespace {
// Releases the values of a data buffer; false when its blocks are damaged.
bool FreeSPLDataBlocks(uint8_t* buf, int32_t size) {
  return K_WalkSPLDataBlocks(buf, size, [&](int32_t off, TK_SPLDataType type, int32_t count) {
    if (K_SPLTypeIsPlain(type)) return;
    int32_t vsize = K_GetSPLTypeSize(type);
    for (int32_t i = 0; i < count; ++i) K_FreeSPLData(buf + off + int64_t(i) * vsize, true, type);
  });
}
}  // namespace

// ---------------------------------------------------------------- program items

TK_UDProgramItem::TK_UDProgramItem() {
  SetClassCode(this, K_UDProgramItemCI);
  ImgInd = 76;
}

TK_UDProgramItem::~TK_UDProgramItem() {
  // A destructor cannot raise: a damaged buffer is left unreleased.
  try {
    if (DataBufSize <= DataBuf.Length()) FreeSPLDataBlocks(DataBuf.data(), DataBufSize);
  } catch (const p3::Exception&) {
  }
  ReleasePrepared(prep_);
  K_DropSPLPendingRefs(this);
}

void TK_UDProgramItem::FreeDataBuf() {
  P3_ASSERT(DataBufSize <= DataBuf.Length(), "Expression stack overflow");
  bool ok = FreeSPLDataBlocks(DataBuf.data(), DataBufSize);
  // The size is zeroed before the result is checked, so when the assertion raises, the destructor
  // does not release the same values again.
  DataBufSize = 0;
  P3_ASSERT(ok, "Expression stack underflow");
}

TK_UDProgramItem::Prepared::~Prepared() {
  for (auto& r : retired)
    if (r.second <= r.first.Length()) FreeSPLDataBlocks(r.first.data(), r.second);
  if (descr) TN_UDBase::ReleaseRef(descr);
}

void TK_UDProgramItem::ClearCode() {
  // The routine holds one reference itself, so a count above 1 means a run still uses this code
  // and its constants. The buffer then moves to the retired list with its valid size, and zeroing
  // DataBufSize leaves that list as the one place that releases the values.
  if (prep_ && prep_->refs > 1) {
    prep_->retired.emplace_back(DataBuf, DataBufSize);
    DataBufSize = 0;
  } else {
    FreeDataBuf();
  }
  DataBuf = TN_BArray();
  Codes = TK_ExprCodes();
  CodeCount = 0;
  Debugs = TK_ExprDebugs();
  LabelCodeInds = TN_IArray();
  LabelDebInds = TN_IArray();
  prepared_ = false;
}

TK_UDFieldsDescr* TK_UDProgramItem::GetRoutineDescr() const {
  if (DirLength() == 0) return nullptr;
  TN_UDBase* c = const_cast<TK_UDProgramItem*>(this)->GetDEChild(0);
  return c && c->CI() == K_UDFieldsDescrCI ? static_cast<TK_UDFieldsDescr*>(c) : nullptr;
}

int32_t TK_UDProgramItem::AddCode(const TK_OneExprCode& item) {
  int32_t cap = Codes.Length();
  // The array may be longer than CodeCount, so readers must stop at CodeCount and not at Length().
  if (K_NewCapacity(CodeCount + 1, cap)) Codes.SetLength(cap);
  Codes[CodeCount] = item;
  prepared_ = false;
  return CodeCount++;
}

int32_t TK_UDProgramItem::AddDebug(int32_t textPos, int32_t textLength) {
  int32_t n = Debugs.Length();
  Debugs.SetLength(n + 1);
  // The current CodeCount is recorded, so this must be called before the statement's first
  // AddCode. After five items, CodeInd is 5.
  Debugs[n] = TK_OneExprDebug{CodeCount, textPos, textLength};
  prepared_ = false;
  return n;
}

int32_t TK_UDProgramItem::AddDataBlock(const void* values, int32_t count, TK_SPLDataType type) {
  int32_t vsize = K_GetSPLTypeSize(type);
  P3_ASSERT(vsize >= 0 && count >= 0, "Error in expression type code");
  // With 24 valid bytes and two 4-byte values, need is 24 + 8 + 12 = 44: values at 24, type at 32,
  // count at 40.
  int64_t need = int64_t(DataBufSize) + int64_t(vsize) * count + 12;
  if (need > INT32_MAX / 2) throw p3::ERangeError();
  if (DataBuf.Length() < need) DataBuf.SetLength(need);
  int32_t off = DataBufSize;
  uint8_t* p = DataBuf.data() + off;
  // Clearing gives the counted copies empty destinations, and makes a null values pointer yield a
  // block of zeros.
  std::memset(p, 0, size_t(need - off));
  if (values)
    for (int32_t i = 0; i < count; ++i)
      K_MoveSPLData(static_cast<const uint8_t*>(values) + int64_t(i) * vsize, p + int64_t(i) * vsize, type,
                    K_mdfCountUDRef);
  std::memcpy(p + int64_t(vsize) * count, &type, 8);
  std::memcpy(p + int64_t(vsize) * count + 8, &count, 4);
  // The size grows last, so if a copy raises, the unfinished block stays outside the valid bytes.
  DataBufSize = int32_t(need);
  prepared_ = false;
  return off;
}

void TK_UDProgramItem::CopyFields(const TN_UDBase* src) {
  CopyBaseFields(src);
  auto* s = dynamic_cast<const TK_UDProgramItem*>(src);
  if (!s || s == this) return;
  FreeDataBuf();
  Codes = s->Codes.Copy(0, s->CodeCount);
  CodeCount = s->CodeCount;
  DataBuf = s->DataBuf.Copy();
  // The bytes just copied still carry the source's references. The size stays 0 until each has
  // been counted, so a failure midway cannot release what this routine does not own.
  DataBufSize = 0;
  uint8_t* buf = DataBuf.data();
  // The copy holds its own references to the constants.
  K_WalkSPLDataBlocks(buf, s->DataBufSize, [&](int32_t off, TK_SPLDataType type, int32_t count) {
    if (K_SPLTypeIsPlain(type)) return;
    std::vector<uint8_t> tmp(size_t(K_GetSPLTypeSize(type)));
    for (int32_t i = 0; i < count; ++i) {
      uint8_t* v = buf + off + int64_t(i) * int64_t(tmp.size());
      std::fill(tmp.begin(), tmp.end(), 0);
      K_MoveSPLData(v, tmp.data(), type, K_mdfCountUDRef);
      // The raw copy is overwritten without being released, because its references belong to the
      // source.
      std::memcpy(v, tmp.data(), tmp.size());
    }
  });
  DataBufSize = s->DataBufSize;
  Debugs = s->Debugs.Copy();
  ParamsCount = s->ParamsCount;
  Unit = s->Unit;
  FuncFlag = s->FuncFlag;
  HeaderPos = s->HeaderPos;
  LabelCodeInds = s->LabelCodeInds;  // shared with the source
  LabelDebInds = s->LabelDebInds;
  prepared_ = false;
}

void TK_UDProgramItem::AddDumpToStrings(p3::TStringList& lines, int mode) const {
  TN_UDBase::AddDumpToStrings(lines, mode);
  // The first two sizes are array lengths, which can exceed the valid counts. One is taken off the
  // debug items for the closing "end", so a routine without any shows -1.
  lines.Add(p3::Format("Params=%d DBufSize=%d CodeSize=%d Operators=%d", ParamsCount, DataBuf.Length(),
                       Codes.Length(), Debugs.Length() - 1));
  // Unit is not counted, so it is checked before its name is read; a failed check gives an empty
  // name.
  std::string unit = Unit && K_SPLCheckUDObj(p3::HeapRef(Unit)) ? Unit->ObjAliase.str() : std::string();
  lines.Add(p3::Format("Function=%d Unit=", FuncFlag) + "\"" + unit + "\"");
  if (mode == 0) lines.Add("");
}

// ---------------------------------------------------------------- listing

std::string K_SPLCodeItemText(const TK_OneExprCode& item) {
  const uint32_t kind = item.Kind();
  auto typeText = [&](bool withFlags = true) {
    TK_SPLDataType t(item.TypeCode, item.TypeFlags & ~K_ectKindMask);
    // A code that fails the check is printed as a number, such as " : ?500", and never reaches the
    // name lookup.
    std::string r = " : " + (K_SPLValidTypeCode(t.TypeCode) ? K_GetSPLTypeName(t) : p3::Format("?%d", t.TypeCode));
    uint32_t extra = t.TypeFlags & 0x00FFFF00;
    if (withFlags && extra) r += p3::Format(" $%X", extra);
    return r;
  };
  // Control items also carry the operation bit, so they must be tested before built-in calls.
  if ((kind & K_ectOperation) && (kind & K_ectControl)) {
    switch (item.Value) {
      case K_ecoPushZero: return "zero" + typeText();
      case K_ecoExit: return "exit";
      // For jumps TypeCode holds the target index, so no type text is added.
      case K_ecoJump: return p3::Format("jump d%d", item.TypeCode);
      case K_ecoGoto: return p3::Format("goto l%d", item.TypeCode);
      case K_ecoJumpIfZero: return p3::Format("jz d%d", item.TypeCode);
      case K_ecoDeb: return "deb";
      case K_ecoLastInstance: return "last" + typeText();
      default: return p3::Format("ctl %d", item.Value);
    }
  }
  if (kind & K_ectOperation) {
    // The unsigned comparison also rejects negative slots: -1 becomes 4294967295 and prints "?".
    std::string name = uint32_t(item.Value) < uint32_t(K_SPLRoutineSlots) ? K_SPLRoutineNames[item.Value] : "?";
    return p3::Format("call %d ", item.Value) + name + typeText();
  }
  std::string at = (kind & K_ectAddress) ? "@" : "";
  if (kind & K_ectImmediate) return p3::Format("push imm %d", item.Value) + typeText();
  if (kind & K_ectRelative) {
    // Kind bits 0x34000000 with Value 8 give "push @data[8]" and the type.
    return "push " + at + ((kind & K_ectDataBuf) ? "data" : "frame") + p3::Format("[%d]", item.Value) + typeText();
  }
  return "push " + at + p3::Format("abs $%.8X", uint32_t(item.Value)) + typeText();
}

std::vector<std::string> K_SPLCodeListing(const TK_UDProgramItem* routine) {
  std::vector<std::string> r;
  if (!routine) return r;
  // Taking the smaller number keeps the loop inside the array even if CodeCount was set beyond it.
  int32_t n = std::min(routine->CodeCount, routine->Codes.Length());
  for (int32_t i = 0; i < n; ++i) r.push_back(p3::Format("%d: ", i) + K_SPLCodeItemText(routine->Codes.data()[i]));
  return r;
}

void K_RegisterSPLClasses() {
  // archives holding units also hold reference nodes and record arrays
  K_AUDTreeInit();
  K_RegisterUDRArrayClass();
  // The codes registered here must equal those the constructors store through SetClassCode.
  K_RegisterUDClass(K_UDStringListCI, TK_UDStringList::ClassRef, "Strings");
  K_RegisterUDClass(K_UDUnitCI, TK_UDUnit::ClassRef, "spl");
  K_RegisterUDClass(K_UDProgramItemCI, TK_UDProgramItem::ClassRef, "ProgramItem");
  K_RegisterUDClass(K_UDUnitDataCI, TK_UDUnitData::ClassRef, "UnitData");
  K_RegisterFieldsDescrClass();
}
