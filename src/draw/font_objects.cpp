// The font and text objects of the data tree and the routines that select
// their fonts into a canvas (see font_objects.h).
#include "draw/font_objects.h"

#include <algorithm>
#include <cstring>

#include "draw/canvas.h"
#include "draw/draw_globals.h"
#include "draw/tree_utils.h"
#include "geom/checked_math.h"
#include "platform/managed.h"

// Keeps font descriptions as tree objects and turns them into device fonts when text is about to
// be drawn. N_SetUDFont and N_SetNFont find the object or its default, reuse the cached handle if
// it still fits the canvas and height, and otherwise create a font and select it. A handle belongs
// to the canvas whose serial is stored with it, and is released only through that canvas.
// TN_UDLogFont holds one handle in the object itself, TN_UDNFont one in each record, so its
// records must not be replaced before their handles are released.
const TN_UDClassRef TN_UDLogFont::ClassRef = {"TN_UDLogFont", &TN_UDLogFont::NewInstance};
const TN_UDClassRef TN_UDNFont::ClassRef = {"TN_UDNFont", &TN_UDNFont::NewInstance};
const TN_UDClassRef TN_UDText::ClassRef = {"TN_UDText", &TN_UDText::NewInstance};

namespace {

void SetClassCode(TN_UDBase& obj, int code, int image) {
  obj.ClassFlags = (obj.ClassFlags & ~K_UDClassCodeMask) | uint32_t(code);
  obj.ImgInd = image;
}

// Replaces the object's records by a new array.
void ReplaceRecords(TK_UDRArray& obj, TK_RArray* a) {
  // The new array is in place before the old one is released, so R is not left pointing at a
  // released array.
  TK_RArray* old = obj.R.get();
  obj.R = a;
  TK_RArray::ARelease(old);
}

// Releases a handle made by the device of the canvas with the serial; a
// canvas no longer alive took its fonts with its device.
void ReleaseOn(uint64_t Canvas, int32_t H) {
  // 0 stands for no font. The serial is looked up instead of keeping a canvas pointer, which could
  // outlive its canvas.
  if (H == 0) return;
  if (TN_OCanvas* c = N_FindLiveCanvas(Canvas)) c->ReleaseFont(H);
}

// Copies at most 31 characters of the face, zero-filled.
void PutFace(char (&Dst)[32], std::string_view Face) {
  std::memset(Dst, 0, sizeof Dst);
  std::memcpy(Dst, Face.data(), std::min<size_t>(Face.size(), 31));
}

bool IsNFontArray(const TK_RArray* a) {
  // Guards the casts to TN_NFont. Until N_InitDrawLibGlobals has found the type code this is
  // false, and N_SetNFont and DeleteWinHandles then do nothing to the records.
  return a && N_SPLTNFont != K_UnknownTypeCode && a->ElemSType.TypeCode == N_SPLTNFont;
}

void ClearNFontHandles(TK_RArray* a) {
  // Zeroes without releasing: the handles came in with loaded or copied records and are not this
  // object's to free.
  if (!IsNFontArray(a)) return;
  for (int32_t i = 0; i < a->ALength(); ++i) static_cast<TN_NFont*>(a->ElemPtr(i))->WinHandle = 0;
}

}  // namespace

// ---- TN_UDLogFont ----

TN_UDLogFont::TN_UDLogFont() { SetClassCode(*this, N_UDLogFontCI, 10); }

TN_UDLogFont::~TN_UDLogFont() { DeleteWinHandle(); }

void TN_UDLogFont::SetDefParams() {
  ReplaceRecords(*this, K_RCreateByTypeName("TN_LogFont", 1, 1));
  TN_LogFont* f = Font();
  f->Size = 12;
  f->NormWeight = 400;
  f->BoldWeight = 700;
  f->FaceName.Assign("Arial");
  const float factors[4] = {0.5f, 0.3f, 0.35f, 0.3f};
  std::memcpy(f->Factors, factors, sizeof factors);
}

void TN_UDLogFont::DeleteWinHandle() {
  ReleaseOn(LFCanvas, LFWinHandle);
  LFWinHandle = 0;
}

