// The Word document builder (see word_document.h) and the script routine
// "CreateMSDoc".
#include "atlas/word_document.h"

#include <algorithm>
#include <cstring>

#include "atlas/data_objects.h"
#include "atlas/document_services.h"
#include "atlas/maps.h"
#include "atlas/system_types.h"
#include "atlas/web_windows.h"
#include "base/file_environment.h"
#include "base/progress.h"
#include "codes/data_spaces.h"
#include "platform/files.h"
#include "platform/scope_exit.h"
#include "platform/text.h"
#include "spl/hooks.h"
#include "spl/routine_table.h"
#include "tree/record_array.h"
#include "tree/record_object.h"
#include "tree/type_codes.h"

namespace {

// Builds a Word document by walking a site's tree of windows and adding a component, filled with
// names, numbers and data, for the objects that have one. CreateDocument reads the parameter
// record, opens the document and starts AddContent, which calls AddObject per child; AddObject
// calls AddContent again for containers. The components are shared objects refilled for each use,
// so the order is LoadWindowRows, then BuildData, then AddComp. The walk also shares the level,
// the name=value list, the last diagram window and the loaded rows, and these are saved or reset
// as containers are entered and left.
constexpr int32_t kMswMaxLevel = 10;

int MswCI(const TN_UDBase* o) { return TN_UDBase::CI(o); }
bool MswIsFolder(const TN_UDBase* o) { return MswCI(o) == K_UDQzWFolderCI; }
bool MswIsGroup(const TN_UDBase* o) { return MswCI(o) == K_UDQzWWinGroupCI; }
bool MswIsCartGroup(const TN_UDBase* o) { return MswCI(o) == K_UDQzWCartGroupWinCI; }
bool MswIsCartWin(const TN_UDBase* o) { return MswCI(o) == K_UDQzWCartWinCI; }
bool MswIsDiagWin(const TN_UDBase* o) { return MswCI(o) == K_UDQzWLDiagramWinCI; }
bool MswIsTableWin(const TN_UDBase* o) { return MswCI(o) == K_UDQzWTableWinCI; }
bool MswIsDataTable(const TN_UDBase* o) { return MswCI(o) == K_UDQzTableCI; }
bool MswIsContainer(const TN_UDBase* o) { return MswIsFolder(o) || MswIsGroup(o) || MswIsCartGroup(o); }

// A record-array object holding records of the named type.
bool MswHasRecordType(const TN_UDBase* o, const char* typeName) {
  if (!o || !(o->ClassFlags & K_RArrayObjBit)) return false;
  const TK_RArray* r = static_cast<const TK_UDRArray*>(o)->R.get();
  if (!r || r->ALength() < 1) return false;
  TK_UDFieldsDescr* d = K_GetTypeDescr(r->ElemSType.TypeCode);
  return d && d->ObjName == typeName;
}

}  // namespace

TK_MSWDocBuilder::TK_MSWDocBuilder() = default;
TK_MSWDocBuilder::~TK_MSWDocBuilder() = default;

// Level 2 gets the error prefix and is always counted; level 1 counts only while CountWarnings is
// set. The count becomes the result of CreateDocument, so the level passed here changes what the
// caller gets back.
void TK_MSWDocBuilder::AddMessage(const std::string& text, int32_t level) {
  const std::string t = level == 2 ? p3::Ru("ОШИБКА: ") + text : text;
  if (level == 2 || (level == 1 && CountWarnings)) ++errCount_;
  if (OnMessage) OnMessage(t, level);
}

// The walk starts at the first child of the site's first entry, not at that entry itself. If that
// child is missing, CreateDocument gets a null root and still makes a document, without content. A
// non-site object or a site without a first entry gives -1.
int32_t TK_MSWDocBuilder::CreateSiteDocument(TN_UDBase* site) {
  if (MswCI(site) != K_UDQzWSiteCI || !site->DirChild(0)) return -1;
  TN_UDBase* first = site->DirChild(0);
  return CreateDocument(first->DirChild(0), K_QzGetStrField(site, 24), K_QzGetIntField(site, 16),
                        K_QzGetRefField(site, 20), K_QzGetStrField(site, 12));
}

