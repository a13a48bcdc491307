// The atlas archive layout: the after-load hook on fixture archives with the
// installed system archives named by a fixture ini (a new atlas archive, a
// reload, an archive that is no atlas archive), new objects by system type,
// templates, refusals and colour-path references.
#include "atlas/archive_layout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "base/ini_values.h"
#include "platform/ini_file.h"
#include "platform/text.h"
#include "import_fixture.h"
#include "tree/archives.h"
#include "tree/record_array.h"
#include "tree/binary_archive.h"
#include "tree/sections.h"
#include "atlas/registration.h"

namespace {

using p3::Ru;

uint32_t Kind(const TN_UDBase* o) { return (o->ObjFlags >> K_fpObjFolderTypeShift) & 0x7F; }
constexpr uint32_t kSys = K_fpObjSysFolder >> K_fpObjFolderTypeShift;  // the system-folder bit in the field

std::vector<int32_t> Colors(TN_UDBase* o) {
  auto* ra = dynamic_cast<TK_UDRArray*>(o);
  std::vector<int32_t> r;
  for (int32_t i = 0; ra && i < TK_RArray::ALength(ra->R.get()); ++i) {
    int32_t c;
    std::memcpy(&c, ra->R->ElemPtr(i), 4);
    r.push_back(c);
  }
  return r;
}

}  // namespace

// A new atlas archive gets the whole layout from the installed files.
TEST_F(QzArchTest, NewAtlasArchiveGetsTheLayout) {
  TN_UDBase* a = NewArchive("A", "AppID=Tiblo");
  K_TIBLOAfterLoad(nullptr);

  TN_UDBase* tiblo = a->DirChildByObjName("TIBLO");
  ASSERT_NE(tiblo, nullptr);
  EXPECT_EQ(tiblo->CI(), K_UDQzFolderCI);
  EXPECT_EQ(Kind(tiblo), 1 | kSys);
  EXPECT_EQ(K_TIBLORootObj(), tiblo);
  EXPECT_EQ(K_GetTIBLORoot(), tiblo);
  EXPECT_EQ(tiblo->RefCounter, 2);  // the archive's entry and the hook's reference
  ASSERT_EQ(Names(tiblo), (std::vector<std::string>{"Common", "WinDescrs", "MapDescrs", "QzColorPaths",
                                                    "ObjTemplates", "QzRCompAttrs", "QzRCSAttrs", "MSOComps"}));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(K_GetTIBLOSysFolder(i), tiblo->DirChild(i)) << i;
  EXPECT_EQ(K_GetTIBLOSysFolder(8), nullptr);
  EXPECT_EQ(K_GetTIBLOSysFolder(-1), nullptr);
  EXPECT_EQ(Kind(tiblo->DirChild(7)), 4 | kSys);

  TN_UDBase* user = a->DirChildByObjName("UserRoot");
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(user->CI(), K_UDQzFolderCI);
  EXPECT_EQ(Kind(user), 0 | kSys);
  EXPECT_EQ(K_UserRootObj(), user);
  EXPECT_EQ(K_CurUserRoot, user);
  ASSERT_NE(a->DirChildByObjName("CDims"), nullptr);
  ASSERT_NE(a->DirChildByObjName("DCSpaces"), nullptr);

  // "~SVS": a copy of the special values
  TN_UDBase* svs = K_GetTIBLOSysFolder(0)->DirChildByObjName("~SVS");
  ASSERT_NE(svs, nullptr);
  EXPECT_EQ(svs->ObjAliase.str(), Ru("Набор спецзначений"));
  EXPECT_EQ(K_DefSpecValsSet, svs);
  EXPECT_EQ(K_GetTIBLOSysType(svs), K_msdSValSets);
  TK_RArray* r = static_cast<TK_UDRArray*>(svs)->R.get();
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->ALength(), K_DataSpecValues->ALength());
  EXPECT_NE(r, K_DataSpecValues);
  for (int32_t i = 0; i < r->ALength(); ++i) {
    EXPECT_EQ(K_SpecValValue(r->ElemPtr(i)), K_SpecValValue(K_DataSpecValues->ElemPtr(i)));
    EXPECT_EQ(K_SpecValCaption(r->ElemPtr(i)), K_SpecValCaption(K_DataSpecValues->ElemPtr(i)));
  }

  // "Default": light red to red
  TN_UDBase* path = K_GetTIBLOSysFolder(3)->DirChildByObjName("Default");
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(K_DefColorPath, path);
  EXPECT_EQ(path->CI(), 180);
  EXPECT_EQ(path->ImgInd, 23);
  EXPECT_EQ(path->ObjAliase.str(), Ru("Безымянный"));
  EXPECT_EQ(Colors(path), (std::vector<int32_t>{0xF0F0FF, 0x0000FF}));
  EXPECT_EQ(K_GetTIBLOSysType(path), K_msdColorPaths);

  // the installed window descriptions: one layout
  TN_UDBase* wd = K_GetTIBLOSysFolder(1);
  ASSERT_EQ(wd->DirLength(), 1);
  EXPECT_EQ(wd->DirChild(0)->CI(), K_UDQzVWLayoutCI);
  // the ini-named code spaces
  EXPECT_NE(K_CurDCSpacesRoot->DirChildByObjName("FromIni"), nullptr);
}

