// The font and text objects on the recording device: font creation and
// selection with their caches, the guard, pixel heights, rotated fonts,
// the font arrays' persistent and temporary fonts, character sets, the
// default objects and the archive forms without cached handles.
#include "draw/font_objects.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/binary_buffer.h"
#include "base/text_buffer.h"
#include "draw/canvas.h"
#include "draw/draw_globals.h"
#include "draw/recording_device.h"
#include "draw/tree_utils.h"
#include "draw_units.h"
#include "tree/binary_archive.h"
#include "tree/text_archive.h"

namespace {

// The tests run the font objects against a canvas whose device only records calls, so each check
// can count fonts made, freed and selected and read back the chosen LOGFONT. The fixture registers
// the font classes, the element initialiser and the TN_NFont type code, then hands out one fresh
// canvas per test. Single font objects go through SelectFont and SelectRotatedFont, font arrays
// through N_SetNFont; both cache a handle that belongs to one canvas and depends on the pixel
// height. What a test creates without a parent goes into the two lists, which TearDown releases
// while the canvas still exists.
struct FontObjectsTest : DrawUnitsTest {
  std::unique_ptr<TN_OCanvas> canvas;
  TN_RecordingDevice* dev = nullptr;
  std::vector<TN_UDBase*> objects;
  std::vector<TK_RArray*> arrays;

  void SetUp() override {
    DrawUnitsTest::SetUp();
    N_RegisterFontClasses();
    K_RegRAInitFunc("TN_NFont", &N_InitNFontElems);
    N_SPLTNFont = K_GetSPLTypeCode("TN_NFont").TypeCode;
    canvas = NewCanvas(dev);
  }
  // Objects and arrays go before the canvas, because their cached handles belong to its device.
  // The globals are put back afterwards, so the next test does not start with this one's default
  // directory, type code or initialiser.
  void TearDown() override {
    for (TN_UDBase* o : objects) TN_UDBase::ReleaseRef(o);
    for (TK_RArray* a : arrays) TK_RArray::ARelease(a);
    canvas.reset();
    N_DefObjectsDir = nullptr;
    N_SPLTNFont = K_UnknownTypeCode;
    K_ClearRAInitFuncs();
    DrawUnitsTest::TearDown();
  }
  // The raw pointer is taken before the device moves into the canvas, which owns it from then on;
  // d is valid only as long as the returned canvas. Clear drops what construction recorded.
  static std::unique_ptr<TN_OCanvas> NewCanvas(TN_RecordingDevice*& d) {
    auto rec = std::make_unique<TN_RecordingDevice>();
    d = rec.get();
    auto c = std::make_unique<TN_OCanvas>(std::move(rec));
    d->Clear();
    return c;
  }
  // Takes over the one reference that TearDown gives back. Use it only for objects without a
  // parent: a child added with AddOneChild belongs to its directory and must not be listed here as
  // well.
  template <class T> T* Keep(T* o) {
    o->RefCounter = 1;
    objects.push_back(o);
    return o;
  }
  TN_UDLogFont* LogFont(float size = 12) { return Keep(N_CreateUDLogFont("F", "Arial", 0, size)); }
  // Reads the font back from the device by its selected handle, so it shows what was really
  // created and also fails the test when that handle is no longer live.
  LOGFONT Selected() const {
    LOGFONT f;
    EXPECT_TRUE(dev->Fonts.Get(dev->Fonts.Selected(), f));
    return f;
  }
};

}  // namespace

