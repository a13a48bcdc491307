// The atlas archive layout: the after-load hook, the roots it keeps, system
// folders, new objects by system type and colour-path references.
#include "atlas/archive_layout.h"

#include <cstring>
#include <vector>

#include "atlas/data_objects.h"
#include "atlas/hooks.h"
#include "atlas/web_windows.h"
#include "base/file_environment.h"
#include "base/info_watch.h"
#include "base/ini_values.h"
#include "base/text_scan.h"
#include "codes/space_indexes.h"
#include "codes/data_spaces.h"
#include "platform/exceptions.h"
#include "platform/text.h"
#include "tree/archives.h"
#include "tree/record_array.h"
#include "tree/type_codes.h"
#include "tree/typed_values.h"
#include "tree/binary_archive.h"
#include "tree/hooks.h"
#include "tree/paths.h"
#include "tree/record_object.h"
#include "tree/sections.h"
#include "tree/view_updates.h"

namespace {

// A counted reference to a data-tree object held by this module.
struct TQzHeldRef {
  // Null means nothing is held. There is no destructor, so a count is given back only through Set,
  // at the latest by K_FreeTIBLORefs.
  TN_UDBase* obj = nullptr;
  void Set(TN_UDBase* o) {
    if (o == obj) return;
    if (o) ++o->RefCounter;  // the new one first: the old one may hold it
    // The slot already points to the new object when the old one is released, so code run by that
    // release does not find the old pointer here.
    TN_UDBase* old = obj;
    obj = o;
    if (old) TN_UDBase::ReleaseRef(old);
  }
};

// Three of these slots have a raw global beside them, so change those through SetUserRoot,
// SetDefSVS and SetDefColorPath. g_tibloRoot has no such twin and is set directly.
TQzHeldRef g_tibloRoot, g_userRoot, g_defSVS, g_defColorPath;

void QzArchInfo(const std::string& text) { TK_InfoWatch::AddInfoLine(K_InfoWatch, text); }

std::string TibloIniFile(const char* key) {
  // A missing ini and a missing key both give an empty text, which the callers take as "not
  // configured".
  return N_CurMemIni ? N_CurMemIni->ReadString("Tiblo", key, "") : std::string();
}

// Loads the file an ini key of section "Tiblo" names into root's children.
// A file that cannot be read is reported; the caller goes on.
void LoadTibloIniFile(TN_UDBase* root, const char* key) {
  const std::string name = TibloIniFile(key);
  // Makes every one of these ini files optional: an unset key, or a system folder that was not
  // found, is passed over without a report.
  if (name.empty() || !root) return;
  const std::string file = K_ExpandFileName(name);
  try {
    // A load can fail in two ways: it stops early and sets this flag, or it raises. Both end as a
    // line in the info watch. Only p3::Exception is caught here, so other exception types reach
    // the caller.
    bool stopped = false;
    LoadTreeFromAnyFile(root, file, 0, &stopped);
    if (stopped) QzArchInfo("Tiblo " + std::string(key) + ": load of \"" + file + "\" stopped on an error");
  } catch (const p3::Exception& e) {
    QzArchInfo("Tiblo " + std::string(key) + ": \"" + file + "\" not loaded: " + e.Message());
  }
}

// The system-folder kind kept in bits 20 to 26 of the flags.
uint32_t SysFolderField(const TN_UDBase* obj) { return (obj->ObjFlags >> K_fpObjFolderTypeShift) & 0x7F; }

// The raw global carries no count of its own. The held reference keeps the object alive for it, so
// both must be set together.
void SetDefSVS(TN_UDBase* o) {
  g_defSVS.Set(o);
  K_DefSpecValsSet = o;
}
void SetDefColorPath(TN_UDBase* o) {
  g_defColorPath.Set(o);
  K_DefColorPath = o;
}
void SetUserRoot(TN_UDBase* o) {
  g_userRoot.Set(o);
  K_CurUserRoot = o;
}

// The range test comes first because the code is then used as an index into K_UDClassRefs.
bool ClassRegistered(int ci) { return ci >= 0 && ci < K_MaxUDClassCodes && K_UDClassRefs[ci]; }

// A new record-array object of a registered class with count records of the
// named type; nil for an unknown type or class.
TK_UDRArray* NewByTypeName(std::string_view typeName, int32_t count, int classCode, bool setDefaults) {
  if (!ClassRegistered(classCode) || K_FindSPLTypeCode(typeName).TypeCode == K_UnknownTypeCode) return nullptr;
  return K_CreateUDByTypeName(typeName, count, classCode, setDefaults);
}

}  // namespace