// A second run on the same archive reloads no ini-named file; a kind-2
// child becomes kind 4; "WinDescrs" is reloaded only when its first child
// is no layout.
TEST_F(QzArchTest, ReloadKeepsTheArchiveAndRepairsOnlyWhatIsDue) {
  TN_UDBase* a = NewArchive("A", "AppID=Tiblo");
  K_TIBLOAfterLoad(a);
  TN_UDBase* tiblo = K_TIBLORootObj();
  ASSERT_NE(tiblo, nullptr);
  K_UDDeleteFlags |= 1;  // system folders are protected entries
  tiblo->DeleteDirEntry(7);  // the last one gone: "QzRCSAttrs" is last now
  K_CurDCSpacesRoot->DeleteDirEntry(K_CurDCSpacesRoot->IndexOfChildObjName("FromIni"));
  K_UDDeleteFlags &= ~1;
  TN_UDBase* common = K_GetTIBLOSysFolder(0);
  TN_UDBase* maps = K_GetTIBLOSysFolder(2);
  K_SetSysFolder(tiblo, common, 2, 0);                              // kind 2 as the routine marks it
  maps->ObjFlags = (maps->ObjFlags & ~(0x7Fu << 20)) | (2u << 20);  // a bare 2 from an old file
  TN_UDBase* wd = K_GetTIBLOSysFolder(1);
  TN_UDBase* extra = new TN_UDBase;
  extra->ObjName = "Extra";
  wd->AddOneChild(extra);  // after the layout: kept

  K_TIBLOAfterLoad(a);
  EXPECT_EQ(K_TIBLORootObj(), tiblo);
  EXPECT_EQ(tiblo->DirLength(), 7);  // no reload of the system folders
  EXPECT_EQ(K_CurDCSpacesRoot->DirChildByObjName("FromIni"), nullptr);
  EXPECT_EQ(Kind(common), 4 | kSys);
  EXPECT_EQ(Kind(maps), 4 | kSys);
  EXPECT_EQ(Kind(tiblo->DirChild(6)), 4 | kSys);
  EXPECT_EQ(Names(wd), (std::vector<std::string>{"Layout1", "Extra"}));
  EXPECT_EQ(a->DirLength(), 4);  // UserRoot, CDims, DCSpaces, TIBLO: nothing doubled

  // a first child that is no layout: the folder is reloaded from its file
  wd->InsOneChild(0, new TN_UDBase);
  K_TIBLOAfterLoad(a);
  EXPECT_EQ(Names(wd), (std::vector<std::string>{"Layout1"}));

  // "~SVS" and "Default" found, not remade
  TN_UDBase* svs = K_DefSpecValsSet;
  TN_UDBase* path = K_DefColorPath;
  K_TIBLOAfterLoad(a);
  EXPECT_EQ(K_DefSpecValsSet, svs);
  EXPECT_EQ(K_DefColorPath, path);
  EXPECT_EQ(K_GetTIBLOSysFolder(0)->DirLength(), 1);
}