// Returns -1 when no document was started, otherwise the number of counted messages, so 0 means a
// run without any. The checks before Begin leave early; once it has succeeded, the scope guard
// does the closing.
int32_t TK_MSWDocBuilder::CreateDocument(TN_UDBase* root, const std::string& title, int32_t firstNumber,
                                         TN_UDBase* paramsObj, const std::string& docFile) {
  // The progress display lets messages through while a document is made, so
  // a second start can come from inside the run; it would replace the
  // document and the state the running walk uses.
  if (running_) return -1;
  // The restorer puts the flag back on every return and on exceptions, so a refused or failed run
  // does not block the next one.
  p3::ValueRestorer<bool> runningFlag(running_, true);
  errCount_ = 0;
  // Starts from an empty parameter set: LevelComps is filled with push_back and would otherwise
  // keep the components of the previous run.
  p_ = Params();
  diagWin_ = nullptr;
  vdiagMatch_ = false;
  nvList_.Clear();
  diagBuilder_.Clear();
  // 1. the parameters
  if (!MswHasRecordType(paramsObj, "TK_QzMSWDVAttrs")) {
    AddMessage(p3::Ru("Не заданы параметры формирования документа"), 1);
    return -1;
  }
  p_.DocFragm = K_QzGetRefField(paramsObj, 0);
  {
    // arrayof TN_UDBase: the record type was checked above
    const char* rec = static_cast<const char*>(static_cast<TK_UDRArray*>(paramsObj)->R->ElemPtr(0));
    TK_RArray* lc = K_GetRArrayAt(rec + 4);
    // Elements are read as object references only if they are 4 bytes wide and typed as plain
    // references; an array of another type leaves LevelComps empty, and folders then have no
    // component.
    if (lc && lc->ElemSize == 4 && lc->ElemSType.TypeCode == K_isUDRef && !(lc->ElemSType.TypeFlags & 0xFF))
      for (int32_t i = 0; i < lc->ALength(); ++i) p_.LevelComps.push_back(K_GetUDRefAt(lc->ElemPtr(i)));
  }
  p_.GroupComp = K_QzGetRefField(paramsObj, 8);
  p_.CartGroupComp = K_QzGetRefField(paramsObj, 12);
  p_.CartComp = K_QzGetRefField(paramsObj, 16);
  p_.PresentInd = K_QzGetIntField(paramsObj, 20);
  p_.DiagComp = K_QzGetRefField(paramsObj, 24);
  p_.DiagDataComp = K_QzGetRefField(paramsObj, 28);
  p_.TableComp = K_QzGetRefField(paramsObj, 32);
  p_.TableDataComp = K_QzGetRefField(paramsObj, 36);
  p_.VDiagComp = K_QzGetRefField(paramsObj, 40);
  p_.VDiagDataComp = K_QzGetRefField(paramsObj, 44);
  p_.WordMode = K_QzGetByteField(paramsObj, 48);
  // Without a separate data component, the data goes into the displayed component itself.
  // BuildData writes to the data component, while AddComp is given the displayed one.
  if (!p_.DiagDataComp) p_.DiagDataComp = p_.DiagComp;
  if (!p_.TableDataComp) p_.TableDataComp = p_.TableComp;
  if (!p_.VDiagDataComp) p_.VDiagDataComp = p_.VDiagComp;

  // 2. the components
  doc_ = K_NewQzWordDoc();
  const bool anyComp = !p_.LevelComps.empty() || p_.GroupComp || p_.CartGroupComp || p_.DiagComp || p_.TableComp ||
                       p_.VDiagComp;
  if (!p_.DocFragm || !doc_->FragmentReady(p_.DocFragm) || !anyComp) {
    AddMessage(p3::Ru("Неправильно заданы компоненты формирования документа"), 1);
    doc_.reset();
    return -1;
  }
  // 3.
  K_QzSetUserParStr(p_.DocFragm, "Title", title);
  // 4. the file's name as it is written (the log names that, not the macros)
  const std::string fileName = K_ExpandFileNameByDirPath("OutFiles", docFile);
  AddMessage(p3::Ru("Начато создание документа ") + p3::ShownPath(fileName), 0);
  if (!doc_->Begin(p_.DocFragm, fileName, p_.WordMode)) {
    AddMessage(p3::Ru("Отсутствует нужная версия MS Word. Создание документа прервано."), 1);
    doc_.reset();
    return -1;
  }
  // 5.
  winCount_ = root ? CountWindows(root) : 0;
  progress_ = 0;
  if (N_PBCaller) N_PBCaller->Start(double(winCount_));
  // an error of the word processor or a component passes on; the progress
  // display and the document are let go on every way out
  bool finished = false;
  // Declared after the running flag, so it is destroyed first: the document is released while a
  // second start is still refused. The finished flag keeps the progress display from being
  // finished twice on the normal path.
  p3::ScopeExit endRun([this, &finished] {
    if (!finished && N_PBCaller) N_PBCaller->Finish();
    doc_.reset();
  });
  // 6.
  for (int32_t i = 0; i <= kMswMaxLevel; ++i) fullNames_[i] = shortNames_[i] = std::string();
  fullNames_[0] = shortNames_[0] = title;
  level_ = 1;
  if (root) AddContent(root, std::string(), firstNumber);
  // 7.
  if (N_PBCaller) N_PBCaller->Update(double(winCount_));
  AddMessage(p3::Ru("Идет сборка оглавления в MS Word ..."), 0);
  // Reached after a stop as well: StopFlag only ends the loops of the walk, and what was added up
  // to then is still finished as a document.
  doc_->Finish();
  finished = true;
  if (N_PBCaller) N_PBCaller->Finish();
  AddMessage(p3::Ru("Cоздание документа завершено"), 0);
  // where the user finds it
  AddMessage(p3::Ru("Документ записан в файл ") + p3::ShownPath(fileName), 0);
  return errCount_;
}