// ---------------------------------------------------------------- roots

TN_UDBase* K_TIBLORootObj() { return g_tibloRoot.obj; }
TN_UDBase* K_UserRootObj() { return g_userRoot.obj; }

// Going through the setters clears the raw globals too. Afterwards K_GetTIBLORoot falls back to
// the first archive until the hook runs again.
void K_FreeTIBLORefs() {
  g_tibloRoot.Set(nullptr);
  SetUserRoot(nullptr);
  SetDefSVS(nullptr);
  SetDefColorPath(nullptr);
}

TN_UDBase* K_GetTIBLORoot() {
  if (g_tibloRoot.obj) return g_tibloRoot.obj;
  if (!K_ArchsRootObj || K_ArchsRootObj->DirLength() == 0) return nullptr;
  return K_ArchsRootObj->DirChild(0);
}

TN_UDBase* K_GetTIBLOSysFolder(int index, TN_UDBase* root) {
  if (index < 0 || index > 7) return nullptr;
  if (!root) root = K_GetTIBLORoot();
  if (!root) return nullptr;
  // The index selects a name, not a position, so the order of the folders under the root does not
  // matter here.
  return root->DirChildByObjName(K_TIBLOSysFolderName(index));
}

// ---------------------------------------------------------------- the hook

void K_InstallTIBLOAfterLoad() {
  // Starts from the installed table so that its other hooks survive.
  TK_ArchiveLoadHooks h = K_ArchiveLoadHooks();
  h.AfterLoad = &K_TIBLOAfterLoad;
  K_SetArchiveLoadHooks(h);
}

void K_TIBLOAfterLoad(TN_UDBase* archive) {
  if (!archive) archive = K_CurArchive;
  // The user and code roots come first because K_InitTIBLORoot may load a file into
  // K_CurDCSpacesRoot.
  K_InitUserRoot(archive);
  if (const auto& makeSysTree = K_QzMESysTreeHooks().MakeSysTree; archive && makeSysTree) makeSysTree(archive);
  K_InitTIBLORoot(archive);
}

void K_InitUserRoot(TN_UDBase* archive) {
  // both forget the remembered user root first
  K_InitCDimsRoot(archive);
  K_InitDCSpacesRoot(archive);
  if (!archive) archive = K_CurArchive;
  // Must follow the two calls above, which would otherwise clear it again. Without an archive the
  // old user root is dropped.
  SetUserRoot(archive ? K_GetArchiveFolder("UserRoot", 0, archive) : nullptr);
}

