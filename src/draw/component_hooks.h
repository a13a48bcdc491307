// What the drawing context asks of the drawing components: the calls it
// makes on a component tree (export parameters and flags, preparation, run
// and clearing of a sub-tree, sizes, image export beside HTML). The
// components layer installs its implementation at start-up; tests install
// a fake root. Without one, nothing is a component and runs do nothing.
#pragma once
#include <cstdint>
#include <string>

#include "base/array_types.h"
#include "platform/win_types.h"

class TK_RArray;
class TN_UDBase;
class TN_GlobCont;
struct TN_ExpParams;

// Class code of the export component (only its own export runs).
constexpr int32_t N_ExportCompCI = 162;
// Export flags of a component for given export parameters.
enum : uint8_t {
  N_efExport = 0x01,   // the run exports
  N_efPicture = 0x02,  // a picture is produced from the canvas
  N_efCanvas = 0x04,   // visual components draw into the destination canvas
  N_efWrite = 0x08,    // the picture is written (file or clipboard)
  N_efText = 0x10,     // text/HTML output
  N_efWord = 0x20,
  N_efExcel = 0x40,
};
// Run flags of ExecuteComp: the component is the root of the run.
constexpr uint8_t N_rfRoot = 0x04;

class TN_CompHooks {
public:
  virtual ~TN_CompHooks() = default;
  // A drawing component (TN_UDCompBase); a visual one (TN_UDCompVis).
  virtual bool IsComp(TN_UDBase* C) = 0;
  virtual bool IsVisual(TN_UDBase* C) = 0;
  // The context a component runs in (its link, not owned).
  virtual TN_GlobCont* GetGCont(TN_UDBase* C) = 0;
  virtual void SetGCont(TN_UDBase* C, TN_GlobCont* G) = 0;
  // P when given, else the component's own export params, else N_DefExpParams.
  virtual TN_ExpParams* GetExpParams(TN_UDBase* C, TN_ExpParams* P) = 0;
  virtual uint8_t GetExportFlags(TN_UDBase* C, TN_ExpParams* P) = 0;
  // Overlays the fields Src gives onto Dst (N_CopyExpParams by default).
  virtual void CopyExpParams(const TN_ExpParams* Src, TN_ExpParams& Dst);
  virtual void PrepRootComp(TN_UDBase* C) = 0;
  virtual void InitSubTreeRunTime(TN_UDBase* C, uint8_t Flags) = 0;
  virtual void ExecSubTree(TN_UDBase* C) = 0;
  virtual void ClearSubTreeRunTime(TN_UDBase* C) = 0;
  // The flag of the common params that asks for preparation even when the
  // run keeps its run-time data.
  virtual bool DemandsPrep(TN_UDBase* C) = 0;
  virtual void MarkRunRoot(TN_UDBase* C) = 0;
  // The visual component's pixel rectangle.
  virtual void SetPixRect(TN_UDBase* C, const TRect& R) = 0;
  // The component's own size at resolution Res (0: its own); 0 when it has
  // none.
  virtual uint8_t GetCompSize(TN_UDBase* C, TFPoint& SizeMm, TPoint& SizePix, float Res) = 0;
  // Exports C as an image file of G's files folder and adds its <img> line.
  virtual void AddImageToHTML(TN_UDBase* C, const std::string& Attrs, TN_GlobCont& G) = 0;
  // Word and Excel fragments: the result text of a script placeholder
  // compiled and run as C's procedure; whether C's Word fragment params
  // switch off placeholder processing; the flags word of a Word fragment
  // (0x20 no update of the tables of contents, 0x40 remove the bookmarks).
  virtual std::string GetMSOProcResult(TN_UDBase* C, const std::string& Code);
  virtual bool SkipsDocMacros(TN_UDBase* C);
  virtual uint32_t WordFragmFlags(TN_UDBase* C);
  // The component's parameter record array: its static one, or with
  // RunTime its run-time copy (nullptr when it has none at the moment).
  virtual TK_RArray* CompParams(TN_UDBase* /*C*/, bool /*RunTime*/) { return nullptr; }
};

// Installs the hooks (nullptr: none); returns the previous ones.
TN_CompHooks* N_SetCompHooks(TN_CompHooks* Hooks);
TN_CompHooks* N_CompHooks();
