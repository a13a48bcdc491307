// The drawing components as the context's tests see them: a fake of the
// components layer's hooks over plain data-tree objects. Each fake
// component has its own size, optional own export params, and a draw
// routine (canvas or text output) run by ExecSubTree; the hooks count the
// preparations, runs and clearings. Export flags follow the components'
// rule (extensions, destination kind, clipboard and printer names).
#pragma once
#include <functional>
#include <map>
#include <string>

#include "draw/context.h"
#include "draw/hooks.h"
#include "../hooks_scope.h"  // also built into the drawing benchmark, which has no tests/ path
#include "platform/files.h"
#include "platform/text.h"
#include "tree/objects.h"

namespace p3test {

struct FakeComp {
  bool Visual = true;
  bool DemandsPrep = false;
  uint8_t SizeKind = 0;  // 0: no size of its own
  TFPoint SizeMm{0, 0};
  TPoint SizePix{0, 0};
  TN_ExpParams* Own = nullptr;  // nullptr: the program-wide default
  std::function<void(TN_GlobCont& G, const TRect& PixRect)> Draw;
  uint8_t ExtraFlags = 0;  // ORed into the export flags (Word, Excel fragments)
  // Word and Excel fragments: the result of a script placeholder, the
  // switch-off of placeholder processing, the fragment's flags word.
  std::function<std::string(const std::string& Code)> MSOResult;
  bool SkipDocMacros = false;
  uint32_t WordFragmFlags = 0;
  // The parameter record arrays (not owned): static and run-time.
  TK_RArray* StaticParams = nullptr;
  TK_RArray* RunTimeParams = nullptr;
  TN_GlobCont* Link = nullptr;
  TRect PixRect{0, 0, -1, -1};
  float SizeRes = -1;  // resolution of the last size query
  int Inits = 0, Runs = 0, Clears = 0, RootMarks = 0, PrepRoots = 0;
  uint8_t InitFlags = 0;
  std::string ImageAttrs;  // of the last AddImageToHTML
};

class FakeComps {
public:
  FakeComps() = default;
  ~FakeComps() { Release(); }
  FakeComps(const FakeComps&) = delete;
  FakeComps& operator=(const FakeComps&) = delete;
  // Frees the objects and forgets their fakes (before a heap check).
  void Release() {
    for (auto& [o, c] : comps_) {
      o->RefCounter = 1;
      TN_UDBase::ReleaseRef(o);
    }
    comps_.clear();
  }
  // A new object with its fake; the fakes live as long as this object.
  TN_UDBase* Add(FakeComp C = {}, int32_t ClassCode = 120) {
    auto* o = new TN_UDBase;
    o->ClassFlags = (o->ClassFlags & ~uint32_t(K_UDClassCodeMask)) | uint32_t(ClassCode);
    comps_[o] = std::move(C);
    return o;
  }
  FakeComp& Of(TN_UDBase* o) { return comps_.at(o); }

