// TN_UDCompBase: the base of every drawing component (class code 16): a
// record-array object whose one record holds its parameters, with the
// run-time copy made for a run, the recursive phase-by-phase run of a
// subtree, the set-params engine, export flags, images beside HTML output
// and the run pasted into a Word document. Used by the drawing context
// (through TN_CompHooks), the visual components and every component class.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "comp/component_records.h"
#include "platform/exceptions.h"
#include "tree/record_object.h"

class TN_GlobCont;
class TK_UDUnit;
namespace p3 {
class TStringList;
}

// The component class flag of ClassFlags, and the class codes the base reads.
inline constexpr uint32_t N_CompClassBit = 0x4000;
enum : int32_t {
  N_UDCompBaseCI = 16,
  N_UDCompVisCI = 17,
  N_UDIteratorCI = 115,
  N_UDWordFragmCI = 160,
  N_UDExcelFragmCI = 161,
  N_UDExpCompCI = 162,
};
// CompKindFlags bits.
enum : uint8_t { N_ckfVisual = 1, N_ckfNonVisual = 2, N_ckfAfterPhases = 8, N_ckfExported = 0x10 };

// The run chain: RunChainMarks bits of a component while a walk is inside
// it (its run, the preparation of its subtree, the clearing of its subtree).
// A component the chain already holds is not entered again: its run and its
// preparation raise N_ECompRunRefused, the clearing passes it by.
enum : uint8_t { N_rcmRun = 1, N_rcmInit = 2, N_rcmClear = 4 };
// How deep runs and walks may nest on one thread (each component of the
// chain one level, a component reached through a table cell or a text block
// as well): far deeper than any archive builds, and short of the stack.
inline constexpr int32_t N_MaxCompRunDepth = 200;
// A run refused: a component that reaches itself, or a chain deeper than
// N_MaxCompRunDepth.
P3_EXCEPTION_CLASS(N_ECompRunRefused, p3::Exception, "Component run refused")

class TN_UDCompBase : public TK_UDRArray {
public:
  N_UD_CLASS(TN_UDCompBase)
  // Class code 16 with the component flag, image 80, kind flags 2.
  TN_UDCompBase();
  ~TN_UDCompBase() override;

  uint8_t CompKindFlags = N_ckfNonVisual;
  uint8_t CRunFlags = 0;                // bit 0: the prepared root of the current run
  uint8_t RunChainMarks = 0;            // N_rcm* bits: the walks inside this component now
  TK_RArray* DynParams = nullptr;       // the run-time copy (owned), nil before the first run
  TN_UDCompBase* ParentComp = nullptr;  // in the current run
  int32_t ChildInd = -1;
  TN_GlobCont* GCont = nullptr;  // the context of the current run (not owned)
  TN_UDBase* SPLUnit = nullptr;  // the compiled generated unit (owned), or nil
  std::string RunTimeStr;
  TN_UDBase* StarterComp = nullptr;  // the component whose script started this run (not owned)

  // ---- parameters ----
  // The record types of the class: static params are element 0 of R.
  virtual const char* ParamsTypeName() const { return "TN_RCompBase"; }
  // A new record array of the class's record type with one record.
  void SetDefParams() override;
  TN_RCompBase* GetStaticParams() const;
  TN_RCompBase* GetCurParams() const;
  TK_RArray* CurParamsArray() const { return DynParams ? DynParams : R.get(); }
  TN_ExpParams* GetExpParams(TN_ExpParams* P) const;
  void CopyFields(const TN_UDBase* src) override;
  // Loads refuse (TK_LoadUDDataError) params that are not records of the
  // class's own type: the classes read them as that type.
  int GetFieldsFromText(TK_SerialTextBuf& sbuf) override;
  void GetFieldsFromSBuf(TN_SerialBuf& sbuf) override;
  void CheckParamsType() const;

  // ---- user parameters of the current and static params ----
  TK_RArray* GetCurUserParValue(const std::string& Name) const;
  TK_RArray* GetCurUserParValueOfType(const std::string& Name, int32_t TypeCode) const;
  TK_RArray* GetStaticUserParValue(const std::string& Name) const;
  int32_t GetCurUserParInt(const std::string& Name) const;
  double GetCurUserParDouble(const std::string& Name) const;
  TN_UDBase* GetCurUserParUDBase(const std::string& Name) const;
  void SetCurUserParUDBase(const std::string& Name, TN_UDBase* Obj);
  void SetStaticUserParStr(const std::string& Name, const std::string& Text);
  void SetStaticUserParInt(const std::string& Name, int32_t Value);
  TN_OneUserParam* GetOrAddStaticUserPar(const std::string& Name, const std::string& Descr, int32_t Count,
                                         TK_SPLDataType Type);
  void AddStaticUserParInt(const std::string& Name, const std::string& Descr, int32_t Value);