// Without "AppID=Tiblo": user root and code roots but no TIBLO root; the
// roots of the previous atlas archive are let go (they were counted, so they
// outlived their archive until then); K_GetTIBLORoot answers the first
// archive under "Archives".
TEST_F(QzArchTest, ArchiveWithoutAppIDGetsNoTIBLORoot) {
  TN_UDBase* first = NewArchive("First", "AppID=Tiblo");
  K_TIBLOAfterLoad(first);
  TN_UDBase* oldRoot = K_TIBLORootObj();
  ASSERT_NE(oldRoot, nullptr);
  DropArchive(first);
  EXPECT_EQ(oldRoot->ObjName.str(), "TIBLO");  // still held
  EXPECT_EQ(oldRoot->RefCounter, 1);

  TN_UDBase* zero = NewArchive("Zero", "AppID=Other");
  TN_UDBase* other = NewArchive("Other", "FilesEnvID=X");
  K_TIBLOAfterLoad(other);
  EXPECT_EQ(other->DirChildByObjName("TIBLO"), nullptr);
  EXPECT_EQ(K_TIBLORootObj(), nullptr);
  EXPECT_EQ(K_DefSpecValsSet, nullptr);
  EXPECT_EQ(K_DefColorPath, nullptr);
  EXPECT_NE(other->DirChildByObjName("UserRoot"), nullptr);
  EXPECT_EQ(K_UserRootObj(), other->DirChildByObjName("UserRoot"));
  EXPECT_NE(other->DirChildByObjName("CDims"), nullptr);
  EXPECT_EQ(K_GetTIBLORoot(), zero);
  EXPECT_EQ(K_GetTIBLOSysFolder(0), nullptr);
  std::string msg;
  EXPECT_EQ(K_CreateTIBLOObject(K_msdWebCartWins, K_UserRootObj(), nullptr, nullptr, {}, {}, msg), nullptr);
  EXPECT_EQ(msg, Ru("Не задана базовая карта"));
}

// ---------------------------------------------------------------- new objects

struct NewObjRow {
  int type;
  int classCode;
  const char* recType;  // nullptr: no records
  int image;            // -1: the class's own
  const char* alias;    // UTF-8
};