// Window groups are not counted themselves, but their content is. A folder holding two table
// windows gives 3; a group holding the same two gives 2.
int32_t TK_MSWDocBuilder::CountWindows(TN_UDBase* container) const {
  int32_t n = 0;
  for (int32_t i = 0; i < container->DirLength(); ++i) {
    TN_UDBase* c = container->DirChild(i);
    if (!c) continue;
    if (MswIsCartWin(c) || MswIsCartGroup(c) || MswIsFolder(c) || MswIsTableWin(c) || MswIsDiagWin(c)) ++n;
    if (MswIsCartGroup(c) || MswIsFolder(c) || MswIsGroup(c)) n += CountWindows(c);
  }
  return n;
}

void TK_MSWDocBuilder::StepProgress() {
  ++progress_;
  if (N_PBCaller) N_PBCaller->Update(double(progress_));
}

// Null means the object itself is not written; AddObject still descends into it if it is a
// container.
TN_UDBase* TK_MSWDocBuilder::ComponentOf(TN_UDBase* obj) const {
  if (MswIsFolder(obj)) {
    if (p_.LevelComps.empty()) return nullptr;
    // Levels deeper than the list use its last component. With two components, level 1 takes index
    // 0 and level 4 takes min(3, 1) = 1. level_ must be at least 1.
    return p_.LevelComps[size_t(std::min<int32_t>(level_ - 1, int32_t(p_.LevelComps.size()) - 1))];
  }
  if (MswIsGroup(obj)) return p_.GroupComp;
  if (MswIsCartGroup(obj) || MswIsDataTable(obj)) return p_.CartGroupComp;
  if (MswIsCartWin(obj)) {
    // A component from the parameters overrides the map window's own; otherwise the window's
    // attributes supply one by PresentInd, and a missing entry means none.
    if (p_.CartComp) return p_.CartComp;
    const void* rcs = static_cast<TK_UDQzWCartWin*>(obj)->GetRCSAttrs(0);
    // TK_QzRCSAttrs: 8 the components by presentation index
    TK_RArray* comps = rcs ? K_GetRArrayAt(static_cast<const char*>(rcs) + 8) : nullptr;
    const bool refs = comps && comps->ElemSize == 4 && comps->ElemSType.TypeCode == K_isUDRef;
    const void* p = refs ? comps->ElemPtr(p_.PresentInd) : nullptr;
    return p ? K_GetUDRefAt(p) : nullptr;
  }
  if (MswIsTableWin(obj)) return p_.TableComp;
  if (MswIsDiagWin(obj)) return p_.DiagComp;
  return nullptr;
}