int32_t TN_UDLogFont::GetPixHeight(const TN_OCanvas& C) const {
  const TN_LogFont* f = Font();
  const double size = f ? f->Size : 0;
  // A positive scale multiplies the font's size; a negative one is itself the size and replaces
  // it. With size 12 and FontLSUPix 2, scale 1.5 gives 36 pixels and scale -10 gives 20.
  return LFScale > 0 ? ngeom::Round(size * LFScale * C.FontLSUPix) : ngeom::Round(-LFScale * C.FontLSUPix);
}

void TN_UDLogFont::CreateWinFont(TN_OCanvas& C, float Angle, float CharAngle) {
  const TN_LogFont* f = Font();
  if (!f || f->Guard != 0) return;
  // The device may give the new font the same number as the old one. With CurFontHandle at 0 the
  // comparison in SelectFont still sees a difference and selects it.
  if (LFWinHandle != 0 && LFCanvas == C.Serial() && C.CurFontHandle == LFWinHandle) C.CurFontHandle = 0;
  DeleteWinHandle();  // freed once another font is selected
  LOGFONT lf;
  lf.lfHeight = LFPixHeight = GetPixHeight(C);
  // Style bits: 1 bold, 2 italic, 4 underline; 5 is bold and underlined.
  lf.lfWeight = (f->Style & 1) ? f->BoldWeight : f->NormWeight;
  lf.lfItalic = (f->Style >> 1) & 1;
  lf.lfUnderline = (f->Style >> 2) & 1;
  lf.lfCharSet = 204;
  lf.lfQuality = (f->Quality & 1) ? 2 : (f->Quality & 2) ? 1 : 0;
  lf.lfFaceName = f->FaceName.Str().substr(0, 31);
  // Angles go to the device in tenths of a degree, the character angle counted from the text line:
  // 30 and 15 degrees give 300 and 450.
  lf.lfEscapement = ngeom::Round(double(Angle) * 10);
  lf.lfOrientation = ngeom::Round((double(Angle) + double(CharAngle)) * 10);
  LFWinHandle = C.Device().CreateFont(lf);
  LFCanvas = C.Serial();
}

void TN_UDLogFont::SelectFont(TN_OCanvas& C, float Scale) {
  LFScale = Scale == 0 ? 1.0 : Scale;
  // Only the canvas and the pixel height decide whether the cached font fits. A changed face,
  // style or weight takes effect after DeleteWinHandle.
  if (LFWinHandle == 0 || LFCanvas != C.Serial() || GetPixHeight(C) != LFPixHeight) {
    // CreateWinFont returns early without a record or with Guard set. Deleting here as well keeps
    // another canvas's handle from being selected below.
    if (LFCanvas != C.Serial()) DeleteWinHandle();
    CreateWinFont(C, 0, 0);
  }
  if (LFWinHandle != 0 && C.CurFontHandle != LFWinHandle) C.SelectFont(LFWinHandle);
  const TN_LogFont* f = Font();
  // The spacing is the canvas's state, not the font's, so it is compared even when the font stays
  // the same; otherwise the previous font's spacing would carry over.
  const int32_t extra = C.LSUToPix(f ? f->CharSpacing : 0);
  if (extra != C.CurCharExtra) {
    C.Device().SetCharExtra(extra);
    C.CurCharExtra = extra;
  }
}

void TN_UDLogFont::SelectRotatedFont(TN_OCanvas& C, float Scale, float Angle, float CharAngle) {
  LFScale = Scale;
  if (LFCanvas != C.Serial()) DeleteWinHandle();
  CreateWinFont(C, Angle, CharAngle);
  if (LFWinHandle != 0) C.SelectFont(LFWinHandle);
  // The angles are not remembered, so the height is spoiled to make the next SelectFont create a
  // level font.
  LFPixHeight = -1;
}

// ---- TN_UDNFont ----

TN_UDNFont::TN_UDNFont() { SetClassCode(*this, N_UDNFontCI, 35); }

TN_UDNFont::~TN_UDNFont() { DeleteWinHandles(-1); }