TEST_F(QzArchTest, NewObjectsBySystemType) {
  NewArchive("A", "AppID=Tiblo");
  K_TIBLOAfterLoad(nullptr);
  TN_UDBase* user = K_UserRootObj();
  const NewObjRow rows[] = {
      {K_msdWebTableWins, K_UDQzWTableWinCI, "TK_QzWebTableWin", -1, "Новая WEB таблица"},
      {K_msdVWindows, K_UDQzVWindowCI, "TK_QzVWindow", -1, "Новое Самостоятельное окно"},
      {K_msdQzRComAttrs, 180, "TK_QzRComAttrs", -1, "Новые Атрибуты представлений"},
      {K_msdFolder, K_UDQzFolderCI, nullptr, 30, "Новая Папка"},
      {K_msdBTables, K_UDQzTableCI, "TK_QzTable", 38, "Новая Таблица"},
      {K_msdColorPaths, 180, nullptr, 23, "Новый Цветовая траектория"},
      {K_msdWebFolder, K_UDQzWFolderCI, "TK_QzWebFolder", -1, "Новая WEB папка"},
      {K_msdWebWinGroups, K_UDQzWWinGroupCI, "TK_QzWebWinGroup", -1, "Новая WEB группа"},
      {K_msdWebHTMWins, K_UDQzWHTMWinCI, "TK_QzWebHTMWin", -1, "Новый HTML текст"},
      {K_msdWebHTMRefWins, K_UDQzWHTMWinCI, "TK_QzWebHTMRefWin", -2, "Новый HTML файл"},
      {K_msdWebVHTMRefWins, K_UDQzWVHTMWinCI, "TK_QzWebVHTMRefWin", -2, "Новый Вектор HTML файлов"},
      {K_msdVWLayouts, K_UDQzVWLayoutCI, nullptr, -1, "Новая Схема окон"},
      {K_msdWebSite, K_UDQzWSiteCI, "TK_QzWebSite", -1, "Новая WEB публикация"},
      {K_msdSValSets, 180, "TK_QzDataSpecVal", -1, "Новый Набор спецзначений"},
  };
  for (const NewObjRow& row : rows) {
    SCOPED_TRACE(row.type);
    std::string msg;
    TN_UDBase* o = K_CreateTIBLOObject(row.type, user, nullptr, nullptr, {}, {}, msg);
    ASSERT_NE(o, nullptr) << Cp(msg);
    EXPECT_EQ(o->CI(), row.classCode);
    EXPECT_EQ(o->Owner, user);
    EXPECT_EQ(K_GetTIBLOSysType(o), row.type);
    EXPECT_EQ(o->ObjAliase.str(), Ru(row.alias));
    EXPECT_EQ(o->ObjName.view().substr(0, K_TIBLOSysTypeNamePrefix(row.type).size()),
              K_TIBLOSysTypeNamePrefix(row.type));
    if (row.recType) {
      EXPECT_TRUE(o->IsSPLType(row.recType));
    }
    if (row.image >= 0) {
      EXPECT_EQ(o->ImgInd, row.image);
    }
    if (row.image == -2) {
      TN_UDBase* fresh = K_CreateUDByClassCode(row.classCode);
      EXPECT_EQ(o->ImgInd, fresh->ImgInd + 1);
      delete fresh;
    }
    EXPECT_EQ(msg, Ru("Создан объект \"") + o->ObjName.str() + ":" + o->ObjAliase.str() + Ru("\" типа \"") +
                       K_TIBLOSysTypeCaption(row.type) + "\"");
    if (row.type == K_msdWebTableWins || row.type == K_msdWebFolder) {
      EXPECT_EQ(K_QzGetStrField(o, 0), o->ObjAliase.str());  // the caption fields follow the alias
    }
  }
  // the vector of HTML files starts with an empty array of texts
  TN_UDBase* v = user->DirChild(10);
  ASSERT_NE(v, nullptr);
  EXPECT_NE(K_QzRecField(v, 0, TK_QzFieldKind::StrArray), nullptr);
  EXPECT_NE(K_GetRArrayAt(K_QzRecField(v, 0, TK_QzFieldKind::StrArray)), nullptr);
  // given name and alias, unique among the parent's children
  std::string msg;
  TN_UDBase* f1 = K_CreateTIBLOObject(K_msdFolder, user, nullptr, nullptr, "Sec", "One", msg);
  TN_UDBase* f2 = K_CreateTIBLOObject(K_msdFolder, user, nullptr, nullptr, "Sec", "Two", msg);
  ASSERT_TRUE(f1 && f2);
  EXPECT_EQ(f1->ObjName.str(), "Sec");
  EXPECT_NE(f2->ObjName.str(), "Sec");
  EXPECT_EQ(f2->ObjAliase.str(), "Two");
}