void TK_MSWDocBuilder::ShortFullNames(TN_UDBase* obj, TN_UDBase* parent, int32_t index, std::string& shortName,
                                      std::string& fullName) const {
  fullName = K_QzGetStrField(obj, 0);
  shortName = K_QzGetStrField(obj, 4);
  // In caption mode 2 the folder supplies its children's short names, by child index. An index
  // without an entry gives an empty short name and not the child's own; the full name is
  // unaffected.
  if (parent && MswIsFolder(parent) && K_QzGetIntField(parent, 8) == 2) {
    TK_RArray* capts = K_QzGetArrayField(parent, 12, TK_QzFieldKind::StrArray);
    const void* p = TK_RArray::ElemPtr(capts, index);
    shortName = p ? K_QzGetStr(p) : std::string();
  }
}

// Writes the heading parameters, with a closing dot on the number: "2.3" becomes "2.3.". Passing a
// container also fills "List" with its children's short names, one per line, so that parameter
// changes only for containers.
void TK_MSWDocBuilder::SetSectionNames(TN_UDBase* comp, const Section& s, TN_UDBase* container) {
  if (!comp) return;
  K_QzSetUserParInt(comp, "TOCLevel", level_);
  K_QzSetUserParStr(comp, "NumPref", s.NumText + ".");
  K_QzSetUserParStr(comp, "ShortName", s.ShortName);
  K_QzSetUserParStr(comp, "FullName", s.FullName);
  if (!container) return;
  std::string list;
  for (int32_t i = 0; i < container->DirLength(); ++i) {
    TN_UDBase* c = container->DirChild(i);
    if (!c) continue;
    std::string sh, fu;
    ShortFullNames(c, container, i, sh, fu);
    if (i > 0) list += "\r\n";
    list += sh;
  }
  K_QzSetUserParStr(comp, "List", list);
}

void TK_MSWDocBuilder::SetLegend(TN_UDBase* comp, const TK_UDQzWCartWin* win) {
  std::string header;
  std::vector<std::string> texts;
  std::vector<int32_t> colors;
  if (!win->LegendOf(header, texts, colors)) return;
  K_QzSetUserParStr(comp, "LegendHeader", header);
  TK_RArray* t = K_QzGetUserPar(comp, "LegendTexts");
  // The component decides what it takes: an array that is absent or has another element type is
  // skipped, otherwise it is resized to the legend and overwritten.
  if (t && t->ElemSType.TypeCode == K_isString) {
    t->ASetLength(int32_t(texts.size()));
    for (size_t i = 0; i < texts.size(); ++i) K_QzSetStr(t->ElemPtr(int32_t(i)), texts[i]);
  }
  TK_RArray* c = K_QzGetUserPar(comp, "LegendColors");
  if (c && c->ElemSType.TypeCode == K_isColor) {
    c->ASetLength(int32_t(colors.size()));
    for (size_t i = 0; i < colors.size(); ++i) std::memcpy(c->ElemPtr(int32_t(i)), &colors[i], 4);
  }
}

