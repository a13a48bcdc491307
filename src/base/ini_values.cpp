// Memory-ini helpers, histories and enumeration lists.
#include "base/ini_values.h"

#include <algorithm>

#include "base/hooks.h"
#include "base/text_scan.h"
#include "platform/exceptions.h"
#include "platform/format.h"
#include "platform/text.h"

// Turns program values into ini text and back through the shared pointer N_CurMemIni, which is
// tested before each use and not freed here. Scalars, positions and SPL values take one key each,
// while lists take a whole section with one line per entry. Histories travel from a combo box into
// a string list, through N_AddToStringsHistory, and then into a section by way of
// N_StringsToMemIni; N_MemIniToStrings brings them back. Enumeration lists are read into an array
// whose element 0 is the selection, so item indices and array indices differ by one.
p3::TMemIniFile* N_CurMemIni = nullptr;

namespace {
// Passed as the default to ReadString, so one lookup tells a missing key from an empty text. A key
// that holds exactly this text counts as missing too.
const char kAbsent[] = "!Absent!";

bool ParseInt(std::string_view text, int32_t& v) {
  if (p3::TryStrToInt(text, v)) return true;
  // Hex texts of a 32-bit pattern ("$FFFFFFFF", written for -1) read back.
  const std::string t = p3::TrimLeft(text);
  // Only prefixed texts may use the upper half of the 32-bit range: "$FFFFFFFF" becomes 4294967295
  // and then -1, whereas the decimal 4294967295 is refused as too large.
  if (!(t.starts_with('$') || t.starts_with("0x") || t.starts_with("0X"))) return false;
  int64_t w;
  if (!p3::TryStrToInt64(text, w) || w < 0 || w > 0xFFFFFFFFLL) return false;
  v = int32_t(uint32_t(w));
  return true;
}
}  // namespace

// ---- scalars ----

void N_BoolToMemIni(std::string_view ASection, std::string_view AKey, bool AValue) {
  if (N_CurMemIni) N_CurMemIni->WriteString(ASection, AKey, AValue ? "True" : "False");
}

bool N_MemIniToBool(std::string_view ASection, std::string_view AKey, bool ADefault) {
  if (!N_CurMemIni) return ADefault;
  const std::string text = N_CurMemIni->ReadString(ASection, AKey, kAbsent);
  // A key that is present but empty goes to N_StrToBool and does not give ADefault.
  return text == kAbsent ? ADefault : N_StrToBool(text);
}

void N_IntToMemIni(std::string_view ASection, std::string_view AKey, int32_t AValue) {
  if (N_CurMemIni) N_CurMemIni->WriteString(ASection, AKey, p3::IntToStr(AValue));
}

int32_t N_MemIniToInt(std::string_view ASection, std::string_view AKey, int32_t ADefault) {
  if (!N_CurMemIni || !N_CurMemIni->ValueExists(ASection, AKey)) return ADefault;
  int32_t v;
  return ParseInt(N_CurMemIni->ReadString(ASection, AKey, ""), v) ? v : ADefault;
}

void N_HexToMemIni(std::string_view ASection, std::string_view AKey, int32_t AValue, int32_t ADigits) {
  // The cast to uint32_t comes before the widening to 64 bits, otherwise a negative value would be
  // sign-extended to sixteen digits. So -1 gives "$FFFFFFFF", and 255 with ADigits 4 gives
  // "$00FF".
  if (N_CurMemIni)
    N_CurMemIni->WriteString(ASection, AKey, "$" + p3::IntToHex(int64_t(uint32_t(AValue)), std::max(ADigits, 1)));
}

int32_t N_MemIniToHex(std::string_view ASection, std::string_view AKey, int32_t ADefault) {
  // ParseInt already understands the "$" form, so decimal texts are accepted here as well.
  return N_MemIniToInt(ASection, AKey, ADefault);
}

double N_MemIniToDbl(std::string_view ASection, std::string_view AKey, double ADefault) {
  if (!N_CurMemIni || !N_CurMemIni->ValueExists(ASection, AKey)) return ADefault;
  std::string text = N_CurMemIni->ReadString(ASection, AKey, "");
  double d;
  if (p3::TryStrToFloat(text, d)) return d;
  // Second try, for a comma separator: "2,5" becomes "2.5". Every comma is replaced, so "1,234,5"
  // turns into "1.234.5", which is no number and gives ADefault.
  std::replace(text.begin(), text.end(), ',', '.');
  return p3::TryStrToFloat(text, d) ? d : ADefault;
}

void N_StringToMemIni(std::string_view ASection, std::string_view AKey, std::string_view AValue) {
  if (N_CurMemIni) N_CurMemIni->WriteString(ASection, AKey, AValue);
}

void N_MemIniToString(std::string_view ASection, std::string_view AKey, std::string_view ADefault,
                      std::string& AResult) {
  // The new text is complete before it is assigned, so ADefault may be a view of AResult itself.
  AResult = N_CurMemIni ? N_CurMemIni->ReadString(ASection, AKey, ADefault) : std::string(ADefault);
}

