// Tagged table import (see tagged_import.h). The text is read into a
// private tree that lives for the call; everything checked before the first
// object is made, so a refused table leaves the archive as it was.
#include "atlas/tagged_import.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "atlas/archive_layout.h"
#include "atlas/data_objects.h"
#include "atlas/maps.h"
#include "atlas/special_values.h"
#include "atlas/system_types.h"
#include "atlas/web_windows.h"
#include "base/conditions.h"
#include "base/macro_processor.h"
#include "base/text_buffer.h"
#include "base/tokenizer.h"
#include "base/value_codes.h"
#include "base/progress.h"
#include "codes/data_spaces.h"
#include "platform/datetime.h"
#include "platform/format.h"
#include "platform/messages.h"
#include "platform/scope_exit.h"
#include "platform/text.h"
#include "tree/record_lists.h"
#include "tree/record_array.h"
#include "tree/record_object.h"
#include "tree/typed_values.h"
#include "tree/sections.h"
#include "tree/text_archive.h"

using p3::Ru;

namespace wyimp {

// The tree's objects whose attributes are read: record-array lists only.
const p3::TStringList* AttrsOf(TN_UDBase* obj) {
  // The class index is tested before the cast. Null is a normal answer here: Attr skips such a
  // level and SetMacroObject adds nothing.
  if (!obj || obj->CI() != K_UDRAListCI) return nullptr;
  auto* l = static_cast<TK_UDRAList*>(obj);
  return l->AttrList.get();
}

// The array stays owned by the object; callers only read through the pointer. An object whose
// class flags lack the array bit gives null, as does a null object.
TK_RArray* ArrOf(TN_UDBase* obj) {
  if (!obj || !(obj->ClassFlags & K_RArrayObjBit)) return nullptr;
  return static_cast<TK_UDRArray*>(obj)->R.get();
}

bool IsPlainArrayOf(TN_UDBase* obj, int code) {
  const TK_RArray* a = ArrOf(obj);
  // Both the type code and clear low flags are required, because the callers go on to read the
  // elements directly as strings or doubles.
  return a && a->ElemSType.TypeCode == code && a->ElemSType.LowFlags() == 0;
}

std::string AliasOrName(const TN_UDBase* obj) {
  return obj->ObjAliase.empty() ? obj->ObjName.str() : obj->ObjAliase.str();
}

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

void Apostrophes(std::string& s) { std::replace(s.begin(), s.end(), '\'', '"'); }

// Replaces the array in the slot. The new array is stored before the old one is released, so the
// slot does not point at a released array in between.
void PutStrings(p3::HRef& slot, const std::vector<std::string>& items) {
  TK_RArray* a = K_RCreateByTypeCode(int32_t(items.size()), 0, TK_SPLDataType(K_isString, 0));
  for (size_t i = 0; i < items.size(); ++i) K_QzSetStr(a->ElemPtr(int32_t(i)), items[i]);
  TK_RArray* old = K_GetRArrayAt(&slot);
  K_PutRArrayAt(&slot, a);
  TK_RArray::ARelease(old);
}

void PutDoubles(p3::HRef& slot, const std::vector<double>& items) {
  TK_RArray* a = K_RCreateByTypeCode(int32_t(items.size()), 0, TK_SPLDataType(K_isDouble, 0));
  if (!items.empty()) std::memcpy(a->ElemPtr(0), items.data(), items.size() * sizeof(double));
  TK_RArray* old = K_GetRArrayAt(&slot);
  K_PutRArrayAt(&slot, a);
  TK_RArray::ARelease(old);
}

// An empty slot or an array of another type reads as an empty list. FillAttrs relies on this when
// it resizes the result and writes it back with PutStrings.
std::vector<std::string> GetStrings(const p3::HRef& slot) {
  std::vector<std::string> r;
  TK_RArray* a = K_GetRArrayAt(&slot);
  if (!a || a->ElemSType.TypeCode != K_isString) return r;
  for (int32_t i = 0; i < a->ALength(); ++i) r.push_back(K_QzGetStr(a->ElemPtr(i)));
  return r;
}

bool ReadNumber(std::string_view s, double& v) {
  const std::string t = p3::Trim(s);
  // The decimal separator is unified before parsing, and the finite check keeps infinities and NaN
  // out of values, scales and limits. An empty or blank text is no number.
  return !t.empty() && p3::TryStrToFloat(K_ReplaceDecimalSeparator(t, false), v) && std::isfinite(v);
}

// Answers every box of the tree reader without showing or logging it: a
// text that does not read is reported by the import itself, and the
// reader's texts quote the damaged line whole (a one-line source of many
// megabytes would flood the info log).
p3::TMessageHooks QuietMessageHooks() {
  p3::TMessageHooks h;
  h.MessageDlg = [](std::string_view, p3::TMsgDlgType, p3::TMsgDlgButtons buttons, int defaultResult) {
    // The caller's default answer is used when it is a real one; otherwise the answer is derived
    // from the buttons offered, so the reader can go on without a user.
    return defaultResult >= 0 && defaultResult != p3::mrNone ? defaultResult : p3::SafeResult(buttons);
  };
  h.InputQuery = [](std::string_view, std::string_view, std::string&) { return false; };
  h.ShowReport = [](std::string_view, std::string_view) {};
  return h;
}

// The owned private tree of one call.
struct TreeHolder {
  TN_UDBase* root = nullptr;
  // Gives back the reference that Run takes on the tree. Being a destructor, it also runs when an
  // exception leaves the import.
  ~TreeHolder() {
    if (root) TN_UDBase::ReleaseRef(root);
  }
};

// Builds the archive objects of one table in a single pass started by Run. The tree is read and
// checked, then names are matched to elements of the code space, subspaces, map, colours and
// special values are chosen, and BuildSection makes the windows of each section. The steps talk
// through the fields: CurVec, CurSect and TRoot steer where Attr looks, and Macro holds what
// Pattern may insert. An object serves one call to Run, since the fields are filled once and not
// reset.
class TWyImport {
public:
  TWyImport(TN_UDBase* root, const p3::TMemIniFile& ini, std::string_view source, const TK_MessageSink& sink)
      : Root(root), Ini(ini), Source(source), Sink(sink) {}
  bool Run(const p3::TStringList& lines);

private:
  TN_UDBase* Root;
  // Held by reference, as is Sink, so both must outlive this object. Source is a copy.
  const p3::TMemIniFile& Ini;
  std::string Source;
  const TK_MessageSink& Sink;
  TreeHolder Tree;
  TN_UDBase* TRoot = nullptr;     // the tree's root
  TN_UDBase* CurSect = nullptr;   // section being built
  TN_UDBase* CurVec = nullptr;    // vector being built
  std::string Title;
  TK_UDDCSpace* CSpace = nullptr;
  TK_UDDCSSpace* DataCSS = nullptr;
  // The data elements shown as not on the map; it is DataCSS itself as long as no map is chosen.
  TK_UDDCSSpace* NMECSS = nullptr;
  TN_UDBase* DiagProj = nullptr;
  TN_UDBase* MapDescr = nullptr;  // nil: no map, no cartograms
  TK_UDVector* MapProj = nullptr;
  TN_UDBase* ColorPath = nullptr;
  TN_UDBase* ElemCapts = nullptr;
  TN_UDBase* SpecSet = nullptr;
  // Indexes into the list of special values: one is stored in every attribute record, the other
  // stands in for cells that cannot be read.
  int32_t AbsInd = 1, UndefInd = 2;
  // Maps a cell text to the text of a special value's index. The index is parsed and checked when
  // a cell needs it, in ReadStringValues.
  std::unordered_map<std::string, std::string> SpecValInfo;
  p3::TStringList Macro;          // macro list
  p3::TStringList Parent;         // "P=." of the macro list: the section's captions
  // Macro is used as a stack: the first RootMacroLen lines belong to the table, those up to
  // SectMacroLen to the section, and the rest to the current vector. CaptLine is the line of
  // "Caption=", with "LCaption=" right after it; both are overwritten in place so that the lengths
  // stay valid.
  int RootMacroLen = 0, SectMacroLen = 0, CaptLine = 0;