// Rows are cleared before any check, so a window without a usable table leaves RowCount at 0,
// which callers take as nothing to draw. The rows stay in the shared builder until the next call.
void TK_MSWDocBuilder::LoadWindowRows(TN_UDBase* win) {
  diagBuilder_.Clear();
  const int32_t nTabs = win->DirLength();
  if (nTabs <= 0) return;
  // The early return above keeps the clamp bounds in order. With three tables, a stored section of
  // 7 becomes 2 and a negative one becomes 0.
  const int32_t sect = std::clamp(K_QzGetIntField(win, 36), 0, nTabs - 1);
  auto* table = dynamic_cast<TK_UDQzTable*>(win->DirChild(sect));
  if (!table) return;
  TK_RArray* sects = K_QzGetArrayField(win, 40, TK_QzFieldKind::RecArray);
  const char* srec = static_cast<const char*>(TK_RArray::ElemPtr(sects, sect));
  // TK_QzWebSection: 4 kind, 8 element captions
  const uint8_t kind = srec ? uint8_t(srec[4]) : K_QzGetByteField(win, 32);
  TK_RArray* elemCapts = srec && sects->ElemSize >= 12 ? K_GetRArrayAt(srec + 8) : nullptr;
  const int32_t n = table->Vectors() ? table->Vectors()->DirLength() : 0;
  for (int32_t i = 0; i < n; ++i) {
    TK_UDQzVector* v = K_GetTableVector(table, i);
    if (!v) continue;
    std::string capt;
    if (kind == 0) {
      capt = K_QzGetStrField(v, 8);
    } else if (kind == 1) {
      capt = K_QzGetStrField(v, 12);
    } else if (const void* p = elemCapts && elemCapts->ElemSType.TypeCode == K_isString ? elemCapts->ElemPtr(i)
                                                                                         : nullptr) {
      capt = K_QzGetStr(p);
    }
    diagBuilder_.AddRow(capt, v, K_GetTableVAttrs(table, i));
  }
  // a diagram's highlighted region (48); the window's subspace as the
  // cross-reference elements (28)
  TK_UDDCSSpace* marked = MswIsDiagWin(win) ? dynamic_cast<TK_UDDCSSpace*>(K_QzGetRefField(win, 48)) : nullptr;
  diagBuilder_.SetSubspaces(marked, nullptr, dynamic_cast<TK_UDDCSSpace*>(K_QzGetRefField(win, 28)), nullptr, nullptr);
}

// Works on the rows loaded last, so LoadWindowRows must have run for the right window. The
// name=value lines of the current group are set on the component before the data is built.
void TK_MSWDocBuilder::BuildData(TN_UDBase* dataComp, const std::string& header, int32_t colorPathInd,
                                 int32_t rowCount, const int32_t* rowInds) {
  if (!dataComp) return;
  for (int32_t i = 0; i < nvList_.Count(); ++i) {
    const std::string& line = nvList_[i];
    // Splits at the first equals sign, so "a=b=c" sets a to "b=c". Lines without a sign or without
    // a name are passed over.
    const size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    K_QzSetUserParFromText(dataComp, line.substr(0, eq), line.substr(eq + 1));
  }
  diagBuilder_.SetTarget(dataComp, header);
  diagBuilder_.Build(colorPathInd, 0, nullptr, rowCount, rowInds, false);
}

