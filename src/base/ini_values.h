// Typed helpers over the program ini held in memory (N_CurMemIni): scalars,
// string lists, window positions, values in their SPL text form, combo-box
// histories and enumeration lists. Before the ini exists readers give their
// defaults and writers do nothing, so every caller can use them at any time.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/ui_controls.h"
#include "platform/ini_file.h"
#include "platform/strings.h"
#include "platform/window_system.h"
#include "platform/win_types.h"

// The program ini; set by the environment start-up, null until then.
extern p3::TMemIniFile* N_CurMemIni;

// ---- scalars ----
void N_BoolToMemIni(std::string_view ASection, std::string_view AKey, bool AValue);  // "True" / "False"
// "!Absent!" (or a missing key) gives ADefault; other texts go through N_StrToBool.
bool N_MemIniToBool(std::string_view ASection, std::string_view AKey, bool ADefault);
void N_IntToMemIni(std::string_view ASection, std::string_view AKey, int32_t AValue);
// Decimal, "$" or "0x" hexadecimal (eight hex digits may give a negative
// value); ADefault when missing or no integer.
int32_t N_MemIniToInt(std::string_view ASection, std::string_view AKey, int32_t ADefault);
// "$" and at least ADigits upper-case hex digits (of the 32-bit pattern).
void N_HexToMemIni(std::string_view ASection, std::string_view AKey, int32_t AValue, int32_t ADigits);
int32_t N_MemIniToHex(std::string_view ASection, std::string_view AKey, int32_t ADefault);
// "." or "," as the decimal separator; ADefault when missing or no number.
double N_MemIniToDbl(std::string_view ASection, std::string_view AKey, double ADefault);
void N_StringToMemIni(std::string_view ASection, std::string_view AKey, std::string_view AValue);
void N_MemIniToString(std::string_view ASection, std::string_view AKey, std::string_view ADefault,
                      std::string& AResult);

// ---- sections and lists ----
// AList becomes the section's "key=value" lines (untouched without ini).
void N_MemIniToSectionValues(std::string_view ASection, p3::TStringList& AList);
// Erases the section, then writes AStrings[I] under the key I (decimal).
void N_StringsToMemIni(std::string_view ASection, const p3::TStringList& AStrings);
// The text after the first "=" of every line of the section, in order
// (untouched without ini).
void N_MemIniToStrings(std::string_view ASection, p3::TStringList& AStrings);

// ---- window position: Left, Top, Width, Height held in the rectangle's
// Left, Top, Right, Bottom ----
void N_FormPosToMemIni(std::string_view ASection, std::string_view AKey, const TRect& AFormPos);
// True when four integers were stored and AFormPos took them; a missing key
// or a damaged text (fewer than four integers) leaves AFormPos as it is.
bool N_MemIniToFormPos(std::string_view ASection, std::string_view AKey, TRect& AFormPos);

// ---- values in their SPL text form ----
// The texts come from the SPL value-text table (TN_SPLValueTextHooks in
// base/hooks.h), which the data-tree layer fills; without it these assert.
void N_SPLValueToMemIni(std::string_view ASection, std::string_view AKey, const void* APValue, int32_t ATypeCode);
// An empty or missing text leaves the value; a text that does not parse
// raises p3::Exception "K_SPLValueFromString error" CR LF error CR LF text.
void N_MemIniToSPLValue(std::string_view ASection, std::string_view AKey, void* APValue, int32_t ATypeCode);

// ---- histories, newest first ----
// AMaxCount 0 means 20, a negative value no limit.
void N_AddToStringsHistory(p3::TStringList& AStrings, std::string_view AText, int32_t AMaxCount);
void N_AddComboBoxTextToHistory(TN_ComboBoxIntf* ACombo, int32_t AMaxCount);
// Return adds the text to the history; Ctrl+Delete removes the entry equal
// to the current text.
void N_HistComboBoxKeyDown(TN_ComboBoxIntf* ACombo, int32_t AKey, p3::TShiftState AShift, int32_t AMaxCount);
void N_ComboBoxToMemIni(std::string_view ASection, TN_ComboBoxIntf* ACombo);
void N_MemIniToComboBoxItems(std::string_view ASection, TN_ComboBoxIntf* ACombo);

// ---- enumeration lists: element 0's Value is the item to select, its Text
// empty; elements 1.. are the choices ----
struct TN_ENumElem {
  std::string Text;
  int32_t Value = 0;
  bool operator==(const TN_ENumElem&) const = default;
};
using TN_ENumElems = std::vector<TN_ENumElem>;
// Section lines "Ind=<index>" then "<value>=<text>"; an absent or empty
// section gives an empty array; a value that is no integer raises EConvertError.
void N_MemIniToENumElems(std::string_view ASection, TN_ENumElems& AElems);
void N_ENumElemsToComboBox(TN_ComboBoxIntf* ACombo, const TN_ENumElems& AElems);
int32_t N_ENumElemsIndexOfValue(int32_t AValue, const TN_ENumElems& AElems);  // item index or -1
int32_t N_ENumElemsValueAt(int32_t AItemIndex, const TN_ENumElems& AElems);   // ERangeError outside