// A template in "ObjTemplates" is cloned; a folder is refused in a diagram
// window; a cartogram window needs a map description.
TEST_F(QzArchTest, TemplatesRefusalsAndBaseMap) {
  NewArchive("A", "AppID=Tiblo");
  K_TIBLOAfterLoad(nullptr);
  TN_UDBase* user = K_UserRootObj();
  TK_UDRArray* tpl = K_CreateUDByTypeName("TK_QzWebTableWin", 1, K_UDQzWTableWinCI, true);
  tpl->ObjName = "Tpl";
  K_QzSetStrField(tpl, 8, "from template");
  K_GetTIBLOSysFolder(4)->AddOneChild(tpl);

  std::string msg;
  TN_UDBase* t = K_CreateTIBLOObject(K_msdWebTableWins, user, nullptr, nullptr, {}, {}, msg);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(t, tpl);
  EXPECT_EQ(K_QzGetStrField(t, 8), "from template");
  EXPECT_EQ(K_QzGetStrField(t, 0), Ru("Новая WEB таблица"));
  EXPECT_EQ(K_QzGetStrField(tpl, 0), "");  // the template is as it was

  // a folder in a diagram window: refused, nothing added anywhere
  TK_UDRArray* diag = K_CreateUDByTypeName("TK_QzWebLDiagramWin", 1, K_UDQzWLDiagramWinCI, true);
  diag->ObjName = "Diag";
  user->AddOneChild(diag);
  const int before = user->DirLength();
  EXPECT_EQ(K_CreateTIBLOObject(K_msdFolder, user, diag, nullptr, {}, {}, msg), nullptr);
  EXPECT_EQ(msg, Ru("Не удалось создать объект"));
  EXPECT_EQ(user->DirLength(), before);
  EXPECT_EQ(diag->DirLength(), 0);
  // a folder type (11 or lower) only in a TIBLO container
  EXPECT_EQ(K_CreateTIBLOObject(K_msdColorPaths, user, diag, nullptr, {}, {}, msg), nullptr);
  // in a folder container it goes into both
  TN_UDBase* sec = K_CreateTIBLOObject(K_msdFolder, user, nullptr, nullptr, "Sec", {}, msg);
  TN_UDBase* in = K_CreateTIBLOObject(K_msdFolder, K_GetTIBLOSysFolder(0), sec, nullptr, {}, {}, msg);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(sec->IndexOfChild(in), 0);
  EXPECT_EQ(in->Owner, K_GetTIBLOSysFolder(0));

  // type 8: no map description in "MapDescrs", or several and none chosen
  EXPECT_EQ(K_CreateTIBLOObject(K_msdWebCartWins, user, nullptr, nullptr, {}, {}, msg), nullptr);
  EXPECT_EQ(msg, Ru("Не задана базовая карта"));
  for (const char* n : {"M1", "M2"}) {
    TN_UDBase* m = new TN_UDBase;
    m->ObjName = n;
    K_GetTIBLOSysFolder(2)->AddOneChild(m);
  }
  const int n0 = user->DirLength();
  EXPECT_EQ(K_CreateTIBLOObject(K_msdWebCartWins, user, nullptr, nullptr, {}, {}, msg), nullptr);
  EXPECT_EQ(msg, Ru("Не задана базовая карта"));
  EXPECT_EQ(user->DirLength(), n0);
}