// ---- sections and lists ----

void N_MemIniToSectionValues(std::string_view ASection, p3::TStringList& AList) {
  if (!N_CurMemIni) return;
  AList.Clear();
  N_CurMemIni->ReadSectionValues(ASection, AList);
}

void N_StringsToMemIni(std::string_view ASection, const p3::TStringList& AStrings) {
  if (!N_CurMemIni) return;
  // Without the erase, a shorter list would leave old entries behind: saving three strings over
  // five would keep keys 3 and 4.
  N_CurMemIni->EraseSection(ASection);
  for (int i = 0; i < AStrings.Count(); ++i) N_CurMemIni->WriteString(ASection, p3::IntToStr(i), AStrings[i]);
}

void N_MemIniToStrings(std::string_view ASection, p3::TStringList& AStrings) {
  if (!N_CurMemIni) return;
  p3::TStringList lines;
  N_CurMemIni->ReadSectionValues(ASection, lines);
  AStrings.Clear();
  for (int i = 0; i < lines.Count(); ++i) {
    const std::string& line = lines[i];
    // Only the first "=" separates key from text, so "0=a=b" gives "a=b". The keys are dropped,
    // and the order is that of the section's lines, not of the key numbers.
    const size_t eq = line.find('=');
    AStrings.Add(eq == std::string::npos ? line : line.substr(eq + 1));
  }
}

// ---- window position ----

void N_FormPosToMemIni(std::string_view ASection, std::string_view AKey, const TRect& AFormPos) {
  if (N_CurMemIni)
    N_CurMemIni->WriteString(
        ASection, AKey, p3::Format("%d %d %d %d", AFormPos.Left, AFormPos.Top, AFormPos.Right, AFormPos.Bottom));
}

bool N_MemIniToFormPos(std::string_view ASection, std::string_view AKey, TRect& AFormPos) {
  if (!N_CurMemIni) return false;
  std::string text = N_CurMemIni->ReadString(ASection, AKey, kAbsent);
  if (text == kAbsent) return false;
  // The numbers are gathered here first, so a text that fails at the third one has not changed
  // half of AFormPos.
  int32_t v[4];
  try {
    for (int32_t& x : v) {
      x = N_ScanInteger(text);
      if (x == N_NotAnInteger) return false;  // fewer than four integers: keep the window where it is
    }
  } catch (const p3::EConvertError&) {
    return false;
  }
  AFormPos = TRect{v[0], v[1], v[2], v[3]};
  return true;
}

// ---- SPL values ----

void N_SPLValueToMemIni(std::string_view ASection, std::string_view AKey, const void* APValue, int32_t ATypeCode) {
  // Without an ini the function returns before the hook table is looked at, so the assertion
  // concerns only calls that would really write.
  if (!N_CurMemIni) return;
  const auto& toString = N_SPLValueTextHooks().ToString;
  P3_ASSERT(toString, "SPL value texts not installed");
  N_CurMemIni->WriteString(ASection, AKey, toString(APValue, ATypeCode));
}

void N_MemIniToSPLValue(std::string_view ASection, std::string_view AKey, void* APValue, int32_t ATypeCode) {
  if (!N_CurMemIni) return;
  const std::string text = N_CurMemIni->ReadString(ASection, AKey, "");
  if (text.empty()) return;
  const auto& fromString = N_SPLValueTextHooks().FromString;
  P3_ASSERT(fromString, "SPL value texts not installed");
  // The hook reports failure by a non-empty error text; an empty one means the value was taken.
  const std::string error = fromString(text, APValue, ATypeCode);
  if (!error.empty()) throw p3::Exception("K_SPLValueFromString error\r\n" + error + "\r\n" + text);
}

// ---- histories ----

void N_AddToStringsHistory(p3::TStringList& AStrings, std::string_view AText, int32_t AMaxCount) {
  // A trimmed copy, so AText may view an entry of AStrings that is deleted below.
  const std::string t = p3::Trim(AText);
  if (t.empty()) return;
  // This test is exact while the one in the loop ignores case: with "abc" on top, adding "ABC"
  // goes on and replaces it with the new spelling.
  if (AStrings.Count() > 0 && AStrings[0] == t) return;
  for (int i = 0; i < AStrings.Count(); ++i) {
    if (p3::AnsiSameText(AStrings[i], t)) {
      AStrings.Delete(i);
      // Deleting shifts the later indices, so the loop stops at the first match.
      break;
    }
  }
  AStrings.Insert(0, t);
  const int32_t limit = AMaxCount == 0 ? 20 : AMaxCount;
  // A call adds at most one entry, so dropping the oldest is enough for a list that was within the
  // limit: 20 entries become 21 and then 20 again.
  if (limit > 0 && AStrings.Count() > limit) AStrings.Delete(AStrings.Count() - 1);
}

