// The drawing side's cell editors and viewers of the record-array grid:
// nested record arrays (and the font text), data-tree references, component
// user parameters, character codes, numbers inside a string, point-attribute
// shapes, pen styles and the three measured sizes. Registered at start-up
// (N_RegisterFieldEditors); the texts and parsers they use are plain
// functions here so that the record-array editor and tests share them.
#pragma once
#include <QPointer>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "draw/size_units.h"
#include "forms/cell_viewers.h"

class TK_FrameRAEdit;
class TK_RArray;
class TN_BaseForm;
class TN_RAEditForm;
class TN_VVEdBaseForm;

// ---- texts and parsers ----
// The unit names of codes 0 to 6 ("LSU" ... "??"); other codes give "??".
const char* N_MSUnitName(uint8_t AUnit);
// A unit text: each of the seven names (any case) gives its own code, other
// texts go to N_StrToMSUnit.
uint8_t N_MSUnitFromText(const std::string& AText);
std::string N_MScalSizeToText(const TN_MScalSize& ASize);
std::string N_MPointSizeToText(const TN_MPointSize& ASize);
std::string N_MRectSizeToText(const TN_MRectSize& ASize);
void N_MScalSizeFromText(const std::string& AText, TN_MScalSize& ASize);
void N_MPointSizeFromText(const std::string& AText, TN_MPointSize& ASize);
void N_MRectSizeFromText(const std::string& AText, TN_MRectSize& ASize);

// A string as characters with their codes ("A$41 "), line feed and carriage
// return as the paragraph sign; a line ends after 12 characters or a line
// feed. The reverse reads "$" + two hex digits as one byte ("$$" skipped).
std::string N_CharCodesToText(const std::string& AStr);
std::string N_CharCodesFromText(const std::string& AText);

// A pen style value split into (type, style, end cap, join) and back.
struct TN_PenStyleFields {
  uint8_t PenType = 0, Style = 0, EndCap = 0, Join = 0;
};
TN_PenStyleFields N_SplitPenStyle(int32_t AValue);
int32_t N_JoinPenStyle(const TN_PenStyleFields& AFields);

// Numbers inside a string: tokens AFirst (1-based) to AFirst + ACount - 1
// of blank-separated AStr read into AValues; false (nothing read) when the
// string has fewer tokens. The write-back puts each value with AAccuracy
// decimals in place of its token and keeps the other tokens.
bool N_ValsFromStrTokens(const std::string& AStr, int32_t AFirst, int32_t ACount, std::vector<double>& AValues);
std::string N_ValsToStrTokens(const std::string& AStr, int32_t AFirst, const std::vector<double>& AValues,
                              int32_t AAccuracy);

// The user-parameter value types and the shape types of the dialogs (empty
// entries are separators).
const std::vector<std::pair<std::string, std::string>>& N_UPValueTypes();
const std::vector<std::pair<std::string, std::string>>& N_PA2ShapeTypes();

// ---- the editors ----
class TN_RAFRAEditEditor : public TK_RAFEditor1 {
public:
  TN_RAFRAEditEditor() { ClassName = "TN_RAFRAEditEditor"; }
  void GetText(const void* Data, TK_RAFColumn& Column, std::string& Text, uint8_t* HAlign, int32_t Row,
               int32_t Col) override;
  bool Edit(void* Data) override;
};

class TN_RAFUDRefEditor : public TK_RAFEditor1 {
public:
  TN_RAFUDRefEditor() { ClassName = "TN_RAFUDRefEditor"; }
  bool Edit(void* Data) override;
};

class TN_RAFUserParamEditor : public TK_RAFEditor1 {
public:
  TN_RAFUserParamEditor() { ClassName = "TN_RAFUserParamEditor"; }
  void DrawCell(const void* Data, TK_RAFColumn& Column, TK_RAFCanvas& Canvas, int32_t State, const TK_RAFRect& Rect,
                int32_t Row, int32_t Col) override;
  void GetText(const void* Data, TK_RAFColumn& Column, std::string& Text, uint8_t* HAlign, int32_t Row,
               int32_t Col) override;
  bool Edit(void* Data) override;
};

class TN_RAFCharCodesEditor : public TK_RAFEditor1 {
public:
  TN_RAFCharCodesEditor() { ClassName = "TN_RAFCharCodesEditor"; }
  bool Edit(void* Data) override;
};

// The value editor it opens works on Buffer (owned here, one per edit) and
// writes each change back into the string cell it was opened on.
class TN_RAFValsInStrEditor : public TK_RAFEditor1 {
public:
  TN_RAFValsInStrEditor() { ClassName = "TN_RAFValsInStrEditor"; }
  ~TN_RAFValsInStrEditor() override;
  bool Edit(void* Data) override;
  // The edit without its dialog: the three numbers as the combo box gives
  // them; the value editor opened (null when nothing opens).
  TN_VVEdBaseForm* EditTokens(void* Data, int32_t First, int32_t NumTokens, int32_t Accuracy);
  struct TState;
  std::shared_ptr<TState> State;
};

class TN_RAFPA2SPEditor : public TK_RAFEditor1 {
public:
  TN_RAFPA2SPEditor() { ClassName = "TN_RAFPA2SPEditor"; }
  void GetText(const void* Data, TK_RAFColumn& Column, std::string& Text, uint8_t* HAlign, int32_t Row,
               int32_t Col) override;
  bool Edit(void* Data) override;
};

// Keeps the four pen-style bytes the nested form edits while it is open.
class TN_RAFPenStyleEditor : public TK_RAFEditor1 {
public:
  TN_RAFPenStyleEditor() { ClassName = "TN_RAFPenStyleEditor"; }
  ~TN_RAFPenStyleEditor() override;
  bool Edit(void* Data) override;
  struct TState;
  std::shared_ptr<TState> State;
  // The nested form of the last edit (null when closed).
  TN_RAEditForm* PenStyleForm() const;
};

class TN_RAFTableStrEditor : public TK_RAFEditor1 {
public:
  TN_RAFTableStrEditor() { ClassName = "TN_RAFTableStrEditor"; }
  bool Edit(void* Data) override { return false; }
};

class TN_RAFMSScalEditor : public TK_RAFEditor1 {
public:
  TN_RAFMSScalEditor() { ClassName = "TN_RAFMSScalEditor"; }
  void GetText(const void* Data, TK_RAFColumn& Column, std::string& Text, uint8_t* HAlign, int32_t Row,
               int32_t Col) override;
  bool Edit(void* Data) override;
};
class TN_RAFMSPointEditor : public TK_RAFEditor1 {
public:
  TN_RAFMSPointEditor() { ClassName = "TN_RAFMSPointEditor"; }
  void GetText(const void* Data, TK_RAFColumn& Column, std::string& Text, uint8_t* HAlign, int32_t Row,
               int32_t Col) override;
  bool Edit(void* Data) override;
};
class TN_RAFMSRectEditor : public TK_RAFEditor1 {
public:
  TN_RAFMSRectEditor() { ClassName = "TN_RAFMSRectEditor"; }
  void GetText(const void* Data, TK_RAFColumn& Column, std::string& Text, uint8_t* HAlign, int32_t Row,
               int32_t Col) override;
  bool Edit(void* Data) override;
};

// The eleven as cell editors, then the nine as cell viewers.
void N_RegisterFieldEditors();