void TN_UDNFont::SetDefParams() {
  // The handles lie inside the records, so they must be released while the old array is still
  // there.
  DeleteWinHandles(-1);
  ReplaceRecords(*this, K_RCreateByTypeName("TN_NFont", 1, 1));
}

void TN_UDNFont::GetFieldsFromSBuf(TN_SerialBuf& sbuf) {
  DeleteWinHandles(-1);
  TK_UDRArray::GetFieldsFromSBuf(sbuf);
  ClearNFontHandles(R.get());
}

int TN_UDNFont::GetFieldsFromText(TK_SerialTextBuf& sbuf) {
  DeleteWinHandles(-1);
  const int r = TK_UDRArray::GetFieldsFromText(sbuf);
  ClearNFontHandles(R.get());
  return r;
}

void TN_UDNFont::CopyFields(const TN_UDBase* src) {
  DeleteWinHandles(-1);
  TK_UDRArray::CopyFields(src);
  ClearNFontHandles(R.get());  // the source's fonts stay the source's
}

void TN_UDNFont::DeleteWinHandles(int32_t Index) {
  TK_RArray* a = R.get();
  if (!IsNFontArray(a)) return;
  const int32_t n = a->ALength();
  // A negative index means all records; one past the end releases nothing.
  if (Index >= n) return;
  const int32_t from = Index < 0 ? 0 : Index, to = Index < 0 ? n : Index + 1;
  for (int32_t i = from; i < to; ++i) {
    auto* e = static_cast<TN_NFont*>(a->ElemPtr(i));
    ReleaseOn(NFCanvas, e->WinHandle);
    e->WinHandle = 0;
  }
}

TN_UDNFont* TN_UDNFont::CreateByFace(std::string_view FaceName, float Size) {
  auto* obj = new TN_UDNFont;
  ReplaceRecords(*obj, N_CreateNFontRArray(FaceName, Size));
  return obj;
}

// ---- TN_UDText ----

TN_UDText::TN_UDText() { SetClassCode(*this, N_UDTextCI, 33); }

void TN_UDText::SetDefParams() { ReplaceRecords(*this, K_RCreateByTypeName("String", 1, 1)); }

// ---- routines ----

void N_RegisterFontClasses() {
  K_RegisterUDClass(N_UDLogFontCI, TN_UDLogFont::ClassRef, "LogFont");
  K_RegisterUDClass(N_UDNFontCI, TN_UDNFont::ClassRef, "NFont");
  K_RegisterUDClass(N_UDTextCI, TN_UDText::ClassRef, "UDText");
}

void N_InitNFontElems(TK_RArray* A, int32_t Ind, int32_t Count) {
  // Compares the type by name, so it works before N_SPLTNFont has been looked up.
  if (!A || K_GetSPLTypeName(A->ElemSType) != "TN_NFont") return;
  for (int32_t i = Ind; i < Ind + Count; ++i) {
    auto* e = static_cast<TN_NFont*>(A->ElemPtr(i));
    if (!e) continue;
    e->LogFont.lfCharSet = 204;
    e->FaceName.Assign("Arial");
    e->Size = 12;
  }
}

TN_UDLogFont* N_CreateUDLogFont(std::string_view ObjName, std::string_view FaceName, uint8_t Style, float Size) {
  auto* obj = new TN_UDLogFont;
  // Creates the record that Font() returns, and sets the weights and factors that are not passed
  // in.
  obj->SetDefParams();
  obj->ObjName = p3::HString(ObjName);
  TN_LogFont* f = obj->Font();
  f->Size = Size;
  f->FaceName.Assign(FaceName);
  f->Style = Style;
  return obj;
}

TN_UDLogFont* N_SetUDFont(TN_UDLogFont* Font, TN_OCanvas& C, float Scale, float Angle, float CharAngle) {
  if (!Font) Font = dynamic_cast<TN_UDLogFont*>(N_GetUObjByName(N_DefObjectsDir, "DefFont"));
  if (!Font) return nullptr;
  if (Angle == 0 && CharAngle == 0)
    Font->SelectFont(C, Scale);
  else
    Font->SelectRotatedFont(C, Scale, Angle, CharAngle);
  return Font;
}

