// The document fragment components and the Word document builder: the text
// fragment (155, text added to the lines of an HTML run), the Word fragment
// (160, a document opened, its macros expanded, its table template rows
// multiplied and inserted into the run's main document) and the Excel
// fragment (161), with their records as N_Comps lays them out; and
// TN_WordDocBuilder, which builds one Word document from fragments and
// other components in a drawing context of its own and stands behind the
// atlas layer's TK_QzWordDoc. Used by the component run, the drawing
// context's Word run (through TN_CompHooks) and the atlas's document builder.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "comp/component_base.h"
#include "draw/context.h"

class TK_QzWordDoc;

#pragma pack(push, 1)
// SPL "TN_CTextFragm" (12 bytes).
struct TN_CTextFragm {
  K_PackedString TFHeader;   // to the header lines
  K_PackedString TFBody;     // to the body lines
  K_PackedString TFClosing;  // to the body lines after the children
};
// SPL "TN_RTextFragm" (56 bytes).
struct TN_RTextFragm {
  K_PackedArray CSetParams;
  TN_CCompBase CCompBase;
  TN_CTextFragm CTextFragm;
};

// SPL "TN_CWordFragm" (16 bytes).
struct TN_CWordFragm {
  uint8_t WFFlags;  // N_wff...
  uint8_t WFReserved1;
  uint8_t WFReserved2[2];
  K_PackedString WFFileName;  // macros allowed
  uint8_t WFReserved3[4];
  K_PackedArray WFKeptDoc;  // bytes: the file image used when the name is empty
};
// SPL "TN_RWordFragm" (60 bytes).
struct TN_RWordFragm {
  K_PackedArray CSetParams;
  TN_CCompBase CCompBase;
  TN_CWordFragm CWordFragm;
};

// SPL "TN_CExcelFragm" (12 bytes).
struct TN_CExcelFragm {
  uint8_t EFFlags;  // N_eff...
  uint8_t EFReserved1;
  uint8_t EFReserved2[2];
  K_PackedString EFFileName;
  K_PackedArray EFKeptBook;  // bytes: the file image used when the name is empty
};
// SPL "TN_RExcelFragm" (56 bytes).
struct TN_RExcelFragm {
  K_PackedArray CSetParams;
  TN_CCompBase CCompBase;
  TN_CExcelFragm CExcelFragm;
};
#pragma pack(pop)

static_assert(sizeof(TN_CTextFragm) == 12 && offsetof(TN_CTextFragm, TFBody) == 4 &&
              offsetof(TN_CTextFragm, TFClosing) == 8);
static_assert(sizeof(TN_RTextFragm) == 56 && offsetof(TN_RTextFragm, CTextFragm) == 44);
static_assert(sizeof(TN_CWordFragm) == 16 && offsetof(TN_CWordFragm, WFFileName) == 4 &&
              offsetof(TN_CWordFragm, WFKeptDoc) == 12);
static_assert(sizeof(TN_RWordFragm) == 60 && offsetof(TN_RWordFragm, CWordFragm) == 44);
static_assert(sizeof(TN_CExcelFragm) == 12 && offsetof(TN_CExcelFragm, EFFileName) == 4 &&
              offsetof(TN_CExcelFragm, EFKeptBook) == 8);
static_assert(sizeof(TN_RExcelFragm) == 56 && offsetof(TN_RExcelFragm, CExcelFragm) == 44);

inline constexpr int32_t N_UDTextFragmCI = 155;
// Word fragment flags (WFFlags).
enum : uint8_t {
  N_wffInsert = 0x01,        // inside a run: insert, then expand the main document's macros
  N_wffActiveDoc = 0x02,     // as the root: Word's active document is the main document
  N_wffXML = 0x04,           // the kept document is XML
  N_wffNoCopy = 0x08,        // the insert step copies no text (mode "A")
  N_wffNoTOCs = 0x20,        // the end of the run updates no tables of contents
  N_wffNoBookmarks = 0x40,   // the end of the run removes the bookmarks
  N_wffTemplateRows = 0x80,  // expand the table template rows
};
// Excel fragment flags (EFFlags).
enum : uint8_t { N_effXML = 0x01 };

// The text fragment: its texts join the macro texts of the run; the header
// text goes to the context's header lines, the body text to its body lines
// (split at its line ends when the fragment is the prepared root), the
// closing text to the body lines after the children.
class TN_UDTextFragm : public TN_UDCompBase {
public:
  N_UD_CLASS(TN_UDTextFragm)
  // Class code 155, image 51, kind flags 2 + 8 (after-phases).
  TN_UDTextFragm();
  const char* ParamsTypeName() const override { return "TN_RTextFragm"; }
  TN_RTextFragm* GetStaticParams() const { return reinterpret_cast<TN_RTextFragm*>(TN_UDCompBase::GetStaticParams()); }
  TN_RTextFragm* GetCurParams() const { return reinterpret_cast<TN_RTextFragm*>(TN_UDCompBase::GetCurParams()); }
  void CopyFields(const TN_UDBase* src) override;
  void CollectMacroTexts() override;
  void BeforeAction() override;
  void AfterAction() override;
};