TEST_F(FontObjectsTest, ObjectsAndDefaults) {
  auto* f = Keep(new TN_UDLogFont);
  EXPECT_EQ(f->CI(), 81);
  EXPECT_EQ(f->ImgInd, 10);
  EXPECT_EQ(f->LFScale, 1.0);
  f->SetDefParams();
  const TN_LogFont* r = f->Font();
  ASSERT_NE(r, nullptr);
  // The unary plus yields a temporary value, so EXPECT_EQ does not bind a reference to the
  // record's own field, and byte fields compare and print as numbers.
  EXPECT_EQ(+r->Guard, 0);
  EXPECT_EQ(+r->Size, 12.0f);
  EXPECT_EQ(+r->NormWeight, 400);
  EXPECT_EQ(+r->BoldWeight, 700);
  EXPECT_EQ(r->FaceName.Str(), "Arial");
  EXPECT_EQ(+r->Factors[2], 0.35f);
  EXPECT_EQ(+r->CharSpacing, 0.0f);
  TN_UDLogFont* g = Keep(N_CreateUDLogFont("Title", "Times", 3, 20));
  EXPECT_EQ(g->ObjName.str(), "Title");
  EXPECT_EQ(g->Font()->FaceName.Str(), "Times");
  EXPECT_EQ(+g->Font()->Style, 3);
  EXPECT_EQ(+g->Font()->Size, 20.0f);
  EXPECT_EQ(+g->Font()->BoldWeight, 700);

  auto* t = Keep(new TN_UDText);
  EXPECT_EQ(t->CI(), 83);
  EXPECT_EQ(t->ImgInd, 33);
  t->SetDefParams();
  ASSERT_EQ(t->ALength(), 1);
  EXPECT_EQ(t->R->ElemSType.TypeCode, K_isString);
  EXPECT_TRUE(t->R->At<p3::HString>(0).empty());

  // Character sets: 204 through the initialiser, 0 by type code.
  auto* n = Keep(new TN_UDNFont);
  EXPECT_EQ(n->CI(), 84);
  EXPECT_EQ(n->ImgInd, 35);
  n->SetDefParams();
  ASSERT_EQ(n->ALength(), 1);
  auto* e = static_cast<TN_NFont*>(n->R->ElemPtr(0));
  EXPECT_EQ(+e->LogFont.lfCharSet, 204);
  EXPECT_EQ(e->FaceName.Str(), "Arial");
  EXPECT_EQ(+e->Size, 12.0f);
  EXPECT_EQ(+e->Weight, 0);
  // Creation by type name runs the registered initialiser over all three elements, hence 204 in
  // each; N_CreateNFontRArray below leaves the character set at 0.
  TK_RArray* byName = K_RCreateByTypeName("TN_NFont", 3, 1);
  arrays.push_back(byName);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(static_cast<TN_NFont*>(byName->ElemPtr(i))->LogFont.lfCharSet, 204);
  TK_RArray* byFace = N_CreateNFontRArray("Verdana", 9);
  arrays.push_back(byFace);
  auto* v = static_cast<TN_NFont*>(byFace->ElemPtr(0));
  EXPECT_EQ(+v->LogFont.lfCharSet, 0);
  EXPECT_EQ(v->FaceName.Str(), "Verdana");
  EXPECT_EQ(+v->Size, 9.0f);
  TN_UDNFont* c = Keep(TN_UDNFont::CreateByFace("Tahoma", 7));
  EXPECT_EQ(static_cast<TN_NFont*>(c->R->ElemPtr(0))->FaceName.Str(), "Tahoma");
  EXPECT_EQ(+static_cast<TN_NFont*>(c->R->ElemPtr(0))->LogFont.lfCharSet, 0);
  // Another element type is left alone by the initialiser.
  TK_RArray* ints = K_RCreateByTypeName("Integer", 30, 1);
  arrays.push_back(ints);
  N_InitNFontElems(ints, 0, 30);
  for (int32_t i = 0; i < 30; ++i) EXPECT_EQ(ints->At<int32_t>(i), 0);
}

TEST_F(FontObjectsTest, PixelHeights) {
  // A positive scale multiplies the size: 12 * 2 * 1.5 = 36. A negative one replaces the size by
  // its absolute value: -20 at 2 pixels per LSU gives 40, whatever the size 10 says. Halves round
  // to the even number: 12.5 gives 12, 13.5 gives 14, and 7.25 * 2 = 14.5 gives 14.
  struct Case { float size; double scale, lsuPix; int32_t height; } cases[] = {
      {12, 1, 1, 12},   {12, 2, 1.5, 36}, {10, -20, 2, 40}, {12, 0, 3, 0},
      {12.5f, 1, 1, 12}, {13.5f, 1, 1, 14}, {12, -7.25, 2, 14}};
  TN_UDLogFont* f = LogFont();
  for (const Case& c : cases) {
    f->Font()->Size = c.size;
    f->LFScale = c.scale;
    canvas->FontLSUPix = c.lsuPix;
    EXPECT_EQ(f->GetPixHeight(*canvas), c.height) << c.size << " " << c.scale << " " << c.lsuPix;
  }
}