  void Msg(const std::string& text) {
    if (Sink) Sink(Ru("ИСТОЧНИК ") + Quoted(Source) + " - " + text, 2);
  }
  // Attribute of the vector, then section, then root, then "Common"; level
  // 0 starts with the vector, 1 with the section, 2 with the root.
  std::string Attr(std::string_view name, int level) const;
  std::string Pattern(std::string_view key, int level, std::string_view def, bool apostrophes = true);
  void SetMacroObject(TN_UDBase* obj, int from);
  bool CheckStructure();
  bool ChooseCodeSpace();
  void MatchElements(std::vector<int32_t>& inds);
  void ChooseSpecValues();
  void ReadStringValues(TN_UDBase* src, double* out, int32_t n);
  void FillAttrs(TK_QzVAttrs& a, TK_UDVector* vec);
  void BuildSection(int i, TN_UDBase* webFolder);
  TN_UDBase* New(int type, TN_UDBase* container, const std::string& name, const std::string& alias,
                 TN_UDBase* mapDescr = nullptr);
  void ChooseMap(TN_UDBase* webFolder);
  void SetIntAt(TN_UDBase* o, int32_t off, const std::string& text);
  void AddLogical(TN_UDBase* container, TN_UDBase* obj);
  void SetSectionCaptions(TN_UDBase* win, const std::string& capt, const std::vector<std::string>& elems);
  TK_UDDCSSpace* SubspaceOf(const std::vector<int32_t>& inds, const std::string& name, const std::string& alias);
};

std::string TWyImport::Attr(std::string_view name, int level) const {
  // The position in this array is the level, so level 1 starts at the section. Entries are null
  // while no vector or section is being built, and those are skipped.
  TN_UDBase* chain[3] = {CurVec, CurSect, TRoot};
  for (int l = level; l < 3; ++l) {
    const p3::TStringList* a = AttrsOf(chain[l]);
    if (!a) continue;
    const int k = a->IndexOfName(name);
    // The first level that has the name ends the search even if its value is empty, so an empty
    // attribute on a vector hides the section's value.
    if (k >= 0) return a->ValueFromIndex(k);
  }
  return Ini.ReadString("Common", name, "");
}

std::string TWyImport::Pattern(std::string_view key, int level, std::string_view def, bool apostrophes) {
  std::string r(def);
  const std::string name = Attr(key, level);
  // The attribute gives the name of a pattern, not its text: the text is the line of that name in
  // "Patterns", expanded with the current macro list. If the attribute, the section or the line is
  // missing, def is returned without macro expansion.
  if (!name.empty() && Ini.SectionExists("Patterns")) {
    p3::TStringList pats;
    Ini.ReadSectionValues("Patterns", pats);
    const int k = pats.IndexOfName(name);
    if (k >= 0) r = K_MacroReplaceString(pats.ValueFromIndex(k), &Macro, 1);
  }
  if (apostrophes) Apostrophes(r);
  return r;
}

// Appends the macro attributes of obj (names not beginning "#").
void TWyImport::SetMacroObject(TN_UDBase* obj, int from) {
  while (Macro.Count() > from) Macro.Delete(Macro.Count() - 1);
  // With a null obj this adds nothing, so such a call just cuts the list back to from lines.
  // BuildSection uses that to drop the previous section's or vector's macros before it rewrites
  // the captions.
  if (const p3::TStringList* a = AttrsOf(obj))
    for (int i = 0; i < a->Count(); ++i)
      if (!(*a)[i].empty() && (*a)[i][0] != '#') Macro.Add((*a)[i]);
}

bool TWyImport::CheckStructure() {
  // A null root arrives here when the text could not be read, so that failure is reported as a
  // missing table. Once this method has passed, later steps may use child 0 as the names vector
  // and the other children as sections without checking again.
  if (!TRoot || !(TRoot->ClassFlags & K_RArrayObjBit) || !TRoot->IsSPLType("WyTable")) {
    Msg(Ru("отсутствует таблица для загрузки"));
    return false;
  }
  TN_UDBase* names = TRoot->DirChild(0);
  if (!IsPlainArrayOf(names, K_isString)) {
    Msg(Ru("отсутствует вектор названий элементов"));
    return false;
  }
  const int32_t n = ArrOf(names)->ALength();
  for (int i = 1; i < TRoot->DirLength(); ++i) {
    TN_UDBase* s = TRoot->DirChild(i);
    if (!s || !(s->ClassFlags & K_RArrayObjBit) || !s->IsSPLType("WyTabSection")) {
      Msg(Ru("нарушена структура секций таблицы в объекте ") + Quoted(s ? AliasOrName(s) : std::string()));
      return false;
    }
    for (int j = 0; j < s->DirLength(); ++j) {
      TN_UDBase* v = s->DirChild(j);
      // Built before the check because v itself may be null; the message then shows an empty
      // quoted name.
      const std::string where =
          Ru(" в объекте ") + Quoted(v ? AliasOrName(v) : std::string()) + Ru(" секции ") + Quoted(AliasOrName(s));
      if (!IsPlainArrayOf(v, K_isString) && !IsPlainArrayOf(v, K_isDouble)) {
        Msg(Ru("нарушена структура векторов") + where);
        return false;
      }
      // Every vector must have one cell for each element name: with 3 names, a vector of 4 cells
      // refuses the whole table.
      if (ArrOf(v)->ALength() != n) {
        Msg(Ru("неверное число элементов") + where);
        return false;
      }
    }
  }
  return true;
}

bool TWyImport::ChooseCodeSpace() {
  const std::string mapID = Attr("#DataMapID", 2);
  // The ini entry for the data-map identifier goes before the table's own "#DCSpace" attribute,
  // which is read only when that entry gives nothing.
  std::string name = mapID.empty() ? std::string() : Ini.ReadString("DCSpaces", mapID, "");
  if (name.empty()) name = Attr("#DCSpace", 2);
  TN_UDBase* csRoot = K_CurDCSpacesRoot;
  if (!name.empty() && csRoot) CSpace = K_AsDCSpace(csRoot->DirChildByObjName(name, 2));
  // Also reached when a name was given but led to no code space. The first child that is a code
  // space is then taken, so a wrong name does not by itself refuse the table.
  for (int i = 0; !CSpace && csRoot && i < csRoot->DirLength(); ++i) CSpace = K_AsDCSpace(csRoot->DirChild(i));
  if (!CSpace) {
    Msg(Ru("отсуствует кодовое пространство данных"));
    return false;
  }
  return true;
}

// Sets the n string cells of src (data cells) into out as numbers or
// special values.
void TWyImport::ReadStringValues(TN_UDBase* src, double* out, int32_t n) {
  TK_RArray* a = ArrOf(src);
  auto* sra = dynamic_cast<TK_UDRArray*>(SpecSet);
  TK_SpecValsAssistant sv(sra ? sra->R.get() : nullptr);
  const void* undefRec = sv.GetSpecVal(UndefInd);
  // The fallback for unreadable cells. When the set has no record at UndefInd, the general no-data
  // value is used instead.
  const double undef = undefRec ? K_SpecValValue(undefRec) : K_NoDataValue();
  for (int32_t i = 0; i < n; ++i) {
    const std::string cell = K_QzGetStr(a->ElemPtr(i));
    double v;
    // Numbers are tried first, so a cell such as "0" stays a number even if "#SpecValInfo" lists
    // that text.
    if (ReadNumber(cell, v)) {
      out[i] = v;
      continue;
    }
    // The lookup uses the cell text as stored, neither trimmed nor changed in case, so it must
    // equal the text in "#SpecValInfo" exactly.
    auto it = SpecValInfo.find(cell);
    if (it == SpecValInfo.end()) {
      out[i] = undef;
      continue;
    }
    int32_t k;
    // With a pair "x=1" the cell "x" takes the special value at index 1. An index that is no
    // integer or lies outside the set is replaced by UndefInd.
    if (!p3::TryStrToInt(it->second, k) || k < 0 || k > sv.High()) k = UndefInd;
    const void* rec = sv.GetSpecVal(k);
    out[i] = rec ? K_SpecValValue(rec) : undef;
  }
}

void TWyImport::ChooseSpecValues() {
  const std::string name = Attr("#SpecValuesName", 2);
  if (!name.empty())
    if (TN_UDBase* common = K_GetTIBLOSysFolder(K_msdSValSets, nullptr)) SpecSet = common->DirChildByObjName(name, 2);
  // Used both when no set is named and when the named one is not found.
  if (!SpecSet) SpecSet = K_DefSpecValsSet;
  p3::TStringList pairs;
  pairs.SetDelimitedText(Attr("#SpecValInfo", 2));
  for (int i = 0; i < pairs.Count(); ++i) {
    const std::string& s = pairs[i];
    const size_t e = s.find('=');
    // The split is at the first "=", and emplace keeps the first of two pairs with the same text.
    // Entries without "=" are ignored.
    if (e != std::string::npos) SpecValInfo.emplace(s.substr(0, e), s.substr(e + 1));
  }
  auto* sra = dynamic_cast<TK_UDRArray*>(SpecSet);
  // Becomes -1 when the set holds no array, which makes any configured index fail the range test
  // below and gives 1.
  const int32_t high = sra ? TK_RArray::ALength(sra->R.get()) - 1 : -1;
  AbsInd = p3::StrToIntDef(Ini.ReadString("Common", "#AbsRegSpecInd", ""), 1);
  if (AbsInd < 0 || AbsInd > high) AbsInd = 1;
  UndefInd = p3::StrToIntDef(Ini.ReadString("Common", "#UndefValSpecInd", ""), 2);
  if (UndefInd < 0 || UndefInd > TK_RArray::ALength(K_DataSpecValues) - 1) UndefInd = 2;
}

// Appends the names no condition takes as new elements of the space.
void TWyImport::MatchElements(std::vector<int32_t>& inds) {
  TK_RArray* names = ArrOf(TRoot->DirChild(0));
  const int32_t n = names->ALength();
  std::vector<std::string> nm(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) nm[size_t(i)] = K_QzGetStr(names->ElemPtr(i));
  // Leaves -1 in inds for each name that no condition takes; the rest of the method replaces those
  // with the indexes of new elements.
  K_QzMatchElemNames(CSpace, nm, inds);
  const int32_t m = CSpace->ItemsCount();
  std::vector<int32_t> added;  // name indexes, in order
  // a name met twice among the new ones becomes one element
  std::unordered_map<std::string, int32_t> newByName;
  for (int32_t i = 0; i < n; ++i) {
    if (inds[size_t(i)] >= 0) continue;
    // New elements are numbered from the current end of the space. With 10 elements and the
    // unmatched names "A", "B", "a", inds becomes 10, 11, 10 and two elements are added, because
    // names are compared in upper case.
    auto [it, fresh] = newByName.emplace(p3::UpperCase(nm[size_t(i)]), m + int32_t(added.size()));
    if (fresh) added.push_back(i);
    inds[size_t(i)] = it->second;
  }
  // When every name is matched the code space is left untouched, without change flags.
  if (added.empty()) return;
  const int32_t total = m + int32_t(added.size());
  p3::THashedStringList codes;
  for (int32_t e = 0; e < m; ++e) codes.Add(CSpace->PItemInfo(0, e)->str());
  std::vector<std::string> newCodes;
  for (size_t k = 0; k < added.size(); ++k) {
    // The code proposed is the element's position counted from 1. If "11" is taken, "11_0" and
    // then "11_1" are tried. Each chosen code joins the list, so later new elements cannot repeat
    // it.
    const std::string base = std::to_string(m + int32_t(k) + 1);
    std::string c = base;
    for (int32_t s = 0; codes.IndexOf(c) >= 0; ++s) c = base + "_" + std::to_string(s);
    codes.Add(c);
    newCodes.push_back(c);
  }
  std::vector<int32_t> q(static_cast<size_t>(total));
  // Gives for each new position the old element it comes from, -1 for an added one: 2 old elements
  // and 1 new give {0, 1, -1}.
  for (int32_t e = 0; e < total; ++e) q[size_t(e)] = e < m ? e : -1;
  // The space is resized before any text is written, since the loops below write at indexes from m
  // up, both in the item arrays and in the alias vectors.
  CSpace->ApplyItemsChange(q.data(), total);
  TK_Tokenizer w = TK_Tokenizer::CreateEmpty();
  // The three item arrays are parallel: codes, names and the conditions that K_QzMatchElemNames
  // tests. A missing array is skipped.
  for (int kind = 0; kind < 3; ++kind) {
    TK_RArray* a = CSpace->ItemsArray(kind);
    if (!a) continue;
    a->ASetLength(total);
    for (size_t k = 0; k < added.size(); ++k) {
      std::string text;
      const std::string& name = nm[size_t(added[k])];
      if (kind == 0) {
        text = newCodes[k];
      } else if (kind == 1) {
        text = name;
      } else {
        w.CPos = 1;
        // One token beginning with a dot is the form K_QzMatchElemNames takes as an exact name, so
        // the new element can be found by its name in a later import.
        w.AddToken("." + name, false, -1, ' ');
        text = w.WrittenText();
        text.pop_back();  // the delimiter after the token
      }
      K_QzSetStr(a->ElemPtr(m + int32_t(k)), text);
    }
  }
  K_SetChangeSubTreeFlags(CSpace, 0);
  // the element names into every vector of "Aliases"
  if (TN_UDBase* al = CSpace->GetAliasesDir())
    for (int c = 0; c < al->DirLength(); ++c) {
      TK_UDVector* v = K_AsUDVector(al->DirChild(c));
      // Alias vectors of other types are left alone; string vectors get the name at each added
      // element.
      if (!v || v->VElemType().TypeCode != K_isString) continue;
      for (size_t k = 0; k < added.size(); ++k)
        if (void* p = v->PElem(m + int32_t(k))) K_QzSetStr(p, nm[size_t(added[k])]);
    }
}

TK_UDDCSSpace* TWyImport::SubspaceOf(const std::vector<int32_t>& inds, const std::string& name,
                                     const std::string& alias) {
  // A subspace with the same indexes is reused, in which case name and alias have no effect. An
  // empty list is not searched for and gets a new subspace.
  if (!inds.empty())
    if (TK_UDDCSSpace* s = K_AsDCSSpace(CSpace->FindSSpaceByInds(inds.data(), int32_t(inds.size())))) return s;
  TK_UDDCSSpace* s = CSpace->CreateDCSSpace(name, int32_t(inds.size()), alias);
  if (s) s->SetItemsInds(inds.data(), int32_t(inds.size()), false);
  return s;
}

TN_UDBase* TWyImport::New(int type, TN_UDBase* container, const std::string& name, const std::string& alias,
                          TN_UDBase* mapDescr) {
  std::string msg;
  TN_UDBase* o = K_CreateTIBLOObject(type, nullptr, container, mapDescr, name, alias, msg);
  // Failure is thrown, not returned, so callers can use the result at once. The exception passes
  // through Run and ends the import.
  if (!o) throw p3::Exception(msg);
  return o;
}

void TWyImport::AddLogical(TN_UDBase* container, TN_UDBase* obj) {
  TN_DirEntryPar e;
  // The entry describes obj where it already is: its owner and its position there, or -1 without
  // an owner. The object itself is neither copied nor created again.
  e.Child = obj;
  e.Parent = obj->Owner;
  e.DirIndex = obj->Owner ? obj->Owner->IndexOfChild(obj) : -1;
  container->AddChildToSubTree(&e, 0);
}

// The window's first section record: the window caption, and the per-vector
// captions that are not empty as its element captions.
void TWyImport::SetSectionCaptions(TN_UDBase* win, const std::string& capt, const std::vector<std::string>& elems) {
  TK_RArray* sects = K_GetRArrayAt(K_QzRecField(win, 40, TK_QzFieldKind::RecArray));
  // The element captions sit at offset 8 of the record, so a record shorter than 12 bytes has no
  // room for that slot and is left as it is.
  if (!sects || sects->ALength() < 1 || sects->ElemSize < 12) return;
  char* s = static_cast<char*>(sects->ElemPtr(0));
  K_QzSetStr(s, capt);
  TK_RArray* ec = K_GetRArrayAt(s + 8);
  if (!ec) {
    ec = K_RCreateByTypeCode(0, 0, TK_SPLDataType(K_isString, 0));
    K_PutRArrayAt(s + 8, ec);
  }
  if (ec->ElemSType.TypeCode != K_isString) return;
  // The list only grows. Captions beyond elems, and those whose new text is empty, keep what they
  // had.
  if (ec->ALength() < int32_t(elems.size())) ec->ASetLength(int32_t(elems.size()));
  for (size_t i = 0; i < elems.size(); ++i)
    if (!elems[i].empty()) K_QzSetStr(ec->ElemPtr(int32_t(i)), elems[i]);
}

// Fills the attribute record of one vector. The settings are written first because
// K_BuildVectorScale, near the end, works from them and from the values. Attributes are looked up
// from level 0, so CurVec must be the source of vec. For several fields a missing attribute keeps
// the value already in the record.
void TWyImport::FillAttrs(TK_QzVAttrs& a, TK_UDVector* vec) {
  a.ValueType = 0;
  a.AutoRangeCapts = 0;
  a.AutoRangeVals = 0;
  a.AutoMinMax = 0;
  K_SetUDRefField(&a.SpecVals, SpecSet, true);
  a.AbsDataInd = AbsInd;
  std::string v;
  if (!(v = Attr("#ValuesPrecision", 0)).empty()) a.ValuePrec = p3::StrToIntDef(v, a.ValuePrec);
  if (!(v = Attr("#ScalePrecision", 0)).empty()) a.RangePrec = p3::StrToIntDef(v, a.RangePrec);
  a.PureValPatType = 0;
  if (!(v = Attr("#ValuesVectorPatType", 0)).empty()) a.PureValPatType = uint8_t(p3::StrToIntDef(v, 0));
  if (!(v = Attr("#ValuesVectorPat", 0)).empty()) a.PureValToTextPat = p3::HString(v);
  a.NamedValPatType = 0;
  if (!(v = Attr("#NamedValuesVectorPatType", 0)).empty()) a.NamedValPatType = uint8_t(p3::StrToIntDef(v, 0));
  if (!(v = Attr("#NamedValuesVectorPat", 0)).empty()) a.NamedValToTextPat = p3::HString(v);
  int32_t ast = p3::StrToIntDef(Attr("#AutoScaleType", 0), 1);
  // The value -1 selects fixed values instead of ranges: ValueType becomes 1, and RangeCount is
  // not touched. Since -1 is outside 0 to 2, the range type then becomes 1, as it does for a text
  // like "7".
  const bool fixed = ast == -1;
  if (fixed) a.ValueType = 1;
  if (ast < 0 || ast > 2) ast = 1;
  a.AutoRangeType = ast;
  if (!fixed) a.RangeCount = p3::StrToIntDef(Attr("#ScaleLength", 0), 5);
  std::vector<double> scale;
  if (!(v = Attr("#ScaleValues", 0)).empty()) {
    size_t s = 0;
    // Reading stops at the first piece that is no number: "1;2.5;x;4" gives 1 and 2.5. The bound
    // includes v.size() so that an empty last piece, after a closing ";", is seen and ends the
    // loop.
    while (s <= v.size()) {
      size_t e = v.find(';', s);
      if (e == std::string::npos) e = v.size();
      double d;
      if (!ReadNumber(std::string_view(v).substr(s, e - s), d)) break;
      scale.push_back(d);
      s = e + 1;
    }
    PutDoubles(a.RangeValues, scale);
    a.AutoRangeVals = 1;
  }
  {
    std::vector<std::string> af = GetStrings(a.AutoCaptsFormat);
    // The list is brought to exactly three entries; "#AutoFormat1" to "#AutoFormat3" each replace
    // one, and the others keep their text.
    af.resize(3);
    for (int i = 0; i < 3; ++i)
      if (!(v = Attr("#AutoFormat" + std::to_string(i + 1), 0)).empty()) af[size_t(i)] = v;
    PutStrings(a.AutoCaptsFormat, af);
  }
  if (!scale.empty()) {
    std::vector<std::string> st = GetStrings(a.RangeCaptions);
    // Limits separate ranges, so three limits need four captions. Fixed values have one caption
    // each, so three values need three.
    st.resize(scale.size() + (fixed ? 0 : 1));
    PutStrings(a.RangeCaptions, st);
  }
  if (!(v = Attr("#ScaleTexts", 0)).empty()) {
    p3::TStringList items;
    items.SetCommaText(v);
    std::vector<std::string> st = GetStrings(a.RangeCaptions);
    if (st.empty()) st.resize(size_t(items.Count()));
    // Texts beyond the captions are dropped, and captions without a text keep theirs. When there
    // were no captions, the number of texts sets the length.
    for (size_t i = 0; i < st.size() && int(i) < items.Count(); ++i) st[i] = items[int(i)];
    PutStrings(a.RangeCaptions, st);
    a.AutoRangeCapts = 1;
    if (fixed) a.PureValPatType = 2, a.NamedValPatType = 2;
  }
  if (ColorPath) {  // the table's colour path, the only one of the record
    K_SetUDRefField(&a.ColorPath, ColorPath, true);
    // The slot is cleared before the old array is released, so the record does not keep a pointer
    // to it.
    TK_RArray* old = K_GetRArrayAt(&a.ColorPaths);
    K_PutRArrayAt(&a.ColorPaths, nullptr);
    TK_RArray::ARelease(old);
  }
  if (!(v = Attr("#UseColorsType", 0)).empty()) a.UseColorsType = p3::StrToIntDef(v, 0);
  double lo = 0, hi = 0;
  const bool hasLo = ReadNumber(Attr("#VMin", 0), lo), hasHi = ReadNumber(Attr("#VMax", 0), hi);
  if (hasLo || hasHi) {
    a.VMin = hasLo ? lo : K_SVLowerBound;
    a.VMax = hasHi ? hi : K_SVLowerBound;
    // Marks the range as the vector's own. BuildSection reads this flag: one marked vector is
    // enough to stop it from giving the table a common range.
    a.AutoMinMax = 1;
  }
  double base;
  v = Attr("#DBasePoint", 0);
  a.VBase = (!v.empty() && p3::TryStrToFloat(p3::Trim(v), base)) ? base : a.VMin;
  if (!(v = Attr("#DICoeffs", 0)).empty()) {
    std::vector<double> c;
    p3::TStringList pairs;
    pairs.SetDelimitedText(v);
    for (int i = 0; i < pairs.Count(); ++i) {
      const std::string& p = pairs[i];
      const size_t e = p.find('=');
      double x, y;
      // A pair is taken whole or not at all, which keeps the list even: "1=2", "bad", "3=4" give
      // 1, 2, 3, 4.
      if (e == std::string::npos || !ReadNumber(p.substr(0, e), x) || !ReadNumber(p.substr(e + 1), y)) continue;
      c.push_back(x), c.push_back(y);
    }
    PutDoubles(a.DiagCoefs, c);
  }
  if (ElemCapts) K_SetUDRefField(&a.ElemCapts, ElemCapts, true);
  // Read back from the vector, so BuildSection has to store the units there before it calls this
  // method.
  a.Units = p3::HString(K_QzGetStrField(vec, 16));
  K_BuildVectorScale(a, vec->Values());
  // Done after the scale is built, because the captions present by then serve as keys. With
  // "1=Low" the caption "1" becomes "Low"; a caption that is not listed becomes empty.
  if (fixed && !(v = Attr("#ScaleDTexts", 0)).empty()) {
    p3::TStringList items;
    items.SetCommaText(v);
    std::vector<std::string> st = GetStrings(a.RangeCaptions);
    if (st.empty()) st.resize(size_t(items.Count()));
    for (size_t i = 0; i < st.size() && int(i) < items.Count(); ++i) {
      const int k = items.IndexOfName(st[i]);
      st[i] = k < 0 ? std::string() : items.ValueFromIndex(k);
    }
    PutStrings(a.RangeCaptions, st);
    a.PureValPatType = 2, a.NamedValPatType = 2;
  }
}

void TWyImport::SetIntAt(TN_UDBase* o, int32_t off, const std::string& text) {
  int32_t v;
  // An empty text or one that is no integer leaves the field with the value it was created with.
  if (text.empty() || !p3::TryStrToInt(p3::Trim(text), v)) return;
  K_QzSetIntField(o, off, v);
}

// The map of the table (only with a data-map identifier): a map description
// with a map and an attribute vector, and a projection of the code space
// onto the map's space that reaches some element (the named one, else the
// one of the space's projections reaching most). The data elements no map
// element reaches form the not-on-map subspace.
void TWyImport::ChooseMap(TN_UDBase* webFolder) {
  const std::string mapID = Attr("#DataMapID", 2);
  if (mapID.empty()) return;
  std::string mdName = Ini.ReadString("Maps", mapID, "");
  if (mdName.empty()) mdName = Attr("#MapDescription", 2);
  TN_UDBase* folder = K_GetTIBLOSysFolder(K_msdMapDescrs, nullptr);
  TN_UDBase* md = folder && !mdName.empty() ? folder->DirChildByObjName(mdName, 2) : nullptr;
  // This and the other early returns leave MapDescr null, and BuildSection then makes no
  // cartograms. The field is set only after a usable projection is found.
  if (!md || md->CI() != K_UDQzMapDescrCI || !K_GetMapDescrMap(md)) return;
  TK_UDVector* attrs = K_GetMapDescrAttrVector(md);
  TK_UDDCSSpace* mapCSS = attrs ? attrs->GetDCSSpace() : nullptr;
  TK_UDDCSpace* mapSpace = mapCSS ? mapCSS->GetDCSpace() : nullptr;
  if (!mapSpace) return;
  const int32_t n = DataCSS->Count(), m = mapCSS->Count();
  // At least one entry, so that data() points at real storage even for a map subspace without
  // elements.
  std::vector<int32_t> conv(size_t(std::max(m, 1)));
  std::vector<uint8_t> reached;
  // data positions some map element reaches through proj; -1 without a link
  auto reach = [&](TK_UDVector* proj) -> int32_t {
    if (!proj || !K_BuildDCSSpacesConvInds(DataCSS, mapCSS, conv.data(), proj)) return -1;
    reached.assign(size_t(n), 0);
    int32_t count = 0;
    // Counts distinct data positions, not map elements: with n = 3 and conv {0, 0, 2, -1} the
    // count is 2, and position 1 stays unreached.
    for (int32_t j = 0; j < m; ++j)
      if (conv[size_t(j)] >= 0 && conv[size_t(j)] < n && !reached[size_t(conv[size_t(j)])]) {
        reached[size_t(conv[size_t(j)])] = 1;
        ++count;
      }
    return count;
  };
  std::string projName = Ini.ReadString("DataMapProjs", mapID, "");
  if (projName.empty()) projName = Attr("#DataMapProj", 2);
  TK_UDVector* proj = nullptr;
  if (!projName.empty()) {
    proj = K_FindDCSProjection(CSpace, mapSpace, projName);
    // A projection named but not found ends the search: the table gets no map, and the other
    // projections are not tried.
    if (!proj) return;
  }
  // A null proj gives -1, so this branch serves both a table that names no projection and a named
  // one that reaches nothing.
  if (reach(proj) <= 0) {
    proj = nullptr;
    int32_t best = 0;
    TN_UDBase* vecs = mapSpace->GetFullSSpace() ? mapSpace->GetFullSSpace()->GetVectorsDir() : nullptr;
    for (int i = 0; vecs && i < vecs->DirLength(); ++i) {
      TK_UDVector* p = K_AsUDVector(vecs->DirChild(i));
      // Only vectors owned by the data space's own subspace directory are considered.
      if (!p || p->Owner != CSpace->GetSSpacesDir()) continue;
      const int32_t c = reach(p);
      // The strict comparison keeps the first of equally good projections, and starting from 0
      // rules out those that reach nothing.
      if (c > best) best = c, proj = p;
    }
    if (!proj) return;
    // reached still holds the marks of the last projection tried, which need not be the best one.
    // It is filled again because the list of unreached elements is built from it.
    reach(proj);
  }
  MapDescr = md;
  MapProj = proj;
  std::vector<int32_t> off;
  for (int32_t p = 0; p < n; ++p)
    if (!reached[size_t(p)]) off.push_back(DataCSS->Entry(p));
  NMECSS = SubspaceOf(off, webFolder->ObjName.str() + "_NMECSS", Title + "_NMECSS");
  if (!NMECSS) NMECSS = DataCSS;
}

// Builds the table, its vectors and the windows of one section, and joins them in a window group
// under webFolder. The macro list is cut back and its captions rewritten before each group of
// Pattern calls, so their order matters: a pattern sees the captions and attributes in force at
// that moment.
void TWyImport::BuildSection(int i, TN_UDBase* webFolder) {
  CurSect = TRoot->DirChild(i);
  CurVec = nullptr;
  std::string sectCapt = AliasOrName(CurSect);
  Apostrophes(sectCapt);
  // macro list: back to the root's part, captions of the section
  SetMacroObject(nullptr, RootMacroLen);
  Macro.Put(CaptLine, "Caption=" + sectCapt);
  Macro.Put(CaptLine + 1, "LCaption=" + sectCapt);
  Parent.Put(1, "Caption=" + sectCapt);
  Parent.Put(2, "LCaption=" + sectCapt);
  SetMacroObject(CurSect, RootMacroLen);
  const std::string shortCapt = Pattern("#SCaption", 1, sectCapt);
  const std::string capt = Pattern("#MCaption", 1, sectCapt);
  // Set after both patterns are expanded, so these two still see the full section caption, while
  // the vectors' patterns see the short one.
  Parent.Put(2, "LCaption=" + shortCapt);
  // Recorded once the section's macros are in; each vector cuts the list back to this length.
  SectMacroLen = Macro.Count();

  // Padded to three digits: section 7 gives "007" and a table named "~WT007". The same number goes
  // into the names of the section's windows and vectors.
  const std::string num = p3::Format("%.3d", i);
  auto* table = static_cast<TK_UDQzTable*>(New(K_msdBTables, nullptr, "~WT" + num, shortCapt));
  K_QzSetStrField(table, 0, shortCapt);
  K_QzSetStrField(table, 4, capt);
  K_QzSetStrField(table, 8, shortCapt);
  table->InitChilds(DataCSS);
  TN_UDBase* cartGroup = nullptr;
  if (MapDescr) {
    cartGroup = New(K_msdWebCartGroupWins, nullptr, "~GCG" + num, Ru("Группа WEB картограмм: ") + sectCapt);
    K_QzSetStrField(cartGroup, 0, shortCapt);
    K_QzSetStrField(cartGroup, 4, capt);
    K_QzSetStrField(cartGroup, 8, shortCapt);
    K_QzSetStrField(cartGroup, 16, Attr("#MapGroupWinID", 1));
  }

  std::vector<std::string> diagCapts, tabCapts;
  for (int j = 0; j < CurSect->DirLength(); ++j) {
    TN_UDBase* src = CurSect->DirChild(j);
    // From here on Attr and Pattern at level 0 look at this vector first and fall back to the
    // section and the table.
    CurVec = src;
    std::string vCapt = AliasOrName(src);
    Apostrophes(vCapt);
    SetMacroObject(nullptr, SectMacroLen);
    Macro.Put(CaptLine, "Caption=" + vCapt);
    Macro.Put(CaptLine + 1, "LCaption=" + vCapt);
    SetMacroObject(src, SectMacroLen);
    const std::string units = Attr("#Units", 0);
    // Added before the captions are expanded so that their patterns can use the units. The line
    // goes away when the next vector cuts the list back.
    Macro.Add("Units=" + units);
    const int32_t k = K_AddTableVector(table, vCapt, num + "_" + p3::Format("%.2d", j));
    TK_UDQzVector* vec = K_GetTableVector(table, k);
    if (!vec) continue;
    K_QzSetStrField(vec, 16, units);
    K_QzSetStrField(vec, 8, Pattern("#SCaption", 0, vCapt));
    K_QzSetStrField(vec, 12, Pattern("#TCaption", 0, vCapt));
    diagCapts.push_back(Pattern("#DCaption", 0, vCapt));
    tabCapts.push_back(Pattern("#TCaption", 0, vCapt));
    // values
    const int32_t n = vec->VLength();
    if (double* out = vec->VElemType().TypeCode == K_isDouble ? static_cast<double*>(vec->PData()) : nullptr) {
      TK_RArray* a = ArrOf(src);
      // Limits the copy to the shorter of the two vectors, so neither is read or written past its
      // end.
      const int32_t cnt = std::min(n, a->ALength());
      if (a->ElemSType.TypeCode == K_isDouble) {
        if (cnt > 0) std::memcpy(out, a->ElemPtr(0), size_t(cnt) * sizeof(double));
      } else {
        ReadStringValues(src, out, cnt);
      }
    }
    // Called after the values are in place, because the scale is computed from them.
    if (TK_QzVAttrs* rec = K_VAttrsRecord(K_GetTableVAttrs(table, k))) FillAttrs(*rec, vec);
    if (cartGroup) {
      TN_UDBase* win = New(K_msdWebCartWins, nullptr, vec->ObjName.str() + "WC", "WC: " + vCapt, MapDescr);
      AddLogical(win, vec);
      AddLogical(cartGroup, win);
      K_QzSetStrField(win, 16, Attr("#MapWinID", 0));
      // the group was given the window before its identifier
      if (auto* g = dynamic_cast<TK_UDQzWCartGroupWin*>(cartGroup)) g->TakeFirstWinID();
      // The window's present caption is the default, so without a pattern the text stays, apart
      // from apostrophes.
      K_QzSetStrField(win, 0, Pattern("#PCaption", 0, K_QzGetStrField(win, 0)));
      if (TN_UDBase* legend = win->DirChild(0)) {
        K_QzSetRefField(legend, 4, MapProj);
        K_QzSetStrField(legend, 8, Pattern("#LegendHeader", 0, K_QzGetStrField(legend, 8), false));
        K_QzSetStrField(legend, 12, Pattern("#LegendFooter", 0, K_QzGetStrField(legend, 12), false));
        SetIntAt(legend, 16, Attr("#LegColCount", 0));
        SetIntAt(legend, 20, Attr("#LegRowCount", 0));
      }
    }
  }
  CurVec = nullptr;
  // Puts the section's captions back, so that the patterns of the diagram and table windows below
  // do not see the last vector's.
  SetMacroObject(nullptr, SectMacroLen);
  Macro.Put(CaptLine, "Caption=" + sectCapt);
  Macro.Put(CaptLine + 1, "LCaption=" + sectCapt);

  // one value range for the table unless a vector has its own
  const int high = table->GetSubTreeHigh();
  bool given = false;
  double lo = 0, hi = 0;
  for (int k = 0; k <= high; ++k)
    if (TK_QzVAttrs* r = K_VAttrsRecord(K_GetTableVAttrs(table, k))) {
      given = given || r->AutoMinMax;
      lo = k == 0 ? r->VMin : std::min(lo, r->VMin);
      hi = k == 0 ? r->VMax : std::max(hi, r->VMax);
    }
  if (!given)
    for (int k = 0; k <= high; ++k)
      if (TK_QzVAttrs* r = K_VAttrsRecord(K_GetTableVAttrs(table, k))) {
        r->AutoMinMax = 1;
        r->VMin = lo;
        r->VBase = lo;
        r->VMax = hi;
      }

  // diagram window
  TN_UDBase* diag = New(K_msdWebLDiagramWins, nullptr, "~WLD" + num, Ru("WEB диаграмма: ") + sectCapt);
  K_QzSetByteField(diag, 32, 2);
  const std::string dCapt = Pattern("#DiagramCaption", 1, shortCapt);
  for (int32_t off : {0, 4, 8}) K_QzSetStrField(diag, off, dCapt);
  K_QzSetStrField(diag, 16, Attr("#DiagramWinID", 1));
  K_QzSetRefField(diag, 24, DiagProj);
  AddLogical(diag, table);
  SetSectionCaptions(diag, dCapt, diagCapts);
  {
    TK_UDDCSSpace* fix = nullptr;
    std::string code = Attr("#DFixRegCode", 1);
    // Stays -1 when no fixed element is asked for. A code is looked up in the whole code space;
    // the position is used only if no code is given, and Entry turns it into an element index of
    // the space.
    int32_t e = -1;
    if (!code.empty()) {
      e = CSpace->IndexOfCode(code);
    } else {
      const std::string pos = Attr("#DFixRegion", 1);
      int32_t p;
      if (!pos.empty() && p3::TryStrToInt(p3::Trim(pos), p)) e = DataCSS->Entry(p);
    }
    if (e >= 0) {
      // A subspace of this one element. SubspaceOf reuses an existing one, so sections that fix
      // the same element can share it.
      const std::vector<int32_t> one = {e};
      fix = SubspaceOf(one, "***###???DFR", sectCapt + " DFR");
    }
    if (fix) K_QzSetRefField(diag, 48, fix);
  }
  // table window
  TN_UDBase* twin = New(K_msdWebTableWins, nullptr, "~WWT" + num, Ru("WEB таблица: ") + sectCapt);
  K_QzSetByteField(twin, 32, 2);
  const std::string tCapt = Pattern("#TableCaption", 1, shortCapt);
  for (int32_t off : {0, 4, 8}) K_QzSetStrField(twin, off, tCapt);
  K_QzSetStrField(twin, 16, Attr("#TableWinID", 1));
  K_QzSetRefField(twin, 44, NMECSS);
  K_QzSetStrField(twin, 48, Attr("#TabSideheadCaption", 1));
  AddLogical(twin, table);
  SetSectionCaptions(twin, tCapt, tabCapts);
  // window group
  TN_UDBase* group = New(K_msdWebWinGroups, webFolder, "~WG" + num, Ru("WEB группа: ") + sectCapt);
  K_QzSetStrField(group, 0, shortCapt);
  K_QzSetStrField(group, 4, capt);
  K_QzSetStrField(group, 8, shortCapt);
  K_QzSetStrField(group, 12, Attr("#HeaderWinID", 1));
  AddLogical(group, diag);
  AddLogical(group, twin);
  if (cartGroup) AddLogical(group, cartGroup);
  // Cleared so that Attr does not look at this section after it is finished.
  CurSect = nullptr;
}

bool TWyImport::Run(const p3::TStringList& lines) {
  // 1. the abbreviations, then the tree
  {
    TK_SerialTextBuf buf;
    p3::TStringList abbr;
    // Short tags for the source text: S and D stand for compact string and double arrays, T for a
    // plain record-array list. They are expanded line by line before the tree reader sees the
    // text.
    abbr.Add("S=CompactArray=1 TypeName=string UDClass=RAList");
    abbr.Add("D=CompactArray=1 TypeName=double UDClass=RAList");
    abbr.Add("T=UDClass=RAList");
    std::string work;
    buf.Lines.SetCapacity(lines.Count());
    for (int i = 0; i < lines.Count(); ++i) {
      const int32_t r = K_MacroReplaceText(lines[i], work, &abbr, nullptr, 0);
      buf.Lines.Add(K_CopyMacroResult(work, r, lines[i]));
    }
    bool stopped = false;
    // The hooks are shared by the program, so the previous ones are kept and put back when the
    // block ends, also after an exception.
    const p3::TMessageHooks prevMessages = p3::SetMessageHooks(QuietMessageHooks());
    const p3::ScopeExit restoreMessages([&] { p3::SetMessageHooks(prevMessages); });
    try {
      Tree.root = K_GetTreeFromText(buf, 0, &stopped);
    } catch (const p3::Exception&) {
      stopped = true;
    }
    // Takes the reference that TreeHolder gives back. It is taken before the check below, so a
    // partly read tree can be released in the same way.
    if (Tree.root) ++Tree.root->RefCounter;
    if (stopped) {
      if (Tree.root) TN_UDBase::ReleaseRef(Tree.root);
      // Cleared so that TreeHolder does not release the tree a second time; the null root then
      // makes CheckStructure refuse the table.
      Tree.root = nullptr;
    }
    TRoot = Tree.root;
  }
  // 2. structure, 3. code space
  if (!CheckStructure() || !ChooseCodeSpace()) return false;
  Title = AliasOrName(TRoot);
  if (Title.empty()) Title = Source;
  Apostrophes(Title);

  // macro list of the table
  {
    p3::TStringList m;
    Ini.ReadSectionValues("Macro", m);
    for (int i = 0; i < m.Count(); ++i) Macro.Add(m[i]);
  }
  // Passing the current length keeps the ini macros just added and puts the table's own attributes
  // after them.
  SetMacroObject(TRoot, Macro.Count());
  Parent.Add("P=.");
  Parent.Add("Caption=");
  Parent.Add("LCaption=");
  // The list keeps the address of Parent, so the caption changes made in BuildSection are seen
  // through this entry without adding it again.
  Macro.AddObject("P=.", &Parent);
  CaptLine = Macro.Count();
  Macro.Add("Caption=" + Title);
  Macro.Add("LCaption=" + Title);
  RootMacroLen = Macro.Count();

  // 4. elements
  std::vector<int32_t> inds;
  // The first step that may change the archive; the structure and the code space have been
  // accepted by now.
  MatchElements(inds);

  // 5. the web folder
  TN_UDBase* webFolder = New(K_msdWebFolder, Root, "", Title);
  webFolder->ObjInfo = p3::HString(p3::FormatDateTime("dd.mm.yyyy hh:nn:ss", p3::Now()) + " <- " + Source);
  K_QzSetStrField(webFolder, 0, Title);
  K_QzSetStrField(webFolder, 4, Title);

  // 6. data subspace; 7. map
  DataCSS = SubspaceOf(inds, webFolder->ObjName.str() + "_CSS", Title + "_CSS");
  if (!DataCSS) throw p3::Exception("no data subspace");
  // Set before ChooseMap, which returns early in many cases and replaces it only when a map is
  // found.
  NMECSS = DataCSS;
  ChooseMap(webFolder);
  {
    const std::string mapID = Attr("#DataMapID", 2);
    // only with a data-map identifier
    std::string dp = mapID.empty() ? std::string() : Ini.ReadString("DataDataProjs", mapID, "");
    if (dp.empty() && !mapID.empty()) dp = Attr("#DiagramDataProj", 2);
    // The projection runs from the code space onto itself. Without a name DiagProj stays null and
    // is passed on as such to the diagram windows.
    if (!dp.empty()) DiagProj = K_FindDCSProjection(CSpace, CSpace, dp);
  }
  // 8. colour path
  {
    const std::string name = Attr("#ScaleColors", 2);
    if (!name.empty()) {
      // The call needs a record to work on, but only the returned path is kept. The array it may
      // leave in the scratch record is released right after.
      TK_QzVAttrs scratchRec{};
      p3::TStringList scratch;
      ColorPath = K_AddColorPathRef(scratchRec, name, K_GetTIBLOSysFolder(K_msdColorPaths, nullptr), scratch,
                                    Ini.ReadString("ColorSets", name, ""), false);
      TK_RArray::ARelease(K_GetRArrayAt(&scratchRec.ColorPaths));
      K_PutRArrayAt(&scratchRec.ColorPaths, nullptr);
    }
  }
  // 9. element captions
  if (TN_UDBase* al = CSpace->GetAliasesDir()) {
    const std::string name = Attr("#ElemCapts", 2);
    if (!name.empty()) ElemCapts = al->DirChildByObjName(name, 2);
    // The first alias vector is used when none is named and also when the named one is missing.
    if (!ElemCapts && al->DirLength() > 0) ElemCapts = al->DirChild(0);
  }
  // 10. special values
  ChooseSpecValues();
  // 11. the sections, the progress bar over the root's children
  p3::ScopeExit progressEnd([] {
    if (N_PBCaller) N_PBCaller->Finish();
  });
  // Child 0 holds the element names, so the number of sections is one less than the number of
  // children.
  if (N_PBCaller) N_PBCaller->Start(double(TRoot->DirLength() - 1));
  for (int i = 1; i < TRoot->DirLength(); ++i) {
    if (N_PBCaller) N_PBCaller->Update(double(i));
    BuildSection(i, webFolder);
  }
  return true;
}

}  // namespace wyimp