// Returns the next free number, so a container without a heading of its own can hand the count
// back to its parent. A first number of zero or less starts at 1.
int32_t TK_MSWDocBuilder::AddContent(TN_UDBase* container, const std::string& prefix, int32_t firstNumber) {
  int32_t number = firstNumber <= 0 ? 1 : firstNumber;
  TN_UDBase* skip = nullptr;
  if (MswIsCartGroup(container)) {
    vdiagMatch_ = false;
    if (diagWin_ && p_.VDiagComp) {
      LoadWindowRows(diagWin_);
      int32_t carts = 0;
      for (int32_t i = 0; i < container->DirLength(); ++i) carts += MswIsCartWin(container->DirChild(i));
      // Row diagrams are paired with maps only when their counts agree, since row k belongs to the
      // k-th map window. Five maps against four rows gives no pairing.
      vdiagMatch_ = carts > 0 && carts == diagBuilder_.RowCount();
    }
  } else {
    // Forgets the diagram of an outer container, so that a map group is paired only with a diagram
    // of its own window group.
    diagWin_ = nullptr;
    vdiagMatch_ = false;
  }
  if (MswIsGroup(container)) {
    TN_UDBase* cartGroup = nullptr;
    // Scans the whole group before writing anything, so the diagram is known even if it stands
    // after the map group. The last diagram and the first map group are taken.
    for (int32_t i = 0; i < container->DirLength(); ++i) {
      TN_UDBase* c = container->DirChild(i);
      if (MswIsDiagWin(c)) diagWin_ = c;
      if (MswIsCartGroup(c) && !cartGroup) cartGroup = c;
    }
    if (cartGroup) {
      // The map group is written ahead of its siblings whatever its position, and takes the first
      // number; skip keeps the loop below from writing it again.
      AddObject(cartGroup, container, container->IndexOfChild(cartGroup), prefix, number);
      skip = cartGroup;
    } else if (diagWin_ && p_.VDiagComp) {
      TN_UDBase* table = diagWin_->DirChild(0);
      Section s;
      if (table) {
        ShortFullNames(table, diagWin_, 0, s.ShortName, s.FullName);
        // Taken before AddObject, which may raise the number, so the row diagrams below carry the
        // same number as their table.
        s.NumText = prefix + std::to_string(number);
        AddObject(table, diagWin_, 0, prefix, number);
      }
      LoadWindowRows(diagWin_);
      // One component serves all rows, so each pass must set names, build a single row and add it
      // before the next pass overwrites it.
      for (int32_t i = 0; i < diagBuilder_.RowCount() && !StopFlag; ++i) {
        SetSectionNames(p_.VDiagComp, s, nullptr);
        auto* t = dynamic_cast<TK_UDQzTable*>(table);
        BuildData(p_.VDiagDataComp, t ? K_GetTableVectorCaption(t, i) : std::string(), -1, 1, &i);
        doc_->AddComp(p_.VDiagComp);
      }
    }
  }
  for (int32_t i = 0; i < container->DirLength() && !StopFlag; ++i) {
    TN_UDBase* c = container->DirChild(i);
    if (c && c != skip) AddObject(c, container, i, prefix, number);
  }
  if (MswIsCartGroup(container)) vdiagMatch_ = false;
  return number;
}