TEST_F(FontObjectsTest, SelectCreatesOnceAndSelectsOnce) {
  TN_UDLogFont* f = LogFont();
  canvas->FontLSUPix = 2;
  f->SelectFont(*canvas, 1);
  f->SelectFont(*canvas, 1);
  EXPECT_EQ(dev->FontsMade, 1);
  EXPECT_EQ(dev->Count("SelectFont"), 1);
  EXPECT_EQ(canvas->CurFontHandle, f->LFWinHandle);
  // Size 12 * scale 1 * 2 pixels per LSU.
  EXPECT_EQ(f->LFPixHeight, 24);
  const LOGFONT lf = Selected();
  EXPECT_EQ(lf.lfHeight, 24);
  EXPECT_EQ(lf.lfCharSet, 204);
  EXPECT_EQ(lf.lfWeight, 400);
  // Scale 0 is taken as 1: nothing new.
  f->SelectFont(*canvas, 0);
  EXPECT_EQ(f->LFScale, 1.0);
  EXPECT_EQ(dev->FontsMade, 1);

  // Scale changes: a new font only when the pixel height changes.
  struct Case { float scale; int32_t made; } steps[] = {{1.02f, 1}, {0.99f, 1}, {1.5f, 2}, {1.5f, 2}, {1, 3}};
  // The rounded height decides: 1.02 gives 24.48 and 0.99 gives 23.76, both 24, so the font stays;
  // 1.5 gives 36 and a second font. Going back to 1 makes a third, as only the latest font is
  // kept.
  for (const Case& s : steps) {
    f->SelectFont(*canvas, s.scale);
    EXPECT_EQ(dev->FontsMade, s.made) << s.scale;
    EXPECT_EQ(canvas->CurFontHandle, f->LFWinHandle);
  }
  // Each replaced font was freed once the new one was selected.
  EXPECT_EQ(dev->FontsDeleted, 2);
}

TEST_F(FontObjectsTest, FontFieldsAndCharacterSpacing) {
  // Style is a bit set: 1 bold (the record's BoldWeight, 700), 2 italic, 4 underline, so 7 sets
  // all three. Quality is mapped, not copied: 1 becomes 2, 2 becomes 1, and 3 becomes 2.
  struct Case { uint8_t style, quality; int32_t weight; uint8_t italic, underline, q; } cases[] = {
      {0, 0, 400, 0, 0, 0}, {1, 1, 700, 0, 0, 2}, {2, 2, 400, 1, 0, 1},
      {4, 3, 400, 0, 1, 2}, {7, 0, 700, 1, 1, 0}};
  for (const Case& c : cases) {
    TN_UDLogFont* f = LogFont();
    f->Font()->Style = c.style;
    f->Font()->Quality = c.quality;
    f->SelectFont(*canvas, 1);
    const LOGFONT lf = Selected();
    EXPECT_EQ(lf.lfWeight, c.weight) << int(c.style);
    EXPECT_EQ(lf.lfItalic, c.italic) << int(c.style);
    EXPECT_EQ(lf.lfUnderline, c.underline) << int(c.style);
    EXPECT_EQ(lf.lfQuality, c.q) << int(c.quality);
  }
  // A long face name is cut to 31 characters.
  const std::string longFace(40, 'x');
  // The LOGFONT face name holds 32 characters including the closing zero, so 31 remain of the 40.
  TN_UDLogFont* l = Keep(N_CreateUDLogFont("L", longFace, 0, 10));
  l->SelectFont(*canvas, 1);
  EXPECT_EQ(Selected().lfFaceName, std::string(31, 'x'));
  // Character spacing in LSU, set on the device only when it changes.
  canvas->LineLSUPix = 1.5;
  TN_UDLogFont* s = LogFont();
  s->Font()->CharSpacing = 2;
  dev->Clear();
  s->SelectFont(*canvas, 1);
  s->SelectFont(*canvas, 1);
  EXPECT_EQ(dev->Count("SetCharExtra"), 1);
  // 2 LSU at 1.5 pixels per LSU.
  EXPECT_EQ(dev->CharExtra, 3);
  EXPECT_EQ(canvas->CurCharExtra, 3);
}