// Finds the TIBLO root or builds it from the ini files, then puts its folders in order and sets
// the default special values and colour path. The steps after the first if run for a stored root
// as well as for a new one, so they must leave a complete layout unharmed.
void K_InitTIBLORoot(TN_UDBase* archive) {
  // Needed before the "~SVS" step below, which fills a new set from these values.
  if (!K_DataSpecValues) K_InitDataSpecValues();
  if (!archive) archive = K_CurArchive;
  if (!archive || K_GetArchEnvValue("AppID", archive) != "Tiblo") {
    // Drops what was held from a previous archive, so that its objects do not serve as defaults
    // for this one. The user root stays as K_InitUserRoot set it.
    g_tibloRoot.Set(nullptr);
    SetDefSVS(nullptr);
    SetDefColorPath(nullptr);
    return;
  }
  TN_UDBase* root = archive->DirChildByObjName("TIBLO");
  if (!root) {
    root = K_GetArchiveFolder("TIBLO", 1, archive);
    // Held before any file is loaded, so that a call of K_GetTIBLORoot during the loads or from
    // the Loaded hook gets this root and not the previous one.
    g_tibloRoot.Set(root);
    LoadTibloIniFile(K_CurDCSpacesRoot, "IniDCSpaces");
    if (!TibloIniFile("AddSysFolders").empty()) {
      // The file replaces the default folders instead of adding to them. This has to happen before
      // the lookups below, which must find the folders that stay.
      root->ClearChilds();
      LoadTibloIniFile(root, "AddSysFolders");
    }
    LoadTibloIniFile(K_GetTIBLOSysFolder(1, root), "WinDescriptions");
    if (TN_UDBase* md = K_GetTIBLOSysFolder(2, root); md && !TibloIniFile("MapDescriptions").empty()) {
      LoadTibloIniFile(md, "MapDescriptions");
      // Runs whenever the key is set, even if the file could not be read, because LoadTibloIniFile
      // reports such a failure and returns normally.
      if (const auto& loaded = K_QzMapDescrsHooks().Loaded) loaded(md);
    }
  } else {
    g_tibloRoot.Set(root);
  }

  // The last child and every child of kind 2 (with or without the
  // system-folder bit) become kind 4.
  const int n = root->DirLength();
  if (n > 0) {
    if (TN_UDBase* last = root->DirChild(n - 1)) K_SetSysFolder(root, last, 4, n - 1);
    for (int i = 0; i < n; ++i) {
      TN_UDBase* c = root->DirChild(i);
      if (!c) continue;
      const uint32_t f = SysFolderField(c);
      // K_fpObjSysFolder is a mask for the whole flags word, so it is shifted down by the same
      // amount as in SysFolderField before the two are compared.
      if (f == 2 || f == (2 | (K_fpObjSysFolder >> K_fpObjFolderTypeShift))) K_SetSysFolder(root, c, 4, i);
    }
  }

  if (TN_UDBase* wd = K_GetTIBLOSysFolder(1, root)) {
    TN_UDBase* first = wd->DirLength() > 0 ? wd->DirChild(0) : nullptr;
    // The cast also fails on null, so an empty folder is handled like one whose first child has
    // the wrong class. If the key is not set, the folder is left empty.
    if (!dynamic_cast<TK_UDQzVWLayout*>(first)) {
      wd->ClearChilds();
      LoadTibloIniFile(wd, "WinDescriptions");
    }
  }

  // Stays null when the common folder is missing, and SetDefSVS below then clears the default.
  TN_UDBase* svs = nullptr;
  if (TN_UDBase* common = K_GetTIBLOSysFolder(0, root)) {
    svs = common->DirChildByObjName("~SVS");
    if (!svs) {
      TK_SPLDataType t = K_FindSPLTypeCode("TK_QzDataSpecVal");
      // With the record type unknown, the set is still created, as an array of undefined type.
      if (t.TypeCode == K_UnknownTypeCode) t = TK_SPLDataType(K_isUndef, 0);
      TK_UDRArray* o = K_CreateUDByTypeCode(0, 180, false, t);
      if (K_DataSpecValues) K_RFreeAndCopy(&o->R, K_DataSpecValues, 0x10);
      // This is the name looked up above, so the next run finds this set and does not add another.
      o->ObjName = "~SVS";
      o->ObjAliase = p3::HString(p3::Ru("Набор спецзначений"));
      common->AddOneChildV(o);
      svs = o;
    }
  }
  SetDefSVS(svs);

  TN_UDBase* path = nullptr;
  if (TN_UDBase* paths = K_GetTIBLOSysFolder(3, root)) {
    path = paths->DirChildByObjName("Default");
    if (!path) {
      TK_UDRArray* o = K_CreateUDByTypeCode(2, 180, false, TK_SPLDataType(K_isColor, 0));
      const int32_t colors[2] = {0xF0F0FF, 0x0000FF};  // red in the low byte: light red to red
      // Copies two 4-byte colours, 8 bytes, into the two records requested above. The count in the
      // create call and the size of the array must change together.
      std::memcpy(o->R->FirstElemPtr(), colors, sizeof colors);
      o->ObjName = "Default";
      o->ObjAliase = p3::HString(p3::Ru("Безымянный"));
      // The same image index that K_CreateTIBLOObject gives a new colour path.
      o->ImgInd = 23;
      paths->AddOneChildV(o);
      path = o;
    }
  }
  SetDefColorPath(path);
}