TK_RArray* N_CreateNFontRArray(std::string_view FaceName, float Size) {
  TK_RArray* a = K_RCreateByTypeCode(1, 1, K_GetSPLTypeCode("TN_NFont"));
  auto* e = static_cast<TN_NFont*>(a->ElemPtr(0));
  e->FaceName.Assign(FaceName);
  e->Size = Size;
  return a;
}

void N_SetNFont(void* Fonts, TN_OCanvas& C, int32_t Index, float Angle) {
  TN_UDNFont* owner = nullptr;
  TK_RArray* a = nullptr;
  // Fonts is null for the default font, a record array, or a TN_UDBase pointer; an object of
  // another class leaves the canvas as it is.
  if (!Fonts) {
    owner = dynamic_cast<TN_UDNFont*>(N_GetUObjByName(N_DefObjectsDir, "DefNFont"));
    if (!owner) return;
  } else if (TK_RArray::IsRArray(Fonts)) {
    a = static_cast<TK_RArray*>(Fonts);
  } else {
    owner = dynamic_cast<TN_UDNFont*>(static_cast<TN_UDBase*>(Fonts));
    if (!owner) return;
  }
  if (owner) {
    if (owner->NFCanvas != C.Serial()) {  // the cached fonts belong to another canvas
      owner->DeleteWinHandles(-1);
      owner->NFCanvas = C.Serial();
    }
    a = owner->R.get();
  }
  if (!IsNFontArray(a) || Index < 0 || Index >= a->ALength()) return;
  auto* e = static_cast<TN_NFont*>(a->ElemPtr(Index));
  const int32_t h = ngeom::Round(double(e->Size) * C.FontLSUPix);
  // Size 12 at FontLSUPix 1.5 is stored as -18; in a LOGFONT a negative height measures the
  // characters, not the cell. A changed height or any angle drops the cached font.
  if (e->LogFont.lfHeight != -h || Angle != 0) {
    e->LogFont.lfHeight = -h;
    C.ReleaseFont(e->WinHandle);
    e->WinHandle = 0;
  }
  if (e->WinHandle != 0) {
    if (C.CurFontHandle != e->WinHandle) C.SelectFont(e->WinHandle);
    return;
  }
  const int32_t tenths = ngeom::Round(double(Angle) * 10);
  e->LogFont.lfEscapement = e->LogFont.lfOrientation = tenths;
  // An explicit weight wins over Bold: 300 with Bold set stays 300.
  e->LogFont.lfWeight = e->Weight != 0 ? e->Weight : e->Bold ? 700 : 400;
  PutFace(e->LogFont.lfFaceName, e->FaceName.Str());
  LOGFONT lf;
  lf.lfHeight = e->LogFont.lfHeight;
  lf.lfWidth = e->LogFont.lfWidth;
  lf.lfEscapement = e->LogFont.lfEscapement;
  lf.lfOrientation = e->LogFont.lfOrientation;
  lf.lfWeight = e->LogFont.lfWeight;
  lf.lfItalic = e->LogFont.lfItalic;
  lf.lfUnderline = e->LogFont.lfUnderline;
  lf.lfStrikeOut = e->LogFont.lfStrikeOut;
  lf.lfCharSet = e->LogFont.lfCharSet;
  lf.lfOutPrecision = e->LogFont.lfOutPrecision;
  lf.lfClipPrecision = e->LogFont.lfClipPrecision;
  lf.lfQuality = e->LogFont.lfQuality;
  lf.lfPitchAndFamily = e->LogFont.lfPitchAndFamily;
  lf.lfFaceName = std::string(e->LogFont.lfFaceName, strnlen(e->LogFont.lfFaceName, 32));
  const int32_t font = C.Device().CreateFont(lf);
  C.SelectFont(font);
  // Only a level font of an owning object is cached, as a bare array has no canvas serial to check
  // the handle against. The rounded angle counts: 0.04 degrees becomes 0 tenths and is kept.
  if (owner && tenths == 0) {
    e->WinHandle = font;
    return;
  }
  // A temporary font: selected for the text drawn next, freed when another
  // font takes its place.
  e->WinHandle = 0;
  C.CurFontHandle = 0;
  C.ReleaseFont(font);
}