// A colour path found by alias or name, or made from a colour list; the
// attribute record's list of paths grows.
TEST_F(QzArchTest, ColorPathReferences) {
  NewArchive("A", "AppID=Tiblo");
  K_TIBLOAfterLoad(nullptr);
  TN_UDBase* paths = K_GetTIBLOSysFolder(3);
  TK_UDRArray* attrsObj = K_CreateUDByTypeName("TK_QzVAttrs", 1, 180, false);
  holder->AddOneChild(attrsObj);
  auto& attrs = *static_cast<TK_QzVAttrs*>(attrsObj->R->ElemPtr(0));
  p3::TStringList scratch;

  EXPECT_EQ(K_AddColorPathRef(attrs, Ru("Безымянный"), paths, scratch, {}), K_DefColorPath);
  EXPECT_EQ(K_GetUDRefAt(&attrs.ColorPath), K_DefColorPath);
  TK_RArray* list = K_GetRArrayAt(&attrs.ColorPaths);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->ALength(), 1);
  EXPECT_EQ(K_GetUDRefAt(list->ElemPtr(0)), K_DefColorPath);

  TN_UDBase* made = K_AddColorPathRef(attrs, Ru("Зелёная"), paths, scratch, "#FF0000, $00FF00,  #0000FF");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Owner, paths);
  EXPECT_EQ(made->ObjAliase.str(), Ru("Зелёная"));
  EXPECT_EQ(K_GetTIBLOSysType(made), K_msdColorPaths);
  EXPECT_EQ(Colors(made), (std::vector<int32_t>{0x0000FF, 0x00FF00, 0xFF0000}));
  list = K_GetRArrayAt(&attrs.ColorPaths);
  ASSERT_EQ(list->ALength(), 2);
  EXPECT_EQ(K_GetUDRefAt(list->ElemPtr(1)), made);
  EXPECT_EQ(K_GetUDRefAt(&attrs.ColorPath), K_DefColorPath);  // the current path stays
  EXPECT_EQ(made->RefCounter, 2);                             // the folder and the list

  // found again by alias, by name; unknown without colours: nothing
  EXPECT_EQ(K_AddColorPathRef(attrs, Ru("Зелёная"), paths, scratch, "#000000"), made);
  EXPECT_EQ(K_AddColorPathRef(attrs, "Default", paths, scratch, {}), K_DefColorPath);
  EXPECT_EQ(K_AddColorPathRef(attrs, "None", paths, scratch, {}), nullptr);
  EXPECT_THROW(K_AddColorPathRef(attrs, "Bad", paths, scratch, "#FF0000,zz"), p3::EConvertError);
  EXPECT_EQ(K_GetRArrayAt(&attrs.ColorPaths)->ALength(), 4);
  EXPECT_EQ(paths->DirLength(), 2);
}

// Files of the ini keys that are missing or damaged are reported; the set-up
// goes on with what it has.
TEST_F(QzArchTest, MissingOrDamagedIniFilesDoNotStopTheSetUp) {
  const std::string damaged = Dir() + "/damaged.sdt";
  std::ofstream(damaged, std::ios::binary) << "<sdml>\n  <QzFolder Name=Common Flags=$C00001>\n  <Zzz";
  p3::TMemIniFile& ini = Ini();
  const std::string sys = ini.ReadString("Tiblo", "AddSysFolders", "");
  const std::string wd = ini.ReadString("Tiblo", "WinDescriptions", "");
  for (const std::string& file : {Dir() + "/missing.sdt", damaged}) {
    SCOPED_TRACE(file);
    ini.WriteString("Tiblo", "AddSysFolders", file);
    ini.WriteString("Tiblo", "WinDescriptions", Dir() + "/missing.sdt");
    TN_UDBase* a = NewArchive("A", "AppID=Tiblo");
    K_TIBLOAfterLoad(a);
    ASSERT_NE(K_TIBLORootObj(), nullptr);
    EXPECT_NE(K_UserRootObj(), nullptr);
    // whatever the damaged file gave before its error is kept and used
    TN_UDBase* common = K_GetTIBLOSysFolder(0);
    EXPECT_EQ(K_DefSpecValsSet, common ? common->DirChildByObjName("~SVS") : nullptr);
    EXPECT_EQ(K_DefColorPath, nullptr);
    DropArchive(a);
    K_FreeTIBLORefs();
  }
  ini.WriteString("Tiblo", "AddSysFolders", sys);
  ini.WriteString("Tiblo", "WinDescriptions", wd);
}