// ---------------------------------------------------------------- new objects

TN_UDBase* K_CreateByTemplateOrType(std::string_view typeName, int32_t count, int classCode, bool setDefaults) {
  // A template wins over the type: when one is found, typeName, count and setDefaults have no
  // effect on the result. A negative index means the folder has no child of this class.
  if (TN_UDBase* templates = K_GetTIBLOSysFolder(4, nullptr)) {
    const int i = templates->IndexOfChildType(classCode);
    if (i >= 0)
      if (TN_UDBase* t = templates->DirChild(i)) return t->Clone(true);
  }
  return NewByTypeName(typeName, count, classCode, setDefaults);
}

std::string K_QzMissingAtlasType() {
  static const char* const kTypes[] = {
      "TK_QzWebFolder",   "TK_QzWebVTreeWin", "TK_QzWebWinGroup", "TK_QzWebTableWin", "TK_QzWebLDiagramWin",
      "TK_QzWebCartWin",  "TK_QzWebCartGroupWin", "TK_QzMapDescr", "TK_QzMLDColorFill", "TK_QzVWindow",
      "TK_QzVWFrame",     "TK_QzVWFrameSet",  "TK_QzWebSite",     "TK_QzWebHTMWin",   "TK_QzWebVHTMWin",
      "TK_QzVAttrs"};
  for (const char* t : kTypes)
    if (!K_FindSPLType(t)) return t;
  return std::string();
}

void K_AddNewTIBLOObject(int type, TN_UDBase* parent, TN_UDBase* container, bool add, std::string_view ending,
                         std::string_view name, std::string_view alias, TN_UDBase* obj) {
  if (!obj) return;
  // The ending completes the adjective: "ая" gives "Новая" and "ый" gives "Новый", followed by a
  // blank and the type's caption.
  obj->ObjAliase = p3::HString(alias.empty() ? p3::Ru("Нов") + std::string(ending) + " " + K_TIBLOSysTypeCaption(type)
                                             : std::string(alias));
  // With an empty name and 7 as the next number, the name is the type's prefix followed by 7. It
  // may still be changed below to make it unique.
  obj->ObjName = name.empty() ? std::string(K_TIBLOSysTypeNamePrefix(type)) + std::to_string(K_NextNewObjNumber())
                              : std::string(name);
  // Lives to the end of the function, so both insertions and the flag changes fall within one
  // update scope.
  TK_TreeViewsUpdateScope views;
  // Records that the name was already made unique under the parent. The container step then leaves
  // it alone, since a second change could undo that.
  bool placed = false;
  if (parent && add) {
    parent->AddOneChild(obj);
    parent->SetUniqChildName(obj, 0);
    parent->AddChildVNodes(parent->IndexOfChild(obj));
    placed = true;
  } else {
    TN_UDBase::RebuildVNodes(obj);
  }
  // A container that is also the parent is skipped, or the object would be inserted there twice.
  if (container && container != parent) {
    container->AddOneChild(obj);
    if (!placed) container->SetUniqChildName(obj, 0);
    // Mode 1 works on the alias and mode 0 on the name. The alias is made unique only here, not
    // under the parent.
    container->SetUniqChildName(obj, 1);
    container->AddChildVNodes(container->IndexOfChild(obj));
  }
  K_SetChangeSubTreeFlags(obj, 0);
  if (!K_QzImportRunning) K_SetArchiveChangedFlag();
}

bool K_QzImportRunning = false;