  // ---- virtual operations of a run ----
  virtual void ClearRunTimeFields(uint8_t Flags);
  virtual void PrepRootComp();
  virtual void CollectMacroTexts();
  virtual void BeforeAction() {}
  virtual void AfterAction() {}
  virtual void InitRun(int32_t Mode) {}
  virtual void ShowHelp(void* OwnerForm);
  virtual void FreeSPLUnit();
  // The set-params engine for a phase (virtual so that a class can watch
  // or extend the phases).
  virtual void SetParams(uint8_t Phase);
  // The first-run macro expansion (the generated unit's part, when built).
  virtual void ExpandMacros();

  // Visual components fill these; the base does nothing (run steps 7, 9,
  // 12 to 14 of a drawing run).
  virtual void RunLayoutBegin() {}
  virtual void RunSetParentIntRect(uint16_t Moment) {}
  virtual void RunDrawMarks() {}
  virtual void RunSetGlobScales() {}
  virtual void RunLayoutEnd() {}

  // ---- the run ----
  static void ExecSubTree(TN_UDCompBase* C);
  static void InitSubTreeRunTime(TN_UDCompBase* C, uint8_t Flags);
  static void ClearSubTreeRunTime(TN_UDCompBase* C);
  // Raises N_ECompRunRefused when C is running now (its run would start
  // inside itself).
  static void RefuseIfRunning(const TN_UDCompBase* C);
  TN_UDCompBase* GetNextChildComp();
  TN_UDCompBase* GetPrevChildComp();
  uint8_t GetExportFlags(TN_ExpParams* P);
  void AddImageToHTML(const std::string& Attrs, TN_GlobCont* G);
  void ExecInWordDoc(uint8_t Flags, void* Form, TN_ExpParams* P, std::function<void(const std::string&)> Notify);
  TN_UDBase* GetRunTimeDataDir(bool Create);
  void DrawMapLayersOfDir(TN_UDBase* Dir);

  // ---- the generated script unit and the macros (component_unit.cpp) ----
  // Builds the unit text into N_CompUnitText; C5 and C6 are reachable as
  // "_5" and "_6".
  void BuildSPLUnitText(TN_UDCompBase* C5 = nullptr, TN_UDCompBase* C6 = nullptr);
  // The declarations of C's user params (prefix D) and their init lines.
  static void AddUserParsDecls(TN_UDCompBase* C, const std::string& D, p3::TStringList& InitLines);
  // Appends a procedure; Macro receives "(#" + its name + "#)".
  bool AddSPLProcText(const std::string& Text, std::string& Macro);
  // Compiles N_CompUnitText into SPLUnit; false (SPLUnit nil) on errors.
  bool CompileSPLUnit();
  void SetSPLGlobals();
  void UpdateSPLMacroContext();
  bool RunSPLProcStr(const std::string& ProcName, std::string& Out);
  void GetMSOProcResult(const std::string& Text, std::string& Out);
  // The "_UP" macros of one text; false when nothing was replaced.
  bool ExpandUPMacros(std::string& Text);
  void ExpandMacroText(const std::string& Text, const std::string& Prefix, bool UseSPL, std::string& Out);
  // Kind 1 of the set-params engine: entry Ind (E) through "_SP",
  // "SPProc" + (Ind + 1) and "_ResStr".
  bool RunSetParamProc(int32_t Ind, const TN_OneSetParam& E, std::string& Res);

private:
  void FreeDynParams();
};

// Whether the object is a drawing component.
bool N_IsComp(const TN_UDBase* Obj);
// The object as a component, nil when it is none.
TN_UDCompBase* N_AsComp(TN_UDBase* Obj);

// Test functions: a name-to-function list nothing in the program reads.
using TN_TestFunc = int32_t (*)();
void N_RegTestFunc(const std::string& Name, TN_TestFunc Func);
TN_TestFunc N_FindTestFunc(const std::string& Name);
void N_ClearTestFuncs();
// The registered test functions' names, sorted.
std::vector<std::string> N_TestFuncNames();

// The name of the component that runs now (for error reports).
extern std::string N_CurCompName;

// The text of the generated unit being built, its procedure counter and
// procedure-name prefix (one for the process; every build clears it).
p3::TStringList& N_CompUnitText();
extern int32_t N_CompUnitProcCounter;
extern std::string N_CompUnitProcPrefix;
