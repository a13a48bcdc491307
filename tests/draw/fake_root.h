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

#include "draw/component_hooks.h"
#include "draw/context.h"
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

class FakeComps : public TN_CompHooks {
public:
  FakeComps() { prev_ = N_SetCompHooks(this); }
  ~FakeComps() override {
    N_SetCompHooks(prev_);
    Release();
  }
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

  bool IsComp(TN_UDBase* C) override { return comps_.count(C) != 0; }
  bool IsVisual(TN_UDBase* C) override { return IsComp(C) && Of(C).Visual; }
  TN_GlobCont* GetGCont(TN_UDBase* C) override { return Of(C).Link; }
  void SetGCont(TN_UDBase* C, TN_GlobCont* G) override { Of(C).Link = G; }
  TN_ExpParams* GetExpParams(TN_UDBase* C, TN_ExpParams* P) override {
    if (P) return P;
    return Of(C).Own ? Of(C).Own : &N_DefExpParams;
  }
  uint8_t GetExportFlags(TN_UDBase* C, TN_ExpParams* P) override {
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
  void PrepRootComp(TN_UDBase* C) override { ++Of(C).PrepRoots; }
  void InitSubTreeRunTime(TN_UDBase* C, uint8_t Flags) override {
    ++Of(C).Inits;
    Of(C).InitFlags = Flags;
  }
  void ExecSubTree(TN_UDBase* C) override {
    FakeComp& F = Of(C);
    ++F.Runs;
    if (F.Draw && F.Link) F.Draw(*F.Link, F.PixRect);
  }
  void ClearSubTreeRunTime(TN_UDBase* C) override { ++Of(C).Clears; }
  bool DemandsPrep(TN_UDBase* C) override { return Of(C).DemandsPrep; }
  void MarkRunRoot(TN_UDBase* C) override { ++Of(C).RootMarks; }
  void SetPixRect(TN_UDBase* C, const TRect& R) override { Of(C).PixRect = R; }
  uint8_t GetCompSize(TN_UDBase* C, TFPoint& SizeMm, TPoint& SizePix, float Res) override {
    FakeComp& F = Of(C);
    F.SizeRes = Res;
    if (F.SizeKind) {
      SizeMm = F.SizeMm;
      SizePix = F.SizePix;
    }
    return F.SizeKind;
  }
  std::string GetMSOProcResult(TN_UDBase* C, const std::string& Code) override {
    return IsComp(C) && Of(C).MSOResult ? Of(C).MSOResult(Code) : std::string();
  }
  bool SkipsDocMacros(TN_UDBase* C) override { return IsComp(C) && Of(C).SkipDocMacros; }
  uint32_t WordFragmFlags(TN_UDBase* C) override { return IsComp(C) ? Of(C).WordFragmFlags : 0; }
  TK_RArray* CompParams(TN_UDBase* C, bool RunTime) override {
    return RunTime ? Of(C).RunTimeParams : Of(C).StaticParams;
  }
  void AddImageToHTML(TN_UDBase* C, const std::string& Attrs, TN_GlobCont& G) override {
    Of(C).ImageAttrs = Attrs;
    G.GCHTMLSL->Add("<img src=" + p3::ChangeFileExt(p3::ExtractFileName(G.GCExpFName), "") + "/Image_" +
                    std::to_string(G.GCImageCounter++) + ".emf " + Attrs + ">");
  }

private:
  std::map<TN_UDBase*, FakeComp> comps_;
  TN_CompHooks* prev_ = nullptr;
};

}  // namespace p3test