TEST_F(FontObjectsTest, GuardedRecordsNeverGetAFont) {
  TN_UDLogFont* f = LogFont();
  f->Font()->Guard = 1;
  f->SelectFont(*canvas, 1);
  f->SelectRotatedFont(*canvas, 1, 30, 0);
  // The direct call is tried too, so the guard has to hold in creation itself and not just in the
  // selecting methods.
  f->CreateWinFont(*canvas, 0, 0);
  EXPECT_EQ(dev->FontsMade, 0);
  EXPECT_EQ(dev->Count("SelectFont"), 0);
  EXPECT_EQ(f->LFWinHandle, 0);
}

TEST_F(FontObjectsTest, RotatedThenPlainRecreates) {
  TN_UDLogFont* f = LogFont();
  f->SelectRotatedFont(*canvas, 1, 30, 15);
  // No computed height is negative, so -1 never matches and the next plain selection cannot reuse
  // the turned font.
  EXPECT_EQ(f->LFPixHeight, -1);
  LOGFONT lf = Selected();
  // LOGFONT angles are in tenths of a degree. The first angle turns the text line, 30 * 10 = 300;
  // the second is added to it for the characters, (30 + 15) * 10 = 450.
  EXPECT_EQ(lf.lfEscapement, 300);
  EXPECT_EQ(lf.lfOrientation, 450);
  const int32_t rotated = f->LFWinHandle;
  f->SelectFont(*canvas, 1);
  EXPECT_EQ(dev->FontsMade, 2);
  EXPECT_NE(f->LFWinHandle, rotated);
  lf = Selected();
  EXPECT_EQ(lf.lfEscapement, 0);
  EXPECT_EQ(lf.lfOrientation, 0);
  LOGFONT gone;
  EXPECT_FALSE(dev->Fonts.Get(rotated, gone));  // freed after the new one took its place
  // Every rotated selection makes a new font.
  f->SelectRotatedFont(*canvas, 1, 30, 15);
  f->SelectRotatedFont(*canvas, 1, 30, 15);
  EXPECT_EQ(dev->FontsMade, 4);
}

TEST_F(FontObjectsTest, FontsOfAnotherCanvasAreRemade) {
  TN_UDLogFont* f = LogFont();
  f->SelectFont(*canvas, 1);
  TN_RecordingDevice* dev2 = nullptr;
  auto second = NewCanvas(dev2);
  // A handle means something only on the device that made it, so the same height on another canvas
  // still needs a new font.
  f->SelectFont(*second, 1);
  EXPECT_EQ(dev2->FontsMade, 1);
  EXPECT_EQ(second->CurFontHandle, f->LFWinHandle);
  // The second canvas goes first: the object forgets its font quietly.
  second.reset();
  f->SelectFont(*canvas, 1);
  EXPECT_EQ(dev->FontsMade, 2);
  TN_UDLogFont* g = LogFont();
  g->SelectFont(*canvas, 1);
  f->DeleteWinHandle();  // not selected any more: freed at once
  EXPECT_EQ(f->LFWinHandle, 0);
  // These are f's first font, given up when f moved to the second canvas, and the one just
  // deleted; g's font is still selected.
  EXPECT_EQ(dev->FontsDeleted, 2);
}