// Works in three steps: check the container, make the object by type, then name and insert it
// through K_AddNewTIBLOObject. Every refusal returns before that last step, so a failed call has
// inserted no new object under parent or container.
TN_UDBase* K_CreateTIBLOObject(int type, TN_UDBase* parent, TN_UDBase* container, TN_UDBase* mapDescr,
                               std::string_view name, std::string_view alias, std::string& msg) {
  msg.clear();
  static const std::string refused = p3::Ru("Не удалось создать объект");
  if (container && container != parent) {
    // Refuses in two cases: the container answers the null query with true but does not accept
    // this type, or the type is one of those up to K_msdFolder and the container is not a TIBLO
    // container. The parent is not tested here.
    if ((container->AddChildToSubTree(nullptr) && !container->CanAddChildOfClass(type)) ||
        (type <= K_msdFolder && !K_IsTIBLOContainer(container))) {
      msg = refused;
      return nullptr;
    }
  }
  TN_UDBase* obj = nullptr;
  // The ending agrees with the gender and number of the type's caption and goes into the default
  // alias. Cases that need another form override it.
  const char* ending = "ый";
  switch (type) {
    case K_msdWebCartWins: {
      ending = "ая";
      if (!mapDescr) {
        TN_UDBase* md = K_GetTIBLOSysFolder(2, nullptr);
        const int n = TN_UDBase::DirLength(md);
        // A single map description is taken without asking, and with several the selection hook
        // decides. With none, without a hook, or when the hook answers null, mapDescr stays null
        // and the call is refused below.
        if (n == 1)
          mapDescr = md->DirChild(0);
        else if (const auto& selectObj = K_QzSelectObjHooks().SelectObj; n > 1 && selectObj)
          mapDescr = selectObj(p3::Ru("Выбор базовой карты"), md);
      }
      if (!mapDescr) {
        msg = p3::Ru("Не задана базовая карта");
        return nullptr;
      }
      const auto& fromMapDescr = K_QzCartWinHooks().FromMapDescr;
      if (!fromMapDescr) {
        msg = refused;
        return nullptr;
      }
      obj = fromMapDescr(mapDescr, msg);
      if (!obj) {
        // A reason given by the hook is kept. The test relies on msg having been cleared at the
        // start.
        if (msg.empty()) msg = refused;
        return nullptr;
      }
      break;
    }
    case K_msdWebCartGroupWins: ending = "ая"; obj = K_CreateByTemplateOrType("TK_QzWebCartGroupWin", 1, K_UDQzWCartGroupWinCI, true); break;
    case K_msdMapDescrs: obj = K_CreateByTemplateOrType("TK_QzMapDescr", 1, K_UDQzMapDescrCI, true); break;
    case K_msdMLDColorFills: obj = K_CreateByTemplateOrType("TK_QzMLDColorFill", 1, K_UDQzMLDColorFillCI, true); break;
    case K_msdColorPaths:
      // Starts with one colour; K_AddColorPathRef resizes the array when it has a list of its own.
      obj = K_CreateUDByTypeCode(1, 180, false, TK_SPLDataType(K_isColor, 0));
      obj->ImgInd = 23;
      break;
    case K_msdWebFolder: ending = "ая"; obj = K_CreateByTemplateOrType("TK_QzWebFolder", 1, K_UDQzWFolderCI, true); break;
    case K_msdWebVTreeWins: obj = K_CreateByTemplateOrType("TK_QzWebVTreeWin", 1, K_UDQzWVTreeWinCI, true); break;
    case K_msdWebLDiagramWins: ending = "ая"; obj = K_CreateByTemplateOrType("TK_QzWebLDiagramWin", 1, K_UDQzWLDiagramWinCI, true); break;
    case K_msdWebTableWins: ending = "ая"; obj = K_CreateByTemplateOrType("TK_QzWebTableWin", 1, K_UDQzWTableWinCI, true); break;
    case K_msdWebWinGroups: ending = "ая"; obj = K_CreateByTemplateOrType("TK_QzWebWinGroup", 1, K_UDQzWWinGroupCI, true); break;
    case K_msdWebHTMWins: obj = K_CreateByTemplateOrType("TK_QzWebHTMWin", 1, K_UDQzWHTMWinCI, true); break;
    case K_msdWebHTMRefWins:
      obj = K_CreateByTemplateOrType("TK_QzWebHTMRefWin", 1, K_UDQzWHTMWinCI, true);
      // Shares its class with the plain HTM window, so both find the same template. The image
      // index, one higher, marks the reference variant.
      if (obj) ++obj->ImgInd;
      break;
    case K_msdWebVHTMWins:
    case K_msdWebVHTMRefWins:
      obj = K_CreateByTemplateOrType(type == K_msdWebVHTMWins ? "TK_QzWebVHTMWin" : "TK_QzWebVHTMRefWin", 1,
                                     K_UDQzWVHTMWinCI, true);
      if (obj) {
        if (type == K_msdWebVHTMRefWins) ++obj->ImgInd;
        // Gives the object an empty string array of its own in place of whatever the template or
        // the defaults put there. The old array is fetched before the field is overwritten and
        // released last.
        if (void* d = K_QzRecField(obj, 0, TK_QzFieldKind::StrArray)) {
          TK_RArray* old = K_GetRArrayAt(d);
          K_PutRArrayAt(d, K_RCreateByTypeCode(0, 0, TK_SPLDataType(K_isString, 0)));
          TK_RArray::ARelease(old);
        }
      }
      break;
    case K_msdFolder: ending = "ая"; obj = K_CreateUDByClassCode(K_UDQzFolderCI); break;
    case K_msdVWLayouts: ending = "ая"; obj = K_CreateUDByClassCode(K_UDQzVWLayoutCI); break;
    case K_msdVWindows: ending = "ое"; obj = K_CreateByTemplateOrType("TK_QzVWindow", 1, K_UDQzVWindowCI, true); break;
    case K_msdVWFrames: obj = K_CreateByTemplateOrType("TK_QzVWFrame", 1, K_UDQzVWFrameCI, true); break;
    case K_msdVWFrameSets: obj = K_CreateByTemplateOrType("TK_QzVWFrameSet", 1, K_UDQzVWFrameSetCI, true); break;
    case K_msdWebSite: ending = "ая"; obj = K_CreateByTemplateOrType("TK_QzWebSite", 1, K_UDQzWSiteCI, true); break;
    // This type and those below do not look for a template. The ones made with a count of 0 start
    // without records.
    case K_msdBTables: ending = "ая"; obj = NewByTypeName("TK_QzTable", 1, K_UDQzTableCI, true); break;
    case K_msdSValSets: obj = NewByTypeName("TK_QzDataSpecVal", 0, 180, false); break;
    case K_msdMSOParams: obj = NewByTypeName("TK_QzMSWDVAttrs", 0, 180, false); break;
    case K_msdQzRComAttrs: ending = "ые"; obj = NewByTypeName("TK_QzRComAttrs", 0, 180, false); break;
    case K_msdQzRCSAttrs: ending = "ые"; obj = NewByTypeName("TK_QzRCSAttrs", 0, 180, false); break;
    case K_msdQzCorPict: obj = NewByTypeName("TK_QzCorPict", 1, K_UDQzCorPictCI, false); break;
    default: break;
  }
  // Catches an unknown system type as well as a class or record type that is not registered.
  if (!obj) {
    msg = refused;
    return nullptr;
  }
  K_AddNewTIBLOObject(type, parent, container, true, p3::Ru(ending), name, alias, obj);
  K_SetSysTypeObjCaption(obj, type);
  static const std::string made = p3::Ru("Создан объект "), ofType = p3::Ru(" типа ");
  // Built after the insertion, so it shows the final name, which may have been altered to be
  // unique.
  msg = made + "\"" + obj->ObjName.str() + ":" + obj->ObjAliase.str() + "\"" + ofType +
        "\"" + K_TIBLOSysTypeCaption(type) + "\"";
  QzArchInfo(msg);
  return obj;
}