// Gives each name the lowest element whose condition takes it, or -1; without a space all stay -1.
// Exact names are answered from a hash, so only the remaining conditions are tested one by one.
void K_QzMatchElemNames(TK_UDDCSpace* space, const std::vector<std::string>& names, std::vector<int32_t>& inds) {
  inds.assign(names.size(), -1);
  TK_RArray* conds = space ? space->ItemsArray(2) : nullptr;
  const int32_t m = conds ? conds->ALength() : 0;
  // exact-name conditions by upper-cased name (the first of equal ones); the
  // others tested in list order
  std::unordered_map<std::string, int32_t> exact;
  std::vector<int32_t> others;
  // A clone is used so that setting sources here does not disturb the shared tokenizer.
  TK_Tokenizer t = K_CondTokenizer ? K_CondTokenizer->Clone() : TK_Tokenizer();
  std::string tok;
  for (int32_t e = 0; e < m; ++e) {
    const std::string c = K_QzGetStr(conds->ElemPtr(e));
    t.SetSource(c);
    int count = 0;
    std::string first;
    // Two tokens are enough to know that a condition is not a single exact name, so longer ones
    // are not read to the end.
    while (t.HasMoreTokens() && count < 2) {
      t.NextToken(false, tok);
      if (count++ == 0) first = tok;
    }
    // A condition of the single token ".North" is stored under "NORTH". emplace keeps the first
    // element when two have the same name, in line with the lowest-index rule.
    if (count == 1 && !first.empty() && first[0] == '.')
      exact.emplace(p3::UpperCase(std::string_view(first).substr(1)), e);
    else
      others.push_back(e);
  }
  for (size_t i = 0; i < names.size(); ++i) {
    auto it = exact.find(p3::UpperCase(names[i]));
    int32_t best = it == exact.end() ? INT32_MAX : it->second;
    for (int32_t e : others) {
      // others is in ascending order, so nothing after this point can beat the exact match. With
      // an exact match at 5 and others 2 and 8, element 2 is tested and 8 is not.
      if (e > best) break;
      if (K_CheckTextByCondition(names[i], K_QzGetStr(conds->ElemPtr(e)))) {
        best = e;
        break;
      }
    }
    if (best != INT32_MAX) inds[i] = best;
  }
}

bool K_ImportWyTable(TN_UDBase* root, const p3::TStringList& lines, const p3::TMemIniFile& ini,
                     std::string_view sourceName, const TK_MessageSink& onMessage) {
  // The importer lives for this call only, so the private tree goes with it. False means the table
  // was refused with a message; a failure while creating objects leaves as an exception.
  wyimp::TWyImport imp(root, ini, sourceName, onMessage);
  return imp.Run(lines);
}
