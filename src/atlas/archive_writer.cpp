// The atlas archive writer and the caption preparation it runs.
#include "atlas/archive_writer.h"

#include <exception>

#include "atlas/system_types.h"
#include "base/file_environment.h"
#include "base/binary_buffer.h"
#include "base/text_ops.h"
#include "platform/exceptions.h"
#include "platform/text.h"
#include "spl/context.h"
#include "spl/hooks.h"
#include "tree/archives.h"
#include "tree/binary_archive.h"
#include "tree/paths.h"
#include "tree/sections.h"
#include "tree/view_updates.h"

void K_PrepWebGroupsCaptions(TN_UDBase* root, bool visitRoot) {
  if (!root) return;
  TK_ScanQzUDSubTree scan;
  scan.SysTypes = {K_msdWebFolder, K_msdWebWinGroups};
  scan.VisitStartObj = visitRoot;
  scan.Scan(root, K_udsfDefault, &TK_ScanQzUDSubTree::CollectAll);
  for (TN_UDBase* obj : scan.FoundList) {
    K_QzSetStrField(obj, 0, obj->ObjAliase.view());
    if (obj->CI() == K_UDQzWWinGroupCI) {
      obj->ObjVFlags[0] = 0x8800;
      obj->ImgInd = 25;
      std::string descr = K_QzGetStrField(obj, 8);
      N_ReplaceHTMLBreaks(descr, "    ");
      std::string wrapped;
      N_WrapTextLines(descr, 80, wrapped);
      obj->ObjInfo = p3::HString(wrapped);
    } else {
      obj->ImgInd = 30;
      obj->ObjInfo = p3::HString(p3::Ru("Раздел ") + "\"" + obj->ObjName.str() + "\"");
    }
  }
}

namespace {

// Cuts the user root down to the objects, prepares the captions and saves.
void WriteCutArchive(TN_UDBase* archive, const std::string& fileName, TN_UDBase* const* objs, int32_t count) {
  TN_UDBase* user = K_GetArchUserRoot(archive);
  if (!user) throw p3::Exception("CreateQzAtlasArchive: the archive has no user root");
  // The user root or an object holding it cannot go into the user root.
  for (int32_t i = 0; i < count; ++i)
    for (TN_UDBase* p = user; p; p = p->Owner)
      if (p == objs[i]) throw p3::Exception("CreateQzAtlasArchive: an object holds the user root");
  user->InsEmptyEntries(0, count);
  for (int32_t i = 0; i < count; ++i) user->PutDirChild(i, objs[i]);
  user->ClearChilds(count, count);
  K_PrepWebGroupsCaptions(user, false);
  TK_UDOperateFlagScope noFreeRefReports(10);  // no report of references to free objects
  K_UDSaveTextFile(archive, K_ExpandFileName(fileName), 0, archive->ObjInfo.view());
}

}  // namespace

void K_CreateQzAtlasArchive(const std::string& fileName, TN_UDBase* const* objs, int32_t count) {
  TN_UDBase* archive = K_CurArchive;
  if (!archive) throw p3::Exception("CreateQzAtlasArchive: no current archive");
  if (count < 0) count = 0;

  K_TreeViewsUpdateModeSet();
  TK_VTIArray views;
  K_SaveTreeViewsInfo(views);
  K_UDChangeOperateFlag(1, 3);

  std::exception_ptr failure;
  TN_SerialBuf kept;
  bool saved = false;
  try {
    K_SaveTreeToSBuf(archive, kept, true, 4);
    saved = true;
    // The objects stay alive through the cut: the user root may be their
    // only holder.
    std::vector<TN_UDBase*> held(objs, objs + count);
    for (TN_UDBase* o : held) ++o->RefCounter;
    try {
      WriteCutArchive(archive, fileName, held.data(), count);
    } catch (...) {
      failure = std::current_exception();
    }
    for (TN_UDBase* o : held) TN_UDBase::ReleaseRef(o);
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }

  // The archive as it was: loaded back from the kept bytes (nothing was cut
  // when they could not be taken).
  if (saved) {
    kept.ReadOfs = N_SBufHeaderSize;
    TN_UDBase* root = archive;
    K_LoadTreeFromSBuf(root, kept, true, 4);
    K_AfterArchiveLoad(archive);
  }
  K_UDChangeOperateFlag(-1, 3);
  K_RestoreTreeViewsInfo(views);
  K_FreeTreeViewsInfo(views);
  K_TreeViewsUpdateModeClear(false);
  if (failure) std::rethrow_exception(failure);
}

namespace {

void SaveQzAtlasArchiveHook(const std::string& fileName, const std::vector<TN_UDBase*>& objs) {
  try {
    K_CreateQzAtlasArchive(fileName, objs.data(), int32_t(objs.size()));
  } catch (const TK_SPLRunTimeError&) {
    throw;
  } catch (const p3::Exception& e) {
    std::string m = e.Message();
    if (m.rfind("CreateQzAtlasArchive", 0) != 0) m = "CreateQzAtlasArchive: " + m;
    throw TK_SPLRunTimeError(m);
  }
}

}  // namespace

void K_InstallQzAtlasArchiveWriter() {
  TK_SPLAtlasHooks h = K_SPLAtlasHooks();
  h.SaveQzAtlasArchive = &SaveQzAtlasArchiveHook;
  K_SetSPLAtlasHooks(h);
}