TEST_F(FontObjectsTest, FontArraysPersistentAndTemporary) {
  auto* n = Keep(new TN_UDNFont);
  n->SetDefParams();
  n->R->ASetLengthInit(2);
  // Element 1 exists only after the resize, so its pointer is taken here and not earlier.
  auto* e1 = static_cast<TN_NFont*>(n->R->ElemPtr(1));
  e1->Bold = 1;
  canvas->FontLSUPix = 2;
  N_SetNFont(n, *canvas, 1);
  N_SetNFont(n, *canvas, 1);
  EXPECT_EQ(dev->FontsMade, 1);
  EXPECT_EQ(dev->Count("SelectFont"), 1);
  e1 = static_cast<TN_NFont*>(n->R->ElemPtr(1));
  EXPECT_NE(+e1->WinHandle, 0);
  EXPECT_EQ(canvas->CurFontHandle, +e1->WinHandle);
  LOGFONT lf = Selected();
  // Font arrays pass the height as negative, which LOGFONT reads as character height; TN_UDLogFont
  // passes the same 24 as positive, meaning cell height.
  EXPECT_EQ(lf.lfHeight, -24);
  EXPECT_EQ(lf.lfWeight, 700);
  EXPECT_EQ(lf.lfCharSet, 204);
  EXPECT_EQ(lf.lfFaceName, "Arial");
  EXPECT_EQ(+e1->LogFont.lfHeight, -24);
  // Element 0, then element 1 again: selected from its cache.
  N_SetNFont(n, *canvas, 0);
  N_SetNFont(n, *canvas, 1);
  EXPECT_EQ(dev->FontsMade, 2);
  // Three switches, to element 1, 0 and 1 again, but only two fonts, since each element keeps its
  // own handle.
  EXPECT_EQ(dev->Count("SelectFont"), 3);
  // A size change remakes it.
  e1->Size = 15;
  N_SetNFont(n, *canvas, 1);
  EXPECT_EQ(dev->FontsMade, 3);
  EXPECT_EQ(Selected().lfHeight, -30);
  // An angle gives a temporary font: not cached, freed after the next selection.
  N_SetNFont(n, *canvas, 0, 45);
  const int32_t temp = dev->Fonts.Selected();
  EXPECT_EQ(Selected().lfEscapement, 450);
  // Element 0 had a cached font from the plain call above; the turned call drops it and does not
  // store the temporary one in its place.
  EXPECT_EQ(+static_cast<TN_NFont*>(n->R->ElemPtr(0))->WinHandle, 0);
  // With 0 here no cached handle passes for the current one, so the next call really selects and
  // the temporary font can be freed.
  EXPECT_EQ(canvas->CurFontHandle, 0);
  N_SetNFont(n, *canvas, 1);
  LOGFONT gone;
  EXPECT_FALSE(dev->Fonts.Get(temp, gone));
  // Wrong index or type: nothing at all.
  dev->Clear();
  const int32_t made = dev->FontsMade;
  N_SetNFont(n, *canvas, 2);
  N_SetNFont(n, *canvas, -1);
  TK_RArray* ints = K_RCreateByTypeName("Integer", 2, 1);
  arrays.push_back(ints);
  N_SetNFont(ints, *canvas, 0);
  EXPECT_EQ(dev->FontsMade, made);
  EXPECT_TRUE(dev->Calls.empty());

  // A bare array: every call makes a temporary font.
  TK_RArray* bare = N_CreateNFontRArray("Courier", 10);
  arrays.push_back(bare);
  dev->FontsMade = 0;
  N_SetNFont(bare, *canvas, 0);
  N_SetNFont(bare, *canvas, 0);
  N_SetNFont(bare, *canvas, 0);
  EXPECT_EQ(dev->FontsMade, 3);
  EXPECT_EQ(+static_cast<TN_NFont*>(bare->ElemPtr(0))->WinHandle, 0);
  EXPECT_EQ(Selected().lfCharSet, 0);
  EXPECT_EQ(Selected().lfFaceName, "Courier");
  EXPECT_EQ(Selected().lfWeight, 400);

  // The cached fonts go with DeleteWinHandles: one index, then all.
  n->DeleteWinHandles(5);
  EXPECT_NE(+static_cast<TN_NFont*>(n->R->ElemPtr(1))->WinHandle, 0);
  n->DeleteWinHandles(1);
  EXPECT_EQ(+static_cast<TN_NFont*>(n->R->ElemPtr(1))->WinHandle, 0);
}