// ---------------------------------------------------------------- colour paths

TN_UDBase* K_AddColorPathRef(TK_QzVAttrs& attrs, std::string_view name, TN_UDBase* folder, p3::TStringList& scratch,
                             std::string_view colors, bool counted) {
  TN_UDBase* path = nullptr;
  // Stops at the first child whose alias or name equals the text exactly. A null folder skips the
  // search and also the creation below.
  for (int i = 0; folder && i < folder->DirLength() && !path; ++i) {
    TN_UDBase* c = folder->DirChild(i);
    if (c && (c->ObjAliase.view() == name || c->ObjName.view() == name)) path = c;
  }
  if (!path && folder && !colors.empty()) {
    // the colours first: a bad colour text raises before anything is made
    scratch.Clear();
    scratch.StrictDelimiter = true;
    scratch.SetCommaText(colors);
    std::vector<int32_t> list(size_t(scratch.Count()));
    // Trim removes blanks around an entry, so "A, B" gives the same two texts as "A,B".
    for (int i = 0; i < scratch.Count(); ++i) list[size_t(i)] = N_StrToColor(p3::Trim(scratch[i]));
    std::string msg;
    // The text becomes the alias, and the object name is generated because none is passed. That is
    // why the search above compares aliases too.
    path = K_CreateTIBLOObject(K_msdColorPaths, folder, nullptr, nullptr, {}, name, msg);
    auto* ra = dynamic_cast<TK_UDRArray*>(path);
    if (ra && ra->R) {
      // The new path has one colour, so it is resized first: three colours give length 3 and a
      // copy of 12 bytes. An empty list skips the copy, as there is no element 0 to point to.
      ra->R->ASetLength(int32_t(list.size()));
      if (!list.empty()) std::memcpy(ra->R->ElemPtr(0), list.data(), list.size() * 4);
    }
  }
  if (!path) return nullptr;
  TK_RArray* list = K_GetRArrayAt(&attrs.ColorPaths);
  // An existing array is kept only if its elements are plain object references, with the low byte
  // of the type flags clear. Any other array is replaced and its contents are dropped.
  if (!list || list->ElemSType.TypeCode != K_isUDRef || (list->ElemSType.TypeFlags & 0xFF)) {
    list = K_RCreateByTypeCode(0, counted ? 1 : 0, TK_SPLDataType(K_isUDRef, 0));
    TK_RArray* old = K_GetRArrayAt(&attrs.ColorPaths);
    K_PutRArrayAt(&attrs.ColorPaths, list);
    TK_RArray::ARelease(old);
    // Done only when the list is new, so later paths are appended without changing
    // attrs.ColorPath.
    K_SetUDRefField(&attrs.ColorPath, path, counted);
  }
  const int32_t n = list->ALength();
  // The old length is the index of the new slot: with two entries the array grows to 3 and slot 2
  // is filled. Duplicates are not looked for, so adding the same path twice gives two entries.
  list->ASetLength(n + 1);
  K_SetUDRefField(list->ElemPtr(n), path, counted);
  return path;
}