// The Word fragment. Its run needs the context's Word connection (a Word
// run); without one it does nothing. A kept document is written to a
// unique file of the system's temporary folder for the opening and removed
// afterwards, also when the opening fails.
class TN_UDWordFragm : public TN_UDCompBase {
public:
  N_UD_CLASS(TN_UDWordFragm)
  // Class code 160, image 90, kind flags 2 + 0x10 (exported with the
  // default export params).
  TN_UDWordFragm();
  const char* ParamsTypeName() const override { return "TN_RWordFragm"; }
  TN_RWordFragm* GetStaticParams() const { return reinterpret_cast<TN_RWordFragm*>(TN_UDCompBase::GetStaticParams()); }
  TN_RWordFragm* GetCurParams() const { return reinterpret_cast<TN_RWordFragm*>(TN_UDCompBase::GetCurParams()); }
  TN_CWordFragm* GetCurCWordFragm() const {
    TN_RWordFragm* P = GetCurParams();
    return P ? &P->CWordFragm : nullptr;
  }
  void CopyFields(const TN_UDBase* src) override;
  void BeforeAction() override;

private:
  // The fragment document opened from FName (expanded; "" the kept
  // document or a new empty one).
  TN_WordDocRef OpenFragm(const std::string& FName);
  // Into the main document, by "N_InsertFragmDoc" in macro mode; the
  // fragment document is closed.
  void InsertFragm(TN_WordDocRef& D);
  // Template rows of the fragment's own run: a column "(#!Name#)" is the
  // user parameter's every element, one a row; "(#!Name[k]#)" column k of a
  // matrix parameter (its rows one a table row), or element k of a list.
  void ExpandTemplateRows(const TN_WordDocRef& D);
  bool OwnColumns_ = false;  // the run fills its macros from its own user params
};

// The Excel fragment: its workbook opened (from its file, its kept
// workbook or none); as the prepared root it becomes the main workbook of
// the run and its macros are expanded.
class TN_UDExcelFragm : public TN_UDCompBase {
public:
  N_UD_CLASS(TN_UDExcelFragm)
  // Class code 161, image 91, kind flags 2 + 0x10.
  TN_UDExcelFragm();
  const char* ParamsTypeName() const override { return "TN_RExcelFragm"; }
  TN_RExcelFragm* GetStaticParams() const {
    return reinterpret_cast<TN_RExcelFragm*>(TN_UDCompBase::GetStaticParams());
  }
  TN_RExcelFragm* GetCurParams() const { return reinterpret_cast<TN_RExcelFragm*>(TN_UDCompBase::GetCurParams()); }
  TN_CExcelFragm* GetCurCExcelFragm() const {
    TN_RExcelFragm* P = GetCurParams();
    return P ? &P->CExcelFragm : nullptr;
  }
  void CopyFields(const TN_UDBase* src) override;
  void BeforeAction() override;
};

// One Word document built from a Word fragment (the main document), then
// fragments, actions and other components added to it, in a drawing
// context of its own.
class TN_WordDocBuilder {
public:
  TN_GlobCont GCont;

  // Runs the Word fragment as the root of a Word run with the export
  // params (assertion "Not WordFragm!" for anything else); nothing is run
  // when Word could not be started (GCSkipRun). The connection's
  // description goes to the info lines.
  void ExecWordFragm(TN_UDBase* Fragm, TN_ExpParams* P);
  // ExecWordFragm with cleared export params holding the file name and
  // the export flags.
  void RunWordFragm(TN_UDBase* Fragm, const std::string& FileName, uint8_t Flags);
  // A Word fragment or an action component runs in the document's context
  // (mode 0); any other component runs in a context of its own and its
  // result is pasted into the main document; anything else is ignored.
  void AddComp(TN_UDBase* Comp);
  // The end of the Word run: tables of contents, bookmarks, saving.
  void FinishDoc();
};

// The component layer's document of the atlas layer's interface, over a
// TN_WordDocBuilder; N_InstallCompHooks installs its maker.
std::unique_ptr<TK_QzWordDoc> N_NewQzWordDoc();

// Registers 155 "TextFragm", 160 "WordFragm" and 161 "ExcelFragm".
void N_RegisterFragmentComps();