TEST_F(FontObjectsTest, DefaultObjectsOfTheMapEditor) {
  auto* dir = Keep(new TN_UDBase);
  // Without a default directory a null font has nothing to fall back on: the result is null and no
  // font is made.
  EXPECT_EQ(N_SetUDFont(nullptr, *canvas, 1), nullptr);
  N_SetNFont(nullptr, *canvas, 0);
  EXPECT_EQ(dev->FontsMade, 0);
  N_DefObjectsDir = dir;
  TN_UDLogFont* def = N_CreateUDLogFont("DefFont", "Arial", 0, 16);
  dir->AddOneChild(def);
  TN_UDNFont* ndef = TN_UDNFont::CreateByFace("Arial", 16);
  ndef->ObjName = p3::HString("DefNFont");
  dir->AddOneChild(ndef);
  // With the directory set, null stands for its child "DefFont" here, and for "DefNFont" in
  // N_SetNFont below.
  EXPECT_EQ(N_SetUDFont(nullptr, *canvas, 1), def);
  EXPECT_EQ(Selected().lfHeight, 16);
  EXPECT_EQ(N_SetUDFont(nullptr, *canvas, 1, 90, 0), def);
  EXPECT_EQ(Selected().lfEscapement, 900);
  N_SetNFont(nullptr, *canvas, 0);
  EXPECT_EQ(Selected().lfHeight, -16);
  EXPECT_NE(+static_cast<TN_NFont*>(ndef->R->ElemPtr(0))->WinHandle, 0);
}

// Font objects load back equal from both archive forms, without handles.
TEST_F(FontObjectsTest, ArchiveFormsKeepNoHandles) {
  auto* folder = Keep(new TN_UDBase);
  folder->ObjName = p3::HString("Fonts");
  TN_UDLogFont* lf = N_CreateUDLogFont("Log", "Georgia", 5, 14.5f);
  folder->AddOneChild(lf);
  TN_UDNFont* nf = TN_UDNFont::CreateByFace("Verdana", 11);
  nf->ObjName = p3::HString("NF");
  folder->AddOneChild(nf);
  // Both objects get live handles before saving; otherwise the zero handles after loading would
  // prove nothing.
  N_SetNFont(nf, *canvas, 0);
  lf->SelectFont(*canvas, 1);
  ASSERT_NE(+static_cast<TN_NFont*>(nf->R->ElemPtr(0))->WinHandle, 0);
  // Takes over the loaded tree and frees it at the end. A failing ASSERT leaves only this lambda,
  // not the test.
  auto check = [&](TN_UDBase* back) {
    ASSERT_NE(back, nullptr);
    back->RefCounter = 1;
    auto* l2 = dynamic_cast<TN_UDLogFont*>(back->DirChild(0));
    auto* n2 = dynamic_cast<TN_UDNFont*>(back->DirChild(1));
    ASSERT_NE(l2, nullptr);
    ASSERT_NE(n2, nullptr);
    EXPECT_EQ(l2->LFWinHandle, 0);
    EXPECT_EQ(l2->Font()->FaceName.Str(), "Georgia");
    EXPECT_EQ(+l2->Font()->Size, 14.5f);
    EXPECT_EQ(+l2->Font()->Style, 5);
    const auto* e = static_cast<const TN_NFont*>(n2->R->ElemPtr(0));
    EXPECT_EQ(+e->WinHandle, 0);
    EXPECT_EQ(e->FaceName.Str(), "Verdana");
    EXPECT_EQ(+e->Size, 11.0f);
    // The height computed by the selection before saving is kept in the archive, though the handle
    // is not.
    EXPECT_EQ(+e->LogFont.lfHeight, -11);
    TN_UDBase::ReleaseRef(back);
  };
  TN_SerialBuf buf;
  K_SaveTreeToSBuf(folder, buf, false);
  // Reading starts behind the buffer's header.
  buf.ReadOfs = N_SBufHeaderSize;
  check(K_GetTreeFromSBuf(buf));
  K_BuildUDClassTagList();
  TK_SerialTextBuf text;
  K_SaveTreeToText(folder, text, false);
  EXPECT_NE(text.Lines.Text().find("<LogFont"), std::string::npos);
  EXPECT_NE(text.Lines.Text().find("<NFont"), std::string::npos);
  // Starts as true, so the false expected below must come from the loader.
  bool stopped = true;
  check(K_GetTreeFromText(text, 0, &stopped));
  EXPECT_FALSE(stopped);
  // A copy of a font array starts without the source's fonts.
  TN_UDBase* copy = Keep(nf->Clone(true));
  EXPECT_EQ(+static_cast<TN_NFont*>(static_cast<TN_UDNFont*>(copy)->R->ElemPtr(0))->WinHandle, 0);
  EXPECT_NE(+static_cast<TN_NFont*>(nf->R->ElemPtr(0))->WinHandle, 0);
}