// The installed initial archive makes an atlas archive of a new one.
TEST_F(QzArchTest, InstalledInitialArchiveIsAnAtlasArchive) {
  TN_UDBase* a = NewArchive("Untitled", "");
  LoadTreeFromAnyFile(a, std::string(P3_DATA) + "/atlas/init.sdt");
  EXPECT_EQ(K_GetArchEnvValue("AppID", a), "Tiblo");
  K_TIBLOAfterLoad(a);
  EXPECT_NE(a->DirChildByObjName("TIBLO"), nullptr);
  EXPECT_NE(K_DefColorPath, nullptr);
}

// "HTM" keys with their defaults; the class filter grows by "or" sections
// and skips code 0.
TEST_F(QzArchTest, HTMValuesAndClassFilter) {
  Ini().WriteString("HTM", "VTreeVWin", "Main");
  std::string v;
  K_GetHTMIniValue("VTreeVWin", "x", v);
  EXPECT_EQ(v, "Main");
  K_GetHTMIniValue("NoSuchKey", "dflt", v);
  EXPECT_EQ(v, "dflt");
  Ini().DeleteKey("HTM", "VTreeVWin");

  NewArchive("A", "AppID=Tiblo");
  K_TIBLOAfterLoad(nullptr);
  TN_UDBase* user = K_UserRootObj();
  std::string msg;
  TN_UDBase* folder = K_CreateTIBLOObject(K_msdFolder, user, nullptr, nullptr, "F", "Same", msg);
  TN_UDBase* table = K_CreateTIBLOObject(K_msdBTables, user, nullptr, nullptr, "T", "Same", msg);
  ASSERT_TRUE(folder && table);

  TK_UDFilter* filter = nullptr;
  EXPECT_EQ(K_AddClassFilterSects(filter, {K_UDQzFolderCI, 0}), filter);
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(filter->Count(), 1);
  EXPECT_TRUE(filter->Check(folder));
  EXPECT_FALSE(filter->Check(table));
  K_AddClassFilterSects(filter, {K_UDQzTableCI});
  EXPECT_EQ(filter->Count(), 2);
  EXPECT_TRUE(filter->Check(folder));
  EXPECT_TRUE(filter->Check(table));
  TN_UDBase* plain = K_CreateUDByClassCode(1);
  EXPECT_FALSE(filter->Check(plain));
  delete plain;
  delete filter;
  // the atlas start-up clears the process-wide filter
  K_AddClassFilterSects(K_QzUDFilter, {K_UDQzFolderCI});
  K_AQzInit0();
  EXPECT_EQ(K_QzUDFilter, nullptr);

}

// An edit makes the names unique as asked and marks the current archive
// changed, also when the context names no object.
TEST_F(QzImportTest, AfterVectorEditNamesAndMark) {
  K_TIBLOAfterLoad(nullptr);
  TN_UDBase* user = K_UserRootObj();
  std::string msg;
  TN_UDBase* folder = K_CreateTIBLOObject(K_msdFolder, user, nullptr, nullptr, "F", "Same", msg);
  TN_UDBase* table = K_CreateTIBLOObject(K_msdBTables, user, nullptr, nullptr, "T", "Same", msg);
  ASSERT_TRUE(folder && table);
  K_ClearArchiveChangedFlag(arch);
  TK_RAEditFuncCont cont;
  K_AfterVectorEdit(cont, K_aveUniqName | K_aveUniqAlias);
  EXPECT_TRUE(*K_GetArchiveData(arch).Changed);
  cont.Frame.Obj = table;
  cont.Frame.Parent = user;
  table->ObjName = folder->ObjName;
  cont.Frame.Obj = table;
  cont.Frame.Parent = user;
  K_AfterVectorEdit(cont, K_aveUniqAlias);
  EXPECT_EQ(table->ObjName.str(), folder->ObjName.str());  // flag 1 not given
  EXPECT_NE(table->ObjAliase.str(), "Same");
  K_AfterVectorEdit(cont, K_aveUniqName);
  EXPECT_NE(table->ObjName.str(), folder->ObjName.str());
}