  bool IsComp(TN_UDBase* C) { return comps_.count(C) != 0; }
  bool IsVisual(TN_UDBase* C) { return IsComp(C) && Of(C).Visual; }
  TN_GlobCont* GetGCont(TN_UDBase* C) { return Of(C).Link; }
  void SetGCont(TN_UDBase* C, TN_GlobCont* G) { Of(C).Link = G; }
  TN_ExpParams* GetExpParams(TN_UDBase* C, TN_ExpParams* P) {
    if (P) return P;
    return Of(C).Own ? Of(C).Own : &N_DefExpParams;
  }
  uint8_t GetExportFlags(TN_UDBase* C, TN_ExpParams* P) {
    P = GetExpParams(C, P);
    const std::string Name = P->EPFileName.Str();
    const std::string Ext = p3::UpperCase(p3::ExtractFileExt(Name));
    const std::string Bare = p3::UpperCase(p3::ExtractFileName(Name));
    uint8_t F = P == &N_DefExpParams ? 0 : N_efExport | Of(C).ExtraFlags;
    auto In = [&](std::initializer_list<const char*> L) {
      for (const char* e : L)
        if (Ext == e) return true;
      return false;
    };
    const bool TextKind = P->EPMode >= 3 && P->EPMode <= 5;
    if (In({".TXT", ".SDT", ".INI", ".SPL", ".SVG", ".HTM", ".HTML", ".CSV", ".RTF", ".XML"}) || TextKind)
      F |= N_efText;
    if (Of(C).Visual) {
      F |= N_efCanvas;
      if (In({".BMP", ".BMZ", ".BMPZ", ".EMF", ".EMZ", ".JPG", ".JPE", ".GIF"}) && P->EPMode != 6 &&
          Bare != "CLIPBOARD" && Bare != "PRINTER")
        F |= N_efWrite;
      if (!TextKind) F |= N_efPicture;
    }
    return F;
  }
  void PrepRootComp(TN_UDBase* C) { ++Of(C).PrepRoots; }
  void InitSubTreeRunTime(TN_UDBase* C, uint8_t Flags) {
    ++Of(C).Inits;
    Of(C).InitFlags = Flags;
  }
  void ExecSubTree(TN_UDBase* C) {
    FakeComp& F = Of(C);
    ++F.Runs;
    if (F.Draw && F.Link) F.Draw(*F.Link, F.PixRect);
  }
  void ClearSubTreeRunTime(TN_UDBase* C) { ++Of(C).Clears; }
  bool DemandsPrep(TN_UDBase* C) { return Of(C).DemandsPrep; }
  void MarkRunRoot(TN_UDBase* C) { ++Of(C).RootMarks; }
  void SetPixRect(TN_UDBase* C, const TRect& R) { Of(C).PixRect = R; }
  uint8_t GetCompSize(TN_UDBase* C, TFPoint& SizeMm, TPoint& SizePix, float Res) {
    FakeComp& F = Of(C);
    F.SizeRes = Res;
    if (F.SizeKind) {
      SizeMm = F.SizeMm;
      SizePix = F.SizePix;
    }
    return F.SizeKind;
  }
  std::string GetMSOProcResult(TN_UDBase* C, const std::string& Code) {
    return IsComp(C) && Of(C).MSOResult ? Of(C).MSOResult(Code) : std::string();
  }
  bool SkipsDocMacros(TN_UDBase* C) { return IsComp(C) && Of(C).SkipDocMacros; }
  uint32_t WordFragmFlags(TN_UDBase* C) { return IsComp(C) ? Of(C).WordFragmFlags : 0; }
  TK_RArray* CompParams(TN_UDBase* C, bool RunTime) {
    return RunTime ? Of(C).RunTimeParams : Of(C).StaticParams;
  }
  void AddImageToHTML(TN_UDBase* C, const std::string& Attrs, TN_GlobCont& G) {
    Of(C).ImageAttrs = Attrs;
    G.GCHTMLSL->Add("<img src=" + p3::ChangeFileExt(p3::ExtractFileName(G.GCExpFName), "") + "/Image_" +
                    std::to_string(G.GCImageCounter++) + ".emf " + Attrs + ">");
  }

  // The hook table calling the fake's members.
  TN_CompHooks Hooks() {
    TN_CompHooks h;
    h.IsComp = [this](TN_UDBase* C) { return IsComp(C); };
    h.IsVisual = [this](TN_UDBase* C) { return IsVisual(C); };
    h.GetGCont = [this](TN_UDBase* C) { return GetGCont(C); };
    h.SetGCont = [this](TN_UDBase* C, TN_GlobCont* G) { SetGCont(C, G); };
    h.GetExpParams = [this](TN_UDBase* C, TN_ExpParams* P) { return GetExpParams(C, P); };
    h.GetExportFlags = [this](TN_UDBase* C, TN_ExpParams* P) { return GetExportFlags(C, P); };
    h.PrepRootComp = [this](TN_UDBase* C) { PrepRootComp(C); };
    h.InitSubTreeRunTime = [this](TN_UDBase* C, uint8_t Flags) { InitSubTreeRunTime(C, Flags); };
    h.ExecSubTree = [this](TN_UDBase* C) { ExecSubTree(C); };
    h.ClearSubTreeRunTime = [this](TN_UDBase* C) { ClearSubTreeRunTime(C); };
    h.DemandsPrep = [this](TN_UDBase* C) { return DemandsPrep(C); };
    h.MarkRunRoot = [this](TN_UDBase* C) { MarkRunRoot(C); };
    h.SetPixRect = [this](TN_UDBase* C, const TRect& R) { SetPixRect(C, R); };
    h.GetCompSize = [this](TN_UDBase* C, TFPoint& SizeMm, TPoint& SizePix, float Res) {
      return GetCompSize(C, SizeMm, SizePix, Res);
    };
    h.AddImageToHTML = [this](TN_UDBase* C, const std::string& Attrs, TN_GlobCont& G) { AddImageToHTML(C, Attrs, G); };
    h.GetMSOProcResult = [this](TN_UDBase* C, const std::string& Code) { return GetMSOProcResult(C, Code); };
    h.SkipsDocMacros = [this](TN_UDBase* C) { return SkipsDocMacros(C); };
    h.WordFragmFlags = [this](TN_UDBase* C) { return WordFragmFlags(C); };
    h.CompParams = [this](TN_UDBase* C, bool RunTime) { return CompParams(C, RunTime); };
    return h;
  }

private:
  std::map<TN_UDBase*, FakeComp> comps_;
  HooksScope<TN_CompHooks> scope_{N_SetCompHooks, Hooks()};
};

}  // namespace p3test