void TK_MSWDocBuilder::AddObject(TN_UDBase* obj, TN_UDBase* parent, int32_t index, const std::string& prefix,
                                 int32_t& number) {
  TN_UDBase* comp = ComponentOf(obj);
  const bool container = MswIsContainer(obj);
  int32_t cartRow = -1;
  if (vdiagMatch_ && MswIsCartWin(obj) && parent && MswIsCartGroup(parent)) {
    cartRow = 0;
    // Counts map windows only, because other children have no row. For a map at index 3 with one
    // non-map child before it, the row is 2.
    for (int32_t i = 0; i < index; ++i) cartRow += MswIsCartWin(parent->DirChild(i));
  }
  if (!comp && !container && cartRow < 0) return;
  // Moves the pairing on to the diagram just reached, so a further map group later in the same
  // window group is matched with this one.
  if (MswIsDiagWin(obj) && parent && MswIsGroup(parent)) diagWin_ = obj;

  Section s;
  ShortFullNames(obj, parent, index, s.ShortName, s.FullName);
  s.NumText = prefix + std::to_string(number);
  if (comp || cartRow >= 0) {
    // the running heads' names: of a web folder, and of a window group (an
    // atlas whose parts are window groups directly below its root folder)
    if ((MswIsFolder(obj) || MswIsGroup(obj)) && comp) {
      doc_->SetParamValue("LeftHeader", shortNames_[std::max(level_ - 1, 0)]);
      doc_->SetParamValue("RightHeader", s.ShortName);
    }
    if (comp) {
      fullNames_[level_] = s.FullName;
      shortNames_[level_] = s.ShortName;
      SetSectionNames(comp, s, container ? obj : nullptr);
      if (MswIsDiagWin(obj) || MswIsTableWin(obj)) {
        TN_UDBase* data = MswIsDiagWin(obj) ? p_.DiagDataComp : p_.TableDataComp;
        LoadWindowRows(obj);
        BuildData(data, K_QzGetStrField(obj, 0), -1, 0, nullptr);
      } else if (MswIsCartWin(obj)) {
        static_cast<TK_UDQzWCartWin*>(obj)->PrepCartLayers(nullptr, false, ColorPathInd);
        SetLegend(comp, static_cast<TK_UDQzWCartWin*>(obj));
      }
      doc_->AddComp(comp);
    }
    // Checked against the current rows, because the builder is shared and may have been reloaded
    // since the match. The diagram is added after the map, or alone if the map has no component.
    if (cartRow >= 0 && cartRow < diagBuilder_.RowCount()) {
      SetSectionNames(p_.VDiagComp, s, nullptr);
      BuildData(p_.VDiagDataComp, K_QzGetStrField(obj, 32), -1, 1, &cartRow);
      doc_->AddComp(p_.VDiagComp);
    }
    // A map and its row diagram share one number and one progress step.
    if (!container) {
      ++number;
      StepProgress();
    }
  }
  if (!container) return;
  if (comp) {
    StepProgress();
    // Children of a written container start again at 1 under its number: with prefix "2." and
    // number 3 they become "2.3.1", "2.3.2". The level stops at kMswMaxLevel, which keeps the name
    // arrays in range, while the number text keeps growing.
    const int32_t savedLevel = level_;
    if (level_ < kMswMaxLevel) ++level_;
    p3::TStringList savedNV;
    if (MswIsGroup(obj)) {
      // A group's lines replace those of an enclosing group while its content is written; they are
      // not merged. The saved list comes back afterwards for the following siblings.
      savedNV.Assign(nvList_);
      nvList_.Clear();
      nvList_.SetText(K_QzGetStrField(obj, 20));
    }
    AddContent(obj, s.NumText + ".", 1);
    if (MswIsGroup(obj)) nvList_.Assign(savedNV);
    ++number;
    level_ = savedLevel;
  } else {
    if (MswIsGroup(obj)) {
      p3::TStringList savedNV;
      savedNV.Assign(nvList_);
      nvList_.Clear();
      nvList_.SetText(K_QzGetStrField(obj, 20));
      // A container without a component leaves no trace in the numbering: its children use the
      // same prefix and level. If it starts at 3 and writes two windows, the next sibling gets 5.
      number = AddContent(obj, prefix, number);
      nvList_.Assign(savedNV);
    } else {
      number = AddContent(obj, prefix, number);
    }
  }
}

// ---- the script routine ----
namespace {
int32_t MswCreateMSDoc(TK_CSPLCont& C, TN_UDBase* site) {
  TK_MSWDocBuilder b;
  // The lambda holds the script context by reference, which is sound because the builder lives
  // only for this call.
  b.OnMessage = [&C](const std::string& text, int32_t level) { K_SPLShowInfo(C, text, level); };
  return b.CreateSiteDocument(site);
}
}  // namespace

void K_InstallMSDocHooks() {
  // Takes the current hook table and changes one entry, so hooks installed by others are kept.
  TK_SPLAtlasHooks h = K_SPLAtlasHooks();
  h.CreateMSDoc = &MswCreateMSDoc;
  K_SetSPLAtlasHooks(h);
}