void N_AddComboBoxTextToHistory(TN_ComboBoxIntf* ACombo, int32_t AMaxCount) {
  if (!ACombo) return;
  const std::string text = p3::Trim(ACombo->Text());
  if (text.empty()) return;
  p3::TStringList items;
  ACombo->GetItems(items);
  N_AddToStringsHistory(items, text, AMaxCount);
  ACombo->SetItems(items);
  // The text just added is at index 0, whether it was inserted or was already on top.
  ACombo->SetItemIndex(0);
}

void N_HistComboBoxKeyDown(TN_ComboBoxIntf* ACombo, int32_t AKey, p3::TShiftState AShift, int32_t AMaxCount) {
  if (!ACombo) return;
  if (AKey == p3::VK_RETURN) {
    N_AddComboBoxTextToHistory(ACombo, AMaxCount);
  } else if (AKey == p3::VK_DELETE && (AShift & p3::ssCtrl)) {
    p3::TStringList items;
    ACombo->GetItems(items);
    const std::string text = ACombo->Text();
    for (int i = 0; i < items.Count(); ++i) {
      // The comparison is exact and the text is not trimmed, unlike when adding: "abc" does not
      // remove "ABC". The combo box is given a new list only when an entry was found.
      if (items[i] == text) {
        items.Delete(i);
        ACombo->SetItems(items);
        break;
      }
    }
  }
}

void N_ComboBoxToMemIni(std::string_view ASection, TN_ComboBoxIntf* ACombo) {
  if (!ACombo) return;
  // Takes in a text that was typed but not confirmed with Return, before the items are saved. The
  // limit is the default 20.
  N_AddComboBoxTextToHistory(ACombo, 0);
  p3::TStringList items;
  ACombo->GetItems(items);
  N_StringsToMemIni(ASection, items);
}

void N_MemIniToComboBoxItems(std::string_view ASection, TN_ComboBoxIntf* ACombo) {
  // The ini is tested here as well because N_MemIniToStrings would leave lines empty without one,
  // and the combo box would then be cleared.
  if (!ACombo || !N_CurMemIni) return;
  p3::TStringList lines, items;
  N_MemIniToStrings(ASection, lines);
  for (int i = 0; i < lines.Count(); ++i)
    if (!lines[i].empty()) items.Add(lines[i]);
  ACombo->SetItems(items);
  if (items.Count() > 0)
    ACombo->SetItemIndex(0);
  else
    ACombo->SetText("");
}

// ---- enumeration lists ----

void N_MemIniToENumElems(std::string_view ASection, TN_ENumElems& AElems) {
  // The caller's array is emptied first and filled only by the final move, so a conversion error
  // leaves it empty, not half filled.
  AElems.clear();
  if (!N_CurMemIni) return;
  p3::TStringList lines;
  N_CurMemIni->ReadSectionValues(ASection, lines);
  if (lines.Count() == 0) return;
  TN_ENumElems elems(size_t(lines.Count()));
  elems[0].Value = p3::StrToInt(lines.Values("Ind"));
  for (int i = 1; i < lines.Count(); ++i) {
    elems[size_t(i)].Value = p3::StrToInt(lines.Names(i));
    elems[size_t(i)].Text = lines.ValueFromIndex(i);
  }
  AElems = std::move(elems);
}

void N_ENumElemsToComboBox(TN_ComboBoxIntf* ACombo, const TN_ENumElems& AElems) {
  if (!ACombo) return;
  p3::TStringList items;
  // Element 0 is not skipped by index; it stays out of the items because its Text is empty.
  for (const TN_ENumElem& e : AElems)
    if (!e.Text.empty()) items.Add(e.Text);
  ACombo->SetItems(items);
  // A negative Value shows no selection, and one past the last item falls back to item 0. An empty
  // array also gives -1 here but ends in the last branch, which clears the text.
  const int32_t select = AElems.empty() ? -1 : AElems[0].Value;
  if (select >= 0 && select < items.Count())
    ACombo->SetItemIndex(select);
  else if (select < 0 && !AElems.empty())
    ACombo->SetItemIndex(-1);
  else if (items.Count() > 0)
    ACombo->SetItemIndex(0);
  else
    ACombo->SetText("");
}

int32_t N_ENumElemsIndexOfValue(int32_t AValue, const TN_ENumElems& AElems) {
  // Starts after the selection element and returns the item index, one less than the array index.
  // With equal values the first one wins.
  for (size_t i = 1; i < AElems.size(); ++i)
    if (AElems[i].Value == AValue) return int32_t(i) - 1;
  return -1;
}

int32_t N_ENumElemsValueAt(int32_t AItemIndex, const TN_ENumElems& AElems) {
  // The count excludes element 0: three elements allow indices 0 and 1. The lower bound of 0 makes
  // an empty array refuse every index instead of passing a count of -1.
  p3::CheckIndex(AItemIndex, std::max<int64_t>(int64_t(AElems.size()) - 1, 0));
  return AElems[size_t(AItemIndex) + 1].Value;
}
