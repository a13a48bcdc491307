// The drawing side's cell editors and viewers of the record-array grid.
#include "editors/ui/record_field_editors.h"

const char* N_MSUnitName(uint8_t) { return "??"; }
uint8_t N_MSUnitFromText(const std::string&) { return 0; }
std::string N_MScalSizeToText(const TN_MScalSize&) { return {}; }
std::string N_MPointSizeToText(const TN_MPointSize&) { return {}; }
std::string N_MRectSizeToText(const TN_MRectSize&) { return {}; }
void N_MScalSizeFromText(const std::string&, TN_MScalSize&) {}
void N_MPointSizeFromText(const std::string&, TN_MPointSize&) {}
void N_MRectSizeFromText(const std::string&, TN_MRectSize&) {}
std::string N_CharCodesToText(const std::string&) { return {}; }
std::string N_CharCodesFromText(const std::string&) { return {}; }
TN_PenStyleFields N_SplitPenStyle(int32_t) { return {}; }
int32_t N_JoinPenStyle(const TN_PenStyleFields&) { return 0; }
bool N_ValsFromStrTokens(const std::string&, int32_t, int32_t, std::vector<double>&) { return false; }
std::string N_ValsToStrTokens(const std::string& AStr, int32_t, const std::vector<double>&, int32_t) { return AStr; }
const std::vector<std::pair<std::string, std::string>>& N_UPValueTypes() {
  static const std::vector<std::pair<std::string, std::string>> v;
  return v;
}
const std::vector<std::pair<std::string, std::string>>& N_PA2ShapeTypes() {
  static const std::vector<std::pair<std::string, std::string>> v;
  return v;
}
void TN_RAFRAEditEditor::GetText(const void* Data, TK_RAFColumn& Column, std::string& Text, uint8_t* HAlign,
                                 int32_t Row, int32_t Col) {
  TK_RAFViewer::GetText(Data, Column, Text, HAlign, Row, Col);
}
bool TN_RAFRAEditEditor::Edit(void*) { return false; }
bool TN_RAFUDRefEditor::Edit(void*) { return false; }
void TN_RAFUserParamEditor::DrawCell(const void* Data, TK_RAFColumn& Column, TK_RAFCanvas& Canvas, int32_t State,
                                     const TK_RAFRect& Rect, int32_t Row, int32_t Col) {
  TK_RAFViewer::DrawCell(Data, Column, Canvas, State, Rect, Row, Col);
}
void TN_RAFUserParamEditor::GetText(const void* Data, TK_RAFColumn& Column, std::string& Text, uint8_t* HAlign,
                                    int32_t Row, int32_t Col) {
  TK_RAFViewer::GetText(Data, Column, Text, HAlign, Row, Col);
}
bool TN_RAFUserParamEditor::Edit(void*) { return false; }
bool TN_RAFCharCodesEditor::Edit(void*) { return false; }
struct TN_RAFValsInStrEditor::TState {};
TN_RAFValsInStrEditor::~TN_RAFValsInStrEditor() = default;
bool TN_RAFValsInStrEditor::Edit(void*) { return false; }
TN_VVEdBaseForm* TN_RAFValsInStrEditor::EditTokens(void*, int32_t, int32_t, int32_t) { return nullptr; }
void TN_RAFPA2SPEditor::GetText(const void* Data, TK_RAFColumn& Column, std::string& Text, uint8_t* HAlign,
                                int32_t Row, int32_t Col) {
  TK_RAFViewer::GetText(Data, Column, Text, HAlign, Row, Col);
}
bool TN_RAFPA2SPEditor::Edit(void*) { return false; }
struct TN_RAFPenStyleEditor::TState {};
TN_RAFPenStyleEditor::~TN_RAFPenStyleEditor() = default;
bool TN_RAFPenStyleEditor::Edit(void*) { return false; }
TN_RAEditForm* TN_RAFPenStyleEditor::PenStyleForm() const { return nullptr; }
void TN_RAFMSScalEditor::GetText(const void* Data, TK_RAFColumn& Column, std::string& Text, uint8_t* HAlign,
                                 int32_t Row, int32_t Col) {
  TK_RAFViewer::GetText(Data, Column, Text, HAlign, Row, Col);
}
bool TN_RAFMSScalEditor::Edit(void*) { return false; }
void TN_RAFMSPointEditor::GetText(const void* Data, TK_RAFColumn& Column, std::string& Text, uint8_t* HAlign,
                                  int32_t Row, int32_t Col) {
  TK_RAFViewer::GetText(Data, Column, Text, HAlign, Row, Col);
}
bool TN_RAFMSPointEditor::Edit(void*) { return false; }
void TN_RAFMSRectEditor::GetText(const void* Data, TK_RAFColumn& Column, std::string& Text, uint8_t* HAlign,
                                 int32_t Row, int32_t Col) {
  TK_RAFViewer::GetText(Data, Column, Text, HAlign, Row, Col);
}
bool TN_RAFMSRectEditor::Edit(void*) { return false; }
void N_RegisterFieldEditors() {}