void K_GetHTMIniValue(std::string_view AKey, std::string_view ADefault, std::string& AValue) {
  AValue = N_CurMemIni ? N_CurMemIni->ReadString("HTM", std::string(AKey), std::string(ADefault))
                       : std::string(ADefault);
}

TK_UDFilter* K_QzUDFilter = nullptr;

TK_UDFilter* K_AddClassFilterSects(TK_UDFilter*& AFilter, std::initializer_list<int32_t> AClassCodes) {
  // The pointer is taken by reference, so the caller receives the new filter, and a later call
  // with the same variable adds to it.
  if (!AFilter) AFilter = new TK_UDFilter;
  for (int32_t code : AClassCodes)
    if (code != 0) AFilter->AddItem(new TK_UDFilterClassSect(1, code));
  return AFilter;
}

void K_AfterVectorEdit(const TK_RAEditFuncCont& AContext, int32_t AFlags) {
  TN_UDBase* obj = AContext.Frame.Obj;
  TN_UDBase* parent = AContext.Frame.Parent;
  if (obj && parent) {
    // The flags are independent bits: 3 makes first the name and then the alias unique.
    if (AFlags & K_aveUniqName) parent->SetUniqChildName(obj, 0);
    if (AFlags & K_aveUniqAlias) parent->SetUniqChildName(obj, 1);
  }
  // Stands outside the test, so the archive is marked even when the context names no object or
  // parent.
  K_SetArchiveChangedFlag(nullptr);
}
